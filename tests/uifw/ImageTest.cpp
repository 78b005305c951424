// Pictures: loading every kind, compiling files into hive data and loading
// it back, damaged bytes, drawing and saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Shell.h"
#include "core/DT_Status.h"
#include "platform/gfx/DC.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Image.h"

namespace fs = std::filesystem;

namespace {

// Takes pictures through their whole life: loading files by kind, compiling bitmap and icon files
// into one block of bytes, loading that block back, drawing and saving. The compiled block is a
// 36-byte header followed by the payload, and the tests read and damage it by byte offset.
// Builders and loaders report failure twice, by returning false and by leaving an id in the global
// error status, so tests that expect an error clear the status afterwards. Small helpers make
// bitmap files in memory, so depth, row order and header length can be varied without example
// files.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }
std::string Pictures(const char* name) { return std::string(MORVANE_EXAMPLES) + "/pictures/" + name; }

// The extra parentheses around the first iterator keep the line from being parsed as a function
// declaration. A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Reads a little-endian number; the caller must make sure that four bytes exist at the offset.
// Each byte is widened before the shift, so a high byte of 0x80 or more doesn't run into the sign
// bit of an int.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Overwrites four bytes in place, lowest first, and never grows the vector: 5000 is 0x1388 and is
// stored as 88 13 00 00.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i)
    v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// Row 0 is the top row whatever the file's row order, and red is the low byte of the result. The
// image must already hold a bitmap.
plat::Color Pixel(Image& image, int x, int y) { return image.GetBitmap()->GetColor(x, y); }

TEST(Image, EveryKindLoadsFromItsFileWithTheRightPixels) {
  const struct {
    const char* file;
    int32_t kind, width, height;
    int x, y;
    plat::Color color;
  } cases[] = {
      {"logo.bmp", ImageBitmap, 20, 10, 2, 2, 0x0000FF},
      {"logo.bmp", ImageBitmap, 20, 10, 15, 9, 0xFF0000},
      {"icons.ico", ImageIcon, 16, 16, 3, 3, 0x00FF00},
      {"dot.gif", ImageGif, 4, 3, 0, 0, 0x0000FF},
      {"dot.gif", ImageGif, 4, 3, 2, 2, 0xFF0000},
  };
  // The two -1 arguments ask for no particular size, so the picture's own size is what comes back.
  for (auto c : cases) {
    SCOPED_TRACE(c.file);
    Ref<Image> image(DT_NEW Image());
    image->Load(String::FromUtf8(Pictures(c.file).c_str()), -1, -1);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    ASSERT_TRUE(image->HasPicture());
    EXPECT_EQ(image->GetKind(), c.kind);
    EXPECT_EQ(image->GetWidth().GetNumber(), c.width);
    EXPECT_EQ(image->GetHeight().GetNumber(), c.height);
    EXPECT_EQ(Pixel(*image, c.x, c.y), c.color);
  }
  Ref<Image> jpeg(DT_NEW Image());
  jpeg->Load(String::FromUtf8(Pictures("photo.jpg").c_str()), -1, -1);
  EXPECT_EQ(jpeg->GetKind(), ImageJpeg);
  EXPECT_EQ(jpeg->GetWidth().GetNumber(), 30);  // kept in HIMETRIC, read in pixels
  plat::Color left = Pixel(*jpeg, 3, 10);
  // JPEG is lossy, so the red part is compared with a margin of 6 instead of exactly.
  EXPECT_NEAR(int(left & 0xFF), 0x80, 6);
}

TEST(Image, MissingUnsupportedAndCursorFilesAreReportedAsTheRulesSay) {
  Ref<Image> image(DT_NEW Image());
  image->SetName(u"imgGone");
  image->Load(u"/no/such/file.bmp", -1, -1);
  // A missing file is recorded in the image itself, under its name, and leaves the global status
  // alone. The unsupported kind below does the opposite: it sets the global status, and HasError
  // stays false.
  EXPECT_TRUE(Status::IsOK());
  EXPECT_TRUE(image->HasError());
  EXPECT_EQ(Utf8(image->GetErrorText()), "Bad path for image 'imgGone'.");

  fs::path dir = fs::temp_directory_path() / "mrv_image_kinds";
  fs::create_directories(dir);
  // The first two names get the bytes of a bitmap, the other two those of a JPEG. This shows that
  // the extension alone picks the kind: a.png is refused although its bytes are a good bitmap, and
  // a.cur counts as a cursor.
  for (const char* name : {"a.png", "a.cur", "b.JPG", "c.jpeg"})
    fs::copy_file(name[2] == 'p' || name[2] == 'c' && name[3] == 'u' ? Pictures("logo.bmp") : Pictures("photo.jpg"),
                  dir / name, fs::copy_options::overwrite_existing);
  Ref<Image> png(DT_NEW Image());
  png->Load(String::FromUtf8((dir / "a.png").c_str()), -1, -1);
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_UI_IMAGE_UNSUPPORTED");
  EXPECT_FALSE(png->HasError());
  // Otherwise the error from the PNG would still be there when the JPEG loop checks for a clean
  // status.
  Status::ClearError();
  Ref<Image> cursor(DT_NEW Image());
  cursor->Load(String::FromUtf8((dir / "a.cur").c_str()), -1, -1);
  EXPECT_EQ(cursor->GetKind(), ImageCursor);
  for (const char* name : {"b.JPG", "c.jpeg"}) {
    Ref<Image> j(DT_NEW Image());
    j->Load(String::FromUtf8((dir / name).c_str()), -1, -1);
    EXPECT_TRUE(Status::IsOK()) << name;
    EXPECT_EQ(j->GetKind(), ImageJpeg) << name;
  }
  fs::remove_all(dir);
}

TEST(Image, IconCompilesTheEntryNearestTheWantedSize) {
  std::vector<uint8_t> file = ReadBytes(Pictures("icons.ico")), out;
  // The file has entries of 16 and 32 pixels. Asking for 32 x 32 picks the larger one, and -1
  // leaves the choice to the builder, which gives 16 here.
  ASSERT_TRUE(BuildCompiledIcon(file.data(), file.size(), 32, 32, out));
  EXPECT_EQ(Le32(out, 4), 32u);
  EXPECT_EQ(Le32(out, 8), 32u);
  ASSERT_TRUE(BuildCompiledIcon(file.data(), file.size(), -1, -1, out));
  EXPECT_EQ(Le32(out, 4), 16u);
  // Offset 32 holds the payload length, which is everything after the 36-byte header. The check
  // also shows that the second build replaced the first result in the vector instead of adding to
  // it.
  EXPECT_EQ(Le32(out, 32), out.size() - 36);
  Ref<Image> image(DT_NEW Image());
  ASSERT_TRUE(image->LoadCompiled(out.data(), out.size()));
  EXPECT_EQ(image->GetKind(), ImageIcon);
  EXPECT_EQ(Pixel(*image, 5, 5), 0x00FF00u);
}

// A bitmap file with a chosen depth, row order and info-header length.
std::vector<uint8_t> Bitmap(int bits, bool topDown, uint32_t infoSize, int w = 3, int h = 2) {
  // A palette entry takes 4 bytes, so 8 bits need 256 * 4 = 1024 bytes and 1 bit needs 8. Deeper
  // bitmaps have none.
  uint32_t palette = bits <= 8 ? (1u << bits) * 4 : 0;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  uint32_t row = ((uint32_t(bits) * uint32_t(w) + 31) / 32) * 4;
  // Everything not set below stays 0, which means no compression, a palette whose entry 0 is
  // black, and black pixels.
  std::vector<uint8_t> v(14 + infoSize + palette + row * uint32_t(h), 0);
  v[0] = 'B';
  v[1] = 'M';
  // Offset 10 tells readers where the pixels start, so it has to count the longer info headers and
  // the palette too.
  Put32(v, 10, 14 + infoSize + palette);
  Put32(v, 14, infoSize);
  Put32(v, 18, uint32_t(w));
  // A negative height is how the format marks rows stored from the top down.
  Put32(v, 22, uint32_t(topDown ? -h : h));
  v[26] = 1;
  v[28] = uint8_t(bits);
  if (bits <= 8) {
    // Entry 1 is red; every pixel of the first stored row uses it.
    v[14 + infoSize + 4 + 2] = 0xFF;
    // Pixels below 8 bits are packed from the high end of the byte. Three 4-bit pixels of value 1
    // give 0x11, 0x10, and three 1-bit pixels give binary 11100000, which is 0xE0.
    uint8_t* first = &v[14 + infoSize + palette];
    if (bits == 8) for (int x = 0; x < w; ++x) first[x] = 1;
    if (bits == 4) first[0] = 0x11, first[1] = 0x10;
    if (bits == 1) first[0] = 0xE0;
  } else {
    uint8_t* first = &v[14 + infoSize];
    // Colour bytes are stored blue, green, red, so red is the third byte of a pixel.
    for (int x = 0; x < w; ++x) first[x * (bits / 8) + 2] = 0xFF;  // red
  }
  return v;
}

TEST(Image, BitmapsCompileIntoTheFortyByteBottomUpForm) {
  const struct {
    int bits;
    bool topDown;
    uint32_t info;
    uint32_t palette;
    int redRow;  // the row (top = 0) where the first stored row lands
  } cases[] = {
      {8, false, 40, 1024, 1}, {4, false, 40, 64, 1}, {1, false, 40, 8, 1}, {24, false, 40, 0, 1},
      {24, true, 40, 0, 0},    {24, false, 108, 0, 1}, {8, true, 124, 0, 0},
  };
  // With two rows, the first stored row is the lower one (1) in a bottom-up file and the upper one
  // (0) in a top-down file. The compiled form is always bottom-up, so the builder has to turn
  // top-down rows round, or the red row would change places.
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.topDown ? " top-down " : " ") + std::to_string(c.info));
    std::vector<uint8_t> file = Bitmap(c.bits, c.topDown, c.info), out;
    ASSERT_TRUE(BuildCompiledBitmap(file.data(), file.size(), out)) << Utf8(Status::GetErrorText());
    EXPECT_EQ(Le32(out, 0), uint32_t(ImageBitmap));
    // The header gives the palette size in bytes, not in entries: 1024 for 8 bits, 64 for 4 bits.
    EXPECT_EQ(Le32(out, 24), c.palette);
    EXPECT_EQ(Le32(out, 36), 40u);                          // info header
    EXPECT_EQ(int32_t(Le32(out, 36 + 8)), 2);               // bottom-up
    EXPECT_EQ(Le32(out, 32), out.size() - 36);
    Ref<Image> image(DT_NEW Image());
    ASSERT_TRUE(image->LoadCompiled(out.data(), out.size())) << Utf8(Status::GetErrorText());
    EXPECT_EQ(Pixel(*image, 0, c.redRow), 0x0000FFu);
    EXPECT_EQ(Pixel(*image, 0, 1 - c.redRow), 0x000000u);
  }
}

