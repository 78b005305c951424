// Lines, outlined shapes, focus rectangles, edges and gradients.
//
// Outlined shapes are split into an outline (the pen) and an inside (the
// brush) that never overlap, so raster operations such as XOR touch each
// pixel once. A one-pixel pen outlines on the outermost pixels of the shape.
#include "platform/gfx/DCImpl.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {

namespace {

bool IsFramePen(const Pen& p) {
  return p.style == PenStyle::Solid || p.style == PenStyle::InsideFrame || p.width > 1;
}

void SetPenDash(cairo_t* cr, const Pen& pen, double offset) {
  static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3},
                      alt[] = {1, 1};
  if (pen.width > 1) return cairo_set_dash(cr, nullptr, 0, 0);
  switch (pen.style) {
    case PenStyle::Dash: return cairo_set_dash(cr, dash, 2, offset);
    case PenStyle::Dot: return cairo_set_dash(cr, dot, 2, offset);
    case PenStyle::DashDot: return cairo_set_dash(cr, dashDot, 4, offset);
    case PenStyle::DashDotDot: return cairo_set_dash(cr, dashDotDot, 6, offset);
    case PenStyle::Alternate: return cairo_set_dash(cr, alt, 2, offset);
    default: return cairo_set_dash(cr, nullptr, 0, 0);
  }
}

// cairo keeps path coordinates in 24.8 fixed point, which wraps past about
// 8 million: shapes on paper are handed over within this range. Lines and
// rectangles are cut exactly (see ClipSegment); the curved shapes and
// polygons have their points held inside it, which only bends shapes that
// reach kilometres beyond the page.
constexpr int32_t kVectorLimit = 1 << 22;

Point VectorPoint(Point p) {
  return {std::clamp(p.x, -kVectorLimit, kVectorLimit), std::clamp(p.y, -kVectorLimit, kVectorLimit)};
}

Rect VectorRect(const Rect& r) {
  Point a = VectorPoint(r.TopLeft()), b = VectorPoint(r.BottomRight());
  return {a.x, a.y, b.x, b.y};
}

// Cuts the segment a-b to box (Liang-Barsky); t0 and t1 are the kept part as
// fractions of the segment. False when nothing of it lies in the box.
bool ClipSegment(double ax, double ay, double bx, double by, const Rect& box, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - box.left, box.right - ax, ay - box.top, box.bottom - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  return t0 <= t1;
}

// Fills the current cairo path with a brush (printers), keeping the path
// for the outline. A hatch's gaps show the background in opaque mode.
void FillWithBrush(DC::Impl& d, cairo_t* g, const Brush& b) {
  if (b.style == BrushStyle::Null) return;
  if (b.style == BrushStyle::Hatched) {
    if (d.st.bkMode == BkMode::Opaque) {
      SetSourceColor(g, d.st.bk);
      cairo_fill_preserve(g);
    }
    FillPathWithHatch(g, b);
    return;
  }
  SetSourceColor(g, b.color);
  cairo_fill_preserve(g);
}

}  // namespace

void StrokeWithPen(cairo_t* cr, const Pen& pen, double dashOffset) {
  if (pen.style == PenStyle::Null) {
    cairo_new_path(cr);
    return;
  }
  cairo_set_line_width(cr, std::max(pen.width, 1));
  SetPenDash(cr, pen, dashOffset);
  SetSourceColor(cr, pen.color);
  cairo_stroke(cr);
}

Point DC::MoveTo(Point p) {
  m_impl->styleAt = 0;
  return std::exchange(m_impl->cp, p);
}

Point DC::CurrentPosition() const { return m_impl->cp; }

bool DC::LineTo(Point p) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  Point a = d.ToDevice(d.cp), b = d.ToDevice(p);
  d.cp = p;
  if (d.IsVector()) {
    cairo_t* g = d.Cairo();
    // Only the part within a pen's width of the page is stroked; the dashes
    // keep their place along the whole line.
    double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5, t0, t1;
    const int32_t m = std::max(d.st.pen.width, 1) + 2;
    if (!g || !ClipSegment(ax, ay, bx, by, d.ClipBox().Inflate(m, m), t0, t1)) return true;
    const double dx = bx - ax, dy = by - ay;
    cairo_new_path(g);
    cairo_move_to(g, ax + t0 * dx, ay + t0 * dy);
    cairo_line_to(g, ax + t1 * dx, ay + t1 * dy);
    StrokeWithPen(g, d.st.pen, t0 * std::hypot(dx, dy));
    return true;
  }
  d.styleAt = d.PaintPenLine(a, b, d.st.pen, d.styleAt);
  return true;
}

