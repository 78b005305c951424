// The size rules of the design surface's handles and the grid-size
// dialog's entries, as texts in and texts out.
#include <gtest/gtest.h>

#include <cmath>

#include "studio/forms/AP_FormLayout.h"
#include "studio/forms/AP_FormSizing.h"
#include "ui/DT_UI_Unit.h"

namespace {

std::string Utf8(const String& s) { return std::string(s.ToUtf8().GetChars()); }

struct SizeCase {
  const char16_t* text;
  int32_t increment, total;
  double current, layout, parentPerc, parentAvail;
  const char* expected;
};

}  // namespace

TEST(FormSizing, OneDimensionKeepsTheUnitAndItsRules) {
  const SizeCase cases[] = {
      {u"200px", 20, 20, 200, 200, 0, 0, "220px"},
      {u"200px", -500, -500, 200, 200, 0, 0, "1px"},
      // 10pt is 13.33 px; 2 px more is 11.5 pt after the half steps.
      {u"10pt", 2, 2, 13, 13, 0, 0, "11.50pt"},
      // No unit: the present 70 px as character widths (1:1 without a font).
      {u"", 3, 3, 70, 70, 0, 0, "73cw"},
      {u"abc", 0, 0, 40, 40, 0, 0, "40cw"},
      // A percentage grows by the share of the parent's available width.
      {u"50%", 20, 20, 100, 100, 100, 200, "60%"},
      {u"50%", 5000, 5000, 100, 100, 100, 200, "100%"},
      {u"50%", -5000, -5000, 100, 100, 100, 200, "1%"},
      {u"-5px", 0, 0, 10, 10, 0, 0, "1px"},
  };
  for (const SizeCase& c : cases) {
    SizeMeasure m;
    m.current = c.current;
    m.layout = c.layout;
    m.parentPerc = c.parentPerc;
    m.parentAvail = c.parentAvail;
    EXPECT_EQ(Utf8(SizeOneDimension(c.text, c.increment, c.total, m, true)), c.expected) << Utf8(c.text);
  }
}

TEST(FormSizing, AnOverlargeWidthStaysFiniteAndAtLeastOnePixel) {
  SizeMeasure m;
  m.current = 30;
  for (const char16_t* text : {u"1e999", u"1e999px", u"-1e999cw", u"NaN", u"1e308pt"}) {
    Unit out = Unit::FromText(SizeOneDimension(text, 7, 7, m, false));
    double pixels = out.ToPixels(0, 0, nullptr);
    EXPECT_TRUE(std::isfinite(pixels)) << Utf8(text);
    EXPECT_GE(pixels, 1) << Utf8(text);
  }
}

TEST(FormGrid, EntriesBecomeStepsOf2To255Pixels) {
  const struct {
    const char16_t* text;
    int32_t step;
  } cases[] = {{u"1px", 2}, {u"300", 255}, {u"", 2}, {u"7.5px", 8}, {u"10", 10}, {u"abc", 2}, {u"-4", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(GridStepFromText(c.text), c.step) << Utf8(c.text);
}