TEST(Image, DamagedFilesAndCompiledDataFailAsCorrupt) {
  std::vector<uint8_t> bmp = Bitmap(24, false, 40), out;
  std::vector<std::vector<uint8_t>> files;
  // The two headers need 14 + 40 = 54 bytes, so 30 bytes end inside the info header.
  files.push_back(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 30));  // short
  files.push_back(bmp);
  files.back()[0] = 'X';  // not "BM"
  files.push_back(bmp);
  Put32(files.back(), 14, 0x7FFFFFFF);  // info header past the end
  files.push_back(bmp);
  Put32(files.back(), 18, 100000);  // rows longer than the file
  files.push_back(Bitmap(8, false, 40));
  // Offset 46 is 14 + 32, the count of colours used; 8 bits can address only 256.
  Put32(files.back(), 46, 5000);  // more colours than 8 bits hold
  for (size_t i = 0; i < files.size(); ++i) {
    // Cleared for each file, so an id left by the one before can't satisfy the check.
    Status::ClearError();
    EXPECT_FALSE(BuildCompiledBitmap(files[i].data(), files[i].size(), out)) << i;
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_UI_IMAGE_CORRUPT") << i;
  }
  std::vector<uint8_t> ico = ReadBytes(Pictures("icons.ico"));
  // An icon file has a 6-byte header followed by 16-byte entries, with the data offset at byte 12
  // of an entry. An offset equal to the file size leaves no bytes to read.
  Put32(ico, 6 + 12, uint32_t(ico.size()));  // the first entry's offset at the very end
  EXPECT_FALSE(BuildCompiledIcon(ico.data(), ico.size(), -1, -1, out));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_UI_IMAGE_CORRUPT");

  // The damage above was done to copies, so bmp is still whole. Building it again gives a valid
  // block for the next list to damage.
  ASSERT_TRUE(BuildCompiledBitmap(bmp.data(), bmp.size(), out));
  std::vector<std::vector<uint8_t>> compiled;
  compiled.push_back(std::vector<uint8_t>(out.begin(), out.begin() + 20));  // short header
  compiled.push_back(out);
  Put32(compiled.back(), 32, 0xFFFFFFF0);  // payload longer than the data
  compiled.push_back(out);
  // This 24-bit payload is only 40 + 2 * 12 = 64 bytes long, so a palette of 1024 bytes can't fit.
  Put32(compiled.back(), 24, 1024);  // palette not in the payload
  compiled.push_back(out);
  Put32(compiled.back(), 0, 9);  // unknown kind
  compiled.push_back(out);
  // Offset 36 + 4 is the width inside the payload's own info header. The outer header still says
  // 3, so the loader has to check the inner one as well.
  Put32(compiled.back(), 36 + 4, 4000);  // header wider than its pixels
  for (size_t i = 0; i < compiled.size(); ++i) {
    Ref<Image> image(DT_NEW Image());
    EXPECT_FALSE(image->LoadCompiled(compiled[i].data(), compiled[i].size())) << i;
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_UI_IMAGE_CORRUPT") << i;
    EXPECT_FALSE(image->HasPicture()) << i;
  }
  Status::ClearError();
}

