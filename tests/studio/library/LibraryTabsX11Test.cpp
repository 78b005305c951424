// The Library panel's tabs and the toolbox beside it as a user meets them:
// morvane-studio on a private X server, both panels shown from the panel
// bar, the tabs and buttons found in the element rectangle file and clicked
// with xdotool.
#include <gtest/gtest.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class LibraryTabs : public studiotest::UserSession {
protected:
  LibraryTabs() : UserSession("librarytabs") {}
  void SetUp() override { StartX(); }
  void ShowPanels() {
    studio = SpawnStudio({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    for (const char* button : {"\"Displays the toolbox panel.\"", "\"Displays the library panel.\""})
      ASSERT_TRUE(Click("frmMain", button)) << button << "\n" << ReadAll(rects);
  }
  // The element of frmMain once it is listed, or a failure naming it.
  Rect Shown(const std::string& name) {
    Rect r = Await("frmMain", name);
    EXPECT_FALSE(r.Empty()) << name << " is not listed in\n" << ReadAll(rects);
    return r;
  }
  static bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
  }
};

// Each tab is drawn inside the Library panel, clear of the toolbox above
// it, and a click on it shows its own page alone.
TEST_F(LibraryTabs, EachTabShowsInThePanelAndAClickShowsItsPage) {
  ShowPanels();
  Rect library = Shown("grpPanelLibrary");
  Rect toolbox = Shown("grpToolboxProject");
  for (const char* tab : {"grptLibIndex", "grptLibBrowse", "grptLibSearch"}) {
    Rect r = Shown(tab);
    EXPECT_TRUE(Inside(r, library)) << tab << " outside the Library panel\n" << ReadAll(rects);
    EXPECT_GE(r.y, toolbox.y + toolbox.height) << tab << " under the toolbox\n" << ReadAll(rects);
  }
  // The Search tab finds a function as its name is typed; its hit leads to
  // the Browse tab's page; each tab then shows its own page alone.
  const std::string treeRow = "[Morvane 1.0 Definitions]", field = "\"shutdownforce\"", hit = "\"SystemIPCMethodShutdownForce\"",
                    title = "\" Constant\"";
  ASSERT_TRUE(Click("frmMain", "grptLibSearch"));
  ASSERT_TRUE(Gone("frmMain", treeRow)) << ReadAll(rects);
  Xdo({"type", "--delay", "50", "shutdownforce"});
  ASSERT_TRUE(Click("frmMain", hit)) << ReadAll(rects);
  EXPECT_FALSE(Await("frmMain", title).Empty()) << ReadAll(rects);
  struct Step {
    const char* tab;
    std::string shown;
    std::string hidden[2];
  };
  for (const Step& step : {Step{"grptLibIndex", treeRow, {field, title}}, Step{"grptLibSearch", field, {treeRow, title}},
                           Step{"grptLibBrowse", title, {treeRow, field}}}) {
    SCOPED_TRACE(step.tab);
    ASSERT_TRUE(Click("frmMain", step.tab));
    Rect page = Await("frmMain", step.shown);
    EXPECT_FALSE(page.Empty()) << ReadAll(rects);
    EXPECT_GT(page.y, Shown(step.tab).y) << "the page covers its tab\n" << ReadAll(rects);
    for (const std::string& hidden : step.hidden)
      EXPECT_TRUE(Gone("frmMain", hidden)) << hidden << "\n" << ReadAll(rects);
  }
}

// With the Library panel below it the toolbox is shorter than its buttons:
// it scrolls, and its scroll bar's lower arrow brings its last buttons into
// view whole.
TEST_F(LibraryTabs, TheToolboxScrollsToItsLastButtonsBesideTheLibrary) {
  ShowPanels();
  Rect toolbox = Shown("grpPanelToolbox");
  ASSERT_FALSE(Shown("grpPanelLibrary").Empty());
  for (const char* name : {"btnInsRscAttachment", "btnInsertCOMControl"}) {
    SCOPED_TRACE(name);
    Rect button;
    EXPECT_TRUE(uitest::Await([&] {
      button = Line("frmMain", name);
      if (!button.Empty() && button.height == 24 && Inside(button, toolbox))
        return true;
      Xdo({"mousemove", std::to_string(toolbox.x + toolbox.width - 6), std::to_string(toolbox.y + toolbox.height - 6)});
      Xdo({"click", "1"});
      return false;
    })) << ReadAll(rects);
  }
}

// A link on a Browse page leads to another page; the page's back and
// forward buttons then walk the pages seen, and a button with nowhere to go
// leaves the page as it is.
TEST_F(LibraryTabs, BrowseBackAndForwardWalkThePagesSeen) {
  ShowPanels();
  const std::string constant = "\" Constant\"", enumeration = "\" Enum\"";
  ASSERT_TRUE(Click("frmMain", "grptLibSearch"));
  Xdo({"type", "--delay", "50", "shutdownforce"});
  ASSERT_TRUE(Click("frmMain", "\"SystemIPCMethodShutdownForce\""));
  ASSERT_FALSE(Await("frmMain", constant).Empty()) << ReadAll(rects);
  ASSERT_TRUE(Click("frmMain", "\"SystemIPCMethod\""));
  ASSERT_FALSE(Await("frmMain", enumeration).Empty()) << ReadAll(rects);
  struct Step {
    const char* button;
    std::string shown, gone;
  };
  for (const Step& step : {Step{"\"Back\"", constant, enumeration}, Step{"\"Back\"", constant, enumeration},
                           Step{"\"Forward\"", enumeration, constant}, Step{"\"Forward\"", enumeration, constant},
                           Step{"\"Back\"", constant, enumeration}}) {
    SCOPED_TRACE(step.button + (" to" + step.shown));
    ASSERT_TRUE(Click("frmMain", step.button)) << ReadAll(rects);
    EXPECT_FALSE(Await("frmMain", step.shown).Empty()) << ReadAll(rects);
    EXPECT_TRUE(Gone("frmMain", step.gone)) << ReadAll(rects);
  }
}

}  // namespace
