// Images: every format decodes to the pixels its fixture holds; damaged and
// oversized files are refused with an error; bitmaps save and load back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/gfx/DC.h"
#include "platform/gfx/Image.h"

using namespace plat;

::testing::AssertionResult MatchesGolden(const Bitmap& actual, const char* name);

namespace {

// Builds the path of a file kept beside the image fixtures; that includes make_fixtures.py, which
// some tests use as a readable file that is no image.
std::string Fixture(const char* name) { return std::string(MORVANE_TEST_DATA) + "/platform/golden/images/" + name; }

// Reads the whole fixture into memory so a test can edit the copy and leave the file on disk
// alone. A file that cannot be opened gives an empty vector, not an error, so the caller has to
// check for that.
std::vector<uint8_t> Bytes(const char* name) {
  std::ifstream f(Fixture(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The 5 x 3 picture of the fixtures, rows top to bottom.
const Color Picture[3][5] = {
    {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255), Rgb(0, 0, 0)},
    {Rgb(255, 255, 0), Rgb(0, 255, 255), Rgb(255, 0, 255), Rgb(128, 128, 128), Rgb(255, 128, 0)},
    {Rgb(128, 0, 128), Rgb(0, 0, 128), Rgb(0, 128, 0), Rgb(128, 0, 0), Rgb(64, 64, 64)},
};

// The process id in the name keeps test programs running at the same time from overwriting each
// other's files. An unset or empty TMPDIR falls back to /tmp. Tests remove the files they save.
std::string TempPath(const char* name) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/gfx-" + std::to_string(getpid()) + "-" + name;
}

}  // namespace

TEST(GfxImage, FormatsDecodeToTheirPixels) {
  for (const char* name : {"bmp24.bmp", "bmp32_topdown.bmp", "bmp8.bmp", "palette.gif", "rgba.png"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<Bitmap> b = LoadImageFile(Fixture(name));
    // ASSERT leaves the test at once, so a failed load is not dereferenced below; the formats
    // after it in the list are then not tried.
    ASSERT_NE(b, nullptr) << LastGfxError();
    ASSERT_EQ(b->GetSize(), Size(5, 3));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // These two pixels of rgba.png are not opaque, so the table does not describe them;
        // PngAlphaIsKept checks them instead.
        if (std::string(name) == "rgba.png" && ((x == 0 && y == 0) || (x == 4 && y == 2))) continue;
        EXPECT_EQ(b->GetColor(x, y), Picture[y][x]) << x << "," << y;
      }
  }
}

TEST(GfxImage, PngAlphaIsKept) {
  std::shared_ptr<Bitmap> b = LoadImageFile(Fixture("rgba.png"));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->HasAlpha());
  // GetPixel returns the stored value with alpha in the top byte, while GetColor undoes the
  // premultiplication: full red at alpha 128 is stored as red 128 and read back as 255.
  EXPECT_EQ(b->GetPixel(0, 0) >> 24, 128u);
  EXPECT_EQ(b->GetColor(0, 0), Rgb(255, 0, 0));  // un-premultiplied
  EXPECT_EQ(b->GetPixel(4, 2), 0u);              // fully transparent
}