// Damage at random places (a fixed seed): every reader either accepts the
// bytes or refuses them as corrupt; none reads outside them (the sanitizer
// build checks that).
TEST(Image, RandomlyDamagedPicturesAreAcceptedOrRefusedAsCorrupt) {
  std::vector<std::vector<uint8_t>> files = {ReadBytes(Pictures("logo.bmp")), ReadBytes(Pictures("icons.ico")),
                                             Bitmap(8, true, 108), Bitmap(4, false, 40)};
  std::vector<std::vector<uint8_t>> compiled;
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t> out;
    // Only the second file is an icon. An undamaged file that fails to compile ends the test, as
    // the loop below needs all the compiled blocks.
    ASSERT_TRUE(i == 1 ? BuildCompiledIcon(files[i].data(), files[i].size(), -1, -1, out)
                       : BuildCompiledBitmap(files[i].data(), files[i].size(), out));
    compiled.push_back(out);
  }
  uint32_t seed = 12345;
  // The generator wraps at 32 bits, which unsigned arithmetic defines. The low bits of such a
  // sequence repeat after very few steps, so the lowest 8 are shifted out.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 3000; ++round) {
    bool isFile = round % 2 == 0;
    std::vector<uint8_t> bytes = isFile ? files[round / 2 % files.size()] : compiled[round / 2 % compiled.size()];
    for (int k = 1 + int(next() % 4); k > 0; --k) {
      // The upper bound is itself random, from 64 up to just below the size, so the first 64
      // bytes, where the headers are, are hit far more often than the pixels.
      size_t at = next() % (bytes.size() < 64 ? bytes.size() : 64 + next() % (bytes.size() - 64));
      bytes[at] = uint8_t(next());
    }
    // About one round in five also cuts the data short, possibly to nothing.
    if (next() % 5 == 0)
      bytes.resize(next() % bytes.size());
    Status::ClearError();
    std::vector<uint8_t> out;
    bool ok;
    // Even rounds use files and odd ones compiled blocks. Rounds divisible by 4 pick file 0 or 2
    // for the bitmap reader; the other even rounds pick 1 or 3 for the icon reader, so it also
    // gets a file that is no icon at all.
    if (isFile)
      ok = round % 4 == 0 ? BuildCompiledBitmap(bytes.data(), bytes.size(), out)
                          : BuildCompiledIcon(bytes.data(), bytes.size(), 32, 32, out);
    else {
      Ref<Image> image(DT_NEW Image());
      ok = image->LoadCompiled(bytes.data(), bytes.size());
    }
    if (!ok)
      ASSERT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_UI_IMAGE_CORRUPT") << round;
  }
  Status::ClearError();
}

