// Device contexts: the integer rules of the primitives, the state stack,
// clipping, raster operations and blits, checked on in-memory bitmaps.
#include <gtest/gtest.h>

#include "platform/gfx/DC.h"

using namespace plat;

::testing::AssertionResult MatchesGolden(const Bitmap& actual, const char* name);

namespace {

// Paints on small in-memory bitmaps through a DC and reads the pixels back, so that the drawing
// rules are checked by exact coordinates and counts. A test usually makes a Canvas, selects pen,
// brush, raster operation or clip, draws, and then asks for single pixels or for the number of
// pixels in one colour. XOR drawing often serves as a counter, since a pixel painted twice returns
// to its old colour. The golden tests compare a whole picture with a stored one, found by its
// name.
constexpr Color Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF, Black = 0;

struct Canvas {
  // Members are initialized in the order of their declaration, so bmp must stay ahead of dc, which
  // is made from it.
  std::shared_ptr<Bitmap> bmp;
  std::unique_ptr<DC> dc;
  Canvas(int w, int h, Color bg = White) : bmp(Bitmap::Create(w, h)), dc(DC::ForBitmap(bmp)) {
    dc->FillRect({0, 0, w, h}, bg);
  }
  Color At(int x, int y) const { return bmp->GetColor(x, y); }
  // Pixels of one colour.
  int Count(Color c) const {
    int n = 0;
    for (int y = 0; y < bmp->Height(); ++y)
      for (int x = 0; x < bmp->Width(); ++x) n += At(x, y) == c;
    return n;
  }
};

}  // namespace

TEST(GfxDC, FillRectCoversRightAndBottomExclusive) {
  Canvas c(8, 8, Black);
  // Columns 2 to 4 and rows 3 to 5 turn red, nine pixels in all.
  ASSERT_TRUE(c.dc->FillRect({2, 3, 5, 6}, Red));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool in = x >= 2 && x < 5 && y >= 3 && y < 6;
      EXPECT_EQ(c.At(x, y), in ? Red : Black) << x << "," << y;
    }
  // Empty and inverted rectangles paint nothing.
  c.dc->FillRect({6, 6, 6, 8}, Green);
  c.dc->FillRect({7, 7, 6, 6}, Green);
  EXPECT_EQ(c.Count(Green), 0);
}

// A line paints as many pixels as its longer extent, with the first point and without the last:
// from (1, 2) to (8, 5) that is 7. A line back to its own start paints nothing. The current
// position ends on the unpainted end point, so a following line begins there.
TEST(GfxDC, LineToLeavesTheEndPointUnpainted) {
  struct Case {
    Point a, b;
  } cases[] = {
      {{1, 1}, {9, 1}}, {{9, 2}, {1, 2}}, {{2, 0}, {2, 9}}, {{3, 9}, {3, 0}},
      {{0, 0}, {9, 9}}, {{9, 0}, {0, 9}}, {{1, 2}, {8, 5}}, {{4, 4}, {4, 4}},
  };
  for (const Case& k : cases) {
    Canvas c(10, 10);
    c.dc->SelectPen(Pen::Solid(Black));
    c.dc->MoveTo(k.a);
    ASSERT_TRUE(c.dc->LineTo(k.b));
    SCOPED_TRACE(::testing::Message() << "(" << k.a.x << "," << k.a.y << ")->(" << k.b.x << "," << k.b.y << ")");
    int steps = std::max(std::abs(k.b.x - k.a.x), std::abs(k.b.y - k.a.y));
    EXPECT_EQ(c.Count(Black), steps);
    if (steps > 0) {
      EXPECT_EQ(c.At(k.a.x, k.a.y), Black);
    }
    EXPECT_EQ(c.At(k.b.x, k.b.y), White);
    EXPECT_EQ(c.dc->CurrentPosition(), k.b);
  }
}