TEST(GfxImage, MonochromeAndRunLengthBitmaps) {
  std::shared_ptr<Bitmap> mono = LoadImageFile(Fixture("bmp1.bmp"));
  ASSERT_NE(mono, nullptr) << LastGfxError();
  // Ten pixels at one bit each need two bytes per row, so the loop also covers the step from the
  // first byte to the second. Row 1 is the inverse of row 0, which would expose swapped rows.
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(mono->GetColor(x, 0), x % 2 ? ColorWhite : ColorBlack);
    EXPECT_EQ(mono->GetColor(x, 1), x % 2 ? ColorBlack : ColorWhite);
  }
  // Bottom row a literal run, middle row an encoded run of two then a
  // literal run, top row moved one pixel right (its first pixel never set).
  std::shared_ptr<Bitmap> rle8 = LoadImageFile(Fixture("bmp8_rle.bmp"));
  ASSERT_NE(rle8, nullptr) << LastGfxError();
  for (int x = 0; x < 5; ++x) EXPECT_EQ(rle8->GetColor(x, 2), Picture[2][x]) << x;
  EXPECT_EQ(rle8->GetColor(0, 1), Picture[1][0]);
  // The encoded run repeats one colour, so the second pixel equals the first and differs from
  // Picture[1][1].
  EXPECT_EQ(rle8->GetColor(1, 1), Picture[1][0]);
  for (int x = 2; x < 5; ++x) EXPECT_EQ(rle8->GetColor(x, 1), Picture[1][x]) << x;
  // A pixel skipped by the move must stay transparent, so alpha is tested here and not a colour.
  EXPECT_EQ(rle8->GetPixel(0, 0) >> 24, 0u);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(rle8->GetColor(x, 0), Picture[0][x]) << x;

  std::shared_ptr<Bitmap> rle4 = LoadImageFile(Fixture("bmp4_rle.bmp"));
  ASSERT_NE(rle4, nullptr) << LastGfxError();
  // Palette order of the fixture script: the sorted colours of the picture.
  std::vector<Color> pal;
  for (auto& row : Picture)
    for (Color c : row) pal.push_back(c);
  // Compares the channels one by one, so the order does not depend on how Color packs them. The
  // sort starts black, (0,0,128), (0,0,255), (0,128,0), (0,255,0), (0,255,255).
  std::sort(pal.begin(), pal.end(), [](Color a, Color b) {
    return std::make_tuple(RedOf(a), GreenOf(a), BlueOf(a)) < std::make_tuple(RedOf(b), GreenOf(b), BlueOf(b));
  });
  // Indexes into the sorted palette. An encoded RLE4 run alternates between two indexes, which is
  // the pattern of the leading 1, 2, 1, 2; index 1 is (0,0,128) and index 2 is (0,0,255).
  int want[7] = {1, 2, 1, 2, 3, 4, 5};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(rle4->GetColor(x, 0), pal[size_t(want[x])]) << x;
}

// The icon holds a red 16-pixel and a blue 32-pixel image. A side of -1 is left open: width 20
// alone gives the 16-pixel image, height 30 alone the 32-pixel one. The image comes back at its
// stored size, so asking for 48 yields 32.
TEST(GfxImage, IconEntryChosenBySize) {
  struct Case {
    int w, h;
    int size;
    Color color;
  } cases[] = {{-1, -1, 16, Rgb(255, 0, 0)}, {16, 16, 16, Rgb(255, 0, 0)}, {32, 32, 32, Rgb(0, 0, 255)},
               {48, 48, 32, Rgb(0, 0, 255)}, {20, -1, 16, Rgb(255, 0, 0)}, {-1, 30, 32, Rgb(0, 0, 255)}};
  for (const Case& k : cases) {
    std::shared_ptr<Bitmap> b = LoadImageFile(Fixture("two_sizes.ico"), k.w, k.h);
    ASSERT_NE(b, nullptr) << LastGfxError();
    EXPECT_EQ(b->Width(), k.size) << k.w << "x" << k.h;
    // Pixel (5, 5) lies clear of the masked left column and the translucent corner, so its colour
    // tells which image was chosen.
    EXPECT_EQ(b->GetColor(5, 5), k.color);
    EXPECT_TRUE(b->HasAlpha());
  }
  // The 16-pixel image masks its left column; the 32-pixel one carries alpha.
  std::shared_ptr<Bitmap> small = LoadImageFile(Fixture("two_sizes.ico"), 16, 16);
  // A masked pixel must come back as zero in all four channels, not just with zero alpha.
  EXPECT_EQ(small->GetPixel(0, 7), 0u);
  EXPECT_EQ(small->GetPixel(1, 7) >> 24, 255u);
  std::shared_ptr<Bitmap> big = LoadImageFile(Fixture("two_sizes.ico"), 32, 32);
  EXPECT_EQ(big->GetPixel(0, 0) >> 24, 64u);
  EXPECT_EQ(big->GetPixel(1, 0) >> 24, 255u);
}

TEST(GfxImage, JpegDecodes) {
  std::shared_ptr<Bitmap> b = LoadImageFile(Fixture("halves.jpg"));
  ASSERT_NE(b, nullptr) << LastGfxError();
  ASSERT_EQ(b->GetSize(), Size(16, 16));
  // JPEG is lossy, so each channel may be off by up to 11: 244 passes for 255, 243 does not. The
  // sampled points lie away from the middle, where the two halves meet.
  auto near = [](Color a, Color b) {
    return std::abs(RedOf(a) - RedOf(b)) < 12 && std::abs(GreenOf(a) - GreenOf(b)) < 12 &&
           std::abs(BlueOf(a) - BlueOf(b)) < 12;
  };
  EXPECT_TRUE(near(b->GetColor(2, 8), Rgb(255, 0, 0)));
  EXPECT_TRUE(near(b->GetColor(13, 8), Rgb(0, 0, 255)));
  Size sz;
  ASSERT_TRUE(ImageFileSize(Fixture("halves.jpg"), sz));
  EXPECT_EQ(sz, Size(16, 16));
}

