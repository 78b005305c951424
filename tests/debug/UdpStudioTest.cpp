// Debug sessions over reliable UDP: each case of the Python stand-in
// (tests/debug/studio.py) drives a morvane child and checks the batches it
// expects; the case passes when every check held.
//
// The debugger's port (50000) is fixed, so a session runs in a network
// namespace of its own (unshare, with only its loopback up): no other program
// that holds the port can disturb it. Where no namespace can be made (no
// superuser, no user namespaces), the sessions take turns behind a lock file.
#include <gtest/gtest.h>

#include "Child.h"

#include "Shell.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool PrivateNetwork() {
  static const bool ok = testshell::System("/usr/bin/unshare --net /usr/sbin/ip link set lo up >/dev/null 2>&1") == 0;
  return ok;
}

debugtest::Child Studio(const char* name) {
  const std::string studio = std::string(DEBUG_TEST_DIR) + "/studio.py";
  if (PrivateNetwork())
    return debugtest::Spawn({"/usr/bin/unshare", "--net", "--", "/bin/sh", "-c",
                             "/usr/sbin/ip link set lo up && STUDIO_PRIVATE_NET=1 exec /usr/bin/python3 \"$0\" \"$1\" \"$2\"",
                             studio, MORVANE_LOADER, name});
  return debugtest::Spawn({"/usr/bin/python3", studio, MORVANE_LOADER, name});
}

class UdpStudio : public ::testing::TestWithParam<const char*> {};

TEST_P(UdpStudio, EveryExpectedBatchArrives) {
  debugtest::Child studio = Studio(GetParam());
  ASSERT_GT(studio.pid, 0);
  int code = debugtest::Finish(studio, 100);
  EXPECT_EQ(code, 0) << studio.output;
  EXPECT_EQ(studio.output.find("FAIL"), std::string::npos) << studio.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, UdpStudio,
                         ::testing::Values("held_start", "clientwait_upper", "blank_line", "steps", "properties",
                                           "continue_then_set", "evaluate", "function_names", "error", "error_deep",
                                           "error_caught", "error_continue", "output", "abort_in_break", "step_arg",
                                           "no_mode", "other_mode", "pid_wins"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The form fixture's session: a break point in every kind of function a form
// calls, the form's handler and a button's click handler reached by a click
// included, shows that function's arguments, locals and "this". Its form
// shows on an X server of the case's own, in a namespace whose X socket
// folder is private too.
TEST(UdpStudioForm, EveryKindOfFunctionAFormCallsShowsItsVariables) {
  if (testshell::System("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "no Xvfb or xdotool";
  const std::string studioPy = std::string(DEBUG_TEST_DIR) + "/studio.py";
  const std::string isolated = std::string(DEBUG_TEST_DIR) + "/../isolated_run.sh";
  debugtest::Child studio =
      PrivateNetwork()
          ? debugtest::Spawn({"/bin/sh", isolated, "--private-net", "/usr/bin/env", "STUDIO_PRIVATE_NET=1",
                              "/usr/bin/python3", studioPy, MORVANE_LOADER, "handlers"})
          : debugtest::Spawn({"/usr/bin/python3", studioPy, MORVANE_LOADER, "handlers"});
  ASSERT_GT(studio.pid, 0);
  int code = debugtest::Finish(studio, 200);
  EXPECT_EQ(code, 0) << studio.output;
  EXPECT_EQ(studio.output.find("FAIL"), std::string::npos) << studio.output;
}

// Another program holding the port on this machine's loopback does not
// disturb a session.
TEST(UdpStudioPort, ASessionRunsWhileAnotherProgramHoldsThePort) {
  if (!PrivateNetwork())
    GTEST_SKIP() << "no network namespace can be made here: sessions take turns behind the lock instead";
  int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(50000);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Held by this test or by someone else already: either way the port is taken.
  (void)bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at);
  debugtest::Child studio = Studio("held_start");
  ASSERT_GT(studio.pid, 0);
  EXPECT_EQ(debugtest::Finish(studio, 100), 0) << studio.output;
  EXPECT_EQ(studio.output.find("FAIL"), std::string::npos) << studio.output;
  close(holder);
}

}  // namespace
