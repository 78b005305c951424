// The drag loop and the registry of drop targets.
#include "platform/ui/DragDrop.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/ForeignDrag.h"
#include "platform/ui/internal/State.h"

namespace plat {

bool DataObject::Get(uint32_t format, std::vector<uint8_t>* out) const {
  auto it = m_data.find(format);
  if (it == m_data.end()) return false;
  *out = it->second;
  return true;
}

std::vector<uint32_t> DataObject::Formats() const {
  std::vector<uint32_t> out;
  for (const auto& entry : m_data) out.push_back(entry.first);
  for (const auto& entry : m_offered) {
    if (!m_data.count(entry.first)) out.push_back(entry.first);
  }
  return out;
}

void DataObject::SetText(const std::u16string& text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.c_str());
  Set(CF_UNICODETEXT, std::vector<uint8_t>(p, p + (text.size() + 1) * 2));
}

bool DataObject::GetText(std::u16string* out) const {
  std::vector<uint8_t> bytes;
  if (!Get(CF_UNICODETEXT, &bytes)) return false;
  out->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  while (!out->empty() && out->back() == 0) out->pop_back();
  return true;
}

}  // namespace plat

namespace plat::ui {

static DropTarget* TargetOf(Window* w) { return w ? static_cast<DropTarget*>(w->dropTarget) : nullptr; }

// The window under the point, or its nearest ancestor, that takes drops.
static Window* DropWindowAt(POINT screen) {
  Window* w = FromHandle(WindowFromPoint(screen));
  while (w && !w->dropTarget) w = w->IsChild() ? w->parent : nullptr;
  return w;
}

static LRESULT TrackerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Which of our targets a drag is over, and what it last answered. The drag
// loop keeps one for its own drags, and one more serves drags of other
// programs. A target whose window goes meanwhile is forgotten, not called.
struct TargetTracker {
  Window* over = nullptr;
  HWND overHandle = nullptr;
  uint32_t effect = DROPEFFECT_NONE;

