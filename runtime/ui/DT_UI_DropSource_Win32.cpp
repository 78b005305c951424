// Drag and drop of elements over the window system's data objects and drag
// loop (platform/ui/DragDrop.h).
//
// A drag renders every set format of its transfer at once, so targets in
// this process, in other processes and in other programs see the same
// formats and bytes. A drop hands the target element a new transfer that
// reads from a copy of the dropped data; writing to it turns it back into a
// plain set of values.
#include "ui/DT_UI_DropSource_Win32.h"

#include <algorithm>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Buffer.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/DropData.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

namespace {

// Connects elements with the platform's drag and drop in both directions. For an incoming drag, a
// target object made for a window finds the element window under the pointer, lets its DropHandler
// choose an effect, and passes enter, over, leave and drop on to it; a drop wraps the data in a
// DataTransfer that decodes formats when asked. For an outgoing drag, RunDrag renders a
// DataTransfer into one data object and runs the platform loop. The variable below carries the
// effect between these calls and the element, which must set it during its drop to report anything
// but none.
int32_t g_currentDropEffect = DropEffectNone;
// Set once a drag loop has returned, cancelled or not, and kept until ClearDragStarted.
bool g_dragStarted = false;

bool IsText(const String& name) { return name.EqualsNoCase(u"text"); }
bool IsFiles(const String& name) { return name.Left(5).EqualsNoCase(u"files"); }
bool IsObject(const String& name) { return name.Left(6).EqualsNoCase(u"object"); }

// The registered name of an object format: MorvaneObject, or
// MorvaneObject:<rest> when the seventh character is ":".
StringA RegisteredName(const String& name) {
  if (!IsObject(name))
    return name.ToUtf8();
  String registered(u"MorvaneObject");
  if (name.Length() > 6 && name.GetAt(6) == u':')
    registered += name.Mid(6);
  return registered.ToUtf8();
}

bool OffersText(const plat::DataObject& data) { return data.Has(plat::CF_UNICODETEXT) || data.Has(plat::CF_TEXT); }

bool Offers(const plat::DataObject& data, const String& format) {
  if (IsText(format))
    return OffersText(data);
  uint32_t f = DropFormatOf(format);
  return f && data.Has(f);
}

// The paths a "files" value names: an array's elements, or one text.
std::vector<std::u16string> PathsOf(const Var& value) {
  std::vector<std::u16string> paths;
  auto add = [&](const Var& v) {
    String s = v.GetStringW();
    if (!s.IsEmpty())
      paths.emplace_back(s.GetWChars(), static_cast<size_t>(s.Length()));
  };
  if (value.IsArray()) {
    Ref<VarArray> list = value.AsArray();
    for (int32_t i = 0; list && i < list->GetValueCount(); ++i)
      add(list->GetValue(i));
  } else {
    add(value);
  }
  return paths;
}

bool Serialize(const Var& value, std::vector<uint8_t>* out) {
  Ref<Buffer> buffer = DT_NEW Buffer();
  if (!value.Serialize(*buffer))
    return false;
  out->assign(buffer->GetData(), buffer->GetData() + buffer->GetUsedSize());
  return true;
}

}  // namespace

// Expects a single effect: a combination such as copy and move (1 | 2 = 3) matches no case and
// gives DropEffectNone.
int32_t DropEffectIndexFromBits(uint32_t bits) {
  switch (bits) {
    case plat::DROPEFFECT_COPY: return DropEffectCopy;
    case plat::DROPEFFECT_MOVE: return DropEffectMove;
    case plat::DROPEFFECT_LINK: return DropEffectLink;
    default: return DropEffectNone;
  }
}

uint32_t DropEffectBitsFromIndex(int32_t index) {
  switch (index) {
    case DropEffectCopy: return plat::DROPEFFECT_COPY;
    case DropEffectMove: return plat::DROPEFFECT_MOVE;
    case DropEffectLink: return plat::DROPEFFECT_LINK;
    default: return plat::DROPEFFECT_NONE;
  }
}

