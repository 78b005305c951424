// A request to come to the front, as a second start that the instance
// policy refuses sends it and as a script sends it with postSystemIPC: the
// minimised form is restored and shown again on the X server, over the
// windows that covered it.
#include <gtest/gtest.h>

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
      const int status = testshell::System(command.c_str());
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
  const std::string second = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + app.Home() + "/run' XDG_CONFIG_HOME='" +
                             app.Home() + "/config' MORVANE_DISPLAY=x11 DISPLAY='" + app.Server().Name() +
                             "' timeout -s KILL 120 " MORVANE_LOADER " _file=front.xml >/dev/null 2>&1 </dev/null";
  const int status = testshell::System(second.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_TRUE(uitest::Await(FrontVisible, uitest::kTestWaitSeconds)) << "the form stays hidden";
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
  EXPECT_EQ(app.Join(), 0) << app.Out() << app.Err();
  EXPECT_EQ(app.Out(), "minimized\nposted undefined\nrestored\n") << app.Err();
}

}  // namespace
