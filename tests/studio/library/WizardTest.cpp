// The SOAP Client Wizard without its form: descriptions downloaded from
// Python's http.server, the list it builds, the errors it shows, what Finish
// writes (modules, the description's copy beside the application, the
// attachment) and the options applied as one undo step.
#include "AppRun.h"
#include "HiveBuild.h"
#include "SoapFixture.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "values/DT_Buffer.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/library/AP_SOAPNode.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace soaptest;

namespace {

// File-level, so texts from one test would still be here in the next; SetUp empties it, and a test
// that counts boxes per case empties it again.
std::vector<std::string> boxes;
// Stands in for the message box while the hook is set: the text is kept and OK is answered at
// once, so no test waits for a user.
int RecordBox(const char* text, const char*, uint32_t, void*) {
  boxes.push_back(text);
  return plat::IdOk;
}

// Each test gets its own folder, application file and server process. Tests hand the wizard a
// duplicate of client, so client itself changes only through ApplySoapWizardResult.
class Wizard : public ::testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    ASSERT_TRUE(SocketsStartup());
    const std::string typelib = ReadBytes(MORVANE_TEST_DATA "/../resources/typelib.xml");
    std::string error;
    auto tree = ReadHiveXml(typelib, "typelib.xml", &error);
    ASSERT_TRUE(tree) << error;
    Repository::Init();
    // The types must be known before the application below is loaded, and TearDown drops them only
    // after the application's nodes are released.
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    plat::SetMessageBoxHook(RecordBox, nullptr);
    boxes.clear();
    // With no history left over, a test can undo its own steps and then expect CanUndo to be
    // false.
    ClearActionHistory();
    folder = commtest::MakeTempDir();
    appPath = folder + "/shopapp.xml";
    std::ofstream(appPath, std::ios::binary)
        << "<?xml version=\"1.0\"?>\r\n<app-Application Name=\"ShopApp\" GUID=\"6D1E2A7B90D84F6E8A3B1C2D3E4F5062\" "
           "Target=\"WIN32\">\r\n<comm-SOAPClient Name=\"soapShop\" GUID=\"7D1E2A7B90D84F6E8A3B1C2D3E4F5063\"/>\r\n"
           "</app-Application>\r\n";
    app = Repository::LoadXmlDocument(String::FromUtf8(appPath.c_str()), 7, nullptr, nullptr);
    ASSERT_TRUE(app);
    client = app->GetFirstChild();
    ASSERT_TRUE(client);
    // The port goes to the server on its command line and into Url, and so ends up in the names of
    // the files Finish writes. Expected names are therefore built from it, not spelled out.
    port = commtest::FreePort(false);
    server = commtest::Spawn({"/usr/bin/python3", STUDIO_TEST_DIR "/wsdlserver.py", std::to_string(port),
                              STUDIO_TEST_DIR "/data"});
    ASSERT_TRUE(commtest::WaitReady(server));
  }
  // Takes things down in dependency order: the server, the action history, the node references,
  // the events still queued, then the type information and the repository.
  void TearDown() override {
    kill(server.pid, SIGTERM);
    commtest::Finish(server, nullptr, 10);
    ClearActionHistory();
    plat::SetMessageBoxHook(nullptr, nullptr);
    // The fixture's members outlive TearDown, so these references are dropped by hand while the
    // repository still exists.
    client = nullptr;
    app = nullptr;
    DispatchQueuedEvents();
    TermTypeInfo();
    Repository::Term();
    SocketsCleanup(false);
    TermEvents();
    std::filesystem::remove_all(folder);
  }

  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

  // Downloads the URL and waits until the download has ended.
  void Download(SOAPWizard& wizard, const std::string& url) {
    // Go only starts the download; it ends while events are pumped, which is why the helper pumps
    // until IsDownloading turns false. A failed ASSERT here leaves this helper but not the test
    // that called it.
    wizard.SetURLText(String::FromUtf8(url.c_str()));
    wizard.Go();
    ASSERT_TRUE(commtest::PumpEventsUntil([&] { return !wizard.IsDownloading(); }));
  }

  // The names directly inside the test's folder. A directory iterator promises no order, so they
  // are sorted; a description's copy, beginning with http, comes before shopapp.xml.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder, appPath;
  Ref<NodeId> app, client;
  int port = 0;
  commtest::Child server;
};