void SetCurrentDropEffect(int32_t index) { g_currentDropEffect = index; }
int32_t GetCurrentDropEffect() { return g_currentDropEffect; }

// Names other than text and files are registered, which on Windows yields the same number for the
// same name in all programs of a session, so two processes agree on a format by its name alone.
uint32_t DropFormatOf(const String& name) {
  if (IsText(name))
    return plat::CF_UNICODETEXT;
  if (name.EqualsNoCase(u"files"))
    return plat::CF_HDROP;
  StringA registered = RegisteredName(name);
  return plat::RegisterClipboardFormat(registered.GetChars());
}

bool ReadDroppedValue(const uint8_t* bytes, size_t size, Var& out) {
  out.Clear();
  if (size > plat::kDropMaxBytes) {
    Status::SetError(u"DT_ERR_BAD_VAR_DATA", u"The dropped value is too large", 0);
    return false;
  }
  Ref<Buffer> buffer = DT_NEW Buffer();
  buffer->Associate(const_cast<uint8_t*>(bytes), static_cast<int32_t>(size));
  if (!out.Deserialize(*buffer)) {
    out.Clear();
    return false;
  }
  // A dropped value is an outside value: none of its function texts may ever be compiled.
  out.DisarmFunctions();
  return true;
}

// --- DropHandler --------------------------------------------------------------------------

void DropHandler::SetFormats(const String& text) {
  // "text;mc|files" gives two entries: text with move before copy, and files with copy alone.
  // Entries are appended, so replacing a list takes a new handler, as SetDropFormats does.
  int32_t start = 0;
  const int32_t length = text.Length();
  while (start <= length) {
    int32_t bar = start;
    while (bar < length && text.GetAt(bar) != u'|')
      ++bar;
    String item = text.Mid(start, bar - start);
    start = bar + 1;
    Entry entry;
    for (int32_t& e : entry.effects)
      e = DropEffectNone;
    int32_t semicolon = 0;
    if (item.Find(u";", 0, &semicolon) && semicolon + 1 < item.Length()) {
      entry.format = item.Left(semicolon);
      String letters = item.Mid(semicolon + 1);
      int32_t place = 0;
      // Looks at four characters at most. Letters other than c, m and l are passed over without
      // using up a place, so the effects stand without gaps and Match can stop at the first none;
      // "text;x" ends up with no effect and never matches.
      for (int32_t i = 0; i < letters.Length() && i < 4; ++i) {
        char16_t c = static_cast<char16_t>(letters.GetAt(i) | 0x20);
        if (c == u'c')
          entry.effects[place++] = DropEffectCopy;
        else if (c == u'm')
          entry.effects[place++] = DropEffectMove;
        else if (c == u'l')
          entry.effects[place++] = DropEffectLink;
      }
    } else {
      // No effect letters: copy alone.
      entry.format = item.Find(u";", 0, &semicolon) ? item.Left(semicolon) : item;
      entry.effects[0] = DropEffectCopy;
    }
    m_entries.push_back(entry);
    if (bar >= length)
      break;
  }
}

// Modifier keys ask for one exact effect, and there is no fallback when the source does not allow
// it. Without keys, the order of the entries and then of their effects decides: "text;mc" with
// copy and move allowed gives move, and with Ctrl held gives copy.
uint32_t DropHandler::Match(const plat::DataObject& data, uint32_t keys, uint32_t allowed) const {
  uint32_t requested = allowed;
  const bool ctrl = keys & plat::MK_CONTROL, shift = keys & plat::MK_SHIFT;
  if (ctrl && shift)
    requested = plat::DROPEFFECT_LINK;
  else if (ctrl)
    requested = plat::DROPEFFECT_COPY;
  else if (shift)
    requested = plat::DROPEFFECT_MOVE;
  if (!(requested & allowed))
    return plat::DROPEFFECT_NONE;
  for (const Entry& entry : m_entries) {
    if (!Offers(data, entry.format))
      continue;
    for (int32_t effect : entry.effects) {
      uint32_t bit = DropEffectBitsFromIndex(effect);
      if (!bit)
        break;  // a place of none ends this entry
      if (bit & requested & allowed)
        return bit;
    }
  }
  return plat::DROPEFFECT_NONE;
}

