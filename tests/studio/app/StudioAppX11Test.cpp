// morvane-studio under a private X server, driven with xdotool as a user
// drives it, clicking by the names of the element rectangle file: the
// application's page, its options dialog (OK writes the attributes as one
// undo step and the description file, Cancel or a refused file writes
// nothing, an application never saved asks for its file first, a handheld
// chosen for a desktop application resizes its forms), and deployments of
// examples/tally: a new one preset, the properties dialog, and a package
// built by Create deployment that runs as the document does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "StudioSession.h"
#include "platform/deploy/Locator.h"
#include "platform/registry/Registry.h"

namespace {

using studiotest::ReadAll;
using uitest::XServer;

using testshell::ShellOutput;

bool Eventually(const std::function<bool()>& done) { return uitest::Await(done); }

class StudioAppX : public studiotest::UserSession {
protected:
  StudioAppX() : UserSession("studioapp") {}
  void SetUp() override {
    Open(MORVANE_ROOT_DIR "/examples/tally/tally.xml", "tally.xml");
    if (IsSkipped())
      return;
    if (!XServer::Have("xclip"))
      GTEST_SKIP() << "no xclip";
    dir = root;
    // The runtime library and loaders a package carries.
    env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  }

  // A popup's lines start with a blank: they are asked for as form "popup".
  Rect Find(const std::string& name, const std::string& form) {
    if (form != "popup")
      return Line(form, name);
    std::istringstream lines(ReadAll(rects));
    std::string text;
    for (std::string line; std::getline(lines, line);)
      text += (!line.empty() && line[0] == ' ' ? "popup" : "") + line + "\n";
    return uitest::FindElementRect(text, name, form);
  }
  Rect AwaitRect(const std::string& name, const std::string& form) {
    Rect last;
    bool still = uitest::Await([&] {
      Rect now = Find(name, form);
      bool same = !now.Empty() && now == last;
      last = now;
      return same;
    });
    return still ? last : Rect{};
  }
  static void At(int px, int py) { Xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "1"}); }
  void ClickNearLeft(const std::string& name, const std::string& form) {
    Rect r = AwaitRect(name, form);
    ASSERT_FALSE(r.Empty()) << name;
    At(r.x + std::min(20, r.width / 2), r.y + r.height / 2);
  }
  void Type(const std::string& field, const std::string& form, const std::string& text) {
    ClickNearLeft(field, form);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", text});
  }
  // A studio started without a document, and a new console application made
  // from the Get Started page, the database question answered.
  void NewConsoleApplication(bool database) {
    expectedBoxes = {"Morvane Question"};
    studio = SpawnStudio({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    ClickNearLeft("pbNewConsoleApp", "frmMain");
    ASSERT_TRUE(AwaitWindow("^Morvane Question$"));
    if (database)
      Xdo({"key", "Return"});  // Yes
    else
      Xdo({"key", "Tab", "Return"});
  }
  // A tab of the options dialog, by its place on the group's tab row.
  void OptionsTab(int index) {
    Rect group = AwaitRect("grpAppOptions", "frmAppOptions");
    ASSERT_FALSE(group.Empty());
    const int centres[] = {50, 108, 165};
    At(group.x + centres[index], group.y + 9);
  }
  void Menu(const std::string& menu, const std::string& item) {
    ClickNearLeft(menu, "frmMain");
    ClickNearLeft("\"" + item + "\"", "popup");
  }
  // Starts the studio on the copy (the example opens unchanged).
  void StartStudio() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitWindow("^Morvane Studio - Tally"));
  }
  std::string Setting(const std::string& like) {
    return studiotest::Query(home.settings, "SELECT value FROM property WHERE name LIKE '" + like + "'");
  }

  std::string dir;
};

// Sets a text value of the product's key in the machine store the studio
// reads.
bool SetProductText(const std::u16string& name, const std::u16string& text) {
  plat::reg::Key* key = nullptr;
  if (plat::reg::OpenKey(plat::reg::Root::LocalMachine, plat::deploy::kProductKey, true, &key) != 0)
    return false;
  plat::reg::Value value;
  value.type = plat::reg::TypeSz;
  for (char16_t c : text + u'\0') {
    value.data.push_back(uint8_t(c & 0xFF));
    value.data.push_back(uint8_t(c >> 8));
  }
  int result = plat::reg::SetValue(key, name, value);
  plat::reg::CloseKey(key);
  return result == 0;
}

