// Update regions, the paint cycle, composition of children and scrolling.
#include "Fixture.h"

using namespace plat;
using namespace uitest;

namespace {

class Paint : public UiTest {};

int g_paints = 0;
RECT g_lastPaint;

// Fills what it is asked to paint with the colour in its user data.
LRESULT Painter(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    g_lastPaint = ps.rcPaint;
    Color c = static_cast<Color>(GetWindowLongPtr(h, GWLP_USERDATA));
    RECT r;
    GetClientRect(h, &r);
    ps.dc->FillRect(Rect(r.left, r.top, r.right, r.bottom), c);  // clipped to the update
    EndPaint(h, ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

void RegisterPainter() {
  WNDCLASS c;
  c.lpfnWndProc = Painter;
  c.lpszClassName = "Painter";
  RegisterClass(c);
}

HWND MakePainter(HWND parent, int x, int y, int w, int h, Color color) {
  uint32_t style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
  HWND hw = CreateWindowEx(0, "Painter", u"", style, x, y, w, h, parent, 0, nullptr);
  SetWindowLongPtr(hw, GWLP_USERDATA, static_cast<intptr_t>(color));
  return hw;
}

Color PixelAt(HWND top, int x, int y) {
  RECT r;
  GetWindowRect(top, &r);
  std::vector<uint32_t> px(static_cast<size_t>(r.Width() * r.Height()));
  CaptureWindowPixels(top, px.data(), r.Width(), r.Height());
  return ColorFromPixel(px[static_cast<size_t>(y * r.Width() + x)]);
}

TEST_F(Paint, InvalidationsBeforeTheNextRetrievalGiveOnePaint) {
  RegisterPainter();
  HWND h = MakePainter(nullptr, 0, 0, 100, 100, Rgb(10, 20, 30));
  Pump();
  g_paints = 0;
  RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
  InvalidateRect(h, &a, false);
  InvalidateRect(h, &b, false);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u));
  EXPECT_EQ(u, (RECT{10, 10, 70, 80}));
  Pump();
  EXPECT_EQ(g_paints, 1);
  EXPECT_EQ(g_lastPaint, (RECT{10, 10, 70, 80}));
  EXPECT_FALSE(GetUpdateRect(h, &u));
  // Validated before the retrieval: no paint at all.
  InvalidateRect(h, &a, false);
  ValidateRect(h, nullptr);
  Pump();
  EXPECT_EQ(g_paints, 1);
}

TEST_F(Paint, ChildrenComposeOverTheirParentInZOrderAndRegion) {
  RegisterPainter();
  HWND top = MakePainter(nullptr, 0, 0, 100, 100, Rgb(255, 0, 0));
  HWND under = MakePainter(top, 10, 10, 40, 40, Rgb(0, 255, 0));
  HWND over = MakePainter(top, 30, 30, 40, 40, Rgb(0, 0, 255));
  SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Pump();
  EXPECT_EQ(PixelAt(top, 5, 5), Rgb(255, 0, 0));
  EXPECT_EQ(PixelAt(top, 15, 15), Rgb(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 35, 35), Rgb(0, 0, 255));  // the later-raised child is on top
  RECT keep{0, 0, 10, 40};
  SetWindowRegion(over, &keep, 1, true);
  EXPECT_EQ(PixelAt(top, 45, 45), Rgb(0, 255, 0));  // cut out of the region
  EXPECT_EQ(PixelAt(top, 35, 45), Rgb(0, 0, 255));
  ShowWindow(under, SW_HIDE);
  Pump();
  EXPECT_EQ(PixelAt(top, 15, 15), Rgb(255, 0, 0));
}

TEST_F(Paint, ScrollingMovesPixelsAndInvalidatesTheUncoveredStrip) {
  RegisterPainter();
  HWND h = MakePainter(nullptr, 0, 0, 100, 100, Rgb(200, 0, 0));
  Pump();
  // Draw a marker row at y = 50 outside the paint cycle.
  std::unique_ptr<DC> dc = GetDC(h);
  ASSERT_TRUE(dc);
  dc->FillRect(Rect(0, 50, 100, 51), ColorBlack);
  dc.reset();
  ReleaseDC(h, nullptr);
  RECT updated;
  ScrollWindowEx(h, 0, -10, nullptr, nullptr, &updated, SW_INVALIDATE);
  EXPECT_EQ(updated, (RECT{0, 90, 100, 100}));
  EXPECT_EQ(PixelAt(h, 5, 40), Rgb(0, 0, 0));
  EXPECT_NE(PixelAt(h, 5, 50), Rgb(0, 0, 0));
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u));
  EXPECT_EQ(u, updated);
}

