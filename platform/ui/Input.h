// Input state: focus, activation, capture, key state, mouse tracking,
// cursors and the system metrics.
#pragma once

#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"

namespace plat {

// Focus and activation. SetFocus activates the window's top-level window
// first; it answers the window that had the focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// Capture: every mouse message goes to the capture window in its client
// coordinates. A window that loses the capture receives WM_CAPTURECHANGED.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

// Key state: high bit (negative) when down, low bit the toggle. GetKeyState
// follows the messages the thread has retrieved; the async state follows the
// device as input arrives.
int16_t GetKeyState(int32_t vk);
int16_t GetAsyncKeyState(int32_t vk);

bool TrackMouseEvent(TRACKMOUSEEVENT* tme);
bool GetCursorPos(POINT* out);
bool SetCursorPos(int32_t x, int32_t y);

enum Cursor : int32_t {
  CursorArrow = 0, CursorSizeWE = 1, CursorSizeNS = 2, CursorSizeNWSE = 3, CursorSizeNESW = 4,
  CursorSizeAll = 5, CursorHand = 6, CursorIBeam = 7, CursorWait = 8,
};
// Sets the shape of the pointer; answers the previous one.
int32_t SetCursor(int32_t cursor);
int32_t GetCursor();

enum : int32_t {
  SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXFRAME = 32, SM_CYFRAME = 33,
  SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21,
  SM_CMOUSEBUTTONS = 43, SM_CXDRAG = 68, SM_CYDRAG = 69, SM_CXMOUSEHOVER = 0x1000, SM_CYMOUSEHOVER = 0x1001,
};
int32_t GetSystemMetrics(int32_t index);
// Tests set the headless pointer's button count (SM_CMOUSEBUTTONS); -1 gives
// the display's own answer back.
void SetHeadlessMouseButtons(int32_t count);
uint32_t GetDoubleClickTime();
bool SetDoubleClickTime(uint32_t ms);
uint32_t GetMouseHoverTime();
// The screen less the areas that panels reserve.
RECT GetWorkArea();
// Changes entries of the system colour table (platform/gfx SysColor); when
// one of them changed, every top-level window receives WM_SYSCOLORCHANGE.
// False, changing nothing, when an index is out of range.
bool SetSysColors(int32_t count, const int32_t* indices, const uint32_t* colors);
int32_t GetScreenDpi();

}  // namespace plat