TEST_F(Wizard, DownloadsListServicesOrShowWhatWentWrong) {
  const std::string notFound =
      "Could not complete the download of WSDL.\n\nStatus: Not Found (404)\n\nPlease check your WSDL URL and try again.";
  // An expected caption also means that Finish is expected to be enabled. In the first row the
  // literal is split before the e, which as a hex digit would otherwise be read into the escape
  // before it. The padding in the last row counts 17 characters for scheme and host, 5 for a
  // five-digit port and 12 for the path with its question mark: 34, leaving 4966 to reach 5000.
  struct Case {
    std::string path;
    std::string caption;  // empty: no list
    std::vector<std::string> methods;
    size_t boxCount;
  } cases[] = {
      {"/hostile.wsdl", "The following service was found (select the methods you wish to use):",
       {"Svc.delete", "Svc.Gr\xC3\xB6\xC3\x9F" "e", "Svc.Line\nBreak", "Svc.Quote\"); injected(); (\""}, 0},
      {"/three.wsdl", "The following 3 services where found (select the methods you wish to use):",
       {"alpha.Echo", "Beta.Echo", "Gamma.Echo"}, 0},
      // The status, then what the parser says of the body.
      {"/missing", "", {}, 2},
      {"/page.html", "", {}, 1},
      // 30 MB that end inside an element.
      {"/big", "", {}, 1},
      // A URL of some 5,000 characters (the server ignores the query).
      {"/three.wsdl?" + std::string(5000 - 34, 'q'), "The following 3 services where found (select the methods you wish to use):",
       {"alpha.Echo", "Beta.Echo", "Gamma.Echo"}, 0},
  };
  for (const Case& c : cases) {
    // The padded path would flood a failure message, so the trace shows its first 40 characters.
    SCOPED_TRACE(c.path.substr(0, 40));
    boxes.clear();
    // A fresh duplicate and a fresh wizard per case: a list kept from an earlier download would
    // hide that a later one failed.
    Ref<Node> target = client->Duplicate(false);
    Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), app.Get()));
    wizard->Open();
    EXPECT_FALSE(wizard->IsFinishEnabled());
    Download(*wizard, Url(c.path));
    std::vector<std::string> methods;
    // The order of the list is compared too: alpha stands before Beta, where sorting by bytes
    // would put the capital first.
    for (const SoapMethodChoice& m : wizard->Methods()) {
      EXPECT_TRUE(m.ticked);
      methods.push_back(Utf8(m.service) + "." + Utf8(m.method));
    }
    EXPECT_EQ(methods, c.methods);
    EXPECT_EQ(Utf8(wizard->GetListCaption()), c.caption);
    EXPECT_EQ(wizard->IsFinishEnabled(), !c.caption.empty());
    // Fatal on a mismatch, because the lines below index into boxes.
    ASSERT_EQ(boxes.size(), c.boxCount);
    if (c.path == "/missing") {
      EXPECT_EQ(boxes[0], notFound);
      // rfind with position 0 can match only at the start, so this is a test for a prefix; what
      // the parser says after it is left open and printed on failure.
      EXPECT_EQ(boxes[1].rfind("XML Parser error", 0), 0u) << boxes[1];
    }
  }
}

TEST_F(Wizard, ARefusedConnectionIsShownAndGoWorksAgain) {
  Ref<Node> target = client->Duplicate(false);
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), app.Get()));
  wizard->Open();
  // A port just reported free has no listener, so connecting to it is refused.
  const int closed = commtest::FreePort(false);
  Download(*wizard, "http://127.0.0.1:" + std::to_string(closed) + "/x.wsdl");
  // The wording of the message is left open; one box with some text in it is enough.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].empty());
  EXPECT_FALSE(wizard->IsFinishEnabled());
  // The same wizard downloads again.
  Download(*wizard, Url("/three.wsdl"));
  // Shows that the failure left no state behind that blocks a second Go on the same object.
  EXPECT_TRUE(wizard->IsFinishEnabled());
}

