// Focus, activation and capture; routing of mouse and keyboard input.
#include "Fixture.h"

using namespace plat;
using namespace uitest;

namespace {

class Input : public UiTest {};

std::vector<std::pair<HWND, UINT>> FocusTrail() {
  std::vector<std::pair<HWND, UINT>> out;
  for (const Record& r : Log()) {
    if (r.msg == WM_ACTIVATE || r.msg == WM_SETFOCUS || r.msg == WM_KILLFOCUS || r.msg == WM_ACTIVATEAPP)
      out.push_back({r.hwnd, r.msg});
  }
  return out;
}

TEST_F(Input, ShowingActivatesAndClickingAnotherWindowMovesActivationAndFocus) {
  HWND a = MakeTop(10, 10, 100, 100);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  HWND b = MakeTop(300, 10, 100, 100, WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), b);
  Pump();
  ClearLog();
  headless::Click(20, 20);
  Pump();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  std::vector<std::pair<HWND, UINT>> expected = {{b, WM_ACTIVATE}, {a, WM_ACTIVATE}, {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}};
  EXPECT_EQ(FocusTrail(), expected);
  // The click arrived after the activation, with client coordinates.
  std::vector<UINT> mouse = Messages({WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}, a);
  EXPECT_EQ(mouse, (std::vector<UINT>{WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(Input, HidingAndDestroyingTheActiveWindowHandsActivationOnOrDeactivatesTheApplication) {
  HWND a = MakeTop(10, 10, 100, 100);
  HWND b = MakeTop(300, 10, 100, 100);
  Pump();
  ClearLog();
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  ClearLog();
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  std::vector<std::pair<HWND, UINT>> trail = FocusTrail();
  // a is deactivated, loses the focus, and the application goes inactive.
  ASSERT_GE(trail.size(), 3u);
  EXPECT_EQ(trail[0], std::make_pair(a, static_cast<UINT>(WM_ACTIVATE)));
  EXPECT_EQ(trail[1], std::make_pair(a, static_cast<UINT>(WM_KILLFOCUS)));
  EXPECT_EQ(trail[2], std::make_pair(a, static_cast<UINT>(WM_ACTIVATEAPP)));
}

TEST_F(Input, FocusOnAChildOfAnInactiveWindowActivatesItWithoutAPassingFocus) {
  HWND a = MakeTop(10, 10, 100, 100);
  HWND b = MakeTop(300, 10, 100, 100);
  HWND edit = MakeChild(a, 5, 5, 20, 20);
  ASSERT_EQ(GetActiveWindow(), b);
  ClearLog();
  SetFocus(edit);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(Messages({WM_SETFOCUS}, a).empty());
  EXPECT_EQ(Messages({WM_SETFOCUS}, edit), (std::vector<UINT>{WM_SETFOCUS}));
  // Hiding the focused child gives the focus back to its top-level window.
  ClearLog();
  ShowWindow(edit, SW_HIDE);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(Messages({WM_KILLFOCUS, WM_SETFOCUS}), (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
}

TEST_F(Input, LosingTheApplicationsFocusDeactivatesAndReleasesCapture) {
  HWND a = MakeTop(10, 10, 100, 100);
  SetCapture(a);
  ClearLog();
  headless::SetForeignFocus(true);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Messages({WM_ACTIVATE, WM_KILLFOCUS, WM_CAPTURECHANGED, WM_ACTIVATEAPP}),
            (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_CAPTURECHANGED, WM_ACTIVATEAPP}));
  headless::SetForeignFocus(false);
  EXPECT_EQ(GetActiveWindow(), a);
}

// A modal window (a message box) keeps the main window disabled; the
// keyboard went to another program meanwhile, or the main window was made
// active under the box. A click on the main window
// brings the modal window back, active, for the answer the program waits
// for; the click itself reaches neither.
TEST_F(Input, APressOnAWindowAModalOneKeepsDisabledActivatesTheModalOne) {
  HWND main = MakeTop(10, 10, 300, 300);
  HWND modal = MakeTop(400, 10, 100, 100);
  EnableWindow(main, false);
  Pump();
  ASSERT_EQ(GetActiveWindow(), modal);
  // Nothing of ours active, or the disabled window itself.
  for (const bool foreign : {true, false}) {
    SCOPED_TRACE(foreign ? "after another program" : "the disabled window active");
    if (foreign) {
      headless::SetForeignFocus(true);
    } else {
      // Active when it was disabled (asked for while disabled, the modal
      // one takes the activation instead).
      EnableWindow(main, true);
      SetActiveWindow(main);
      EnableWindow(main, false);
    }
    ASSERT_EQ(GetActiveWindow(), foreign ? nullptr : main);
    ClearLog();
    headless::Click(50, 50);
    Pump();
    EXPECT_EQ(GetActiveWindow(), modal);
    EXPECT_TRUE(Messages({WM_LBUTTONDOWN, WM_LBUTTONUP}, main).empty());
    EXPECT_TRUE(Messages({WM_LBUTTONDOWN}, modal).empty());
  }
  EnableWindow(main, true);
  DestroyWindow(modal);
  DestroyWindow(main);
  Pump();
}

// A window being disabled (a modal box opens over it) is first told to end
// what it tracks (a popup's loop, a press), then loses the capture, then
// hears that it is disabled; enabling it again, or disabling it twice, ends
// nothing.
TEST_F(Input, DisablingAWindowFirstTellsItToEndWhatItTracks) {
  HWND popup = MakeTop(10, 10, 100, 100, WS_POPUP | WS_VISIBLE);
  Pump();
  SetCapture(popup);
  ClearLog();
  EnableWindow(popup, false);
  EXPECT_EQ(Messages({WM_CANCELMODE, WM_CAPTURECHANGED, WM_ENABLE}, popup),
            (std::vector<UINT>{WM_CANCELMODE, WM_CAPTURECHANGED, WM_ENABLE}));
  EXPECT_EQ(GetCapture(), nullptr);
  ClearLog();
  EnableWindow(popup, false);
  EnableWindow(popup, true);
  EXPECT_EQ(Messages({WM_CANCELMODE, WM_ENABLE}, popup), (std::vector<UINT>{WM_ENABLE}));
  DestroyWindow(popup);
  Pump();
}

TEST_F(Input, MouseGoesToTheChildUnderThePointerInItsClientCoordinates) {
  HWND top = MakeTop(100, 100, 200, 200);
  HWND left = MakeChild(top, 0, 0, 100, 200, 1);
  HWND right = MakeChild(top, 100, 0, 100, 200, 2);
  HWND inner = MakeChild(right, 10, 20, 30, 30, 3);
  Pump();
  ClearLog();
  struct Case { int x, y; HWND target; int cx, cy; } cases[] = {
      {105, 110, left, 5, 10}, {250, 190, right, 50, 90}, {215, 125, inner, 5, 5}, {140, 199, left, 40, 99}};
  for (const Case& c : cases) {
    ClearLog();
    headless::MouseMove(c.x, c.y);
    Pump();
    ASSERT_FALSE(Log().empty());
    bool found = false;
    for (const Record& r : Log()) {
      if (r.msg != WM_MOUSEMOVE) continue;
      found = true;
      EXPECT_EQ(r.hwnd, c.target) << c.x << "," << c.y;
      EXPECT_EQ(GetXParam(r.lParam), c.cx);
      EXPECT_EQ(GetYParam(r.lParam), c.cy);
    }
    EXPECT_TRUE(found);
  }
  // A disabled child passes the pointer to its parent.
  EnableWindow(inner, false);
  ClearLog();
  headless::MouseMove(215, 125);
  Pump();
  EXPECT_EQ(Messages({WM_MOUSEMOVE}, right), (std::vector<UINT>{WM_MOUSEMOVE}));
}

TEST_F(Input, CaptureTakesTheMouseEverywhereAndReportsItsLoss) {
  HWND top = MakeTop(100, 100, 200, 200);
  HWND child = MakeChild(top, 0, 0, 50, 50);
  HWND other = MakeTop(400, 100, 50, 50);
  Pump();
  SetCapture(child);
  ClearLog();
  headless::MouseMove(420, 120);  // over the other window
  Pump();
  ASSERT_EQ(Messages({WM_MOUSEMOVE}, child).size(), 1u);
  EXPECT_TRUE(Messages({WM_MOUSEMOVE}, other).empty());
  EXPECT_EQ(GetXParam(Log().back().lParam), 320);
  SetCapture(top);
  EXPECT_EQ(Messages({WM_CAPTURECHANGED}, child), (std::vector<UINT>{WM_CAPTURECHANGED}));
  ClearLog();
  DestroyWindow(other);
  EXPECT_EQ(GetCapture(), top);
  ShowWindow(top, SW_HIDE);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Messages({WM_CAPTURECHANGED}, top), (std::vector<UINT>{WM_CAPTURECHANGED}));
}

TEST_F(Input, DoubleClicksNeedTheSameWindowTheTimeAndTheDistance) {
  HWND top = MakeTop(100, 100, 200, 200);
  Pump();
  struct Case { int dx, dy; uint32_t wait; bool dbl; } cases[] = {
      {0, 0, 0, true}, {2, 2, 0, true}, {3, 0, 0, false}, {0, 0, 600, false}};
  for (const Case& c : cases) {
    headless::AdvanceClock(2000);  // forget earlier clicks
    headless::Click(150, 150);
    Pump();
    headless::AdvanceClock(c.wait);
    ClearLog();
    headless::Click(150 + c.dx, 150 + c.dy);
    Pump();
    std::vector<UINT> got = Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, top);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) << c.dx << "," << c.dy << " after " << c.wait;
  }
  // A third quick press after a double click starts a new pair.
  headless::AdvanceClock(2000);
  ClearLog();
  headless::Click(150, 150);
  headless::Click(150, 150);
  headless::Click(150, 150);
  Pump();
  EXPECT_EQ(Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(Input, HoverAndLeaveAreReportedToTrackingWindows) {
  HWND top = MakeTop(100, 100, 200, 200);
  HWND child = MakeChild(top, 0, 0, 50, 50);
  Pump();
  headless::MouseMove(110, 110);
  Pump();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_HOVER | TME_LEAVE;
  tme.hwndTrack = child;
  tme.dwHoverTime = 100;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ClearLog();
  Pump();
  EXPECT_TRUE(Messages({WM_MOUSEHOVER}).empty());
  headless::AdvanceClock(150);
  Pump();
  EXPECT_EQ(Messages({WM_MOUSEHOVER}, child), (std::vector<UINT>{WM_MOUSEHOVER}));
  ClearLog();
  headless::MouseMove(180, 180);
  Pump();
  EXPECT_EQ(Messages({WM_MOUSELEAVE}, child), (std::vector<UINT>{WM_MOUSELEAVE}));
  // Tracking ends with the leave: a further move in and out says nothing.
  ClearLog();
  headless::MouseMove(110, 110);
  headless::MouseMove(180, 180);
  Pump();
  EXPECT_TRUE(Messages({WM_MOUSELEAVE}).empty());
  // Cancelled tracking reports nothing.
  headless::MouseMove(110, 110);
  tme.dwFlags = TME_LEAVE;
  TrackMouseEvent(&tme);
  tme.dwFlags = TME_LEAVE | TME_CANCEL;
  TrackMouseEvent(&tme);
  ClearLog();
  headless::MouseMove(180, 180);
  Pump();
  EXPECT_TRUE(Messages({WM_MOUSELEAVE}).empty());
}

TEST_F(Input, KeysBecomeVirtualKeysAndCharactersWithModifiers) {
  HWND top = MakeTop(100, 100, 200, 200);
  Pump();
  struct Case { std::vector<uint32_t> held; uint32_t vk; UINT downMsg; uint32_t ch; UINT charMsg; } cases[] = {
      {{}, 'A', WM_KEYDOWN, 'a', WM_CHAR},
      {{VK_SHIFT}, 'A', WM_KEYDOWN, 'A', WM_CHAR},
      {{VK_SHIFT}, '1', WM_KEYDOWN, '!', WM_CHAR},
      {{VK_CONTROL}, 'C', WM_KEYDOWN, 3, WM_CHAR},
      {{VK_MENU}, 'F', WM_SYSKEYDOWN, 'f', WM_SYSCHAR},
      {{}, VK_LEFT, WM_KEYDOWN, 0, 0},
      {{}, VK_RETURN, WM_KEYDOWN, '\r', WM_CHAR},
  };
  for (const Case& c : cases) {
    for (uint32_t k : c.held) headless::Key(k, true);
    Pump();
    ClearLog();
    headless::Key(c.vk, true);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, c.downMsg);
    EXPECT_EQ(m.wParam, c.vk);
    for (uint32_t k : c.held) EXPECT_LT(GetKeyState(static_cast<int32_t>(k)), 0) << k;
    EXPECT_EQ(TranslateMessage(m), c.ch != 0);
    DispatchMessage(m);
    headless::Key(c.vk, false);
    Pump();
    for (uint32_t k : c.held) headless::Key(k, false);
    Pump();
    std::vector<UINT> chars = Messages({WM_CHAR, WM_SYSCHAR}, top);
    if (c.ch == 0) {
      EXPECT_TRUE(chars.empty());
      continue;
    }
    ASSERT_EQ(chars.size(), 1u) << c.vk;
    for (const Record& r : Log()) {
      if (r.msg == c.charMsg) {
        EXPECT_EQ(r.wParam, c.ch);
      }
    }
  }
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// A key held while its release goes where no window of ours takes it
// reads as up afterwards, for the thread and asynchronously: held, it
// would make every later press a combination with it (Ctrl+C read as
// Ctrl+Y). The release goes to another program that took the keyboard,
// comes while no window of ours is active, or waits in the queue while the
// window that would take it goes away.
TEST_F(Input, AKeyReleasedWhereNoWindowOfOursTakesItReadsAsUp) {
  struct Case {
    const char* how;
    void (*release)(HWND top);
  } cases[] = {
      {"in another program", [](HWND) { headless::SetForeignFocus(true); }},
      {"with no window active",
       [](HWND top) {
         DestroyWindow(top);
         headless::Key('Y', false);
       }},
      {"before its window went",
       [](HWND top) {
         headless::Key('Y', false);
         DestroyWindow(top);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    HWND top = MakeTop(100, 100, 200, 200);
    Pump();
    headless::Key('Y', true);
    Pump();
    ASSERT_LT(GetKeyState('Y'), 0);
    c.release(top);
    Pump();
    headless::SetForeignFocus(false);
    HWND next = MakeTop(100, 100, 200, 200);
    Pump();
    EXPECT_GE(GetKeyState('Y'), 0);
    EXPECT_GE(GetAsyncKeyState('Y'), 0);
    if (IsWindow(top))
      DestroyWindow(top);
    DestroyWindow(next);
    Pump();
  }
}

TEST_F(Input, CoordinatesMapBetweenWindowsAndTheScreen) {
  HWND top = MakeTop(100, 50, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  HWND child = MakeChild(top, 10, 20, 50, 50);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  GetClientRect(top, &cr);
  RECT adjusted = cr;
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0);
  EXPECT_EQ(adjusted.Width(), wr.Width());
  EXPECT_EQ(adjusted.Height(), wr.Height());
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 100 - adjusted.left + 10);
  EXPECT_EQ(p.y, 50 - adjusted.top + 20);
  EXPECT_EQ(WindowFromPoint(p), child);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  // A region cuts a hole that the pointer passes through.
  RECT left{0, 0, 25, 50};
  SetWindowRegion(child, &left, 1, true);
  POINT inHole{0, 0};
  ClientToScreen(child, &inHole);
  inHole.x += 30;
  EXPECT_EQ(WindowFromPoint(inHole), top);
  Region both(std::vector<Rect>{Rect(0, 0, 25, 50), Rect(25, 0, 50, 50)});
  SetWindowRgn(child, &both, true);
  EXPECT_EQ(WindowFromPoint(inHole), child);
  SetWindowRgn(child, nullptr, true);
  EXPECT_EQ(GetWindowRegionRects(child, nullptr, 0), 0u);
  WINDOWPLACEMENT wp;
  ShowWindow(top, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(GetWindowPlacement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<uint32_t>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition, wr);
  ShowWindow(top, SW_RESTORE);
  GetWindowRect(top, &wr);
  EXPECT_EQ(wr, wp.rcNormalPosition);
}

TEST_F(Input, TopmostWindowsStayAboveOthers) {
  HWND a = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
  HWND b = MakeTop(0, 0, 100, 100);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), a);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  BringWindowToTop(b);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), b);
}

}  // namespace

