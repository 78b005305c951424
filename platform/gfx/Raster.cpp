// Painting pixels: rectangles, spans and pen pixels on raster and printer
// targets, and the fills, frames and pixel calls built on them.
#include "platform/gfx/DCImpl.h"

#include <cairo.h>

#include <algorithm>

#include "platform/gfx/RasterOps.h"

namespace plat {

namespace {

// 8 x 8 hatch patterns, aligned to the device origin.
bool HatchBit(HatchStyle h, int32_t x, int32_t y) {
  x &= 7;
  y &= 7;
  switch (h) {
    case HatchStyle::Horizontal: return y == 0;
    case HatchStyle::Vertical: return x == 0;
    case HatchStyle::FDiagonal: return x == y;
    case HatchStyle::BDiagonal: return x == 7 - y;
    case HatchStyle::Cross: return x == 0 || y == 0;
    case HatchStyle::DiagCross: return x == y || x == 7 - y;
  }
  return false;
}

// On paper the destination is taken as white: an operation that depends on
// the destination draws what it would draw over white paper.
bool VectorColor(Rop2 rop, Color pen, Color& out) {
  if (rop == Rop2::Nop) return false;
  out = ColorFromPixel(rop::Apply2(rop, PixelFromColor(pen), 0xFFFFFFFFu));
  return true;
}

// On/off run lengths of the styled one-pixel pens; every pattern's length
// divides kStyleCycle.
constexpr int64_t kStyleCycle = 24;
const std::vector<int32_t>& StylePattern(PenStyle s) {
  static const std::vector<int32_t> solid;
  static const std::vector<int32_t> dash{18, 6};
  static const std::vector<int32_t> dot{3, 3};
  static const std::vector<int32_t> dashDot{9, 6, 3, 6};
  static const std::vector<int32_t> dashDotDot{9, 3, 3, 3, 3, 3};
  static const std::vector<int32_t> alternate{1, 1};
  switch (s) {
    case PenStyle::Dash: return dash;
    case PenStyle::Dot: return dot;
    case PenStyle::DashDot: return dashDot;
    case PenStyle::DashDotDot: return dashDotDot;
    case PenStyle::Alternate: return alternate;
    default: return solid;
  }
}

}  // namespace

void FillPathWithHatch(cairo_t* g, const Brush& b) {
  // The hatch as a repeating 8 x 8 pattern at device pixel scale.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(tile);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
  int stride = cairo_image_surface_get_stride(tile) / 4;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[y * stride + x] = HatchBit(b.hatch, x, y) ? PixelFromColor(b.color) : 0;
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_set_source(g, pat);
  cairo_fill_preserve(g);
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(tile);
}

void DC::Impl::PaintRects(const Rect* given, size_t n, Color c, Rop2 rop) {
  if (rop == Rop2::Nop || n == 0) return;
  // Cut to what can show first: cairo takes coordinates only within about
  // 8 million pixels, and the loops below then cost only what is visible.
  std::vector<Rect> cut;
  cut.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Rect r = given[i].Intersect(ClipBox());
    if (!r.IsEmpty()) cut.push_back(r);
  }
  if (cut.empty()) return;
  const Rect* rects = cut.data();
  n = cut.size();
  if (IsVector()) {
    Color vc;
    cairo_t* g = Cairo();
    if (!g || !VectorColor(rop, c, vc)) return;
    cairo_new_path(g);
    for (size_t i = 0; i < n; ++i) {
      if (!rects[i].IsEmpty()) cairo_rectangle(g, rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
    }
    SetSourceColor(g, vc);
    cairo_fill(g);
    return;
  }
  if (!bitmap) return;
  if (rop == Rop2::CopyPen || rop == Rop2::Black || rop == Rop2::White) {
    // Plain fills go through cairo, whose fill loops are the fastest here.
    cairo_t* g = Cairo();
    if (!g) return;
    cairo_set_operator(g, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(g, rop == Rop2::CopyPen ? c : rop == Rop2::White ? ColorWhite : ColorBlack);
    cairo_new_path(g);
    for (size_t i = 0; i < n; ++i) {
      if (!rects[i].IsEmpty()) cairo_rectangle(g, rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
    }
    cairo_fill(g);
    cairo_set_operator(g, CAIRO_OPERATOR_OVER);
    return;
  }
  const std::vector<Rect>& clip = Clip();
  Pixel pen = PixelFromColor(c);
  for (size_t i = 0; i < n; ++i) {
    for (const Rect& visible : clip) {
      Rect x = rects[i].Intersect(visible);
      if (x.IsEmpty()) continue;
      int32_t w = x.Width();
      for (int32_t y = x.top; y < x.bottom; ++y) {
        Pixel* row = bitmap->Row(y) + x.left;
        for (int32_t k = 0; k < w; ++k) row[k] = rop::Apply2(rop, pen, row[k]);
      }
    }
  }
}

void DC::Impl::FillRectsBrush(const Rect* rects, size_t n, const Brush& b) {
  if (b.style == BrushStyle::Null) return;
  if (b.style == BrushStyle::Solid) {
    PaintRects(rects, n, b.color, Rop2::CopyPen);
    return;
  }
  bool opaque = st.bkMode == BkMode::Opaque;
  if (IsVector()) {
    if (opaque) PaintRects(rects, n, st.bk, Rop2::CopyPen);
    cairo_t* g = Cairo();
    if (!g) return;
    cairo_new_path(g);
    for (size_t i = 0; i < n; ++i) {
      Rect r = rects[i].Intersect(ClipBox());
      if (!r.IsEmpty()) cairo_rectangle(g, r.left, r.top, r.Width(), r.Height());
    }
    FillPathWithHatch(g, b);
    return;
  }
  if (!bitmap) return;
  Pixel fg = PixelFromColor(b.color);
  Pixel bg = PixelFromColor(st.bk);
  for (size_t i = 0; i < n; ++i) {
    for (const Rect& visible : Clip()) {
      Rect x = rects[i].Intersect(visible);
      for (int32_t y = x.top; y < x.bottom; ++y) {
        Pixel* row = bitmap->Row(y);
        for (int32_t k = x.left; k < x.right; ++k) {
          if (HatchBit(b.hatch, k, y)) row[k] = fg;
          else if (opaque) row[k] = bg;
        }
      }
    }
  }
}

namespace {
void SpansToRects(const std::vector<scan::Span>& spans, std::vector<Rect>& out) {
  out.reserve(spans.size());
  for (const scan::Span& s : spans) out.push_back({s.x0, s.y, s.x1, s.y + 1});
}
}  // namespace

void DC::Impl::PaintSpans(const std::vector<scan::Span>& spans, Color c, Rop2 rop) {
  std::vector<Rect> rects;
  SpansToRects(spans, rects);
  PaintRects(rects.data(), rects.size(), c, rop);
}

void DC::Impl::FillSpansBrush(const std::vector<scan::Span>& spans, const Brush& b) {
  if (b.style == BrushStyle::Solid) {
    PaintSpans(spans, b.color, st.rop);
    return;
  }
  std::vector<Rect> rects;
  SpansToRects(spans, rects);
  FillRectsBrush(rects.data(), rects.size(), b);
}

int32_t DC::Impl::PaintPenLine(Point a, Point b, const Pen& pen, int32_t styleStart, std::vector<Rect>* gather) {
  if (pen.style == PenStyle::Null) return styleStart;
  const scan::LinePath line(a, b, false);
  const Rect& box = ClipBox();
  if (line.Count() == 0) return styleStart;
  int32_t w = std::max(pen.width, 1);
  if (w > 1) {
    // A wide pen stamps a w x w square on every pixel of the line; the union
    // is one run per row because a thick straight segment is convex. Both
    // coordinates move one way only along the line, so the pixels whose
    // stamps reach a row are one run of steps, and its ends give the row's
    // extent: each visible row costs two searches, whatever the length.
    const int32_t lo = w / 2;
    Point first = line.At(0), last = line.At(line.Count() - 1);
    int64_t top = std::max<int64_t>(box.top, int64_t(std::min(first.y, last.y)) - lo);
    int64_t bottom = std::min<int64_t>(box.bottom, int64_t(std::max(first.y, last.y)) - lo + w);
    std::vector<Rect> own;
    std::vector<Rect>& rects = gather ? *gather : own;
    for (int64_t y = top; y < bottom; ++y) {
      int64_t k0, k1;
      line.StepsInRows(y + lo - w + 1, y + lo + 1, k0, k1);
      if (k0 == k1) continue;
      int64_t x0 = line.At(k0).x, x1 = line.At(k1 - 1).x;
      if (x1 < x0) std::swap(x0, x1);
      int64_t left = std::max<int64_t>(x0 - lo, box.left), right = std::min<int64_t>(x1 - lo + w, box.right);
      if (left < right) rects.push_back({int32_t(left), int32_t(y), int32_t(right), int32_t(y + 1)});
    }
    if (!gather)
      PaintRects(rects.data(), rects.size(), pen.color, st.rop);
    return styleStart;
  }
  const std::vector<int32_t>& pattern = StylePattern(pen.style);
  int64_t total = 0;
  for (int32_t v : pattern) total += v;
  int64_t k0, k1;
  line.StepsIn(box, k0, k1);
  if (gather && total == 0) {
    for (int64_t k = k0; k < k1; ++k) {
      Point p = line.At(k);
      gather->push_back({p.x, p.y, p.x + 1, p.y + 1});
    }
    return int32_t((styleStart + line.Count()) % kStyleCycle);
  }
  std::vector<Rect> on, off;
  for (int64_t k = k0; k < k1; ++k) {
    bool isOn = true;
    if (total > 0) {
      int64_t at = (styleStart + k) % total;
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i]) {
          isOn = (i % 2) == 0;
          break;
        }
        at -= pattern[i];
      }
    }
    Point p = line.At(k);
    (isOn ? on : off).push_back({p.x, p.y, p.x + 1, p.y + 1});
  }
  PaintRects(on.data(), on.size(), pen.color, st.rop);
  if (st.bkMode == BkMode::Opaque && !off.empty()) PaintRects(off.data(), off.size(), st.bk, st.rop);
  // Only the place in the pattern matters to the next line (whose pen may
  // have another pattern): kept modulo a length every pattern divides.
  return int32_t((styleStart + line.Count()) % kStyleCycle);
}