TEST_F(Wizard, AFailedReloadKeepsTheListedDescriptionForFinish) {
  Ref<Node> target = client->Duplicate(false);
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), app.Get()));
  wizard->Open();
  wizard->SetNameText(u"soapShop");
  Download(*wizard, Url("/three.wsdl"));
  // This page shows an error box and gives no list, as the table in the first test has it. What is
  // checked is that the three methods listed before stay.
  Download(*wizard, Url("/page.html"));
  EXPECT_TRUE(wizard->IsFinishEnabled());
  EXPECT_EQ(wizard->Methods().size(), 3u);
  // By now the URL text and the listed description no longer belong together: the text names
  // page.html, the list came from three.wsdl.
  wizard->Finish();
  // The copy holds the description the list came from, under the name of
  // the URL typed last.
  ASSERT_FALSE(wizard->GetWrittenFile().IsEmpty());
  EXPECT_EQ(ReadBytes(Utf8(wizard->GetWrittenFile())), ReadBytes(STUDIO_TEST_DIR "/data/three.wsdl"));
}

TEST_F(Wizard, FinishWritesModulesTheDescriptionsCopyAndTheAttachment) {
  Ref<Node> target = client->Duplicate(false);
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), app.Get()));
  wizard->Open();
  // The name is filled in from the node's own Name before anything is downloaded.
  EXPECT_EQ(Utf8(wizard->GetNameText()), "soapShop");
  Download(*wizard, Url("/shop.wsdl"));
  // Nothing is written before Finish (a cancelled wizard leaves this).
  EXPECT_EQ(Files(), (std::vector<std::string>{"shopapp.xml"}));
  EXPECT_FALSE(target->FirstChild());
  // Methods gives access to the wizard's own list, so the tick removed here is what Finish sees.
  // The entry at index 1 is GetCustomer, whose wrapper must be missing below.
  wizard->Methods()[1].ticked = false;
  wizard->Finish();
  const std::string fileName = "http___127_0_0_1_" + std::to_string(port) + "_shop_wsdl.wsdl";
  EXPECT_EQ(Files(), (std::vector<std::string>{fileName, "shopapp.xml"}));
  // The copy holds the bytes as served.
  EXPECT_EQ(ReadBytes(folder + "/" + fileName), ReadBytes(STUDIO_TEST_DIR "/data/shop.wsdl"));
  // One string serves both kinds of child: a module has a Name and no path, while the attachment
  // has a path and, at this stage, no Name. A missing attribute reads as the empty default.
  std::vector<std::string> children;
  for (Node* c = target->FirstChild(); c; c = c->NextSibling())
    children.push_back(Utf8(c->GetName()) + " " + Utf8(c->GetString(u"Name", String())) +
                       Utf8(c->GetString(u"path", String())));
  EXPECT_EQ(children, (std::vector<std::string>{"app-ScriptModule modsoapShopTypes",
                                                "app-ScriptModule modShop_Front",
                                                "rsc-Attachment {appdir}" + fileName}));
  // The client finds its description by GUID, so the two attributes must agree; the URL is kept
  // beside it.
  Node* attachment = target->LastChild();
  EXPECT_EQ(target->GetString(u"WSDLGUID", String()), attachment->GetString(u"GUID", String()));
  EXPECT_EQ(Utf8(target->GetString(u"WSDLURL", String())), Url("/shop.wsdl"));
  // The unticked operation has no wrapper.
  const std::string module = Utf8(target->FirstChild()->NextSibling()->GetText());
  EXPECT_EQ(module.find("function GetCustomer("), std::string::npos);
  EXPECT_NE(module.find("function Count("), std::string::npos);
}