bool DC::Polyline(const Point* points, size_t count) {
  if (!m_impl->HasTarget()) return false;
  if (count < 2) return true;
  Point saved = m_impl->cp;
  int32_t style = m_impl->styleAt;
  MoveTo(points[0]);
  for (size_t i = 1; i < count; ++i) LineTo(points[i]);
  m_impl->cp = saved;  // Polyline neither uses nor moves the current position
  m_impl->styleAt = style;
  return true;
}

bool DC::PolyPolyline(const Point* points, const uint32_t* counts, size_t polylines) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  const Pen& pen = d.st.pen;
  if (d.IsVector() || d.st.rop != Rop2::CopyPen || pen.style == PenStyle::Null) {
    for (size_t i = 0; i < polylines; points += counts[i], ++i) Polyline(points, counts[i]);
    return true;
  }
  // One colour over whatever was there: the order of the pixels makes no
  // difference, and lines with gaps (a patterned thin pen) paint themselves.
  // The lines' pixels are marked in a mask of the visible box and painted
  // as its runs, which never overlap: overlapping rectangles cost the fill
  // far more than their pixels.
  const Rect box = d.ClipBox();
  const int64_t area = int64_t(std::max(box.Width(), 0)) * int64_t(std::max(box.Height(), 0));
  if (area == 0) return true;
  constexpr int64_t kMaxMask = int64_t(1) << 24;
  std::vector<Rect> rects;
  std::vector<uint8_t> mask(area <= kMaxMask ? size_t(area) : 0);
  auto flush = [&] {
    if (mask.empty()) {
      d.PaintRects(rects.data(), rects.size(), pen.color, d.st.rop);
    } else {
      for (const Rect& r0 : rects) {
        const Rect r = r0.Intersect(box);
        if (r.IsEmpty()) continue;
        for (int32_t y = r.top; y < r.bottom; ++y)
          std::fill_n(mask.begin() + (int64_t(y - box.top) * box.Width() + (r.left - box.left)), r.Width(), 1);
      }
    }
    rects.clear();
  };
  for (size_t i = 0; i < polylines; points += counts[i], ++i) {
    int32_t style = 0;
    for (uint32_t k = 1; k < counts[i]; ++k) {
      style = d.PaintPenLine(d.ToDevice(points[k - 1]), d.ToDevice(points[k]), pen, style, &rects);
      if (rects.size() >= 4096) flush();
    }
  }
  flush();
  if (mask.empty()) return true;
  for (int32_t y = 0; y < box.Height(); ++y) {
    const uint8_t* row = mask.data() + int64_t(y) * box.Width();
    for (int32_t x = 0; x < box.Width();) {
      if (!row[x]) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end < box.Width() && row[end]) ++end;
      rects.push_back({box.left + x, box.top + y, box.left + end, box.top + y + 1});
      x = end;
    }
  }
  d.PaintRects(rects.data(), rects.size(), pen.color, d.st.rop);
  return true;
}

namespace {

// Outline and inside of a shape given as spans, painted with the DC's pen,
// brush and raster op.
void PaintShape(DC::Impl& d, const std::vector<scan::Span>& shape) {
  const Pen& pen = d.st.pen;
  if (pen.IsNull()) {
    d.FillSpansBrush(shape, d.st.brush);
    return;
  }
  std::vector<scan::Span> inside, outline;
  scan::Erode(shape, std::max(pen.width, 1), inside);
  scan::Subtract(shape, inside, outline);
  if (!d.st.brush.IsNull()) d.FillSpansBrush(inside, d.st.brush);
  d.PaintSpans(outline, pen.color, d.st.rop);
}

// Rows beyond the visible ones a shape's outline depends on: the inside is
// the shape eroded by the pen's width, which looks that many rows away.
int32_t PenMargin(const Pen& pen) { return pen.IsNull() ? 0 : std::max(pen.width, 1); }

// The box a pen of width w outlines when its one-pixel centre line runs on
// the outermost pixels of r; InsideFrame pens keep inside r.
Rect PenOuter(const Rect& r, const Pen& pen) {
  int32_t w = std::max(pen.width, 1);
  if (pen.style == PenStyle::InsideFrame || w == 1) return r;
  return {r.left - w / 2, r.top - w / 2, r.right - 1 + w - w / 2, r.bottom - 1 + w - w / 2};
}

}  // namespace