// Polylines painted at once give the pixels MoveTo and LineTo give, for
// every kind of pen and raster op (those the one fill does not serve paint
// line by line), the current position left as it was.
TEST(GfxDC, PolyPolylinePaintsWhatItsLinesPaintOneByOne) {
  // The counts cut the ten points into runs of 3, 1, 2, 2 and 2. The run of one is a point without
  // a line, and two runs have an end far outside the bitmap, at x = -40 and x = 60.
  const Point points[] = {{1, 1}, {14, 3}, {3, 12}, {5, 5}, {5, 5}, {-40, 8}, {60, 9}, {7, 2}, {7, 0}, {9, 14}};
  const uint32_t counts[] = {3, 1, 2, 2, 2};
  struct Case {
    const char* what;
    Pen pen;
    Rop2 rop;
  } cases[] = {
      {"thin solid", Pen::Solid(Red), Rop2::CopyPen},
      {"wide", Pen::Solid(Blue, 3), Rop2::CopyPen},
      {"dotted", Pen{PenStyle::Dot, 1, Green}, Rop2::CopyPen},
      {"xor", Pen::Solid(Red, 2), Rop2::XorPen},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Canvas one(16, 16), all(16, 16);
    for (Canvas* c : {&one, &all}) {
      c->dc->SelectPen(k.pen);
      c->dc->SetRop2(k.rop);
    }
    const Point* p = points;
    for (uint32_t n : counts) {
      if (n >= 2) {
        one.dc->MoveTo(p[0]);
        for (uint32_t i = 1; i < n; ++i) one.dc->LineTo(p[i]);
      }
      // Moves past a lone point as well, or the runs after it would start at the wrong place.
      p += n;
    }
    // A position away from the first point, to show that PolyPolyline neither starts from it nor
    // moves it.
    all.dc->MoveTo({2, 2});
    ASSERT_TRUE(all.dc->PolyPolyline(points, counts, std::size(counts)));
    EXPECT_EQ(all.dc->CurrentPosition(), (Point{2, 2}));
    int differ = 0, inked = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        differ += one.At(x, y) != all.At(x, y);
        inked += all.At(x, y) != White;
      }
    EXPECT_EQ(differ, 0);
    // Two blank canvases would compare as equal, so some ink is required too.
    EXPECT_GT(inked, 10);
  }
}

TEST(GfxDC, ConnectedLinesPaintEveryCornerOnce) {
  Canvas c(10, 10);
  c.dc->SetRop2(Rop2::XorPen);
  // White XOR white is black: a pixel painted once shows black, and one painted twice is white
  // again.
  c.dc->SelectPen(Pen::Solid(White));
  // Each side leaves its last pixel to the next side as its first, and the last side ends on the
  // corner where the first began.
  Point pts[] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 1}};
  c.dc->Polyline(pts, 5);
  // XOR would clear a pixel painted twice; a closed loop of 7-pixel sides has 28.
  EXPECT_EQ(c.Count(Black), 28);
}

// A pen of width 3 is centred on the outline: for {3, 3, 9, 9} the sides run through 3 and 8, so
// the pen covers 2 to 4 and 7 to 9 and the brush keeps 5 and 6. An InsideFrame pen stays within
// the rectangle instead, so with width 2 on {2, 2, 8, 8} the brush gets 4 and 5.
TEST(GfxDC, RectangleOutlineAndInside) {
  struct Case {
    Pen pen;
    Rect r;
    Rect outline;  // pixels of the pen (empty: none)
    Rect inside;   // pixels of the brush
  } cases[] = {
      {Pen::Solid(Red), {2, 2, 8, 7}, {2, 2, 8, 7}, {3, 3, 7, 6}},
      {Pen::Solid(Red, 3), {3, 3, 9, 9}, {2, 2, 10, 10}, {5, 5, 7, 7}},
      {Pen(PenStyle::InsideFrame, 2, Red), {2, 2, 8, 8}, {2, 2, 8, 8}, {4, 4, 6, 6}},
      {NullPen, {2, 2, 8, 7}, {}, {2, 2, 7, 6}},  // without a pen the right column and bottom row stay
  };
  for (const Case& k : cases) {
    Canvas c(12, 12);
    c.dc->SelectPen(k.pen);
    c.dc->SelectBrush(Brush::Solid(Blue));
    ASSERT_TRUE(c.dc->Rectangle(k.r));
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        Color want = White;
        // The inside is asked first because the outline rectangle contains it as well.
        if (k.inside.Contains({x, y})) {
          want = Blue;
        } else if (k.outline.Contains({x, y})) {
          want = Red;
        }
        ASSERT_EQ(c.At(x, y), want) << "pen width " << k.pen.width << " at " << x << "," << y;
      }
  }
}

// No pen is selected, so this also shows that a new DC draws with a black one. The far corner is
// (8, 8) because right and bottom are exclusive.
TEST(GfxDC, NullBrushLeavesTheInside) {
  Canvas c(10, 10, Green);
  c.dc->SelectBrush(NullBrush);
  c.dc->Rectangle({1, 1, 9, 9});
  EXPECT_EQ(c.At(4, 4), Green);
  EXPECT_EQ(c.At(1, 1), Black);
  EXPECT_EQ(c.At(8, 8), Black);
}

