// The studio program under a private X server, driven as a user drives it:
// a console application made from the Get Started page ("Console
// Application", No to the database question, the closing studio's save list
// answered Yes) lands in the documents folder's "Morvane Applications" as
// app1.mvx, equal to the template but for the identities, and morvane runs
// it; lines typed into the Immediate panel are evaluated below themselves; the
// device picker of the new device application dialog chooses the device whose
// identity and target the application carries, and a cancelled dialog makes
// nothing. Clicks go by the names the element rectangle file gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <signal.h>
#include <regex>
#include <string>
#include <thread>

#include "Await.h"
#include "Child.h"
#include "Shell.h"
#include "StudioSession.h"
#include "TestWait.h"
#include "platform/deploy/Locator.h"
#include "system/DT_Registry.h"
#include "values/DT_DateTime.h"
#include "XServer.h"

namespace {

using studiotest::ReadAll;


// Waits (generously, or for `seconds`) until a visible top-level window of
// that name shows, or (gone) no longer does; its id, or "" when it never did.
std::string WindowId(const std::string& name, bool gone = false, double seconds = 30) {
  std::string id;
  if (uitest::Await(
          [&] {
            id = uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
            id.erase(id.find_last_not_of("\n") + 1);
            return id.empty() == gone;
          },
          seconds))
    return gone ? "gone" : id;
  return "";
}

std::string Utf8Of(const String& text) { return text.ToUtf8().GetChars(); }

// Python's http.server serving a folder (update_server.py), for as long as
// this lives; port 0 when it gave none within the (generous) bound, with
// `why` saying what came instead.
struct UpdateServer {
  explicit UpdateServer(const std::string& folder)
      : process({"python3", STUDIO_TEST_DIR "/update_server.py", folder}) {
    // It prints its port once it listens.
    if (const std::optional<std::string> line = process.ReadLine(testwait::kEventSeconds))
      port = atoi(line->c_str());
    why = port > 0 ? "" : "the update server gave no port: " + process.Why();
  }
  testshell::Spawned process;
  int port = 0;
  std::string why;
};

class StudioX11 : public studiotest::UserSession {
protected:
  StudioX11() : UserSession("newcon") {}
  void TearDown() override {
    unsetenv("MORVANE_REGISTRY_MACHINE");
    UserSession::TearDown();
  }
  // Clicks the element once it shows until the window of that name does
  // (given a few seconds each time: under load a click made as the studio
  // starts has been seen to open nothing; the window, once there, is modal
  // and the main window takes no further click): its id, or "".
  std::string ClickFor(const std::string& form, const std::string& name, const std::string& window) {
    std::string id;
    uitest::Await(
        [&] {
          return Click(form, name) && uitest::Await([&] { return !(id = WindowId(window, false, 5)).empty(); }, 5);
        },
        60);
    return id;
  }
  // The studio with its Get Started page, the device catalogue of the
  // build's install folder; the "Windows CE Application" link clicked: the
  // device dialog's window, or "".
  std::string OpenDeviceDialog();

  // The update server: Python's http.server on loopback serving `served`
  // (the version document given, a tutorial list naming "Forms"), named in
  // a registry store of the test's own; false when it did not start.
  bool ServeUpdates(const std::string& versions) {
    served = root + "/served";
    std::filesystem::create_directories(served);
    std::ofstream(served + "/latest_version.xml") << versions;
    std::ofstream(served + "/tutorials.xml") << kTutorials;
    server = std::make_unique<UpdateServer>(served);
    if (server->port <= 0) {
      ADD_FAILURE() << server->why;
      return false;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port) + "/";
    setenv("MORVANE_REGISTRY_MACHINE", (root + "/registry.dat").c_str(), 1);
    RegistryKey key = RegistryKey::Open(String(u"HKEY_LOCAL_MACHINE\\") + plat::deploy::kProductKey, true);
    return key.SetString(String(u"UpdateServer"), String::FromUtf8(base.c_str()));
  }
  // The paths the server was asked for, one a line.
  std::string Requests() const { return ReadAll(served + "/requests.log"); }
  // The settings' lastupdatecheck as the sqlite3 tool reads it.
  std::string LastCheck() const {
    return testshell::ShellTranscript("sqlite3 '" + root +
                                      "/config/morvane/MorvaneStudio_settings.kvd' \"SELECT value FROM "
                                      "property WHERE name='~cmn\\\\lastupdatecheck'\"");
  }