namespace {

TEST_F(Input, MouseButtonCountIsThreeHeadlessUntilATestSetsIt) {
  EXPECT_EQ(GetSystemMetrics(SM_CMOUSEBUTTONS), 3);
  SetHeadlessMouseButtons(0);
  EXPECT_EQ(GetSystemMetrics(SM_CMOUSEBUTTONS), 0);
  SetHeadlessMouseButtons(-1);
  EXPECT_EQ(GetSystemMetrics(SM_CMOUSEBUTTONS), 3);
}

}  // namespace

namespace {

// A window that, hearing one chosen message on its way out, takes the focus,
// the capture and the activation back (as a control restoring its state on
// the focus or capture loss, or a dialog handing the focus to its last
// control, may do).
struct Retake {
  HWND who = nullptr;   // the window that re-takes
  UINT when = 0;        // on which message
  HWND target = nullptr;  // what it takes them for (its own window when null)
  WNDPROC next = nullptr;
};
Retake g_retake;

LRESULT RetakeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == g_retake.who && msg == g_retake.when) {
    HWND t = g_retake.target ? g_retake.target : hwnd;
    SetFocus(t);
    SetCapture(t);
    SetActiveWindow(t);
  }
  return CallWindowProc(g_retake.next, hwnd, msg, wParam, lParam);
}

