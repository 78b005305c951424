// Push buttons as applications see them: documents of apps/ run by the
// morvane program, headless, and on a private X server driven with xdotool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "X11App.h"
#include "XServer.h"

using formtest::X11App;
using uitest::XServer;


// Values set by scripts fire "Clicked" with ByUser false before an auto button
// pops up again; a radio group keeps one button down; option words read back
// as the first set bit; a flat button without content is its insets.
TEST(PushButtonApps, ScriptsSetValuesRadioGroupsAndOptionWords) {
  formtest::AppOutcome r = formtest::RunAppHeadless("buttons.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Clicked plain false true\n"
            "plain after false\n"
            "Clicked plain false true\n"
            "Clicked r1 false true\n"
            "Clicked r1 false false\n"
            "Clicked r2 false true\n"
            "radio r1=false r2=true\n"
            "same value fires nothing\n"
            "arrow [down]\n"
            "arrow []\n"
            "arrowAlign [left]\n"
            "imageAlign [top]\n"
            "textAlign [right]\n"
            "textAlign []\n"
            "flags false false false true false  g\n"
            "noAuto true\n"
            "result undefined done\n"
            "image \n"
            "image \n"
            "sizes 6 6 true\n");
}

namespace {

class PushButtonsX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!m_run.Prepare(&why))
      GTEST_SKIP() << why;
  }
  // The form's client area: the red box on the screen.
  bool FindClient(int& left, int& top) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0xFF0000) {
          left = x;
          top = y;
          return true;
        }
    return false;
  }
  X11App m_run;
};

void Press(const std::vector<std::string>& steps) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), steps.begin(), steps.end());
  XServer::Run(command);
}

std::string N(int v) { return std::to_string(v); }

}  // namespace

// A click fires "Clicked" while the tap is going on (the handler sees the
// button down) and the button is up afterwards; leaving the drag threshold
// fires "DragRequest" once and a release back inside still clicks, a release
// outside does not; Enter clicks only the first enabled default button in
// focus order; Escape clicks the cancel button, which marks the form
// cancelled and closes it, keeping the result the default button gave.
TEST_F(PushButtonsX11, ClicksDragsEnterAndEscapeAsAUserGivesThem) {
  m_run.Start("clicks.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Clicks ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int tx = cx + 50, ty = cy + 25;  // the middle of "tap"
  Press({"mousemove", N(tx), N(ty), "sleep", "0.1", "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Clicks 1"));
  Press({"mousemove", N(tx), N(ty), "sleep", "0.1", "mousedown", "1", "sleep", "0.2", "mousemove", N(tx), N(ty + 45),
         "sleep", "0.2", "mousemove", N(tx), N(ty), "sleep", "0.2", "mouseup", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Clicks 2"));
  Press({"mousemove", N(tx), N(ty), "sleep", "0.1", "mousedown", "1", "sleep", "0.2", "mousemove", N(cx + 250),
         N(cy + 170), "sleep", "0.2", "mouseup", "1", "sleep", "0.3"});
  Press({"key", "Return"});
  ASSERT_TRUE(X11App::WaitForCaption("Clicks 3"));
  Press({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "tap Clicked true true\n"
            "tap DragRequest false\n"
            "tap Clicked true true\n"
            "tap DragRequest false\n"
            "d2 Clicked true tap now false\n"
            "esc Clicked true\n"
            "close true true accepted\n");
}
