// The small helpers of the studio's commands: grid arithmetic, names made
// safe for scripts, paths made relative to the application's folder.
#include <gtest/gtest.h>

#include <string>

#include "studio/dialogs/AP_Common.h"

namespace {

std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

TEST(StudioCommon, NumbersRoundToTheNearestMultiple) {
  struct Case {
    int32_t value, step, expected;
  } cases[] = {
      {0, 8, 0}, {3, 8, 0}, {4, 8, 8}, {12, 8, 16}, {-3, 8, 0}, {-4, 8, -8}, {17, 0, 17}, {17, -5, 17},
      {2147483647, 10, 2147483640}, {-2147483647 - 1, 10, -2147483640},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundToMultiple(c.value, c.step), c.expected) << c.value << " by " << c.step;
  int32_t x = 13, y = 27;
  SnapToGrid(x, y, 10, 4);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 28);
}

TEST(StudioCommon, UnsafeCharactersOfNamesBecomeUnderscores) {
  EXPECT_EQ(Utf8(MakeSafeIdentifier(u"my field")), "my_field");
  EXPECT_EQ(Utf8(MakeSafeIdentifier(u" `!.[]\"\\/-:*?<>|")), "________________");
  EXPECT_EQ(Utf8(MakeSafeIdentifier(u"Größe_1")), "Größe_1");
  EXPECT_EQ(Utf8(MakeSafeIdentifier(u"")), "");
}

TEST(StudioCommon, PathsInsideTheFolderBecomeRelative) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    const char* expected;
  } cases[] = {
      {u"/apps/art/logo.gif", u"/apps/", "art/logo.gif"},
      {u"/apps/art/logo.gif", u"/apps", "art/logo.gif"},
      {u"/apps2/logo.gif", u"/apps", "/apps2/logo.gif"},
      {u"/other/logo.gif", u"/apps/", "/other/logo.gif"},
      {u"/apps/logo.gif", u"", "/apps/logo.gif"},
      {u"/apps/", u"/apps/", "/apps/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(MakeRelativePath(c.path, c.folder)), c.expected) << Utf8(String(c.path));
}

}  // namespace
