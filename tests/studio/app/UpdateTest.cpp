// The update check's dialog against Python's http.server on loopback (the
// server named by the product key's UpdateServer in a registry store of the
// test's own): the first newer version with its notes, the error state for
// every failed read, the weekly rule, the kept tutorial list, and the Quick
// Overview's pages.
#include "Await.h"
#include "StudioForms.h"
#include "Shell.h"
#include "TestWait.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "comm/DT_Sock_Utility.h"
#include "db/DT_DB_Settings.h"
#include "platform/deploy/Locator.h"
#include "studio/panels/AP_Update.h"
#include "system/DT_Registry.h"
#include "ui/DT_UI_Window.h"

using namespace studio52;
using formtest::Utf8;
namespace fs = std::filesystem;

namespace {

// Replaces any content the file had. Binary mode keeps line ends as given, so a test can compare
// the file byte for byte with the string it wrote.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that does not exist reads as an empty string. Requests() counts on this before the first
// request, and so does the wait for opened.log.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each test gets a temporary directory that holds its registry store, cache, settings, served
// documents and request log, plus a server process of its own. A test puts a document there with
// Serve(), runs the dialog with Check() and then looks at the captions, the stored time and the
// log.
class Update : public StudioForms {
protected:
  // The environment comes first, so that whatever the base class sets up already finds this test's
  // directories.
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/mrv-update-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    setenv("MORVANE_REGISTRY_MACHINE", (dir + "/registry.dat").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    // Settings of its own: tests running at the same time keep theirs.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    StudioForms::SetUp();
    ASSERT_TRUE(SocketsStartup());
    server = std::make_unique<testshell::Spawned>(
        std::vector<std::string>{"python3", STUDIO_TEST_DIR "/update_server.py", dir});
    // The server prints its port once it listens (generously bounded: a
    // server that never does fails here instead of hanging the test).
    const std::optional<std::string> line = server->ReadLine(testwait::kEventSeconds);
    ASSERT_TRUE(line) << "the update server gave no port: " << server->Why();
    // atoi gives 0 for a line that does not start with a number, which the next assertion catches.
    port = atoi(line->c_str());
    ASSERT_GT(port, 0) << *line;
    // The port is known only after the server has started, so the address is written to the
    // registry here and not with the other settings.
    SetServer("http://127.0.0.1:" + std::to_string(port) + "/updates");
    // With no time stored at the start, a non-empty LastCheck() means that a check in this test
    // wrote it.
    Settings::Delete(nullptr, u"lastupdatecheck");
  }
  void TearDown() override {
    // The server works in dir, so it is released before the directory is removed.
    server.reset();
    StudioForms::TearDown();
    unsetenv("MORVANE_REGISTRY_MACHINE");
    unsetenv("XDG_CACHE_HOME");
    fs::remove_all(dir);
  }
  // Can be called again in the middle of a test; the next Check() then works with the new address.
  // A failed assertion leaves only this function, not the calling test.
  static void SetServer(const std::string& base) {
    RegistryKey key = RegistryKey::Open(String(u"HKEY_LOCAL_MACHINE\\") + plat::deploy::kProductKey, true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetString(String(u"UpdateServer"), String::FromUtf8(base.c_str())));
  }
  // The body goes into a file called name and a status other than 200 into name.status beside it.
  // Serving the same name later with 200 does not remove that second file, so a test that goes
  // back to 200 must delete it first.
  void Serve(const std::string& name, const std::string& body, int status = 200) {
    WriteFile(dir + "/" + name, body);
    if (status != 200)
      WriteFile(dir + "/" + name + ".status", std::to_string(status));
  }
  // The log has one line for each request, so the number of line feeds is the number of requests.
  int Requests() {
    std::string log = ReadFile(dir + "/requests.log");
    return int(std::count(log.begin(), log.end(), '\n'));
  }

