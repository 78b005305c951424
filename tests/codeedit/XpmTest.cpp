// The bounded XPM reader: images as completion lists register them, and
// bad text refused with a reason.
#include <gtest/gtest.h>

#include "platform/codeedit/Xpm.h"

using namespace plat;
using plat::codeedit::ReadXpm;

namespace {

TEST(CodeEditXpm, ReadsTheCArrayFormWithTransparency) {
  // The first string says 3 wide, 2 high, 3 colours and 1 character for each pixel. The row ".x "
  // is thus black, yellow and clear.
  const char* text =
      "/* XPM */\nstatic char * brace[] = {\n\"3 2 3 1\",\n\"  c None\",\n\". c #000000\",\n\"x c #E5C400\",\n"
      "\".x \",\n\" .x\"};\n";
  std::string error;
  auto bmp = ReadXpm(text, &error);
  ASSERT_NE(bmp, nullptr) << error;
  EXPECT_EQ(bmp->Width(), 3);
  EXPECT_EQ(bmp->Height(), 2);
  EXPECT_TRUE(bmp->HasAlpha());
  // Pixels have their alpha in the top byte, so opaque black is 0xFF000000 and a clear pixel is 0.
  EXPECT_EQ(bmp->GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(bmp->GetPixel(1, 0), 0xFFE5C400u);
  EXPECT_EQ(bmp->GetPixel(2, 0), 0u) << "None is transparent";
  EXPECT_EQ(bmp->GetPixel(2, 1), 0xFFE5C400u);
}

TEST(CodeEditXpm, TwoCharactersPerPixelAndNamedColours) {
  std::string error;
  // Quoted strings are enough without the C array around them. With two characters for each pixel,
  // "aabb" is a row of two pixels, and a colour name may start with a capital.
  auto bmp = ReadXpm("\"2 1 2 2\" \"aa c white\" \"bb c Black\" \"aabb\"", &error);
  ASSERT_NE(bmp, nullptr) << error;
  EXPECT_EQ(bmp->GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(bmp->GetPixel(1, 0), 0xFF000000u);
}

TEST(CodeEditXpm, BadTextIsRefusedWithAReason) {
  // The second text only names the case when a check fails.
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "no header"},
      {"\"12 12\"", "a header without colours"},
      {"\"0 12 1 1\" \"a c #000000\"", "no width"},
      {"\"100000 2 1 1\"", "too wide"},
      {"\"2 2 1 3\"", "three characters a pixel"},
      {"\"2 2 99999 1\"", "too many colours"},
      {"\"2 1 1 1\" \"a c #000000\"", "no rows"},
      {"\"2 1 1 1\" \"a c #000000\" \"aaa\"", "a row too long"},
      {"\"2 1 1 1\" \"a c #000000\" \"ab\"", "an unknown pixel"},
      {"\"1 1 1 1\" \"a c #00GG00\" \"a\"", "a colour that is not hexadecimal"},
      {"\"1 1 1 1\" \"a c chartreuse\" \"a\"", "a colour name the reader does not know"},
      {"\"1 1 1 1\" \"a #000000\" \"a\"", "a colour line without its key"},
      {"\"1 1 1 1\" \"a c #000000\" \"a", "an unterminated row"},
  };
  for (const Case& c : cases) {
    // A new string for each case keeps an earlier reason from passing as the answer to a later
    // one.
    std::string error;
    EXPECT_EQ(ReadXpm(c.text, &error), nullptr) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}

}  // namespace
