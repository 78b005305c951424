// cairo/pango binding of the window system's own drawing.
#include "platform/ui/internal/Canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <mutex>

namespace plat::ui {

// Converts text between UTF-16 and UTF-8, measures it with Pango, and draws rectangles, lines and
// text into a window's pixels through cairo. Measuring works on a small per-thread context, while
// drawing needs a Canvas, which wraps the pixel memory of a WindowSurface for as long as it lives.
// Both build their layouts in MakeLayout, so measured and painted text share font setup and
// resolution. CaretOffsets depends on the byte lengths ToUtf8 produces: a change to one must be
// matched in the other.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // The bounds test comes before s[i + 1] is read. The pair D83D DE00 becomes 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no UTF-8 form and becomes the replacement character,
      // three bytes long.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC takes this branch and gives E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // A stray byte, or a lead byte whose sequence runs past the end, keeps these defaults: one
    // U+FFFD, one byte consumed. E2 82 at the end of the input thus gives two U+FFFD, and the loop
    // still advances.
    uint32_t c = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) { c = b; }
    else if ((b >> 5) == 6 && i + 1 < s.size()) { c = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; }
    else if ((b >> 4) == 14 && i + 2 < s.size()) { c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F); n = 3; }
    else if ((b >> 3) == 30 && i + 3 < s.size()) {
      c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    if (c >= 0x10000) {
      // The reverse of the pairing in ToUtf8: 0x1F600 leaves 0xF600, split into D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// The caller frees the result. The absolute size is in device units, so pixelSize 12 means 12
// pixels whatever the context's resolution.
static PangoFontDescription* Describe(const FontSpec& f) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, f.family.c_str());
  pango_font_description_set_absolute_size(d, f.pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return d;
}

// A measuring context shared by the main thread's measurements.
static cairo_t* MeasureContext() {
  // One pixel is enough, since nothing is drawn here; a layout just needs a cairo context to take
  // its font settings from.
  static thread_local cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  static thread_local cairo_t* cr = cairo_create(s);
  return cr;
}

// Returns a new reference that the caller must release with g_object_unref.
static PangoLayout* MakeLayout(cairo_t* cr, std::u16string_view text, const FontSpec& font) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* ctx = pango_layout_get_context(layout);
  pango_cairo_context_set_resolution(ctx, 96.0);
  // Pango has to be told that the context changed after the layout was made, or the layout may
  // keep using the old settings.
  pango_layout_context_changed(layout);
  PangoFontDescription* d = Describe(font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  std::string utf8 = ToUtf8(text);
  // The length counts UTF-8 bytes, not the UTF-16 units of the argument.
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  // Line breaks in the text do not start a new line, so heights and caret positions stay those of
  // one line.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  return layout;
}

FontMetrics MeasureFont(const FontSpec& font) {
  PangoLayout* layout = MakeLayout(MeasureContext(), u"Xg", font);
  FontMetrics m;
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  m.height = logical.height;
  // The baseline comes in Pango units, unlike the pixel extents above, hence the division.
  m.ascent = pango_layout_get_baseline(layout) / PANGO_SCALE;
  g_object_unref(layout);
  // The mean over the 52 letters, rounded down: a width of 364 gives 7. The floor of 1 keeps
  // callers from dividing by zero.
  m.avgCharWidth = std::max(1, TextWidth(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", font) / 52);
  return m;
}

int32_t TextWidth(std::u16string_view text, const FontSpec& font) {
  if (text.empty()) return 0;
  PangoLayout* layout = MakeLayout(MeasureContext(), text, font);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return logical.width;
}

std::vector<int32_t> CaretOffsets(std::u16string_view text, const FontSpec& font) {
  // One offset per UTF-16 unit plus one for the end of the text; empty text yields the single
  // offset 0.
  std::vector<int32_t> out(text.size() + 1, 0);
  if (text.empty()) return out;
  PangoLayout* layout = MakeLayout(MeasureContext(), text, font);
  // Map UTF-16 positions to UTF-8 byte indexes of the layout's text.
  size_t byte = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, static_cast<int>(byte), &pos);
    out[i] = PANGO_PIXELS(pos.x);
    if (i == text.size()) break;
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      out[i + 1] = out[i];  // no caret inside a surrogate pair
      byte += 4;
      ++i;
      if (i == text.size()) break;
      continue;
    }
    // Mirrors ToUtf8, where a replaced surrogate also takes 3 bytes. For U+00E9 U+20AC the carets
    // are looked up at bytes 0, 2 and 5.
    byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // The end caret takes the full logical width, the same value TextWidth returns for this text.
  out[text.size()] = logical.width;
  g_object_unref(layout);
  return out;
}

Canvas::Canvas(const WindowSurface& t) {
  if (!t.surface.pixels) return;
  // The surface works directly on the window's memory without copying it, so the pixels must
  // outlive the canvas.
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(t.surface.pixels),
                                                           CAIRO_FORMAT_ARGB32, t.surface.width, t.surface.height,
                                                           t.surface.stride);
  cairo_t* cr = cairo_create(s);
  // The clip is set before the translation because it is in surface coordinates. Afterwards
  // drawing is in client coordinates: with clientOrigin (4, 30), a point (0, 0) lands on pixel (4,
  // 30).
  cairo_rectangle(cr, t.clip.left, t.clip.top, t.clip.Width(), t.clip.Height());
  cairo_clip(cr);
  cairo_translate(cr, t.clientOrigin.x, t.clientOrigin.y);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  m_surface = s;
  m_cr = cr;
}

Canvas::~Canvas() {
  if (m_cr) {
    // Flushing completes pending drawing in the shared pixels before the surface goes.
    cairo_surface_flush(static_cast<cairo_surface_t*>(m_surface));
    cairo_destroy(static_cast<cairo_t*>(m_cr));
    cairo_surface_destroy(static_cast<cairo_surface_t*>(m_surface));
  }
}

// Red sits in the low byte and blue in the third: 0xD77800 is red 0, green 0x78, blue 0xD7.
static void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void Canvas::FillRect(const RECT& r, COLORREF c) {
  if (!m_cr || r.Empty()) return;
  cairo_t* cr = static_cast<cairo_t*>(m_cr);
  SetColor(cr, c);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
}

// Four strips one pixel thick, inside the rectangle: for 0,0,10,5 they are rows 0 and 4 and
// columns 0 and 9.
void Canvas::FrameRect(const RECT& r, COLORREF c) {
  if (r.Empty()) return;
  FillRect(RECT{r.left, r.top, r.right, r.top + 1}, c);
  FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

void Canvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF c, int32_t width) {
  if (!m_cr) return;
  cairo_t* cr = static_cast<cairo_t*>(m_cr);
  SetColor(cr, c);
  cairo_set_line_width(cr, width);
  // The half pixel puts the path on pixel centres; a line of width 1 at y = 3 then covers the row
  // from 3 to 4 instead of straddling two rows.
  cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
  cairo_stroke(cr);
}

void Canvas::Text(int32_t x, int32_t y, std::u16string_view text, COLORREF c, const FontSpec& font) {
  if (!m_cr || text.empty()) return;
  cairo_t* cr = static_cast<cairo_t*>(m_cr);
  PangoLayout* layout = MakeLayout(cr, text, font);
  SetColor(cr, c);
  // The point is the top left corner of the layout, not the baseline.
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void Canvas::Clip(const RECT& r) {
  if (!m_cr) return;
  cairo_t* cr = static_cast<cairo_t*>(m_cr);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  // cairo intersects the new clip with the current one, so repeated calls can narrow the area but
  // not widen it again.
  cairo_clip(cr);
}

}  // namespace plat::ui