// Whether each of the focus, active and capture records is empty or a live
// window, and none is one of `gone`.
void ExpectRecordsLive(const std::vector<HWND>& gone, const std::string& what) {
  for (HWND h : {GetFocus(), GetActiveWindow(), GetCapture()}) {
    if (!h) continue;
    EXPECT_TRUE(IsWindow(h)) << what;
    for (HWND g : gone) EXPECT_NE(h, g) << what;
  }
}

TEST_F(Input, DestroyingAWindowThatHoldsFocusActivationAndCaptureLeavesNoRecordNamingIt) {
  enum Who { Child, Grandchild, Parent };
  struct Case {
    const char* name;
    bool destroyTop;  // the top-level window goes, else the child under it
    Who retaker;
    UINT when;
    Who target;  // which window the re-taker takes the records for
  };
  const Case cases[] = {
      {"child takes them back on its destruction", false, Child, WM_DESTROY, Child},
      {"grandchild takes them back on its destruction", false, Grandchild, WM_DESTROY, Grandchild},
      {"child takes them back on losing the focus", false, Child, WM_KILLFOCUS, Child},
      {"child takes them back on losing the capture", false, Grandchild, WM_CAPTURECHANGED, Grandchild},
      {"child takes them back at the very end", false, Child, WM_NCDESTROY, Child},
      {"the parent hands the focus back to the child going", false, Parent, WM_SETFOCUS, Grandchild},
      {"the top-level window takes them back on its destruction", true, Parent, WM_DESTROY, Parent},
      {"a child takes them back as its top-level window goes", true, Grandchild, WM_DESTROY, Grandchild},
      {"a child takes them back on losing the focus as its top-level window goes", true, Grandchild, WM_KILLFOCUS,
       Grandchild},
      {"the top-level window takes them back on its deactivation", true, Parent, WM_ACTIVATE, Parent},
      {"the top-level window takes them back at the very end", true, Parent, WM_NCDESTROY, Parent},
  };
  for (const Case& c : cases) {
    HWND other = MakeTop(300, 10, 100, 100);
    HWND top = MakeTop(10, 10, 200, 200);
    HWND child = MakeChild(top, 10, 10, 100, 100);
    HWND grandchild = MakeChild(child, 5, 5, 50, 50);
    ASSERT_EQ(GetActiveWindow(), top) << c.name;
    SetFocus(grandchild);
    SetCapture(grandchild);
    ASSERT_EQ(GetFocus(), grandchild) << c.name;
    ASSERT_EQ(GetCapture(), grandchild) << c.name;
    auto pick = [&](Who w) { return w == Child ? child : w == Grandchild ? grandchild : top; };
    g_retake.who = pick(c.retaker);
    g_retake.when = c.when;
    g_retake.target = pick(c.target);
    g_retake.next = reinterpret_cast<WNDPROC>(GetWindowLongPtr(g_retake.who, GWLP_WNDPROC));
    SetWindowLongPtr(g_retake.who, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&RetakeProc));

    EXPECT_TRUE(DestroyWindow(c.destroyTop ? top : child)) << c.name;
    g_retake = Retake{};
    EXPECT_FALSE(IsWindow(child)) << c.name;
    EXPECT_FALSE(IsWindow(grandchild)) << c.name;
    ExpectRecordsLive({child, grandchild, c.destroyTop ? top : nullptr}, c.name);
    if (!c.destroyTop) {
      // The top-level window stays active and the keys still reach a window.
      EXPECT_EQ(GetActiveWindow(), top) << c.name;
    }
    // The mouse is no longer held: a click on the other window activates it.
    Pump();
    headless::Click(320, 20);
    Pump();
    EXPECT_EQ(GetActiveWindow(), other) << c.name;
    EXPECT_EQ(GetFocus(), other) << c.name;
    if (IsWindow(top)) DestroyWindow(top);
    DestroyWindow(other);
    Pump();
  }
}

}  // namespace