  static constexpr const char* kTutorials =
      "<Tutorials><Tutorial Title=\"Forms\"><Location URL=\"http://example.test/t\"/></Tutorial></Tutorials>";
  std::string served;
  std::unique_ptr<UpdateServer> server;
};

}  // namespace

TEST_F(StudioX11, TheConsoleApplicationOfGetStartedIsSavedAndRuns) {
  expectedBoxes = {"Morvane Question"};  // the database question
  StartX();
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  std::string window = WindowId("Morvane Studio");
  ASSERT_FALSE(window.empty());
  // The page's "Console Application" link, once the page shows it.
  std::string question = ClickFor("frmMain", "pbNewConsoleApp", "Morvane Question");
  ASSERT_FALSE(question.empty()) << ReadAll(rects);
  EXPECT_FALSE(WindowId("Morvane Studio - app1\\*").empty());
  ASSERT_TRUE(uitest::AwaitFocus(question));
  uitest::XServer::Run({"xdotool", "key", "Tab", "Return"});  // No
  EXPECT_EQ(WindowId("Morvane Question", true), "gone");

  // Closing offers the new application for saving; Yes writes it.
  window = WindowId("Morvane Studio - app1\\*");
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  ASSERT_TRUE(uitest::AwaitFocus(WindowId("Save Multiple Files")));
  uitest::XServer::Run({"xdotool", "key", "Return"});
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
  std::string output = testshell::ShellTranscript("cd '" + folder + "' && '" + MORVANE_LOADER + "' app1.mvx 2>&1");
  EXPECT_NE(output.find("Application has started!"), std::string::npos) << output;
  EXPECT_NE(output.find("[exit 0]"), std::string::npos) << output;
}

