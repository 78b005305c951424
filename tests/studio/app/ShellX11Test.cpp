// The studio's shell as a user meets it under a private X server: Help >
// Introduction Tutorial opens the page the install folder ships (or says
// why it cannot); the main window comes back where and as large as the
// user left it, inside a screen smaller than the one it was left on; every
// accelerator of the menu definition, pressed, runs its command when its
// item is enabled and nothing when it is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;
using uitest::XServer;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class StudioShellX : public studiotest::UserSession {
protected:
  StudioShellX() : UserSession("shell") {}
  void SetUp() override {
    StartX();
    if (IsSkipped())
      return;
    env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  }
  // Starts the studio without a document and waits for its Get Started page.
  void StartStudio() {
    studio = SpawnStudio({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    ASSERT_FALSE(Await("frmMain", "grpSamples").Empty()) << ReadAll(rects);
  }
  // A drop-down's lines start with a blank (its form has no name).
  Rect PopupLine(const std::string& name) {
    std::istringstream lines(ReadAll(rects));
    std::string text;
    for (std::string line; std::getline(lines, line);)
      text += (!line.empty() && line[0] == ' ' ? "popup" : "") + line + "\n";
    return uitest::FindElementRect(text, name, "popup");
  }
  // Opens the menu of the bar and clicks its item by caption.
  void Menu(const std::string& menu, const std::string& item) {
    ASSERT_TRUE(Click("frmMain", menu));
    Rect r;
    ASSERT_TRUE(uitest::Await([&] { return !(r = PopupLine("\"" + item + "\"")).Empty(); })) << ReadAll(rects);
    Xdo({"mousemove", std::to_string(r.x + std::min(20, r.width / 2)), std::to_string(r.y + r.height / 2)});
    Xdo({"click", "1"});
  }
  std::string MainWindow() {
    std::string id;
    uitest::Await([&] {
      id = XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio' 2>/dev/null");
      id = id.substr(0, id.find('\n'));
      return !id.empty();
    });
    return id;
  }
  static Geometry GeometryOf(const std::string& id) {
    Geometry g;
    std::string shell = XServer::Output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
    std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
    return g;
  }
  // Alt+F4 on the main window, and the studio's end.
  void Exit() {
    Xdo({"windowfocus", "--sync", MainWindow()});
    Xdo({"key", "--clearmodifiers", "alt+F4"});
    EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
    studio.pid = 0;
  }
  // Waits (generously) until the main window's geometry passes the test;
  // the last one read in `g`.
  template <class Test>
  bool AwaitMainWindow(Geometry* g, Test test) {
    const std::string id = MainWindow();
    return !id.empty() && uitest::Await([&] { return test(*g = GeometryOf(id)); });
  }
  // Starts the studio, moves and sizes its main window as a user does, and
  // ends it.
  void PlaceMainWindowAndExit(int left, int top, int width, int height) {
    StartStudio();
    const std::string id = MainWindow();
    ASSERT_FALSE(id.empty());
    Xdo({"windowsize", id, std::to_string(width), std::to_string(height)});
    Xdo({"windowmove", id, std::to_string(left), std::to_string(top)});
    Geometry g;
    ASSERT_TRUE(AwaitMainWindow(&g, [&](const Geometry& now) {
      return now.x == left && now.y == top && now.width == width && now.height == height;
    }));
    Exit();
  }
  // The studio's output so far.
  std::string Output() {
    debugtest::Collect(studio);
    return studio.output;
  }
};

TEST_F(StudioShellX, TheIntroductionTutorialOpensTheShippedPageOrSaysWhyItCannot) {
  if (IsSkipped())
    return;
  expectedBoxes = {"Morvane Error"};
  // An opener that records what it is given, the only one on the path.
  const std::string bin = root + "/bin", log = root + "/opened.log";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> '" << log << "'; done\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  env.emplace_back(new uitest::ScopedEnv("PATH", bin + ":/usr/bin:/bin"));
  StartStudio();
  Menu("HelpMenu", "Introduction Tutorial");
  const std::string page = std::string(MORVANE_BUILD_HOME) + "/Help/introduction.html";
  EXPECT_TRUE(uitest::Await([&] { return ReadAll(log) == "[" + page + "]\n"; })) << ReadAll(log);
  EXPECT_NE(ReadAll(page).find("<title>Morvane: Introduction Tutorial</title>"), std::string::npos);

  // Without an opener the command says so instead of doing nothing.
  std::filesystem::remove(bin + "/xdg-open");
  Menu("HelpMenu", "Introduction Tutorial");
  ASSERT_TRUE(AwaitWindow("^Morvane Error$"));
  EXPECT_NE(Output().find("Unable to open the introduction tutorial"), std::string::npos) << Output();
  Xdo({"key", "Return"});
  EXPECT_TRUE(AwaitWindow("^Morvane Error$", false));
}

TEST_F(StudioShellX, TheMainWindowComesBackWhereAndAsLargeAsItWasLeft) {
  if (IsSkipped())
    return;
  PlaceMainWindowAndExit(130, 90, 900, 640);
  StartStudio();
  Geometry g;
  EXPECT_TRUE(AwaitMainWindow(&g, [](const Geometry& now) {
    return now.x == 130 && now.y == 90 && now.width == 900 && now.height == 640;
  })) << g.x << "," << g.y << " " << g.width << "x" << g.height;
  Exit();
}

TEST_F(StudioShellX, AMainWindowLeftOnALargerScreenComesBackInsideASmallerOne) {
  if (IsSkipped())
    return;
  PlaceMainWindowAndExit(60, 50, 1200, 950);
  // The same settings on an 800 x 600 screen: the whole window is on it.
  x.Stop();
  ASSERT_TRUE(x.Start(800, 600));
  StartStudio();
  Geometry g;
  EXPECT_TRUE(AwaitMainWindow(&g, [](const Geometry& now) {
    return now.x >= 0 && now.y >= 0 && now.width > 400 && now.x + now.width <= 800 && now.y + now.height <= 600;
  })) << g.x << "," << g.y << " " << g.width << "x" << g.height;
  Exit();
}

// The accelerators of the studio's menu definition: each command's name and
// its keys as xdotool names them.
std::vector<std::pair<std::string, std::string>> MenuAccelerators() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string menus = ReadAll(MORVANE_ROOT_DIR "/studio/resources/menus.xml");
  static const std::regex kItem(R"re(<Command Name="([A-Za-z]+)"[^>]*Accelerator="([^"]+)")re");
  for (std::sregex_iterator it(menus.begin(), menus.end(), kItem), end; it != end; ++it) {
    std::string keys, part;
    std::istringstream parts((*it)[2].str());
    while (std::getline(parts, part, '+')) {
      static const std::pair<const char*, const char*> kNames[] = {
          {"CTRL", "ctrl"}, {"SHIFT", "shift"}, {"ALT", "alt"}, {"BACK", "BackSpace"}, {"LEFT", "Left"},
          {"RIGHT", "Right"}, {"UP", "Up"}, {"DOWN", "Down"}, {"DEL", "Delete"}, {"INS", "Insert"},
          {"HOME", "Home"}, {"END", "End"}, {"PGUP", "Prior"}, {"PGDN", "Next"}, {"TAB", "Tab"}, {"ENTER", "Return"}};
      std::string name = part.size() == 1 ? std::string(1, char(std::tolower(part[0]))) : part;
      for (const auto& [given, xdo] : kNames)
        if (part == given)
          name = xdo;
      keys += (keys.empty() ? "" : "+") + name;
    }
    out.emplace_back((*it)[1].str(), keys);
  }
  return out;
}

// Every accelerator the menu definition gives, pressed over the Get Started
// page with no application open, reaches the studio: the two whose items
// are enabled there run their commands (Ctrl+O's file dialog is closed with
// Escape), and every other does what its disabled item does, nothing (the
// studio traces both). F5 no longer answers that the file could not be
// saved.
TEST_F(StudioShellX, EveryAcceleratorOfTheMenuDefinitionRunsItsCommandWhenItsItemIsEnabled) {
  if (IsSkipped())
    return;
  struct Enabled {
    const char* command;
    bool opens;  // a window (a dialog)
  };
  const Enabled enabled[] = {{"FileOpen", true}, {"HelpGotoDef", false}};
  const auto accelerators = MenuAccelerators();
  ASSERT_FALSE(accelerators.empty());
  StartStudio();
  const std::string main = MainWindow();
  ASSERT_FALSE(main.empty());
  for (const auto& [command, keys] : accelerators) {
    SCOPED_TRACE(command + " " + keys);
    const Enabled* row = nullptr;
    for (const Enabled& e : enabled)
      if (command == e.command)
        row = &e;
    const size_t from = Output().size();
    const std::set<std::string> before = VisibleWindows();
    Xdo({"windowfocus", "--sync", main});
    Xdo({"key", "--clearmodifiers", keys});
    const std::regex said(row ? "Command: " + command + "\r?\n"
                              : "Accelerator of " + command + ": its item is disabled\r?\n");
    EXPECT_TRUE(uitest::Await([&] { return std::regex_search(Output().substr(from), said); })) << Output().substr(from);
    EXPECT_EQ(Output().find(row ? "Accelerator of " + command : "Command: " + command, from), std::string::npos);
    if (row && row->opens) {
      const std::string opened = AwaitNewWindow(before);
      ASSERT_FALSE(opened.empty());
      Xdo({"key", "Escape"});
      ASSERT_TRUE(uitest::Await([&] { return !VisibleWindows().count(opened); }));
    }
  }
  EXPECT_FALSE(UnexpectedBox());
}

}  // namespace
