// The studio started from the build tree, as a newcomer starts it after
// building, with nothing installed: the Get Started page lists the build's
// sample applications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class BuildTreeSamples : public studiotest::UserSession {
protected:
  BuildTreeSamples() : UserSession("samples") {}
};

TEST_F(BuildTreeSamples, TheGetStartedPageListsTheBuildsSamples) {
  StartX();
  if (IsSkipped())
    return;
  unsetenv("MORVANE_HOME");
  studio = SpawnStudio({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  ASSERT_FALSE(Await("frmMain", "grpSamples").Empty()) << ReadAll(rects);
  // The first in name order (the list scrolls to the others).
  for (const char* sample : {"\"checkout\"", "\"controls\"", "\"debugdemo\""}) {
    SCOPED_TRACE(sample);
    EXPECT_FALSE(Await("frmMain", sample).Empty()) << ReadAll(rects);
  }
}

}  // namespace
