// Fonts and text: face aliases, metrics, measurement and DrawText's rules.
// Expectations are computed from the layer's own metrics, so they hold for
// any version of the DejaVu faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/gfx/DC.h"

using namespace plat;

::testing::AssertionResult MatchesGolden(const Bitmap& actual, const char* name);

namespace {
struct TextCanvas {
  std::shared_ptr<Bitmap> bmp = Bitmap::Create(200, 100);
  std::unique_ptr<DC> dc = DC::ForBitmap(bmp);
  TextCanvas(const Font& f = Font::FromPoints(u"Verdana", 8)) {
    dc->FillRect({0, 0, 200, 100}, ColorWhite);
    dc->SelectFont(f);
  }
  int32_t Width(std::u16string_view s) { return dc->GetTextExtent(s).cx; }
  int32_t LineHeight() { return dc->GetTextMetrics().height; }
  Rect Calc(std::u16string_view s, uint32_t fmt, int32_t width = 0) {
    Rect r{0, 0, width, 0};
    dc->DrawText(s, r, fmt | DtCalcRect);
    return r;
  }
};
}  // namespace

TEST(GfxText, FaceAliasesResolveToDejaVu) {
  struct Case {
    const char16_t* face;
    const char* family;
  } cases[] = {
      {u"Verdana", "DejaVu Sans"},          {u"Tahoma", "DejaVu Sans"},
      {u"Arial", "DejaVu Sans"},            {u"MS Sans Serif", "DejaVu Sans"},
      {u"Times New Roman", "DejaVu Serif"}, {u"Courier New", "DejaVu Sans Mono"},
      {u"Lucida Console", "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    Font f = Font::FromPoints(c.face, 8);
    EXPECT_EQ(f.ResolvedFamily(), c.family) << c.family;
  }
  std::vector<std::string> fams = FontFamilies();
  EXPECT_NE(std::find(fams.begin(), fams.end(), "DejaVu Sans"), fams.end());
  EXPECT_TRUE(std::is_sorted(fams.begin(), fams.end()));
}

TEST(GfxText, PointSizesBecomeCharacterHeights) {
  EXPECT_EQ(FontHeightFromPoints(8), -11);
  EXPECT_EQ(FontHeightFromPoints(7), -9);
  EXPECT_EQ(FontHeightFromPoints(12), -16);
  EXPECT_EQ(FontHeightFromPoints(10, 300), -42);
}

TEST(GfxText, MetricsAreConsistent) {
  for (int32_t h : {-9, -11, -16, -32}) {
    LogFont lf;
    lf.face = u"Verdana";
    lf.height = h;
    const TextMetrics& tm = Font::Create(lf).Metrics();
    EXPECT_EQ(tm.height, tm.ascent + tm.descent) << h;
    EXPECT_GE(tm.height, -h) << h;
    EXPECT_EQ(tm.internalLeading, tm.height + h) << h;
    EXPECT_GT(tm.aveCharWidth, 0) << h;
    EXPECT_GE(Font::Create(lf).MaxCharWidth(), tm.aveCharWidth) << h;
  }
  // A positive height asks for the cell height.
  LogFont cell;
  cell.face = u"Tahoma";
  cell.height = 20;
  EXPECT_NEAR(Font::Create(cell).Metrics().height, 20, 1);
  LogFont bold;
  bold.face = u"Verdana";
  bold.height = -11;
  bold.weight = FontWeightBold;
  EXPECT_EQ(Font::Create(bold).Metrics().weight, 700);
}

// The widest character is the widest of the printable ASCII characters, each
// measured alone as a one-character text, in every face, size, weight and
// style the tests and the default font use.
TEST(GfxText, WidestCharacterIsTheWidestSingleCharacterText) {
  // Height, width, weight, italic, underline, strike-out, face.
  const LogFont cases[] = {
      {-11, 0, FontWeightNormal, false, false, false, u"MS Sans Serif"},
      {-11, 0, 0, false, false, false, u"Verdana"},
      {-9, 0, FontWeightBold, false, false, false, u"Verdana"},
      {-32, 0, 0, true, false, false, u"Verdana"},
      {-12, 0, FontWeightBold, false, false, false, u"DejaVu Sans"},
      {20, 0, 0, false, false, false, u"Tahoma"},
      {-16, 0, 0, true, true, false, u"Arial"},
      {-13, 0, 0, false, false, false, u"Times New Roman"},
      {-21, 0, FontWeightBold, true, false, true, u"Times New Roman"},
      {-13, 0, 0, false, false, false, u"Courier New"},
      {-11, 0, FontWeightBold, false, false, false, u"Lucida Console"},
      {-15, 0, 0, false, false, false, u"No Such Face"},
      {0, 0, FontWeightLight, false, false, false, u"Verdana"},
      {-200, 0, 0, false, false, false, u"Verdana"},
  };
  for (const LogFont& lf : cases) {
    Font f = Font::Create(lf);
    TextCanvas canvas(f);
    int32_t widest = 0;
    std::u16string one(1, u' ');
    for (char16_t ch = 0x21; ch < 0x7F; ++ch) {
      one[0] = ch;
      widest = std::max(widest, canvas.Width(one));
    }
    EXPECT_EQ(f.MaxCharWidth(), widest) << "case " << (&lf - cases);
  }
}

TEST(GfxText, EqualDescriptionsShareOneFont) {
  LogFont lf;
  lf.face = u"Courier New";
  lf.height = -13;
  lf.italic = true;
  Font a = Font::Create(lf);
  Font b = Font::Create(lf);
  EXPECT_EQ(a.Resolved(), b.Resolved());
  lf.italic = false;
  EXPECT_NE(Font::Create(lf).Resolved(), a.Resolved());
  LogFont longFace;
  longFace.face = std::u16string(40, u'x');
  EXPECT_EQ(Font::Create(longFace).Description().face.size(), 31u);
}

TEST(GfxText, ExtentsAndCaretPositions) {
  TextCanvas c;
  EXPECT_EQ(c.dc->GetTextExtent(u""), Size(0, c.LineHeight()));
  std::vector<int32_t> pos;
  int32_t fit = -1;
  Size ext = c.dc->GetTextExtentEx(u"Hello, world", -1, &fit, &pos);
  ASSERT_EQ(pos.size(), 12u);
  EXPECT_EQ(fit, 12);
  EXPECT_EQ(ext.cx, pos.back());
  EXPECT_EQ(ext.cx, c.Width(u"Hello, world"));
  EXPECT_TRUE(std::is_sorted(pos.begin(), pos.end()));
  EXPECT_EQ(pos[4], c.Width(u"Hello"));
  c.dc->GetTextExtentEx(u"Hello, world", pos[4], &fit, nullptr);
  EXPECT_EQ(fit, 5);
  c.dc->GetTextExtentEx(u"Hello", 0, &fit, nullptr);
  EXPECT_EQ(fit, 0);
  // Both halves of a surrogate pair stand at the end of their character.
  c.dc->GetTextExtentEx(u"a\U0001F600b", -1, nullptr, &pos);
  ASSERT_EQ(pos.size(), 4u);
  EXPECT_EQ(pos[1], pos[2]);
  EXPECT_GT(pos[3], pos[2]);
}

TEST(GfxText, MonospaceAliasHasEqualAdvances) {
  TextCanvas c(Font::FromPoints(u"Courier New", 10));
  EXPECT_EQ(c.Width(u"iiii"), c.Width(u"WWWW"));
  EXPECT_EQ(c.Width(u"iiii"), 4 * c.Width(u"i"));
}

TEST(GfxText, DrawTextPrefixes) {
  TextCanvas c;
  struct Case {
    const char16_t* text;
    uint32_t fmt;
    const char16_t* measuredAs;
  } cases[] = {
      {u"&File", DtSingleLine, u"File"},
      {u"Save && Exit", DtSingleLine, u"Save & Exit"},
      {u"Save && Exit", DtSingleLine | DtNoPrefix, u"Save && Exit"},
      {u"trailing&", DtSingleLine, u"trailing"},
      {u"a\tb", DtSingleLine | DtExpandTabs, u"a       b"},
  };
  for (const Case& k : cases) {
    Rect r = c.Calc(k.text, k.fmt);
    EXPECT_EQ(r.Width(), c.Width(k.measuredAs)) << static_cast<int>(k.fmt);
    EXPECT_EQ(r.Height(), c.LineHeight());
  }
}

TEST(GfxText, TabStopSizeComesFromTheFormat) {
  // The size's bits are not flags then, so the text is drawn, not measured.
  TextCanvas tabbed, spaced;
  Rect r{0, 0, 200, 40};
  tabbed.dc->DrawText(u"a\tb", r, DtSingleLine | DtExpandTabs | DtTabStop | (4u << 8));
  spaced.dc->DrawText(u"a   b", r, DtSingleLine);
  int differing = 0, inked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      differing += tabbed.bmp->GetPixel(x, y) != spaced.bmp->GetPixel(x, y);
      inked += spaced.bmp->GetColor(x, y) != ColorWhite;
    }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(differing, 0);
  // Eight-column tabs put the "b" elsewhere.
  TextCanvas eight;
  eight.dc->DrawText(u"a\tb", r, DtSingleLine | DtExpandTabs);
  differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) differing += eight.bmp->GetPixel(x, y) != spaced.bmp->GetPixel(x, y);
  EXPECT_GT(differing, 0);
}