// --- DataTransfer -------------------------------------------------------------------------

DataTransfer::DataTransfer() {}
DataTransfer::~DataTransfer() {}

// The pointer leads into m_formats, so use it before the next Entry call, which may insert and
// move the elements.
Var* DataTransfer::Find(const String& format) {
  for (auto& entry : m_formats) {
    if (entry.first.EqualsNoCase(format))
      return &entry.second;
  }
  return nullptr;
}

// Creates a missing format with an uninitialized value, also when GetData or HasFormat merely asks
// for it. That is why HasFormat and GetDataObject treat an uninitialized value as not set.
Var& DataTransfer::Entry(const String& format) {
  if (Var* v = Find(format))
    return *v;
  // The search needs the list sorted without regard to case, and inserting at the place found
  // keeps it so.
  auto at = std::lower_bound(m_formats.begin(), m_formats.end(), format,
                             [](const std::pair<String, Var>& e, const String& n) { return e.first.CompareNoCase(n) < 0; });
  return m_formats.insert(at, {format, Var()})->second;
}

// Writing ends the dropped state: the dropped formats are let go, not copied over, and the
// transfer reads from its own list again.
void DataTransfer::SetData(const String& format, const Var& value) {
  m_dropped.reset();
  Entry(format).CopyFrom(value);
}

bool DataTransfer::HasFormat(const String& format) {
  if (m_dropped)
    return Offers(*m_dropped, format);
  return !VarIsUninit(Entry(format));
}

// True does not mean that there was data: a missing format or an unreadable path list leaves out
// empty and still returns true. False comes from ReadDroppedValue, when a serialized value is too
// large or cannot be read.
bool DataTransfer::GetData(const String& format, Var& out) {
  out.Clear();
  if (!m_dropped) {
    out.CopyFrom(Entry(format));
    return true;
  }
  if (!HasFormat(format))
    return true;
  std::vector<uint8_t> bytes;
  if (IsText(format)) {
    std::u16string text;
    if (m_dropped->GetText(&text)) {
      out.SetStringW(String::FromUnits(text.data(), static_cast<int>(text.size())));
    } else if (m_dropped->Get(plat::CF_TEXT, &bytes)) {
      size_t n = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
      out.SetStringA(StringA(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(n)));
    }
    return true;
  }
  if (!m_dropped->Get(DropFormatOf(format), &bytes))
    return true;
  if (IsFiles(format)) {
    std::vector<std::u16string> paths;
    bool wide = true;
    if (!plat::ReadPathList(bytes.data(), bytes.size(), &paths, &wide))
      return true;
    // Made an array before the loop, so an empty path list still reads as an array.
    out.SetArrayCopy(nullptr);
    Ref<VarArray> list = out.AsArray();
    for (const std::u16string& p : paths) {
      String path = String::FromUnits(p.data(), static_cast<int>(p.size()));
      Var& element = list->Append(String());
      if (wide)
        element.SetStringW(path);
      else
        element.SetStringA(path.ToUtf8());
    }
    return true;
  }
  return ReadDroppedValue(bytes.data(), bytes.size(), out);
}

// Renders the formats at the time of the call, so later changes to the transfer do not reach the
// returned object. Dropped data is passed on whole, whatever formats it has.
std::shared_ptr<plat::DataObject> DataTransfer::GetDataObject() {
  auto data = std::make_shared<plat::DataObject>();
  if (m_dropped) {
    *data = *m_dropped;
    return data;
  }
  for (const auto& [name, value] : m_formats) {
    if (VarIsUninit(value))
      continue;
    if (IsText(name)) {
      String text = value.GetStringW();
      data->SetText(std::u16string(text.GetWChars(), static_cast<size_t>(text.Length())));
      // Text goes out a second time as UTF-8 bytes in CF_TEXT, for targets that do not read
      // Unicode text; the closing zero marks its end there.
      StringA utf8 = text.ToUtf8();
      std::vector<uint8_t> bytes(utf8.GetChars(), utf8.GetChars() + utf8.Length());
      bytes.push_back(0);
      data->Set(plat::CF_TEXT, std::move(bytes));
      continue;
    }
    if (name.EqualsNoCase(u"files")) {
      data->Set(plat::CF_HDROP, plat::MakePathList(PathsOf(value)));
      continue;
    }
    uint32_t format = DropFormatOf(name);
    std::vector<uint8_t> bytes;
    // A value that cannot be serialized is left out without stopping the drag, and the other
    // formats still go.
    if (format && Serialize(value, &bytes))
      data->Set(format, std::move(bytes));
  }
  return data;
}

