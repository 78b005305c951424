// Basic types of the window system: handles, message parameters, points,
// rectangles and the records that travel with messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// A window handle. Handles are numbers that the window table hands out and
// never reuses while the process lives, so a stale handle is detected, not
// mistaken for a newer window.
struct HWND__;
using HWND = HWND__*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT = uint32_t;
using ATOM = uint16_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, uintptr_t, uint32_t);

struct POINT {
  int32_t x = 0, y = 0;
};
struct SIZE {
  int32_t cx = 0, cy = 0;
};

// Right and bottom are exclusive.
struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const RECT&) const = default;
};

RECT IntersectRects(const RECT& a, const RECT& b);
// Bounding box of the two; an empty rectangle does not widen the other.
RECT UnionRects(const RECT& a, const RECT& b);
RECT OffsetRectBy(const RECT& r, int32_t dx, int32_t dy);

// A message as the queue stores it. `character` carries the text that the
// display produced with a key press; TranslateMessage turns it into WM_CHAR.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
  POINT pt;
  uint32_t character = 0;  // UTF-32 code point, 0 when the key makes none
  uint32_t keys = 0;       // mouse input: the buttons and keys held (MK_*) when it came
};

// Packing of points and sizes into LPARAM/WPARAM, as the messages carry them.
constexpr LPARAM MakeLParam(int32_t lo, int32_t hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFFu) |
                                                   ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16)));
}
constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
constexpr int32_t GetXParam(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int32_t GetYParam(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;  // parent of a child, owner of a top-level window
  uintptr_t hMenu = 0;        // control id of a child
  int32_t cy = 0, cx = 0, y = 0, x = 0;
  uint32_t style = 0;
  const char16_t* lpszName = nullptr;
  const char* lpszClass = nullptr;
  uint32_t dwExStyle = 0;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t flags = 0;
};

struct WINDOWPLACEMENT {
  uint32_t flags = 0;
  uint32_t showCmd = 0;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;  // restored bounds, screen coordinates
};

struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  UINT code = 0;
};

struct TRACKMOUSEEVENT {
  uint32_t dwFlags = 0;  // TME_*
  HWND hwndTrack = nullptr;
  uint32_t dwHoverTime = 0;  // HOVER_DEFAULT for the system's time
};

// A window class. `background` is a colour 0x00BBGGRR that the default erase
// fills with, or NoBackground. `cursor` is a cursor kind (Cursor enum).
struct WNDCLASS {
  uint32_t style = 0;  // CS_*
  WNDPROC lpfnWndProc = nullptr;
  int32_t cbWndExtra = 0;
  uint32_t background = 0xFFFFFFFFu;
  int32_t cursor = 0;
  const char* lpszClassName = nullptr;
};
constexpr uint32_t NoBackground = 0xFFFFFFFFu;

}  // namespace plat
