// examples/soapwizard finished in morvane-studio under a private X server, as
// a developer finishes it: with the example's service running, a SOAPClient
// is inserted into the application from the toolbox, the wizard reads the service's
// description from the URL typed into it (Go), the client is named, Finish
// writes the modules and Ctrl+S saves; the saved modules equal the checked-in
// ones but for the date and the port, the description's copy equals what the
// service serves, and morvane runs the saved application against the service
// with exit code 0. The wizard opens centred with each of its fields inside
// it. Clicks go by the names the element rectangle file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AppRun.h"
#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class SoapWizardSession : public studiotest::UserSession {
protected:
  SoapWizardSession() : UserSession("soapwizard") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/../examples/soapwizard/soapwizard.xml", "soapwizard.xml"); }
  void TearDown() override {
    if (service.pid > 0) {
      kill(service.pid, SIGTERM);
      std::string ignored;
      commtest::Finish(service, &ignored, 30);
    }
    UserSession::TearDown();
  }
  // Starts the example's service and the studio on the document, then opens
  // the wizard as a developer does: the application selected in the project
  // tree, then the toolbox's SOAPClient button. The service's URL.
  std::string OpenWizard() {
    const int port = commtest::FreePort(false);
    service = commtest::Spawn({"/usr/bin/python3", MORVANE_TEST_DATA "/../examples/soapwizard/service.py",
                               std::to_string(port)});
    EXPECT_TRUE(commtest::WaitReady(service));
    studio = SpawnStudio({MORVANE_STUDIO, document});
    EXPECT_GT(studio.pid, 0);
    // The example opens as it was written.
    EXPECT_TRUE(AwaitWindow(Title(false)));
    EXPECT_TRUE(Click("frmMain", "tvDoc[SoapWizard]")) << ReadAll(rects);
    Rect toolbox = Await("frmMain", "grpPanelToolbox");
    Rect button = Await("frmMain", "btnInsCommSOAPClient");
    EXPECT_FALSE(button.Empty());
    EXPECT_TRUE(button.x >= toolbox.x && button.x + button.width <= toolbox.x + toolbox.width)
        << "the button lies inside the toolbox";
    EXPECT_TRUE(Click("frmMain", "btnInsCommSOAPClient")) << ReadAll(rects);
    return "http://127.0.0.1:" + std::to_string(port) + "/wsdl";
  }
  // Ctrl+S in the main window; true once its title shows the document saved.
  bool Save() {
    const std::string window = XServer::Output("xdotool search --onlyvisible --name '" + Title(true) + "' | head -1");
    if (window.empty())
      return false;
    Xdo({"windowfocus", "--sync", window.substr(0, window.find('\n'))});
    Xdo({"key", "--clearmodifiers", "ctrl+s"});
    return AwaitWindow(Title(false));
  }
  // The main window's title pattern for the document, modified or not.
  std::string Title(bool modified) const {
    return "^Morvane Studio - SoapWizard" + std::string(modified ? "\\*" : "") + " - " + document + "$";
  }

  commtest::Child service;
};

// The generated modules' texts in the saved document, by module name, with
// the date and the service's port masked.
std::vector<std::pair<std::string, std::string>> GeneratedModules(const std::string& document) {
  const std::string script =
      "import re, sys, xml.etree.ElementTree as ET\n"
      "for m in ET.parse(sys.argv[1]).getroot().iter('app-ScriptModule'):\n"
      "    if m.get('Name') != 'Main':\n"
      "        sys.stdout.buffer.write(('@@' + m.get('Name') + '\\n' + (m.text or '')).encode('utf-8'))\n";
  const std::string out = uitest::XServer::Output("python3 -c \"" + script + "\" '" + document + "'");
  std::vector<std::pair<std::string, std::string>> modules;
  size_t at = out.find("@@");
  while (at != std::string::npos) {
    const size_t nameEnd = out.find('\n', at);
    const size_t next = out.find("@@", nameEnd);
    std::string text = out.substr(nameEnd + 1, next == std::string::npos ? std::string::npos : next - nameEnd - 1);
    text = std::regex_replace(text, std::regex("Create Date: [^\r\n]*"), "Create Date: DATE");
    text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
    modules.emplace_back(out.substr(at + 2, nameEnd - at - 2), text);
    at = next;
  }
  return modules;
}

}  // namespace