TEST(GfxDC, FocusRectDotsAlternateFromTheCorner) {
  struct Case {
    Rect r;
  } cases[] = {{{1, 1, 9, 7}}, {{2, 3, 9, 4}}, {{0, 0, 1, 1}}, {{3, 2, 4, 9}}, {{1, 2, 10, 10}}};
  for (const Case& k : cases) {
    Canvas c(12, 12);
    ASSERT_TRUE(c.dc->DrawFocusRect(k.r));
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        bool onFrame = k.r.Contains({x, y}) &&
                       (x == k.r.left || x == k.r.right - 1 || y == k.r.top || y == k.r.bottom - 1);
        // The pattern counts from the rectangle's own corner and not from the device: in {2, 3, 9,
        // 4} the pixel (2, 3) is a dot and (3, 3) is not.
        bool dot = onFrame && ((x - k.r.left) + (y - k.r.top)) % 2 == 0;
        ASSERT_EQ(c.At(x, y), dot ? Black : White) << x << "," << y;
      }
    c.dc->DrawFocusRect(k.r);  // inverting again removes it
    EXPECT_EQ(c.Count(White), 144);
  }
}

TEST(GfxDC, XorPenDrawsAndErasesRubberBands) {
  Canvas c(20, 20, 0x336699);
  std::shared_ptr<Bitmap> before = c.bmp->Clone();
  c.dc->SetRop2(Rop2::XorPen);
  c.dc->SelectPen(Pen::Solid(White));
  c.dc->SelectBrush(NullBrush);
  c.dc->Rectangle({2, 3, 15, 17});
  // A white pen flips all 24 colour bits, so 0x336699 becomes 0xCC9966. Drawing the same rectangle
  // again flips them back.
  EXPECT_EQ(c.At(2, 3), (~0x336699u) & 0xFFFFFF);
  c.dc->Rectangle({2, 3, 15, 17});
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(c.bmp->GetPixel(x, y), before->GetPixel(x, y));
}

// The place of Not in a name tells which side is inverted. MaskPenNot is the pen AND the inverted
// destination, 0x0F0F0F & 0xFF0000 = 0x0F0000; MergeNotPen is the inverted pen OR the destination,
// 0xF0F0F0 | 0x00FFFF = 0xF0FFFF.
TEST(GfxDC, Rop2TruthTable) {
  // Pen 0x0F0F0F over destination 0x00FFFF, channel by channel.
  struct Case {
    Rop2 op;
    Color want;
  } cases[] = {
      {Rop2::Black, 0x000000},      {Rop2::White, 0xFFFFFF},      {Rop2::CopyPen, 0x0F0F0F},
      {Rop2::NotCopyPen, 0xF0F0F0}, {Rop2::Not, 0xFF0000},        {Rop2::XorPen, 0x0FF0F0},
      {Rop2::MaskPen, 0x000F0F},    {Rop2::MergePen, 0x0FFFFF},   {Rop2::Nop, 0x00FFFF},
      {Rop2::MaskPenNot, 0x0F0000}, {Rop2::MergeNotPen, 0xF0FFFF}, {Rop2::NotXorPen, 0xF00F0F},
  };
  for (const Case& k : cases) {
    Canvas c(2, 2, 0x00FFFF);
    c.dc->SetRop2(k.op);
    c.dc->SelectPen(Pen::Solid(0x0F0F0F));
    c.dc->MoveTo({0, 0});
    c.dc->LineTo({2, 0});
    EXPECT_EQ(c.At(0, 0), k.want) << int(k.op);
  }
}

// Save answers the new depth, and that number given to Restore brings back the state kept by that
// Save and drops the levels above it. With no level left, Restore answers false.
TEST(GfxDC, SaveRestoreIsAStack) {
  Canvas c(10, 10);
  DC& dc = *c.dc;
  dc.SetTextColor(Red);
  dc.SelectPen(Pen::Solid(Green, 2));
  EXPECT_EQ(dc.Save(), 1);
  dc.SetTextColor(Blue);
  dc.SetViewportOrg({3, 4});
  dc.IntersectClipRect({0, 0, 2, 2});
  EXPECT_EQ(dc.Save(), 2);
  dc.SetRop2(Rop2::XorPen);
  EXPECT_TRUE(dc.Restore(1));  // back past both levels
  EXPECT_EQ(dc.SaveDepth(), 0);
  EXPECT_EQ(dc.TextColor(), Red);
  EXPECT_EQ(dc.CurrentPen(), Pen::Solid(Green, 2));
  EXPECT_EQ(dc.ViewportOrg(), Point(0, 0));
  EXPECT_FALSE(dc.HasClipRegion());
  EXPECT_EQ(dc.GetRop2(), Rop2::CopyPen);
  EXPECT_FALSE(dc.Restore());
  {
    // The saver restores when its block ends, so the mode set inside is gone afterwards and the
    // default, Opaque, is back.
    DCSaver saver(dc);
    dc.SetBkMode(BkMode::Transparent);
  }
  EXPECT_EQ(dc.GetBkMode(), BkMode::Opaque);
}

