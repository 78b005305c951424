// The studio's dialogs as a user meets them: the studio program on greet.mvx
// under a private X server, each dialog opened the way a user opens it (by
// the names the element rectangle file gives), then looked at: shown
// centred on the main window, wholly on the screen, and closed by Escape.
// One table, one studio.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "StudioSession.h"
#include "XServer.h"

namespace {

using studiotest::ReadAll;

// The geometry of a window as xdotool reads it (the frame the studio draws
// itself is part of the window: no window manager runs).
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
};

Geometry GeometryOf(const std::string& id) {
  std::istringstream lines(uitest::XServer::Output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  Geometry g;
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    int value = atoi(line.c_str() + eq + 1);
    std::string key = line.substr(0, eq);
    if (key == "X") g.x = value;
    else if (key == "Y") g.y = value;
    else if (key == "WIDTH") g.width = value;
    else if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// A dialog of the walk: its window title (a pattern) and the elements of the
// main form clicked, in order, to open it.
struct DialogCase {
  const char* title;
  std::vector<const char*> clicks;
};

const DialogCase kDialogs[] = {
    {"Application Options", {"pbSettings"}},
    {"Morvane Form Wizard", {"btnInsUiForm"}},
    {"Morvane Database Wizard", {"btnInsDbDatabase"}},
    {"SOAP Client Wizard", {"btnInsCommSOAPClient"}},
    {"Deployment Properties", {"btnInsAppDeployment"}},
};

class DialogWalk : public studiotest::UserSession {
protected:
  DialogWalk() : UserSession("dialogwalk") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", "greet.mvx"); }

  // The id of the visible window whose whole title matches, once it shows
  // (or, gone, "gone" once none does); "" when that never happened.
  static std::string Window(const std::string& title, bool gone = false, double seconds = 30) {
    std::string id;
    bool done = uitest::Await(
        [&] {
          id = uitest::WindowNamed("^" + title + "$");
          return id.empty() == gone;
        },
        seconds);
    return !done ? "" : gone ? "gone" : id;
  }
  // Clicks the steps, the last until the dialog shows (a click as the page
  // is still being built can land on nothing): its window id, or "".
  std::string OpenDialog(const DialogCase& dialog) {
    for (size_t i = 0; i + 1 < dialog.clicks.size(); ++i)
      if (!Click("frmMain", dialog.clicks[i]))
        return "";
    std::string id;
    uitest::Await(
        [&] { return Click("frmMain", dialog.clicks.back()) && !(id = Window(dialog.title, false, 5)).empty(); },
        60);
    return id;
  }
};

}  // namespace

TEST_F(DialogWalk, EveryDialogOpensCentredOnTheMainWindowInsideTheScreenAndEscapeClosesIt) {
  if (IsSkipped())
    return;
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = Window("Morvane Studio - Greet - " + document);
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "tvDoc[Greet]").Empty()) << ReadAll(rects);
  ASSERT_TRUE(Click("frmMain", "tvDoc[Greet]"));
  const Geometry around = GeometryOf(main);
  for (const DialogCase& dialog : kDialogs) {
    SCOPED_TRACE(dialog.title);
    std::string id = OpenDialog(dialog);
    ASSERT_FALSE(id.empty()) << ReadAll(rects) << studio.output;
    // Placed once shown: wait until it holds still.
    Geometry g;
    uitest::Await([&] {
      Geometry now = GeometryOf(id);
      bool still = now.x == g.x && now.y == g.y && now.width == g.width && now.height == g.height;
      g = now;
      return still && g.width > 0;
    });
    EXPECT_NEAR(g.CentreX(), around.CentreX(), 2) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_NEAR(g.CentreY(), around.CentreY(), 2) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1280);
    EXPECT_LE(g.y + g.height, 1024);
    ASSERT_TRUE(uitest::AwaitFocus(id));
    uitest::XServer::Run({"xdotool", "key", "Escape"});
    // A dialog left open would hold every later row.
    ASSERT_EQ(Window(dialog.title, true), "gone");
  }
  kill(studio.pid, SIGTERM);
  debugtest::Finish(studio, 60);
}

// The form designer's marks (handles, outlines) sit below a dialog opened
// over the designed form: every mark window comes after the dialog in the
// screen's stacking order (top first).
TEST_F(DialogWalk, TheDesignersMarksSitBelowADialog) {
  if (IsSkipped())
    return;
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(Click("frmMain", "tvDoc[frmOther \"Other\"]")) << ReadAll(rects);
  ASSERT_FALSE(Await("frmMain", "DesignOutline").Empty()) << ReadAll(rects);
  ASSERT_TRUE(Click("frmMain", "HelpMenu")) << ReadAll(rects);
  ASSERT_TRUE(Click("", "\"Quick Overview\"")) << ReadAll(rects);
  const std::string dialog = Window("Quick Overview");
  ASSERT_FALSE(dialog.empty());
  // xwininfo names the windows by their ids in hexadecimal.
  char hex[32];
  snprintf(hex, sizeof hex, "0x%lx", strtoul(dialog.c_str(), nullptr, 10));
  std::istringstream lines(uitest::XServer::Output("xwininfo -root -children 2>/dev/null"));
  bool dialogSeen = false;
  int marksAbove = 0, marksBelow = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id;
    words >> id;
    if (id == hex)
      dialogSeen = true;
    // A mark: a window of the studio without a name, a handle (7x7) or an
    // outline, inside the design page.
    else if (line.find("(has no name)") != std::string::npos && line.find(" 7x7+") != std::string::npos)
      ++(dialogSeen ? marksBelow : marksAbove);
  }
  EXPECT_TRUE(dialogSeen);
  EXPECT_GT(marksBelow, 0);
  EXPECT_EQ(marksAbove, 0);
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(Window("Quick Overview", true), "gone");
}
