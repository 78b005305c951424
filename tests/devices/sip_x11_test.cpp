// The on-screen keyboard on a real X server the size of a handheld's screen
// (240 x 320), driven with xdotool as a user's stylus would: the probe
// program (probe/sip_probe.cpp) runs an application whose form has fields
// that take the focus and reports what reaches them.
#include "AppRun.h"
#include "Await.h"
#include "XServer.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace commtest;
using uitest::ScopedEnv;
using uitest::XServer;

namespace {

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

// The geometry of the visible window of that name; width -1 when none is shown.
Geometry VisibleWindow(const std::string& name) {
  std::string out =
      XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' getwindowgeometry 2>/dev/null");
  Geometry g;
  size_t pos = out.find("Position: ");
  size_t size = out.find("Geometry: ");
  if (pos == std::string::npos || size == std::string::npos) return g;
  sscanf(out.c_str() + pos, "Position: %d,%d", &g.x, &g.y);
  sscanf(out.c_str() + size, "Geometry: %dx%d", &g.width, &g.height);
  return g;
}

// A window's own picture (xwd) as 0xAARRGGBB pixels.
bool WindowImage(const std::string& name, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  std::string id = XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  if (id.empty()) return false;
  return XServer::WindowShot(id, pixels, width, height);
}

// Waits until the named window is shown (or, with shown false, until none is).
bool AwaitWindow(const std::string& name, bool shown = true) {
  return uitest::Await([&] { return (VisibleWindow(name).width >= 0) == shown; });
}

class SIPOnX : public testing::Test {
protected:
  void SetUp() override {
    if (!XServer::Have("xdotool") || !XServer::Have("xwd")) GTEST_SKIP() << "xdotool or xwd missing";
    saved.emplace_back("DISPLAY", getenv("DISPLAY") ? getenv("DISPLAY") : "");
    if (!server.Start(240, 320)) GTEST_SKIP() << "no Xvfb could be started";
    dir = MakeTempDir();
    std::ofstream(dir + "/probe.xml") << "<?xml version=\"1.0\"?>\n"
                                         "<app-Application Name=\"SipProbe\" GUID=\"5A1B2C3D4E5F60718293A4B5C6D7E8F9\" "
                                         "Target=\"WIN32\"/>\n";
    saved.emplace_back("MORVANE_DISPLAY", "x11");
    saved.emplace_back("XDG_RUNTIME_DIR", dir);
    saved.emplace_back("XDG_CONFIG_HOME", dir + "/config");
    saved.emplace_back("XDG_STATE_HOME", dir + "/state");
    child = Spawn({SIP_PROBE, "_file=" + dir + "/probe.xml"});
    ASSERT_TRUE(WaitFor("ready ")) << output;
    sscanf(output.c_str() + consumed, " %d %d", &originX, &originY);
  }
  void TearDown() override {
    if (child.pid > 0) {
      XServer::Run({"xdotool", "key", "Escape"});
      std::string all;
      int code = Finish(child, &all, 20);
      EXPECT_EQ(code, 0) << all;
    }
    server.Stop();
    while (!saved.empty()) saved.pop_back();
    if (!dir.empty()) (void)testshell::System(("rm -rf '" + dir + "'").c_str());
  }
  // Reads the probe's output until it holds the text (at most five seconds).
  bool WaitFor(const std::string& text) {
    bool found = WaitOutput(child, text, &consumed, 5);
    output = child.early;
    return found;
  }
  // A quick tap at a point of the panel (which starts at y 240).
  void Tap(int x, int y) {
    ASSERT_EQ(XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(240 + y), "click", "1"}), 0);
  }
  std::deque<ScopedEnv> saved;
  XServer server;
  Child child;
  std::string dir, output;
  size_t consumed = 0;
  int originX = 0, originY = 0;
};