  // The dialog over a new frmUpdate; waits (generously) until it settles.
  std::string Check(bool byUser) {
    Ref<NodeId> node = studio->FindByName(String(u"frmUpdate"), String(u"ui-Form"));
    Ref<Object> object = CreateInstanceFromNode(node.Get(), Var(), true);
    form = Ref<Form>(static_cast<Form*>(object.Get()));
    made.push_back(form);
    // The handler is attached before the form opens. Each call replaces both form and handler, so
    // Caption() and Visible() look at the latest dialog.
    handler = DT_NEW UpdateCheckHandler(form.Get(), byUser);
    Var result;
    form->Open(result, false, nullptr, String());
    // Settled once the status no longer reads as busy ("Connecting...",
    // "Downloading version info...").
    uitest::Await([&] {
      // The condition pumps the events itself, so that the dialog can move on while the test waits
      // here.
      Pump();
      // Three dots anywhere in the text count as busy, so a final status must not contain them.
      return Caption(u"txtStatus").find("...") == std::string::npos;
    });
    // Handles what is still queued when the status text changes, before the test looks at the
    // buttons.
    Pump();
    return Caption(u"txtStatus");
  }
  // The element is used without a test for null, so the name must exist in the form. Needs a
  // Check() first, which sets form.
  std::string Caption(const char16_t* name) { return Utf8(form->FindElement(String(name))->GetCaption()); }
  // The cast is unchecked: name must belong to an element that is a Window.
  bool Visible(const char16_t* name) {
    return static_cast<Window*>(form->FindElement(String(name)).Get())->IsVisible(false);
  }
  std::string LastCheck() { return Utf8(Settings::Load(nullptr, u"lastupdatecheck", Var()).GetStringW()); }

  // The server is given this path as its only argument. It finds its documents here and writes
  // requests.log here.
  std::string dir;
  std::unique_ptr<testshell::Spawned> server;
  // Stays 0 until the server has printed its line.
  int port = 0;
  // The dialog of the latest Check(); null before the first.
  Ref<Form> form;
  Ref<UpdateCheckHandler> handler;
};

// The order is deliberate for the test: 40 comes before 50 and 45, so taking the first newer
// version gives 40 while taking the highest would give 50. The notes hold a bare line feed, and
// the last of the three locations is not a web address.
const char kVersions[] =
    "<?xml version=\"1.0\"?><Versions>"
    "<Version Number=\"1.0.0.40\"><Notes>First line\nSecond line</Notes>"
    "<Location URL=\"http://example.test/a\"/><Location URL=\"https://example.test/b\"/>"
    "<Location URL=\"file:///etc/passwd\"/></Version>"
    "<Version Number=\"1.0.0.50\"/><Version Number=\"1.0.0.45\"/></Versions>";

}  // namespace

TEST_F(Update, TheFirstNewerVersionIsOfferedWithItsNotesOnSeparateLines) {
  Serve("latest_version.xml", kVersions);
  EXPECT_EQ(Check(true), "A new version '1.0.0.40' is available.");
  EXPECT_EQ(Requests(), 1);
  EXPECT_EQ(ReadFile(dir + "/requests.log"), "/updates/latest_version.xml\n");
  // The document has a single line feed between the two lines; the notes field gets a carriage
  // return and line feed.
  EXPECT_EQ(Caption(u"efNotes"), "First line\r\nSecond line");
  EXPECT_TRUE(Visible(u"efNotes"));
  EXPECT_TRUE(Visible(u"pbGetUpdate"));
  EXPECT_FALSE(Visible(u"pbRetry"));
  // Only the web addresses are offered.
  std::string location = Utf8(handler->GetLocation());
  EXPECT_TRUE(location == "http://example.test/a" || location == "https://example.test/b") << location;
  // The time of the check is kept in the locale form and reads back.
  DateTime when;
  EXPECT_TRUE(when.ParseString(String::FromUtf8(LastCheck().c_str())));
  // Two minutes leave room for a slow run and still rule out a time that was misread by an hour or
  // a day.
  EXPECT_LT(DateTime::Now().GetSeconds() - when.GetSeconds(), 120u);
}

