// What the whole screen tells every window: its size changed
// (WM_DISPLAYCHANGE), the system colours changed (WM_SYSCOLORCHANGE); and
// the display's bell.
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

void BroadcastToTopLevels(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handles, not pointers: a window may go away while another one is told.
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    for (Window* t : G().topLevels) tops.push_back(H(t));
  }
  uint32_t self = CurrentQueue()->threadId;
  for (HWND h : tops) {
    Window* w = FromHandle(h);
    if (!w) continue;
    if (w->threadId == self) Send(w, msg, wParam, lParam);
    else PostTo(w, msg, wParam, lParam);
  }
}

void ScreenSizeChanged(SIZE size) {
  // The first parameter is the colour depth in bits, as the system gives it.
  BroadcastToTopLevels(WM_DISPLAYCHANGE, 24, MakeLParam(size.cx, size.cy));
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

bool SetSysColors(int32_t count, const int32_t* indices, const uint32_t* colors) {
  for (int32_t i = 0; i < count; ++i)
    if (indices[i] < 0 || indices[i] >= SysColorCount) return false;
  bool changed = false;
  for (int32_t i = 0; i < count; ++i) {
    Color c = colors[i] & 0xFFFFFF;
    if (SysColor(indices[i]) == c) continue;
    SetSysColor(indices[i], c);
    changed = true;
  }
  if (changed && G().display) BroadcastToTopLevels(WM_SYSCOLORCHANGE, 0, 0);
  return true;
}

bool RingBell() {
  EnsureDisplay();
  return G().display->Bell();
}

}  // namespace plat
