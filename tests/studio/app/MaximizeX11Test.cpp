// The studio's main window maximised with its own box, as a user clicks it,
// on a screen without a window manager and on one with a window manager
// (openbox): the window fills the screen, and work goes on in it: a menu
// opens at its new place, an edit is saved, and the same box restores the
// window to where it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;
using uitest::Rect;

class Maximize : public studiotest::UserSession, public testing::WithParamInterface<bool> {
protected:
  Maximize() : UserSession("maximize") {}
  void SetUp() override {
    Open(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", "greet.mvx");
    if (IsSkipped() || !GetParam())
      return;
    StartWindowManager();
  }
  // Clicks a point as a user does: the pointer moves there, then the button.
  static void ClickAt(int px, int py) {
    Xdo({"mousemove", std::to_string(px), std::to_string(py)});
    Xdo({"click", "1"});
  }
};

TEST_P(Maximize, TheMainWindowFillsTheScreenAndWorkGoesOnInIt) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  std::string id;
  ASSERT_TRUE(uitest::Await([&] { return !(id = uitest::WindowNamed("^Morvane Studio - Greet - ")).empty(); }, 60))
      << studio.output;
  ASSERT_FALSE(Await("frmMain", "tvDoc[tmrLoose]").Empty()) << ReadAll(rects);
  Xdo({"windowsize", "--sync", id, "800", "600"});
  Rect normal;
  ASSERT_TRUE(uitest::Await([&] { return (normal = uitest::WindowPlace(id)).width == 800 && normal.height == 600; }));

  // The caption's boxes, 20 pixels each from the right inside a 4-pixel
  // frame: close, maximise, minimise.
  ClickAt(normal.x + normal.width - 34, normal.y + 12);
  const Rect full{0, 0, 1280, 1024};
  Rect now;
  ASSERT_TRUE(uitest::Await([&] { return (now = uitest::WindowPlace(id)) == full; }))
      << now.x << "," << now.y << " " << now.width << "x" << now.height;
  // The program has laid itself out anew at that size.
  ASSERT_TRUE(uitest::Await([&] { return Line("frmMain", "frmMain").width >= 1200; })) << ReadAll(rects);
  EXPECT_FALSE(UnexpectedBox());

  // A menu opens and closes.
  std::set<std::string> before = VisibleWindows();
  ASSERT_TRUE(Click("frmMain", "FileMenu")) << ReadAll(rects);
  EXPECT_FALSE(AwaitNewWindow(before).empty()) << "File opened no menu";
  Xdo({"key", "Escape"});
  ASSERT_TRUE(uitest::Await([&] { return VisibleWindows() == before; }));

  // An edit, then Ctrl+S writes it.
  ASSERT_TRUE(Click("frmMain", "tvDoc[tmrLoose]")) << ReadAll(rects);
  Xdo({"key", "Delete"});
  ASSERT_TRUE(Gone("frmMain", "tvDoc[tmrLoose]")) << ReadAll(rects);
  Xdo({"key", "--clearmodifiers", "ctrl+s"});
  EXPECT_TRUE(uitest::Await([&] { return ReadAll(document).find("tmrLoose") == std::string::npos; }, 60));
  EXPECT_NE(ReadAll(document).find("frmOther"), std::string::npos);

  // The same box gives the window its place back.
  ClickAt(full.width - 34, 12);
  EXPECT_TRUE(uitest::Await([&] { return (now = uitest::WindowPlace(id)) == normal; }))
      << now.x << "," << now.y << " " << now.width << "x" << now.height;
  EXPECT_GT(studio.pid, 0);
  EXPECT_EQ(kill(studio.pid, 0), 0) << "the studio ended";
}

INSTANTIATE_TEST_SUITE_P(Screens, Maximize, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithAWindowManager" : "WithoutAWindowManager");
                         });

}  // namespace