bool DC::Rectangle(const Rect& r) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  Rect dev = d.ToDevice(r.Normalized());
  const Pen& pen = d.st.pen;
  if (d.IsVector()) {
    cairo_t* g = d.Cairo();
    if (!g) return true;
    // Sides beyond a pen's width outside the page never show: cut there.
    const int32_t m = std::max(pen.width, 1) + 2;
    const Rect reach = d.ClipBox().Inflate(m, m);
    dev = {std::max(dev.left, reach.left), std::max(dev.top, reach.top), std::min(dev.right, reach.right),
           std::min(dev.bottom, reach.bottom)};
    if (dev.IsEmpty()) return true;
    cairo_new_path(g);
    if (pen.IsNull()) {
      cairo_rectangle(g, dev.left, dev.top, dev.Width() - 1, dev.Height() - 1);
    } else {
      cairo_rectangle(g, dev.left + 0.5, dev.top + 0.5, dev.Width() - 1, dev.Height() - 1);
    }
    FillWithBrush(d, g, d.st.brush);
    StrokeWithPen(g, pen);
    return true;
  }
  if (pen.IsNull()) {
    // Without a pen the rectangle loses its right column and bottom row.
    Rect in{dev.left, dev.top, dev.right - 1, dev.bottom - 1};
    if (!in.IsEmpty()) {
      if (d.st.brush.style == BrushStyle::Solid) d.PaintRects(&in, 1, d.st.brush.color, d.st.rop);
      else d.FillRectsBrush(&in, 1, d.st.brush);
    }
    return true;
  }
  if (dev.IsEmpty()) return true;
  if (!IsFramePen(pen)) {
    Rect in = dev.Deflate(1, 1);
    if (!in.IsEmpty() && !d.st.brush.IsNull()) {
      if (d.st.brush.style == BrushStyle::Solid) d.PaintRects(&in, 1, d.st.brush.color, d.st.rop);
      else d.FillRectsBrush(&in, 1, d.st.brush);
    }
    // Styled pens run their pattern around the outline.
    Rect n = r.Normalized();
    Point pts[5] = {{n.left, n.top}, {n.right - 1, n.top}, {n.right - 1, n.bottom - 1}, {n.left, n.bottom - 1},
                    {n.left, n.top}};
    Polyline(pts, 5);
    return true;
  }
  int32_t w = std::max(pen.width, 1);
  Rect outer = PenOuter(dev, pen);
  Rect inner = outer.Deflate(w, w);
  if (!inner.IsEmpty() && !d.st.brush.IsNull()) {
    if (d.st.brush.style == BrushStyle::Solid) d.PaintRects(&inner, 1, d.st.brush.color, d.st.rop);
    else d.FillRectsBrush(&inner, 1, d.st.brush);
  }
  if (inner.IsEmpty()) {
    d.PaintRects(&outer, 1, pen.color, d.st.rop);
    return true;
  }
  Rect band[4] = {
      {outer.left, outer.top, outer.right, inner.top},
      {outer.left, inner.bottom, outer.right, outer.bottom},
      {outer.left, inner.top, inner.left, inner.bottom},
      {inner.right, inner.top, outer.right, inner.bottom},
  };
  d.PaintRects(band, 4, pen.color, d.st.rop);
  return true;
}

bool DC::Ellipse(const Rect& r) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  Rect dev = d.ToDevice(r.Normalized());
  if (d.IsVector()) {
    dev = VectorRect(dev);
    if (dev.IsEmpty()) return true;
    cairo_t* g = d.Cairo();
    cairo_new_path(g);
    cairo_save(g);
    cairo_translate(g, dev.left + dev.Width() / 2.0, dev.top + dev.Height() / 2.0);
    cairo_scale(g, (dev.Width() - 1) / 2.0, (dev.Height() - 1) / 2.0);
    cairo_arc(g, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(g);
    FillWithBrush(d, g, d.st.brush);
    StrokeWithPen(g, d.st.pen);
    return true;
  }
  std::vector<scan::Span> shape;
  if (d.st.pen.IsNull()) dev = {dev.left, dev.top, dev.right - 1, dev.bottom - 1};
  scan::Ellipse(PenOuter(dev, d.st.pen), d.VisibleRows(PenMargin(d.st.pen)), shape);
  PaintShape(d, shape);
  return true;
}

