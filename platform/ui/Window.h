// Windows: classes, creation and destruction, procedures and subclassing,
// text, visibility, geometry, z-order and coordinate mapping.
//
// Every window belongs to the thread that created it; its messages are
// dispatched on that thread. Top-level windows (no WS_CHILD) have screen
// coordinates; child windows have coordinates in their parent's client area.
// A window's rectangle includes its non-client frame (caption, border); the
// client rectangle is the rest. Failing calls return false or null.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/Region.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Styles.h"
#include "platform/ui/Types.h"

namespace plat {

// Registers a class by name. False when the name is taken or the record is
// incomplete. Class names compare without regard to case.
bool RegisterClass(const WNDCLASS& cls);
bool UnregisterClass(const char* name);
bool GetClassInfo(const char* name, WNDCLASS* out);

// Creates a window. `parent` is the parent of a child window and the owner of
// a top-level window. CW_USEDEFAULT for x or cx lets the system choose.
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char16_t* text, uint32_t style,
                    int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent, uintptr_t id,
                    void* createParam);
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window-long slots (GWLP_*, GWL_*) and the class's extra bytes (offset >= 0,
// one intptr_t each at multiples of sizeof(intptr_t)). Setting GWLP_WNDPROC
// subclasses the window and returns the procedure it replaced.
intptr_t GetWindowLongPtr(HWND hwnd, int32_t index);
intptr_t SetWindowLongPtr(HWND hwnd, int32_t index, intptr_t value);
// The class name of a window ("" for an invalid handle).
std::string GetClassName(HWND hwnd);
uint32_t GetWindowThreadId(HWND hwnd);

// SetWindowText takes text up to its first zero character; SetWindowTextN
// takes the text whole, zeros included (WM_SETTEXTN), as field data needs.
// GetWindowText answers the whole text the window holds.
bool SetWindowText(HWND hwnd, const char16_t* text);
bool SetWindowTextN(HWND hwnd, std::u16string_view text);
std::u16string GetWindowText(HWND hwnd);

// Showing and enabling. ShowWindow answers whether the window was visible.
bool ShowWindow(HWND hwnd, int32_t cmd);
bool IsWindowVisible(HWND hwnd);  // the window and all its ancestors
bool EnableWindow(HWND hwnd, bool enable);  // answers whether it was disabled
bool IsWindowEnabled(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);

// Geometry.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint);
bool GetWindowRect(HWND hwnd, RECT* out);  // screen coordinates
bool GetClientRect(HWND hwnd, RECT* out);  // {0, 0, width, height}
bool AdjustWindowRectEx(RECT* rect, uint32_t style, uint32_t exStyle);
bool BringWindowToTop(HWND hwnd);
bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* out);
bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT& placement);

// Window regions: the window shows and takes input only inside the union of
// the rectangles (window coordinates). No rectangles removes the region.
bool SetWindowRegion(HWND hwnd, const RECT* rects, size_t count, bool redraw);
// Copies up to max rectangles of the region; answers how many it has (0: none).
size_t GetWindowRegionRects(HWND hwnd, RECT* out, size_t max);
// The same with a region of the drawing layer; null removes the region.
bool SetWindowRgn(HWND hwnd, const Region* region, bool redraw);

// Tree and order.
HWND GetParent(HWND hwnd);  // the parent of a child, else the owner
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetAncestorRoot(HWND hwnd);  // the top-level window above or at hwnd
HWND GetWindow(HWND hwnd, uint32_t cmd);
bool IsChild(HWND parent, HWND hwnd);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND parent, uintptr_t id);

// Coordinates. A null window stands for the screen.
bool ClientToScreen(HWND hwnd, POINT* pt);
bool ScreenToClient(HWND hwnd, POINT* pt);
int32_t MapWindowPoints(HWND from, HWND to, POINT* pts, size_t count);
HWND WindowFromPoint(POINT screen);
// The child (or the window itself) whose rectangle holds a client point of
// the window, skipping hidden and disabled children.
HWND ChildWindowFromPoint(HWND parent, POINT client);

// The last error of the calling thread's window calls: a failing class or
// window call leaves its reason here (a successful one leaves it alone).
// The codes are the system codes callers know these failures by.
enum WindowError : uint32_t {
  WindowErrorNone = 0,
  WindowErrorAccessDenied = 5,          // a window of another thread
  WindowErrorInvalidParameter = 87,     // an incomplete record
  WindowErrorInvalidHandle = 1400,      // no such window
  WindowErrorChildWithoutParent = 1406, // WS_CHILD without a parent
  WindowErrorNoClass = 1407,            // no class of that name
  WindowErrorClassExists = 1410,
  WindowErrorClassMissing = 1411,
  WindowErrorClassInUse = 1412,         // windows of the class still exist
};
uint32_t GetLastWindowError();
void SetLastWindowError(uint32_t code);
// The one-line text of a code; "" for codes the window system does not give.
const char* WindowErrorText(uint32_t code);

}  // namespace plat