TEST(GfxText, DrawTextLinesAndWordBreaks) {
  TextCanvas c;
  int32_t lh = c.LineHeight();
  EXPECT_EQ(c.Calc(u"one\ntwo\r\nthree", 0).Height(), 3 * lh);
  EXPECT_EQ(c.Calc(u"one\ntwo\r\nthree", 0).Width(), c.Width(u"three"));
  EXPECT_EQ(c.Calc(u"one\ntwo", DtSingleLine).Height(), lh);
  EXPECT_EQ(c.Calc(u"line\n", 0).Height(), lh);  // a final break adds no line

  int32_t twoWords = std::max(c.Width(u"alpha beta"), c.Width(u"gamma delta"));
  Rect r = c.Calc(u"alpha beta gamma delta", DtWordBreak, twoWords);
  EXPECT_EQ(r.Height(), 2 * lh);
  EXPECT_EQ(r.Width(), twoWords);
  // One pixel less and the second word of the wider pair moves down.
  EXPECT_EQ(c.Calc(u"alpha beta gamma delta", DtWordBreak, twoWords - 1).Height(), 3 * lh);

  // A word wider than the line overflows, unless edit-control rules break it.
  int32_t narrow = c.Width(u"abc");
  Rect over = c.Calc(u"abcdefghij xy", DtWordBreak, narrow);
  EXPECT_EQ(over.Height(), 2 * lh);
  EXPECT_EQ(over.Width(), c.Width(u"abcdefghij"));
  Rect edit = c.Calc(u"abcdefghij", DtWordBreak | DtEditControl, narrow);
  EXPECT_GE(edit.Height(), 3 * lh);
  EXPECT_LE(edit.Width(), narrow);
}

