// An application reopened from Get Started's "Recently Opened" list, as a
// user reopens it under a private X server: its page is the design shown
// last (here the second form, not the first one the studio would pick by
// itself), and that design stays remembered. The link's tooltip
// leaves with the page, however the page is left, and with a dialog opened
// over it; a hover delay running out afterwards shows none.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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
  // (px, py) goes (below and right of it); "" when there is none.
  static std::string TooltipFor(int px, int py) {
    for (const std::string& id : VisibleWindows()) {
      const std::string where = XServer::Output("xdotool getwindowgeometry " + id + " 2>/dev/null");
      if (where.find("Position: " + std::to_string(px + 10) + "," + std::to_string(py + 24) + " ") != std::string::npos)
        return id;
    }
    return "";
  }
  // Starts the studio and takes the middle of the recent application's
  // link on Get Started into x and y; false when it never showed.
  bool StartAtLink() {
    studio = SpawnStudio({MORVANE_STUDIO});
    return studio.pid > 0 && AwaitLink();
  }
  // Waits for the link on Get Started: its middle into x and y.
  bool AwaitLink() {
    Rect link = Await("frmMain", "\"greet\"");
    EXPECT_FALSE(link.Empty()) << ReadAll(rects);
    x = link.x + link.width / 2;
    y = link.y + link.height / 2;
    return !link.Empty();
  }
  // Moves the pointer onto the link: the tooltip that shows (its window id),
  // "" when none did.
  std::string HoverUntilTooltip() {
    Xdo({"mousemove", std::to_string(x), std::to_string(y)});
    std::string tooltip;
    uitest::Await([&] { return !(tooltip = TooltipFor(x, y)).empty(); });
    return tooltip;
  }
  // The pointer onto the link and the key or click at once, in one xdotool
  // call: well within the hover delay.
  void AtOnceOnLink(const std::vector<std::string>& then) {
    std::vector<std::string> steps{"mousemove", std::to_string(x), std::to_string(y)};
    steps.insert(steps.end(), then.begin(), then.end());
    Xdo(steps);
  }
  // The tooltip that shows for the unmoved pointer within three seconds (the
  // hover delay is 0.4 s): "" when none did.
  std::string LateTooltip() const {
    std::string tooltip;
    uitest::Await([&] { return !(tooltip = TooltipFor(x, y)).empty(); }, 3);
    return tooltip;
  }
  static bool TooltipGone(const std::string& tooltip) {
    return uitest::Await([&] { return !VisibleWindows().count(tooltip); }, 10);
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
  // Hovered until its tooltip shows, then clicked.
  const std::string tooltip = HoverUntilTooltip();
  ASSERT_FALSE(tooltip.empty());
  Xdo({"click", "1"});
  AwaitOtherFormsPage();
  // Any later navigation has had its time: the page and the setting hold.
  EXPECT_EQ(LastDesign(), std::string(kOther) + "\n");
  EXPECT_TRUE(TooltipGone(tooltip)) << "the link's tooltip stays on screen";
  EXPECT_FALSE(UnexpectedBox());
}

// Clicked at once, before the hover delay ran out: the delay ends after the
// page changed, and the link, gone with its page, shows no tooltip over the
// design that replaced it.
TEST_F(RecentReopen, ALinkClickedBeforeItsTooltipShowsLeavesNoTooltipBehind) {
  if (IsSkipped())
    return;
  ASSERT_TRUE(StartAtLink());
  AtOnceOnLink({"click", "1"});
  AwaitOtherFormsPage();
  EXPECT_EQ(LateTooltip(), "") << "the link's tooltip shows over the new page";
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
  const std::string tooltip = HoverUntilTooltip();
  ASSERT_FALSE(tooltip.empty());
  Xdo({"key", "ctrl+o"});
  ASSERT_TRUE(AwaitWindow(dialog));
  EXPECT_TRUE(TooltipGone(tooltip)) << "the tooltip stays over the dialog";
  Xdo({"key", "Escape"});
  ASSERT_TRUE(AwaitWindow(dialog, false));
  // Away and back, the dialog asked for at once.
  Xdo({"mousemove", std::to_string(x), std::to_string(y + 200)});
  AtOnceOnLink({"key", "ctrl+o"});
  ASSERT_TRUE(AwaitWindow(dialog));
  EXPECT_EQ(LateTooltip(), "") << "the tooltip shows over the dialog";
  Xdo({"key", "Escape"});
  EXPECT_TRUE(AwaitWindow(dialog, false));
  EXPECT_FALSE(UnexpectedBox());
}

// Back on Get Started with the application open, the link hovered until its
// tooltip shows: going back to the design from the keyboard (Alt+Left)
// takes the tooltip away with the page.
TEST_F(RecentReopen, ATooltipShownGoesWithThePageLeftFromTheKeyboard) {
  if (IsSkipped())
    return;
  ASSERT_TRUE(StartAtLink());
  AtOnceOnLink({"click", "1"});
  AwaitOtherFormsPage();
  ASSERT_TRUE(Click("frmMain", "btnGetStarted"));
  ASSERT_TRUE(AwaitLink());
  const std::string tooltip = HoverUntilTooltip();
  ASSERT_FALSE(tooltip.empty());
  Xdo({"key", "alt+Left"});
  EXPECT_FALSE(Await("frmMain", "\"frmOther\"").Empty()) << ReadAll(rects);
  EXPECT_TRUE(TooltipGone(tooltip)) << "the tooltip stays over the design";
  EXPECT_FALSE(UnexpectedBox());
}

// A full list (fifteen applications) is longer than its part of the page:
// the list has a scroll bar, whose down arrow brings the oldest entry into
// view.
TEST_F(RecentReopen, AFullListScrollsToItsOldestEntry) {
  if (IsSkipped())
    return;
  for (int i = 1; i < 15; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "recent%02d.mvx", i);
    std::filesystem::copy_file(document, root + "/" + name);
    home.Preset("RecentProject_" + std::to_string(i), root + "/" + name);
  }
  ASSERT_TRUE(StartAtLink());
  const Rect list = Await("frmMain", "grpRecent");
  ASSERT_FALSE(list.Empty()) << ReadAll(rects);
  // The page shows the newest first; the oldest lies below the list's end.
  EXPECT_TRUE(Line("frmMain", "\"recent14\"").Empty()) << ReadAll(rects);
  // The arrow at the foot of the bar, at the list's right edge.
  Xdo({"mousemove", std::to_string(list.x + list.width - 8), std::to_string(list.y + list.height - 8)});
  Rect oldest;
  EXPECT_TRUE(uitest::Await([&] {
    Xdo({"click", "1"});
    oldest = Line("frmMain", "\"recent14\"");
    return !oldest.Empty();
  })) << ReadAll(rects);
  // Scrolled into the list's own part of the page, not drawn over what
  // follows it.
  EXPECT_GE(oldest.y, list.y);
  EXPECT_LE(oldest.y + oldest.height, list.y + list.height);
  EXPECT_FALSE(UnexpectedBox());
}

}  // namespace
