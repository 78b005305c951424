// Colour texts, the scheme rules and gradients, pixel by pixel.
#include <gtest/gtest.h>

#include "platform/gfx/DC.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "Canvas.h"

namespace {

// Checks the colour arithmetic from the bottom up: rounding, colour texts, the rules of the three
// schemes, then gradients painted on a Canvas and read back pixel by pixel. Expected gradient and
// mixed colours are computed with the same MulDiv and BlendColors, so the MulDiv test has to hold
// before the gradient results mean much. The schemes are shared state that outlives a test, so
// tests that read or change them run in a fixture that sets them up again.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesZeroDivisors) {
  // 7*2/-3 is -4.67 and rounds to -5. A zero divisor and a result beyond 32 bits both give -1,
  // which is also the true result of -1*1/2, so -1 alone does not tell a caller that the call
  // failed.
  const struct {
    int32_t a, b, c, r;
  } cases[] = {{1, 1, 2, 1}, {-1, 1, 2, -1}, {3, 1, 2, 2}, {100, 5, 100, 5}, {7, 2, -3, -5}, {1, 1, 0, -1}, {0x7FFFFFFF, 2, 1, -1}};
  for (auto c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Color, ParsesAndFormatsColourTexts) {
  // The text runs red, green, blue while ColorRef keeps red in the low byte, so #0080ff becomes
  // 0xFF8000. Digits after the sixth are ignored, but a missing # or too few digits gives NoColor.
  const struct {
    const char16_t* text;
    ColorRef value;
  } cases[] = {
      {u"#FF0000", 0x0000FF}, {u"#ff0000", 0x0000FF}, {u"#ff000012", 0x0000FF}, {u"ff0000", NoColor},
      {u"", NoColor},         {u"#12345", NoColor},   {u"#gg0000", NoColor},   {u"#0080ff", 0xFF8000},
  };
  for (auto c : cases)
    EXPECT_EQ(ParseColor(String(c.text)), c.value) << Utf8(String(c.text));
  EXPECT_EQ(Utf8(FormatColor(NoColor)), "");
  EXPECT_EQ(Utf8(FormatColor(0x0000FF)), "#ff0000");
}

TEST(Color, RuleListsHoldNinetyEightAndOneHundredThreeRules) {
  EXPECT_EQ(GetColorSchemeRules(0).size(), 98u);
  EXPECT_EQ(GetColorSchemeRules(2).size(), 98u);
  EXPECT_EQ(GetColorSchemeRules(1).size(), 103u);
  // Names match whatever their case. An unknown name gives 103, one past the last index found
  // here, and not a negative number.
  EXPECT_EQ(FindColorName(u"highlight"), 4);
  EXPECT_EQ(FindColorName(u"SignatureLine"), 102);
  EXPECT_EQ(FindColorName(u"NoSuchColour"), 103);
}

class SchemeTest : public testing::Test {
protected:
  // Set up before and after, so that overrides stored by one test reach neither the next one nor
  // tests outside this fixture.
  void SetUp() override { InitColorSchemes(); }
  void TearDown() override { InitColorSchemes(); }
};

TEST_F(SchemeTest, NoneAndMissingRulesReadWhite) {
  for (int scheme = 0; scheme < 3; ++scheme)
    EXPECT_EQ(GetColorSchemeColor(scheme, 0), 0xFFFFFFu);
  for (const char16_t* name : {u"ComboboxArrow", u"ComboboxArrowDisabled", u"ComboboxBackgroundDisabled", u"TooltipText"}) {
    EXPECT_EQ(GetColorSchemeColor(0, FindColorName(name)), 0xFFFFFFu);
    EXPECT_EQ(GetColorSchemeColor(2, FindColorName(name)), 0xFFFFFFu);
  }
  // A scheme number out of range reads white too.
  EXPECT_EQ(GetColorSchemeColor(7, 1), 0xFFFFFFu);
}

TEST_F(SchemeTest, TheGrayscaleSchemeIsGrayAndMapsRedToGray76) {
  for (int i = 0; i < ColorNameCount; ++i) {
    ColorRef c = GetColorSchemeColor(2, i);
    EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF) << i;
    EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF) << i;
  }
  // 0x4C is 76 in all three channels; the desktop scheme below passes the colour through
  // unchanged.
  EXPECT_EQ(MapColorToScheme(2, 0x0000FF), 0x4C4C4Cu);
  EXPECT_EQ(MapColorToScheme(1, 0x0000FF), 0x0000FFu);
}