TEST_F(Update, EveryFailedReadShowsTheErrorAndLeavesTheLastCheck) {
  Var kept;
  // A fixed time that no check made now would write, so finding it unchanged shows that the failed
  // checks stored nothing.
  kept.SetStringW(String(u"1/2/2026 10:00:00 AM"));
  Settings::Save(nullptr, u"lastupdatecheck", kept);
  // The second case sends a document that would be accepted with status 200, so only the status
  // can make it fail. The third has a good status and fails on its text.
  const struct {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"not found", "", 404},
      {"a server error with a document", kVersions, 500},
      {"no document", "this is not XML <", 200},
  };
  for (const auto& c : cases) {
    // Without this the 500 of the second case would still apply to the third, which would then
    // fail for its status and not for its text. Removing a file that is not there is no error.
    fs::remove(dir + "/latest_version.xml.status");
    Serve("latest_version.xml", c.body, c.status);
    EXPECT_EQ(Check(true), "Error while checking for update.") << c.what;
    EXPECT_TRUE(Visible(u"pbRetry")) << c.what;
    EXPECT_FALSE(Visible(u"pbGetUpdate")) << c.what;
    EXPECT_EQ(LastCheck(), "1/2/2026 10:00:00 AM") << c.what;
  }
  // A refused connection: the server is gone.
  server->Kill();
  EXPECT_EQ(Check(true), "Error while checking for update.");
  // No server set, and one that is not http://: nothing is asked.
  SetServer("");
  EXPECT_EQ(Check(true), "Error while checking for update.");
  SetServer("ftp://127.0.0.1/");
  EXPECT_EQ(Check(true), "Error while checking for update.");
  // Still the value saved at the start, after the refused connection and both unusable addresses.
  EXPECT_EQ(LastCheck(), "1/2/2026 10:00:00 AM");
}

TEST_F(Update, NothingNewerSaysSoAndAnAutomaticCheckClosesItself) {
  Serve("latest_version.xml", "<?xml version=\"1.0\"?><Versions><Version Number=\"1.0.0.33\"/>"
                              "<Version Number=\"1.0\"/></Versions>");
  EXPECT_EQ(Check(true), "Your version is up-to-date.");
  // A check the user asked for leaves its answer on the screen.
  EXPECT_TRUE(form->IsOpen());
  EXPECT_FALSE(Visible(u"pbGetUpdate"));
  // Finding nothing newer is a completed check and stores its time, unlike a failed read.
  EXPECT_FALSE(LastCheck().empty());
  // The same answer from the server, but not asked for by the user. The form is still referenced
  // after it closes, so Check() can read its caption.
  Check(false);
  EXPECT_FALSE(form->IsOpen());
}

TEST_F(Update, ANewerVersionWithoutAWebAddressOffersNothingToGet) {
  // The missing parts of a version count as zero, so 2.0 is shown as 2.0.0.0.
  Serve("latest_version.xml", "<Versions><Version Number=\"2.0\"><Location URL=\"javascript:x\"/></Version></Versions>");
  EXPECT_EQ(Check(true), "A new version '2.0.0.0' is available.");
  // The version is still announced, but its only location is not a web address, which leaves the
  // button nothing to open.
  EXPECT_FALSE(Visible(u"pbGetUpdate"));
  // This version has no Notes element, so the notes field is hidden too.
  EXPECT_FALSE(Visible(u"efNotes"));
}

