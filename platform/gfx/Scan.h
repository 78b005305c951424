// Scan conversion of the filled shapes into pixel spans. A pixel belongs to
// a shape when its centre lies inside the shape's outline. Internal to the
// drawing layer.
#pragma once

#include <cstddef>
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

void Ellipse(const Rect& r, std::vector<Span>& out);
void RoundRect(const Rect& r, int32_t cornerW, int32_t cornerH, std::vector<Span>& out);
void Polygon(const Point* pts, size_t count, bool alternate, std::vector<Span>& out);

// The spans of a convex-per-row shape (one span per row at most) eroded by
// `width` pixels: what is left after a border of that width is taken from the
// inside of the outline. Used to split a shape into outline and inside.
void Erode(const std::vector<Span>& shape, int32_t width, std::vector<Span>& out);

// The pixels of `shape` not in `inner` (both one span per row at most).
void Subtract(const std::vector<Span>& shape, const std::vector<Span>& inner, std::vector<Span>& out);

// The pixels of a one-pixel line from a to b in Bresenham order, the end point
// left out when includeEnd is false.
void Line(Point a, Point b, bool includeEnd, std::vector<Point>& out);

}  // namespace plat::scan
