// A console application made in the studio as a user makes one, under a
// private X server: the Get Started page's "Console Application", No to the
// database question, and the closing studio's save list answered Yes; the
// file lands in the documents folder's "Morvane Applications" as app1.mvx,
// equal to the template but for the identities, and morvane runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "Child.h"
#include "Shell.h"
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

class NewConsole : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-newcon-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    // The Quick Overview counts as shown; no update server is set.
    std::filesystem::create_directories(root + "/config/morvane");
    studio52::Shell("sqlite3 '" + root + "/config/morvane/MorvaneStudio_settings.kvd' \"CREATE TABLE [property] ([propid] "
        "integer primary key, [user] Text, [name] Text, [value] Text); CREATE INDEX [idxName] ON [property] ([name]); "
        "INSERT INTO property(name, value) VALUES('~cmn\\\\lastOverviewVer', '1.0.0.33')\"");
  }
  void TearDown() override {
    if (studio.pid > 0)
      debugtest::Finish(studio, 1);
    std::filesystem::remove_all(root);
  }
  std::string root;
  Child studio;
};

}  // namespace

TEST_F(NewConsole, TheConsoleApplicationOfGetStartedIsSavedAndRuns) {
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
