// The relative-path offer as a user answers it, in morvane-studio under a
// private X server: on a copy of examples/controls the database's path is
// chosen again through the Properties panel's "..." and the file dialog, a
// file inside the application's folder; "Relative Path Found" then offers
// the path with {appDir}. Yes stores that form even when the adjusted field
// was edited; No and Escape keep the chosen path. Each answer is saved
// (Ctrl+S) and read back from the file. Clicks go by the names the element
// rectangle file gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <signal.h>
#include <string>
#include <thread>

#include "Child.h"
#include "ElementRectFile.h"
#include "Shell.h"
#include "XServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

void ClickAt(int x, int y) {
  uitest::XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

// The database's Path attribute in the saved document.
std::string SavedDatabasePath(const std::string& document) {
  std::smatch m;
  const std::string text = ReadFile(document);
  return std::regex_search(text, m, std::regex("<db-Database [^>]*Path=\"([^\"]*)\"")) ? m[1].str() : "<none>";
}

class RelativePath : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-relpath-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    rects = root + "/rects.txt";
    setenv("MORVANE_ELEMENT_RECTS", rects.c_str(), 1);
    fs::copy(MORVANE_TEST_DATA "/../examples/controls", root + "/controls", fs::copy_options::recursive);
    app = root + "/controls/controls.xml";
    // The Quick Overview counts as shown; a database's page shows the
    // Properties panel.
    fs::create_directories(root + "/config/morvane");
    const std::string settings = root + "/config/morvane/MorvaneStudio_settings.kvd";
    studio52::Shell("sqlite3 '" + settings + "' \"CREATE TABLE [property] ([propid] integer primary key, [user] "
                    "Text, [name] Text, [value] Text); INSERT INTO property(name, value) VALUES("
                    "'~cmn\\lastOverviewVer', '1.0.0.33'); INSERT INTO property(name, value) VALUES("
                    "'~cmn\\Mode/Design/db-Database/', 'Toolbar|Project|Toolbox|Properties');\"");
  }
  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
    unsetenv("MORVANE_ELEMENT_RECTS");
    fs::remove_all(root);
  }
  uitest::Rect AwaitRect(const std::string& name, const std::string& form) {
    uitest::Rect last;
    for (int i = 0; i < 600; ++i) {
      uitest::Rect now = uitest::FindElementRect(ReadFile(rects), name, form);
      if (!now.Empty() && now == last)
        return now;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no element " << name << " in\n" << ReadFile(rects);
    return uitest::Rect{};
  }
  void Click(const std::string& name, const std::string& form) {
    uitest::Rect r = AwaitRect(name, form);
    ClickAt(r.x + r.width / 2, r.y + r.height / 2);
  }

  std::string root, rects, app;
  debugtest::Child studio;
};

}  // namespace

TEST_F(RelativePath, YesStoresTheRelativeFormNoAndEscapeKeepTheChosenPath) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool") || !uitest::XServer::Have("sqlite3"))
    GTEST_SKIP() << "no Xvfb, xdotool or sqlite3";
  unsetenv("MORVANE_DISPLAY");
  studio = debugtest::Spawn({MORVANE_STUDIO, app});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(Await([] { return !WindowNamed("Application Fix Report").empty(); }));
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  ASSERT_TRUE(Await([&] { return !WindowNamed("Morvane Studio - Controls\\* - " + app).empty(); }));
  Click("tvDoc[contactsDb]", "frmMain");

  const std::string folder = root + "/controls/";
  const struct {
    const char* file;    // chosen in the file dialog, inside the application's folder
    const char* answer;  // "no", "yes" (after editing the adjusted field), "escape"
    std::string want;    // the database's Path, saved
  } cases[] = {
      {"data/kept.kvd", "no", folder + "data/kept.kvd"},
      {"data/book.kvd", "yes", "{appDir}data/book.kvd"},
      {"other.kvd", "escape", folder + "other.kvd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The path row, then its "..." at the right end of the value.
    uitest::Rect value = AwaitRect("Properties[path]", "frmMain");
    ClickAt(value.x - 40, value.y + value.height / 2);
    std::string dialog;
    ASSERT_TRUE(Await([&] {
      ClickAt(value.x + value.width - 6, value.y + value.height / 2);
      return Await([&] { return !(dialog = WindowNamed("Open")).empty(); }, 2000);
    }));
    // The file name field has the focus: emptied, then the whole path.
    uitest::XServer::Run({"xdotool", "windowfocus", "--sync", dialog});
    uitest::XServer::Run({"xdotool", "key", "End", "key", "--repeat", "80", "BackSpace"});
    uitest::XServer::Run({"xdotool", "type", "--delay", "10", folder + c.file});
    uitest::XServer::Run({"xdotool", "key", "Return"});
    ASSERT_TRUE(Await([] { return !WindowNamed("Relative Path Found").empty(); }));
    if (std::string(c.answer) == "no") {
      Click("pbNo", "frmRelPath");
    } else if (std::string(c.answer) == "yes") {
      Click("efAdjusted", "frmRelPath");
      uitest::XServer::Run({"xdotool", "type", "--delay", "10", " edited"});
      Click("pbYes", "frmRelPath");
    } else {
      uitest::XServer::Run({"xdotool", "windowfocus", "--sync", WindowNamed("Relative Path Found")});
      uitest::XServer::Run({"xdotool", "key", "Escape"});
    }
    ASSERT_TRUE(Await([] { return WindowNamed("Relative Path Found").empty(); }));
    std::string window;
    ASSERT_TRUE(Await([&] { return !(window = WindowNamed("Morvane Studio - Controls\\* - " + app)).empty(); }));
    uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
    uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "ctrl+s"});
    ASSERT_TRUE(Await([&] { return !WindowNamed("Morvane Studio - Controls - " + app).empty(); }));
    EXPECT_EQ(SavedDatabasePath(app), c.want);
  }
}