TEST_F(SIPOnX, FocusShowsThePanelAndTapsTypeIntoTheFocusedField) {
  ASSERT_TRUE(WaitFor("SIPShow")) << output;
  Geometry panel = VisibleWindow("SIP panel!");
  EXPECT_EQ(panel.x, 0);
  EXPECT_EQ(panel.y, 240);
  EXPECT_EQ(panel.width, 240);
  EXPECT_EQ(panel.height, 80);
  Tap(12, 10);
  EXPECT_TRUE(WaitFor("entry char 113")) << output;  // q
  Tap(10, 50);                                      // Shift
  Tap(12, 10);
  EXPECT_TRUE(WaitFor("entry char 81")) << output;  // Q
  Tap(12, 10);
  EXPECT_TRUE(WaitFor("entry char 113")) << output;  // Shift let go
  Tap(215, 50);
  EXPECT_TRUE(WaitFor("entry char 8\n")) << output;  // backspace
  Tap(40, 65);
  EXPECT_TRUE(WaitFor("entry Accept")) << output;  // enter
  // "123" shows the numeric pad, "abc" the letters again.
  Tap(10, 70);
  Tap(50, 10);
  EXPECT_TRUE(WaitFor("entry char 55")) << output;  // 7
  Tap(10, 70);
  Tap(12, 10);
  EXPECT_TRUE(WaitFor("entry char 113")) << output;
  // The full page: Caps latches, the arrows are keys.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", std::to_string(originX + 50), std::to_string(originY + 60), "click",
                          "1"}),
            0);
  Tap(10, 40);  // Caps
  Tap(25, 10);
  EXPECT_TRUE(WaitFor("full char 33")) << output;  // !
  Tap(30, 25);
  EXPECT_TRUE(WaitFor("full char 81")) << output;  // Q: Caps stays on
  Tap(10, 5);
  EXPECT_TRUE(WaitFor("full char 126")) << output;  // ~
  Tap(185, 70);
  EXPECT_TRUE(WaitFor("full key 38")) << output;  // up
  // Moving to a field without the keyboard hides it.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", std::to_string(originX + 50), std::to_string(originY + 100), "click",
                          "1"}),
            0);
  EXPECT_TRUE(WaitFor("SIPHide")) << output;
  EXPECT_TRUE(AwaitWindow("SIP panel!", false));
}

TEST_F(SIPOnX, AHeldKeyShowsTheZoomAndSlidingSendsTheNeighbour) {
  ASSERT_TRUE(WaitFor("SIPShow")) << output;
  // Press e and hold it: the zoom window shows above the panel.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "60", "250", "mousedown", "1"}), 0);
  // Half a second after the press at the earliest; a loaded machine may take longer.
  ASSERT_TRUE(AwaitWindow("SIP Zoom"));
  const Geometry zoom = VisibleWindow("SIP Zoom");
  EXPECT_EQ(zoom.width, 80);
  EXPECT_EQ(zoom.height, 80);
  EXPECT_EQ(zoom.x, 80);
  EXPECT_EQ(zoom.y, 80);
  // The zoom window's picture: the enlarged letter, darker than the key
  // face around it.
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(WindowImage("SIP Zoom", &pixels, &w, &h));
  ASSERT_EQ(w, 80);
  ASSERT_EQ(h, 80);
  auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
  auto brightness = [](uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
  const uint32_t face = at(5, 40);
  int ink = 0, plainFace = 0;
  for (int y = 10; y < 70; ++y)
    for (int x = 10; x < 70; ++x) {
      if (brightness(at(x, y)) < brightness(face) - 300) ++ink;
      if (at(x, y) == face) ++plainFace;
    }
  EXPECT_GT(brightness(face), 500) << std::hex << face;
  EXPECT_GT(ink, 200);
  EXPECT_GT(plainFace, 1000);
  // What the screen shows where the zoom overlaps the form is the zoom's own
  // picture, pixel for pixel.
  std::vector<uint32_t> screen;
  int32_t sw = 0, sh = 0;
  ASSERT_TRUE(server.Screenshot(&screen, &sw, &sh));
  ASSERT_EQ(sw, 240);
  ASSERT_EQ(sh, 320);
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((screen[size_t(zoom.y + y) * size_t(sw) + size_t(zoom.x + x)] & 0xFFFFFF) != at(x, y))
        ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Slide onto r before letting go: r is sent, and the zoom goes.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "84", "250", "mouseup", "1"}), 0);
  EXPECT_TRUE(WaitFor("entry char 114")) << output;
  EXPECT_EQ(output.find("entry char 101"), std::string::npos) << output;
  EXPECT_TRUE(AwaitWindow("SIP Zoom", false));
  // A quick tap shows no zoom at all: its release is handled before the
  // zoom's time comes, however late the press is handled.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "60", "250", "mousedown", "1", "mouseup", "1"}), 0);
  EXPECT_TRUE(WaitFor("entry char 101")) << output;
  EXPECT_EQ(VisibleWindow("SIP Zoom").width, -1);
}

}  // namespace