TEST_F(Wizard, OptionsTwiceAreOneUndoStepEachAndUndoBringsThePreviousModulesBack) {
  // One full pass: the wizard fills a detached copy, then ApplySoapWizardResult carries the copy's
  // name, attributes and children over to client as a single undo step.
  auto run = [&](const std::string& path, const char16_t* name) {
    Ref<Node> copy = client->Duplicate(false);
    Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(copy.Get(), app.Get()));
    wizard->Open();
    wizard->SetNameText(name);
    Download(*wizard, Url(path));
    wizard->Finish();
    ApplySoapWizardResult(client.Get(), copy.Get());
  };
  // Reads the children of client itself, not of a copy, so it shows what was applied or undone.
  auto modules = [&] {
    std::vector<std::string> names;
    for (Ref<NodeId> c = client->GetFirstChild(); c; c = c->GetNextSibling())
      names.push_back(Utf8(c->GetType()) + " " + Utf8(c->GetAttribute(u"Name", String())));
    return names;
  };
  run("/shop.wsdl", u"soapShop");
  const std::vector<std::string> first = modules();
  // The types module, one module for the one service, and the attachment.
  EXPECT_EQ(first.size(), 3u);
  const std::string firstFile = "http___127_0_0_1_" + std::to_string(port) + "_shop_wsdl.wsdl";
  run("/three.wsdl", u"soapThree");
  // The previous copy goes once the new one is written.
  const std::string secondFile = "http___127_0_0_1_" + std::to_string(port) + "_three_wsdl.wsdl";
  EXPECT_EQ(Files(), (std::vector<std::string>{secondFile, "shopapp.xml"}));
  // Five children and not eight: the second run replaces the three of the first. The attachment,
  // nameless in the wizard's copy, is listed as att1 once applied.
  EXPECT_EQ(modules(), (std::vector<std::string>{"app-ScriptModule modsoapThreeTypes", "app-ScriptModule modalpha",
                                                 "app-ScriptModule modBeta", "app-ScriptModule modGamma",
                                                 "rsc-Attachment att1"}));
  EXPECT_EQ(Utf8(client->GetAttribute(u"Name", String())), "soapThree");
  // The modules' text survives writing the application and reading it back,
  // carriage returns and the final line end included.
  {
    Ref<Buffer> text(DT_NEW Buffer(0));
    text->SetOutputMode(StreamNativeOrder | StreamText8Bit);
    app->WriteXml(*text);
    Ref<Document> reread = Document::Create();
    ASSERT_TRUE(reread->ParseBytes(text->GetData(), size_t(text->GetUsedSize())));
    // From the root, which is the application, to the client and on to its first module.
    Node* module = reread->GetRoot()->FirstChild()->FirstChild();
    ASSERT_TRUE(module);
    String original = client->GetFirstChild()->GetText();
    EXPECT_TRUE(original.Find(u"\r\n"));
    // A conforming XML parser reads a raw carriage return and line feed as one line feed, so the
    // texts are equal only if the returns were written in escaped form.
    EXPECT_EQ(Utf8(module->GetText()), Utf8(original));
  }
  // One undo takes the whole second run back.
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(modules(), first);
  EXPECT_EQ(Utf8(client->GetAttribute(u"Name", String())), "soapShop");
  // The second undo takes back the first run and leaves the client without children, as the file
  // in SetUp has it.
  ASSERT_TRUE(UndoAction());
  EXPECT_TRUE(modules().empty());
  EXPECT_FALSE(CanUndo());
  // The same URL again keeps its copy.
  run("/three.wsdl", u"soapThree");
  // The previous attachment now names the very file this run writes, so deleting the old copy
  // would delete the new one.
  run("/three.wsdl", u"soapThree");
  EXPECT_EQ(Files(), (std::vector<std::string>{secondFile, "shopapp.xml"}));
}

// Needs no fixture, since the function works on the text alone. In the second row the seven
// characters between h and etc become seven underscores, so no separator or dot of the URL is left
// to lead out of the folder. An empty URL gets a fixed name.
TEST(SoapWsdlFileName, TheURLMadeASafeNameInTheApplicationsFolder) {
  struct Case {
    const char16_t* url;
    const char* name;
  } cases[] = {
      {u"http://example.com/svc?wsdl", "http___example_com_svc_wsdl.wsdl"},
      {u"http://h/../../etc/passwd", "http___h_______etc_passwd.wsdl"},
      {u"", "service.wsdl"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(SoapWsdlFileName(c.url)), c.name);
  String longUrl = u"http://h/";
  for (int i = 0; i < 5000; ++i)
    longUrl += u'a';
  // The URL has 9 + 5000 characters; 200 are kept and .wsdl adds 5.
  EXPECT_EQ(SoapWsdlFileName(longUrl).Length(), 205);
}

}  // namespace