TEST(UpdateRules, TheCheckIsDueAWeekAfterTheLast) {
  DateTime now = DateTime::Now();
  // The unsigned subtraction wraps round: for 60 it gives 4294967236, the 32-bit form of -60, and
  // so steps back by a minute.
  auto ago = [&](uint32_t seconds) { return now.PlusSeconds(0u - seconds).ToLocaleString(); };
  // A week is 7 * 86400 = 604800 seconds. One minute less is not due, exactly a week is. A time in
  // the future, an unreadable one and an empty one are due as well, so a bad setting cannot put
  // the check off.
  const struct {
    String last;
    bool due;
  } cases[] = {
      {ago(6 * 86400), false},      {ago(604800 - 60), false}, {ago(604800), true}, {ago(30 * 86400), true},
      {now.PlusSeconds(3600).ToLocaleString(), true},  // in the future
      {String(u"no date"), true},   {String(), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUpdateCheckDue(c.last, now), c.due) << Utf8(c.last);
}

TEST(UpdateRules, EveryLocationIsChosenAtSomeTime) {
  std::vector<String> locations = {u"http://a.test/", u"http://b.test/", u"https://c.test/"};
  std::set<std::string> seen;
  // The choice varies from call to call, so the loop draws until all three have come up. With
  // equal chances, missing one of them in 300 draws is practically impossible.
  for (int i = 0; i < 300 && seen.size() < 3; ++i)
    seen.insert(Utf8(ChooseDownloadLocation(locations)));
  EXPECT_EQ(seen.size(), 3u);
  // An empty list gives an empty string.
  EXPECT_EQ(Utf8(ChooseDownloadLocation({})), "");
}

TEST(UpdateRules, OnlyWebAddressesAreOpened) {
  // The scheme is compared without case and needs something after it. Paths and text that a
  // program could take for an option are refused.
  const struct {
    const char16_t* url;
    bool ok;
  } cases[] = {{u"http://x.test/", true},    {u"HTTPS://x.test/a", true}, {u"http://", false},
               {u"file:///etc/passwd", false}, {u"/usr/bin/xterm", false}, {u"-e evil", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsOpenableLink(String(c.url)), c.ok) << Utf8(String(c.url));
}

TEST(UpdateRules, OnlyA2xxDocumentReplacesTheKeptTutorialList) {
  // These rules need no dialog and no server, so the test makes just a cache directory of its own.
  char pattern[] = "/tmp/mrv-tutorials-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::string dir = pattern;
  setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  // Of the three tutorials one has a web address, one has no location and one has a file address.
  // The list is stored as it is; the selection happens on reading, where only the first is left.
  const std::string list =
      "<Tutorials><Tutorial Title=\"Forms\"><Location URL=\"http://t.test/forms\"/></Tutorial>"
      "<Tutorial Title=\"No link\"/><Tutorial Title=\"Local\"><Location URL=\"file:///x\"/></Tutorial></Tutorials>";
  String error;
  EXPECT_TRUE(StoreTutorialList(200, list, error)) << Utf8(error);
  EXPECT_EQ(TutorialCachePath(), dir + "/morvane/tutorials.xml");
  EXPECT_EQ(FindTutorialList(), dir + "/morvane/tutorials.xml");
  // Well-formed text with a bad status, then a good status with text that does not parse: each is
  // refused on its own, and the stored file keeps its bytes.
  EXPECT_FALSE(StoreTutorialList(500, "<Tutorials/>", error));
  EXPECT_FALSE(StoreTutorialList(200, "not a list <", error));
  EXPECT_EQ(ReadFile(dir + "/morvane/tutorials.xml"), list);
  std::vector<TutorialLink> links;
  EXPECT_TRUE(ReadTutorialList(list.data(), list.size(), links));
  // Has to stop the test on failure, since the next lines read links[0].
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(Utf8(links[0].title), "Forms");
  EXPECT_EQ(Utf8(links[0].url), "http://t.test/forms");
  unsetenv("XDG_CACHE_HOME");
  fs::remove_all(dir);
}

namespace {

// Gives these tests their own suite on the studio's forms, without the update server that Update
// starts.
class Overview : public StudioForms {};

}  // namespace

TEST_F(Overview, PagesStepWithinTheTableAndTheButtonsFollow) {
  Ref<NodeId> node = studio->FindByName(String(u"frmOverview"), String(u"ui-Form"));
  ASSERT_TRUE(node);
  Ref<Form> form(static_cast<Form*>(CreateInstanceFromNode(node.Get(), Var(), true).Get()));
  made.push_back(form);
  Ref<OverviewHandler> handler = DT_NEW OverviewHandler(form.Get());
  Var result;
  form->Open(result, false, nullptr, String());
  Pump();
  auto enabled = [&](const char16_t* name) {
    return static_cast<Window*>(form->FindElement(String(name)).Get())->IsEnabled();
  };
  auto pressed = [&](const char16_t* name) { return form->FindElement(String(name))->GetValueBool(); };
  EXPECT_EQ(handler->GetPage(), 0);
  EXPECT_EQ(Utf8(form->GetPropertyString(u"pageFilter")), "Welcome");
  EXPECT_FALSE(enabled(u"pbBack"));
  EXPECT_TRUE(enabled(u"pbNext"));
  EXPECT_TRUE(pressed(u"pbWelcome"));
  // Fifteen clicks from page 0 go past the end of the table; the page stops at 12, the last one.
  for (int i = 0; i < 15; ++i)
    form->FindElement(String(u"pbNext"))->FireEvent(String(u"Clicked"), Var(), false, false);
  Pump();
  EXPECT_EQ(handler->GetPage(), 12);
  EXPECT_EQ(Utf8(form->GetPropertyString(u"pageFilter")), "More");
  EXPECT_FALSE(enabled(u"pbNext"));
  EXPECT_TRUE(pressed(u"pbMore"));
  EXPECT_FALSE(pressed(u"pbWelcome"));
  handler->ShowPage(String(u"databinding"));
  EXPECT_EQ(handler->GetPage(), 8);
  // An unknown page name leaves the current page as it was.
  handler->ShowPage(String(u"nothing"));
  EXPECT_EQ(handler->GetPage(), 8);
  // Every topic link of the pages has its popup form.
  for (const char16_t* topic : {u"Project", u"Toolbox", u"Library", u"Events", u"Nav", u"Design", u"Toolbar",
                                u"Panels", u"Properties", u"Filters"}) {
    // For "Project" the two names are txtProject, an element of this form, and frmOverviewProject,
    // a form of the studio.
    EXPECT_TRUE(form->FindElement(String(u"txt") + topic)) << Utf8(String(topic));
    EXPECT_TRUE(studio->FindByName(String(u"frmOverview") + topic, String(u"ui-Form"))) << Utf8(String(topic));
  }
  // The form is still held in made when this local handler goes away, so the handler lets go of it
  // first.
  handler->DetachAll();
}

TEST_F(Update, TheTutorialListLandsInTheCacheAndAFailedDownloadKeepsIt) {
  const std::string list = "<Tutorials><Tutorial Title=\"Forms\"><Location URL=\"http://t.test/f\"/></Tutorial></Tutorials>";
  // Runs one download in a new dialog and returns the handler's error text, which is empty on
  // success.
  auto download = [&]() {
    Ref<NodeId> node = studio->FindByName(String(u"frmUpdateTutorial"), String(u"ui-Form"));
    Ref<Form> dialog(static_cast<Form*>(CreateInstanceFromNode(node.Get(), Var(), true).Get()));
    made.push_back(dialog);
    Ref<TutorialDownloadHandler> downloader = DT_NEW TutorialDownloadHandler(dialog.Get());
    Var result;
    dialog->Open(result, false, nullptr, String());
    // The handler closes the dialog once the answer is in.
    uitest::Await([&] {
      Pump();
      return !dialog->IsOpen();
    });
    // Tells a dialog that closed from a wait that ended without it.
    EXPECT_FALSE(dialog->IsOpen());
    String error = downloader->GetError();
    downloader->DetachAll();
    return Utf8(error);
  };
  Serve("tutorials.xml", list);
  EXPECT_EQ(download(), "");
  EXPECT_EQ(ReadFile(TutorialCachePath()), list);
  EXPECT_EQ(FindTutorialList(), TutorialCachePath());
  // The body is a well-formed list, so only the status can keep it from replacing the stored one.
  Serve("tutorials.xml", "<Tutorials/>", 500);
  EXPECT_EQ(download(), "The server answered with status 500.");
  EXPECT_EQ(ReadFile(TutorialCachePath()), list);
  // Both downloads reached the server: a list already in the cache does not spare the second
  // request.
  EXPECT_EQ(ReadFile(dir + "/requests.log"), "/updates/tutorials.xml\n/updates/tutorials.xml\n");
}

TEST_F(Update, GetUpdateHandsOneWebAddressToTheDesktop) {
  // A stand-in for the desktop's opener records its arguments.
  std::string bin = dir + "/bin";
  fs::create_directories(bin);
  // Each argument gets brackets and a line of its own. If the address were split at its space, the
  // log would show two lines instead of one.
  WriteFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> '" + dir + "/opened.log'; done\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  // The test's directory goes in front, so that its xdg-open is found before an installed one.
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  EXPECT_FALSE(GetUpdate(String(u"file:///etc/passwd")));
  EXPECT_FALSE(GetUpdate(String(u"--help")));
  EXPECT_TRUE(GetUpdate(String(u"http://example.test/get it?a=1;b")));
  // The script runs in a process of its own, so its log can appear after GetUpdate() has returned.
  uitest::Await([&] { return !ReadFile(dir + "/opened.log").empty(); });
  // The single line also covers the two refused calls, which would have logged lines of their own.
  EXPECT_EQ(ReadFile(dir + "/opened.log"), "[http://example.test/get it?a=1;b]\n");
  setenv("PATH", path.c_str(), 1);
}
