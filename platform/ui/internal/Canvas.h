// Drawing for the window system's own parts (frames, the EDIT control,
// message boxes, dialogs) over a window surface, through cairo and pango.
// Antialiasing is off for shapes so that pixel rules stay exact; text uses
// fontconfig's settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Surface.h"

namespace plat::ui {

struct FontSpec {
  std::string family = "DejaVu Sans";
  int32_t pixelSize = 12;
  bool bold = false;
};

struct FontMetrics {
  int32_t height = 0;   // line height
  int32_t ascent = 0;
  int32_t avgCharWidth = 0;
};

FontMetrics MeasureFont(const FontSpec& font);
int32_t TextWidth(std::u16string_view text, const FontSpec& font);
// x offsets of every caret position 0..n of a single line of text.
std::vector<int32_t> CaretOffsets(std::u16string_view text, const FontSpec& font);

class Canvas {
public:
  // Draws in client coordinates of the window surface, clipped to its clip.
  explicit Canvas(const WindowSurface& target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool Valid() const { return m_cr != nullptr; }
  void FillRect(const RECT& r, COLORREF c);
  void FrameRect(const RECT& r, COLORREF c);
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF c, int32_t width = 1);
  void Text(int32_t x, int32_t y, std::u16string_view text, COLORREF c, const FontSpec& font);
  // Narrows the clip to r (client coordinates) until the canvas goes.
  void Clip(const RECT& r);

private:
  void* m_surface = nullptr;  // cairo_surface_t
  void* m_cr = nullptr;       // cairo_t
};

std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);

}  // namespace plat::ui
