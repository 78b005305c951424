// Consistency checks are compiled into the test build, and a check that
// finds a broken invariant ends the process saying what broke.
#include "platform/kernel/Invariant.h"

#include <gtest/gtest.h>

namespace {

#if !defined(MORVANE_CHECK_INVARIANTS) || !MORVANE_CHECK_INVARIANTS
#error "tests are built with the consistency checks"
#endif

const char* Holds() { return nullptr; }
const char* Broken() { return "the caret lies past the end of the text"; }

TEST(ConsistencyChecks, AHoldingCheckLetsTheProgramGoOn) {
  MRV_ASSERT_CONSISTENT(Holds());
  SUCCEED();
}

TEST(ConsistencyChecksDeathTest, ABrokenCheckEndsTheProcessNamingWhatBroke) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(MRV_ASSERT_CONSISTENT(Broken()), "consistency check failed: the caret lies past the end of the text");
}

}  // namespace
