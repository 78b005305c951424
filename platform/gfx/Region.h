// Regions: areas made of pixel rectangles, used for clipping, update regions
// and window regions.
//
// A region is a value: copying it copies the area. Its rectangles are kept
// in y-x bands (sorted by top, then left; no two overlap), so equal areas
// have equal rectangle lists.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/Geometry.h"

namespace plat {

class Region {
public:
  // The empty region.
  Region();
  // The rectangle's area (empty when the rectangle is empty).
  explicit Region(const Rect& r);
  explicit Region(const std::vector<Rect>& rects);
  ~Region();
  Region(const Region& o);
  Region& operator=(const Region& o);
  Region(Region&& o) noexcept;
  Region& operator=(Region&& o) noexcept;

  // Area shapes built from scan lines: the ellipse inside r, a rectangle with
  // corners rounded by ellipses of cornerW x cornerH, a polygon filled with
  // the even-odd (alternate = true) or non-zero winding rule.
  static Region Ellipse(const Rect& r);
  static Region RoundRect(const Rect& r, int cornerW, int cornerH);
  static Region Polygon(const std::vector<Point>& points, bool alternate = true);

  bool IsEmpty() const;
  // The smallest rectangle holding the area ({0,0,0,0} when empty).
  Rect Bounds() const;
  bool Contains(Point p) const;
  // True when any part of r lies in the region.
  bool Intersects(const Rect& r) const;
  std::vector<Rect> Rects() const;
  int RectCount() const;
  bool operator==(const Region& o) const;

  void Clear();
  void SetRect(const Rect& r);
  void Union(const Region& o);
  void Union(const Rect& r);
  void Intersect(const Region& o);
  void Intersect(const Rect& r);
  void Subtract(const Region& o);
  void Subtract(const Rect& r);
  void Xor(const Region& o);
  void Offset(int dx, int dy);

  // Kind of area, as clip and region calls report it.
  enum Complexity { Error = 0, Null = 1, Simple = 2, Complex = 3 };
  Complexity Kind() const;

  // For the drawing layer's binding files: the native region behind this value.
  void* Native() const;

private:
  struct Impl;
  Impl* m_impl;  // never null
};

}  // namespace plat
