// Who owns the dialogs of the global object, on a real X server (Xvfb): a
// form named as formOwner owns the file, folder and printer dialogs; the
// printer dialog without one is owned by the main form. The owner shows as
// the dialog's WM_TRANSIENT_FOR, read with xprop; xdotool cancels each.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "ScriptRun.h"
#include "XServer.h"

#include "Shell.h"
namespace {

using uitest::XServer;

// The output of a command line, without its last line end.
std::string Capture(const std::string& command) {
  std::string out = XServer::Output(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The X window whose name is exactly `name` (decimal id), waiting for it.
long FindWindow(const std::string& name) {
  std::string id = Capture("timeout 20 xdotool search --sync --name '^" + name + "$' 2>/dev/null | head -1");
  return id.empty() ? 0 : std::stol(id);
}

// The window the dialog is transient for (its owner), 0 when none.
long TransientFor(long window) {
  std::string line = Capture("xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR");
  size_t hash = line.find("# ");
  return hash == std::string::npos ? 0 : std::stol(line.substr(hash + 2), nullptr, 16);
}

const char* kDocument = R"(<?xml version="1.0"?>
<app-Application Name="Owners" GUID="7B1C2D3E4F5A46B7C8D9E0F1A2B3C401" Target="WIN32" multipleInstancePolicy="Ignore" defaultForm="frmMain">
  <ui-Form Name="frmMain" GUID="7B1C2D3E4F5A46B7C8D9E0F1A2B3C402" caption="Main form" IsMain="1" Width="300" Height="200">
    <app-ScriptModule Name="codeMain" GUID="7B1C2D3E4F5A46B7C8D9E0F1A2B3C403"><![CDATA[
function onAfterOpen() { frmSecond.open(); }
]]></app-ScriptModule>
  </ui-Form>
  <ui-Form Name="frmSecond" GUID="7B1C2D3E4F5A46B7C8D9E0F1A2B3C404" caption="Second form" Width="200" Height="100">
    <app-ScriptModule Name="codeSecond" GUID="7B1C2D3E4F5A46B7C8D9E0F1A2B3C405"><![CDATA[
function onAfterOpen() {
  cout.printLine("file", typeof browseForFile(frmSecond, "", "File for second"));
  cout.printLine("folder", typeof browseForFolder(frmMain, "Folder for main"));
  cout.printLine("printer", typeof browseForPrinter(frmSecond));
  cout.printLine("printer", typeof browseForPrinter(null));
  shutdown(0);
}
]]></app-ScriptModule>
  </ui-Form>
</app-Application>
)";

TEST(DialogOwnerX11, TheNamedFormOrElseTheMainFormOwnsTheDialog) {
  if (!XServer::Have("Xvfb") || !XServer::Have("xdotool") || !XServer::Have("xprop"))
    GTEST_SKIP() << "Xvfb, xdotool or xprop missing";
  XServer server;
  ASSERT_TRUE(server.Start());
  std::string root = MakeScratch();
  WriteText(root + "/owners.xml", kDocument);
  int code = -1;
  std::thread app([&] {
    std::string command = "cd '" + root + "' && MORVANE_DISPLAY=x11 DISPLAY='" + server.Name() + "' timeout -s KILL 120 " + MORVANE_LOADER +
                          " _file='" + root + "/owners.xml' </dev/null >'" + root + "/out' 2>'" + root + "/err'";
    int status = testshell::System(command.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
  long mainForm = FindWindow("Main form");
  long second = FindWindow("Second form");
  EXPECT_NE(mainForm, 0);
  EXPECT_NE(second, 0);
  struct Step {
    const char* title;
    long owner;
  } steps[] = {{"File for second", second}, {"Folder for main", mainForm}, {"Print", second}, {"Print", mainForm}};
  for (const Step& s : steps) {
    long dialog = FindWindow(s.title);
    EXPECT_NE(dialog, 0) << s.title;
    if (!dialog) break;
    EXPECT_EQ(TransientFor(dialog), s.owner) << s.title;
    XServer::Run({"xdotool", "sleep", "0.2", "key", "Escape"});
    // The next dialog of the same title is a new window.
    for (int i = 0; i < 100 && Capture("xdotool search --name '^" + std::string(s.title) + "$' 2>/dev/null | head -1") ==
                                   std::to_string(dialog);
         ++i)
      XServer::Run({"xdotool", "sleep", "0.05"});
  }
  app.join();
  EXPECT_EQ(code, 0) << ReadText(root + "/err");
  EXPECT_EQ(ReadText(root + "/out"), "file undefined\r\nfolder undefined\r\nprinter undefined\r\nprinter undefined\r\n");
  RemoveTree(root);
}

}  // namespace