TEST_F(StudioX11, ImmediateLinesWriteTheirValueOrAPointerToTheError) {
  StartX();
  if (IsSkipped())
    return;
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  // The Get Started page shows the Immediate panel.
  home.Preset("Mode/GetStarted//", "Immediate");
  studio = SpawnStudio({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  std::string window = WindowId("Morvane Studio");
  ASSERT_FALSE(window.empty());
  // The panel's editor, once it shows, clicked in the window that has the
  // keys: what is typed then follows the click.
  ASSERT_TRUE(uitest::AwaitFocus(window));
  ASSERT_TRUE(Click("frmMain", "immediate")) << ReadAll(rects);
  uitest::XServer::Run({"xdotool", "type", "--delay", "20", "x = 6*7"});
  uitest::XServer::Run({"xdotool", "key", "Return"});
  uitest::XServer::Run({"xdotool", "type", "--delay", "20", "1 +"});
  uitest::XServer::Run({"xdotool", "key", "Return"});
  // The editor's text, as another program reads it from the clipboard.
  std::string text;
  uitest::Await([&] {
    uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
    text = uitest::XServer::Output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
    return text.find("^ ") != std::string::npos;
  });
  EXPECT_EQ(text.rfind("x = 6*7\n42\n1 +\n---^ ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n') << text;
  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}

TEST_F(StudioX11, CheckForUpdateAsksTheServerAndKeepsTheTimeOfTheCheck) {
  expectedBoxes = {"Morvane Error"};  // the refused tutorial list
  StartX();
  if (IsSkipped())
    return;
  ASSERT_TRUE(ServeUpdates(
      "<Versions><Version Number=\"1.0.0.40\"><Location URL=\"http://example.test/a\"/></Version></Versions>"));
  // Checked an hour ago: the start asks for no version, only for the
  // tutorial list, which is not kept yet.
  const std::string hourAgo = Utf8Of(DateTime::Now().PlusSeconds(0u - 3600).ToLocaleString());
  home.Preset("lastupdatecheck", hourAgo);
  studio = SpawnStudio({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  std::string window = WindowId("Morvane Studio");
  ASSERT_FALSE(window.empty()) << uitest::XServer::Output("xdotool search --name . getwindowname %@");
  // The tutorial list lands in the cache (replaced whole, never written in
  // place), after the server logged its request, and its link shows.
  const std::string kept = root + "/cache/morvane/tutorials.xml";
  EXPECT_TRUE(uitest::Await([&] { return std::filesystem::exists(kept); }));
  EXPECT_EQ(Requests(), "/tutorials.xml\n");
  EXPECT_FALSE(Await("frmMain", "\"Forms\"").Empty()) << ReadAll(rects);
  // The page's "Check for Update" link.
  ASSERT_FALSE(ClickFor("frmMain", "txtCheckForUpdate", "Check for Update").empty()) << ReadAll(rects);
  uitest::Await([&] { return Requests() != "/tutorials.xml\n"; });
  EXPECT_EQ(Requests(), "/tutorials.xml\n/latest_version.xml\n");
  // The check's time replaces the old one once the answer is read.
  const std::string before = hourAgo + "\n[exit 0]";
  std::string after;
  uitest::Await([&] { return (after = LastCheck()) != before; });
  EXPECT_NE(after, before);
  DateTime checked;
  EXPECT_TRUE(checked.ParseString(String::FromUtf8(after.substr(0, after.find('\n')).c_str())));
  EXPECT_LT(DateTime::Now().GetSeconds() - checked.GetSeconds(), 600u);
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(WindowId("Check for Update", true), "gone");

  // "More tutorials" answered with a 500: the error box, the kept list as
  // it was, its link still shown.
  std::ofstream(served + "/tutorials.xml.status") << "500";
  std::string error = ClickFor("frmMain", "pbTutMore", "Morvane Error");
  ASSERT_FALSE(error.empty()) << ReadAll(rects);
  EXPECT_EQ(Requests(), "/tutorials.xml\n/latest_version.xml\n/tutorials.xml\n");
  EXPECT_EQ(ReadAll(kept), kTutorials);
  ASSERT_TRUE(uitest::AwaitFocus(error));
  uitest::XServer::Run({"xdotool", "key", "Return"});
  EXPECT_EQ(WindowId("Morvane Error", true), "gone");
  EXPECT_FALSE(Await("frmMain", "\"Forms\"").Empty()) << ReadAll(rects);
  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}

// The automatic check as the studio starts: six days after the last one the
// server is not asked; seven days after it is asked once and, nothing being
// newer, the check's dialog closes itself and the time of the check is kept.
// Each case starts a studio of its own.
struct AutomaticCheckCase {
  const char* name;
  uint32_t daysAgo;      // the last check, before the start
  const char* requests;  // what the server was asked for once the page shows
};

class AutomaticCheck : public StudioX11, public testing::WithParamInterface<AutomaticCheckCase> {};

TEST_P(AutomaticCheck, AsksOnceAWeekAndClosesItselfWhenNothingIsNewer) {
  StartX();
  if (IsSkipped())
    return;
  ASSERT_TRUE(ServeUpdates("<Versions><Version Number=\"1.0.0.33\"/></Versions>"));
  const std::string last = Utf8Of(DateTime::Now().PlusSeconds(0u - GetParam().daysAgo * 86400).ToLocaleString());
  home.Preset("lastupdatecheck", last);
  const bool asks = std::string(GetParam().requests).find("latest_version") != std::string::npos;
  studio = SpawnStudio({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  // The element report starts once the main form's opening handlers, the
  // automatic check first, have run.
  ASSERT_FALSE(Await("frmMain", "pbNewConsoleApp").Empty()) << ReadAll(rects);
  if (asks)
    uitest::Await([&] { return Requests() == GetParam().requests; });
  EXPECT_EQ(Requests(), GetParam().requests);
  EXPECT_EQ(WindowId("Check for Update", true), "gone");
  if (asks)
    uitest::Await([&] { return LastCheck() != last + "\n[exit 0]"; });
  EXPECT_EQ(LastCheck() == last + "\n[exit 0]", !asks) << LastCheck();
  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}

INSTANTIATE_TEST_SUITE_P(Days, AutomaticCheck,
                         testing::Values(AutomaticCheckCase{"SixDaysAfter", 6, "/tutorials.xml\n"},
                                         AutomaticCheckCase{"SevenDaysAfter", 7,
                                                            "/tutorials.xml\n/latest_version.xml\n"}),
                         [](const testing::TestParamInfo<AutomaticCheckCase>& info) { return info.param.name; });

namespace {

// The first visible window without a name of that width (the picker popup);
// "" when none shows within the bound.
std::string AwaitPopup(int width) {
  std::string popup;
  uitest::Await([&] {
    std::string ids = uitest::XServer::Output("xdotool search --onlyvisible --name '^$' 2>/dev/null");
    size_t start = 0;
    while (start < ids.size()) {
      size_t end = ids.find('\n', start);
      std::string id = ids.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? ids.size() : end + 1;
      if (id.empty())
        continue;
      std::string geometry = uitest::XServer::Output("xdotool getwindowgeometry " + id);
      if (geometry.find("Geometry: " + std::to_string(width) + "x") != std::string::npos) {
        popup = id;
        return true;
      }
    }
    return false;
  });
  return popup;
}

// The settings value once it equals what is expected (or the last read).
std::string AwaitSetting(const std::string& root, const std::string& name, const std::string& expected) {
  std::string value;
  uitest::Await([&] {
    value = testshell::ShellTranscript("sqlite3 '" + root +
                                       "/config/morvane/MorvaneStudio_settings.kvd' \"SELECT value FROM "
                                       "property WHERE name = '~cmn\\\\" +
                                       name + "'\"");
    return value == expected + "\n[exit 0]";
  });
  return value;
}


}  // namespace

std::string StudioX11::OpenDeviceDialog() {
  setenv("MORVANE_HOME", MORVANE_BUILD_HOME, 1);
  studio = SpawnStudio({MORVANE_STUDIO});
  unsetenv("MORVANE_HOME");
  if (WindowId("Morvane Studio").empty())
    return "";
  return ClickFor("frmMain", "pbNewPDAApp", "New Device Application");
}

TEST_F(StudioX11, TheChosenDeviceMakesTheDeviceApplication) {
  expectedBoxes = {"Morvane Question"};  // the database question
  StartX();
  if (IsSkipped())
    return;
  // A device no definition has: only the picker's choice can make the application.
  home.Preset("NewDeviceAppModel", "NOSUCHDEVICE");
  std::string dialog = OpenDeviceDialog();
  ASSERT_FALSE(dialog.empty()) << ReadAll(rects);
  // "Choose device..." once the dialog shows it; the picker lists the
  // handheld (the desktop is left out) and its button closes it.
  ASSERT_TRUE(Click("frmDevice", "pbDevice")) << ReadAll(rects);
  std::string popup = AwaitPopup(322);
  ASSERT_FALSE(popup.empty());
  uitest::XServer::Run({"xdotool", "mousemove", "--window", popup, "95", "12", "click", "1"});
  EXPECT_EQ(AwaitSetting(root, "NewDeviceAppModel", "IPAQ5150"), "IPAQ5150\n[exit 0]");
  EXPECT_EQ(AwaitSetting(root, "NewDeviceAppMfr", "HP"), "HP\n[exit 0]");
  // OK (the default button) makes the application; No to the database.
  ASSERT_TRUE(uitest::AwaitFocus(dialog));
  uitest::XServer::Run({"xdotool", "key", "Return"});
  std::string question = WindowId("Morvane Question");
  ASSERT_FALSE(question.empty());
  ASSERT_TRUE(uitest::AwaitFocus(question));
  uitest::XServer::Run({"xdotool", "key", "Tab", "Return"});
  EXPECT_EQ(WindowId("Morvane Question", true), "gone");
  std::string window = WindowId("Morvane Studio - app1\\*");
  ASSERT_FALSE(window.empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  ASSERT_TRUE(uitest::AwaitFocus(WindowId("Save Multiple Files")));
  uitest::XServer::Run({"xdotool", "key", "Return"});
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  std::ifstream saved(root + "/Documents/Morvane Applications/app1.mvx", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<app-Application manufacturer=\"HP\" model=\"IPAQ5150\" requireCurrent=\"true\" "
                      "target=\"WIN32_CE\" deviceGUID=\"3F7C2A915B0E4D6A8C1E9B2D4F6A8C10\""),
            std::string::npos)
      << text;
}

TEST_F(StudioX11, ACancelledDeviceDialogMakesNothing) {
  StartX();
  if (IsSkipped())
    return;
  std::string dialog = OpenDeviceDialog();
  ASSERT_FALSE(dialog.empty()) << ReadAll(rects);
  ASSERT_TRUE(uitest::AwaitFocus(dialog));
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(WindowId("New Device Application", true), "gone");
  // Nothing was opened: the studio closes without offering anything to save.
  std::string window = WindowId("Morvane Studio");
  ASSERT_FALSE(window.empty());
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  EXPECT_FALSE(std::filesystem::exists(root + "/Documents/Morvane Applications"));
}