// Scrolling a part of a window (a windowless list inside a larger window)
// moves only the pending update that lies in that part: an update waiting
// elsewhere in the window is still painted where it is.
TEST_F(Paint, ScrollingAPartMovesOnlyThePendingUpdateInsideIt) {
  RegisterPainter();
  HWND h = MakePainter(nullptr, 0, 0, 100, 100, Rgb(200, 0, 0));
  Pump();
  struct Case {
    const char* what;
    RECT pending;
    const RECT* scroll;
    int32_t dy;
    RECT expected;
  };
  const RECT lower{0, 50, 100, 100};
  const Case cases[] = {
      {"outside the scrolled part", RECT{0, 0, 100, 20}, &lower, 30, RECT{0, 0, 100, 20}},
      {"the whole window, a part scrolled", RECT{0, 0, 100, 100}, &lower, 30, RECT{0, 0, 100, 100}},
      {"wholly inside", RECT{10, 60, 20, 70}, &lower, -10, RECT{10, 50, 20, 60}},
      {"across the edge", RECT{0, 40, 100, 60}, &lower, 10, RECT{0, 40, 100, 70}},
      {"the whole window scrolled", RECT{10, 10, 20, 20}, nullptr, -10, RECT{10, 0, 20, 10}},
      {"moved out of the window", RECT{10, 90, 20, 100}, nullptr, 20, RECT{}},
  };
  for (const Case& c : cases) {
    ValidateRect(h, nullptr);
    InvalidateRect(h, &c.pending, false);
    ScrollWindowEx(h, 0, c.dy, c.scroll, nullptr, nullptr, 0);
    RECT u{};
    GetUpdateRect(h, &u);
    EXPECT_EQ(u, c.expected) << c.what;
  }
}

TEST_F(Paint, HeadlessScreenPictureIsAPngOfTheComposedWindows) {
  RegisterPainter();
  MakePainter(nullptr, 10, 10, 50, 50, Rgb(1, 2, 3));
  Pump();
  std::string path = ::testing::TempDir() + "/screen.png";
  ASSERT_TRUE(WriteScreenPng(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
}

// Draws an XOR band (R2_NOTXORPEN, black pen, no brush) through GetDC.
void XorBand(HWND h, const Rect& r) {
  std::unique_ptr<DC> dc = GetDC(h);
  ASSERT_TRUE(dc);
  dc->SetRop2(Rop2::NotXorPen);
  dc->SelectPen(Pen::Solid(ColorBlack, 1));
  dc->SelectBrush(NullBrush);
  dc->Rectangle(r);
  dc.reset();
  ReleaseDC(h, nullptr);
}

TEST_F(Paint, XorDrawingOfAWindowWithoutClipChildrenShowsAboveItsChildrenAndSurvivesTheirRepaint) {
  RegisterPainter();
  HWND top = MakePainter(nullptr, 0, 0, 100, 100, Rgb(255, 0, 0));
  HWND child = MakePainter(top, 20, 20, 40, 40, Rgb(0, 255, 0));
  Pump();
  Rect band(10, 30, 70, 50);  // its edges cross the parent and the child (20..60)
  XorBand(top, band);
  EXPECT_EQ(PixelAt(top, 10, 40), Rgb(0, 255, 255)) << "the parent's pixel inverted";
  EXPECT_EQ(PixelAt(top, 30, 49), Rgb(255, 0, 255)) << "drawn above the child";
  EXPECT_EQ(PixelAt(top, 40, 30), Rgb(255, 0, 255)) << "drawn above the child";
  EXPECT_EQ(PixelAt(top, 40, 40), Rgb(0, 255, 0)) << "inside the band nothing changes";
  // The child and the parent repaint under the band: it stays.
  InvalidateRect(child, nullptr, true);
  InvalidateRect(top, nullptr, true);
  RedrawWindowNow(top);
  Pump();
  EXPECT_EQ(PixelAt(top, 40, 30), Rgb(255, 0, 255));
  EXPECT_EQ(PixelAt(top, 10, 40), Rgb(0, 255, 255));
  // Drawn again, it is gone exactly.
  XorBand(top, band);
  EXPECT_EQ(PixelAt(top, 40, 30), Rgb(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 10, 40), Rgb(255, 0, 0));
  // Clipping the children again drops the layer with what is on it.
  XorBand(top, band);
  EXPECT_EQ(PixelAt(top, 40, 30), Rgb(255, 0, 255));
  SetWindowLongPtr(top, GWL_STYLE, GetWindowLongPtr(top, GWL_STYLE) | WS_CLIPCHILDREN);
  EXPECT_EQ(PixelAt(top, 40, 30), Rgb(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 10, 40), Rgb(255, 0, 0));
  // With WS_CLIPCHILDREN GetDC draws under the children.
  XorBand(top, band);
  EXPECT_EQ(PixelAt(top, 40, 30), Rgb(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 10, 40), Rgb(0, 255, 255));
}

}  // namespace
