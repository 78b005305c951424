// Every shipped sample and every template opened in the studio as a user
// opens it and saved without edits: it opens without a fix report, without
// the unsaved mark and with a picture of its kind on every tree node (none
// marked as an error), and the file written holds the document read
// (every element, attribute, text and CDATA section) in the line ends it
// was read in; F5's build of it makes its package, and that package runs on
// its own to its first form or its output. A save over a file
// changed since it was read asks first, and
// the fix report's repair log reads as the store wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <signal.h>
#include <unistd.h>

#include "Await.h"
#include "Child.h"
#include "Devices.h"
#include "DocumentFolder.h"
#include "HiveBuild.h"
#include "XServer.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_Templates.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_NodeHandler.h"
#include "system/DT_Event.h"
#include "host/DT_Compiler.h"
#include "studio/dialogs/AP_Common.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> boxes;
int answer = plat::IdOk;
int Answer(const char* text, const char*, uint32_t, void*) {
  boxes.push_back(text);
  return answer;
}

// The document of an XML text as the writer puts it: what it holds, without
// the layout it was written in.
std::string Canonical(const std::string& xml) {
  Ref<Document> document = Document::Create();
  if (!document->ParseBytes(xml.data(), xml.size()) || !document->GetRoot())
    return "(no document)";
  return Utf8(document->GetXmlText());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// The file written holds the document read, in its line ends and with its
// CDATA sections, comments and processing instructions.
void ExpectSameDocument(const std::string& saved, const std::string& read) {
  EXPECT_EQ(Canonical(saved), Canonical(read));
  EXPECT_EQ(Count(saved, "<![CDATA["), Count(read, "<![CDATA["));
  EXPECT_EQ(Count(saved, "<!--"), Count(read, "<!--"));
  EXPECT_EQ(Count(saved, "<?"), Count(read, "<?"));
  bool crlf = read.find("\r\n") != std::string::npos;
  EXPECT_EQ(Count(saved, "\r\n"), crlf ? Count(saved, "\n") : 0u) << "mixed line ends";
}

// The build F5 starts for the application (a desktop package beside its
// file); the compiler's error text, empty when the package was made.
std::string BuildForRun(NodeId* root, const fs::path& package) {
  Ref<Compiler> compiler(DT_NEW Compiler(String::FromUtf8(package.c_str()), root, GuidTextOf(root),
                                         COMPILE_PACKAGE | COMPILE_DESKTOP));
  compiler->Start();
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!compiler->IsFinished() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!compiler->IsFinished()) {
    compiler->Stop();
    return "the build did not end";
  }
  std::string error = Utf8(compiler->GetErrorText());
  if (error.empty() && !fs::is_regular_file(package))
    return "no package";
  return error;
}

// The names of the studio's pictures (its image resources).
std::set<std::string> StudioPictures() {
  std::set<std::string> names;
  const std::string page = ReadFile(MORVANE_ROOT_DIR "/studio/resources/studio.xml");
  const std::regex image("<rsc-Image Name=\"([A-Za-z0-9_]+)\"");
  for (std::sregex_iterator at(page.begin(), page.end(), image), end; at != end; ++at)
    names.insert((*at)[1]);
  return names;
}

// Every node of the open application shows in the project tree with a
// picture of its kind, none of them with the error icon that marks an
// element no type knows.
void ExpectEveryTreeNodeShowsItsPicture(StudioApp* studio, NodeId* node, const std::set<std::string>& pictures) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    const std::string what = Utf8(child->GetType()) + " " + Utf8(child->GetAttribute(u"Name", String()));
    NodeHandler* handler = studio->GetNodeHandler(child.Get());
    if (!handler) {
      ADD_FAILURE() << what << " has no tree item";
      continue;
    }
    String image, selected, overlay1, overlay2;
    handler->GetImages(image, selected, overlay1, overlay2);
    EXPECT_NE(Utf8(image), "ErrorIcon") << what;
    EXPECT_TRUE(pictures.count(Utf8(image))) << what << " shows \"" << Utf8(image) << "\", which is no picture";
    ExpectEveryTreeNodeShowsItsPicture(studio, child.Get(), pictures);
  }
}

