// In-process drag and drop: data objects by clipboard format, drop targets
// registered per window, and the modal drag loop.
//
// Effects are bit sets as the targets answer them. DoDragDrop follows the
// pointer (the left button must be down when it starts) and asks the target
// under it, the window or its nearest ancestor with a registered target;
// the answer is cut to the allowed effects. Releasing the button over a
// target that accepts drops there; Escape, a lost capture or a target that
// accepts nothing cancels. The loop ends with the effect of the drop, or
// DROPEFFECT_NONE. On a display that reaches other programs (X11) the drag
// goes on to their windows once the pointer leaves ours, and their drags
// reach our targets the same way.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace plat {

enum : uint32_t { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };

class DataObject {
public:
  void Set(uint32_t format, std::vector<uint8_t> bytes) { m_data[format] = std::move(bytes); }
  bool Get(uint32_t format, std::vector<uint8_t>* out) const;
  // A format announced by another program whose bytes come with the drop.
  void Offer(uint32_t format) { m_offered[format] = true; }
  bool Has(uint32_t format) const { return m_data.count(format) != 0 || m_offered.count(format) != 0; }
  std::vector<uint32_t> Formats() const;
  // Text as CF_UNICODETEXT (with its terminating zero).
  void SetText(const std::u16string& text);
  bool GetText(std::u16string* out) const;

private:
  std::map<uint32_t, std::vector<uint8_t>> m_data;
  std::map<uint32_t, bool> m_offered;
};

// A window's drop target. keyState carries the MK_* flags; points are
// screen coordinates; each answer is the effect the target would take.
class DropTarget {
public:
  virtual ~DropTarget() = default;
  virtual uint32_t DragEnter(const DataObject& data, uint32_t keyState, POINT pt, uint32_t allowed) = 0;
  virtual uint32_t DragOver(uint32_t keyState, POINT pt, uint32_t allowed) = 0;
  virtual void DragLeave() = 0;
  virtual uint32_t Drop(const DataObject& data, uint32_t keyState, POINT pt, uint32_t allowed) = 0;
};

// The source's say in the loop (optional): whether to go on, drop or cancel
// as keys and buttons change, and feedback for the effect shown.
class DropSource {
public:
  enum Verdict { Continue, DropNow, Cancel };
  virtual ~DropSource() = default;
  virtual Verdict QueryContinue(bool escapePressed, uint32_t keyState) = 0;
  virtual void GiveFeedback(uint32_t effect) {}
};

// The target stays owned by the caller and must outlive its registration;
// destroying the window revokes it. False when the window already has one.
bool RegisterDragDrop(HWND hwnd, DropTarget* target);
bool RevokeDragDrop(HWND hwnd);
uint32_t DoDragDrop(const DataObject& data, uint32_t allowedEffects, DropSource* source = nullptr);

}  // namespace plat
