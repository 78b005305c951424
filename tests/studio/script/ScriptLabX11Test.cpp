// examples/scriptlab in morvane-studio under a private X server, driven as a
// user drives it: F1 goes to a function in the external module; the search
// bar (Ctrl+F, a text, the scope "All", Next) opens that module at its match;
// F9 writes its break point to the settings and paints its mark; F1 on a runtime function
// opens its library page; an outside append shows in the
// editor; a typed prefix and a pause complete a name; Ctrl+S writes the file
// as expected; morvane runs the saved application; after a restart the
// module's caret is back. Clicks go by the names
// the element rectangle file gives, so the run holds on any layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "ElementRectFile.h"
#include "StudioHome.h"
#include "StudioSession.h"
#include "XServer.h"

namespace {

namespace fs = std::filesystem;
using debugtest::Child;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the sqlite3 tool on a database: its rows, one line each.
std::string Query(const std::string& db, const std::string& sql) {
  return uitest::XServer::Output("sqlite3 '" + db + "' \"" + sql + "\" 2>/dev/null");
}

// Waits (generously, 30 s unless told) until the condition holds.
bool Await(const std::function<bool()>& done, int ms = 30000) { return uitest::Await(done, ms / 1000.0); }

std::string WindowNamed(const std::string& name) {
  std::string id = uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
  id.erase(id.find_last_not_of("\n") + 1);
  return id;
}

using uitest::Rect;

// Clicks at a screen point.
void ClickAt(int x, int y) {
  uitest::XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void Keys(const std::string& keys) { uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", keys}); }

// Puts the editor's caret on a line (from 0) and column by keys alone.
void CaretTo(int line, int column) {
  Keys("ctrl+Home");
  for (int i = 0; i < line; ++i)
    Keys("Down");
  for (int i = 0; i < column; ++i)
    Keys("Right");
}

class ScriptLab : public testing::Test {
protected:
  void SetUp() override {
    rects = root + "/rects.txt";
    setenv("MORVANE_ELEMENT_RECTS", rects.c_str(), 1);
    fs::copy(MORVANE_TEST_DATA "/../examples/scriptlab", root + "/scriptlab", fs::copy_options::recursive);
    app = root + "/scriptlab/scriptlab.xml";
  }
  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
    unsetenv("MORVANE_ELEMENT_RECTS");
  }
  // Waits (generously) for the element's line, then until it holds still.
  Rect AwaitRect(const std::string& name) {
    Rect last;
    if (uitest::Await([&] {
          Rect now = uitest::FindElementRect(ReadFile(rects), name, "frmMain");
          bool still = !now.Empty() && now == last;
          last = now;
          return still;
        }))
      return last;
    ADD_FAILURE() << "no element " << name << " in\n" << ReadFile(rects);
    return Rect{};
  }
  // Clicks inside the element, `dx` pixels from its left edge (its middle
  // when negative).
  void Click(const std::string& name, int dx = -1) {
    Rect r = AwaitRect(name);
    ClickAt(r.x + (dx < 0 ? r.width / 2 : dx), r.y + r.height / 2);
  }
  std::string Setting(const std::string& like) {
    return Query(settings, "SELECT value FROM property WHERE name LIKE '" + like + "'");
  }

  studiotest::Home home{"scriptlab"};
  const std::string &root = home.root, &settings = home.settings;
  std::string rects, app;
  Child studio;
};

TEST_F(ScriptLab, SearchOpensTheExternalModuleF9KeepsABreakPointAndTheSavedApplicationRuns) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool") || !uitest::XServer::Have("sqlite3"))
    GTEST_SKIP() << "no Xvfb, xdotool or sqlite3";
  unsetenv("MORVANE_DISPLAY");
  studio = debugtest::Spawn({MORVANE_STUDIO, app});
  ASSERT_GT(studio.pid, 0);
  // The example opens as it was written.
  std::string window;
  ASSERT_TRUE(Await([&] { return !(window = WindowNamed("Morvane Studio - ScriptLab - " + app)).empty(); }));
  // The first module's page is open; the tree's "Main" takes the focus.
  ASSERT_TRUE(Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E52\n"; }));
  Click("tvDoc[Main]", 30);
  Keys("ctrl+f");
  AwaitRect("efScriptSearch");
  uitest::XServer::Run({"xdotool", "type", "--delay", "80", "labelOf"});
  // The scope "All" chosen in the bar's combo box, kept in the settings. The
  // drop-down list opens under the box with its three rows; its last row is
  // two and a half text lines below the box's lower edge.
  Rect scope = AwaitRect("cbSearchScope");
  const std::set<std::string> before = studiotest::VisibleWindows();
  ClickAt(scope.x + scope.width / 2, scope.y + scope.height / 2);
  ASSERT_FALSE(studiotest::AwaitNewWindow(before).empty()) << "the scope's drop-down never opened";
  ClickAt(scope.x + 20, scope.y + scope.height + 35);
  ASSERT_TRUE(Await([&] { return Setting("%ScriptSearchScope") == "All\n"; }));
  // Next steps through Main's match to the one in lib/util.js, whose page
  // opens (the bar's own search after the scope changed may take one step).
  bool opened = false;
  for (int step = 0; step < 6 && !opened; ++step) {
    Click("pbScriptSearchNext");
    opened = Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53\n"; }, 3000);
  }
  ASSERT_TRUE(opened) << Setting("%/lastdesign");

  // F9 on the line of labelOf's declaration (line 6, stored from 0): its
  // row is written and the break point's red mark is painted in the margin.
  auto redInMargin = [&] {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!x.Screenshot(&pixels, &width, &height))
      return -1;
    Rect e = AwaitRect("edit");
    int red = 0;
    for (int py = std::max(e.y, 0); py < e.y + e.height && py < height; ++py)
      for (int px = std::max(e.x, 0); px < e.x + 40 && px < width; ++px)
        red += (pixels[size_t(py) * size_t(width) + size_t(px)] & 0xFFFFFFu) == 0xFF0000u;
    return red;
  };
  Click("edit");
  CaretTo(5, 3);
  EXPECT_EQ(redInMargin(), 0);
  Keys("F9");
  EXPECT_TRUE(Await([&] { return !Setting("%BP/6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53/5").empty(); }))
      << Query(settings, "SELECT name FROM property");
  EXPECT_TRUE(Await([&] { return redInMargin() > 0; }));

  // An outside append reaches the open editor.
  {
    std::ofstream out(root + "/scriptlab/lib/util.js", std::ios::app | std::ios::binary);
    out << "\n// appended outside the studio\n";
  }
  if (uitest::XServer::Have("xclip")) {
    EXPECT_TRUE(Await([&] {
      Click("edit");
      Keys("ctrl+a");
      Keys("ctrl+c");
      return uitest::XServer::Output("xclip -o -selection clipboard 2>/dev/null").find("appended outside") !=
             std::string::npos;
    }));
  }

  // Typing the start of a name and pausing opens the completion list; Enter
  // takes the function declared in the file.
  Click("edit");
  Keys("ctrl+End");
  const std::set<std::string> withoutList = studiotest::VisibleWindows();
  uitest::XServer::Run({"xdotool", "type", "--delay", "80", "var x = lab"});
  ASSERT_FALSE(studiotest::AwaitNewWindow(withoutList).empty()) << "the completion list never opened";
  Keys("Return");
  ASSERT_TRUE(Await([&] { return studiotest::VisibleWindows() == withoutList; })) << "the completion list stayed";
  uitest::XServer::Run({"xdotool", "type", "--delay", "80", ";"});

  // Back on Main, F1 on the call of labelOf goes to its declaration in the
  // external module.
  Click("tvDoc[Main]", 30);
  ASSERT_TRUE(Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E52\n"; }));
  // F1 on a runtime function (shutdown, line 7) opens its library page.
  Click("edit");
  CaretTo(6, 6);
  Keys("F1");
  EXPECT_FALSE(AwaitRect("\" Function\"").Empty()) << "the page of shutdown";
  EXPECT_FALSE(uitest::FindElementRect(ReadFile(rects), "\"shutdown\"", "frmMain").Empty());
  // The caret inside the call of labelOf (line 6 of the module's text, which
  // starts with a line break).
  Click("edit");
  CaretTo(5, 30);
  Keys("F1");
  EXPECT_TRUE(Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53\n"; }))
      << Setting("%/lastdesign");

  // Ctrl+S writes the application and the external file with the edit.
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  Keys("ctrl+s");
  EXPECT_TRUE(Await([&] { return !WindowNamed("Morvane Studio - ScriptLab - " + app).empty(); }));
  std::string expected = root + "/expected-util.js";
  std::ofstream(expected, std::ios::binary)
      << ReadFile(MORVANE_TEST_DATA "/../examples/scriptlab/lib/util.js") << "\n// appended outside the studio\nvar x = labelOf;";
  EXPECT_TRUE(Await([&] { return uitest::XServer::Run({"cmp", "-s", expected, root + "/scriptlab/lib/util.js"}) == 0; }))
      << ReadFile(root + "/scriptlab/lib/util.js");
  EXPECT_NE(ReadFile(app).find("path=\"{appdir}lib/util.js\""), std::string::npos);
  // The save stored the module's caret, on the line clicked (past its start).
  std::string caret = Setting("%6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53_curpos");
  EXPECT_GT(atoi(caret.c_str()), 100) << caret;

  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  studio.pid = -1;

  setenv("MORVANE_DISPLAY", "headless", 1);
  Child run = debugtest::Spawn({MORVANE_LOADER, app});
  EXPECT_EQ(debugtest::Finish(run, 60), 0) << run.output;
  EXPECT_NE(run.output.find("sum 5"), std::string::npos) << run.output;

  // After a restart the module's page opens again with its caret where it
  // was: a character typed at once lands there, and Ctrl+S writes it.
  std::string text = ReadFile(root + "/scriptlab/lib/util.js");
  const size_t at = size_t(atoi(caret.c_str()));
  ASSERT_LE(at, text.size());
  text.insert(at, "Q");
  std::ofstream(expected, std::ios::binary) << text;
  // The places the first run reported go: the waits below are for the
  // second run's page, not for what the first one left on screen.
  fs::remove(rects);
  unsetenv("MORVANE_DISPLAY");
  studio = debugtest::Spawn({MORVANE_STUDIO, app});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(Await([&] { return !(window = WindowNamed("Morvane Studio - ScriptLab - " + app)).empty(); }));
  ASSERT_TRUE(Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53\n"; }));
  // The line and column of the caret are shown beside the page's title.
  EXPECT_FALSE(AwaitRect("txtLineCol").Empty());
  AwaitRect("edit");
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "type", "Q"});
  Keys("ctrl+s");
  EXPECT_TRUE(Await([&] { return uitest::XServer::Run({"cmp", "-s", expected, root + "/scriptlab/lib/util.js"}) == 0; }))
      << ReadFile(root + "/scriptlab/lib/util.js");
}

}  // namespace
