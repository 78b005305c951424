// Drawing far beyond the device: every primitive paints exactly the visible
// pixels it would paint on a device large enough to hold all of it, and its
// cost follows what shows (a line billions of pixels long ends at once).
#include <gtest/gtest.h>

#include <functional>

#include "platform/gfx/DC.h"

using namespace plat;

namespace {

constexpr Color Red = 0x0000FF, White = 0xFFFFFF, Black = 0;

struct Canvas {
  std::shared_ptr<Bitmap> bmp;
  std::unique_ptr<DC> dc;
  Canvas(int w, int h) : bmp(Bitmap::Create(w, h)), dc(DC::ForBitmap(bmp)) { dc->FillRect({0, 0, w, h}, White); }
  Color At(int x, int y) const { return bmp->GetColor(x, y); }
};

// A window of the large canvas: the small canvas shows the large one's
// pixels from (kLeft, kTop) on; hatches align to the device origin, so
// both are multiples of 8.
constexpr int kBigW = 1400, kBigH = 1000, kLeft = 608, kTop = 432, kSmallW = 70, kSmallH = 50;

// Draws on both canvases and compares the small one with its window of the
// large one, pixel by pixel.
void ExpectSameWindow(const std::function<void(DC&)>& draw) {
  Canvas big(kBigW, kBigH), small(kSmallW, kSmallH);
  draw(*big.dc);
  small.dc->SetViewportOrg({-kLeft, -kTop});
  draw(*small.dc);
  int differ = 0, painted = 0;
  for (int y = 0; y < kSmallH; ++y)
    for (int x = 0; x < kSmallW; ++x) {
      painted += big.At(x + kLeft, y + kTop) != White;
      if (small.At(x, y) != big.At(x + kLeft, y + kTop) && differ++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << small.At(x, y) << " instead of "
                      << big.At(x + kLeft, y + kTop);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(painted, 0) << "the case misses the window";
}

}  // namespace

TEST(GfxClip, LinesCrossingTheDevicePaintTheSameVisiblePixels) {
  struct Case {
    Point a, b;
    Pen pen;
  } cases[] = {
      {{0, 0}, {1399, 999}, Pen::Solid(Black)},
      {{1399, 3}, {2, 880}, Pen::Solid(Black)},
      {{640, 0}, {655, 999}, Pen::Solid(Black)},           // steep, nearly vertical
      {{3, 460}, {1390, 452}, Pen::Solid(Black)},          // flat, nearly horizontal
      {{5, 455}, {1395, 455}, Pen::Solid(Black)},          // horizontal
      {{650, 997}, {650, 2}, Pen::Solid(Black)},           // vertical, upwards
      {{100, 20}, {1300, 980}, Pen{PenStyle::Dash, 1, Black}},
      {{1300, 900}, {20, 100}, Pen{PenStyle::DashDot, 1, Black}},
      {{7, 9}, {1333, 931}, Pen{PenStyle::Alternate, 1, Black}},
      {{0, 300}, {1399, 600}, Pen::Solid(Red, 5)},
      {{620, 0}, {700, 999}, Pen::Solid(Red, 8)},
      {{1399, 999}, {0, 0}, Pen::Solid(Red, 3)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << k.a.x << "," << k.a.y << ")->(" << k.b.x << "," << k.b.y
                                      << ") width " << k.pen.width);
    ExpectSameWindow([&](DC& dc) {
      dc.SelectPen(k.pen);
      dc.SetBkMode(BkMode::Opaque);
      dc.SetBkColor(Red);
      dc.MoveTo(k.a);
      dc.LineTo(k.b);
    });
  }
}

TEST(GfxClip, ShapesCrossingTheDevicePaintTheSameVisiblePixels) {
  const std::pair<const char*, std::function<void(DC&)>> cases[] = {
      {"ellipse", [](DC& dc) { dc.Ellipse({40, 30, 1300, 900}); }},
      {"wide ellipse", [](DC& dc) {
         dc.SelectPen(Pen::Solid(Red, 6));
         dc.Ellipse({40, 30, 1300, 900});
       }},
      {"round rectangle", [](DC& dc) { dc.RoundRect({620, 440, 1300, 900}, 90, 60); }},
      {"polygon", [](DC& dc) {
         Point pts[] = {{0, 0}, {1399, 470}, {630, 999}, {650, 200}};
         dc.Polygon(pts, 4);
       }},
      {"styled rectangle", [](DC& dc) {
         dc.SelectPen(Pen{PenStyle::Dot, 1, Black});
         dc.Rectangle({30, 20, 641, 461});
       }},
      {"focus rectangle", [](DC& dc) { dc.DrawFocusRect({11, 13, 647, 467}); }},
      {"banded gradient", [](DC& dc) {
         dc.GradientFill({3, 5, 1399, 999}, 0x102030, 0xF0E0D0, GradientDirection::Vertical, true);
       }},
      {"gradient", [](DC& dc) {
         dc.GradientFill({3, 5, 1399, 999}, 0x102030, 0xF0E0D0, GradientDirection::Horizontal, false);
       }},
  };
  for (const auto& [name, draw] : cases) {
    SCOPED_TRACE(name);
    ExpectSameWindow([&](DC& dc) {
      dc.SelectBrush(Brush::Hatched(HatchStyle::DiagCross, 0x808080));
      draw(dc);
    });
  }
}

TEST(GfxClip, PrimitivesBillionsOfPixelsLongDrawOnlyTheirVisiblePart) {
  Canvas c(40, 30);
  DC& dc = *c.dc;
  // A line from far left to far right, and diagonals through the corner.
  dc.SelectPen(Pen::Solid(Black));
  dc.MoveTo({-2000000000, 5});
  dc.LineTo({2000000000, 5});
  dc.MoveTo({-1000000000, -1000000000});
  dc.LineTo({1000000000, 1000000000});
  for (int x = 0; x < 40; ++x) EXPECT_EQ(c.At(x, 5), Black) << x;
  for (int k = 0; k < 30; ++k) EXPECT_EQ(c.At(k, k), Black) << k;
  EXPECT_EQ(c.At(7, 3), White);

  // A dash pattern keeps its place: 240,000,000 pixels before the device
  // is a whole number of 24-pixel dashes, so x = 0 starts an 18-pixel dash.
  Canvas dashed(40, 30);
  dashed.dc->SelectPen(Pen{PenStyle::Dash, 1, Black});
  dashed.dc->SetBkMode(BkMode::Transparent);
  dashed.dc->MoveTo({-240000000, 20});
  dashed.dc->LineTo({2000000000, 20});
  for (int x = 0; x < 40; ++x) EXPECT_EQ(dashed.At(x, 20), (x % 24) < 18 ? Black : White) << x;

  // A rectangle 99,999,999 pixels wide shows its left, top and bottom sides.
  Canvas r(40, 30);
  r.dc->SelectBrush(NullBrush);
  r.dc->Rectangle({2, 3, 99999999, 27});
  for (int x = 2; x < 40; ++x) {
    EXPECT_EQ(r.At(x, 3), Black) << x;
    EXPECT_EQ(r.At(x, 26), Black) << x;
  }
  for (int y = 3; y < 27; ++y) EXPECT_EQ(r.At(2, y), Black) << y;
  EXPECT_EQ(r.At(20, 15), White);

  // Shapes around the device cover it, or miss it, as their geometry says.
  Canvas e(40, 30);
  e.dc->SelectPen(NullPen);
  e.dc->SelectBrush(Brush::Solid(Red));
  e.dc->Ellipse({-1500000000, -1500000000, 1500000000, 1500000000});
  e.dc->SelectBrush(Brush::Solid(Black));
  Point far[] = {{-2000000000, -2000000000}, {2000000000, -1000000000}, {0, 2000000000}};
  e.dc->Polygon(far, 3);
  EXPECT_EQ(e.At(0, 0), Black);
  EXPECT_EQ(e.At(39, 29), Black);
  e.dc->SelectBrush(Brush::Solid(White));
  e.dc->RoundRect({-900000000, 10, 900000000, 20}, 400, 400);
  EXPECT_EQ(e.At(20, 15), White);
  EXPECT_EQ(e.At(20, 9), Black);
  e.dc->SelectPen(Pen::Solid(Red, 4000));  // pens draw at most kMaxPenWidth wide
  EXPECT_EQ(e.dc->CurrentPen().width, kMaxPenWidth);
  e.dc->MoveTo({-2000000000, -1999999999});
  e.dc->LineTo({2000000000, 2000000000});
  EXPECT_EQ(e.At(20, 15), Red);

  // Text far off the device is not drawn (cairo would wrap it back on).
  Canvas t(40, 30);
  t.dc->SetBkMode(BkMode::Opaque);
  t.dc->SetBkColor(Red);
  for (int32_t x : {16777216 + 2, 33554432, -1000000000}) t.dc->TextOut(x, 2, u"far away");
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(t.At(x, y), White) << x << "," << y;
}