TEST(GfxText, EllipsesFitTheRectangle) {
  TextCanvas c;
  std::u16string longText = u"The quick brown fox jumps over the lazy dog";
  int32_t maxW = c.Width(u"The quick brown");
  for (uint32_t style : {DtEndEllipsis, DtWordEllipsis, DtPathEllipsis}) {
    Rect r = c.Calc(longText, DtSingleLine | style, maxW);
    EXPECT_LE(r.Width(), maxW) << style;
    EXPECT_GT(r.Width(), c.Width(u"...")) << style;
  }
  Rect fits = c.Calc(u"short", DtSingleLine | DtEndEllipsis, maxW);
  EXPECT_EQ(fits.Width(), c.Width(u"short"));
  // A path keeps its last part.
  int32_t pathW = c.Width(u"C:\\...\\file.txt");
  Rect path = c.Calc(u"C:\\Program Files\\Morvane\\Samples\\file.txt", DtSingleLine | DtPathEllipsis, pathW);
  EXPECT_LE(path.Width(), pathW);
  EXPECT_GE(path.Width(), c.Width(u"...\\file.txt"));
}

TEST(GfxText, DrawTextAnswersTheHeightAndPlacesSingleLines) {
  TextCanvas c;
  int32_t lh = c.LineHeight();
  Rect r{0, 0, 200, 40};
  EXPECT_EQ(c.dc->DrawText(u"Top", r, DtSingleLine), lh);
  EXPECT_EQ(c.dc->DrawText(u"Mid", r, DtSingleLine | DtVCenter), (40 - lh) / 2 + lh);
  EXPECT_EQ(c.dc->DrawText(u"Low", r, DtSingleLine | DtBottom), 40);
  // Text is clipped to the rectangle unless DtNoClip.
  TextCanvas d;
  Rect small{0, 0, 5, 5};
  d.dc->SetBkMode(BkMode::Transparent);
  d.dc->DrawText(u"WWWW", small, DtSingleLine);
  for (int y = 0; y < 100; ++y)
    for (int x = 5; x < 200; ++x) ASSERT_EQ(d.bmp->GetColor(x, y), ColorWhite) << x << "," << y;
}