// The size query must agree with what a load reports: the top-down bitmap gives a positive height
// of 3, and the icon gives 16 x 16, the image chosen when no size is asked for.
TEST(GfxImage, HeaderSizesWithoutDecoding) {
  struct Case {
    const char* name;
    Size size;
  } cases[] = {{"bmp24.bmp", {5, 3}}, {"bmp32_topdown.bmp", {5, 3}}, {"rgba.png", {5, 3}},
               {"palette.gif", {5, 3}}, {"two_sizes.ico", {16, 16}}};
  for (const Case& k : cases) {
    Size s;
    ASSERT_TRUE(ImageFileSize(Fixture(k.name), s)) << k.name;
    EXPECT_EQ(s, k.size) << k.name;
  }
  Size s;
  EXPECT_FALSE(ImageFileSize(Fixture("make_fixtures.py"), s));
  EXPECT_FALSE(ImageFileSize(Fixture("missing.png"), s));
}

namespace {
// Writes a little-endian value, the byte order of BMP and ICO fields: 5000 (0x1388) becomes 88 13
// 00 00. All four bytes must already exist in the vector, as it is not grown.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}
// The big-endian counterpart for PNG fields: 20000 (0x4E20) becomes 00 00 4E 20.
void PutBE32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * (3 - i)));
}
}  // namespace

// Each case spoils a good fixture in one way, so a refusal can be traced to that damage. The
// offsets are those of the file headers: width and height are at 16 and 20 in a PNG, at 18 and 22
// in a BMP.
TEST(GfxImage, DamagedAndOversizedFilesAreRefused) {
  struct Case {
    const char* what;
    const char* fixture;
    // Edits the bytes in place and may shorten them. The lambdas capture nothing, which lets them
    // convert to a plain function pointer.
    void (*damage)(std::vector<uint8_t>&);
  } cases[] = {
      {"truncated png", "rgba.png", [](std::vector<uint8_t>& v) { v.resize(40); }},
      {"png wider than the limit", "rgba.png", [](std::vector<uint8_t>& v) { PutBE32(v, 16, 20000); }},
      {"png of too many pixels", "rgba.png",
       [](std::vector<uint8_t>& v) {
         // The product, 256,000,000 pixels, is the point of this case; both sides have to stay
         // within the side limit for the pixel count to be what is tested.
         PutBE32(v, 16, 16000);
         PutBE32(v, 20, 16000);
       }},
      {"bmp taller than the limit", "bmp24.bmp", [](std::vector<uint8_t>& v) { Put32(v, 22, 100000); }},
      {"bmp of too many pixels", "bmp24.bmp",
       [](std::vector<uint8_t>& v) {
         Put32(v, 18, 12000);
         Put32(v, 22, 12000);
       }},
      {"bmp pixels beyond the file", "bmp24.bmp", [](std::vector<uint8_t>& v) { Put32(v, 10, 5000); }},
      {"bmp rows truncated", "bmp24.bmp", [](std::vector<uint8_t>& v) { v.resize(v.size() - 4); }},
      {"bmp of zero width", "bmp24.bmp", [](std::vector<uint8_t>& v) { Put32(v, 18, 0); }},
      {"bmp of two planes", "bmp24.bmp", [](std::vector<uint8_t>& v) { v[26] = 2; }},
      {"bmp colour table too large", "bmp8.bmp", [](std::vector<uint8_t>& v) { Put32(v, 46, 100000); }},
      {"rle literal past the end", "bmp8_rle.bmp", [](std::vector<uint8_t>& v) { v[115] = 200; }},
      {"icon image outside the file", "two_sizes.ico", [](std::vector<uint8_t>& v) { Put32(v, 18, 0x7FFFFFF0); }},
      {"icon directory truncated", "two_sizes.ico", [](std::vector<uint8_t>& v) { v.resize(20); }},
      {"gif truncated", "palette.gif", [](std::vector<uint8_t>& v) { v.resize(30); }},
      {"jpeg garbage", "halves.jpg", [](std::vector<uint8_t>& v) { std::fill(v.begin() + 3, v.end(), uint8_t(0x55)); }},
      {"unknown format", "make_fixtures.py", [](std::vector<uint8_t>&) {}},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> v = Bytes(k.fixture);
    // Without this check a missing fixture would make the damage functions write into an empty
    // vector.
    ASSERT_FALSE(v.empty()) << k.fixture;
    k.damage(v);
    // Clears the message of the case before, so the text found below must come from this load.
    SetLastGfxError("");
    EXPECT_EQ(LoadImageData(v.data(), v.size()), nullptr) << k.what;
    EXPECT_STRNE(LastGfxError(), "") << k.what;
  }
  EXPECT_EQ(LoadImageFile(Fixture("no-such-file.png")), nullptr);
  EXPECT_EQ(LoadImageData(nullptr, 0), nullptr);
}

