// The notification area: small icons that programs keep beside the clock,
// each owned by a window and known by (window, id). A press on an icon posts
// the owner's callback message with the id as wParam and the mouse message
// (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
// WM_RBUTTONUP) as lParam.
//
// On X11 the icons follow the desktop's system-tray protocol: each is an X
// window docked into the manager that owns the tray selection of the screen,
// docked again when a new manager announces itself, and kept as state while
// there is none. Headless, the icons are state only; the test hooks below
// list them and click them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/ui/Types.h"

namespace plat {

enum : uint32_t { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : uint32_t { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4 };
// The tip holds at most this many UTF-16 units (the record's 64 less the
// terminator); a longer tip is refused.
constexpr size_t NotifyTipMax = 63;

struct NotifyIconData {
  HWND window = nullptr;
  uintptr_t id = 0;
  uint32_t flags = 0;  // which of the fields below NIM_ADD and NIM_MODIFY take
  UINT callbackMessage = 0;
  std::shared_ptr<Bitmap> icon;  // null: the entry shows no picture
  std::u16string tip;
};

// Adds, changes or deletes an icon. False when the window is not a live
// window, when NIM_ADD names an icon that exists or NIM_MODIFY and NIM_DELETE
// one that does not, or when the tip is too long; nothing changes then.
bool ShellNotifyIcon(uint32_t operation, const NotifyIconData& data);

namespace headless {

struct TrayEntry {
  HWND window = nullptr;
  uintptr_t id = 0;
  UINT callbackMessage = 0;
  bool hasIcon = false;
  std::u16string tip;
};
// The icons in the order they were added.
std::vector<TrayEntry> TrayEntries();
// Posts the entry's callback as the mouse message would (lParam = message);
// false when there is no such entry.
bool ClickTrayEntry(size_t index, UINT mouseMessage);

}  // namespace headless

}  // namespace plat
