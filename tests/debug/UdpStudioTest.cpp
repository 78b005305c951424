// Debug sessions over reliable UDP: each case of the Python stand-in
// (tests/debug/studio.py) drives a morvane child and checks the batches it
// expects; the case passes when every check held.
#include <gtest/gtest.h>

#include "Child.h"

#include <string>

namespace {

class UdpStudio : public ::testing::TestWithParam<const char*> {};

TEST_P(UdpStudio, EveryExpectedBatchArrives) {
  debugtest::Child studio = debugtest::Spawn(
      {"/usr/bin/python3", std::string(DEBUG_TEST_DIR) + "/studio.py", MORVANE_LOADER, GetParam()});
  ASSERT_GT(studio.pid, 0);
  int code = debugtest::Finish(studio, 100);
  EXPECT_EQ(code, 0) << studio.output;
  EXPECT_EQ(studio.output.find("FAIL"), std::string::npos) << studio.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, UdpStudio,
                         ::testing::Values("held_start", "clientwait_upper", "blank_line", "steps", "properties", "continue_then_set",
                                           "evaluate", "error", "error_deep", "error_caught", "error_continue", "output", "abort_in_break", "step_arg", "no_mode",
                                           "other_mode", "pid_wins"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