namespace {

// What the wizard writes makes a working application: saved as a document
// and run by morvane, the client reads its description from the URL the
// wizard kept (an XML document carries no compiled attachment), and the
// wrappers call the test service.
TEST_F(Wizard, TheSavedApplicationCallsTheServiceThroughTheGeneratedModules) {
  // A second server beside the fixture's: it hands out the description and also answers the calls
  // the application makes later.
  const int soapPort = commtest::FreePort(false);
  commtest::Child soap =
      commtest::Spawn({"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/soapservice.py", std::to_string(soapPort)});
  ASSERT_TRUE(commtest::WaitReady(soap));
  Ref<Node> copy = client->Duplicate(false);
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(copy.Get(), app.Get()));
  wizard->Open();
  wizard->SetNameText(u"soapCalc");
  Download(*wizard, "http://127.0.0.1:" + std::to_string(soapPort) + "/wsdl");
  ASSERT_TRUE(wizard->IsFinishEnabled());
  wizard->Finish();
  ApplySoapWizardResult(client.Get(), copy.Get());
  // The application's own script, then the file saved.
  Ref<Node> main = Node::Create(u"app-ScriptModule");
  main->SetString(u"Name", u"Main");
  // Add is called without a callback and returns its result, 20 + 22 = 42. Range gets a callback
  // and an extra argument handed through to it; shutdown stands inside the callback, so the
  // application lives until the answer has arrived.
  main->SetText(
      u"function onInit() {\n"
      u"  cout.printLine('Add ' + soapCalc.CalcService.Add(20, 22));\n"
      u"  soapCalc.CalcService.Range(2, function(result, error, arg) {\n"
      u"    cout.printLine('Range ' + result.length + ' ' + error + ' ' + arg);\n"
      u"    shutdown(0);\n"
      u"  }, 'tag');\n"
      u"}\n");
  InsertionPoint where;
  where.parent = GuidTextOf(app.Get());
  String error;
  // InsertNodes takes a root whose children are the nodes to insert. The temporary reference to
  // that root lives until the whole expression ends, so it outlasts the call.
  ASSERT_TRUE(InsertNodes(Ref<Node>([&] {
                            Ref<Node> root = Node::Create(u"MorvaneDocument");
                            EXPECT_TRUE(root->InsertChild(main.Get(), nullptr, false));
                            return root;
                          }()).Get(),
                          where, error))
      << Utf8(error);
  // Set before WriteXml, so the saved file carries it.
  app->GetAttributes()->SetString(u"runMode", u"console");
  Ref<Buffer> text(DT_NEW Buffer(0));
  text->SetOutputMode(StreamNativeOrder | StreamText8Bit);
  app->WriteXml(*text);
  // Replaces the file SetUp wrote. The unnamed stream is closed at the end of this statement, so
  // the bytes are on disk before the loader starts.
  std::ofstream(appPath, std::ios::binary).write(reinterpret_cast<const char*>(text->GetData()), text->GetUsedSize());
  ASSERT_NE(Utf8(client->GetAttribute(u"WSDLGUID", String())), "");
  commtest::Child run = commtest::Spawn({MORVANE_LOADER, "_file=" + appPath});
  commtest::AppResult r = commtest::FinishApp(run);
  // The service may stop only after the application has finished, as the calls are made while it
  // runs.
  kill(soap.pid, SIGTERM);
  std::string peer;
  commtest::Finish(soap, &peer, 10);
  EXPECT_EQ(peer.find("FAIL"), std::string::npos) << peer;
  EXPECT_EQ(r.code, 0) << r.output;
  // Range asked for two and got two elements; error is null on success, and tag is the extra
  // argument coming back.
  EXPECT_EQ(commtest::JoinLines(r.lines), commtest::JoinLines({"Add 42", "Range 2 null tag"})) << r.output;
}

}  // namespace