bool DC::RoundRect(const Rect& r, int32_t cornerW, int32_t cornerH) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  Rect dev = d.ToDevice(r.Normalized());
  if (d.IsVector()) {
    dev = VectorRect(dev);
    if (dev.IsEmpty()) return true;
    cairo_t* g = d.Cairo();
    double rx = std::min(std::abs(cornerW), dev.Width()) / 2.0, ry = std::min(std::abs(cornerH), dev.Height()) / 2.0;
    double l = dev.left + 0.5, t = dev.top + 0.5, rr = dev.right - 0.5, b = dev.bottom - 0.5;
    cairo_new_path(g);
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(g);
      cairo_translate(g, cx, cy);
      cairo_scale(g, std::max(rx, 0.01), std::max(ry, 0.01));
      cairo_arc(g, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(g);
    };
    corner(rr - rx, t + ry, -M_PI / 2);
    corner(rr - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(g);
    FillWithBrush(d, g, d.st.brush);
    StrokeWithPen(g, d.st.pen);
    return true;
  }
  std::vector<scan::Span> shape;
  if (d.st.pen.IsNull()) dev = {dev.left, dev.top, dev.right - 1, dev.bottom - 1};
  scan::RoundRect(PenOuter(dev, d.st.pen), cornerW, cornerH, d.VisibleRows(PenMargin(d.st.pen)), shape);
  PaintShape(d, shape);
  return true;
}

bool DC::Polygon(const Point* points, size_t count) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  if (count < 2) return true;
  std::vector<Point> dev(count);
  for (size_t i = 0; i < count; ++i) dev[i] = d.ToDevice(points[i]);
  if (d.IsVector()) {
    cairo_t* g = d.Cairo();
    for (Point& p : dev) p = VectorPoint(p);
    cairo_new_path(g);
    cairo_move_to(g, dev[0].x + 0.5, dev[0].y + 0.5);
    for (size_t i = 1; i < count; ++i) cairo_line_to(g, dev[i].x + 0.5, dev[i].y + 0.5);
    cairo_close_path(g);
    cairo_set_fill_rule(g, CAIRO_FILL_RULE_EVEN_ODD);
    FillWithBrush(d, g, d.st.brush);
    StrokeWithPen(g, d.st.pen);
    return true;
  }
  if (!d.st.brush.IsNull()) {
    std::vector<scan::Span> spans;
    scan::Polygon(dev.data(), count, true, d.VisibleRows(0), spans);
    d.FillSpansBrush(spans, d.st.brush);
  }
  if (!d.st.pen.IsNull()) {
    // Segment by segment: a wide pen's stamps make one run per row only
    // along a single straight segment.
    int32_t style = 0;
    for (size_t i = 0; i < count; ++i) style = d.PaintPenLine(dev[i], dev[(i + 1) % count], d.st.pen, style);
  }
  return true;
}

bool DC::DrawFocusRect(const Rect& r) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  if (d.IsVector()) return true;  // focus has no meaning on paper
  Rect dev = d.ToDevice(r);
  if (dev.IsEmpty()) return true;
  // Every other pixel of the one-pixel frame, starting with the top left
  // corner: a pixel is drawn when its distance from the corner, x + y, is
  // even. Each pixel is inverted once, so a second call removes the frame.
  std::vector<Rect> dots;
  auto dot = [&](int32_t x, int32_t y) {
    if (((x - dev.left) + (y - dev.top)) % 2 == 0) dots.push_back({x, y, x + 1, y + 1});
  };
  // Only the part of each side that can show is walked.
  const Rect& box = d.ClipBox();
  const int32_t xEnd = std::min(dev.right, box.right), yEnd = std::min(dev.bottom - 1, box.bottom);
  for (int32_t x = std::max(dev.left, box.left); x < xEnd; ++x) {
    dot(x, dev.top);
    if (dev.bottom - 1 > dev.top) dot(x, dev.bottom - 1);
  }
  for (int32_t y = std::max(dev.top + 1, box.top); y < yEnd; ++y) {
    dot(dev.left, y);
    if (dev.right - 1 > dev.left) dot(dev.right - 1, y);
  }
  d.PaintRects(dots.data(), dots.size(), ColorBlack, Rop2::Not);
  return true;
}

