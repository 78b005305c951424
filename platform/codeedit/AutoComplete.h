// The completion list: entries shown in a pop-up window under the word
// being typed, each with an optional registered image. The editor routes
// keys to it while it is open; typing narrows the choice to the first entry
// that starts with what was typed since the list opened.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/ui/Types.h"

namespace plat::codeedit {

class Editor;

class AutoComplete {
public:
  explicit AutoComplete(Editor& editor) : m_editor(editor) {}
  ~AutoComplete();

  // The list is "name?type name ..." (blank-separated; "?type" optional);
  // typedLength bytes before the caret are the start of the word.
  void Show(size_t typedLength, std::string_view list);
  bool Active() const { return m_active; }
  void Cancel();
  void Complete();
  void Move(int32_t delta);
  int32_t PageSize() const { return VisibleRows; }
  int32_t Current() const { return m_active ? m_current : -1; }
  // Chooses the first entry that starts with the prefix.
  void Select(std::string_view prefix);
  void Typed();
  void TextChanged(size_t pos);
  void CaretMoved(size_t caret);
  void SetIgnoreCase(bool on) { m_ignoreCase = on; }
  bool IgnoreCase() const { return m_ignoreCase; }
  bool RegisterImage(int32_t type, std::string_view xpm);
  void ClearImages() { m_images.clear(); }

  // For the list window.
  void PaintList(HWND list);
  void ClickList(int32_t y, bool doubleClick);
  HWND ListWindow() const { return m_list; }
  size_t EntryCount() const { return m_entries.size(); }
  const std::string& EntryText(size_t i) const { return m_entries[i].text; }

  static constexpr int32_t VisibleRows = 8;

private:
  struct Entry {
    std::string text;
    int32_t type = -1;
  };
  int32_t RowHeight();
  void Reveal();

  Editor& m_editor;
  std::vector<Entry> m_entries;
  std::map<int32_t, std::shared_ptr<Bitmap>> m_images;
  int32_t m_current = 0;
  int32_t m_top = 0;
  size_t m_start = 0;
  bool m_active = false;
  bool m_ignoreCase = false;
  HWND m_list = nullptr;
};

// The pop-up windows' classes (registered with the control's class).
constexpr const char* CompletionListClassName = "CodeEditCompletionList";
constexpr const char* CallTipClassName = "CodeEditCallTip";
LRESULT CompletionListProc(HWND h, UINT m, WPARAM w, LPARAM l);
LRESULT CallTipProc(HWND h, UINT m, WPARAM w, LPARAM l);

}  // namespace plat::codeedit
