// The splash window on the headless display: centred and topmost, its pause
// counted on the window system's clock (moved on by the test, so nothing here
// waits for real time), a click anywhere ending it, and a quit ending it and
// staying posted for the loops outside.
#include "FormFixture.h"

#include "host/DT_App.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Splash_Win32.h"

#include "platform/ui/Display.h"
#include "platform/ui/Input.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace formtest {
namespace {

Ref<Image> Picture(int32_t width, int32_t height) {
  Ref<Image> image(DT_NEW Image());
  std::shared_ptr<plat::Bitmap> b = plat::Bitmap::Create(width, height, false);
  b->Fill(plat::PixelFromColor(plat::Rgb(0, 128, 255)));
  image->SetBitmap(b);
  return image;
}

// A thread timer that moves the clock on by 250 ms each time it fires and,
// once given a point, clicks there on its first firing.
struct ClockDriver {
  static inline int fired = 0;
  static inline bool click = false;
  static inline plat::POINT where{};
  static void Tick(plat::HWND, plat::UINT, uintptr_t, uint32_t) {
    ++fired;
    plat::headless::AdvanceClock(250);
    if (click && fired == 1)
      plat::headless::Click(where.x, where.y);
  }
  uintptr_t id;
  explicit ClockDriver(bool clickFirst, plat::POINT at = {}) {
    fired = 0;
    click = clickFirst;
    where = at;
    id = plat::SetTimer(nullptr, 0, 10, &Tick);
  }
  ~ClockDriver() { plat::KillTimer(nullptr, id); }
};

class Splash : public FormsTest {};

TEST_F(Splash, WithoutWaitingForAClickItEndsAfterItsStepsCentredTopmostAndStaysShown) {
  Ref<SplashBox> splash(DT_NEW SplashBox());
  Ref<Image> image = Picture(301, 120);
  {
    ClockDriver driver(false);
    // Ten steps of more than 200 ms each; every firing moves the clock on
    // by 250 ms, so the run ends without waiting two seconds.
    splash->Run(image.Get(), true, nullptr, false);
  }
  plat::HWND hwnd = splash->GetNativeWindow();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(plat::IsWindowVisible(hwnd));
  plat::RECT r;
  plat::GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, (1024 - 301) / 2);
  EXPECT_EQ(r.top, (768 - 120) / 2);
  EXPECT_EQ(r.right - r.left, 301);
  EXPECT_EQ(r.bottom - r.top, 120);
  EXPECT_TRUE(plat::GetWindowLongPtr(hwnd, plat::GWL_EXSTYLE) & plat::WS_EX_TOPMOST);
  splash->Close();
  EXPECT_FALSE(plat::IsWindow(hwnd));
}

TEST_F(Splash, APictureLargerThanTheScreenIsCentredOverIt) {
  Ref<SplashBox> splash(DT_NEW SplashBox());
  ClockDriver driver(false);
  splash->Run(Picture(1200, 800).Get(), false, nullptr, false);
  plat::RECT r;
  plat::GetWindowRect(splash->GetNativeWindow(), &r);
  EXPECT_EQ(r.left, (1024 - 1200) / 2);
  EXPECT_EQ(r.top, (768 - 800) / 2);
  splash->Close();
}

TEST_F(Splash, WaitingForAClickTheFirstReleaseAnywhereEndsAndClosesIt) {
  Ref<SplashBox> splash(DT_NEW SplashBox());
  {
    // Far outside the splash: the capture brings the click to it anyway.
    ClockDriver driver(true, plat::POINT{5, 5});
    splash->Run(Picture(100, 50).Get(), false, nullptr, true);
    EXPECT_GE(ClockDriver::fired, 1);
  }
  EXPECT_EQ(splash->GetNativeWindow(), nullptr);
  EXPECT_EQ(plat::GetCapture(), nullptr);
}