TEST(GfxText, TextOutAlignment) {
  TextCanvas c;
  const TextMetrics tm = c.dc->GetTextMetrics();
  int32_t w = c.Width(u"Mg");
  c.dc->SetBkColor(0x00FF00);  // opaque background shows where the text box went
  struct Case {
    uint32_t align;
    Rect box;
  } cases[] = {
      {TaLeft | TaTop, Rect::FromSize(50, 50, w, tm.height)},
      {TaRight | TaTop, Rect::FromSize(50 - w, 50, w, tm.height)},
      {TaCenter | TaBottom, Rect::FromSize(50 - w / 2, 50 - tm.height, w, tm.height)},
      {TaLeft | TaBaseline, Rect::FromSize(50, 50 - tm.ascent, w, tm.height)},
  };
  for (const Case& k : cases) {
    TextCanvas t;
    t.dc->SetBkColor(0x00FF00);
    t.dc->SetTextColor(0x00FF00);
    t.dc->SetTextAlign(k.align);
    ASSERT_TRUE(t.dc->TextOut(50, 50, u"Mg"));
    Rect found;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if (t.bmp->GetColor(x, y) != ColorWhite) found = found.Union({x, y, x + 1, y + 1});
    EXPECT_EQ(found, k.box) << k.align;
  }
  // Updating the current position moves it past the text.
  TextCanvas u;
  u.dc->SetTextAlign(TaUpdateCP);
  u.dc->MoveTo({10, 10});
  u.dc->TextOut(0, 0, u"Mg");
  EXPECT_EQ(u.dc->CurrentPosition(), Point(10 + w, 10));
}

TEST(GfxGolden, Text) {
  auto bmp = Bitmap::Create(160, 96);
  auto dc = DC::ForBitmap(bmp);
  dc->FillRect({0, 0, 160, 96}, ColorWhite);
  dc->SelectFont(Font::FromPoints(u"Verdana", 8));
  dc->SetBkMode(BkMode::Transparent);
  dc->TextOut(2, 2, u"Verdana 8pt");
  dc->SelectFont(Font::FromPoints(u"Tahoma", 10, FontWeightBold));
  dc->SetTextColor(0xA00000);
  dc->TextOut(80, 2, u"Bold");
  dc->SelectFont(Font::FromPoints(u"Times New Roman", 10, FontWeightNormal, true, true));
  dc->SetTextColor(0x006000);
  dc->TextOut(116, 2, u"Italic");
  dc->SelectFont(Font::FromPoints(u"Verdana", 8));
  dc->SetTextColor(ColorBlack);
  Rect boxes[] = {{2, 20, 78, 36}, {82, 20, 158, 36}};
  for (const Rect& b : boxes) dc->FrameRect(b, Brush::Solid(0xC0C0C0));
  Rect r = boxes[0];
  dc->DrawText(u"&Centre", r, DtSingleLine | DtCenter | DtVCenter);
  r = boxes[1];
  dc->DrawText(u"An ellipsis cuts this", r, DtSingleLine | DtVCenter | DtEndEllipsis);
  Rect para{2, 40, 100, 94};
  dc->FrameRect(para, Brush::Solid(0xC0C0C0));
  dc->DrawText(u"Words wrap inside the frame, right aligned.", para, DtWordBreak | DtRight);
  dc->SelectFont(Font::FromPoints(u"Courier New", 9));
  dc->SetBkMode(BkMode::Opaque);
  dc->SetBkColor(0xFFE0C0);
  dc->TextOut(104, 44, u"mono");
  dc->SetTextColor(ColorWhite);
  dc->SetBkColor(0x800000);
  Rect opaque{104, 64, 156, 80};
  dc->ExtTextOut(106, 65, EtoOpaque | EtoClipped, &opaque, u"clipped text");
  EXPECT_TRUE(MatchesGolden(*bmp, "text"));
}

