// What the whole screen tells the windows: a new screen size, the work area,
// changed system colours; the bell; and the reasons failing window calls
// leave behind.
#include "Fixture.h"

#include "platform/gfx/Color.h"

using namespace plat;
using namespace uitest;

namespace {

// Changes the headless screen, its work area, the system colours and the bell, and calls window
// functions that must fail, then compares the results with what the getters and the recorder's log
// report. Of() picks one message out of that shared log. The tests that count messages empty it
// with ClearLog() right before the step they judge, since creating windows and earlier steps leave
// records of their own.
class Screen : public UiTest {};

std::vector<Record> Of(UINT msg) {
  std::vector<Record> out;
  for (const Record& r : Log())
    if (r.msg == msg) out.push_back(r);
  return out;
}

TEST_F(Screen, ANewScreenSizeReachesEveryTopLevelWindowOnce) {
  HWND a = MakeTop(0, 0, 100, 100);
  HWND b = MakeTop(200, 0, 100, 100, WS_POPUP);  // hidden windows hear it too
  // Three windows are alive but two records are expected below, so a message that also went to the
  // child would break the count.
  MakeChild(a, 0, 0, 10, 10);
  ClearLog();
  headless::SetScreenSize(800, 600);
  std::vector<Record> got = Of(WM_DISPLAYCHANGE);
  ASSERT_EQ(got.size(), 2u);
  for (const Record& r : got) {
    EXPECT_TRUE(r.hwnd == a || r.hwnd == b);
    // As in Win32, wParam is the colour depth in bits per pixel, and lParam packs the width in its
    // low word and the height in its high word.
    EXPECT_EQ(r.wParam, 24u);
    EXPECT_EQ(r.lParam, MakeLParam(800, 600));
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  EXPECT_EQ(GetWorkArea(), (RECT{0, 0, 800, 600}));
  // Without this the two records of the first change would still be in the log and hide what the
  // second call does.
  ClearLog();
  headless::SetScreenSize(800, 600);
  EXPECT_TRUE(Of(WM_DISPLAYCHANGE).empty()) << "the same size is no change";
}

TEST_F(Screen, TheWorkAreaIsWhatPanelsLeaveInsideTheScreen) {
  struct Case {
    RECT set;
    RECT expected;
  } cases[] = {
      {RECT{0, 0, 1024, 740}, RECT{0, 0, 1024, 740}},   // a panel at the bottom
      {RECT{60, 0, 1024, 768}, RECT{60, 0, 1024, 768}}, // one at the left
      {RECT{0, 0, 2000, 2000}, RECT{0, 0, 1024, 768}},  // clipped to the screen
      {RECT{2000, 0, 2100, 10}, RECT{0, 0, 1024, 768}}, // outside: the whole screen
  };
  // The expected values rest on a starting screen of 1024 by 768. The last rectangle begins at x
  // 2000, right of that screen, so nothing of it is left after clipping, and the result is the
  // whole screen instead of an empty area.
  for (const Case& c : cases) {
    headless::SetWorkArea(&c.set);
    EXPECT_EQ(GetWorkArea(), c.expected);
  }
  headless::SetWorkArea(&cases[0].set);
  // The area set just before is 1024 by 740. On the smaller screen it covers everything, so the
  // answer must shrink with the screen and not keep the old size.
  headless::SetScreenSize(640, 480);
  EXPECT_EQ(GetWorkArea(), (RECT{0, 0, 640, 480}));
  headless::SetWorkArea(nullptr);
  EXPECT_EQ(GetWorkArea(), (RECT{0, 0, 640, 480}));
}

TEST_F(Screen, ChangedSystemColoursAreAnnouncedAndUnchangedOnesAreNot) {
  HWND a = MakeTop(0, 0, 100, 100);
  // Kept so that the end of the test can put the window colour back.
  Color saved = SysColor(SysColorWindow);
  ClearLog();
  int32_t index = SysColorWindow;
  uint32_t color = Rgb(1, 2, 3);
  ASSERT_TRUE(SetSysColors(1, &index, &color));
  EXPECT_EQ(SysColor(SysColorWindow), Rgb(1, 2, 3));
  ASSERT_EQ(Of(WM_SYSCOLORCHANGE).size(), 1u);
  EXPECT_EQ(Of(WM_SYSCOLORCHANGE)[0].hwnd, a);
  ClearLog();
  // Setting the colour it already has still succeeds; it is the announcement that is left out.
  ASSERT_TRUE(SetSysColors(1, &index, &color));
  EXPECT_TRUE(Of(WM_SYSCOLORCHANGE).empty());
  // One bad index refuses the whole call.
  int32_t indices[2] = {SysColorWindow, 999};
  // The good index stands before the bad one: a call that stored colours while still checking them
  // would already have put 9, 9, 9 into the window colour, which the next lines would show.
  uint32_t colors[2] = {Rgb(9, 9, 9), Rgb(9, 9, 9)};
  EXPECT_FALSE(SetSysColors(2, indices, colors));
  EXPECT_EQ(SysColor(SysColorWindow), Rgb(1, 2, 3));
  EXPECT_TRUE(Of(WM_SYSCOLORCHANGE).empty());
  uint32_t back = saved;
  SetSysColors(1, &index, &back);
}

TEST_F(Screen, TheHeadlessBellIsCountedAndHeardByNoOne) {
  // The test compares with the count at its start, so rings from earlier tests do not matter.
  // RingBell() answers false here although the ring is counted.
  int before = headless::BellCount();
  EXPECT_FALSE(RingBell());
  EXPECT_FALSE(RingBell());
  EXPECT_EQ(headless::BellCount(), before + 2);
}

// Answering 1 to WM_NCCREATE lets creation go on as far as WM_CREATE, where -1 calls it off.
LRESULT Refuse(HWND, UINT m, WPARAM, LPARAM) { return m == WM_CREATE ? -1 : m == WM_NCCREATE ? 1 : 0; }

TEST_F(Screen, FailingWindowCallsLeaveTheirReason) {
  WNDCLASS refusing;
  refusing.lpfnWndProc = Refuse;
  refusing.lpszClassName = "Refusing";
  ASSERT_TRUE(RegisterClass(refusing));
  HWND top = MakeTop(0, 0, 10, 10);
  HWND stale = MakeTop(0, 0, 10, 10);
  // The variable keeps its value, which gives the cases below a handle that was once valid and no
  // longer is.
  DestroyWindow(stale);
  WNDCLASS recorder;
  // A filled-in copy of a class that is already registered, so what stands in the way of
  // registering it again is its name.
  ASSERT_TRUE(GetClassInfo("Recorder", &recorder));
  // It has a name but no window procedure, which is what the refusal is about.
  WNDCLASS incomplete;
  incomplete.lpszClassName = "NoProcedure";
  struct Case {
    const char* call;
    // A plain function pointer, so the lambdas cannot capture; the windows and classes they need
    // come in as arguments.
    bool (*run)(HWND top, HWND stale, const WNDCLASS& recorder, const WNDCLASS& incomplete);
    uint32_t code;
  } cases[] = {
      {"RegisterClass taken", [](HWND, HWND, const WNDCLASS& r, const WNDCLASS&) { return RegisterClass(r); },
       WindowErrorClassExists},
      {"RegisterClass incomplete", [](HWND, HWND, const WNDCLASS&, const WNDCLASS& i) { return RegisterClass(i); },
       WindowErrorInvalidParameter},
      {"CreateWindowEx no class",
       [](HWND, HWND, const WNDCLASS&, const WNDCLASS&) {
         return CreateWindowEx(0, "NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr) != nullptr;
       },
       WindowErrorNoClass},
      {"CreateWindowEx child alone",
       [](HWND, HWND, const WNDCLASS&, const WNDCLASS&) {
         return CreateWindowEx(0, "Recorder", u"", WS_CHILD, 0, 0, 1, 1, nullptr, 0, nullptr) != nullptr;
       },
       WindowErrorChildWithoutParent},
      {"CreateWindowEx stale parent",
       [](HWND, HWND s, const WNDCLASS&, const WNDCLASS&) {
         return CreateWindowEx(0, "Recorder", u"", WS_CHILD, 0, 0, 1, 1, s, 0, nullptr) != nullptr;
       },
       WindowErrorInvalidHandle},
      {"CreateWindowEx refused by its procedure",
       [](HWND, HWND, const WNDCLASS&, const WNDCLASS&) {
         return CreateWindowEx(0, "Refusing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr) != nullptr;
       },
       WindowErrorNone},
      {"DestroyWindow stale", [](HWND, HWND s, const WNDCLASS&, const WNDCLASS&) { return DestroyWindow(s); },
       WindowErrorInvalidHandle},
      {"UnregisterClass unknown",
       [](HWND, HWND, const WNDCLASS&, const WNDCLASS&) { return UnregisterClass("NoSuchClass"); },
       WindowErrorClassMissing},
      {"UnregisterClass in use",
       [](HWND, HWND, const WNDCLASS&, const WNDCLASS&) { return UnregisterClass("Recorder"); },
       WindowErrorClassInUse},
  };
  // No case reads top. It has to stay alive so that the class Recorder still has a window when the
  // last case tries to unregister it.
  ASSERT_NE(top, nullptr);
  for (const Case& c : cases) {
    // Set afresh before each case, so the code left by one case cannot pass for the answer of the
    // next. The creation refused by its procedure must replace it too, with WindowErrorNone.
    SetLastWindowError(12345);
    EXPECT_FALSE(c.run(top, stale, recorder, incomplete)) << c.call;
    EXPECT_EQ(GetLastWindowError(), c.code) << c.call;
    EXPECT_EQ(std::string(WindowErrorText(c.code)).empty(), c.code == WindowErrorNone) << c.call;
  }
  // This can succeed because creating a window of this class was refused, so none is left to hold
  // it.
  UnregisterClass("Refusing");
}

}  // namespace