// --- fills, frames and pixels ----------------------------------------------------

bool DC::FillRect(const Rect& r, const Brush& brush) {
  if (!m_impl->HasTarget()) return false;
  if (r.IsEmpty()) return true;
  Rect d = m_impl->ToDevice(r);
  m_impl->FillRectsBrush(&d, 1, brush);
  return true;
}

bool DC::FrameRect(const Rect& r, const Brush& brush) {
  if (!m_impl->HasTarget()) return false;
  if (r.IsEmpty()) return true;
  Rect d = m_impl->ToDevice(r);
  Rect sides[4] = {
      {d.left, d.top, d.right, d.top + 1},
      {d.left, d.bottom - 1, d.right, d.bottom},
      {d.left, d.top + 1, d.left + 1, d.bottom - 1},
      {d.right - 1, d.top + 1, d.right, d.bottom - 1},
  };
  m_impl->FillRectsBrush(sides, 4, brush);
  return true;
}

bool DC::InvertRect(const Rect& r) {
  if (!m_impl->HasTarget()) return false;
  Rect d = m_impl->ToDevice(r);
  if (!d.IsEmpty()) m_impl->PaintRects(&d, 1, ColorBlack, Rop2::Not);
  return true;
}

bool DC::FillRegion(const Region& rgn, const Brush& brush) {
  if (!m_impl->HasTarget()) return false;
  Region d = rgn;
  d.Offset(m_impl->st.org.x, m_impl->st.org.y);
  std::vector<Rect> rects = d.Rects();
  m_impl->FillRectsBrush(rects.data(), rects.size(), brush);
  return true;
}

