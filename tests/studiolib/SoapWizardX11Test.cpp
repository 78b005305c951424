// examples/soapwizard finished in morvane-studio under a private X server, as
// a developer finishes it: with the example's service running, a SOAPClient
// is inserted into the application, the wizard reads the service's
// description from the URL typed into it (Go), the client is named, Finish
// writes the modules and Ctrl+S saves; the saved modules equal the checked-in
// ones but for the date and the port, the description's copy equals what the
// service serves, and morvane runs the saved application against the service
// with exit code 0. Clicks go by the names the element rectangle file gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "AppRun.h"
#include "ElementRectFile.h"
#include "XServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits (generously, 30 s unless told) until the condition holds.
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

using uitest::Rect;

void ClickAt(int x, int y) {
  uitest::XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

class SoapWizardSession : public testing::Test {
protected:
  void SetUp() override {
    root = commtest::MakeTempDir();
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    rects = root + "/rects.txt";
    setenv("MORVANE_ELEMENT_RECTS", rects.c_str(), 1);
    fs::create_directories(root + "/soapwizard");
    fs::copy_file(MORVANE_TEST_DATA "/../examples/soapwizard/soapwizard.xml", root + "/soapwizard/soapwizard.xml");
    app = root + "/soapwizard/soapwizard.xml";
    // The Quick Overview counts as shown, so that no first start opens it
    // over the windows this test drives.
    fs::create_directories(root + "/config/morvane");
    uitest::XServer::Output("sqlite3 '" + root + "/config/morvane/MorvaneStudio_settings.kvd' \"CREATE TABLE "
                            "[property] ([propid] integer primary key, [user] Text, [name] Text, [value] Text); "
                            "INSERT INTO property(name, value) VALUES('~cmn\\lastOverviewVer', '1.0.0.33');\"");
  }
  void TearDown() override {
    for (commtest::Child* child : {&studio, &service})
      if (child->pid > 0) {
        kill(child->pid, SIGTERM);
        std::string ignored;
        commtest::Finish(*child, &ignored, 30);
      }
    unsetenv("MORVANE_ELEMENT_RECTS");
    fs::remove_all(root);
  }
  // Waits (generously) for the element's line, then until it holds still
  // (form "": any form, a popup's included).
  Rect AwaitRect(const std::string& form, const std::string& name) {
    Rect last;
    for (int i = 0; i < 600; ++i) {
      Rect now = uitest::FindElementRect(ReadFile(rects), name, form);
      if (!now.Empty() && now == last)
        return now;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no element " << name << " in\n" << ReadFile(rects);
    return Rect{};
  }
  void Click(const std::string& form, const std::string& name) {
    Rect r = AwaitRect(form, name);
    ClickAt(r.x + r.width / 2, r.y + r.height / 2);
  }

  std::string root, rects, app;
  commtest::Child studio, service;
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
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool") || !uitest::XServer::Have("sqlite3"))
    GTEST_SKIP() << "no Xvfb, xdotool or sqlite3";
  unsetenv("MORVANE_DISPLAY");
  const int port = commtest::FreePort(false);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/wsdl";
  service = commtest::Spawn({"/usr/bin/python3", MORVANE_TEST_DATA "/../examples/soapwizard/service.py",
                             std::to_string(port)});
  ASSERT_TRUE(commtest::WaitReady(service));
  studio = commtest::Spawn({MORVANE_STUDIO, app});
  ASSERT_GT(studio.pid, 0);
  // The example's document is taken through the fix report like any other.
  ASSERT_TRUE(Await([] { return !WindowNamed("Application Fix Report").empty(); }));
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  ASSERT_TRUE(Await([&] { return !WindowNamed("Morvane Studio - SoapWizard\\* - " + app).empty(); }));

  // A SOAPClient into the application: the project tree's context menu on
  // the application, its "SOAPClient" entry.
  Rect node = AwaitRect("frmMain", "tvDoc[SoapWizard*]");
  uitest::XServer::Run({"xdotool", "mousemove", std::to_string(node.x + 30), std::to_string(node.y + node.height / 2),
                        "click", "1", "sleep", "0.3", "click", "3"});
  Click("", "\"SOAPClient\"");

  // The wizard: the description's URL, Go, the service's operations listed
  // (all ticked), the client's name, Finish.
  Click("frmSOAPWiz", "efWSDL");
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "type", "--delay", "20", url});
  Click("frmSOAPWiz", "pbGo");
  EXPECT_FALSE(AwaitRect("frmSOAPWiz", "\"The soapcalc example's calculator\"").Empty());
  Click("frmSOAPWiz", "efPrefix");
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "type", "--delay", "20", "calc"});
  Click("frmSOAPWiz", "pbFinish");
  ASSERT_TRUE(Await([] { return WindowNamed("SOAP Client Wizard").empty(); }));
  EXPECT_FALSE(AwaitRect("frmMain", "tvDoc[calc]").Empty());

  // Ctrl+S writes the application.
  std::string window;
  ASSERT_TRUE(Await([&] { return !(window = WindowNamed("Morvane Studio - SoapWizard\\* - " + app)).empty(); }));
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "ctrl+s"});
  ASSERT_TRUE(Await([&] { return !WindowNamed("Morvane Studio - SoapWizard - " + app).empty(); }));

  const std::vector<std::pair<std::string, std::string>> modules = GeneratedModules(app);
  ASSERT_EQ(modules.size(), 2u) << ReadFile(app);
  for (const auto& [name, text] : modules) {
    SCOPED_TRACE(name);
    EXPECT_EQ(text, ReadFile(MORVANE_TEST_DATA "/../examples/soapwizard/expected/" + name + ".js"));
  }
  // The description's copy beside the application is what the service serves.
  const std::string copy = root + "/soapwizard/http___127_0_0_1_" + std::to_string(port) + "_wsdl.wsdl";
  EXPECT_NE(ReadFile(app).find("path=\"{appdir}http___127_0_0_1_" + std::to_string(port) + "_wsdl.wsdl\""),
            std::string::npos);
  const std::string served = uitest::XServer::Output(
      "python3 -c \"import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())\" '" +
      url + "'");
  EXPECT_FALSE(served.empty());
  EXPECT_EQ(ReadFile(copy), served);

  kill(studio.pid, SIGTERM);
  std::string output;
  EXPECT_EQ(commtest::Finish(studio, &output, 60), 0) << output;
  studio.pid = -1;

  // The saved application calls the service with the wizard's functions.
  setenv("MORVANE_DISPLAY", "headless", 1);
  commtest::Child run = commtest::Spawn({MORVANE_LOADER, "_file=" + app});
  EXPECT_EQ(commtest::Finish(run, &output, 60), 0) << output;
  EXPECT_NE(output.find("Add(2, 3.5) = 5.5"), std::string::npos) << output;
  EXPECT_NE(output.find("Divide(7, 2) = 3.5"), std::string::npos) << output;
}
