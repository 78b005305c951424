// A run's window stays seen: F5 on the handheld sample starts the device
// simulator, and the studio's switch to its run layout (panels shown, the
// focus given to them) happens behind it, the simulator's skin on the
// screen all along, the studio's own undecorated windows (the designer's
// marks) included. On a private X server without a window manager and on one
// with a window manager (openbox).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "StudioSession.h"

namespace {

namespace fs = std::filesystem;
using studiotest::ReadAll;

// The colour of the handheld skin's body (examples/handheld/skin.bmp), and
// where the skin starts in the simulator's window: inside a 2-pixel frame, below a
// 20-pixel caption and a 15-pixel title strip.
constexpr uint32_t kSkinBody = 0x465A6E;
constexpr int kSkinLeft = 2, kSkinTop = 35;
// The skin's size, and its sides of plain body colour left and right.
constexpr int kSkinWidth = 160, kSkinHeight = 220, kSideWidth = 14;

class RunWindowSeen : public studiotest::UserSession, public testing::WithParamInterface<bool> {
protected:
  RunWindowSeen() : UserSession("runseen") {}
  void SetUp() override {
    StartX();
    if (IsSkipped() || !GetParam())
      return;
    StartWindowManager();
  }
  // The screen shows the skin's plain sides whole, top to bottom (nothing
  // of another window over them).
  bool SkinSeen(const std::string& window) {
    const uitest::Rect place = uitest::WindowPlace(window);
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (place.Empty() || !x.Screenshot(&pixels, &width, &height))
      return false;
    for (int dy = 0; dy < kSkinHeight; ++dy)
      for (int dx = 0; dx < kSkinWidth; ++dx) {
        if (dx == kSideWidth)
          dx = kSkinWidth - kSideWidth;
        const int px = place.x + kSkinLeft + dx, py = place.y + kSkinTop + dy;
        if (px >= width || py >= height || (pixels[size_t(py) * size_t(width) + size_t(px)] & 0xFFFFFF) != kSkinBody)
          return false;
      }
    return true;
  }

  // A screenshot's name, told apart by the screen it was taken on.
  static std::string Shot(const std::string& name) { return name + (GetParam() ? "-wm" : ""); }

};

TEST_P(RunWindowSeen, TheStudiosRunLayoutComesUpBehindTheSimulator) {
  if (IsSkipped())
    return;
  env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  const std::string folder = root + "/handheld";
  fs::copy(MORVANE_ROOT_DIR "/examples/handheld", folder, fs::copy_options::recursive);
  document = folder + "/handheld.xml";
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = VisibleWindowId("^Morvane Studio - ");
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "\"Go (F5)\"").Empty()) << ReadAll(rects);
  // The application's form on the design page, as a user looks at it
  // before the run: the run layout of a form shows the debug panels.
  ASSERT_TRUE(Click("frmMain", "tvDoc[frmScan \"Scan\"]")) << ReadAll(rects);
  ASSERT_FALSE(Await("frmMain", "grpPanelProperties").Empty()) << ReadAll(rects);

  Xdo({"windowfocus", "--sync", main});
  Xdo({"key", "--clearmodifiers", "F5"});
  const std::string window = VisibleWindowId("^Morvane PDA Simulator - Handheld$");
  ASSERT_FALSE(window.empty()) << (KeepScreen(Shot("runseen-start")), studio.output);
  // Running, in the run layout: its panels have come up.
  ASSERT_TRUE(AwaitOutput(" -> 10\r\n")) << studio.output;
  ASSERT_FALSE(Await("frmMain", "grpPanelCallstack").Empty()) << ReadAll(rects);
  // The simulator is on top, as it came.
  EXPECT_TRUE(uitest::Await([&] { return SkinSeen(window); }, 60)) << (KeepScreen(Shot("runseen-covered")), studio.output);
  KeepScreen(Shot("runseen"));

  Xdo({"mousemove", "--window", window, std::to_string(uitest::WindowPlace(window).width - 12), "10"});
  Xdo({"click", "1"});
  EXPECT_TRUE(AwaitWindow("^Morvane PDA Simulator - Handheld$", false)) << studio.output;
  EXPECT_TRUE(AwaitOutput(" -> 0\r\n")) << studio.output;
  EXPECT_FALSE(UnexpectedBox());
}

INSTANTIATE_TEST_SUITE_P(Screens, RunWindowSeen, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithAWindowManager" : "WithoutAWindowManager");
                         });

}  // namespace