bool DC::DrawEdge(Rect& r, uint32_t edge, uint32_t flags) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  // Colours of the top-left and bottom-right sides of each border.
  struct Sides {
    Color lt, rb;
    bool on;
  };
  auto border = [&](bool raised, bool sunken, bool outer) -> Sides {
    if (flags & BfMono) return {SysColor(SysColorWindowFrame), SysColor(SysColorWindowFrame), raised || sunken};
    if (flags & BfFlat) {
      Color c = outer ? SysColor(SysColorBtnShadow) : SysColor(SysColorBtnFace);
      return {c, c, raised || sunken};
    }
    if (raised && outer) return {SysColor(SysColor3DLight), SysColor(SysColor3DDkShadow), true};
    if (sunken && outer) return {SysColor(SysColorBtnShadow), SysColor(SysColorBtnHighlight), true};
    if (raised) return {SysColor(SysColorBtnHighlight), SysColor(SysColorBtnShadow), true};
    if (sunken) return {SysColor(SysColor3DDkShadow), SysColor(SysColor3DLight), true};
    return {0, 0, false};
  };
  Sides layers[2] = {border(edge & BdrRaisedOuter, edge & BdrSunkenOuter, true),
                     border(edge & BdrRaisedInner, edge & BdrSunkenInner, false)};
  Rect cur = r;
  for (const Sides& s : layers) {
    if (!s.on || cur.IsEmpty()) continue;
    Rect dv = d.ToDevice(cur);
    // The top-left colour stops one pixel short of the far corners, which
    // belong to the bottom-right colour.
    if (flags & BfTop) {
      Rect t{dv.left, dv.top, dv.right - ((flags & BfRight) ? 1 : 0), dv.top + 1};
      d.PaintRects(&t, 1, s.lt, Rop2::CopyPen);
    }
    if (flags & BfLeft) {
      Rect l{dv.left, dv.top, dv.left + 1, dv.bottom - ((flags & BfBottom) ? 1 : 0)};
      d.PaintRects(&l, 1, s.lt, Rop2::CopyPen);
    }
    if (flags & BfBottom) {
      Rect b{dv.left, dv.bottom - 1, dv.right, dv.bottom};
      d.PaintRects(&b, 1, s.rb, Rop2::CopyPen);
    }
    if (flags & BfRight) {
      Rect rr{dv.right - 1, dv.top, dv.right, dv.bottom};
      d.PaintRects(&rr, 1, s.rb, Rop2::CopyPen);
    }
    cur = {cur.left + ((flags & BfLeft) ? 1 : 0), cur.top + ((flags & BfTop) ? 1 : 0),
           cur.right - ((flags & BfRight) ? 1 : 0), cur.bottom - ((flags & BfBottom) ? 1 : 0)};
  }
  if ((flags & BfMiddle) && !cur.IsEmpty()) {
    Rect m = d.ToDevice(cur);
    d.PaintRects(&m, 1, (flags & BfMono) ? SysColor(SysColorWindow) : SysColor(SysColorBtnFace), Rop2::CopyPen);
  }
  if (flags & BfAdjust) r = cur;
  return true;
}

namespace {
Color Mix(Color a, Color b, int64_t num, int64_t den) {
  auto ch = [&](uint8_t x, uint8_t y) {
    int32_t v = x + int32_t(std::lround(double(int32_t(y) - int32_t(x)) * double(num) / double(den)));
    return uint8_t(std::clamp(v, 0, 255));
  };
  return Rgb(ch(RedOf(a), RedOf(b)), ch(GreenOf(a), GreenOf(b)), ch(BlueOf(a), BlueOf(b)));
}
}  // namespace

bool DC::GradientFill(const Rect& r, Color from, Color to, GradientDirection dir, bool banded) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  Rect dev = d.ToDevice(r);
  if (dev.IsEmpty()) return true;
  bool horizontal = dir == GradientDirection::Horizontal;
  const int64_t n = horizontal ? int64_t(dev.right) - dev.left : int64_t(dev.bottom) - dev.top;
  // Smooth: line k of n takes from + (to - from) * k / (n - 1), so the first
  // line is `from` and the last `to`. Banded: runs of 8 lines take the
  // colour of their middle line.
  const int32_t band = banded ? 8 : 1;
  // Lines before and after the visible ones are skipped, a whole band at a time.
  const Rect& box = d.ClipBox();
  int64_t kFrom = horizontal ? int64_t(box.left) - dev.left : int64_t(box.top) - dev.top;
  int64_t kTo = horizontal ? int64_t(box.right) - dev.left : int64_t(box.bottom) - dev.top;
  kFrom = std::max<int64_t>(kFrom, 0) / band * band;
  kTo = std::min(kTo, n);
  for (int64_t k = kFrom; k < kTo; k += band) {
    int32_t len = int32_t(std::min<int64_t>(band, n - k));
    int64_t at = banded ? k + (len - 1) / 2 : k;
    Color c = n == 1 ? from : Mix(from, to, at, n - 1);
    // Visible lines lie on the device, so their coordinates fit 32 bits.
    const int32_t at0 = int32_t((horizontal ? dev.left : dev.top) + k), at1 = at0 + len;
    Rect line = horizontal ? Rect{at0, dev.top, at1, dev.bottom} : Rect{dev.left, at0, dev.right, at1};
    d.PaintRects(&line, 1, c, Rop2::CopyPen);
  }
  return true;
}

}  // namespace plat