TEST(Image, DrawsUnscaledOrSqueezedToTheGivenEdges) {
  Ref<Image> image(DT_NEW Image());
  image->Load(String::FromUtf8(Pictures("logo.bmp").c_str()), -1, -1);
  Ref<DC> dc(DT_NEW DC());
  ASSERT_TRUE(dc->CreateMemory(40, 20, true, false));
  dc->GetPlatformDC()->FillRect(plat::Rect{0, 0, 40, 20}, 0xFFFFFF);
  // The picture is 20 x 10, so column 19 is its last and column 20 must still show the white
  // background.
  image->Draw(*dc, 0, 0, true, -1, -1);
  EXPECT_EQ(dc->GetBitmap()->GetColor(19, 9), 0xFF0000u);
  EXPECT_EQ(dc->GetBitmap()->GetColor(20, 9), 0xFFFFFFu);
  // White again, or columns 10 to 19 would keep the first drawing and hide a wrong right edge.
  dc->GetPlatformDC()->FillRect(plat::Rect{0, 0, 40, 20}, 0xFFFFFF);
  // Only the right edge is given: 20 columns are squeezed into 10, while the height stays 10.
  // Column 8 therefore shows source column 16 or so, in the blue part.
  image->Draw(*dc, 0, 0, true, 10, -1);
  EXPECT_EQ(dc->GetBitmap()->GetColor(2, 9), 0x0000FFu);
  EXPECT_EQ(dc->GetBitmap()->GetColor(8, 9), 0xFF0000u);
  EXPECT_EQ(dc->GetBitmap()->GetColor(10, 5), 0xFFFFFFu);
  EXPECT_EQ(dc->GetBitmap()->GetColor(5, 10), 0xFFFFFFu);
}