// The transfer's own formats stay in m_formats but are hidden as long as m_dropped is set.
void DataTransfer::SetDataObject(std::shared_ptr<const plat::DataObject> dropped) { m_dropped = std::move(dropped); }

// --- The drop target of a native window -----------------------------------------------------

namespace {

// Remembers the drag between calls: m_data borrows the data object from DragEnter until DragLeave
// or Drop, and m_current is the window that last got DragEnter and is still owed a DragLeave. The
// target holds m_window without owning it, so it must not be used after that window is gone.
class ElementDropTarget final : public plat::DropTarget {
public:
  explicit ElementDropTarget(Window* window) : m_window(window) {}

  uint32_t DragEnter(const plat::DataObject& data, uint32_t keys, plat::POINT pt, uint32_t allowed) override {
    m_data = &data;
    return Track(keys, pt, allowed);
  }
  uint32_t DragOver(uint32_t keys, plat::POINT pt, uint32_t allowed) override { return Track(keys, pt, allowed); }
  void DragLeave() override {
    m_data = nullptr;
    ChangeTarget(nullptr, plat::Point{});
  }
  uint32_t Drop(const plat::DataObject& data, uint32_t keys, plat::POINT pt, uint32_t allowed) override {
    m_data = &data;
    Found found = Find(pt);
    uint32_t effect = found.element ? Match(found.element.Get(), keys, allowed) : plat::DROPEFFECT_NONE;
    // A window being tracked sees its DragLeave before the Drop; found still holds a reference to
    // the element. Clearing m_data has to wait until Match has read the formats.
    ChangeTarget(nullptr, plat::Point{});
    m_data = nullptr;
    if (!effect)
      return plat::DROPEFFECT_NONE;
    // The script type is asked for first; when it gives no usable object, a bare DataTransfer
    // takes its place.
    Ref<Object> made = CreateInstanceByType(nullptr, String(u"ui-DataTransfer"), Var(), nullptr);
    Ref<DataTransfer> transfer = made ? static_cast<DataTransfer*>(made->AsScriptType(u"ui-DataTransfer")) : nullptr;
    if (!transfer)
      transfer = DT_NEW DataTransfer();
    // A copy, since data belongs to the caller and the element may keep the transfer after the
    // call.
    transfer->SetDataObject(std::make_shared<plat::DataObject>(data));
    // Cleared so that the answer below comes from the element alone: a matched move that its Drop
    // does not confirm is reported as none.
    SetCurrentDropEffect(DropEffectNone);
    found.element->Drop(found.point, DropEffectIndexFromBits(effect), transfer.Get());
    return DropEffectBitsFromIndex(GetCurrentDropEffect());
  }

private:
  struct Found {
    Ref<Window> element;
    plat::Point point{};
  };

  // The element under a screen point, as the device's window hook may choose.
  Found Find(plat::POINT screen) {
    Found found;
    if (!m_window || !m_window->GetNativeWindow())
      return found;
    plat::POINT p = screen;
    plat::ScreenToClient(m_window->GetNativeWindow(), &p);
    plat::Point at;
    // The point comes back in the coordinates of the window that was hit, which is why it is
    // mapped below when another window takes the drop.
    Window* hit = Window::HitTest(m_window, plat::Point{p.x, p.y}, at);
    if (!hit)
      return found;
    Ref<HAL> hal = hit->GetHAL();
    Ref<WindowHook> hook = hal ? hal->GetWindowHook() : nullptr;
    Ref<Element> chosen = hook ? hook->GetInputTarget(hit) : Ref<Element>(hit);
    Window* w = NearestDropWindow(chosen.Get());
    if (!w)
      return found;
    found.element = w;
    found.point = w == hit ? at : Window::MapPointBetween(at, hit, w);
    return found;
  }