TEST(GfxDC, ViewportOriginMovesDrawingAndClip) {
  Canvas c(10, 10);
  c.dc->SetViewportOrg({4, 5});
  c.dc->FillRect({0, 0, 2, 2}, Red);
  EXPECT_EQ(c.At(4, 5), Red);
  EXPECT_EQ(c.At(5, 6), Red);
  EXPECT_EQ(c.Count(Red), 4);
  // The clip box is given in the coordinates of the caller, so the device's 0 to 10 less the
  // origin (4, 5) reads as -4 to 6 and -5 to 5.
  EXPECT_EQ(c.dc->ClipBox(), Rect(-4, -5, 6, 5));
  EXPECT_EQ(c.dc->GetPixel({0, 0}), Red);
}

TEST(GfxDC, ClipByRegionsIntersectAndExclude) {
  Canvas c(10, 10);
  Region r(Rect{0, 0, 6, 6});
  r.Union(Rect{6, 6, 10, 10});
  EXPECT_EQ(c.dc->SelectClipRegion(&r), Region::Complex);
  EXPECT_EQ(c.dc->ExcludeClipRect({2, 2, 4, 4}), Region::Complex);
  c.dc->FillRect({0, 0, 10, 10}, Red);
  // The first square of 36 pixels loses the excluded 4, and the second adds 16, which makes 48.
  EXPECT_EQ(c.Count(Red), 36 - 4 + 16);
  EXPECT_EQ(c.At(3, 3), White);
  EXPECT_EQ(c.At(7, 2), White);
  EXPECT_FALSE(c.dc->PtVisible({3, 3}));
  // A clip without overlap becomes an empty region that hides everything. That is not the same as
  // no clip, which selecting a null region brings back below.
  EXPECT_EQ(c.dc->IntersectClipRect({20, 20, 30, 30}), Region::Null);
  EXPECT_FALSE(c.dc->RectVisible({0, 0, 10, 10}));
  EXPECT_EQ(c.dc->SelectClipRegion(nullptr), Region::Simple);
  EXPECT_EQ(c.dc->ClipBox(), Rect(0, 0, 10, 10));
}

TEST(GfxDC, SetPixelAndGetPixelOutsideAnswerInvalid) {
  Canvas c(4, 4);
  EXPECT_EQ(c.dc->SetPixel({1, 2}, 0x123456), 0x123456u);
  EXPECT_EQ(c.dc->GetPixel({1, 2}), 0x123456u);
  // On a bitmap 4 pixels wide, x = 4 is the first column outside.
  EXPECT_EQ(c.dc->GetPixel({4, 0}), ColorInvalid);
  EXPECT_EQ(c.dc->SetPixel({-1, 0}, Red), ColorInvalid);
}

// SelectBitmap answers the bitmap that was selected before: null the first time, then bmp. What
// was drawn stays in the bitmap after it is taken out of the context.
TEST(GfxDC, MemoryContextWithoutBitmapRefusesDrawing) {
  auto dc = DC::CreateMemory();
  EXPECT_FALSE(dc->FillRect({0, 0, 2, 2}, Red));
  EXPECT_FALSE(dc->LineTo({3, 3}));
  auto bmp = Bitmap::Create(3, 3);
  EXPECT_EQ(dc->SelectBitmap(bmp), nullptr);
  EXPECT_TRUE(dc->FillRect({0, 0, 2, 2}, Red));
  EXPECT_EQ(dc->SelectBitmap(nullptr), bmp);
  EXPECT_EQ(bmp->GetColor(1, 1), Red);
}

TEST(GfxDC, DeviceCapsOfABitmap) {
  Canvas c(30, 20);
  EXPECT_EQ(c.dc->DeviceCaps(DeviceCap::LogPixelsX), 96);
  EXPECT_EQ(c.dc->DeviceCaps(DeviceCap::LogPixelsY), 96);
  EXPECT_EQ(c.dc->DeviceCaps(DeviceCap::HorzRes), 30);
  EXPECT_EQ(c.dc->DeviceCaps(DeviceCap::VertRes), 20);
  EXPECT_EQ(c.dc->DeviceCaps(DeviceCap::PhysicalOffsetX), 0);
  EXPECT_EQ(c.dc->DeviceCaps(DeviceCap::BitsPixel), 32);
}

