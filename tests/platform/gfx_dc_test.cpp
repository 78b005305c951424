#include <gtest/gtest.h>

#include "platform/gfx/DC.h"

using namespace plat;

TEST(GfxDC, FillRectCoversRightAndBottomExclusive) {
  auto bmp = Bitmap::Create(8, 8);
  auto dc = DC::ForBitmap(bmp);
  ASSERT_TRUE(dc->FillRect({2, 3, 5, 6}, 0x0000FF));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool in = x >= 2 && x < 5 && y >= 3 && y < 6;
      EXPECT_EQ(dc->GetPixel({x, y}), in ? 0x0000FFu : 0u) << x << "," << y;
    }
}

TEST(GfxDC, BitBltCopiesBetweenMemoryContexts) {
  auto src = DC::CreateMemory();
  src->SelectBitmap(Bitmap::Create(4, 4));
  src->FillRect({0, 0, 4, 4}, 0x00FF00);
  src->SetPixel({1, 1}, 0x123456);
  auto dst = DC::ForBitmap(Bitmap::Create(10, 10));
  ASSERT_TRUE(dst->BitBlt(5, 5, 4, 4, src.get(), 0, 0));
  EXPECT_EQ(dst->GetPixel({6, 6}), 0x123456u);
  EXPECT_EQ(dst->GetPixel({5, 5}), 0x00FF00u);
  EXPECT_EQ(dst->GetPixel({4, 4}), 0u);
}
