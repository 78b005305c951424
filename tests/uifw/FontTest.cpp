// Fonts: their texts, the logical font they build, the script properties
// and the shared handle cache.
#include <gtest/gtest.h>

#include "system/DT_Event.h"
#include "ui/DT_UI_Font.h"
#include "values/DT_Var.h"

namespace {

// Follows a font from its semicolon-separated text to a platform handle. The text is split into
// parts, the parts build a logical font, and equal logical fonts meet in a counted handle cache
// that outlives a single test, so handle counts are compared with a starting value. Script puts
// take another way in: they change one part and announce it through an event, which is why the
// fixture starts the event system first. The last tests use the metrics of the built font to
// convert units.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

class FontTest : public testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
  }
  void TearDown() override { TermEvents(); }
};

TEST_F(FontTest, FontTextsSplitIntoFivePartsAndDropTrailingSeparators) {
  const struct {
    const char16_t* spec;
    const char* face;
    const char* size;
    const char* weight;
    const char* back;
  } cases[] = {
      {u"Verdana;7pt", "Verdana", "7pt", "", "Verdana;7pt"},
      {u";;bold", "", "", "bold", ";;bold"},
      {u" Arial ; 12px ; ; italic ;", "Arial", "12px", "", "Arial;12px;;italic"},
      {u"", "", "", "", ""},
  };
  // Parts are trimmed and trailing empty ones go, but an empty part in the middle stays: " Arial ;
  // 12px ; ; italic ;" comes back as "Arial;12px;;italic", since italic must remain the fourth
  // part. No spec here names a colour, so GetColor returns the default passed in.
  for (auto c : cases) {
    Ref<Font> f = Font::FromSpec(String(c.spec));
    EXPECT_EQ(Utf8(f->GetFace()), c.face);
    EXPECT_EQ(Utf8(f->GetSize()), c.size);
    EXPECT_EQ(Utf8(f->GetWeight()), c.weight);
    EXPECT_EQ(Utf8(f->GetSpec()), c.back);
    EXPECT_EQ(f->GetColor(0x123456), 0x123456u);
  }
}

