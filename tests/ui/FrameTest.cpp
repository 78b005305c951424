// The frame our window manager draws: caption, close box, moving and
// sizing; pop-ups that never take activation; translucent windows.
#include "Fixture.h"

using namespace plat;
using namespace uitest;

namespace {

class Frame : public UiTest {};

constexpr uint32_t kFramed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;

TEST_F(Frame, TheCaptionMovesTheWindowAndTheCloseBoxClosesIt) {
  HWND h = MakeTop(100, 100, 300, 200, kFramed);
  Pump();
  RECT before;
  GetWindowRect(h, &before);
  struct Case { int dx, dy; LRESULT hit; } hits[] = {
      {150, 10, HTCAPTION}, {298, 100, HTRIGHT}, {1, 1, HTTOPLEFT}, {150, 100, HTCLIENT}, {287, 12, HTCLOSE}};
  for (const Case& c : hits) {
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MakeLParam(100 + c.dx, 100 + c.dy)), c.hit) << c.dx << "," << c.dy;
  }
  // Drag the caption by (40, 30).
  headless::MouseMove(250, 110);
  headless::MouseButtonEvent(headless::Left, true);
  headless::MouseMove(270, 125);
  headless::MouseMove(290, 140);
  headless::MouseButtonEvent(headless::Left, false);
  Pump();
  RECT after;
  GetWindowRect(h, &after);
  EXPECT_EQ(after, OffsetRectBy(before, 40, 30));
  EXPECT_EQ(GetCapture(), nullptr);
  ClearLog();
  headless::Click(after.left + 287, after.top + 12);
  Pump();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Messages({WM_CLOSE, WM_DESTROY}), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}

