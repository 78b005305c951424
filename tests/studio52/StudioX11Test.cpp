// The studio program under a private X server, driven as a user drives it:
// a console application made from the Get Started page ("Console
// Application", No to the database question, the closing studio's save list
// answered Yes) lands in the documents folder's "Morvane Applications" as
// app1.mvx, equal to the template but for the identities, and morvane runs
// it; lines typed into the Immediate panel are evaluated below themselves; the
// device picker of the new device application dialog chooses the device whose
// identity and target the application carries, and a cancelled dialog makes
// nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <regex>
#include <string>
#include <thread>

#include "Child.h"
#include "Shell.h"
#include "StudioHome.h"
#include "platform/deploy/Locator.h"
#include "system/DT_Registry.h"
#include "values/DT_DateTime.h"
#include "XServer.h"

namespace {

using debugtest::Child;


// Waits (generously) until a visible top-level window of that name shows,
// or (gone) no longer does; its id, or "" when it never did.
std::string AwaitWindow(const std::string& name, bool gone = false) {
  for (int i = 0; i < 600; ++i) {
    std::string id =
        uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
    id.erase(id.find_last_not_of("\n") + 1);
    if (id.empty() == gone)
      return gone ? "gone" : id;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

std::string Utf8Of(const String& text) { return text.ToUtf8().GetChars(); }

// Python's http.server serving a folder (update_server.py), for as long as
// this lives.
struct UpdateServer {
  explicit UpdateServer(const std::string& folder) {
    pipe = popen(("python3 '" STUDIO52_DIR "/update_server.py' '" + folder + "' & echo $!").c_str(), "r");
    char line[64] = {};
    if (pipe && fgets(line, sizeof line, pipe))
      pid = atoi(line);
    if (pipe && fgets(line, sizeof line, pipe))
      port = atoi(line);
  }
  ~UpdateServer() {
    if (pid > 0)
      kill(pid, SIGTERM);
    if (pipe)
      pclose(pipe);
  }
  FILE* pipe = nullptr;
  int pid = 0, port = 0;
};

class StudioX11 : public testing::Test {
protected:
  void Preset(const std::string& name, const std::string& value) { home.Preset(name, value); }
  void TearDown() override {
    unsetenv("MORVANE_REGISTRY_MACHINE");
    if (studio.pid > 0)
      debugtest::Finish(studio, 1);
  }
  studiotest::Home home{"newcon"};
  const std::string& root = home.root;
  Child studio;
};

}  // namespace

TEST_F(StudioX11, TheConsoleApplicationOfGetStartedIsSavedAndRuns) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  unsetenv("MORVANE_DISPLAY");
  studio = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  std::string window = AwaitWindow("Morvane Studio");
  ASSERT_FALSE(window.empty());
  // The page's "Console Application" link, where the page lays it out.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uitest::XServer::Run({"xdotool", "mousemove", "--window", window, "560", "130", "click", "1"});
  std::string question = AwaitWindow("Morvane Question");
  ASSERT_FALSE(question.empty());
  EXPECT_FALSE(AwaitWindow("Morvane Studio - app1\\*").empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", question});
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Tab", "Return"});  // No
  EXPECT_EQ(AwaitWindow("Morvane Question", true), "gone");

  // Closing offers the new application for saving; Yes writes it.
  window = AwaitWindow("Morvane Studio - app1\\*");
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  ASSERT_FALSE(AwaitWindow("Save Multiple Files").empty());
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;

  std::string folder = root + "/Documents/Morvane Applications";
  std::ifstream saved(folder + "/app1.mvx", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  // The template's elements and attributes, the identities aside.
  std::string masked = std::regex_replace(text, std::regex(" GUID=\"[0-9A-F]{32}\""), "");
  EXPECT_NE(masked.find("<app-Application manufacturer=\"Microsoft\" model=\"WINDESKTOP\" requireCurrent=\"true\" "
                        "target=\"WIN32\" deviceGUID=\"5BFEC0960ECC4dde972BF070A5131D59\" version=\"1.0.0.0\" "
                        "runtimePolicy=\"Required\" uiShading=\"true\" "
                        "defaultNamespace=\"A85F6E7763F343439DE6271106B5BEAE\" Name=\"app1\" "
                        "multipleInstancePolicy=\"disallow\" RunMode=\"Console\" runtimeVersion=\"1.0.0.33\">"),
            std::string::npos)
      << text;
  EXPECT_NE(masked.find("<app-ScriptModule Name=\"modMain\">"), std::string::npos) << text;
  EXPECT_NE(masked.find("<app-Deployment runtime=\"true\" requireCurrent=\"true\" Name=\"deplDeployment\" "
                        "output=\"{appDir}app.exe\"/>"),
            std::string::npos)
      << text;
  setenv("MORVANE_DISPLAY", "headless", 1);
  std::string output = studio52::Shell("cd '" + folder + "' && '" + MORVANE_LOADER + "' app1.mvx 2>&1");
  EXPECT_NE(output.find("Application has started!"), std::string::npos) << output;
  EXPECT_NE(output.find("[exit 0]"), std::string::npos) << output;
}

TEST_F(StudioX11, ImmediateLinesWriteTheirValueOrAPointerToTheError) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool") || !uitest::XServer::Have("xclip"))
    GTEST_SKIP() << "no Xvfb, xdotool or xclip";
  unsetenv("MORVANE_DISPLAY");
  // The Get Started page shows the Immediate panel.
  Preset("Mode/GetStarted//", "Immediate");
  studio = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  std::string window = AwaitWindow("Morvane Studio");
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The panel's editor, at the foot of the window.
  uitest::XServer::Run({"xdotool", "mousemove", "--window", window, "250", "620", "click", "1"});
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "type", "--delay", "20", "x = 6*7"});
  uitest::XServer::Run({"xdotool", "key", "Return"});
  uitest::XServer::Run({"xdotool", "type", "--delay", "20", "1 +"});
  uitest::XServer::Run({"xdotool", "key", "Return"});
  // The editor's text, as another program reads it from the clipboard.
  std::string text;
  for (int i = 0; i < 100 && text.find("^ ") == std::string::npos; ++i) {
    uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
    text = uitest::XServer::Output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
    if (text.find("^ ") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(text.rfind("x = 6*7\n42\n1 +\n---^ ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n') << text;
  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}

TEST_F(StudioX11, CheckForUpdateAsksTheServerAndKeepsTheTimeOfTheCheck) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  unsetenv("MORVANE_DISPLAY");
  // The update server: Python's http.server on loopback, named in a
  // registry store of the test's own.
  std::string served = root + "/served";
  std::filesystem::create_directories(served);
  {
    std::ofstream out(served + "/latest_version.xml");
    out << "<Versions><Version Number=\"1.0.0.40\"><Location URL=\"http://example.test/a\"/></Version></Versions>";
    std::ofstream list(served + "/tutorials.xml");
    list << "<Tutorials><Tutorial Title=\"Forms\"><Location URL=\"http://example.test/t\"/></Tutorial></Tutorials>";
  }
  UpdateServer server(served);
  ASSERT_GT(server.port, 0);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/";
  setenv("MORVANE_REGISTRY_MACHINE", (root + "/registry.dat").c_str(), 1);
  {
    RegistryKey key = RegistryKey::Open(String(u"HKEY_LOCAL_MACHINE\\") + plat::deploy::kProductKey, true);
    ASSERT_TRUE(key.SetString(String(u"UpdateServer"), String::FromUtf8(base.c_str())));
  }
  // Checked an hour ago: the start asks for no version, only for the
  // tutorial list, which is not kept yet.
  const std::string hourAgo = Utf8Of(DateTime::Now().PlusSeconds(0u - 3600).ToLocaleString());
  Preset("lastupdatecheck", hourAgo);
  studio = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  std::string window = AwaitWindow("Morvane Studio");
  ASSERT_FALSE(window.empty()) << uitest::XServer::Output("xdotool search --name . getwindowname %@");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto requests = [&]() {
    std::ifstream log(served + "/requests.log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(requests(), "/tutorials.xml\n");
  std::ifstream kept(root + "/cache/morvane/tutorials.xml");
  EXPECT_TRUE(kept.good());
  // The page's "Check for Update" link.
  uitest::XServer::Run({"xdotool", "mousemove", "--window", window, "540", "387", "click", "1"});
  ASSERT_FALSE(AwaitWindow("Check for Update").empty());
  for (int i = 0; i < 600 && requests() == "/tutorials.xml\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(requests(), "/tutorials.xml\n/latest_version.xml\n");
  // The check's time replaces the old one once the answer is read.
  std::string query = "sqlite3 '" + root + "/config/morvane/MorvaneStudio_settings.kvd' \"SELECT value FROM "
                      "property WHERE name='~cmn\\\\lastupdatecheck'\"";
  const std::string before = hourAgo + "\n[exit 0]";
  std::string after = studio52::Shell(query);
  for (int i = 0; i < 600 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = studio52::Shell(query);
  }
  EXPECT_NE(after, before);
  DateTime checked;
  EXPECT_TRUE(checked.ParseString(String::FromUtf8(after.substr(0, after.find('\n')).c_str())));
  EXPECT_LT(DateTime::Now().GetSeconds() - checked.GetSeconds(), 600u);
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(AwaitWindow("Check for Update", true), "gone");
  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}

namespace {

// The first visible window without a name of that width (the picker popup);
// "" when none shows within the bound.
std::string AwaitPopup(int width) {
  for (int i = 0; i < 600; ++i) {
    std::string ids = uitest::XServer::Output("xdotool search --onlyvisible --name '^$' 2>/dev/null");
    size_t start = 0;
    while (start < ids.size()) {
      size_t end = ids.find('\n', start);
      std::string id = ids.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? ids.size() : end + 1;
      if (id.empty())
        continue;
      std::string geometry = uitest::XServer::Output("xdotool getwindowgeometry " + id);
      if (geometry.find("Geometry: " + std::to_string(width) + "x") != std::string::npos)
        return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

// The settings value once it equals what is expected (or the last read).
std::string AwaitSetting(const std::string& root, const std::string& name, const std::string& expected) {
  std::string value;
  for (int i = 0; i < 600; ++i) {
    value = studio52::Shell("sqlite3 '" + root + "/config/morvane/MorvaneStudio_settings.kvd' \"SELECT value FROM "
                            "property WHERE name = '~cmn\\\\" + name + "'\"");
    if (value == expected + "\n[exit 0]")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return value;
}

// The studio with its Get Started page, the device catalogue of the build's
// install folder; the "Windows CE Application" link clicked: the device
// dialog's window, or "".
std::string OpenDeviceDialog(Child& studio) {
  setenv("MORVANE_HOME", MORVANE_BUILD_HOME, 1);
  studio = debugtest::Spawn({MORVANE_STUDIO});
  unsetenv("MORVANE_HOME");
  std::string window = AwaitWindow("Morvane Studio");
  if (window.empty())
    return "";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uitest::XServer::Run({"xdotool", "mousemove", "--window", window, "560", "150", "click", "1"});
  return AwaitWindow("New Device Application");
}

}  // namespace

TEST_F(StudioX11, TheChosenDeviceMakesTheDeviceApplication) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  unsetenv("MORVANE_DISPLAY");
  // A device no definition has: only the picker's choice can make the application.
  Preset("NewDeviceAppModel", "NOSUCHDEVICE");
  std::string dialog = OpenDeviceDialog(studio);
  ASSERT_FALSE(dialog.empty());
  // "Choose device...", where the dialog lays it out; the picker lists the
  // handheld (the desktop is left out) and its button closes it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uitest::XServer::Run({"xdotool", "mousemove", "210", "205", "click", "1"});
  std::string popup = AwaitPopup(322);
  ASSERT_FALSE(popup.empty());
  uitest::XServer::Run({"xdotool", "mousemove", "--window", popup, "95", "12", "click", "1"});
  EXPECT_EQ(AwaitSetting(root, "NewDeviceAppModel", "IPAQ5150"), "IPAQ5150\n[exit 0]");
  EXPECT_EQ(AwaitSetting(root, "NewDeviceAppMfr", "HP"), "HP\n[exit 0]");
  // OK (the default button) makes the application; No to the database.
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", dialog});
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  std::string question = AwaitWindow("Morvane Question");
  ASSERT_FALSE(question.empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", question});
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Tab", "Return"});
  EXPECT_EQ(AwaitWindow("Morvane Question", true), "gone");
  std::string window = AwaitWindow("Morvane Studio - app1\\*");
  ASSERT_FALSE(window.empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  ASSERT_FALSE(AwaitWindow("Save Multiple Files").empty());
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  std::ifstream saved(root + "/Documents/Morvane Applications/app1.mvx", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<app-Application manufacturer=\"HP\" model=\"IPAQ5150\" requireCurrent=\"true\" "
                      "target=\"WIN32_CE\" deviceGUID=\"3F7C2A915B0E4D6A8C1E9B2D4F6A8C10\""),
            std::string::npos)
      << text;
}

TEST_F(StudioX11, ACancelledDeviceDialogMakesNothing) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  unsetenv("MORVANE_DISPLAY");
  std::string dialog = OpenDeviceDialog(studio);
  ASSERT_FALSE(dialog.empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", dialog});
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Escape"});
  EXPECT_EQ(AwaitWindow("New Device Application", true), "gone");
  // Nothing was opened: the studio closes without offering anything to save.
  std::string window = AwaitWindow("Morvane Studio");
  ASSERT_FALSE(window.empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  EXPECT_FALSE(std::filesystem::exists(root + "/Documents/Morvane Applications"));
}
