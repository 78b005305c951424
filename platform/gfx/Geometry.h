// Integer geometry of the drawing layer: points, sizes and rectangles in
// device or logical pixels.
//
// A rectangle is {left, top, right, bottom}; right and bottom are exclusive,
// so a rectangle covers right - left columns and bottom - top rows. A
// rectangle whose right <= left or bottom <= top is empty.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  constexpr Point() = default;
  constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}
  constexpr bool operator==(const Point&) const = default;
  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  constexpr Size() = default;
  constexpr Size(int32_t w, int32_t h) : cx(w), cy(h) {}
  constexpr bool operator==(const Size&) const = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  static constexpr Rect FromSize(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }

  constexpr bool operator==(const Rect&) const = default;
  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr Point TopLeft() const { return {left, top}; }
  constexpr Point BottomRight() const { return {right, bottom}; }
  constexpr bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

  constexpr Rect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr Rect Offset(Point p) const { return Offset(p.x, p.y); }
  // Grows by dx on the left and right and dy at the top and bottom (shrinks when negative).
  constexpr Rect Inflate(int32_t dx, int32_t dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  constexpr Rect Deflate(int32_t dx, int32_t dy) const { return Inflate(-dx, -dy); }

  // The common part; an empty rectangle {0,0,0,0} when they do not meet.
  constexpr Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  // The smallest rectangle holding both; an empty one does not count.
  constexpr Rect Union(const Rect& o) const {
    if (IsEmpty()) return o.IsEmpty() ? Rect{} : o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  // Right and bottom put after left and top.
  constexpr Rect Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
};

}  // namespace plat
