// The number attributes of device emulator skins and the flags of device
// definitions, read from outside documents: bounded, a missing part 0.
#include <gtest/gtest.h>

#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_DeviceEmulator_Skin.h"

namespace {

TEST(DeviceSkin, ScreenRectsReadFourDecimalsAMissingPartZeroAndABackwardRectEmpty) {
  struct Case {
    const char16_t* text;
    plat::Rect want;
  } cases[] = {
      {u"24,70,264,390", {24, 70, 264, 390}},
      {u" 24 , 70 ,264, 390 ", {24, 70, 264, 390}},
      {u"24,70,264", {24, 70, 264, 70}},        // no bottom: 0, before the top
      {u"", {0, 0, 0, 0}},
      {u"x,10,20,30", {0, 10, 20, 30}},         // no digits: 0
      {u"012,0x20,30px,40", {12, 0, 30, 40}},   // decimal only, up to the first non-digit
      {u"100,100,50,50", {100, 100, 100, 100}}, // right before left, bottom before top: empty
      {u"-5,-6,10,10", {-5, -6, 10, 10}},
      {u"99999999999999999999,0,99999999999999999999,1", {kSkinCoordinateLimit, 0, kSkinCoordinateLimit, 1}},
      {u"1,2,3,4,5,6", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    plat::Rect r = ReadSkinRect(String(c.text));
    EXPECT_EQ(r.left, c.want.left) << String(c.text).ToUtf8().GetChars();
    EXPECT_EQ(r.top, c.want.top) << String(c.text).ToUtf8().GetChars();
    EXPECT_EQ(r.right, c.want.right) << String(c.text).ToUtf8().GetChars();
    EXPECT_EQ(r.bottom, c.want.bottom) << String(c.text).ToUtf8().GetChars();
  }
}

TEST(DeviceSkin, OriginsReadTwoDecimals) {
  struct Case {
    const char16_t* text;
    int32_t x, y;
  } cases[] = {{u"12,400", 12, 400}, {u"12", 12, 0}, {u",7", 0, 7}, {u"", 0, 0}, {u"-3,+4", -3, 4}};
  for (const Case& c : cases) {
    plat::Point p = ReadSkinPoint(String(c.text));
    EXPECT_EQ(p.x, c.x) << String(c.text).ToUtf8().GetChars();
    EXPECT_EQ(p.y, c.y) << String(c.text).ToUtf8().GetChars();
  }
}

TEST(DeviceSkin, DeviceFlagsAreTrueByTheirFirstCharacter) {
  for (const char16_t* yes : {u"1", u"T", u"true", u"Yes", u"y"})
    EXPECT_TRUE(ParseBool(String(yes))) << String(yes).ToUtf8().GetChars();
  for (const char16_t* no : {u"0", u"no", u"false", u"", u" yes"})
    EXPECT_FALSE(ParseBool(String(no))) << String(no).ToUtf8().GetChars();
}

}  // namespace