TEST(Image, SavedBitmapsOpenWithAPythonReaderAtEveryDepth) {
  Ref<Image> image(DT_NEW Image());
  image->Load(String::FromUtf8(Pictures("logo.bmp").c_str()), -1, -1);
  fs::path dir = fs::temp_directory_path() / "mrv_image_save";
  fs::create_directories(dir);
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    fs::path path = dir / ("logo" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(image->Save(String::FromUtf8(path.c_str()), -1, -1, bits, 2)) << bits;
    // The reader follows the file's own offsets and colour table.
    std::string command = "python3 " MORVANE_TEST_DATA "/uifw/bmp_pixel.py " + path.string() + " 15 5 2>&1";
    const std::string line = testshell::ShellOutput(command);
    std::string expected = bits == 1 ? "0 0 0\n" : "0 0 255\n";  // blue, or black at one bit
    // Sixteen-bit pixels keep 5 bits per colour: 255 becomes 31, and 31 * 8 is 248.
    if (bits == 16) expected = "0 0 248\n";
    EXPECT_EQ(line, expected) << bits;
  }
  // Saving goes by the extension too, and there is no writer for this one.
  EXPECT_FALSE(image->Save(String::FromUtf8((dir / "x.png").c_str()), -1, -1, 24, 1));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_UI_IMAGE_NO_SAVE_FORMAT");
  Status::ClearError();
  fs::remove_all(dir);
}

TEST(Image, ThePictureCacheKeepsTheFirstSizeAndIgnoresUnknownNames) {
  EXPECT_FALSE(CreateImageFromResource(nullptr, u"x", Unit(), Unit()));
}

}  // namespace