TEST_F(SchemeTest, ReferencesAndMixesFollowTheirSources) {
  // Desktop: PushbuttonRolloverFlatBorder = PushbuttonRolloverFlat 50 % toward black.
  ColorRef flat = GetColorSchemeColor(1, FindColorName(u"PushbuttonRolloverFlat"));
  EXPECT_EQ(GetColorSchemeColor(1, FindColorName(u"PushbuttonRolloverFlatBorder")), BlendColors(flat, 0, 50));
  EXPECT_EQ(GetColorSchemeColor(0, FindColorName(u"StaticBorderDisabled")), 0xBFC3C4u);  // #c4c3bf
}

TEST_F(SchemeTest, AHighlightOverrideReachesItsDerivedColoursAndSurvivesInvalidationButNotClearing) {
  const ColorRef green = 0x00FF00;
  const int highlight = FindColorName(u"Highlight");
  StoreSchemeColor(1, highlight, green);
  // Derived colours are worked out again from the override only after this call, which must
  // therefore come between the store and the reads.
  InvalidateColorScheme(1);
  EXPECT_EQ(GetColorSchemeColor(1, highlight), green);
  EXPECT_EQ(GetColorSchemeColor(1, FindColorName(u"PushbuttonHilite")), green);
  EXPECT_EQ(GetColorSchemeColor(1, FindColorName(u"PushbuttonRollover")), green);
  EXPECT_EQ(GetColorSchemeColor(1, FindColorName(u"ComboboxBackgroundSel")), green);
  ColorRef border = GetColorSchemeColor(1, FindColorName(u"EntryfieldBorder"));
  // The border is read after the override, so the expected mix uses the same sources as the rule.
  EXPECT_EQ(GetColorSchemeColor(1, FindColorName(u"EntryfieldBorderHot")), BlendColors(green, border, 25));
  ClearColorSchemeOverrides(1);
  EXPECT_EQ(GetColorSchemeColor(1, highlight), 0x94D2FFu);
}

TEST_F(SchemeTest, ChangesRepaintThroughTheInstalledHook) {
  // Static, so the hook can count without a capture; set back to 0 because it keeps its value when
  // the test is repeated in one process.
  static int repaints = 0;
  repaints = 0;
  SetColorSchemeRepaintHook([] { ++repaints; });
  StoreSchemeColor(1, 4, 0x123456);
  InvalidateColorScheme(1);
  StoreSchemeColor(5, 4, 0x123456);  // no such scheme: ignored
  // The store into scheme 1 and its invalidation count, the store into scheme 5 does not.
  EXPECT_EQ(repaints, 2);
  // The hook is shared state as well and would otherwise stay installed for later tests.
  SetColorSchemeRepaintHook(nullptr);
}

TEST(Gradient, ParsesGradientTextsAndRefusesOthers) {
  // The form is @angle, then stops of position, start colour and end colour. The caller owns the
  // result and gives it back with FreeGradient.
  Gradient* g = ParseGradient(u"@0;100,#f7f7f7,#bfbfa6");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->angle, 0);
  ASSERT_EQ(g->stops.size(), 1u);
  EXPECT_EQ(g->stops[0].position, 100);
  EXPECT_FALSE(g->stops[0].pixels);
  EXPECT_EQ(g->stops[0].start, 0xF7F7F7u);
  FreeGradient(g);
  // Blanks around the parts are allowed, and the closing semicolon adds no stop.
  g = ParseGradient(u"@ 90 ; 20px,#000000,#ffffff ; bad ; 50,#ffffff,#000000;");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->angle, 90);
  ASSERT_EQ(g->stops.size(), 2u);  // the stop without three parts is skipped
  EXPECT_TRUE(g->stops[0].pixels);
  EXPECT_EQ(g->stops[0].position, 20);
  EXPECT_EQ(g->stops[1].position, 50);
  FreeGradient(g);
  // Without a stop or without the leading @ there is no gradient at all, so nothing needs freeing.
  EXPECT_EQ(ParseGradient(u"@90"), nullptr);
  EXPECT_EQ(ParseGradient(u"@90;"), nullptr);
  EXPECT_EQ(ParseGradient(u"0;100,#000000,#ffffff"), nullptr);
  EXPECT_EQ(Utf8(FormatGradient(nullptr)), "");
}

