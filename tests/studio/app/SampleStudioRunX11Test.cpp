// The shipped form samples as a user meets them in the studio program, under a
// private X server: the sample's folder opened, F5, the first form on the
// screen, its close box clicked, and the studio back in design (the form is
// the sample's main one: closing it ends the run). The package of every
// sample runs without the studio in SampleFilesTest.cpp; this pass proves
// the studio's own path from an opened sample to its running form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "StudioSession.h"

namespace {

struct SampleRun {
  const char* sample;   // examples/<sample>/<sample>.xml
  const char* caption;  // the first form's window name, as a pattern
};

// Every sample whose first window is a form of its own and ends when it is
// closed (the device sample shows in the simulator, the console samples
// print: SampleFilesTest.cpp; panes hides to its tray icon when closed and
// quits from the icon's menu).
const SampleRun kRuns[] = {
    {"controls", "^Contact"},
    {"orders", "^Orders"},
    {"retitle", "^Before$"},
    {"scriptpad", "^Scriptpad"},
    {"swatches", "^Swatches$"},
    {"visits", "^Visits"},
};

class SampleStudioRun : public studiotest::UserSession, public testing::WithParamInterface<SampleRun> {
protected:
  SampleStudioRun() : UserSession("samplerun") {}
  static std::string N(int v) { return std::to_string(v); }
};

TEST_P(SampleStudioRun, F5ShowsTheFirstFormAndClosingItEndsTheRun) {
  const SampleRun& run = GetParam();
  StartX();
  if (IsSkipped())
    return;
  // The sample's folder as installed, its document opened from there.
  const std::string folder = root + "/" + run.sample;
  std::filesystem::copy(std::string(MORVANE_ROOT_DIR "/examples/") + run.sample, folder,
                        std::filesystem::copy_options::recursive);
  document = folder + "/" + run.sample + ".xml";
  env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = VisibleWindowId("^Morvane Studio - ");
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "\"Go (F5)\"").Empty()) << studiotest::ReadAll(rects);

  Xdo({"windowfocus", "--sync", main});
  Xdo({"key", "--clearmodifiers", "F5"});
  const std::string form = VisibleWindowId(run.caption);
  ASSERT_FALSE(form.empty()) << studio.output;
  // The form draws its own caption bar (no window manager here), its close
  // box at the right end.
  const std::string geometry = XServer::Output("xdotool getwindowgeometry --shell " + form);
  const size_t at = geometry.find("WIDTH=");
  ASSERT_NE(at, std::string::npos) << geometry;
  const int width = std::stoi(geometry.substr(at + 6));
  Xdo({"mousemove", "--window", form, N(width - 12), "10"});
  Xdo({"click", "1"});
  EXPECT_TRUE(AwaitWindow(run.caption, false)) << studio.output;
  EXPECT_TRUE(AwaitOutput(" -> 0\r\n")) << studio.output;
  EXPECT_FALSE(UnexpectedBox());
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleStudioRun, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<SampleRun>& info) { return std::string(info.param.sample); });

}  // namespace