namespace {

// Input that comes faster than it is handled: the pointer's place as of the
// messages taken follows each pointer message as it is taken, with the
// buttons, however far the pointer itself has gone; other messages leave it.
TEST_F(Input, ThePointerAsOfTheMessagesTakenFollowsEachPointerMessageNotThePointer) {
  HWND w = MakeTop(10, 10, 200, 100);
  Pump();
  headless::MouseMove(30, 30);
  headless::MouseButtonEvent(headless::Left, true);
  headless::MouseMove(60, 40);
  headless::MouseButtonEvent(headless::Left, false);
  PostMessage(w, WM_USER, 0, 0);
  headless::MouseMove(500, 400);  // past the window: the pointer is there now
  struct Taken {
    UINT message;
    int32_t x, y;
    bool down;
  };
  std::vector<Taken> taken;
  MSG m;
  while (PeekMessage(&m, w, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) {
      DispatchMessage(m);
      continue;
    }
    POINT at = GetMessagePointerPos();
    taken.push_back({m.message, at.x, at.y, GetKeyState(VK_LBUTTON) < 0});
    POINT now{};
    GetCursorPos(&now);
    EXPECT_EQ(now.x, 500);
    EXPECT_EQ(now.y, 400);
  }
  const std::vector<Taken> expected = {{WM_MOUSEMOVE, 30, 30, false},
                                       {WM_LBUTTONDOWN, 30, 30, true},
                                       {WM_MOUSEMOVE, 60, 40, true},
                                       {WM_LBUTTONUP, 60, 40, false},
                                       {WM_USER, 60, 40, false}};
  ASSERT_EQ(taken.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(taken[i].message, expected[i].message) << i;
    EXPECT_EQ(taken[i].x, expected[i].x) << i;
    EXPECT_EQ(taken[i].y, expected[i].y) << i;
    EXPECT_EQ(taken[i].down, expected[i].down) << i;
  }
  DestroyWindow(w);
  Pump();
}

}  // namespace
