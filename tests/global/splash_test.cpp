// The application's showSplash as a script sees it, run by the morvane
// program: the call returns nothing after the splash's pause, or at once when
// the document's SplashImage names no picture that loads (no error either
// way). Called while the application starts, the splash stays on screen until
// the run loop takes over; called later, it goes by itself after its pause.
// On a private X server the test watches the window come and go.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ScriptRun.h"
#include "XServer.h"

// After our headers: the X macros would clash with our names.
#include <X11/Xlib.h>
#include "TestWait.h"
#undef Status

namespace {

using uitest::XServer;

constexpr int kWidth = 37;
constexpr int kHeight = 23;

// A 24-bit bitmap file of kWidth x kHeight pixels.
std::string Bitmap() {
  int row = (kWidth * 3 + 3) / 4 * 4;
  std::string bytes(54 + size_t(row) * kHeight, '\x40');
  auto put = [&](size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, uint32_t(bytes.size()), 4);
  put(6, 0, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, kWidth, 4);
  put(22, kHeight, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(30, 0, 4);
  put(34, uint32_t(row) * kHeight, 4);
  put(38, 2835, 4);
  put(42, 2835, 4);
  put(46, 0, 4);
  put(50, 0, 4);
  return bytes;
}

// The script reports how each call went; between its steps it waits for the
// test's go-ahead (a file the test makes), so the test can look at the
// screen while the application stands still.
const char* const kScript = R"(
function waitFor(name) { var end = Date.now() + 20000; while (!getFileInfo(name).exists && Date.now() < end) sleep(20); }
function mark(name) { saveTextAsFile(name, 'x'); }
function timed(what) {
  var t0 = Date.now(), r;
  try { r = showSplash(); } catch (e) { cout.printLine(what + ': ' + err.name); return; }
  var ms = Date.now() - t0;
  cout.printLine(what + ': ' + typeof r + (ms >= 1500 ? ' after its pause' : ms < 1000 ? ' at once' : ' after ' + ms + ' ms'));
}
function later() {
  mark('running'); waitFor('seen-running');
  timed('while running');
  mark('again'); waitFor('seen-again');
  shutdown(0);
}
timed('at start-up');
mark('started'); waitFor('seen-started');
tmr.start();
)";

// The document: the picture files sit in `root`; `splash` is the
// SplashImage attribute (none when empty). Console mode keeps the start-up
// splash of the loader out of the way: only the script shows one.
std::string Document(const std::string& root, const std::string& splash) {
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"SplashTest\" GUID=\"6C0BA1000000000000000000000000B1\" RunMode=\"console\"" +
         (splash.empty() ? std::string() : " SplashImage=\"" + splash + "\"") +
         ">\n"
         "<rsc-Image Name=\"imgSplash\" GUID=\"6C0BA1000000000000000000000000B2\" Path=\"" + root + "/splash.bmp\"/>\n"
         "<rsc-Image Name=\"imgBroken\" GUID=\"6C0BA1000000000000000000000000B3\" Path=\"" + root + "/broken.bmp\"/>\n"
         "<sys-Timer Name=\"tmr\" GUID=\"6C0BA1000000000000000000000000B4\" initial=\"200\" interval=\"0\" AutoStart=\"0\">\n"
         "<app-ScriptModule Name=\"tmrCode\" GUID=\"6C0BA1000000000000000000000000B5\"><![CDATA[\n"
         "function onTimer() { later(); }\n"
         "]]></app-ScriptModule>\n"
         "</sys-Timer>\n"
         "<app-ScriptModule Name=\"Main\" GUID=\"6C0BA1000000000000000000000000B6\"><![CDATA[\n" +
         kScript + "]]></app-ScriptModule>\n</app-Application>\n";
}

class ShowSplash : public testing::Test {
protected:
  void SetUp() override {
    root = MakeScratch();
    WriteText(root + "/splash.bmp", Bitmap());
    WriteText(root + "/broken.bmp", "BM this is no picture");
  }
  void TearDown() override { RemoveTree(root); }
  std::string root;
};

TEST_F(ShowSplash, ReturnsNothingAfterItsPauseOrAtOnceWhenThereIsNoPictureToShow) {
  struct Case {
    const char* splash;
    const char* expected;
  } cases[] = {
      {"imgSplash", "at start-up: undefined after its pause\nwhile running: undefined after its pause\n"},
      {"imgBroken", "at start-up: undefined at once\nwhile running: undefined at once\n"},
      {"imgMissing", "at start-up: undefined at once\nwhile running: undefined at once\n"},
      {"", "at start-up: undefined at once\nwhile running: undefined at once\n"},
  };
  // Headless: nobody looks at the screen, so every go-ahead is given at once.
  for (const char* seen : {"seen-started", "seen-running", "seen-again"})
    WriteText(root + "/" + seen, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.splash);
    ScriptRun run = RunDocument(Document(root, c.splash), root, "MORVANE_DISPLAY=headless");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, c.expected) << run.err;
  }
}

// Whether a top-level window of the picture's size is on the screen.
bool SplashOnScreen(::Display* display) {
  ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count))
    return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    found = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width == kWidth &&
            a.height == kHeight;
  }
  if (children)
    XFree(children);
  return found;
}

bool WaitForFile(const std::string& path) {
  if (testwait::Until([&] { return std::filesystem::exists(path); }, testwait::kEventSeconds, 50))
    return true;
  return false;
}

TEST_F(ShowSplash, StaysOnScreenUntilTheRunLoopTakesOverAndLaterGoesAfterItsPause) {
  XServer server;
  if (!server.Start())
    GTEST_SKIP() << "no Xvfb could be started";
  ::Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  ScriptRun run;
  std::thread app([&] {
    run = RunDocument(Document(root, "imgSplash"), root, "MORVANE_DISPLAY=x11 DISPLAY='" + server.Name() + "'");
  });
  // The call during start-up has returned: the splash is still there.
  if (WaitForFile(root + "/started"))
    EXPECT_TRUE(SplashOnScreen(display)) << "gone before the run loop took over";
  else
    ADD_FAILURE() << "the first call never returned";
  WriteText(root + "/seen-started", "x");
  // The run loop has closed it.
  if (WaitForFile(root + "/running"))
    EXPECT_FALSE(SplashOnScreen(display)) << "still there once the run loop runs";
  WriteText(root + "/seen-running", "x");
  // Called again: on screen during its pause, gone when the call returns.
  bool seenDuringTheCall = false;
  testwait::Until(
      [&] {
        seenDuringTheCall = seenDuringTheCall || SplashOnScreen(display);
        return std::filesystem::exists(root + "/again");
      },
      testwait::kEventSeconds, 50);
  EXPECT_TRUE(seenDuringTheCall);
  EXPECT_FALSE(SplashOnScreen(display)) << "still there after the later call returned";
  WriteText(root + "/seen-again", "x");
  app.join();
  XCloseDisplay(display);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "at start-up: undefined after its pause\nwhile running: undefined after its pause\n") << run.err;
}

}  // namespace