TEST_F(StudioAppX, ThePageAndItsOptionsAsAUser) {
  expectedBoxes = {"Morvane Error"};
  // The device list's address, and an opener that records what it is given.
  env.emplace_back(new uitest::ScopedEnv("MORVANE_REGISTRY_MACHINE", dir + "/machine.dat"));
  ASSERT_TRUE(SetProductText(u"DevicesPage", u"http://devices.example.test/list?all=1"));
  std::filesystem::create_directories(dir + "/bin");
  std::ofstream(dir + "/bin/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> '" << dir
                                       << "/opened.log'; done\n";
  std::filesystem::permissions(dir + "/bin/xdg-open", std::filesystem::perms::owner_all);
  env.emplace_back(new uitest::ScopedEnv("PATH", dir + "/bin:" + std::string(getenv("PATH") ? getenv("PATH") : "")));
  StartStudio();
  ClickNearLeft("tvDoc[Tally]", "frmMain");
  // The page: the title and the settings button; no description file and
  // no icon or illustration: those stay hidden.
  ASSERT_FALSE(AwaitRect("txtAppTitle", "frmMain").Empty());
  ASSERT_FALSE(AwaitRect("pbSettings", "frmMain").Empty());
  EXPECT_TRUE(Find("txtAppDescription", "frmMain").Empty());
  EXPECT_TRUE(Find("pctAppIcon", "frmMain").Empty());

  // Cancel writes nothing, the debug command line included; "More
  // devices..." opens the device list's address.
  ClickNearLeft("pbSettings", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Application Options$"));
  ClickNearLeft("txtMore", "frmAppOptions");
  EXPECT_TRUE(Eventually([&] { return ReadAll(dir + "/opened.log") == "[http://devices.example.test/list?all=1]\n"; }))
      << ReadAll(dir + "/opened.log");
  Type("efVersion", "frmAppOptions", "9.9");
  OptionsTab(2);
  Type("efDebCmdLine", "frmAppOptions", "mode=cancelled");
  ClickNearLeft("pbCancel", "frmAppOptions");
  ASSERT_TRUE(AwaitWindow("^Application Options$", false));

  // OK: the fields, a policy button and the description file.
  ClickNearLeft("pbSettings", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Application Options$"));
  Type("efVersion", "frmAppOptions", "2.5");
  Type("efDescription", "frmAppOptions", "Counts numbers");
  OptionsTab(1);
  ClickNearLeft("rbInstanceDiff", "frmAppOptions");
  OptionsTab(2);
  Type("efDebCmdLine", "frmAppOptions", "mode=ok");
  // A description file that cannot be written keeps the dialog open and
  // applies nothing.
  std::filesystem::create_directories(dir + "/tally_description.txt");
  ClickNearLeft("pbOk", "frmAppOptions");
  ASSERT_TRUE(AwaitWindow("^Morvane Error$"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Morvane Error$", false));
  EXPECT_TRUE(AwaitWindow("^Application Options$"));
  EXPECT_EQ(Setting("%DebCmdLine/%"), "");
  std::filesystem::remove(dir + "/tally_description.txt");
  ClickNearLeft("pbOk", "frmAppOptions");
  ASSERT_TRUE(AwaitWindow("^Application Options$", false));
  // The page shows the description now.
  EXPECT_FALSE(AwaitRect("txtAppDescription", "frmMain").Empty());
  EXPECT_EQ(ReadAll(dir + "/tally_description.txt"), "Counts numbers");
  EXPECT_TRUE(Eventually([&] { return Setting("%DebCmdLine/%") == "mode=ok\n"; })) << Setting("%DebCmdLine%");

  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(Eventually([&] { return ReadAll(document).find("Version=\"2.5\"") != std::string::npos; }));
  std::string saved = ReadAll(document);
  EXPECT_NE(saved.find("MultipleInstancePolicy=\"allowVersion\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("9.9"), std::string::npos);

  // One undo takes every attribute of the OK back.
  Xdo({"key", "ctrl+z"});
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(Eventually([&] { return ReadAll(document).find("Version=") == std::string::npos; }));
  EXPECT_EQ(ReadAll(document).find("MultipleInstancePolicy"), std::string::npos);
}

TEST_F(StudioAppX, CreateDeploymentBuildsAPackageThatRunsAsTheDocumentDoes) {
  // A deployment without its output, then the one built.
  expectedBoxes = {"Morvane Studio Error", "Morvane Studio Information"};
  StartStudio();
  ClickNearLeft("tvDoc[Desktop]", "frmMain");
  // The example's deployment names no output yet.
  Menu("ApplicationMenu", "Create deployment");
  ASSERT_TRUE(AwaitWindow("Error$"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("Error$", false));

  // Cancelled properties change nothing.
  Menu("ViewMenu", "Properties");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$"));
  Type("efOutput", "frmDeploymentProps", "{appDir}cancelled");
  ClickNearLeft("pbCancel", "frmDeploymentProps");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$", false));

  // The stored "Use current" keeps the version field disabled (greyed) until
  // it is unticked; the output is typed.
  Menu("ViewMenu", "Properties");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$"));
  Rect version = AwaitRect("efRuntimeVersion", "frmDeploymentProps");
  ASSERT_FALSE(version.Empty());
  auto fieldIsWhite = [&] {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!x.Screenshot(&pixels, &width, &height))
      return false;
    return (pixels[size_t((version.y + version.height / 2) * width + version.x + version.width - 6)] & 0xFFFFFF) == 0xFFFFFF;
  };
  EXPECT_FALSE(fieldIsWhite());
  ClickNearLeft("chkRequireCurrent", "frmDeploymentProps");
  EXPECT_TRUE(Eventually(fieldIsWhite));
  ClickNearLeft("chkRequireCurrent", "frmDeploymentProps");
  EXPECT_TRUE(Eventually([&] { return !fieldIsWhite(); }));
  Type("efOutput", "frmDeploymentProps", "{appDir}tallypkg");
  ClickNearLeft("pbOK", "frmDeploymentProps");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$", false));

  Menu("ApplicationMenu", "Create deployment");
  ASSERT_TRUE(AwaitWindow("Information$"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("Information$", false));
  std::string package = dir + "/tallypkg";
  ASSERT_TRUE(std::filesystem::exists(package));
  // The build saved the application: the dialog wrote every option as text.
  std::string saved = ReadAll(document);
  for (const char* attribute : {"output=\"{appDir}tallypkg\"", "runtime=\"true\"", "compress=\"true\"",
                                "device=\"false\"", "requireCurrent=\"true\"", "runtimePolicy=\"Required\""})
    EXPECT_NE(saved.find(attribute), std::string::npos) << attribute << "\n" << saved;
  EXPECT_EQ(saved.find("cancelled"), std::string::npos);

  // The compiler's lines reached the compile tab before the result box.
  ClickNearLeft("compileoutput", "frmMain");
  Xdo({"key", "ctrl+a", "ctrl+c"});
  std::string lines;
  ASSERT_TRUE(Eventually([&] {
    lines = XServer::Output("timeout 5 xclip -o -selection clipboard 2>/dev/null");
    return lines.find("built successfully") != std::string::npos;
  })) << lines;
  EXPECT_EQ(lines.rfind("information : Building tallypkg for target WIN32\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("information : Binding runtime\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("information : tallypkg built successfully."), std::string::npos) << lines;

  // One undo takes the dialog's whole change back.
  ClickNearLeft("tvDoc[Desktop]", "frmMain");
  Xdo({"key", "ctrl+z"});
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(Eventually([&] { return ReadAll(document).find("tallypkg") == std::string::npos; }));
  saved = ReadAll(document);
  EXPECT_NE(saved.find("runtime=\"1\" compress=\"1\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("device="), std::string::npos) << saved;

  // The package runs as morvane runs the document.
  std::string cache = dir + "/run-cache";
  std::string expected = ShellOutput("printf '3\\n4\\nx\\n' | '" MORVANE_LOADER "' '" + document + "' 2>&1");
  std::string got = ShellOutput("printf '3\\n4\\nx\\n' | XDG_CACHE_HOME='" + cache + "' '" + package + "' 2>&1");
  EXPECT_NE(expected.find("count 2 total 7"), std::string::npos) << expected;
  EXPECT_EQ(got, expected);
}

TEST_F(StudioAppX, ANewDeploymentIsPresetAndInsertedOnlyWhenConfirmed) {
  StartStudio();
  ClickNearLeft("tvDoc[Tally]", "frmMain");
  ASSERT_FALSE(AwaitRect("pbSettings", "frmMain").Empty());
  // Cancelled: nothing is inserted.
  ClickNearLeft("btnInsAppDeployment", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$"));
  ClickNearLeft("pbCancel", "frmDeploymentProps");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$", false));
  // Confirmed: the preset output of a desktop application.
  ClickNearLeft("tvDoc[Tally]", "frmMain");
  ASSERT_FALSE(AwaitRect("pbSettings", "frmMain").Empty());
  ClickNearLeft("btnInsAppDeployment", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$"));
  ClickNearLeft("pbOK", "frmDeploymentProps");
  ASSERT_TRUE(AwaitWindow("^Deployment Properties$", false));
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(Eventually([&] { return ReadAll(document).find("{appDir}Tally.exe") != std::string::npos; }))
      << ReadAll(document);
  // Two deployments now; the new one carries the preset.
  std::string saved = ReadAll(document);
  std::vector<std::string> deployments;
  for (size_t at = saved.find("<app-Deployment"); at != std::string::npos; at = saved.find("<app-Deployment", at + 1))
    deployments.push_back(saved.substr(at, saved.find('>', at) - at));
  ASSERT_EQ(deployments.size(), 2u) << saved;
  std::string inserted = deployments[0].find("Desktop") == std::string::npos ? deployments[0] : deployments[1];
  EXPECT_NE(inserted.find("output=\"{appDir}Tally.exe\""), std::string::npos) << inserted;
  EXPECT_NE(inserted.find("device=\"false\""), std::string::npos) << inserted;
}

// Yes to the new application's database question runs the database wizard;
// the database it makes is the application's first, so it becomes the
// default, and the saved application names it.
TEST_F(StudioAppX, YesToTheDatabaseQuestionMakesTheWizardsDatabaseTheDefault) {
  NewConsoleApplication(true);
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$")) << studio.output;
  // A new database of the embedded kind, on the suggested path and name.
  for (const char* page : {"rbStartNew", "rbTypePty", "efPtyPath", "efName"}) {
    ASSERT_FALSE(AwaitRect(page, "frmDBWiz").Empty()) << page;
    Xdo({"key", "Return"});  // Next
  }
  ASSERT_FALSE(AwaitRect("chkMakeDefault", "frmDBWiz").Empty());
  ClickNearLeft("pbFinish", "frmDBWiz");
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$", false));
  std::string name;
  ASSERT_TRUE(Eventually([&] {
    const std::string text = ReadAll(rects);
    const size_t at = text.find("tvDoc[db");
    if (at == std::string::npos)
      return false;
    name = text.substr(at + 6, text.find(']', at) - at - 6);
    return true;
  })) << ReadAll(rects);
  // Closing offers the new application for saving; Yes writes it.
  std::string window = uitest::WindowNamed("^Morvane Studio - app1\\*");
  ASSERT_FALSE(window.empty());
  Xdo({"windowfocus", "--sync", window});
  Xdo({"key", "--clearmodifiers", "alt+F4"});
  ASSERT_TRUE(AwaitWindow("^Save Multiple Files$"));
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Save Multiple Files$")));
  Xdo({"key", "Return"});
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  const std::string saved = ReadAll(root + "/Documents/Morvane Applications/app1.mvx");
  EXPECT_NE(saved.find("defaultDatabase=\"" + name + "\""), std::string::npos) << name << "\n" << saved;
  EXPECT_TRUE(std::regex_search(saved, std::regex("<db-Database [^>]*Name=\"" + name + "\""))) << saved;
}

TEST_F(StudioAppX, OkOnANeverSavedApplicationAsksForAFileAndACancelAppliesNothing) {
  // A new console application from the Get Started page, without a database.
  NewConsoleApplication(false);
  ASSERT_TRUE(AwaitWindow("^Morvane Question$", false));
  ClickNearLeft("tvDoc[app1*]", "frmMain");
  ClickNearLeft("pbSettings", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Application Options$"));
  Type("efVersion", "frmAppOptions", "3.0");
  ClickNearLeft("pbOk", "frmAppOptions");
  ASSERT_TRUE(AwaitWindow("^Save Application File$"));
  Xdo({"key", "Escape"});
  ASSERT_TRUE(AwaitWindow("^Save Application File$", false));
  ASSERT_TRUE(AwaitWindow("^Application Options$", false));
  // Saved now, the application keeps the version it had.
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitWindow("^Save Application File$"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - app1 - "));
  std::string saved;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/Documents"))
    if (entry.path().extension() == ".mvx")
      saved = ReadAll(entry.path().string());
  ASSERT_NE(saved.find("<app-Application"), std::string::npos) << saved;
  EXPECT_NE(saved.find("version=\"1.0.0.0\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("3.0"), std::string::npos) << saved;
}

TEST_F(StudioAppX, AHandheldChosenForADesktopApplicationResizesItsFormsOnYes) {
  expectedBoxes = {"Morvane Question"};
  std::string desk = dir + "/desk.xml";
  std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/app/data/desk.xml", desk);
  studio = SpawnStudio({MORVANE_STUDIO, desk});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Desk - "));
  ClickNearLeft("tvDoc[Desk]", "frmMain");
  // The desktop device has no picture.
  ASSERT_FALSE(AwaitRect("pbSettings", "frmMain").Empty());
  EXPECT_TRUE(Find("pctAppDevice", "frmMain").Empty());
  ClickNearLeft("pbSettings", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Application Options$"));
  ClickNearLeft("pbDevice", "frmAppOptions");
  ClickNearLeft("\"iPAQ 5150\"", "popup");
  ClickNearLeft("pbOk", "frmAppOptions");
  ASSERT_TRUE(AwaitWindow("^Morvane Question$"));
  // Keys go to the window that has the focus: the question once the studio
  // has activated it, the main window once the dialogs are gone.
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Question$")));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Application Options$", false));
  // The page shows the handheld's picture.
  EXPECT_FALSE(AwaitRect("pctAppDevice", "frmMain").Empty());
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Studio - Desk")));
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(Eventually([&] { return ReadAll(desk).find("Model=\"IPAQ5150\"") != std::string::npos; }));
  std::string saved = ReadAll(desk);
  EXPECT_NE(saved.find("Manufacturer=\"HP\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("Target=\"WIN32_CE\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("caption=\"Desk\" size=\"FullWorkspace\" IsMain=\"true\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("style=\"popup\" size=\"SizeToFit\" Width=\"100\" Height=\"80\""), std::string::npos)
      << saved;
}

}  // namespace

// OK in the options dialog with nothing changed writes nothing: the saved
// application stays unmarked and the exit asks nothing.
TEST_F(StudioAppX, OptionsOkWithoutAChangeLeavesTheApplicationSaved) {
  StartStudio();
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Tally - "));
  std::string saved = ReadAll(document);
  ClickNearLeft("tvDoc[Tally]", "frmMain");
  ClickNearLeft("pbSettings", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Application Options$"));
  ClickNearLeft("pbOk", "frmAppOptions");
  ASSERT_TRUE(AwaitWindow("^Application Options$", false));
  // The page is drawn again after the dialog: the tree's label has no mark.
  EXPECT_FALSE(AwaitRect("tvDoc[Tally]", "frmMain").Empty()) << ReadAll(rects);
  EXPECT_TRUE(AwaitWindow("^Morvane Studio - Tally\\*", false));
  std::string window = XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio - Tally - ' | head -1");
  Xdo({"windowfocus", "--sync", window.substr(0, window.find('\n')), "key", "--clearmodifiers", "alt+F4"});
  // Nothing to ask: the studio ends by itself.
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  EXPECT_EQ(ReadAll(document), saved);
}