TEST_F(Splash, AQuitEndsTheWaitInBothModesAndStaysPostedForTheLoopsOutside) {
  for (bool waitForClick : {false, true}) {
    Ref<SplashBox> splash(DT_NEW SplashBox());
    plat::PostQuitMessage(7);
    splash->Run(Picture(100, 50).Get(), false, nullptr, waitForClick);
    plat::MSG msg;
    ASSERT_TRUE(plat::PeekMessage(&msg, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) << waitForClick;
    EXPECT_EQ(msg.wParam, 7u);
    splash->Close();
  }
}

TEST_F(Splash, TheReleaseLineNamesTheRuntimeReleaseAndItsBuildDate) {
  String line = SplashBox::ReleaseLine();
  EXPECT_EQ(Utf8(line), "Morvane Runtime - Release 1.0.0.33 - Built " + Utf8(GetRuntimeBuildText()));
  // The date is the build's own: "Mmm dd, yyyy @ hh:mm".
  EXPECT_EQ(Utf8(GetRuntimeBuildText()).substr(0, 3), std::string(__DATE__).substr(0, 3));
}

}  // namespace
}  // namespace formtest

// --- the start-up splash of a document, in a child process -----------------------------------

namespace {

void RunSplashApp() {
  setenv("MORVANE_DISPLAY", "headless", 1);
  char home[] = "/tmp/mrv_splash_app_XXXXXX";
  std::string dir = mkdtemp(home);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  SetCommandLineText(String::FromUtf8((std::string("prog _file=") + MORVANE_FORM_APPS + "/splash.xml").c_str()));
  // A run that does not end by itself ends with 9.
  plat::SetTimer(nullptr, 0, 20000, [](plat::HWND, plat::UINT, uintptr_t, uint32_t) { RequestExit(9, true); });
  int code = Entrypoint(nullptr, nullptr, false, nullptr);
  _exit(code);
}

std::string DescribeSplash() {
  Ref<SplashBox> splash = GetStartupSplash();
  if (!splash || !splash->GetNativeWindow())
    return "none";
  plat::HWND hwnd = splash->GetNativeWindow();
  plat::RECT r;
  plat::GetWindowRect(hwnd, &r);
  bool topmost = (plat::GetWindowLongPtr(hwnd, plat::GWL_EXSTYLE) & plat::WS_EX_TOPMOST) != 0;
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top) + (plat::IsWindowVisible(hwnd) ? " visible" : " hidden") +
         (topmost ? " topmost" : "");
}

struct PrintSplash : NativeEventHandlerFn {
  const char* when;
  bool quit;
  PrintSplash(const char* w, bool q) : when(w), quit(q) {}
  void Handle(EventRecord&, Object*, Object*) override {
    fprintf(stderr, "%s: %s\n", when, DescribeSplash().c_str());
    if (quit)
      RequestExit(0, true);
  }
};

PrintSplash g_initQuits("init", true);
PrintSplash g_term("term", false);

}  // namespace

TEST(SplashAppDeathTest, TheDocumentsSplashIsShownCentredAndTopmostUntilTheLogicHasStarted) {
  EXPECT_EXIT(
      {
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &g_initQuits);
        RegisterNativeEventHandler(nullptr, nullptr, u"Term", &g_term);
        RunSplashApp();
      },
      testing::ExitedWithCode(0), "init: 502,379 20x10 visible topmost\nterm: none\n");
}

TEST(SplashAppDeathTest, AQuitPostedWhileTheSplashWaitsEndsItAndTheRunLoop) {
  EXPECT_EXIT(
      {
        RegisterNativeEventHandler(nullptr, nullptr, u"Term", &g_term);
        plat::SetTimer(nullptr, 0, 50, [](plat::HWND, plat::UINT, uintptr_t id, uint32_t) {
          fprintf(stderr, "quit during the splash: %s\n", DescribeSplash().c_str());
          plat::KillTimer(nullptr, id);
          plat::PostQuitMessage(0);
        });
        RunSplashApp();
      },
      testing::ExitedWithCode(0), "quit during the splash: 502,379 20x10 visible topmost\nterm: none\n");
}
