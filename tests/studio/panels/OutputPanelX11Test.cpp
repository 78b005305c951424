// The Output and Immediate panels as a user meets them: morvane-studio on a
// private X server, the panels shown from the panel bar, their caption bars
// and the Output panel's tabs found in the element rectangle file and
// clicked with xdotool.
#include <gtest/gtest.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class OutputPanels : public studiotest::UserSession {
protected:
  OutputPanels() : UserSession("outputpanels") {}
  void SetUp() override { StartX(); }
  // The element of frmMain once it is listed, or a failure naming it.
  Rect Shown(const std::string& name) {
    Rect r = Await("frmMain", name);
    EXPECT_FALSE(r.Empty()) << name << " is not listed in\n" << ReadAll(rects);
    return r;
  }
};

TEST_F(OutputPanels, BothPanelsShowTheirCaptionAndEachOutputTabShowsItsPage) {
  studio = SpawnStudio({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  for (const char* button : {"\"Displays the output panel.\"", "\"Displays the immediate panel.\""})
    ASSERT_TRUE(Click("frmMain", button)) << button << "\n" << ReadAll(rects);

  // Each panel's content stands below the caption bar that names it.
  struct Panel {
    const char* group;
    const char* content;
  };
  for (const Panel& panel : {Panel{"grpPanelOutput", "compileoutput"}, Panel{"grpPanelImmediate", "immediate"}}) {
    SCOPED_TRACE(panel.group);
    Rect group = Shown(panel.group), content = Shown(panel.content);
    EXPECT_GE(content.y - group.y, 12) << "no caption bar above the content";
  }

  // Both tabs are drawn in the Output panel's caption bar; Compile is
  // current, and a click on a tab shows its page alone.
  Rect output = Shown("grpPanelOutput");
  for (const char* tab : {"grptCompile", "grptDebug"}) {
    Rect r = Shown(tab);
    EXPECT_TRUE(r.y >= output.y && r.y + r.height <= Shown("compileoutput").y + 2) << tab << " outside the caption bar";
  }
  EXPECT_TRUE(Gone("frmMain", "debugoutput"));
  struct Step {
    const char* tab;
    const char* shown;
    const char* hidden;
  };
  for (const Step& step : {Step{"grptDebug", "debugoutput", "compileoutput"},
                           Step{"grptCompile", "compileoutput", "debugoutput"}}) {
    SCOPED_TRACE(step.tab);
    ASSERT_TRUE(Click("frmMain", step.tab));
    EXPECT_FALSE(Await("frmMain", step.shown).Empty()) << ReadAll(rects);
    EXPECT_TRUE(Gone("frmMain", step.hidden)) << ReadAll(rects);
  }
}

}  // namespace
