// A window's back buffer: 32-bit pixels in the layout cairo calls ARGB32
// (0xAARRGGBB in native byte order, premultiplied alpha; opaque pixels have
// alpha 0xFF). Every window owns one surface the size of its window
// rectangle; the window system composes them, children over parents in
// z-order, and hands the result to the display.
#pragma once

#include <cstdint>

#include "platform/ui/Types.h"

namespace plat {

struct Surface {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row
  uint32_t* Row(int32_t y) const {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * stride);
  }
};

// What a drawing context needs to draw into a window: the surface, where the
// client area's origin lies in it, and the rectangle that drawing is clipped
// to (surface coordinates).
struct WindowSurface {
  Surface surface;
  POINT clientOrigin;
  RECT clip;
};

// COLORREF: 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint32_t PixelFromColor(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ColorFromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

}  // namespace plat