namespace {

// The copy of a previous run goes only when it is a description's copy in
// the application's folder that nothing else names.
TEST_F(Wizard, APreviousCopyIsDeletedOnlyWhenItIsThePlainCopyNobodyElseNames) {
  // Opening a stream creates no directories, so the row with a file in sub needs this one
  // beforehand.
  std::filesystem::create_directory(folder + "/sub");
  // The first row meets every condition. Each later one breaks one: a second attachment names the
  // file, the extension is not .wsdl, the file lies in a subfolder, the path takes a detour
  // through the parent though it ends at the same file, or the path does not start with {appdir}.
  struct Case {
    std::string oldPath;    // the previous attachment's path
    std::string file;       // the file it names, made before the run
    bool otherAttachment;   // another attachment names the same path
    bool deleted;
  } cases[] = {
      {"{appdir}old.wsdl", "old.wsdl", false, true},
      {"{appdir}old.wsdl", "old.wsdl", true, false},
      {"{appdir}old.txt", "old.txt", false, false},
      {"{appdir}sub/old.wsdl", "sub/old.wsdl", false, false},
      {"{appdir}../" + std::filesystem::path(folder).filename().string() + "/old.wsdl", "old.wsdl", false, false},
      {"/tmp/old.wsdl", "old.wsdl", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldPath);
    std::ofstream(folder + "/" + c.file) << "old";
    // The previous run's attachment (and maybe another naming the file).
    Ref<Node> fragment = Node::Create(u"MorvaneDocument");
    // The same GUID goes on the attachment and into the client's WSDLGUID below; this link makes
    // the attachment the previous one.
    const String guid = NodeGuid::Create().ToString();
    Ref<Node> previous = Node::Create(u"rsc-Attachment");
    previous->SetString(u"GUID", guid);
    previous->SetString(u"path", String::FromUtf8(c.oldPath.c_str()));
    ASSERT_TRUE(fragment->InsertChild(previous.Get(), nullptr, false));
    if (c.otherAttachment) {
      Ref<Node> other = Node::Create(u"rsc-Attachment");
      other->SetString(u"GUID", NodeGuid::Create().ToString());
      other->SetString(u"path", String::FromUtf8(c.oldPath.c_str()));
      ASSERT_TRUE(fragment->InsertChild(other.Get(), nullptr, false));
    }
    InsertionPoint where;
    where.parent = GuidTextOf(app.Get());
    String error;
    Ref<IdList> added = InsertNodes(fragment.Get(), where, error);
    ASSERT_TRUE(added) << Utf8(error);
    Ref<Node> target = client->Duplicate(false);
    target->SetString(u"WSDLGUID", guid);
    Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), app.Get()));
    wizard->Open();
    Download(*wizard, Url("/three.wsdl"));
    wizard->Finish();
    // ApplySoapWizardResult is not called here, so a file that is gone was deleted by Finish
    // itself.
    EXPECT_EQ(!std::filesystem::exists(folder + "/" + c.file), c.deleted);
    // Takes this row's attachments out again, so they cannot count as another one naming the file
    // in the next row.
    DeleteNodes(*added, nullptr);
    // Removing a file that is already gone is no error, so this also serves the row where Finish
    // deleted it.
    std::filesystem::remove(folder + "/" + c.file);
  }
}

}  // namespace

namespace {

// A description served by http.server gives the checked-in modules (but for
// the date lines and the URL the test's port makes).
TEST_F(Wizard, ADownloadedDescriptionGivesTheCheckedInModules) {
  Ref<Node> target = client->Duplicate(false);
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), app.Get()));
  wizard->Open();
  Download(*wizard, Url("/shop.wsdl"));
  wizard->Finish();
  // Counted so that the test cannot pass by finding no module to compare.
  int modules = 0;
  for (Node* c = target->FirstChild(); c; c = c->NextSibling()) {
    if (c->GetName() != u"app-ScriptModule")
      continue;
    ++modules;
    std::string text = MaskDates(Utf8(c->GetText()));
    const std::string url = Url("/shop.wsdl");
    // The search resumes at the place just replaced. It cannot find the same spot again, because
    // the replacement has no port.
    for (size_t at = text.find(url); at != std::string::npos; at = text.find(url, at))
      text.replace(at, url.size(), "http://127.0.0.1/shop.wsdl");
    // The module's Name picks the file to compare with, for example modShop_Front.js.
    EXPECT_EQ(text, ReadBytes(STUDIO_TEST_DIR "/data/shop/" + Utf8(c->GetString(u"Name", String())) + ".js"));
  }
  EXPECT_EQ(modules, 2);
}

}  // namespace