TEST(GfxDC, BitmapLimitsRefuseHugeSizes) {
  EXPECT_EQ(Bitmap::Create(0, 5), nullptr);
  EXPECT_EQ(Bitmap::Create(MaxBitmapSide + 1, 1), nullptr);
  EXPECT_EQ(Bitmap::Create(16384, 16384), nullptr);  // 256 Mpixel
  EXPECT_STRNE(LastGfxError(), "");
  // The longest side alone is accepted as long as the area stays small, so side and area are
  // separate limits.
  EXPECT_NE(Bitmap::Create(MaxBitmapSide, 2), nullptr);
}

// --- blits --------------------------------------------------------------------------

namespace {
// A 4 x 4 source: quadrants red, green, blue, white.
std::unique_ptr<DC> QuadSource() {
  auto dc = DC::CreateMemory();
  dc->SelectBitmap(Bitmap::Create(4, 4));
  dc->FillRect({0, 0, 2, 2}, Red);
  dc->FillRect({2, 0, 4, 2}, Green);
  dc->FillRect({0, 2, 2, 4}, Blue);
  dc->FillRect({2, 2, 4, 4}, White);
  return dc;
}
}  // namespace

// The block covers 5 to 8 in both directions, so (4, 4) and (9, 9) just beyond its corners must
// stay black.
TEST(GfxDC, BitBltCopiesBetweenMemoryContexts) {
  auto src = QuadSource();
  Canvas c(10, 10, Black);
  ASSERT_TRUE(c.dc->BitBlt(5, 5, 4, 4, src.get(), 0, 0));
  EXPECT_EQ(c.At(5, 5), Red);
  EXPECT_EQ(c.At(8, 5), Green);
  EXPECT_EQ(c.At(5, 8), Blue);
  EXPECT_EQ(c.At(4, 4), Black);
  EXPECT_EQ(c.At(9, 9), Black);
}

// Source and target overlap. Copied in place from the left, column 4 would read column 2 after it
// had been overwritten with column 0, and the first two columns would repeat across the row.
TEST(GfxDC, BitBltWithinOneBitmapReadsTheSourceFirst) {
  Canvas c(8, 1);
  for (int x = 0; x < 8; ++x) c.dc->SetPixel({x, 0}, Rgb(uint8_t(x * 10), 0, 0));
  ASSERT_TRUE(c.dc->BitBlt(2, 0, 6, 1, c.dc.get(), 0, 0));  // scroll right by two
  for (int x = 2; x < 8; ++x) EXPECT_EQ(c.At(x, 0), Rgb(uint8_t((x - 2) * 10), 0, 0)) << x;
}

// Source and destination have the values of Rop2TruthTable, so the shared operations give the same
// results. RopPatCopy takes neither of them but the selected brush.
TEST(GfxDC, BitBltRasterOperations) {
  struct Case {
    uint32_t rop;
    Color want;
  } cases[] = {
      {RopSrcCopy, 0x0F0F0F},   {RopSrcInvert, 0x0FF0F0}, {RopSrcAnd, 0x000F0F},  {RopSrcPaint, 0x0FFFFF},
      {RopNotSrcCopy, 0xF0F0F0}, {RopDstInvert, 0xFF0000}, {RopBlackness, 0x000000}, {RopWhiteness, 0xFFFFFF},
      {RopPatCopy, 0x123456},
  };
  auto src = DC::CreateMemory();
  src->SelectBitmap(Bitmap::Create(2, 2));
  src->FillRect({0, 0, 2, 2}, 0x0F0F0F);
  for (const Case& k : cases) {
    Canvas c(2, 2, 0x00FFFF);
    c.dc->SelectBrush(Brush::Solid(0x123456));
    ASSERT_TRUE(c.dc->BitBlt(0, 0, 2, 2, src.get(), 0, 0, k.rop));
    EXPECT_EQ(c.At(1, 1), k.want) << std::hex << k.rop;
  }
}

TEST(GfxDC, StretchBltSamplesNearestAndMirrors) {
  auto src = QuadSource();
  Canvas c(8, 8);
  ASSERT_TRUE(c.dc->StretchBlt(0, 0, 8, 8, *src, 0, 0, 4, 4));
  // Doubling makes target column x read source column x / 2, so 3 reads column 1 and 4 reads
  // column 2, with no mixing at the border.
  EXPECT_EQ(c.At(3, 3), Red);
  EXPECT_EQ(c.At(4, 3), Green);
  EXPECT_EQ(c.At(3, 4), Blue);
  EXPECT_EQ(c.At(7, 7), White);
  Canvas m(4, 4);
  // A negative width runs to the left and includes the start: from 3 it covers columns 3 down to
  // 0, so the first source column lands on 3.
  ASSERT_TRUE(m.dc->StretchBlt(3, 0, -4, 4, *src, 0, 0, 4, 4));  // mirrored along x
  EXPECT_EQ(m.At(0, 0), Green);
  EXPECT_EQ(m.At(3, 0), Red);
}

