// Painting: update regions, the paint cycle, scrolling and immediate
// updates. Every window owns a back buffer the size of its window rectangle
// (a bitmap of the drawing layer); drawing goes into it through a device
// context, and EndPaint (or ReleaseDC) hands the changed part to the
// display. The window system composes the back buffers, children over their
// parent in z-order, into what the display shows.
//
// A window's update region is kept as one rectangle, the bounding box of
// everything invalidated since its last paint: several invalidations before
// the next retrieval give one WM_PAINT.
#pragma once

#include <memory>

#include "platform/gfx/DC.h"
#include "platform/ui/Types.h"

namespace plat {

struct PAINTSTRUCT {
  RECT rcPaint;             // client coordinates
  bool fErase = false;      // true when WM_ERASEBKGND was not handled
  bool fFrame = false;      // true when BeginPaint redrew the frame
  std::unique_ptr<DC> dc;   // client coordinates, clipped to rcPaint
};

// A null rectangle stands for the whole client area.
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool ValidateRect(HWND hwnd, const RECT* rect);
// The bounding box of the update region; false when there is none.
bool GetUpdateRect(HWND hwnd, RECT* out);
bool BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT& ps);
// Sends WM_PAINT at once when the window has an update region.
bool UpdateWindow(HWND hwnd);
// Paints the window and its children at once (RedrawWindow with update-now).
bool RedrawWindowNow(HWND hwnd);

// Moves the client pixels in `scroll` (null: the client area) by dx, dy,
// clipped to `clip` (null: the same rectangle), and invalidates what was
// uncovered.
enum : uint32_t { SW_INVALIDATE = 0x2, SW_ERASE = 0x4, SW_SCROLLCHILDREN = 0x1 };
bool ScrollWindowEx(HWND hwnd, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip,
                    RECT* updated, uint32_t flags);

// Drawing outside the paint cycle: a context over the client area (GetDC)
// or the whole window (GetWindowDC); ReleaseDC hands what was drawn (null:
// all of it, client coordinates) to the display.
std::unique_ptr<DC> GetDC(HWND hwnd);
std::unique_ptr<DC> GetWindowDC(HWND hwnd);
bool ReleaseDC(HWND hwnd, const RECT* drawn);
// The back buffer itself (for pictures of a window and the displays).
std::shared_ptr<Bitmap> GetWindowBitmap(HWND hwnd);

// WM_ERASEBKGND carries the paint's DC* in wParam. WM_SETFONT carries a
// const Font* (the control keeps a copy); WM_GETFONT answers a const Font*
// that lives as long as the control.

// Copies the composed picture of a top-level window (as the display shows
// it) into pixels of width x height, row by row; false when the window is
// not a top-level window. Used for pictures of windows and by tests.
bool CaptureWindowPixels(HWND hwnd, uint32_t* pixels, int32_t width, int32_t height);

}  // namespace plat
