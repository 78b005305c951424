// Another program's window in front (a running application the user works
// in) stays in front of ours, whatever this program does with its own
// windows on its own: raising one among the others, showing one again, giving
// one the focus. It comes behind ours when the program asks for the
// foreground (a dialog to answer) and when the user clicks a window of ours.
// On a private X server without a window manager, where nothing but the
// programs themselves orders the windows.
#include "Fixture.h"
#include "XServer.h"

#include "Shell.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

using namespace plat;
using namespace uitest;

extern char** environ;

namespace {

// The root's children from the top of the screen down (as xwininfo lists
// them), numbered as xdotool numbers them.
std::vector<unsigned long> Stacking() {
  std::vector<unsigned long> ids;
  std::istringstream lines(XServer::Output("xwininfo -root -children 2>/dev/null"));
  bool children = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("children:") != std::string::npos || line.find("child:") != std::string::npos) {
      children = true;
      continue;
    }
    size_t at = line.find("0x");
    if (children && at != std::string::npos) ids.push_back(std::stoul(line.substr(at), nullptr, 16));
  }
  return ids;
}

// True when the first window is above the second on the screen.
bool IsAbove(unsigned long upper, unsigned long lower) {
  std::vector<unsigned long> order = Stacking();
  auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u < l;
}

unsigned long WindowId(const std::string& pattern) {
  std::string id = XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null");
  return id.empty() ? 0 : std::stoul(id);
}

class X11Stacking : public ::testing::Test {
protected:
  XServer server;
  pid_t other = -1;
  void SetUp() override {
    if (!XServer::Have("xdotool") || !XServer::Have("xwininfo") || !XServer::Have("xlogo"))
      GTEST_SKIP() << "xdotool, xwininfo or xlogo missing";
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    std::string error;
    ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::X11, &error)) << error;
    RegisterRecorder();
  }
  void TearDown() override {
    if (other > 0) {
      kill(other, SIGTERM);
      testshell::EndChild(other, nullptr);
    }
    CloseDisplay();
    server.Stop();
  }
  // Another program's window over ours, holding the focus; its id.
  unsigned long OtherProgramInFront() {
    const char* argv[] = {"xlogo", "-geometry", "200x200+100+100", nullptr};
    if (posix_spawnp(&other, "xlogo", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
    unsigned long id = 0;
    PumpUntil(kEventMs, [&] { return (id = WindowId("^xlogo$")) != 0; });
    if (!id) return 0;
    XServer::Run({"xdotool", "windowraise", std::to_string(id)});
    XServer::Run({"xdotool", "windowfocus", "--sync", std::to_string(id)});
    PumpUntil(kEventMs, [] { return GetActiveWindow() == nullptr; });
    return id;
  }
  static unsigned long Focused() {
    std::string id = XServer::Output("xdotool getwindowfocus 2>/dev/null");
    return id.empty() ? 0 : std::stoul(id);
  }
};

TEST_F(X11Stacking, AnotherProgramInFrontStaysThereUntilWeAreAskedToComeForward) {
  HWND main = MakeTop(50, 60, 300, 240, WS_POPUP | WS_VISIBLE);
  SetWindowText(main, u"Stacking main");
  HWND tool = MakeTop(80, 90, 120, 80, WS_POPUP);
  SetWindowText(tool, u"Stacking tool");
  unsigned long mainId = 0;
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return (mainId = WindowId("^Stacking main$")) != 0; }));
  const unsigned long logo = OtherProgramInFront();
  ASSERT_NE(logo, 0u);
  ASSERT_TRUE(IsAbove(logo, mainId));
  ASSERT_EQ(GetActiveWindow(), nullptr);

  // What the program does with its own windows on its own.
  struct Step {
    const char* what;
    void (*run)(HWND main, HWND tool);
  };
  const Step steps[] = {
      {"raised among ours", [](HWND m, HWND) { SetWindowPos(m, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"another window shown", [](HWND, HWND t) { ShowWindow(t, SW_SHOW); }},
      {"the main window raised over it", [](HWND m, HWND) { BringWindowToTop(m); }},
      {"shown again", [](HWND m, HWND) {
         ShowWindow(m, SW_HIDE);
         ShowWindow(m, SW_SHOW);
       }},
      {"given the focus", [](HWND m, HWND) { SetFocus(m); }},
      {"made active", [](HWND m, HWND) { SetActiveWindow(m); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(main, tool);
    Pump();
    FlushDisplay();  // the server has done what we asked
    EXPECT_TRUE(IsAbove(logo, mainId));
    if (unsigned long toolId = WindowId("^Stacking tool$")) EXPECT_TRUE(IsAbove(logo, toolId));
    EXPECT_EQ(Focused(), logo) << "the focus stays with the other program";
  }

  // Asked for: in front, with the focus.
  SetForegroundWindow(main);
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return IsAbove(mainId, logo); }));
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return Focused() == mainId; }));

  // The other program comes forward again; a click on our window (where the
  // other's does not cover it) brings ours back.
  XServer::Run({"xdotool", "windowraise", std::to_string(logo)});
  XServer::Run({"xdotool", "windowfocus", "--sync", std::to_string(logo)});
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return GetActiveWindow() == nullptr && IsAbove(logo, mainId); }));
  XServer::Run({"xdotool", "mousemove", "60", "70"});
  XServer::Run({"xdotool", "click", "1"});
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return Focused() == mainId && IsAbove(mainId, logo); }));
  EXPECT_EQ(GetActiveWindow(), main);
}

}  // namespace
