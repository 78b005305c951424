// Scan conversion of the filled shapes into pixel spans. A pixel belongs to
// a shape when its centre lies inside the shape's outline. Internal to the
// drawing layer.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/gfx/Geometry.h"

namespace plat::scan {

// Pixels x0..x1-1 of row y. Spans come sorted by row, then by x0, and never
// overlap.
struct Span {
  int32_t y;
  int32_t x0;
  int32_t x1;
};

// Rows from..to-1 bound what the shapes produce: a caller passes the rows it
// can show, so a shape far larger than the device costs what is visible.
struct Rows {
  int32_t from;
  int32_t to;
};
constexpr Rows kAllRows{INT32_MIN, INT32_MAX};

void Ellipse(const Rect& r, Rows rows, std::vector<Span>& out);
void RoundRect(const Rect& r, int32_t cornerW, int32_t cornerH, Rows rows, std::vector<Span>& out);
void Polygon(const Point* pts, size_t count, bool alternate, Rows rows, std::vector<Span>& out);

// The spans of a convex-per-row shape (one span per row at most) eroded by
// `width` pixels: what is left after a border of that width is taken from the
// inside of the outline. Used to split a shape into outline and inside.
void Erode(const std::vector<Span>& shape, int32_t width, std::vector<Span>& out);

// The pixels of `shape` not in `inner` (both one span per row at most).
void Subtract(const std::vector<Span>& shape, const std::vector<Span>& inner, std::vector<Span>& out);

// The pixels of a one-pixel line from a to b in Bresenham order, the end
// point left out when includeEnd is false, as a function of the step: pixel k
// is found without walking the k before it, so a caller visits only the
// steps that fall inside its box. Each step moves one pixel along the major
// axis; the minor coordinate at step k is k * minor / major rounded, halves
// up (measured from a, away from a), which is the classic integer walk's
// choice. Arithmetic is 64-bit and wider, so any two 32-bit points work.
class LinePath {
public:
  LinePath(Point a, Point b, bool includeEnd);
  int64_t Count() const { return m_count; }
  Point At(int64_t k) const;
  // The steps [first, last) whose pixels lie inside box; first == last when
  // none does.
  void StepsIn(const Rect& box, int64_t& first, int64_t& last) const;
  // The steps whose pixel's row lies in y0..y1-1.
  void StepsInRows(int64_t y0, int64_t y1, int64_t& first, int64_t& last) const;

private:
  void StepsInAxis(bool xAxis, int64_t lo, int64_t hi, int64_t& first, int64_t& last) const;
  Point m_a;
  int64_t m_dx, m_dy;  // absolute extents
  int32_t m_sx, m_sy;  // directions, 1 or -1
  int64_t m_count;
};

}  // namespace plat::scan