TEST_F(FontTest, LogicalFontsTakeHeightWeightAndStyleFromTheTexts) {
  const struct {
    const char16_t* spec;
    int32_t height, weight;
    uint8_t italic, underline, strike;
  } cases[] = {
      {u"Verdana;7pt", -9, 0, 0, 0, 0},
      {u";;bold", 0, 700, 0, 0, 0},
      {u";12;Bold", -12, 700, 0, 0, 0},
      {u";;Normal", 0, 400, 0, 0, 0},
      {u";;regular", 0, 400, 0, 0, 0},
      {u";;heavy", 0, 0, 0, 0, 0},
      {u";;;italic|underline", 0, 0, 1, 1, 0},
      {u";;;italics", 0, 0, 0, 0, 0},
      {u";;; Strikeout ", 0, 0, 0, 0, 1},
  };
  // At 96 dpi 7pt is 9.33 px, cut to 9 and stored negative; a bare 12 counts as pixels. Words
  // match whole and in any case, so "heavy" and "italics" leave their fields at 0.
  for (auto c : cases) {
    LogFontW lf;
    ASSERT_TRUE(Font::FromSpec(String(c.spec))->BuildLogFont(lf));
    EXPECT_EQ(lf.lfHeight, c.height) << Utf8(String(c.spec));
    EXPECT_EQ(lf.lfWeight, c.weight) << Utf8(String(c.spec));
    EXPECT_EQ(lf.lfItalic, c.italic);
    EXPECT_EQ(lf.lfUnderline, c.underline);
    EXPECT_EQ(lf.lfStrikeOut, c.strike);
  }
  // The face field holds 32 units including the terminator, so 31 of these 36 letters remain.
  LogFontW lf;
  Font::FromSpec(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij")->BuildLogFont(lf);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
}

TEST_F(FontTest, PropertyPutsFireFontChangedAndSetSpecDoesNot) {
  struct Counter : EventListener {
    int count = 0;
    void OnEvent(EventRecord& r) override {
      if (r.GetName() == u"FontChanged")
        ++count;
    }
  } counter;
  Ref<Font> f(DT_NEW Font());
  f->AddListener(&counter, u"FontChanged", false);
  f->SetSpec(u"Verdana;7pt");
  EXPECT_EQ(counter.count, 0);
  f->PutSize(Var::VarFromInt32(12));
  EXPECT_EQ(counter.count, 1);  // delivered before the put returned
  EXPECT_EQ(Utf8(f->GetSize()), "12px");
  // Colours are written red first but stored with red in the low byte, hence 0x0000FF.
  f->PutColor(Var::VarFromString(u"#ff0000"));
  EXPECT_EQ(Utf8(f->GetColorProperty()), "#ff0000");
  EXPECT_EQ(f->GetColor(0), 0x0000FFu);
  // Without the leading # the text is no colour: the property becomes empty, yet the put still
  // fires the third event.
  f->PutColor(Var::VarFromString(u"ff0000"));
  EXPECT_EQ(Utf8(f->GetColorProperty()), "");
  EXPECT_EQ(counter.count, 3);
  f->RemoveListener(&counter, u"FontChanged");
}

TEST_F(FontTest, TwoEqualFontsShareOneHandleUntilBothReleaseIt) {
  const int32_t before = FontHandleCount();
  Ref<Font> a = Font::FromSpec(u"DejaVu Sans;11px");
  // The trailing separators add only empty parts, so this builds the same logical font as the
  // first spec.
  Ref<Font> b = Font::FromSpec(u"DejaVu Sans;11px;;;");
  FontHandle ha = a->GetHandle();
  EXPECT_EQ(ha, b->GetHandle());
  EXPECT_EQ(FontHandleCount(), before + 1);
  a.Release();
  EXPECT_EQ(FontHandleCount(), before + 1);
  EXPECT_FALSE(FontFromHandle(ha).IsNull());
  b.Release();
  EXPECT_EQ(FontHandleCount(), before);
}

TEST_F(FontTest, TheCacheComparesTheFirstSixteenFaceCharactersExactly) {
  auto record = [](const char16_t* face) {
    LogFontW lf{};
    lf.lfHeight = -10;
    // No terminator is copied; the zeroed record supplies it.
    for (int i = 0; face[i]; ++i)
      lf.lfFaceName[i] = face[i];
    return lf;
  };
  FontHandle a = AcquireFontHandle(record(u"abcdefghijklmnopQRS"));
  FontHandle b = AcquireFontHandle(record(u"abcdefghijklmnopqrs"));
  FontHandle c = AcquireFontHandle(record(u"Abcdefghijklmnopqrs"));
  EXPECT_EQ(a, b);  // differs in case only beyond the sixteenth character
  EXPECT_NE(a, c);
  // a and b are the same handle but were acquired twice, so it has to be released twice.
  for (FontHandle h : {a, b, c})
    ReleaseFontHandle(h);
  ReleaseFontHandle(0);
}

TEST_F(FontTest, CharacterUnitsConvertWithTheFontsMetrics) {
  Ref<Font> f = Font::FromSpec(u"DejaVu Sans;14px");
  const plat::TextMetrics& m = f->GetTextMetrics();
  EXPECT_DOUBLE_EQ(Unit::FromText(u"2cw").ToPixels(0, 0, f.Get()), 2.0 * m.aveCharWidth);
  EXPECT_DOUBLE_EQ(Unit::FromText(u"1ch").ToPixels(0, 0, f.Get()), double(m.height));
  Unit tw = Unit::FromText(u"2cw");
  tw.ConvertTo(UnitTw, 0, 0, f.Get());
  // There are 1440 twips to the inch, so at 96 dpi one pixel is 15 twips.
  EXPECT_DOUBLE_EQ(tw.GetNumber(), 2.0 * m.aveCharWidth * 1440 / GetScreenDpi());
}

TEST_F(FontTest, MetricsComeFromTheBuiltFontAndDefaultsFillEmptyFaceAndSize) {
  Ref<Font> f = Font::FromSpec(u"DejaVu Sans;20px");
  // A negative logical height sets the character height without internal leading, so the full cell
  // comes out taller than 20.
  EXPECT_GT(f->GetTextMetrics().height, 20);
  EXPECT_GT(f->GetTextMetrics().aveCharWidth, 0);
  FontValue v = FontValue::FromSpec(u";12pt;bold");
  v.ApplyDefaults();
  EXPECT_EQ(Utf8(v.face), "Verdana");
  EXPECT_EQ(Utf8(v.size), "12pt");
  EXPECT_EQ(Utf8(v.weight), "bold");
  FontValue empty;
  empty.ApplyDefaults();
  EXPECT_EQ(Utf8(empty.GetSpec()), "Verdana;8pt");
}

}  // namespace