  // The window that takes a drop meant for an element: the nearest at or
  // above it with drop formats. A designed device's windows take none, so
  // drops on a designed form reach what shows it (the emulator's screen).
  static Window* NearestDropWindow(Element* e) {
    for (; e; e = e->GetParent()) {
      if (!e->IsWindow())
        continue;
      Window* w = static_cast<Window*>(e);
      if (!w->GetDropHandler())
        continue;
      Ref<HAL> hal = w->GetHAL();
      if (hal && hal->IsDesignMode())
        continue;
      // The search ends here even if the window's formats do not fit the data; Match then gives
      // none, and windows further up are not tried.
      return w;
    }
    return nullptr;
  }

  uint32_t Match(Window* element, uint32_t keys, uint32_t allowed) {
    DropHandler* handler = element->GetDropHandler();
    return handler && m_data ? handler->Match(*m_data, keys, allowed) : plat::DROPEFFECT_NONE;
  }

  uint32_t Track(uint32_t keys, plat::POINT pt, uint32_t allowed) {
    Found found = Find(pt);
    uint32_t effect = found.element ? Match(found.element.Get(), keys, allowed) : plat::DROPEFFECT_NONE;
    // The target's drag-over already sees the effect this move matched.
    SetCurrentDropEffect(DropEffectIndexFromBits(effect));
    // Without a matching effect the target is null, so a window that was being tracked gets
    // DragLeave and a new one gets no DragEnter.
    ChangeTarget(effect ? found.element.Get() : nullptr, found.point);
    return effect;
  }

  // m_current changes before the callbacks run, so a call coming back in sees the new state, and
  // old keeps the former window alive through its DragLeave. A new target gets DragEnter and then
  // DragOver within the same move.
  void ChangeTarget(Window* element, plat::Point point) {
    if (element != m_current.Get()) {
      Ref<Window> old = m_current;
      m_current = element;
      if (old)
        old->DragLeave();
      if (element)
        element->DragEnter(point);
    }
    if (m_current) {
      m_last = point;
      m_current->DragOver(point);
    }
  }

  Window* m_window;
  const plat::DataObject* m_data = nullptr;
  Ref<Window> m_current;
  plat::Point m_last{};
};

// The drag's say: Escape cancels, a released left button drops.
class ElementDropSource final : public plat::DropSource {
public:
  Verdict QueryContinue(bool escapePressed, uint32_t keys) override {
    // Tested first, so Escape wins even when the button is released at the same moment.
    if (escapePressed)
      return Cancel;
    if (!(keys & plat::MK_LBUTTON))
      return DropNow;
    return Continue;
  }
};

}  // namespace

// The caller owns the result and gives it back through DestroyElementDropTarget.
plat::DropTarget* CreateElementDropTarget(Window* window) { return new ElementDropTarget(window); }
void DestroyElementDropTarget(plat::DropTarget* target) { delete target; }

// Letters other than c, m and l are ignored: "cm" allows copy and move, and an empty text allows
// nothing. The call returns when the platform loop ends, with the resulting effect as an index.
int32_t RunDrag(Window*, DataTransfer* transfer, const String& effects) {
  uint32_t allowed = 0;
  for (int32_t i = 0; i < effects.Length(); ++i) {
    char16_t c = static_cast<char16_t>(effects.GetAt(i) | 0x20);
    if (c == u'c')
      allowed |= plat::DROPEFFECT_COPY;
    else if (c == u'm')
      allowed |= plat::DROPEFFECT_MOVE;
    else if (c == u'l')
      allowed |= plat::DROPEFFECT_LINK;
  }
  Ref<DataTransfer> hold(transfer);
  std::shared_ptr<plat::DataObject> data = transfer->GetDataObject();
  ElementDropSource source;
  uint32_t effect = plat::DoDragDrop(*data, allowed, &source);
  g_dragStarted = true;
  return DropEffectIndexFromBits(effect);
}

