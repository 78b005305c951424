// An application reopened from Get Started's "Recently Opened" list, as a
// user reopens it under a private X server: its page is the design shown
// last (here the second form, not the first one the studio would pick by
// itself), and that design stays remembered. The link's tooltip
// leaves with the page.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

const char kApp[] = "91F6F9C05B9A4335A17DA33506437B6B";
const char kOther[] = "B4BC03E90335438488BA38A409A25C41";  // frmOther, not the first form

class RecentReopen : public studiotest::UserSession {
protected:
  RecentReopen() : UserSession("recent") {}
  void SetUp() override {
    Open(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", "greet.mvx");
    if (IsSkipped())
      return;
    home.Preset("RecentProject_0", document);
    home.Preset(std::string(kApp) + "/lastdesign", kOther);
  }
  // The visible studio window placed where the tooltip for a pointer at
  // (x, y) goes (below and right of it); "" when there is none.
  static std::string TooltipFor(int x, int y) {
    for (const std::string& id : VisibleWindows()) {
      const std::string where = XServer::Output("xdotool getwindowgeometry " + id + " 2>/dev/null");
      if (where.find("Position: " + std::to_string(x + 10) + "," + std::to_string(y + 24) + " ") != std::string::npos)
        return id;
    }
    return "";
  }
  // Starts the studio and takes the middle of the recent application's
  // link on Get Started into x and y; false when it never showed.
  bool StartAtLink() {
    studio = debugtest::Spawn({MORVANE_STUDIO});
    if (studio.pid <= 0)
      return false;
    Rect link = Await("frmMain", "\"greet\"");
    EXPECT_FALSE(link.Empty()) << ReadAll(rects);
    x = link.x + link.width / 2;
    y = link.y + link.height / 2;
    return !link.Empty();
  }
  int x = 0, y = 0;
  // Waits for the page the click opens: the path bar names the module
  // shown (the application's own page would name only the application).
  void AwaitOtherFormsPage() {
    EXPECT_FALSE(Await("frmMain", "\"frmOther\"").Empty()) << ReadAll(rects);
    EXPECT_TRUE(Gone("frmMain", "\"greet\""));
    EXPECT_TRUE(AwaitWindow("^Morvane Studio - Greet - "));
  }
  std::string LastDesign() const {
    return XServer::Output("sqlite3 '" + home.settings +
                           "' \"SELECT value FROM property WHERE name LIKE '%/lastdesign'\" 2>/dev/null");
  }
};

TEST_F(RecentReopen, TheDesignShownLastComesBackAndStaysRemembered) {
  if (IsSkipped())
    return;
  ASSERT_TRUE(StartAtLink());
  // Hovered until its tooltip shows (the one window more), then clicked.
  const std::set<std::string> before = VisibleWindows();
  Xdo({"mousemove", std::to_string(x), std::to_string(y)});
  const std::string tooltip = AwaitNewWindow(before);
  ASSERT_FALSE(tooltip.empty());
  Xdo({"click", "1"});
  AwaitOtherFormsPage();
  // Any later navigation has had its time: the page and the setting hold.
  EXPECT_EQ(LastDesign(), std::string(kOther) + "\n");
  EXPECT_TRUE(uitest::Await([&] { return !VisibleWindows().count(tooltip); }, 10)) << "the link's tooltip stays on screen";
  EXPECT_FALSE(UnexpectedBox());
}

// Clicked at once, before the hover delay ran out: the delay ends after the
// page changed, and the link, gone with its page, shows no tooltip over the
// design that replaced it.
TEST_F(RecentReopen, ALinkClickedBeforeItsTooltipShowsLeavesNoTooltipBehind) {
  if (IsSkipped())
    return;
  ASSERT_TRUE(StartAtLink());
  // One xdotool call: the click follows the move at once.
  Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  AwaitOtherFormsPage();
  // The delay is 0.4 s; the pointer has not moved.
  std::string tooltip;
  uitest::Await([&] { return !(tooltip = TooltipFor(x, y)).empty(); }, 3);
  EXPECT_EQ(tooltip, "") << "the link's tooltip shows over the new page";
  EXPECT_FALSE(UnexpectedBox());
}

// A dialog opened over the page from the keyboard (the file dialog, Ctrl+O)
// ends the link's hover: a tooltip shown goes, and one whose delay was
// still running does not show over the dialog.
TEST_F(RecentReopen, ADialogOverThePageTakesTheLinksTooltipAway) {
  if (IsSkipped())
    return;
  ASSERT_TRUE(StartAtLink());
  const std::string dialog = "^Load Application File$";
  Xdo({"mousemove", std::to_string(x), std::to_string(y)});
  std::string tooltip;
  ASSERT_TRUE(uitest::Await([&] { return !(tooltip = TooltipFor(x, y)).empty(); }));
  Xdo({"key", "ctrl+o"});
  ASSERT_TRUE(AwaitWindow(dialog));
  EXPECT_TRUE(uitest::Await([&] { return !VisibleWindows().count(tooltip); }, 10)) << "the tooltip stays over the dialog";
  Xdo({"key", "Escape"});
  ASSERT_TRUE(AwaitWindow(dialog, false));
  // Away and back, the dialog asked for at once.
  Xdo({"mousemove", std::to_string(x), std::to_string(y + 200)});
  Xdo({"mousemove", std::to_string(x), std::to_string(y), "key", "ctrl+o"});
  ASSERT_TRUE(AwaitWindow(dialog));
  uitest::Await([&] { return !(tooltip = TooltipFor(x, y)).empty(); }, 3);
  EXPECT_EQ(tooltip, "") << "the tooltip shows over the dialog";
  Xdo({"key", "Escape"});
  EXPECT_TRUE(AwaitWindow(dialog, false));
  EXPECT_FALSE(UnexpectedBox());
}

}  // namespace
