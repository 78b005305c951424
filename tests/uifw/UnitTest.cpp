// Units: parsing, formatting and conversion, one table per operation.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/DT_UI_Unit.h"
#include "values/DT_Var.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

struct ParseCase {
  const char16_t* text;
  int32_t kind;
  // Stays 0 for expressions and for texts without a value.
  double value;
  const char* formatted;  // with suffix
};

// A number without a suffix counts as pixels, and suffixes match in either case. Reading a number
// stops at a second minus, so "3-4" gives 3. A text that fits no form, such as "5em" or "1e3",
// becomes an expression, which formats back unchanged, outer spaces included.
TEST(Unit, ParsesEveryWrittenFormAsTheRulesSay) {
  const ParseCase cases[] = {
      {u"", UnitNone, 0, ""},
      {u"   ", UnitNone, 0, ""},
      {u"NaN", UnitNone, 0, ""},
      {u"nan", UnitNone, 0, ""},
      {u"100%", UnitPercent, 100, "100%"},
      {u"100 %", UnitPercent, 100, "100%"},
      {u"%", UnitPercent, 0, "0%"},
      {u"50", UnitPx, 50, "50px"},
      {u"-3.5", UnitPx, -3.5, "-3.50px"},
      {u"3-4", UnitPx, 3, "3px"},
      {u"-", UnitPx, 0, "0px"},
      {u"10PX", UnitPx, 10, "10px"},
      {u"12.5 px", UnitPx, 12.5, "12.50px"},
      {u"7pt", UnitPt, 7, "7pt"},
      {u"1440tw", UnitTw, 1440, "1440tw"},
      {u"2cw", UnitCw, 2, "2cw"},
      {u"3CH", UnitCh, 3, "3ch"},
      {u"-0.25", UnitPx, -0.25, "-0.25px"},
      {u"5em", UnitExpression, 0, "5em"},
      {u" width+10 ", UnitExpression, 0, " width+10 "},
      {u"1e3", UnitExpression, 0, "1e3"},
      {u"+5", UnitExpression, 0, "+5"},
      {u"a.width", UnitExpression, 0, "a.width"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(Utf8(String(c.text)));
    Unit u = Unit::FromText(String(c.text));
    EXPECT_EQ(u.GetKind(), c.kind);
    EXPECT_DOUBLE_EQ(u.GetNumber(), c.value);
    EXPECT_EQ(Utf8(u.Format(true)), c.formatted);
  }
}

TEST(Unit, FormatsWholeNumbersWithoutDecimalsAndOthersWithTwo) {
  EXPECT_EQ(Utf8(Unit::FromKindValue(12, UnitPx).Format(false)), "12");
  EXPECT_EQ(Utf8(Unit::FromKindValue(12.5, UnitPx).Format(false)), "12.50");
  EXPECT_EQ(Utf8(Unit::FromKindValue(50, UnitPercent).Format(true)), "50%");
  EXPECT_EQ(Utf8(Unit().Format(true)), "");
}

TEST(Unit, ConvertsThroughPixelsAtTheScreenResolution) {
  // Expected values are built from the actual resolution, so the test holds on any screen. At 96
  // dpi, 1440tw is 96 pixels, and it is 72pt at any resolution.
  const double dpi = GetScreenDpi();
  Unit tw = Unit::FromText(u"1440tw");
  Unit pt = tw;
  pt.ConvertTo(UnitPt, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(pt.GetNumber(), 72);
  Unit px = tw;
  px.ConvertTo(UnitPx, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(px.GetNumber(), dpi);
  // Pixel values lose their fraction here, but points converted to pixels keep theirs.
  EXPECT_DOUBLE_EQ(Unit::FromText(u"10.7px").ToPixels(0, 0, nullptr), 10);
  EXPECT_DOUBLE_EQ(Unit::FromText(u"10.7pt").ToPixels(0, 0, nullptr), 10.7 * dpi / 72);
}

struct PercentCase {
  const char16_t* text;
  double reference, minimum;
  int32_t to;
  double expected;
};

TEST(Unit, PercentagesUseTheReferenceAndTheLowerBound) {
  // The minimum is applied in pixels. 50% of 300 is 150, which a minimum of 200 raises to 200. In
  // the other direction, 120px against a minimum of 300 counts as 300, and 300 of 600 is 50%.
  const PercentCase cases[] = {
      {u"50%", 300, 200, UnitPx, 200},
      {u"50%", 300, 100, UnitPx, 150},
      {u"120px", 600, 0, UnitPercent, 20},
      {u"120px", 600, 300, UnitPercent, 50},
      {u"120px", 0, 0, UnitPercent, 0},  // no reference: 0 %
  };
  for (const PercentCase& c : cases) {
    Unit u = Unit::FromText(String(c.text));
    u.ConvertTo(c.to, c.reference, c.minimum, nullptr);
    EXPECT_EQ(u.GetKind(), c.to);
    EXPECT_DOUBLE_EQ(u.GetNumber(), c.expected) << Utf8(String(c.text));
  }
}

TEST(Unit, ExpressionsConvertToZeroAndNumbersToAnEmptyExpression) {
  // Neither direction carries the content over: the expression's text becomes the number 0, and
  // 12pt leaves an empty text.
  Unit e = Unit::FromText(u"a.width");
  e.ConvertTo(UnitPx, 0, 0, nullptr);
  EXPECT_EQ(e.GetKind(), UnitPx);
  EXPECT_DOUBLE_EQ(e.GetNumber(), 0);
  Unit pt = Unit::FromText(u"12pt");
  pt.ConvertTo(UnitExpression, 0, 0, nullptr);
  EXPECT_EQ(pt.GetKind(), UnitExpression);
  EXPECT_EQ(Utf8(pt.Format(true)), "");
}

TEST(Unit, CharacterUnitsWithoutAFontCountOnePixelPerCharacter) {
  EXPECT_DOUBLE_EQ(Unit::FromText(u"2cw").ToPixels(0, 0, nullptr), 2);
  Unit ch = Unit::FromText(u"3ch");
  ch.ConvertTo(UnitCw, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(ch.GetNumber(), 3);
}

TEST(Unit, EqualityComparesKindsAndNumbersOrExpressionTexts) {
  EXPECT_TRUE(Unit::FromText(u"5px").Equals(Unit::FromText(u"5")));
  EXPECT_FALSE(Unit::FromText(u"5px").Equals(Unit::FromText(u"5pt")));
  EXPECT_TRUE(Unit::FromText(u"a.x").Equals(Unit::FromText(u"a.x")));
  EXPECT_FALSE(Unit::FromText(u"a.x").Equals(Unit::FromText(u"b.x")));
}

TEST(Unit, AddConvertsTheOtherToThisKindFirst) {
  Unit a = Unit::FromText(u"10px");
  a.Add(Unit::FromText(u"5px"));
  EXPECT_DOUBLE_EQ(a.GetNumber(), 15);
  Unit b = Unit::FromText(u"200px");
  b.Add(Unit::FromText(u"72pt"));
  // 72pt is one inch, which is as many pixels as the resolution: at 96 dpi the sum is 296.
  EXPECT_DOUBLE_EQ(b.GetNumber(), 200 + GetScreenDpi());
}

TEST(Unit, VarsGivePixelsForNumbersAndParseEverythingElse) {
  EXPECT_EQ(Unit::FromVar(Var::VarFromInt32(12)).GetKind(), UnitPx);
  Var d;
  d.SetDouble(2.5);
  EXPECT_DOUBLE_EQ(Unit::FromVar(d).GetNumber(), 2.5);
  EXPECT_EQ(Unit::FromVar(Var::VarFromString(u"50%")).GetKind(), UnitPercent);
}

}  // namespace

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"

namespace {

// Texts made of the characters these readers care about, at random (a fixed
// seed): every reader takes them, and what formats back reads the same way.
TEST(TextReaders, RandomTextsReadAndFormatBackConsistently) {
  const char16_t alphabet[] = u"0123456789.-+%;,#@ pxtwchePXabf|\t\xFFFF\xD800";
  uint32_t seed = 777;
  // The unsigned arithmetic wraps, so the sequence is the same on each run. The shift drops the
  // low bits, which repeat in short cycles in this kind of generator.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    for (int n = int(next() % 24); n > 0; --n)
      text += alphabet[next() % (sizeof alphabet / sizeof alphabet[0] - 1)];
    String s(text.c_str(), int(text.size()));
    Unit u = Unit::FromText(s);
    // Only the kind is compared, because formatting rounds to two decimals and the number may
    // change. Expressions and empty units are left out.
    if (u.GetKind() != UnitExpression && u.GetKind() != UnitNone) {
      Unit back = Unit::FromText(u.Format(true));
      EXPECT_EQ(back.GetKind(), u.GetKind()) << Utf8(s);
    }
    // With a reference of 0 the percentage must still be finite. This changes u, so it follows the
    // round trip above.
    u.ConvertTo(UnitPercent, 0, 0, nullptr);
    EXPECT_TRUE(std::isfinite(u.GetNumber())) << Utf8(s);
    // A null result means the text gave no gradient; otherwise the caller has to free it.
    if (Gradient* g = ParseGradient(s))
      FreeGradient(g);
    FontValue v = FontValue::FromSpec(s);
    // The second reading is compared with the first one's spec, not with the random text, which
    // need not be in the form GetSpec writes.
    EXPECT_EQ(Utf8(FontValue::FromSpec(v.GetSpec()).GetSpec()), Utf8(v.GetSpec()));
  }
}

}  // namespace
