// The marks of a form's design page (the blinking insertion bar, outlines
// and handles) are windows of their own over the page: a popup opened over
// them (a menu, a context popup) stays on top of them while they blink. The
// page is opened in-process on the headless display as the studio opens it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Designer.h"
#include "FormFixture.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_Timer.h"
#include "platform/ui/Display.h"
#include "studio/AP_Command.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"

namespace {

const char* const kGuest =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Guest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C701\">"
    "<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C702\" Width=\"300\" Height=\"200\">"
    "<ui-PushButton Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C703\" caption=\"OK\" Width=\"80\" Height=\"24\"/>"
    "</ui-Form></app-Application>\n";

// The timers' clock, moved on by the test.
uint32_t g_now = 1000;
uint32_t TestClock() { return g_now; }

class DesignMarks : public formtest::FormsTest {
protected:
  void SetUp() override {
    // The designer's settings go to a folder of the test's own.
    folder = std::filesystem::temp_directory_path() / ("mrv-marks-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Settings::Close();
    FormsTest::SetUp();
    SetTimerClock(&TestClock);
    InitTimers();
    std::string error;
    ASSERT_TRUE(designtest::StartStudioGround(&error)) << error;
    // Relative layout: the page shows where new elements go with the bar.
    SetFormLayoutMode(0);
    ASSERT_TRUE(designer.Open(kGuest, &error)) << error;
    Pump();
  }
  void TearDown() override {
    designer.Close();
    designtest::StopStudioGround();
    TermTimers();
    FormsTest::TearDown();
    Settings::Close();
    std::filesystem::remove_all(folder);
  }

  // The time moved on by ms, the timers due fired and their events
  // delivered.
  void Elapse(uint32_t ms) {
    g_now += ms;
    while (FireDueTimer() >= 0)
      DispatchQueuedEvents();
    Pump();
  }
  // Whether the first window comes before the second in the top-level
  // order (the first is shown over the second).
  static bool Above(plat::HWND first, plat::HWND second) {
    for (plat::HWND h = plat::GetWindow(first, plat::GW_HWNDFIRST); h; h = plat::GetWindow(h, plat::GW_HWNDNEXT)) {
      if (h == first)
        return true;
      if (h == second)
        return false;
    }
    return false;
  }

  std::filesystem::path folder;
  designtest::Designer designer;
};

}  // namespace

TEST_F(DesignMarks, APopupOpenedOverTheBlinkingInsertionBarStaysOnTopOfIt) {
  DesignHook* hook = designer.form->GetEmulator() ? designer.form->GetEmulator()->GetDesignHook() : nullptr;
  ASSERT_TRUE(hook);
  DesignIP* bar = hook->GetInsertionWindow();
  ASSERT_TRUE(bar) << "no insertion bar";
  // Where the bar shows once it has blinked on.
  auto barWindow = [&]() -> plat::HWND {
    plat::HWND h = bar->GetNativeWindow();
    return h && plat::IsWindowVisible(h) ? h : nullptr;
  };
  for (int step = 0; step < 4 && !barWindow(); ++step)
    Elapse(500);
  ASSERT_TRUE(barWindow()) << "the bar never showed";
  plat::RECT at{};
  plat::GetWindowRect(barWindow(), &at);
  // A popup form over the bar, as a menu opens over the page.
  Ref<CommonForm> popup = MakeForm(120, 80);
  SetElementText(popup.Get(), u"style", u"popup");
  SetElementText(popup.Get(), u"bkColor", u"#00ff00");
  popup->X().SetPixels(at.left - 20);
  popup->Y().SetPixels(at.top - 20);
  Open(popup.Get());
  plat::HWND over = popup->GetNativeWindow();
  ASSERT_TRUE(plat::IsWindowVisible(over));
  // While the bar blinks on and off, the popup stays on top of it: the
  // screen shows the popup where the bar is.
  int shown = 0;
  for (int step = 0; step < 6; ++step) {
    Elapse(500);
    plat::HWND h = barWindow();
    if (!h)
      continue;
    ++shown;
    EXPECT_TRUE(Above(over, h)) << "step " << step;
    std::vector<uint32_t> screen;
    int32_t w = 0, sh = 0;
    ASSERT_TRUE(plat::CaptureScreenPixels(&screen, &w, &sh));
    const int32_t cx = (at.left + at.right) / 2, cy = (at.top + at.bottom) / 2;
    EXPECT_EQ(screen[size_t(cy) * size_t(w) + size_t(cx)] & 0xFFFFFF, 0x00FF00u) << "step " << step;
  }
  EXPECT_GT(shown, 0) << "the bar stopped blinking";
}
