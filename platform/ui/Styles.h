// Window styles, extended styles, class styles and the codes of ShowWindow,
// SetWindowPos and the window-long slots.
#pragma once

#include <cstdint>

#include "platform/ui/Types.h"

namespace plat {

// Plain numeric constants, held in unscoped enums with a fixed underlying type so that they
// combine with | and convert to integers without a cast. Some values are bits and some are codes.
// WS_OVERLAPPED is 0, so no & test can find it. WS_CAPTION is WS_BORDER and WS_DLGFRAME together,
// so a test for it must compare the whole mask. WS_GROUP and WS_TABSTOP share their bits with
// WS_MINIMIZEBOX and WS_MAXIMIZEBOX, so the kind of window decides what such a bit means.
enum : uint32_t {
  WS_OVERLAPPED = 0x00000000u,
  WS_POPUP = 0x80000000u,
  WS_CHILD = 0x40000000u,
  WS_MINIMIZE = 0x20000000u,
  WS_VISIBLE = 0x10000000u,
  WS_DISABLED = 0x08000000u,
  WS_CLIPSIBLINGS = 0x04000000u,
  WS_CLIPCHILDREN = 0x02000000u,
  WS_MAXIMIZE = 0x01000000u,
  WS_BORDER = 0x00800000u,
  WS_DLGFRAME = 0x00400000u,
  WS_CAPTION = 0x00C00000u,
  WS_VSCROLL = 0x00200000u,
  WS_HSCROLL = 0x00100000u,
  WS_SYSMENU = 0x00080000u,
  WS_THICKFRAME = 0x00040000u,
  WS_GROUP = 0x00020000u,
  WS_TABSTOP = 0x00010000u,
  WS_MINIMIZEBOX = 0x00020000u,
  WS_MAXIMIZEBOX = 0x00010000u,
  WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
};

// These belong to a separate word from the WS_ bits: 0x00080000 is WS_EX_LAYERED here but
// WS_SYSMENU there.
enum : uint32_t {
  WS_EX_DLGMODALFRAME = 0x00000001u,
  WS_EX_TOPMOST = 0x00000008u,
  WS_EX_TRANSPARENT = 0x00000020u,
  WS_EX_TOOLWINDOW = 0x00000080u,
  WS_EX_WINDOWEDGE = 0x00000100u,
  WS_EX_CLIENTEDGE = 0x00000200u,
  WS_EX_APPWINDOW = 0x00040000u,
  WS_EX_LAYERED = 0x00080000u,
  WS_EX_NOACTIVATE = 0x08000000u,
};

enum : uint32_t { CS_DBLCLKS = 0x0008u, CS_DROPSHADOW = 0x00020000u };

// ShowWindow
enum : int32_t {
  // Codes, not bits: compare them with ==. SW_SHOWMAXIMIZED and SW_MAXIMIZE are both 3, so one
  // switch cannot list both.
  SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3,
  SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8,
  SW_RESTORE = 9,
};

// SetWindowPos
enum : uint32_t {
  SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080,
};
// Special insert-after handles of SetWindowPos.
inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
// Markers cast from small integers, not windows. A cast to a pointer is no constant expression,
// hence const and not constexpr.
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// GetWindowLongPtr / SetWindowLongPtr slots; non-negative indexes address the
// class's extra bytes.
enum : int32_t {
  GWLP_WNDPROC = -4, GWLP_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_USERDATA = -21,
};

// GetWindow
enum : uint32_t { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };

}  // namespace plat
