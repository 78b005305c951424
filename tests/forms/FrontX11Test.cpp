// A request to come to the front, as a second start that the instance
// policy refuses sends it and as a script sends it with postSystemIPC: the
// minimised form is restored and shown again on the X server, over the
// windows that covered it. And the boxes and dialogs a script opens with no
// owner: centred on the screen, focused, drawn whole, answered by the keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "Await.h"
#include "Shell.h"
#include "X11App.h"
#include "XServer.h"

using uitest::XServer;

namespace {

bool FrontVisible() { return XServer::Run({"xdotool", "search", "--onlyvisible", "--name", "^Front$"}) == 0; }

// The colour the screen shows at (x, y), as 0xRRGGBB; 0xFF000000 when no
// picture could be taken.
uint32_t ScreenColor(XServer& server, int x, int y) {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  if (!server.Screenshot(&pixels, &width, &height) || x >= width || y >= height)
    return 0xFF000000;
  return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
}

// A second document run by the morvane program beside the first one of the
// X11App: the same X server, the same session (running-application table and
// queues), its output kept apart.
class Beside {
public:
  Beside(formtest::X11App& first, const std::string& document) : m_out(first.Home() + "/beside.out") {
    const std::string command = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + first.Home() +
                                "/run' XDG_CONFIG_HOME='" + first.Home() + "/config' MORVANE_DISPLAY=x11 DISPLAY='" +
                                first.Server().Name() + "' timeout -s KILL 285 " MORVANE_LOADER " _file=" + document +
                                " >'" + m_out + "' 2>&1 </dev/null";
    m_thread = std::thread([this, command] {
      // Bounded by its life above, not by the shell wait's shorter default.
      const int status = testshell::System(command.c_str(), 285 + 30);
      m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
  }
  ~Beside() { Join(); }
  int Join() {
    if (m_thread.joinable())
      m_thread.join();
    return m_code;
  }
  std::string Out() const { return formtest::Slurp(m_out); }

private:
  std::string m_out;
  std::thread m_thread;
  int m_code = -1;
};

// A document of apps/ run to its end in app's session (the same X server,
// running-application table and queues), its output dropped: its exit code,
// -1 when it did not end by itself.
int RunInSession(formtest::X11App& app, const char* document) {
  const std::string command = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + app.Home() + "/run' XDG_CONFIG_HOME='" +
                              app.Home() + "/config' MORVANE_DISPLAY=x11 DISPLAY='" + app.Server().Name() +
                              "' timeout -s KILL 120 " MORVANE_LOADER " _file=" + document +
                              " >/dev/null 2>&1 </dev/null";
  const int status = testshell::System(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks the Front applications running in app's session to end
// (apps/front_end.xml): they stay until the test has looked at the screen.
int EndFront(formtest::X11App& app) { return RunInSession(app, "front_end.xml"); }

// Where Front's form (apps/front.xml) shows when it is restored, and the
// colours of its client area and of the Poster form (apps/front_poster.xml)
// that covers the same place.
constexpr int kFrontX = 180, kFrontY = 170, kPosterX = 80, kPosterY = 230;
constexpr uint32_t kFrontColor = 0x3070B0, kPosterColor = 0xB07030;

TEST(FrontRequest, ARefusedSecondStartRestoresTheMinimisedFormOfTheFirst) {
  formtest::X11App app;
  std::string why;
  if (!app.Prepare(&why))
    GTEST_SKIP() << why;
  app.Start("front.xml");
  ASSERT_TRUE(uitest::Await([&] { return app.Out().find("minimized\n") != std::string::npos; },
                            uitest::kTestWaitSeconds))
      << app.Out() << app.Err();
  EXPECT_TRUE(uitest::Await([] { return !FrontVisible(); }, uitest::kTestWaitSeconds)) << "the minimised form shows";

  // The second start, in the same session: refused, it asks the first to come forward.
  EXPECT_EQ(RunInSession(app, "front.xml"), 0);

  EXPECT_TRUE(uitest::Await(FrontVisible, uitest::kTestWaitSeconds)) << "the form stays hidden";
  EXPECT_TRUE(uitest::Await([&] { return app.Out().find("restored\n") != std::string::npos; },
                            uitest::kTestWaitSeconds))
      << app.Out();
  EXPECT_EQ(EndFront(app), 0);
  EXPECT_EQ(app.Join(), 0) << app.Out() << app.Err();
  EXPECT_EQ(app.Out(), "minimized\nrestored\n") << app.Err();
}

// Another application's script asks Front to come to the front, after two
// requests that must reach nothing: one to a process that does not exist
// (dropped without a word, as every post to a process without a queue) and
// one whose name is none of the three requests (nothing is sent). The
// method gives the script no value in every case. A value sent after the
// second finds Front still minimised: the unknown request sent nothing.
TEST(FrontRequest, AScriptBringsAnotherInstanceMinimisedFormToTheFrontOverItsOwnForm) {
  formtest::X11App app;
  std::string why;
  if (!app.Prepare(&why))
    GTEST_SKIP() << why;
  app.Start("front.xml");
  ASSERT_TRUE(uitest::Await([&] { return app.Out().find("minimized\n") != std::string::npos; },
                            uitest::kTestWaitSeconds))
      << app.Out() << app.Err();

  Beside poster(app, "front_poster.xml");
  EXPECT_TRUE(uitest::Await([&] { return app.Out().find("restored\n") != std::string::npos; },
                            uitest::kTestWaitSeconds))
      << app.Out() << app.Err() << poster.Out();
  EXPECT_TRUE(FrontVisible());
  // Raised over the Poster form that covers its place.
  EXPECT_TRUE(uitest::Await([&] { return ScreenColor(app.Server(), kFrontX, kFrontY) == kFrontColor; },
                            uitest::kTestWaitSeconds))
      << std::hex << ScreenColor(app.Server(), kFrontX, kFrontY);
  EXPECT_EQ(ScreenColor(app.Server(), kPosterX, kPosterY), kPosterColor) << "the Poster form is not shown around it";

  EXPECT_EQ(EndFront(app), 0);
  EXPECT_EQ(app.Join(), 0) << app.Out() << app.Err();
  EXPECT_EQ(app.Out(), "minimized\nipc after minimized\nrestored\n") << app.Err();
  EXPECT_EQ(poster.Join(), 0) << poster.Out();
  EXPECT_EQ(poster.Out(), "found\n"
                          "missing undefined undefined\n"
                          "unknown undefined undefined\n"
                          "front undefined undefined\n");
}

// An application may ask itself: the request comes back through its own
// queue and restores its own minimised form.
TEST(FrontRequest, AnApplicationBringsItsOwnMinimisedFormToTheFront) {
  formtest::X11App app;
  std::string why;
  if (!app.Prepare(&why))
    GTEST_SKIP() << why;
  app.Start("front_self.xml");
  ASSERT_TRUE(uitest::Await([&] { return app.Out().find("restored\n") != std::string::npos; },
                            uitest::kTestWaitSeconds))
      << app.Out() << app.Err();
  EXPECT_TRUE(XServer::Run({"xdotool", "search", "--onlyvisible", "--name", "^FrontSelf$"}) == 0);
  EXPECT_EQ(EndFront(app), 0);
  EXPECT_EQ(app.Join(), 0) << app.Out() << app.Err();
  EXPECT_EQ(app.Out(), "minimized\nposted undefined\nrestored\n") << app.Err();
}

// A visible top-level window by its exact name: its id and place, read
// from xdotool's shell output (WINDOW=, X=, Y=, WIDTH=, HEIGHT=).
std::map<std::string, std::string> WindowNamed(const std::string& name) {
  std::istringstream lines(
      XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' getwindowgeometry --shell 2>/dev/null"));
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(lines, line);)
    if (size_t eq = line.find('='); eq != std::string::npos && !fields.count(line.substr(0, eq)))
      fields[line.substr(0, eq)] = line.substr(eq + 1);
  return fields;
}

// Every row and every column of the window's picture shows something: a
// part left unpainted, or off the screen, shows black.
bool DrawnWhole(const std::string& id, std::string* why) {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  if (!XServer::WindowShot(id, &pixels, &width, &height) || width <= 0 || height <= 0) {
    *why = "no picture of the window";
    return false;
  }
  std::vector<bool> row(size_t(height), false), column(size_t(width), false);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF)
        row[size_t(y)] = column[size_t(x)] = true;
  for (int32_t y = 0; y < height; ++y)
    if (!row[size_t(y)]) {
      *why = "row " + std::to_string(y) + " is black";
      return false;
    }
  for (int32_t x = 0; x < width; ++x)
    if (!column[size_t(x)]) {
      *why = "column " + std::to_string(x) + " is black";
      return false;
    }
  return true;
}

// apps/front_boxes.xml opens, from its start script and with no form open,
// each box and dialog a script can open without an owner, in this order;
// each is answered with the key and its answer printed after its caption.
struct OwnerlessCase {
  const char* caption;
  const char* key;
  const char* answer;
};
const OwnerlessCase kOwnerless[] = {
    {"Box OK", "Return", "0"},                     // MsgBoxResponseOK
    {"Box error", "Escape", "0"},                  // wrapped text in two paragraphs
    {"Box long path", "Return", "0"},              // a word wider than the screen
    {"Box tall", "Escape", "1"},                   // more lines than the screen holds
    {"Box OK escaped", "Escape", "0"},             // an OK box has no Cancel: Escape answers OK
    {"Box OK or Cancel", "Return", "0"},
    {"Box OK or Cancel escaped", "Escape", "1"},   // MsgBoxResponseCancel
    {"Box Yes or No", "Return", "2"},              // MsgBoxResponseYes
    {"Box Yes No or Cancel", "Escape", "1"},
    {"Box Abort Retry Ignore", "Return", "5"},     // MsgBoxResponseAbort
    {"Open a file", "Return", "front.xml"},
    {"Open a file escaped", "Escape", "undefined"},
    {"Save a file", "Return", "front.xml"},
    {"Choose a folder", "Return", "apps"},
    {"Choose a folder escaped", "Escape", "undefined"},
    {"Print", "Return", "chosen"},
};

TEST(OwnerlessBox, EveryBoxAndDialogAScriptOpensWithoutAnOwnerIsCentredFocusedDrawnAndAnswersItsKeys) {
  formtest::X11App app;
  std::string why;
  if (!app.Prepare(&why))
    GTEST_SKIP() << why;
  app.Start("front_boxes.xml");
  std::string expected;
  for (const OwnerlessCase& c : kOwnerless) {
    SCOPED_TRACE(c.caption);
    std::map<std::string, std::string> window;
    ASSERT_TRUE(uitest::Await([&] { return (window = WindowNamed(c.caption)).count("HEIGHT") != 0; },
                              uitest::kTestWaitSeconds))
        << app.Out() << app.Err();
    // Centred on the 1024 x 768 screen.
    const int x = atoi(window["X"].c_str()), y = atoi(window["Y"].c_str());
    const int width = atoi(window["WIDTH"].c_str()), height = atoi(window["HEIGHT"].c_str());
    EXPECT_NEAR(x + width / 2, 512, 1) << x << " " << width;
    EXPECT_NEAR(y + height / 2, 384, 1) << y << " " << height;
    EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= 1024 && y + height <= 768) << "off the screen";
    // It has the keyboard: the key below goes where the focus is.
    EXPECT_TRUE(uitest::Await([&] { return atol(XServer::Output("xdotool getwindowfocus").c_str()) ==
                                           atol(window["WINDOW"].c_str()); },
                              uitest::kTestWaitSeconds));
    EXPECT_TRUE(uitest::Await([&] { return DrawnWhole(window["WINDOW"], &why); }, uitest::kTestWaitSeconds)) << why;
    XServer::Run({"xdotool", "key", c.key});
    expected += std::string(c.caption) + ": " + c.answer + "\n";
    ASSERT_TRUE(uitest::Await([&] { return app.Out().size() >= expected.size(); }, uitest::kTestWaitSeconds))
        << app.Out() << app.Err();
    ASSERT_EQ(app.Out(), expected) << app.Err();
  }
  EXPECT_EQ(app.Join(), 0) << app.Out() << app.Err();
}

}  // namespace