  bool Alive() const { return over && FromHandle(overHandle) == over; }
  void Leave() {
    if (Alive() && TargetOf(over)) TargetOf(over)->DragLeave();
    over = nullptr;
    overHandle = nullptr;
    effect = DROPEFFECT_NONE;
  }
  uint32_t Track(const DataObject& data, POINT pt, uint32_t keys, uint32_t allowed) {
    Window* now = DropWindowAt(pt);
    if (over && !Alive()) over = nullptr;  // destroyed meanwhile
    if (now != over) {
      Leave();
      over = now;
      overHandle = H(now);
      effect = over ? TargetOf(over)->DragEnter(data, keys, pt, allowed) & allowed : DROPEFFECT_NONE;
    } else if (over) {
      effect = TargetOf(over)->DragOver(keys, pt, allowed) & allowed;
    }
    return effect;
  }
  uint32_t Drop(const DataObject& data, POINT pt, uint32_t keys, uint32_t allowed) {
    if (!Alive() || effect == DROPEFFECT_NONE) {
      Leave();
      return DROPEFFECT_NONE;
    }
    DropTarget* target = TargetOf(over);
    over = nullptr;
    overHandle = nullptr;
    effect = DROPEFFECT_NONE;
    return target->Drop(data, keys, pt, allowed) & allowed;
  }
};

static TargetTracker& ForeignTracker() {
  static TargetTracker tracker;
  return tracker;
}

uint32_t ForeignDragOver(const DataObject& data, POINT pt, uint32_t keys, uint32_t allowed) {
  return ForeignTracker().Track(data, pt, keys, allowed);
}

void ForeignDragLeave() { ForeignTracker().Leave(); }

uint32_t ForeignDrop(const DataObject& data, POINT pt, uint32_t keys, uint32_t allowed) {
  ForeignTracker().Track(data, pt, keys, allowed);
  return ForeignTracker().Drop(data, pt, keys, allowed);
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

bool RegisterDragDrop(HWND hwnd, DropTarget* target) {
  Window* w = FromHandle(hwnd);
  if (!w || !target || w->dropTarget) return false;
  w->dropTarget = target;
  return true;
}

bool RevokeDragDrop(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w || !w->dropTarget) return false;
  w->dropTarget = nullptr;
  return true;
}

uint32_t DoDragDrop(const DataObject& data, uint32_t allowed, DropSource* source) {
  static bool registered = false;
  if (!registered) {
    WNDCLASS c;
    c.lpfnWndProc = TrackerProc;
    c.lpszClassName = "MorvaneDragTracker";
    RegisterClass(c);
    registered = true;
  }
  // A hidden window holds the capture, so the loop sees the pointer over
  // every window, ours or not.
  HWND tracker = CreateWindowEx(0, "MorvaneDragTracker", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
  if (!tracker) return DROPEFFECT_NONE;
  SetCapture(tracker);
  TargetTracker ours;
  // Past our windows the display may carry the drag on to other programs.
  ForeignDragSource* foreign = Display() ? Display()->ForeignDrag() : nullptr;
  bool overForeign = false;
  if (foreign) foreign->Begin(data, allowed);
  uint32_t result = DROPEFFECT_NONE;
  // Keys and buttons as of the messages retrieved so far.
  auto keys = [] {
    uint32_t k = 0;
    if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
    return k;
  };
  auto track = [&](POINT pt) {
    uint32_t effect;
    if (foreign && !WindowFromPoint(pt)) {
      ours.Leave();
      overForeign = true;
      effect = foreign->Over(pt, keys()) & allowed;
    } else {
      if (overForeign) foreign->Leave();
      overForeign = false;
      effect = ours.Track(data, pt, keys(), allowed);
    }
    if (source) source->GiveFeedback(effect);
    else SetCursor(effect ? CursorHand : CursorArrow);
  };
  enum { Going, Dropping, Cancelling } state = Going;
  MSG msg;
  bool quit = false;
  int32_t quitCode = 0;
  // The drag follows the points the mouse messages carry: moves and a
  // release queued before they are handled land where they were made, not
  // where the pointer has gone since.
  POINT at = GetMessagePos();
  track(at);
  while (state == Going) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int32_t>(msg.wParam);
      state = Cancelling;
      break;
    }
    if (GetCapture() != tracker) {
      state = Cancelling;  // the capture went elsewhere
      break;
    }
    bool escape = false;
    switch (msg.message) {
      // Moves and the release over no window of ours (read before the
      // capture was taken) come as frame messages of the window pressed.
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        at = msg.pt;
        track(at);
        break;
      case WM_LBUTTONUP:
      case WM_NCLBUTTONUP:
        at = msg.pt;
        state = Dropping;
        break;
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP:
        escape = msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
        if (!escape) track(at);  // Ctrl and Shift change the effect
        if (escape) state = Cancelling;
        break;
      default:
        if (msg.message == WM_PAINT || msg.message == WM_TIMER || msg.hwnd == nullptr ||
            (msg.message >= WM_USER)) {
          DispatchMessage(msg);  // the windows keep painting meanwhile
        }
        break;
    }
    if (source && state == Going) {
      DropSource::Verdict v = source->QueryContinue(escape, keys());
      if (v == DropSource::DropNow) state = Dropping;
      if (v == DropSource::Cancel) state = Cancelling;
    }
  }
  if (state == Dropping && overForeign) {
    result = foreign->Drop() & allowed;
  } else if (state == Dropping) {
    result = ours.Drop(data, at, keys(), allowed);
  } else {
    ours.Leave();
    if (overForeign) foreign->Leave();
  }
  if (foreign) foreign->End();
  if (GetCapture() == tracker) ReleaseCapture();
  DestroyWindow(tracker);
  SetCursor(CursorArrow);
  if (quit) PostQuitMessage(quitCode);
  return result;
}

}  // namespace plat