TEST(GfxDC, AlphaBlendMixesBySourceAndConstantAlpha) {
  auto src = DC::CreateMemory();
  auto sb = Bitmap::Create(2, 1, true);
  // Raw pixels hold alpha, red, green and blue from the top byte down, whereas a Color has red in
  // its lowest byte. Premultiplied means that the red byte is already scaled by alpha, here 0x80
  // for full red.
  sb->SetPixel(0, 0, 0x80800000);  // red at half alpha, premultiplied
  sb->SetPixel(1, 0, 0xFF0000FF);  // opaque blue
  src->SelectBitmap(sb);
  Canvas c(2, 1, White);
  ASSERT_TRUE(c.dc->AlphaBlend(0, 0, 2, 1, *src, 0, 0, 2, 1, 255, true));
  // The source is added to the white beneath, scaled by 255 - 128 = 127: red is 128 + 127 = 255,
  // green and blue are 0 + 127.
  EXPECT_EQ(c.At(0, 0), Rgb(255, 127, 127));
  EXPECT_EQ(c.At(1, 0), Blue);
  Canvas h(2, 1, White);
  ASSERT_TRUE(h.dc->AlphaBlend(0, 0, 2, 1, *src, 0, 0, 2, 1, 128, true));
  // The constant alpha scales the source pixel first, so opaque blue counts as 128 and the sum is
  // again 128 + 127 = 255 in blue and 127 elsewhere.
  EXPECT_EQ(h.At(1, 0), Rgb(127, 127, 255));
}

TEST(GfxDC, TransparentBltSkipsTheKeyColour) {
  auto src = QuadSource();
  Canvas c(4, 4, Black);
  ASSERT_TRUE(c.dc->TransparentBlt(0, 0, 4, 4, *src, 0, 0, 4, 4, Green));
  EXPECT_EQ(c.At(0, 0), Red);
  // This quadrant is green in the source, so the black beneath shows through.
  EXPECT_EQ(c.At(3, 0), Black);
  EXPECT_EQ(c.At(3, 3), White);
}

TEST(GfxDC, BlitsRespectTheClip) {
  auto src = QuadSource();
  Canvas c(4, 4, Black);
  c.dc->IntersectClipRect({0, 0, 2, 4});
  c.dc->BitBlt(0, 0, 4, 4, src.get(), 0, 0);
  EXPECT_EQ(c.At(0, 0), Red);
  // The copy covers this column, but the clip ends before x = 2.
  EXPECT_EQ(c.At(2, 0), Black);
}

// --- golden pictures ---------------------------------------------------------------

TEST(GfxGolden, Primitives) {
  Canvas c(96, 64);
  DC& dc = *c.dc;
  dc.SelectPen(Pen::Solid(Black));
  dc.SelectBrush(Brush::Solid(0x80C0FF));
  dc.Rectangle({2, 2, 30, 20});
  dc.SelectBrush(Brush::Solid(0x90EE90));
  dc.Ellipse({34, 2, 62, 20});
  dc.SelectBrush(Brush::Hatched(HatchStyle::DiagCross, 0x800000));
  dc.RoundRect({66, 2, 94, 20}, 10, 10);
  // Selected tools stay until they are replaced, so the shapes above share the thin black pen and
  // the triangle gets this one.
  dc.SelectPen(Pen::Solid(0x0000C0, 3));
  dc.SelectBrush(Brush::Solid(0xC0C0FF));
  Point tri[] = {{4, 60}, {16, 26}, {28, 60}};
  dc.Polygon(tri, 3);
  dc.SelectPen(Pen(PenStyle::Dot, 1, Black));
  // In transparent mode the gaps of the dotted and dashed lines leave the picture as it is; in
  // opaque mode they would be filled with the background colour.
  dc.SetBkMode(BkMode::Transparent);
  dc.MoveTo({34, 26});
  dc.LineTo({92, 26});
  dc.SelectPen(Pen(PenStyle::Dash, 1, 0xC00000));
  dc.MoveTo({34, 30});
  dc.LineTo({92, 40});
  dc.SelectPen(Pen::Solid(0x008000));
  for (int i = 0; i < 6; ++i) {
    // The lean shrinks with i, from 6 pixels to the right for the first line to 1 for the last, so
    // that several slopes are covered.
    dc.MoveTo({34 + i * 10, 62});
    dc.LineTo({40 + i * 9, 44});
  }
  dc.DrawFocusRect({33, 42, 94, 63});
  EXPECT_TRUE(MatchesGolden(*c.bmp, "primitives"));
}

