// Maximise, restore and minimise, as a user clicks the boxes of a form's
// caption, on a private X server without a window manager and under one
// (openbox): the main form, a second form and a modal one each fill the
// work area, come back to where they were and go away (under the window
// manager, to come back when it gives them back), and the program keeps
// answering; then SIGTERM ends it with its normal shut-down.
#include "AppRun.h"
#include "Await.h"
#include "XServer.h"

#include "Shell.h"
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>

using namespace commtest;
using uitest::ScopedEnv;
using uitest::XServer;

namespace {

// Three kinds of form with both boxes; the button on the main form opens
// the modal one.
const char* kDocument = R"(<?xml version="1.0"?>
<app-Application Name="Modes" GUID="7D74A0B1C2D3E4F5061728394A5B6C01" Target="WIN32" defaultForm="frmMain">
  <ui-Form Name="frmMain" GUID="7D74A0B1C2D3E4F5061728394A5B6C02" caption="Main" IsMain="1" IsSizeable="1"
           CanMinimize="1" CanMaximize="1" X="40" Y="40" Width="300" Height="200">
    <app-ScriptModule Name="code" GUID="7D74A0B1C2D3E4F5061728394A5B6C03"><![CDATA[
function onAfterOpen() {
  frmSecond.open();
  modal.onClicked = function() { frmModal.open(true); };
  cout.printLine("ready");
}
]]></app-ScriptModule>
    <ui-PushButton Name="modal" GUID="7D74A0B1C2D3E4F5061728394A5B6C04" X="10" Y="10" Width="100" Height="30" caption="Modal"/>
  </ui-Form>
  <ui-Form Name="frmSecond" GUID="7D74A0B1C2D3E4F5061728394A5B6C05" caption="Second" CanMinimize="1" CanMaximize="1"
           X="400" Y="40" Width="260" Height="160"/>
  <ui-Form Name="frmModal" GUID="7D74A0B1C2D3E4F5061728394A5B6C06" caption="Modal" IsSizeable="1" CanMinimize="1"
           CanMaximize="1" X="400" Y="300" Width="260" Height="160"/>
  <app-ScriptModule Name="Main" GUID="7D74A0B1C2D3E4F5061728394A5B6C07"><![CDATA[
function onTerm() { cout.printLine("term"); }
]]></app-ScriptModule>
</app-Application>
)";

using Geometry = uitest::Rect;

std::string Print(const Geometry& g) {
  return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
         std::to_string(g.height);
}

void ClickAt(int x, int y) {
  XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  XServer::Run({"xdotool", "click", "1"});
}

class X11WindowModes : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (!XServer::Have("xdotool") || !XServer::Have("xwininfo"))
      GTEST_SKIP() << "xdotool or xwininfo missing";
    if (GetParam() && (!XServer::Have("openbox") || !XServer::Have("xprop")))
      GTEST_SKIP() << "openbox or xprop missing";
    saved.emplace_back("DISPLAY", getenv("DISPLAY") ? getenv("DISPLAY") : "");
    if (!server.Start(1024, 768))
      GTEST_SKIP() << "no Xvfb could be started";
    dir = MakeTempDir();
    saved.emplace_back("MORVANE_DISPLAY", "x11");
    saved.emplace_back("XDG_RUNTIME_DIR", dir);
    saved.emplace_back("XDG_CONFIG_HOME", dir + "/config");
    saved.emplace_back("XDG_STATE_HOME", dir + "/state");
    if (GetParam()) {
      std::string openbox = XServer::Output("command -v openbox");
      openbox.erase(openbox.find_last_not_of("\n") + 1);
      wm = Spawn({openbox, "--sm-disable"});
      // The window manager has taken the screen once it names itself on
      // the root window.
      ASSERT_TRUE(uitest::Await([] {
        return XServer::Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
               std::string::npos;
      })) << "openbox never took the screen";
    }
  }
  void TearDown() override {
    if (wm.pid > 0) {
      kill(wm.pid, SIGTERM);
      std::string ignored;
      Finish(wm, &ignored, 10);
    }
    server.Stop();
    while (!saved.empty())
      saved.pop_back();
    if (!dir.empty())
      (void)testshell::System(("rm -rf '" + dir + "'").c_str());
  }

  // Maximises the form with its box, restores it with the same box and, when
  // asked, minimises it; the program answers each click.
  void Cycle(const std::string& caption, bool minimise) {
    SCOPED_TRACE(caption);
    std::string id;
    ASSERT_TRUE(uitest::Await([&] { return !(id = uitest::WindowNamed("^" + caption + "$")).empty(); }));
    const Geometry normal = uitest::WindowPlace(id);
    ASSERT_GT(normal.width, 0);
    // The caption's boxes, 20 pixels each from the right inside a 4-pixel
    // frame: close, maximise, minimise.
    ClickAt(normal.x + normal.width - 34, normal.y + 12);
    const Geometry full{0, 0, 1024, 768};
    Geometry now;
    EXPECT_TRUE(uitest::Await([&] { return (now = uitest::WindowPlace(id)) == full; })) << Print(now);
    ClickAt(full.width - 34, 12);
    EXPECT_TRUE(uitest::Await([&] { return (now = uitest::WindowPlace(id)) == normal; }))
        << Print(now) << " not " << Print(normal);
    if (!minimise)
      return;
    ClickAt(normal.x + normal.width - 54, normal.y + 12);
    EXPECT_TRUE(uitest::Await([&] { return uitest::WindowNamed("^" + caption + "$").empty(); }));
    if (!GetParam())
      return;
    // The window manager keeps it and gives it back, as its task bar does.
    XServer::Run({"xdotool", "windowactivate", id});
    EXPECT_TRUE(uitest::Await([&] {
      return !uitest::WindowNamed("^" + caption + "$").empty() && (now = uitest::WindowPlace(id)) == normal;
    })) << Print(now)
        << " not " << Print(normal);
  }

  std::deque<ScopedEnv> saved;
  XServer server;
  std::string dir;
  Child wm;
};

TEST_P(X11WindowModes, EveryKindOfFormMaximisesRestoresAndMinimisesAndSigtermEndsTheProgram) {
  std::ofstream(dir + "/modes.xml") << kDocument;
  Child child = Spawn({MORVANE_LOADER, "_file=" + dir + "/modes.xml"});
  size_t at = 0;
  ASSERT_TRUE(WaitOutput(child, "ready", &at, 30)) << child.early;
  Cycle("Second", true);
  Cycle("Main", false);
  // The modal form, opened from the main form's button.
  std::string main = uitest::WindowNamed("^Main$");
  ASSERT_FALSE(main.empty());
  const Geometry m = uitest::WindowPlace(main);
  ClickAt(m.x + 60, m.y + 24 + 25);
  Cycle("Modal", true);
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  std::string output;
  EXPECT_EQ(Finish(child, &output, 30), 0) << output;
  EXPECT_NE(output.find("term"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(X11, X11WindowModes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UnderAWindowManager" : "WithoutAWindowManager");
                         });

}  // namespace
