// The studio as installed: the studio's part of the build installed into a
// prefix of the test's own, whose program finds its install folder from its
// own place. Its Get Started page lists the samples installed beside it; a
// sample clicked there opens into the project tree, and exiting without
// saving leaves every sample as it was. What the installed files name (the
// studio's pictures, the devices' skins, the samples' own files) is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <unistd.h>
#include <string>

#include "StudioSession.h"

#include "Shell.h"
namespace {

namespace fs = std::filesystem;
using studiotest::ReadAll;

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path().string());
  return files;
}

// The names a document gives after the folder macro, e.g. "images/x.bmp"
// for "{exedir}images/x.bmp".
std::vector<std::string> NamedFiles(const std::string& text, const std::string& macro) {
  std::vector<std::string> names;
  std::regex pattern("\\{" + macro + "\\}/?([^\"]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

class InstalledStudio : public studiotest::UserSession {
protected:
  InstalledStudio() : UserSession("installed") {}
  void SetUp() override {
    prefix = home.root + "/prefix";
    std::string command = "'" MORVANE_CMAKE "' --install '" MORVANE_BUILD_DIR "' --component studio --prefix '" +
                          prefix + "' >'" + home.root + "/install.log' 2>&1";
    ASSERT_EQ(testshell::System(command.c_str()), 0) << ReadAll(home.root + "/install.log");
    folder = prefix + "/lib/morvane";
  }

  std::string prefix, folder;
};

TEST_F(InstalledStudio, EveryFileTheInstalledFilesNameIsInstalled) {
  // The studio's pictures as the build drew them, beside the program.
  int pictures = 0;
  for (const char* resource : {"studio.xml", "menus.xml"})
    for (const std::string& name : NamedFiles(ReadAll(MORVANE_ROOT_DIR "/studio/resources/" + std::string(resource)),
                                              "exedir")) {
      std::string installed = ReadAll(prefix + "/bin/" + name);
      EXPECT_FALSE(installed.empty()) << name;
      EXPECT_EQ(installed, ReadAll(MORVANE_BUILD_DIR "/studio/" + name)) << name;
      ++pictures;
    }
  EXPECT_GT(pictures, 0);
  EXPECT_FALSE(fs::exists(prefix + "/bin/images/.stamp"));
  // The devices' definitions and their skins' pictures.
  ASSERT_TRUE(fs::is_regular_file(folder + "/devices/desktop/config.xml"));
  std::string handheld = folder + "/devices/ipaq5150/";
  std::vector<std::string> skin = NamedFiles(ReadAll(handheld + "config.xml"), "comDir");
  EXPECT_FALSE(skin.empty());
  for (const std::string& name : skin)
    EXPECT_EQ(ReadAll(handheld + name).substr(0, 2), "BM") << name;
  // What runs (F5) and deployments take from the install folder's bin/: the
  // runtime library of each target with its companion, the package loaders,
  // the simulated device's libraries, each as the build made it.
  for (const char* name : {"mrv-WIN32-1_0_0_33.so", "mrv-WIN32-1_0_0_33.so.md5", "mrv-WIN32_CE-1_0_0_33.so",
                           "mrv-WIN32_CE-1_0_0_33.so.md5", "ldr-WIN32-1_0_0_33", "ldr-WIN32_CONSOLE-1_0_0_33",
                           "ldr-WIN32_CE-1_0_0_33", "librapi.so", "librapilaunch_ce.so"}) {
    std::string installed = folder + "/bin/" + name;
    EXPECT_EQ(ReadAll(installed), ReadAll(MORVANE_BUILD_DIR "/home/bin/" + std::string(name))) << name;
    if (std::string(name).rfind("ldr-", 0) == 0)
      EXPECT_EQ(access(installed.c_str(), X_OK), 0) << name;
  }
  // The samples: one application file each, with the files it names in its
  // folder (the databases it makes when it runs aside).
  std::string samples = folder + "/Samples/";
  for (const char* name : {"handheld", "orderbook", "pictures", "scriptlab"}) {
    std::string document = samples + name + "/" + name + ".mvx";
    ASSERT_TRUE(fs::is_regular_file(document)) << document;
    EXPECT_EQ(ReadAll(document), ReadAll(MORVANE_ROOT_DIR "/examples/" + std::string(name) + "/" + name + ".xml"));
    for (const std::string& file : NamedFiles(ReadAll(document), "appdir"))
      if (fs::path(file).extension() != ".db" && fs::path(file).extension() != ".kvd")
        EXPECT_TRUE(fs::is_regular_file(samples + name + "/" + file)) << name << ": " << file;
  }
  EXPECT_FALSE(fs::exists(samples + "orderbook/run.sh"));
}

TEST_F(InstalledStudio, ASampleFromGetStartedOpensIntoTheTreeAndExitingWritesNothing) {
  StartX();
  if (IsSkipped())
    return;
  uitest::ScopedEnv installed("MORVANE_HOME", "");
  struct Case {
    const char* sample;
    const char* label;  // in the tree and the caption
  };
  // Every sample opens as it was written: no fix report, no change mark.
  for (const Case& c : {Case{"retitle", "Retitle"}, Case{"orderbook", "OrderBook"}}) {
    SCOPED_TRACE(c.sample);
    std::map<std::string, std::string> before = Snapshot(folder + "/Samples");
    studio = debugtest::Spawn({prefix + "/bin/morvane-studio"});
    ASSERT_GT(studio.pid, 0);
    // The list is longer than its place: its scroll bar's lower arrow
    // brings the link into view, as a user scrolls to it. The file lists
    // the link once it shows, by its visible part: cut by the list's lower
    // edge, it is scrolled on until it stands above it.
    const std::string link = "\"" + std::string(c.sample) + "\"";
    Rect list = Await("frmMain", "grpSamples");
    if (list.Empty())
      debugtest::Collect(studio);
    ASSERT_FALSE(list.Empty()) << ReadAll(rects) << studio.output;
    for (int turn = 0; turn < 100; ++turn) {
      const std::string before = ReadAll(rects);
      Rect r = uitest::FindElementRect(before, link, "frmMain");
      if (!r.Empty() && r.y + r.height < list.y + list.height)
        break;
      Xdo({"mousemove", std::to_string(list.x + list.width - 9), std::to_string(list.y + list.height - 8), "click", "1"});
      uitest::Await([&] { return ReadAll(rects) != before; }, 5);
    }
    ASSERT_TRUE(Click("frmMain", link)) << ReadAll(rects);
    std::string path = folder + "/Samples/" + c.sample + "/" + c.sample + ".mvx";
    std::string caption = "Morvane Studio - " + std::string(c.label) + " - " + path;
    EXPECT_TRUE(AwaitWindow("^" + caption + "$"));
    EXPECT_FALSE(Await("frmMain", "tvDoc[" + std::string(c.label) + "]").Empty()) << ReadAll(rects);

    // Exiting: nothing to save, nothing asked, nothing written.
    std::string window = XServer::Output("xdotool search --onlyvisible --name '^" + caption + "$' | head -1");
    Xdo({"windowfocus", "--sync", window.substr(0, window.find('\n')), "key", "--clearmodifiers", "alt+F4"});
    EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
    studio = debugtest::Child();
    EXPECT_EQ(Snapshot(folder + "/Samples"), before);
  }
}

}  // namespace