TEST(GfxGolden, EdgesAndGradients) {
  Canvas c(96, 64, SysColor(SysColorBtnFace));
  DC& dc = *c.dc;
  struct {
    uint32_t edge;
    Rect r;
  } edges[] = {{EdgeRaised, {2, 2, 30, 20}}, {EdgeSunken, {34, 2, 62, 20}}, {EdgeEtched, {66, 2, 94, 20}}};
  for (auto& e : edges) {
    // DrawEdge changes the rectangle it is given when BfAdjust is set, so a copy is passed and e.r
    // stays for the comparison. Two borders of one pixel turn {2, 2, 30, 20} into {4, 4, 28, 18}.
    Rect r = e.r;
    ASSERT_TRUE(dc.DrawEdge(r, e.edge, BfRect | BfAdjust));
    EXPECT_EQ(r, e.r.Deflate(2, 2));
    dc.FillRect(r, White);
  }
  Rect bump{2, 24, 30, 40};
  dc.DrawEdge(bump, EdgeBump, BfLeft | BfBottom | BfMiddle);
  dc.GradientFill({34, 24, 94, 32}, 0x0000FF, 0xFF0000, GradientDirection::Horizontal);
  // The same colours as the line above, but in bands, so the picture holds both forms under each
  // other.
  dc.GradientFill({34, 34, 94, 42}, 0x0000FF, 0xFF0000, GradientDirection::Horizontal, true);
  dc.GradientFill({2, 44, 94, 62}, 0xFFFFFF, 0x404040, GradientDirection::Vertical);
  EXPECT_TRUE(MatchesGolden(*c.bmp, "edges_gradients"));
}

// The end colours must be exact in columns 0 and 9, the first and the last inside the rectangle.
// In between the colour rises from column to column and is the same in all rows.
TEST(GfxDC, GradientEndsAtBothColours) {
  Canvas c(10, 3);
  c.dc->GradientFill({0, 0, 10, 3}, Black, White, GradientDirection::Horizontal);
  EXPECT_EQ(c.At(0, 1), Black);
  EXPECT_EQ(c.At(9, 1), White);
  EXPECT_EQ(c.At(5, 0), c.At(5, 2));
  EXPECT_LT(RedOf(c.At(4, 0)), RedOf(c.At(5, 0)));
}

TEST(GfxGolden, ClippingByRegions) {
  Canvas c(64, 48);
  Region clip = Region::Ellipse({4, 4, 60, 44});
  // The order counts: the strip from 24 to 39 is cut out of the ellipse first, and the rounded
  // patch is then put back within the gap. Joined earlier, the patch would be cut away with the
  // strip.
  clip.Subtract(Rect{24, 0, 40, 48});
  clip.Union(Region::RoundRect({26, 16, 38, 32}, 6, 6));
  c.dc->SelectClipRegion(&clip);
  c.dc->GradientFill({0, 0, 64, 48}, 0x2060C0, 0xC06020, GradientDirection::Vertical);
  c.dc->SelectPen(Pen::Solid(Black));
  for (int x = 0; x < 64; x += 6) {
    c.dc->MoveTo({x, 0});
    c.dc->LineTo({x + 20, 48});
  }
  EXPECT_TRUE(MatchesGolden(*c.bmp, "clip_regions"));
}

TEST(GfxGolden, Blits) {
  auto src = DC::CreateMemory();
  auto sb = Bitmap::Create(8, 8, true);
  src->SelectBitmap(sb);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t a = uint32_t(x * 32 + 31);
      // Alpha grows from 31 in the first column to 7 * 32 + 31 = 255 in the last. Red and blue are
      // scaled by a / 255, since the blends of this bitmap below pass true for premultiplied
      // pixels.
      sb->SetPixel(x, y, (a << 24) | ((y * 32 * a / 255) << 16) | (a * 160 / 255));
    }
  auto quads = QuadSource();
  Canvas c(64, 32, 0xE0E0E0);
  c.dc->FillRect({0, 16, 64, 32}, 0x303030);
  c.dc->BitBlt(2, 2, 4, 4, quads.get(), 0, 0);
  c.dc->StretchBlt(8, 2, 12, 12, *quads, 0, 0, 4, 4);
  // Mirrored: the width of -12 covers columns 33 down to 22.
  c.dc->StretchBlt(33, 2, -12, 12, *quads, 0, 0, 4, 4);
  c.dc->TransparentBlt(36, 2, 12, 12, *quads, 0, 0, 4, 4, White);
  c.dc->AlphaBlend(2, 14, 16, 16, *src, 0, 0, 8, 8, 255, true);
  c.dc->AlphaBlend(22, 14, 16, 16, *src, 0, 0, 8, 8, 128, true);
  // This source was painted without alpha of its own, so the last argument is false and the
  // constant 96 alone sets the mix.
  c.dc->AlphaBlend(42, 14, 16, 16, *quads, 0, 0, 4, 4, 96, false);
  EXPECT_TRUE(MatchesGolden(*c.bmp, "blits"));
}