// The samples the install folder ships: each examples/<name>/<name>.xml.
std::vector<fs::path> ShippedSamples() {
  std::vector<fs::path> samples;
  for (const auto& entry : fs::directory_iterator(MORVANE_ROOT_DIR "/examples")) {
    fs::path file = entry.path() / (entry.path().filename().string() + ".xml");
    if (entry.is_directory() && fs::exists(file))
      samples.push_back(file);
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

class SampleFiles : public testing::Test {
protected:
  void SetUp() override {
    std::string error;
    InitEvents();
    Repository::Init();
    ASSERT_TRUE(InitTypeInfoFromTree(ReadHiveXmlFile(MORVANE_ROOT_DIR "/resources/typelib.xml", &error))) << error;
    plat::SetMessageBoxHook(Answer, nullptr);
    boxes.clear();
    devices = std::make_unique<studio52::InstalledDevices>(MORVANE_BUILD_HOME);
    MacroHooks hooks = GetMacroHooks();
    hooks.appDirectory = &studiotest::DocumentFolder;
    hooks.componentDirectory = &studiotest::ComponentFolder;
    SetMacroHooks(hooks);
    studio = DT_NEW StudioApp();
    char pattern[] = "/tmp/mrv-samplefiles-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
  }
  void TearDown() override {
    if (studio) {
      while (!studio->GetOpenApps().empty())
        studio->RemoveApplication(studio->GetOpenApps().back().root.Get());
    }
    studio = nullptr;
    MacroHooks hooks = GetMacroHooks();
    hooks.appDirectory = nullptr;
    hooks.componentDirectory = nullptr;
    SetMacroHooks(hooks);
    devices.reset();
    plat::SetMessageBoxHook(nullptr, nullptr);
    TermTypeInfo();
    Repository::Term();
    TermEvents();
    fs::remove_all(dir);
  }

  std::unique_ptr<studio52::InstalledDevices> devices;
  Ref<StudioApp> studio;
  fs::path dir;
};

TEST_F(SampleFiles, EverySampleOpensCleanAndSavesUnchanged) {
  const std::set<std::string> pictures = StudioPictures();
  std::vector<fs::path> samples = ShippedSamples();
  ASSERT_FALSE(samples.empty());
  for (const fs::path& sample : samples) {
    SCOPED_TRACE(sample.string());
    // The sample's folder as installed, the files it names beside it.
    fs::path folder = dir / sample.stem();
    fs::copy(sample.parent_path(), folder, fs::copy_options::recursive);
    fs::path copy = folder / sample.filename();
    boxes.clear();
    size_t before = studio->GetOpenApps().size();
    studio->LoadApplicationFile(String::FromUtf8(copy.c_str()));
    ASSERT_EQ(studio->GetOpenApps().size(), before + 1) << (boxes.empty() ? "" : boxes.back());
    const StudioApp::OpenApp& open = studio->GetOpenApps().back();
    EXPECT_EQ(Utf8(studio->GetLastLoadReport()), "");
    EXPECT_FALSE(open.appNode->IsModified());
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ExpectEveryTreeNodeShowsItsPicture(studio.Get(), open.root.Get(), pictures);
    ASSERT_TRUE(studio->WriteApplication(int32_t(before), String::FromUtf8(copy.c_str())));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ExpectSameDocument(ReadFile(copy), ReadFile(sample));
    // F5's build of the saved application makes its package.
    EXPECT_EQ(BuildForRun(open.root.Get(), folder / "debug_WIN32.exe"), "");
  }
}

// How each shipped sample's package shows that it runs: a form sample's
// first form on the screen (its caption once it has opened; a device
// application shows in the simulator's window), a console sample's output for the
// arguments and input given. Samples that talk to a peer (a scanner driver,
// a SOAP server) or need files their own run script makes show how they say
// that it is missing. Every sample has its row.
struct PackageRun {
  const char* sample;
  const char* caption;  // how the first form's window is named first, or null for a console sample
  const char* args;     // after the program
  const char* input;    // its standard input
  const char* output;   // text its output holds
};
const PackageRun kPackageRuns[] = {
    {"checkout", nullptr, "", "", "Scanner unavailable"},  // no scanner driver here
    {"controls", "Contact", "", "", nullptr},
    {"debugdemo", nullptr, "out=total.txt", "", "total 27.75"},
    {"handheld", "Morvane PDA Simulator - Handheld", "", "", nullptr},
    {"jobrunner", nullptr, "", "", "job runner ready"},
    {"orderbook", nullptr, "", "Anna\nlist\n", "Anna"},
    {"orderdb", nullptr, "", "Anna\nlist\n", "Anna"},
    {"orders", "Orders ready", "", "", nullptr},
    {"panes", "Panes", "", "", nullptr},
    {"pictures", nullptr, "", "", "imgLogo bmp 20x10"},
    {"retitle", "Before", "", "", nullptr},
    {"scriptlab", nullptr, "", "", "sum 5"},
    {"scriptpad", "Scriptpad ready", "", "", nullptr},
    {"soapcalc", nullptr, "", "", "Unable to call SOAP method"},  // no SOAP server here
    {"soapwizard", nullptr, "", "", "calc is not defined"},       // its run script makes the client first
    {"swatches", "Swatches", "", "", nullptr},
    {"sysinfo", nullptr, "", "", "sysname Linux"},
    {"tally", nullptr, "", "1\n2\n\n", "count 2 total 3"},
    {"treewalk", nullptr, "", "", "usage: treewalk dir=<folder> report=<file>"},
    {"visits", "Visits ready", "", "", nullptr},
};

// The package F5 builds of every shipped sample and of the templates runs on
// its own, as a user runs it from its folder: all of them at once, the forms
// on one screen.
TEST_F(SampleFiles, EveryPackageRunsToItsFirstFormOrItsOutput) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  // A console sample whose script fails shows the error in a box on the
  // screen; the box's text is also written to its output, where it is read.
  uitest::ScopedEnv home("MORVANE_HOME", MORVANE_BUILD_HOME), display("MORVANE_DISPLAY", "x11"),
      boxes("MORVANE_LOG_MESSAGE_BOXES", "1");
  struct Running {
    const PackageRun* row;
    debugtest::Child child;
  };
  std::vector<Running> running;
  for (const fs::path& sample : ShippedSamples()) {
    const std::string name = sample.stem().string();
    const PackageRun* row = nullptr;
    for (const PackageRun& r : kPackageRuns)
      if (name == r.sample)
        row = &r;
    if (!row) {
      ADD_FAILURE() << name << " has no row saying how its package shows that it runs";
      continue;
    }
    SCOPED_TRACE(name);
    fs::path folder = dir / name;
    fs::copy(sample.parent_path(), folder, fs::copy_options::recursive);
    fs::path copy = folder / sample.filename();
    studio->LoadApplicationFile(String::FromUtf8(copy.c_str()));
    ASSERT_FALSE(studio->GetOpenApps().empty());
    fs::path package = folder / "debug_WIN32.exe";
    ASSERT_EQ(BuildForRun(studio->GetOpenApps().back().root.Get(), package), "");
    studio->RemoveApplication(studio->GetOpenApps().back().root.Get());
    // From its folder, its input read from a file: the shell execs the
    // program itself, so the process the test ends is the program (in a
    // pipeline the shell would fork it, and the program outlived the test).
    const fs::path input = dir / (name + ".input");
    {
      std::ofstream in(input, std::ios::binary);
      in << row->input;
    }
    std::string command = "cd '" + folder.string() + "' && exec ./debug_WIN32.exe " + row->args + " <'" +
                          input.string() + "'";
    running.push_back({row, debugtest::Spawn({"/bin/sh", "-c", command})});
    ASSERT_GT(running.back().child.pid, 0);
  }
  // And the templates of new applications (a service waits to be started as
  // one: it has no first form or output of its own).
  static const PackageRun kTemplateRuns[] = {{"the desktop template", "Application", "", "", nullptr},
                                             {"the console template", nullptr, "", "", "Application has started!"},
                                             {"the device template", "Morvane PDA Simulator - app1", "", "", nullptr}};
  const AppTemplate kTemplates[] = {AppTemplate::Desktop, AppTemplate::Console, AppTemplate::Device};
  for (size_t i = 0; i < std::size(kTemplates); ++i) {
    SCOPED_TRACE(kTemplateRuns[i].sample);
    String text = kTemplates[i] == AppTemplate::Device ? DeviceTemplateForChosenDevice() : GetTemplateText(kTemplates[i]);
    Ref<NodeId> root = AddTemplateApplication(text);
    ASSERT_TRUE(root);
    studio->OpenApplication(root.Get(), true);
    fs::path folder = dir / ("template" + std::to_string(i));
    fs::create_directories(folder);
    ASSERT_TRUE(studio->WriteApplication(int32_t(studio->GetOpenApps().size()) - 1,
                                         String::FromUtf8((folder / "app1.mvx").c_str())));
    ASSERT_EQ(BuildForRun(root.Get(), folder / "debug_WIN32.exe"), "");
    studio->RemoveApplication(root.Get());
    std::string command = "cd '" + folder.string() + "' && exec ./debug_WIN32.exe </dev/null";
    running.push_back({&kTemplateRuns[i], debugtest::Spawn({"/bin/sh", "-c", command})});
    ASSERT_GT(running.back().child.pid, 0);
  }
  for (Running& run : running) {
    SCOPED_TRACE(run.row->sample);
    if (run.row->caption) {
      EXPECT_TRUE(uitest::Await([&] {
        return !uitest::XServer::Output("xdotool search --onlyvisible --name '^" + std::string(run.row->caption) +
                                        "' 2>/dev/null")
                    .empty();
      }, 120)) << [&] {
        debugtest::Collect(run.child);
        return run.child.output;
      }();
    } else {
      // A console sample may wait for more (a job runner for its jobs).
      EXPECT_TRUE(uitest::Await([&] {
        debugtest::Collect(run.child);
        return run.child.output.find(run.row->output) != std::string::npos;
      }, 120)) << run.child.output;
    }
    kill(run.child.pid, SIGTERM);
    debugtest::Finish(run.child, 60);
  }
}

// A new application from each template, saved, opens again clean and is
// written again as it was.
TEST_F(SampleFiles, EveryTemplateSavedOpensCleanAndSavesUnchanged) {
  const std::set<std::string> pictures = StudioPictures();
  for (AppTemplate which : {AppTemplate::Desktop, AppTemplate::Console, AppTemplate::Device, AppTemplate::Service}) {
    SCOPED_TRACE(int(which));
    String text = which == AppTemplate::Device ? DeviceTemplateForChosenDevice() : GetTemplateText(which);
    ASSERT_FALSE(text.IsEmpty());
    Ref<NodeId> root = AddTemplateApplication(text);
    ASSERT_TRUE(root);
    studio->OpenApplication(root.Get(), true);
    fs::path file = dir / ("template" + std::to_string(int(which)) + ".mvx");
    int32_t index = int32_t(studio->GetOpenApps().size()) - 1;
    ASSERT_TRUE(studio->WriteApplication(index, String::FromUtf8(file.c_str())));
    std::string first = ReadFile(file);
    studio->RemoveApplication(root.Get());
    root = nullptr;
    boxes.clear();
    studio->LoadApplicationFile(String::FromUtf8(file.c_str()));
    ASSERT_EQ(int32_t(studio->GetOpenApps().size()), index + 1) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(Utf8(studio->GetLastLoadReport()), "");
    EXPECT_FALSE(studio->GetOpenApps().back().appNode->IsModified());
    ExpectEveryTreeNodeShowsItsPicture(studio.Get(), studio->GetOpenApps().back().root.Get(), pictures);
    ASSERT_TRUE(studio->WriteApplication(index, String()));
    EXPECT_EQ(ReadFile(file), first);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(BuildForRun(studio->GetOpenApps().back().root.Get(), dir / ("debug" + std::to_string(int(which)))), "");
  }
}

// A document with comments and processing instructions (before the root,
// before and after elements, inside an element that holds nothing else,
// over several lines, after the root) saved without edits is the file it
// was, byte for byte; an edit elsewhere keeps them where they stood.
TEST_F(SampleFiles, CommentsStayWhereTheyStoodThroughASave) {
  const fs::path fixture = MORVANE_ROOT_DIR "/tests/studio/app/data/commented.mvx";
  const std::string read = ReadFile(fixture);
  ASSERT_GT(Count(read, "<!--"), 4u);
  fs::path file = dir / "commented.mvx";
  fs::copy_file(fixture, file);
  studio->LoadApplicationFile(String::FromUtf8(file.c_str()));
  ASSERT_EQ(studio->GetOpenApps().size(), 1u) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(Utf8(studio->GetLastLoadReport()), "");
  AppNode* app = studio->GetOpenApps().back().appNode.Get();
  EXPECT_FALSE(app->IsModified());
  ASSERT_TRUE(studio->WriteApplication(0, String()));
  EXPECT_EQ(ReadFile(file), read);
  // The button's caption changed: that line alone differs.
  Ref<NodeId> button = studio->GetOpenApps().back().root->FindByName(u"pbGo", u"ui-PushButton");
  ASSERT_TRUE(button);
  ChangeNodeValue(button.Get(), u"caption", u"Run");
  ASSERT_TRUE(app->IsModified());
  ASSERT_TRUE(studio->WriteApplication(0, String()));
  std::string expected = read;
  const std::string was = "caption=\"Go\"";
  expected.replace(expected.find(was), was.size(), "caption=\"Run\"");
  EXPECT_EQ(ReadFile(file), expected);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Deleting an element and undoing the delete puts back its comments and
// those of every element below it: the document saves as it was read. A
// redo and another undo do the same.
TEST_F(SampleFiles, CommentsComeBackWithADeletedElementOnUndo) {
  const fs::path fixture = MORVANE_ROOT_DIR "/tests/studio/app/data/commented.mvx";
  const std::string read = ReadFile(fixture);
  fs::path file = dir / "commented.mvx";
  fs::copy_file(fixture, file);
  studio->LoadApplicationFile(String::FromUtf8(file.c_str()));
  ASSERT_EQ(studio->GetOpenApps().size(), 1u) << (boxes.empty() ? "" : boxes.back());
  const struct {
    const char16_t* name;
    const char16_t* type;
    const char* comment;  // kept for the element or below it; null: none is
  } cases[] = {{u"pbGo", u"ui-PushButton", "<!-- no handler yet -->"},
               {u"frmMain", u"ui-Form", "<!-- more buttons go here -->"},
               {u"code", u"app-ScriptModule", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    Ref<NodeId> node = studio->GetOpenApps().back().root->FindByName(c.name, c.type);
    ASSERT_TRUE(node);
    Ref<IdList> ids = DT_NEW IdList();
    ids->AddTail(GuidTextOf(node.Get()));
    PerformAction(DT_NEW Action_DeleteNode(ids, false));
    ASSERT_TRUE(studio->WriteApplication(0, String()));
    const std::string deleted = ReadFile(file);
    if (c.comment) EXPECT_EQ(deleted.find(c.comment), std::string::npos);
    EXPECT_NE(deleted, read);
    ASSERT_TRUE(UndoAction());
    ASSERT_TRUE(studio->WriteApplication(0, String()));
    EXPECT_EQ(ReadFile(file), read);
    RedoAction();
    ASSERT_TRUE(studio->WriteApplication(0, String()));
    EXPECT_EQ(ReadFile(file), deleted);
    ASSERT_TRUE(UndoAction());
    ASSERT_TRUE(studio->WriteApplication(0, String()));
    EXPECT_EQ(ReadFile(file), read);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Another program wrote the file after it was opened: the save asks, No
// leaves that program's file as it is and keeps the application's mark,
// Yes writes it. The studio's own saves ask nothing.
TEST_F(SampleFiles, ASaveOverAFileChangedSinceAsksFirst) {
  fs::path file = dir / "swatches.mvx";
  fs::copy_file(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml", file);
  studio->LoadApplicationFile(String::FromUtf8(file.c_str()));
  ASSERT_EQ(studio->GetOpenApps().size(), 1u);
  AppNode* app = studio->GetOpenApps().back().appNode.Get();
  app->MarkModified();
  ASSERT_TRUE(studio->WriteApplication(0, String()));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const std::string theirs = ReadFile(file) + "\n";
  std::ofstream(file, std::ios::binary) << theirs;
  app->MarkModified();
  for (int reply : {plat::IdNo, plat::IdYes}) {
    SCOPED_TRACE(reply);
    boxes.clear();
    answer = reply;
    bool saved = studio->WriteApplication(0, String());
    answer = plat::IdOk;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("was changed by another program"), std::string::npos) << boxes[0];
    EXPECT_EQ(saved, reply == plat::IdYes);
    EXPECT_EQ(ReadFile(file) == theirs, reply == plat::IdNo);
    EXPECT_EQ(app->IsModified(), reply == plat::IdNo);
  }
  boxes.clear();
  app->MarkModified();
  EXPECT_TRUE(studio->WriteApplication(0, String()));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Another program wrote the file while it was open here: the next look at
// the files (the main window back in front) tells it once. Without edits
// here, Yes reads the file again and No keeps the application as it was
// read; edits here are always kept, open and marked, and only told.
TEST_F(SampleFiles, AFileChangedOnDiskIsToldOnceAndEditsHereAreKept) {
  const struct {
    const char* name;
    bool edited;
    int reply;
    bool reread;
  } cases[] = {{"no edits, read again", false, plat::IdYes, true},
               {"no edits, kept", false, plat::IdNo, false},
               {"edits here", true, plat::IdOk, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / "retitle.mvx";
    fs::remove(file);
    fs::copy_file(MORVANE_ROOT_DIR "/examples/retitle/retitle.xml", file);
    studio->LoadApplicationFile(String::FromUtf8(file.c_str()));
    ASSERT_EQ(studio->GetOpenApps().size(), 1u);
    Ref<NodeId> opened = studio->GetOpenApps().back().root;
    if (c.edited)
      studio->GetOpenApps().back().appNode->MarkModified();
    boxes.clear();
    studio->CheckFilesOnDisk();
    EXPECT_TRUE(boxes.empty()) << "an unchanged file is not told: " << boxes.front();
    std::string theirs = ReadFile(file);
    const std::string before = "caption=\"Before\"";
    theirs.replace(theirs.find(before), before.size(), "caption=\"Theirs\"");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs << "\n";
    answer = c.reply;
    studio->CheckFilesOnDisk();
    answer = plat::IdOk;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("was changed by another program"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("Read it again?") != std::string::npos, !c.edited) << boxes[0];
    ASSERT_EQ(studio->GetOpenApps().size(), 1u);
    const StudioApp::OpenApp& now = studio->GetOpenApps().back();
    EXPECT_EQ(now.root.Get() == opened.Get(), !c.reread);
    EXPECT_EQ(now.appNode->IsModified(), c.edited);
    EXPECT_EQ(Utf8(now.appNode->GetPath()), file.string());
    Ref<NodeId> form = now.root->GetFirstChild();
    while (form && !form->GetType().EqualsNoCase(u"ui-Form"))
      form = form->GetNextSibling();
    ASSERT_TRUE(form);
    EXPECT_EQ(Utf8(form->GetAttribute(u"caption", String())), c.reread ? "Theirs" : "Before");
    // Told once: the next look is quiet until the file changes again.
    boxes.clear();
    studio->CheckFilesOnDisk();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(ReadFile(file), theirs + "\n") << "the file is left as the other program wrote it";
    studio->RemoveApplication(now.root.Get());
  }
}

// The fix report lists each repair on its own line, in the store's words.
TEST_F(SampleFiles, TheRepairLogReadsAsWritten) {
  fs::path file = dir / "bare.mvx";
  std::ofstream(file, std::ios::binary) << "<?xml version=\"1.0\"?>\n<app-Application Name=\"Bare\">\n"
                                           "  <ui-Form Name=\"frmCaf\xC3\xA9\"/>\n</app-Application>\n";
  studio->LoadApplicationFile(String::FromUtf8(file.c_str()));
  ASSERT_EQ(studio->GetOpenApps().size(), 1u);
  std::string report = Utf8(studio->GetLastLoadReport());
  EXPECT_NE(report.find("Incomplete device description found /, using MICROSOFT/WINDESKTOP\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\nCreated new ID for 'ui-Form/frmCaf\xC3\xA9' node"), std::string::npos) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos) << report;
  EXPECT_TRUE(studio->GetOpenApps().back().appNode->IsModified());
}

}  // namespace