TEST(GfxImage, OversizedHeadersFailBeforeDecoding) {
  std::vector<uint8_t> v = Bytes("rgba.png");
  PutBE32(v, 16, 20000);
  LoadImageData(v.data(), v.size());
  // The edited width no longer matches the checksum of the PNG header chunk, so refusal alone
  // would not show which check fired. The word "larger" does, which ties this test to the wording
  // of the message.
  EXPECT_NE(std::string(LastGfxError()).find("larger"), std::string::npos) << LastGfxError();
}

TEST(GfxImage, DibRecords) {
  // A 2 x 2, 24-bit bottom-up record as compiled bitmaps carry it.
  uint8_t info[40] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  // Pixels are stored blue, green, red. Two of them take 6 bytes and each row is padded to a
  // multiple of four, so a row is 8 bytes and the record 16; passing 8 below therefore leaves out
  // one row.
  uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  std::shared_ptr<Bitmap> b = BitmapFromDib(info, sizeof info, bits, sizeof bits);
  ASSERT_NE(b, nullptr) << LastGfxError();
  EXPECT_EQ(b->GetColor(0, 1), Rgb(255, 0, 0));  // first stored row is the bottom one
  EXPECT_EQ(b->GetColor(1, 1), Rgb(0, 255, 0));
  EXPECT_EQ(b->GetColor(0, 0), Rgb(0, 0, 255));
  EXPECT_EQ(b->GetColor(1, 0), Rgb(255, 255, 255));
  EXPECT_EQ(BitmapFromDib(info, sizeof info, bits, 8), nullptr);  // rows missing
  EXPECT_EQ(BitmapFromDib(info, 20, bits, sizeof bits), nullptr);  // header cut
}

TEST(GfxImage, SaveAndLoadBack) {
  auto src = Bitmap::Create(7, 5);
  auto dc = DC::ForBitmap(src);
  dc->FillRect({0, 0, 7, 5}, Rgb(10, 20, 30));
  // Three different channel values in each colour make a swap of red and blue show up after
  // loading.
  dc->FillRect({2, 1, 5, 4}, Rgb(200, 100, 50));
  for (SaveFormat f : {SaveFormat::Png, SaveFormat::Bmp}) {
    std::string path = TempPath(f == SaveFormat::Png ? "s.png" : "s.bmp");
    ASSERT_TRUE(SaveBitmap(*src, path, f)) << LastGfxError();
    std::shared_ptr<Bitmap> back = LoadImageFile(path);
    ASSERT_NE(back, nullptr) << LastGfxError();
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(back->GetColor(x, y), src->GetColor(x, y)) << x << "," << y;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0044 covers read permission for group and others, and one of the two is enough. A file left
    // at 0600 fails; with a umask of 022 the usual result is 0644. A umask of 077 would fail this
    // check too.
    EXPECT_NE(st.st_mode & 0044, 0u) << "saved files get the ordinary mode";
    std::remove(path.c_str());
  }
  // JPEG is lossy: a flat 16 x 16 area comes back close to its colour.
  auto flat = Bitmap::Create(16, 16);
  DC::ForBitmap(flat)->FillRect({0, 0, 16, 16}, Rgb(200, 100, 50));
  std::string jpg = TempPath("s.jpg");
  ASSERT_TRUE(SaveBitmap(*flat, jpg, SaveFormat::Jpeg, 95));
  std::shared_ptr<Bitmap> back = LoadImageFile(jpg);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(RedOf(back->GetColor(8, 8)), 200, 6);
  EXPECT_NEAR(GreenOf(back->GetColor(8, 8)), 100, 6);
  std::remove(jpg.c_str());
  // A folder that does not exist fails and leaves nothing behind.
  EXPECT_FALSE(SaveBitmap(*src, TempPath("missing-dir/x.png"), SaveFormat::Png));
}