TEST_F(Frame, APopupThatTakesNoActivationLeavesTheActiveWindowAlone) {
  HWND main = MakeTop(0, 0, 200, 200);
  HWND tip = MakeTop(300, 0, 50, 20, WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
  EXPECT_EQ(GetActiveWindow(), main);
  ClearLog();
  headless::Click(310, 10);
  Pump();
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(Messages({WM_LBUTTONDOWN}, tip), (std::vector<UINT>{WM_LBUTTONDOWN}));
}

LRESULT HalfClear(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    // Left half opaque blue, right half left clear.
    ps.dc->FillRect(Rect(0, 0, 10, 20), Rgb(0, 0, 255));
    EndPaint(h, ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(Frame, ALayeredChildShowsItsParentWhereItIsClear) {
  WNDCLASS c;
  c.lpfnWndProc = HalfClear;
  c.lpszClassName = "HalfClear";
  RegisterClass(c);
  HWND top = MakeTop(0, 0, 40, 40);  // white background
  CreateWindowEx(WS_EX_LAYERED, "HalfClear", u"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, 0, nullptr);
  Pump();
  std::vector<uint32_t> px(40 * 40);
  ASSERT_TRUE(CaptureWindowPixels(top, px.data(), 40, 40));
  EXPECT_EQ(ColorFromPixel(px[15 * 40 + 12]), Rgb(0, 0, 255));
  EXPECT_EQ(ColorFromPixel(px[15 * 40 + 25]), Rgb(255, 255, 255));
}

TEST_F(Frame, MinimiseAndRestoreReportTheirSizesAndHideTheWindow) {
  HWND h = MakeTop(10, 10, 200, 100, kFramed | WS_MINIMIZEBOX);
  Pump();
  ClearLog();
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ASSERT_FALSE(Log().empty());
  bool minimized = false;
  for (const Record& r : Log()) minimized |= r.msg == WM_SIZE && r.wParam == SIZE_MINIMIZED;
  EXPECT_TRUE(minimized);
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r, (RECT{10, 10, 210, 110}));
}

// A maximised window minimised is not zoomed while it is minimised (so that
// a caller that restores only a minimised window restores it), and coming
// back it is maximised again, told so with its size.
TEST_F(Frame, AMaximisedWindowMinimisedIsNotZoomedAndRestoresMaximised) {
  HWND h = MakeTop(10, 10, 200, 100, kFramed | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  Pump();
  ShowWindow(h, SW_SHOWMAXIMIZED);
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_FALSE(IsWindowVisible(h));
  ClearLog();
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(IsZoomed(h));
  EXPECT_TRUE(IsWindowVisible(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r, GetWorkArea());
  bool maximized = false;
  for (const Record& rec : Log()) maximized |= rec.hwnd == h && rec.msg == WM_SIZE && rec.wParam == SIZE_MAXIMIZED;
  EXPECT_TRUE(maximized);
  // Restored once more, it takes its normal place.
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r, (RECT{10, 10, 210, 110}));
}

TEST_F(Frame, TheMinimiseAndMaximiseBoxesSendTheirCommands) {
  constexpr uint32_t kBoxes = kFramed | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  HWND h = MakeTop(100, 100, 300, 200, kBoxes);
  Pump();
  // The caption is 20 pixels high inside a 4-pixel frame: three boxes of 20
  // from the right.
  struct Case { int dx; LRESULT hit; } hits[] = {{286, HTCLOSE}, {266, HTMAXBUTTON}, {246, HTMINBUTTON}, {226, HTCAPTION}};
  for (const Case& c : hits)
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MakeLParam(100 + c.dx, 112)), c.hit) << c.dx;

  auto commands = [&] {
    std::vector<WPARAM> out;
    for (const Record& r : Log())
      if (r.hwnd == h && r.msg == WM_SYSCOMMAND) out.push_back(r.wParam & 0xFFF0);
    return out;
  };
  ClearLog();
  headless::Click(100 + 266, 112);
  Pump();
  EXPECT_TRUE(IsZoomed(h));
  RECT zoomed;
  GetWindowRect(h, &zoomed);
  EXPECT_EQ(zoomed, GetWorkArea());
  // Maximised, the same box restores.
  headless::Click(zoomed.right - 4 - 30, zoomed.top + 12);
  Pump();
  EXPECT_FALSE(IsZoomed(h));
  RECT restored;
  GetWindowRect(h, &restored);
  EXPECT_EQ(restored, (RECT{100, 100, 400, 300}));
  headless::Click(100 + 246, 112);
  Pump();
  EXPECT_TRUE(IsIconic(h));
  EXPECT_EQ(commands(), (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE}));
}

TEST_F(Frame, ABoxTheStyleLacksIsShownDisabledAndDoesNothing) {
  HWND only = MakeTop(100, 100, 300, 200, kFramed | WS_MAXIMIZEBOX);
  HWND both = MakeTop(100, 400, 300, 200, kFramed | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  HWND tool = MakeTop(500, 100, 300, 200, kFramed | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_TOOLWINDOW);
  Pump();
  EXPECT_EQ(SendMessage(only, WM_NCHITTEST, 0, MakeLParam(100 + 246, 112)), HTMINBUTTON);
  // A tool window has the close box alone.
  EXPECT_EQ(SendMessage(tool, WM_NCHITTEST, 0, MakeLParam(500 + 276, 110)), HTCAPTION);
  // The minimise bar: white where the box works, grey where it does not.
  std::vector<uint32_t> a(300 * 200), b(300 * 200);
  ASSERT_TRUE(CaptureWindowPixels(only, a.data(), 300, 200));
  ASSERT_TRUE(CaptureWindowPixels(both, b.data(), 300, 200));
  size_t bar = size_t(4 + 5 + 10 - 1) * 300 + 246;
  EXPECT_EQ(b[bar] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(a[bar] & 0xFFFFFF, 0xA0A0A0u);
  ClearLog();
  SetActiveWindow(only);
  headless::Click(100 + 246, 112);
  Pump();
  EXPECT_FALSE(IsIconic(only));
  EXPECT_TRUE(Messages({WM_SYSCOMMAND}, only).empty());
}

TEST_F(Frame, AChildsCaptionAndSizingBorderAreDrawnHitTestedAndMoveAndSizeItInItsParent) {
  HWND top = MakeTop(0, 0, 400, 300);
  HWND child = MakeChild(top, 50, 40, 200, 150, 7, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
  Pump();
  RECT client;
  GetClientRect(child, &client);
  EXPECT_EQ(client, (RECT{0, 0, 192, 122})) << "4 px sizing border and a 20 px caption";
  // Screen points relative to the child's top-left corner (50, 40).
  struct Case { int dx, dy; LRESULT hit; } hits[] = {
      {100, 12, HTCAPTION}, {1, 1, HTTOPLEFT}, {198, 148, HTBOTTOMRIGHT}, {198, 70, HTRIGHT},
      {100, 148, HTBOTTOM}, {2, 80, HTLEFT}, {100, 80, HTCLIENT}};
  for (const Case& c : hits) {
    EXPECT_EQ(SendMessage(child, WM_NCHITTEST, 0, MakeLParam(50 + c.dx, 40 + c.dy)), c.hit) << c.dx << "," << c.dy;
  }
  // The caption shows the child's text in the frame colour.
  std::vector<uint32_t> px(400 * 300);
  ASSERT_TRUE(CaptureWindowPixels(top, px.data(), 400, 300));
  EXPECT_EQ(ColorFromPixel(px[(40 + 12) * 400 + 50 + 190]), Rgb(122, 122, 122));
  EXPECT_EQ(ColorFromPixel(px[(40 + 1) * 400 + 50 + 1]), Rgb(122, 122, 122));
  // Dragging the caption by (30, 20) moves the child within its parent.
  ClearLog();
  headless::MouseMove(150, 52);
  headless::MouseButtonEvent(headless::Left, true);
  headless::MouseMove(170, 62);
  headless::MouseMove(180, 72);
  headless::MouseButtonEvent(headless::Left, false);
  Pump();
  EXPECT_EQ(Messages({WM_NCLBUTTONDOWN}, child), (std::vector<UINT>{WM_NCLBUTTONDOWN}));
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r, (RECT{80, 60, 280, 210}));
  // Dragging the bottom-right corner sizes it.
  headless::MouseMove(278, 208);
  headless::MouseButtonEvent(headless::Left, true);
  headless::MouseMove(300, 230);
  headless::MouseButtonEvent(headless::Left, false);
  Pump();
  GetWindowRect(child, &r);
  EXPECT_EQ(r, (RECT{80, 60, 302, 232}));
  // A double click on the caption arrives as WM_NCLBUTTONDBLCLK.
  ClearLog();
  headless::AdvanceClock(1000);
  headless::Click(150, 72);
  headless::Click(150, 72);
  Pump();
  EXPECT_EQ(Messages({WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK}, child),
            (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK}));
  EXPECT_EQ(GetParent(child), top);
}

}  // namespace
