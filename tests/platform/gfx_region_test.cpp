/*
 * Checks regions as sets of pixels: how they combine, move, compare and become empty, and which
 * pixels curved and slanted shapes take in. Results are judged by area, bounds and single points,
 * not by how a region splits itself into rectangles.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Region.h"

using namespace plat;

TEST(GfxRegion, SetOperations) {
  Rect a{0, 0, 10, 10}, b{5, 5, 15, 15};
  // Each square covers 100 pixels and they share 25, so union is 100 + 100 - 25 = 175, subtract 75
  // and xor 150.
  struct Case {
    const char* name;
    void (*op)(Region&, const Region&);
    int area;
    Rect bounds;
  } cases[] = {
      {"union", [](Region& r, const Region& o) { r.Union(o); }, 175, {0, 0, 15, 15}},
      {"intersect", [](Region& r, const Region& o) { r.Intersect(o); }, 25, {5, 5, 10, 10}},
      {"subtract", [](Region& r, const Region& o) { r.Subtract(o); }, 75, {0, 0, 10, 10}},
      {"xor", [](Region& r, const Region& o) { r.Xor(o); }, 150, {0, 0, 15, 15}},
  };
  for (const Case& k : cases) {
    Region r(a);
    k.op(r, Region(b));
    int area = 0;
    // The sum equals the area only if the rectangles never overlap.
    for (const Rect& x : r.Rects()) area += x.Width() * x.Height();
    EXPECT_EQ(area, k.area) << k.name;
    EXPECT_EQ(r.Bounds(), k.bounds) << k.name;
  }
}

TEST(GfxRegion, ContainsOffsetAndEquality) {
  Region r(Rect{0, 0, 4, 4});
  r.Subtract(Rect{1, 1, 3, 3});
  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_FALSE(r.Contains({1, 1}));
  EXPECT_FALSE(r.Contains({4, 0}));  // right edge is outside
  EXPECT_EQ(r.Kind(), Region::Complex);
  r.Offset(10, 20);
  EXPECT_TRUE(r.Contains({10, 20}));
  EXPECT_EQ(r.Bounds(), Rect(10, 20, 14, 24));
  // The same ring, listed out of order: equality depends on the pixels covered.
  Region same(std::vector<Rect>{{10, 20, 14, 21}, {10, 23, 14, 24}, {10, 21, 11, 23}, {13, 21, 14, 23}});
  EXPECT_TRUE(r == same);
  EXPECT_TRUE(r.Intersects({12, 22, 20, 30}));
  // This is exactly the hole, so overlapping bounds are not enough.
  EXPECT_FALSE(r.Intersects({11, 21, 13, 23}));
}

TEST(GfxRegion, EmptyRegions) {
  Region e;
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(e.Kind(), Region::Null);
  EXPECT_EQ(e.Bounds(), Rect());
  EXPECT_TRUE(Region(Rect{5, 5, 5, 9}).IsEmpty());
  Region r(Rect{0, 0, 2, 2});
  r.Intersect(Rect{3, 3, 4, 4});
  EXPECT_TRUE(r.IsEmpty());
  Region moved(Rect{0, 0, 1, 1});
  Region taken = std::move(moved);
  EXPECT_TRUE(moved.IsEmpty());
  EXPECT_FALSE(taken.IsEmpty());
}

TEST(GfxRegion, ShapesCoverPixelCentres) {
  Region e = Region::Ellipse({0, 0, 10, 10});
  EXPECT_EQ(e.Bounds(), Rect(0, 0, 10, 10));
  EXPECT_TRUE(e.Contains({5, 5}));
  // The centre (0.5, 0.5) lies 4.5 from the middle on both axes, and 40.5 exceeds the squared
  // radius 25; pixel (0, 5) gives 20.5.
  EXPECT_FALSE(e.Contains({0, 0}));
  EXPECT_TRUE(e.Contains({0, 5}));
  Region tri = Region::Polygon({{0, 0}, {8, 0}, {0, 8}});
  EXPECT_TRUE(tri.Contains({0, 0}));
  EXPECT_TRUE(tri.Contains({3, 3}));
  // The slanted edge is x + y = 8: the centre of (3, 3) sums to 7, that of (4, 4) to 9.
  EXPECT_FALSE(tri.Contains({4, 4}));
  Region rr = Region::RoundRect({0, 0, 20, 10}, 6, 6);
  EXPECT_FALSE(rr.Contains({0, 0}));
  EXPECT_TRUE(rr.Contains({10, 0}));
  EXPECT_TRUE(rr.Contains({0, 5}));
}