TEST(GfxImage, SaveKeepsAlpha) {
  std::shared_ptr<Bitmap> b = LoadImageFile(Fixture("rgba.png"));
  ASSERT_NE(b, nullptr);
  std::string path = TempPath("alpha.png");
  ASSERT_TRUE(SaveBitmap(*b, path, SaveFormat::Png));
  std::shared_ptr<Bitmap> back = LoadImageFile(path);
  ASSERT_NE(back, nullptr);
  // Compares the stored values, alpha included. Red 128 at alpha 128 has to survive conversion to
  // the straight alpha of PNG and back without rounding away.
  EXPECT_EQ(back->GetPixel(0, 0), b->GetPixel(0, 0));
  EXPECT_EQ(back->GetPixel(4, 2), 0u);
  std::remove(path.c_str());
}

// Draws every variant into its own area of one bitmap, so a single golden picture covers them all.
// Moving an area or changing the button face colour means writing that picture anew.
TEST(GfxGolden, ImageDrawing) {
  std::shared_ptr<Bitmap> pic = LoadImageFile(Fixture("bmp24.bmp"));
  std::shared_ptr<Bitmap> icon = LoadImageFile(Fixture("two_sizes.ico"), 16, 16);
  ASSERT_TRUE(pic && icon);
  auto bmp = Bitmap::Create(64, 40);
  auto dc = DC::ForBitmap(bmp);
  dc->FillRect({0, 0, 64, 40}, SysColor(SysColorBtnFace));
  // The 5 x 3 picture fills 20 x 12, exactly four times its size in both directions.
  ASSERT_TRUE(DrawImageStretched(*dc, *pic, {2, 2, 22, 14}));
  // The area is 38 wide, room for seven tiles of 5 and a cut one of 3, so clipping at the right
  // edge is covered as well.
  ASSERT_TRUE(DrawImageTiled(*dc, *pic, {24, 2, 62, 14}));
  ASSERT_TRUE(dc->DrawBitmap(*icon, {2, 18, 18, 34}, {0, 0, 16, 16}));
  // The disabled look of a dark picture: a shadow with a highlight below right.
  auto glyph = Bitmap::Create(12, 12, true);
  auto gdc = DC::ForBitmap(glyph);
  gdc->FillRect({2, 2, 10, 4}, ColorBlack);
  gdc->FillRect({5, 2, 7, 10}, ColorBlack);
  ASSERT_TRUE(DrawImageDisabled(*dc, *glyph, 24, 20));
  ASSERT_TRUE(DrawImageDisabled(*dc, *pic, 42, 20));
  EXPECT_TRUE(MatchesGolden(*bmp, "images"));
}

TEST(GfxImage, MutatedFilesNeverCrashTheReaders) {
  // Deterministic byte flips and cuts over the hand-written formats: every
  // result is either refused with an error or a bitmap within the limits.
  uint32_t seed = 12345;
  // A linear congruential generator on wrapping unsigned arithmetic, so every run sees the same
  // sequence. The low eight bits are dropped because they repeat after short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // The seed runs on from one file to the next, so adding or reordering names changes the
  // mutations of the files that follow.
  for (const char* name : {"bmp24.bmp", "bmp8.bmp", "bmp1.bmp", "bmp8_rle.bmp", "bmp4_rle.bmp", "two_sizes.ico",
                           "bmp32_topdown.bmp"}) {
    std::vector<uint8_t> original = Bytes(name);
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> v = original;
      int flips = 1 + int(next() % 4);
      for (int i = 0; i < flips; ++i) v[next() % v.size()] = uint8_t(next());
      // About one round in four is also cut, to a length from 0 to one less than the full size, so
      // empty input can occur.
      if (next() % 4 == 0) v.resize(next() % v.size());
      SetLastGfxError("");
      // The requested width runs from -4 to 35, which takes in negative values, zero and both icon
      // sizes.
      std::shared_ptr<Bitmap> b = LoadImageData(v.data(), v.size(), int32_t(next() % 40) - 4, 16);
      if (b) {
        EXPECT_LE(b->Width(), MaxBitmapSide) << name;
        // Widened before multiplying, since the product of two large sides could overflow an int
        // and slip under the limit.
        EXPECT_LE(int64_t(b->Width()) * b->Height(), MaxBitmapPixels) << name;
      } else {
        // A mutation may leave a file readable, so both outcomes are accepted, but a refusal has
        // to give its reason.
        EXPECT_STRNE(LastGfxError(), "") << name << " round " << round;
      }
    }
  }
}