TEST_F(SoapWizardSession, TheWizardWritesTheModulesAndTheSavedApplicationCallsTheService) {
  const std::string url = OpenWizard();
  ASSERT_FALSE(HasFailure());
  const std::string port = url.substr(url.rfind(':') + 1, url.rfind('/') - url.rfind(':') - 1);

  // The wizard: the description's URL, Go, the service's operations listed
  // (all ticked), the client's name, Finish.
  EXPECT_TRUE(Click("frmSOAPWiz", "efWSDL")) << ReadAll(rects);
  Xdo({"type", "--delay", "20", url});
  EXPECT_TRUE(Click("frmSOAPWiz", "pbGo")) << ReadAll(rects);
  // The list inside its group: the caption, below it the service with its
  // description.
  const Rect documentation = Await("frmSOAPWiz", "\"The soapcalc example's calculator\"");
  const Rect caption =
      Await("frmSOAPWiz", "\"The following service was found (select the methods you wish to use):\"");
  const Rect list = Await("frmSOAPWiz", "grpService");
  EXPECT_FALSE(documentation.Empty() || caption.Empty() || list.Empty()) << ReadAll(rects);
  EXPECT_GE(documentation.y, caption.y + caption.height) << ReadAll(rects);
  EXPECT_TRUE(documentation.x >= list.x && documentation.x + documentation.width <= list.x + list.width)
      << ReadAll(rects);
  EXPECT_TRUE(Click("frmSOAPWiz", "efPrefix")) << ReadAll(rects);
  Xdo({"type", "--delay", "20", "calc"});
  EXPECT_TRUE(Click("frmSOAPWiz", "pbFinish")) << ReadAll(rects);
  ASSERT_TRUE(AwaitWindow("^SOAP Client Wizard$", false));
  EXPECT_FALSE(Await("frmMain", "tvDoc[calc]").Empty());

  // Ctrl+S writes the application.
  ASSERT_TRUE(Save());

  const std::vector<std::pair<std::string, std::string>> modules = GeneratedModules(document);
  ASSERT_EQ(modules.size(), 2u) << ReadAll(document);
  for (const auto& [name, text] : modules) {
    SCOPED_TRACE(name);
    EXPECT_EQ(text, ReadAll(MORVANE_TEST_DATA "/../examples/soapwizard/expected/" + name + ".js"));
  }
  // The description's copy beside the application is what the service serves.
  const std::string copy = "http___127_0_0_1_" + port + "_wsdl.wsdl";
  EXPECT_NE(ReadAll(document).find("path=\"{appdir}" + copy + "\""), std::string::npos);
  const std::string served = XServer::Output(
      "python3 -c \"import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())\" '" +
      url + "'");
  EXPECT_FALSE(served.empty());
  EXPECT_EQ(ReadAll(root + "/" + copy), served);

  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  studio.pid = -1;

  // The saved application calls the service with the wizard's functions.
  uitest::ScopedEnv headless("MORVANE_DISPLAY", "headless");
  debugtest::Child run = debugtest::Spawn({MORVANE_LOADER, "_file=" + document});
  EXPECT_EQ(debugtest::Finish(run, 60), 0) << run.output;
  EXPECT_NE(run.output.find("Add(2, 3.5) = 5.5"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Divide(7, 2) = 3.5"), std::string::npos) << run.output;
}

// The wizard opens centred on the screen, as the studio's other dialogs do,
// and large enough that each of its fields and buttons lies inside it.
TEST_F(SoapWizardSession, TheWizardOpensCentredWithEveryFieldInside) {
  OpenWizard();
  ASSERT_FALSE(HasFailure());
  const Rect form = Await("frmSOAPWiz", "frmSOAPWiz");
  ASSERT_FALSE(form.Empty()) << ReadAll(rects);
  // Centred on the main window: the client areas' middles, which the
  // frames and captions move a little.
  const Rect main = Await("frmMain", "frmMain");
  ASSERT_FALSE(main.Empty()) << ReadAll(rects);
  EXPECT_NEAR(form.x + form.width / 2, main.x + main.width / 2, 16) << ReadAll(rects);
  EXPECT_NEAR(form.y + form.height / 2, main.y + main.height / 2, 24) << ReadAll(rects);
  auto inside = [](const Rect& inner, const Rect& outer) {
    return !inner.Empty() && inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
  };
  const Rect name = Await("frmSOAPWiz", "grpName");
  EXPECT_TRUE(inside(name, form)) << ReadAll(rects);
  for (const char* field : {"efWSDL", "pbGo", "efPrefix", "pbFinish", "pbCancel"}) {
    SCOPED_TRACE(field);
    const Rect r = Await("frmSOAPWiz", field);
    EXPECT_TRUE(inside(r, form)) << ReadAll(rects);
  }
  EXPECT_TRUE(inside(Await("frmSOAPWiz", "efPrefix"), name)) << ReadAll(rects);
}

// Cancelled after a download, by its button or by Escape, the wizard writes
// nothing: no client in the project, no description's copy, no save of the
// document, and the application stays unchanged.
TEST_F(SoapWizardSession, CancelAfterADownloadWritesNothing) {
  auto treeItems = [&] {
    std::string items;
    std::istringstream lines(ReadAll(rects));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("frmMain tvDoc[", 0) == 0)
        items += line.substr(0, line.find(']') + 1) + "\n";
    return items;
  };
  const std::string saved = ReadAll(document);
  const std::string url = OpenWizard();
  ASSERT_FALSE(HasFailure());
  for (const char* leave : {"pbCancel", "Escape"}) {
    SCOPED_TRACE(leave);
    if (std::string(leave) != "pbCancel")
      EXPECT_TRUE(Click("frmMain", "btnInsCommSOAPClient")) << ReadAll(rects);
    EXPECT_TRUE(Click("frmSOAPWiz", "efWSDL")) << ReadAll(rects);
    Xdo({"key", "--clearmodifiers", "ctrl+a"});
    Xdo({"type", "--delay", "20", url});
    EXPECT_TRUE(Click("frmSOAPWiz", "pbGo")) << ReadAll(rects);
    ASSERT_FALSE(Await("frmSOAPWiz", "\"The soapcalc example's calculator\"").Empty());
    if (std::string(leave) == "pbCancel") {
      EXPECT_TRUE(Click("frmSOAPWiz", "pbCancel")) << ReadAll(rects);
    } else {
      ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^SOAP Client Wizard$")));
      Xdo({"key", "Escape"});
    }
    ASSERT_TRUE(AwaitWindow("^SOAP Client Wizard$", false));
    EXPECT_EQ(treeItems(), "frmMain tvDoc[SoapWizard]\nfrmMain tvDoc[Main]\n");
    for (const auto& entry : std::filesystem::directory_iterator(root))
      EXPECT_NE(entry.path().extension(), ".wsdl") << entry.path();
    EXPECT_EQ(ReadAll(document), saved);
  }
  // The application is as it was opened: unchanged, its file holds no client.
  EXPECT_TRUE(AwaitWindow(Title(false)));
  EXPECT_EQ(ReadAll(document), saved);
}