TEST(Gradient, AngleNinetyWithOneStopAtHalfPaintsTheLeftHalfAndFillsTheRest) {
  for (ColorRef fill : {ColorRef(0x0000FF), NoColor, NoBlend}) {
    Canvas c(200, 50, true);
    Gradient* g = ParseGradient(u"@90;50,#000000,#ffffff");
    PaintGradient(*c.dc, plat::Rect{0, 0, 200, 50}, *g, fill);
    FreeGradient(g);
    EXPECT_EQ(c.At(0, 10), 0u);
    // Column k of the 100-pixel band: t = MulDiv(100, k, 101).
    ColorRef at50 = BlendColors(0, 0xFFFFFF, uint32_t(MulDiv(100, 50, 101)));
    EXPECT_EQ(c.At(50, 49), at50);
    // MulDiv(100, 99, 101) is 98, so the band's last column stops just short of the end colour.
    EXPECT_EQ(c.At(99, 0), BlendColors(0, 0xFFFFFF, uint32_t(MulDiv(100, 99, 101))));
    // NoColor and NoBlend leave the rest unpainted, so the white of the canvas shows there.
    ColorRef right = fill == NoColor || fill == NoBlend ? 0xFFFFFF : fill;
    EXPECT_EQ(c.At(100, 0), right);
    EXPECT_EQ(c.At(199, 49), right);
  }
}

TEST(Gradient, PixelStopsThenAFullPercentageBandIsCutAtTheFarEdge) {
  Canvas c(40, 60, true);
  // The first band takes rows 0 to 19. The second is a full 60 rows high and would run to row 79,
  // so it covers everything down to row 59 and the green fill never appears.
  Gradient* g = ParseGradient(u"@0;20px,#ff0000,#ff0000;100,#0000ff,#0000ff");
  PaintGradient(*c.dc, plat::Rect{0, 0, 40, 60}, *g, 0x00FF00);
  FreeGradient(g);
  EXPECT_EQ(c.At(5, 0), 0x0000FFu);
  EXPECT_EQ(c.At(5, 19), 0x0000FFu);
  EXPECT_EQ(c.At(5, 20), 0xFF0000u);
  EXPECT_EQ(c.At(5, 59), 0xFF0000u);  // cut at the bottom: no fill row
}

TEST(Gradient, WithoutShadingABandIsOneFlatHalfwayColour) {
  Canvas c(30, 30, false);
  Gradient* g = ParseGradient(u"@90;100,#aa6010,#cf7514");
  PaintGradient(*c.dc, plat::Rect{0, 0, 30, 30}, *g, 0xFFFFFF);
  FreeGradient(g);
  // Without shading the start and end colours are mixed once at 50 percent, and the columns at
  // both edges and in the middle must all show that mix.
  ColorRef half = BlendColors(ParseColor(u"#aa6010"), ParseColor(u"#cf7514"), 50);
  for (int x : {0, 15, 29})
    EXPECT_EQ(c.At(x, 7), half);
}

TEST(Gradient, AngleOneEightySwapsEachStopsColours) {
  Canvas c(10, 101, true);
  Gradient* g = ParseGradient(u"@180;100,#000000,#ffffff");
  PaintGradient(*c.dc, plat::Rect{0, 0, 10, 101}, *g, NoColor);
  FreeGradient(g);
  // Row 0 is the start of the band, where t is 0 and the first colour shows; after the swap that
  // is #ffffff.
  EXPECT_EQ(c.At(3, 0), 0xFFFFFFu);
}

}  // namespace
