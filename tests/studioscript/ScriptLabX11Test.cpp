// examples/scriptlab in morvane-studio under a private X server, driven as a
// user drives it: F1 goes to a function in the external module; the search
// bar (Ctrl+F, a text, the scope "All", Next) opens that module at its match;
// F9 writes its break point to the settings; an outside append shows in the
// editor; a typed prefix and a pause complete a name; Ctrl+S writes the file
// as expected; morvane runs the saved application.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <string>
#include <thread>

#include "Child.h"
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
bool Await(const std::function<bool()>& done, int ms = 30000) {
  for (int i = 0; i < ms / 50; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string WindowNamed(const std::string& name) {
  std::string id = uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
  id.erase(id.find_last_not_of("\n") + 1);
  return id;
}

// Clicks at a point of the window (its own coordinates).
void Click(const std::string& window, int x, int y) {
  uitest::XServer::Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void Keys(const std::string& keys) { uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", keys}); }

class ScriptLab : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-scriptlab-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    settings = root + "/config/morvane/MorvaneStudio_settings.kvd";
    fs::copy(MORVANE_TEST_DATA "/../examples/scriptlab", root + "/scriptlab", fs::copy_options::recursive);
    app = root + "/scriptlab/scriptlab.xml";
    // The Quick Overview counts as shown, so that no first start opens it
    // over the windows this test drives.
    fs::create_directories(root + "/config/morvane");
    Query(settings,
          "CREATE TABLE [property] ([propid] integer primary key, [user] Text, [name] Text, [value] Text); "
          "INSERT INTO property(name, value) VALUES('~cmn\\lastOverviewVer', '1.0.0.33');");
  }
  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
    fs::remove_all(root);
  }
  std::string Setting(const std::string& like) {
    return Query(settings, "SELECT value FROM property WHERE name LIKE '" + like + "'");
  }

  std::string root, settings, app;
  Child studio;
};

TEST_F(ScriptLab, SearchOpensTheExternalModuleF9KeepsABreakPointAndTheSavedApplicationRuns) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool") || !uitest::XServer::Have("sqlite3"))
    GTEST_SKIP() << "no Xvfb, xdotool or sqlite3";
  unsetenv("MORVANE_DISPLAY");
  studio = debugtest::Spawn({MORVANE_STUDIO, app});
  ASSERT_GT(studio.pid, 0);
  // The example's document is taken through the fix report like any other.
  ASSERT_TRUE(Await([] { return !WindowNamed("Application Fix Report").empty(); }));
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  std::string window;
  ASSERT_TRUE(Await([&] { return !(window = WindowNamed("Morvane Studio - ScriptLab\\* - " + app)).empty(); }));
  // The first module's page is open; the tree's "Main" takes the focus.
  ASSERT_TRUE(Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E52\n"; }));
  Click(window, 175, 100);
  Keys("ctrl+f");
  uitest::XServer::Run({"xdotool", "sleep", "0.5", "type", "--delay", "80", "labelOf"});
  // The scope "All" chosen in the bar's combo box, kept in the settings.
  Click(window, 871, 686);
  uitest::XServer::Run({"xdotool", "sleep", "0.5"});
  Click(window, 793, 733);
  ASSERT_TRUE(Await([&] { return Setting("%ScriptSearchScope") == "All\n"; }));
  // Next steps through Main's match to the one in lib/util.js, whose page
  // opens (the bar's own search after the scope changed may take one step).
  bool opened = false;
  for (int step = 0; step < 6 && !opened; ++step) {
    Click(window, 610, 686);
    opened = Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53\n"; }, 3000);
  }
  ASSERT_TRUE(opened) << Setting("%/lastdesign");

  // F9 on the line of labelOf's declaration (line 6, stored from 0).
  Click(window, 503, 196);
  Keys("F9");
  EXPECT_TRUE(Await([&] { return !Setting("%BP/6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E53/5").empty(); }))
      << Query(settings, "SELECT name FROM property");

  // An outside append reaches the open editor.
  {
    std::ofstream out(root + "/scriptlab/lib/util.js", std::ios::app | std::ios::binary);
    out << "\n// appended outside the studio\n";
  }
  if (uitest::XServer::Have("xclip")) {
    EXPECT_TRUE(Await([&] {
      Click(window, 503, 196);
      Keys("ctrl+a");
      Keys("ctrl+c");
      return uitest::XServer::Output("xclip -o -selection clipboard 2>/dev/null").find("appended outside") !=
             std::string::npos;
    }));
  }

  // Typing the start of a name and pausing opens the completion list; Enter
  // takes the function declared in the file.
  Click(window, 503, 196);
  Keys("ctrl+End");
  uitest::XServer::Run({"xdotool", "type", "--delay", "80", "var x = lab"});
  uitest::XServer::Run({"xdotool", "sleep", "1", "key", "Return"});
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "type", "--delay", "80", ";"});

  // Back on Main, F1 on the call of labelOf goes to its declaration in the
  // external module.
  Click(window, 175, 100);
  ASSERT_TRUE(Await([&] { return Setting("%/lastdesign") == "6B1D2E3F4A5B4C6D8E9F0A1B2C3D4E52\n"; }));
  Click(window, 576, 196);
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
}

}  // namespace
