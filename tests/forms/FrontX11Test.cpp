// A request to come to the front, as a second start that the instance
// policy refuses sends it: the first instance's minimised form is restored
// and shown again on the X server.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "Await.h"
#include "Shell.h"
#include "X11App.h"
#include "XServer.h"

using uitest::XServer;

namespace {

bool FrontVisible() { return XServer::Run({"xdotool", "search", "--onlyvisible", "--name", "^Front$"}) == 0; }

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

}  // namespace
