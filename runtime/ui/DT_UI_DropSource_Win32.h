// Drag and drop of elements: the data that travels (DataTransfer, script
// type ui-DataTransfer), the formats a window accepts (DropHandler, from its
// dropFormats text), the drop target of every native window, and the drag
// loop that Window::StartDrag runs.
//
// Effects are told two ways: as an index (0 copy, 1 move, 2 link, 3 none),
// which scripts and the current drop effect use, and as the window system's
// effect bits (1 copy, 2 move, 4 link, 0 none).
//
// A format name maps to a window-system format: "text" to the text formats,
// "files" to the path list, a name whose first six characters are "object"
// to the format registered as "MorvaneObject" (followed by ":" and the rest
// when the seventh character is ":"), and any other name to the format
// registered under its own text. Values of object and other formats travel
// in their binary form; when they come back from a drop they are read with
// the bounded value reader and treated as outside values, so function texts
// in them stay text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DT_String.h"
#include "script/DT_ScriptObject.h"
#include "values/DT_Var.h"

namespace plat {
class DataObject;
class DropTarget;
}  // namespace plat

class Window;

constexpr int32_t DropEffectCopy = 0, DropEffectMove = 1, DropEffectLink = 2, DropEffectNone = 3;

int32_t DropEffectIndexFromBits(uint32_t bits);
uint32_t DropEffectBitsFromIndex(int32_t index);

// The process-wide effect of the drag in progress (an index); a drop
// handler that sets it decides what the drop reports.
void SetCurrentDropEffect(int32_t index);
int32_t GetCurrentDropEffect();

// The window-system format of a format name (0 when it cannot be registered).
uint32_t DropFormatOf(const String& name);

// The accepted formats of a window, in the order written.
class DropHandler : public Object {
  DT_OBJECT(DropHandler, Object)

public:
  struct Entry {
    String format;
    int32_t effects[4];  // preferred effect indices; places left over are none
  };

  // Appends an entry per item of a "|"-separated list of format[;letters]:
  // of the first four letters c, m and l (any case) fill the places in their
  // order, others are skipped; an item without letters takes copy alone.
  void SetFormats(const String& text);
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  // The effect bits chosen for data offered under the keys (MK_* flags) and
  // the allowed bits: the first entry whose format the data offers and one
  // of whose preferred effects (in order, up to a "none") is requested.
  uint32_t Match(const plat::DataObject& data, uint32_t keys, uint32_t allowed) const;

private:
  std::vector<Entry> m_entries;
};

class DataTransfer : public ScriptObject {
  DT_OBJECT(DataTransfer, ScriptObject)
  DT_SCRIPT_TYPE("ui-DataTransfer", ScriptObject)

public:
  DataTransfer();
  ~DataTransfer() override;

  // Forgets a dropped data object and stores a copy of the value.
  void SetData(const String& format, const Var& value);
  bool GetData(const String& format, Var& out);
  bool HasFormat(const String& format);

  // Every set format rendered for the window system: text as UTF-16 and
  // UTF-8, files as a path list, every other format in its binary form.
  std::shared_ptr<plat::DataObject> GetDataObject();
  // Reads from a dropped data object from now on.
  void SetDataObject(std::shared_ptr<const plat::DataObject> dropped);

private:
  Var* Find(const String& format);
  Var& Entry(const String& format);

  // Names compared without regard to case, kept sorted that way.
  std::vector<std::pair<String, Var>> m_formats;
  std::shared_ptr<const plat::DataObject> m_dropped;
};

// Reads a dropped value of an object (or other binary) format: the bounded
// value reader, then every function text turned into plain text. False with
// the status set when the bytes are not a value.
bool ReadDroppedValue(const uint8_t* bytes, size_t size, Var& out);

// The drop target of a native window (made when the window is created).
plat::DropTarget* CreateElementDropTarget(Window* window);
void DestroyElementDropTarget(plat::DropTarget* target);

// One drag of the transfer with the effects letters; the effect index.
int32_t RunDrag(Window* source, DataTransfer* transfer, const String& effects);
bool WasDragStarted();
void ClearDragStarted();