bool DC::FrameRegion(const Region& rgn, const Brush& brush, int32_t w, int32_t h) {
  if (!m_impl->HasTarget()) return false;
  // The frame is what the region loses when it must also hold itself moved
  // by w sideways and h up and down.
  Region inner = rgn;
  for (auto [dx, dy] : {std::pair{w, 0}, std::pair{-w, 0}, std::pair{0, h}, std::pair{0, -h}}) {
    Region moved = rgn;
    moved.Offset(dx, dy);
    inner.Intersect(moved);
  }
  Region frame = rgn;
  frame.Subtract(inner);
  return FillRegion(frame, brush);
}

Color DC::SetPixel(Point p, Color c) {
  if (!m_impl->HasTarget()) return ColorInvalid;
  Point d = m_impl->ToDevice(p);
  Rect r{d.x, d.y, d.x + 1, d.y + 1};
  if (!PtVisible(p)) return ColorInvalid;
  m_impl->PaintRects(&r, 1, c & 0xFFFFFF, Rop2::CopyPen);
  return c & 0xFFFFFF;
}

Color DC::GetPixel(Point p) const {
  if (m_impl->IsVector() || !m_impl->bitmap || !PtVisible(p)) return ColorInvalid;
  Point d = m_impl->ToDevice(p);
  return m_impl->bitmap->GetColor(d.x, d.y);
}

}  // namespace plat