// An empty text removes the handler, and NearestDropWindow then passes this window by. Otherwise a
// fresh handler replaces the old one whole.
void Window::SetDropFormats(const String& text) {
  if (text.IsEmpty()) {
    m_dropHandler = nullptr;
    return;
  }
  Ref<DropHandler> handler = DT_NEW DropHandler();
  handler->SetFormats(text);
  m_dropHandler = handler.Get();
}

DropHandler* Window::GetDropHandler() const { return static_cast<DropHandler*>(m_dropHandler.Get()); }

int32_t Window::StartDrag(DataTransfer* transfer, const String& effects) { return RunDrag(this, transfer, effects); }

bool WasDragStarted() { return g_dragStarted; }
void ClearDragStarted() { g_dragStarted = false; }

// --- Script members -----------------------------------------------------------------------

namespace {

DataTransfer* Self(void* self) { return static_cast<DataTransfer*>(static_cast<Object*>(self)); }

const Var* NamedValue(Var& named, const char16_t* name) {
  Ref<VarArray> list = named.AsArray();
  int32_t at = list ? list->FindName(name) : -1;
  return at >= 0 ? &list->GetValue(at) : nullptr;
}

Object* DataTransferCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW DataTransfer(); }

void SetDataM(void* self, Var& named, Var&, Var&) {
  const Var* data = NamedValue(named, u"data");
  // A call without data stores an uninitialized value, after which hasFormat answers false.
  Self(self)->SetData(named.GetElementStringW(u"format", u""), data ? *data : Var());
}
void GetDataM(void* self, Var& named, Var&, Var& result) {
  Self(self)->GetData(named.GetElementStringW(u"format", u""), result);
}
void HasFormatM(void* self, Var& named, Var&, Var& result) {
  result.SetBool(Self(self)->HasFormat(named.GetElementStringW(u"format", u"")));
}

Window* W(void* self) { return static_cast<Window*>(static_cast<Object*>(self)); }

// dropFormats is written, not read: reading it gives undefined.
void GetDropFormatsP(void*, Var& out) { out.Clear(); }
void PutDropFormatsP(void* self, const Var& in) { W(self)->SetDropFormats(in.GetStringW()); }

void ExecuteDragDropM(void* self, Var& named, Var&, Var& result) {
  Ref<Object> object = named.GetElementObject(u"dataTransfer");
  Object* found = object ? object->AsScriptType(u"ui-DataTransfer") : nullptr;
  // On a missing or foreign object the error is set, no drag starts, and result stays as it came.
  if (!found) {
    Status::SetError(u"DT_ERR_INVALID_ARG", FormatErrorMessage(u"DT_ERR_INVALID_ARG"), 1);
    return;
  }
  // Must follow the numbering of the DropEffect indices, since the effect picks the name by
  // position; a value outside the four reads as "none".
  static const char16_t* const names[] = {u"copy", u"move", u"link", u"none"};
  int32_t effect = W(self)->StartDrag(static_cast<DataTransfer*>(found), named.GetElementStringW(u"effects", u""));
  result.SetStringW(names[effect >= 0 && effect < 4 ? effect : 3]);
}

}  // namespace

DT_NATIVE_BEGIN(UiDataTransfer)
  DT_NATIVE(u"ui-DataTransfer", u"~ctor", DataTransferCtor);
  DT_NATIVE(u"ui-DataTransfer", u"setData", SetDataM);
  DT_NATIVE(u"ui-DataTransfer", u"getData", GetDataM);
  DT_NATIVE(u"ui-DataTransfer", u"hasFormat", HasFormatM);
  DT_NATIVE(u"ui-Window", u"dropFormats-~get", GetDropFormatsP);
  DT_NATIVE(u"ui-Window", u"dropFormats-~put", PutDropFormatsP);
  DT_NATIVE(u"ui-Window", u"executeDragDrop", ExecuteDragDropM);
DT_NATIVE_END(UiDataTransfer)