TEST(GfxDC, EllipseStaysInsideItsRectangleAndPaintsEachPixelOnce) {
  struct Case {
    Rect r;
    int penWidth;
  } cases[] = {{{2, 2, 18, 12}, 1}, {{1, 1, 4, 4}, 1}, {{3, 2, 17, 17}, 2}, {{5, 5, 6, 15}, 1}};
  for (const Case& k : cases) {
    Canvas c(20, 20, Black);
    // A pixel painted by both pen and brush would become 0x00FFFF, which is neither of the two
    // accepted colours.
    c.dc->SetRop2(Rop2::XorPen);
    c.dc->SelectPen(Pen(PenStyle::InsideFrame, k.penWidth, 0x0000FF));
    c.dc->SelectBrush(Brush::Solid(0x00FF00));
    c.dc->Ellipse(k.r);
    // XOR from black shows each pixel's single owner: pen red or brush green.
    int red = 0, green = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        Color v = c.At(x, y);
        if (v == Black) continue;
        ASSERT_TRUE(k.r.Contains({x, y})) << x << "," << y;
        ASSERT_TRUE(v == Red || v == Green) << std::hex << v;
        (v == Red ? red : green)++;
      }
    // No green is demanded, because an ellipse one pixel wide, like the last case, may have no
    // inside for the brush.
    EXPECT_GT(red, 0);
    // The widest row and column touch the rectangle's sides.
    bool left = false, top = false;
    // One index serves both checks: down the leftmost column and along the top row of the
    // rectangle.
    for (int i = 0; i < 20; ++i) {
      left = left || c.At(k.r.left, i) != Black;
      top = top || c.At(i, k.r.top) != Black;
    }
    EXPECT_TRUE(left && top);
    // The same ellipse again must undo itself, pixel for pixel, back to the 20 by 20 black ones.
    c.dc->Ellipse(k.r);
    EXPECT_EQ(c.Count(Black), 400);
  }
}

// An edge is two rings of one pixel: the outer at 0 and 9, the inner at 1 and 8. Each ring has one
// colour for left and top and another for right and bottom. Raised and sunken differ in how these
// four colours are placed.
TEST(GfxDC, EdgeColoursBySide) {
  struct Case {
    uint32_t edge;
    Color outerTL, outerBR, innerTL, innerBR;
  } cases[] = {
      {EdgeRaised, SysColor(SysColor3DLight), SysColor(SysColor3DDkShadow), SysColor(SysColorBtnHighlight),
       SysColor(SysColorBtnShadow)},
      {EdgeSunken, SysColor(SysColorBtnShadow), SysColor(SysColorBtnHighlight), SysColor(SysColor3DDkShadow),
       SysColor(SysColor3DLight)},
      {EdgeEtched, SysColor(SysColorBtnShadow), SysColor(SysColorBtnHighlight), SysColor(SysColorBtnHighlight),
       SysColor(SysColorBtnShadow)},
  };
  for (const Case& k : cases) {
    Canvas c(10, 10, 0x123456);
    Rect r{0, 0, 10, 10};
    ASSERT_TRUE(c.dc->DrawEdge(r, k.edge, BfRect));
    EXPECT_EQ(r, Rect(0, 0, 10, 10)) << "without BfAdjust the rectangle stays";
    EXPECT_EQ(c.At(0, 0), k.outerTL);
    EXPECT_EQ(c.At(5, 0), k.outerTL);
    EXPECT_EQ(c.At(0, 5), k.outerTL);
    EXPECT_EQ(c.At(9, 0), k.outerBR) << "the far corners belong to the bottom-right colour";
    EXPECT_EQ(c.At(0, 9), k.outerBR);
    EXPECT_EQ(c.At(9, 5), k.outerBR);
    EXPECT_EQ(c.At(1, 1), k.innerTL);
    EXPECT_EQ(c.At(8, 8), k.innerBR);
    // Without BfMiddle the inside keeps the background.
    EXPECT_EQ(c.At(5, 5), 0x123456u);
  }
  Canvas c(10, 10);
  Rect r{0, 0, 10, 10};
  c.dc->DrawEdge(r, BdrSunkenOuter, BfLeft | BfTop | BfAdjust | BfMiddle);
  // One border on the left and top takes one pixel from those two sides and nothing from the
  // others. BfMiddle then fills what remains with the button face colour.
  EXPECT_EQ(r, Rect(1, 1, 10, 10));
  EXPECT_EQ(c.At(5, 5), SysColor(SysColorBtnFace));
}
