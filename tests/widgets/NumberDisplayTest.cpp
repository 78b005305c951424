// A number handed to an element shows as the shortest text that reads back
// as the same number, whichever way it arrives (a document run by the
// morvane program): a field's value or caption, a label's value, text or
// caption, a tab's caption, an editable combo box's value and an item's
// caption, a grid cell's value and text, a column's caption, a list box item
// and a tree item.
#include <gtest/gtest.h>

#include <string>

#include "X11App.h"
#include "values/DT_VarDisplay.h"

TEST(NumberDisplayApps, EveryElementShowsANumberInItsShortestExactForm) {
  formtest::AppOutcome r = formtest::RunAppHeadless("numbers.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  // One line per number, thirteen ways each.
  const char* const shown[] = {"1e-07",  "12345678.12345679", "0.1", "2.5", "-0.000123", "1e+21",
                               "100.25", "4",                 "0.30000000000000004"};
  std::string expected;
  for (const char* s : shown) {
    for (int way = 0; way < 13; ++way)
      expected += std::string(way ? " " : "") + s;
    expected += "\n";
  }
  EXPECT_EQ(r.out, expected);
}

// The shortest text reads back as the very same number, in single and in
// double precision; text, integers and empty values show as before.
TEST(NumberDisplay, ShortestTextReadsBackAsTheSameNumber) {
  const double doubles[] = {1e-7, 12345678.123456789, 0.1, 1.0 / 3, -2.5e-300, 1.7976931348623157e308, 0.0};
  for (double d : doubles) {
    const std::string text = ShortestNumberText(d).ToUtf8().GetChars();
    EXPECT_EQ(std::stod(text), d) << text;
  }
  const float floats[] = {0.1f, 3.4028235e38f, 1e-7f};
  for (float f : floats) {
    const std::string text = ShortestNumberText(f).ToUtf8().GetChars();
    EXPECT_EQ(std::stof(text), f) << text;
  }
  const struct {
    double value;
    const char16_t* shown;
  } forms[] = {{500000.0, u"500000"}, {1e20, u"100000000000000000000"}, {1e21, u"1e+21"},
               {0.000001, u"0.000001"}, {9.5e-7, u"9.5e-07"}, {-0.0, u"0"}, {0.0, u"0"}};
  for (const auto& f : forms)
    EXPECT_EQ(ShortestNumberText(f.value), String(f.shown)) << f.value;
  EXPECT_EQ(ShortestNumberText(0.1f), String(u"0.1"));
  struct Case {
    Var value;
    const char16_t* shown;
  };
  Var text, integer, none, nothing, narrow, real;
  text.SetStringW(u"1.50");
  integer.SetInt32(-42);
  none.SetNull();
  narrow.SetStringA("\xC3\x86r\xC3\xB8");  // UTF-8 bytes of Ærø
  real.SetDouble(1e-7);
  const Case cases[] = {{text, u"1.50"}, {integer, u"-42"}, {none, u""}, {nothing, u""},
                        {narrow, u"\u00C6r\u00F8"}, {real, u"1e-07"}};
  for (const Case& c : cases)
    EXPECT_EQ(VarDisplayText(c.value), String(c.shown)) << String(c.shown).ToUtf8().GetChars();
}