TEST(GfxText, ThreadsDrawTextOnTheirOwnContexts) {
  // Each thread draws into its own bitmap; the shared text engine must give
  // every one the picture a lone thread draws.
  auto draw = [](std::shared_ptr<Bitmap> bmp) {
    auto dc = DC::ForBitmap(bmp);
    dc->FillRect({0, 0, bmp->Width(), bmp->Height()}, ColorWhite);
    dc->SelectFont(Font::FromPoints(u"Verdana", 9));
    for (int i = 0; i < 200; ++i) {
      dc->TextOut((i * 17) % 150, (i * 7) % 80, u"thread text");
      Rect r{0, 0, 60, 40};
      dc->DrawText(u"wrapped words here", r, DtWordBreak);
    }
  };
  auto alone = Bitmap::Create(200, 100);
  draw(alone);
  std::vector<std::shared_ptr<Bitmap>> bmps;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) bmps.push_back(Bitmap::Create(200, 100));
  for (int t = 0; t < 4; ++t) threads.emplace_back(draw, bmps[size_t(t)]);
  for (std::thread& th : threads) th.join();
  for (const auto& b : bmps)
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) ASSERT_EQ(b->GetPixel(x, y), alone->GetPixel(x, y)) << x << "," << y;
}

// Measurements are remembered per font: a text measured in one font and
// then in another answers each font's own positions, and so does the same
// text asked again after others, or after its font was let go and made anew.
TEST(GfxText, RememberedPositionsBelongToTheirFontAndText) {
  const std::u16string text = u"Keeps the orders of the day";
  auto positions = [&](const Font& f, std::u16string_view s) {
    TextCanvas c(f);
    std::vector<int32_t> pos;
    c.dc->GetTextExtentEx(s, -1, nullptr, &pos);
    return pos;
  };
  const std::vector<int32_t> small = positions(Font::FromPoints(u"Verdana", 8), text);
  const std::vector<int32_t> large = positions(Font::FromPoints(u"Verdana", 16), text);
  ASSERT_EQ(small.size(), text.size());
  ASSERT_EQ(large.size(), text.size());
  EXPECT_GT(large.back(), small.back());
  EXPECT_EQ(positions(Font::FromPoints(u"Verdana", 8), u"Prints a report").size(), 15u);
  EXPECT_EQ(positions(Font::FromPoints(u"Verdana", 8), text), small);
  EXPECT_EQ(positions(Font::FromPoints(u"Verdana", 16), text), large);
  // A paragraph broken at two widths, measured once and then from memory.
  TextCanvas c(Font::FromPoints(u"Verdana", 8));
  const Rect wide = c.Calc(text, DtWordBreak, small.back());
  const Rect narrow = c.Calc(text, DtWordBreak, small.back() / 2);
  EXPECT_EQ(wide.Height(), c.LineHeight());
  EXPECT_GT(narrow.Height(), c.LineHeight());
  EXPECT_EQ(c.Calc(text, DtWordBreak, small.back()).Height(), wide.Height());
  EXPECT_EQ(c.Calc(text, DtWordBreak, small.back() / 2).Height(), narrow.Height());
}

// A font's layout keeps the text it last held: a text measured and then
// drawn, or drawn again, is laid out once. What is drawn must still be only
// what was asked: the same text with its mnemonic underlined, then without,
// then measured, then underlined again, each draws as it did the first time.
TEST(GfxText, TheSameTextDrawsTheSameWhateverWasDrawnBefore) {
  const Font font = Font::FromPoints(u"Verdana", 8);
  auto draw = [&](const char16_t* text, uint32_t fmt) {
    TextCanvas c(font);
    Rect r{0, 0, 200, 40};
    c.dc->DrawText(text, r, DtSingleLine | fmt);
    return c.bmp;
  };
  auto same = [](const Bitmap& a, const Bitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
  };
  struct Case {
    const char16_t* text;
    uint32_t fmt;
  } cases[] = {{u"&Save", 0}, {u"Save", 0}, {u"Sa&ve", 0}, {u"&Save", DtNoPrefix}};
  std::vector<std::shared_ptr<Bitmap>> first;
  for (const Case& k : cases) first.push_back(draw(k.text, k.fmt));
  // The mnemonic shows: underlined, the text differs from the plain one.
  EXPECT_FALSE(same(*first[0], *first[1]));
  EXPECT_FALSE(same(*first[0], *first[2]));
  EXPECT_FALSE(same(*first[1], *first[2]));
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      TextCanvas measure(font);
      measure.Width(u"Save");
      EXPECT_TRUE(same(*draw(cases[i].text, cases[i].fmt), *first[i])) << i << " round " << round;
    }
    for (size_t i = std::size(cases); i-- > 0;)
      EXPECT_TRUE(same(*draw(cases[i].text, cases[i].fmt), *first[i])) << i << " backwards, round " << round;
  }
}
