// Deleting the node being designed, as a user deletes it: its design surface
// and the path bar naming it go with it, and Ctrl+Z shows the restored node's
// page again.
#include <gtest/gtest.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class Delete : public studiotest::UserSession {
protected:
  Delete() : UserSession("delete") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", "greet.mvx"); }
};

TEST_F(Delete, TheDeletedNodesPageGoesAndUndoShowsItAgain) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string item = "tvDoc[frmOther \"Other\"]";
  ASSERT_TRUE(Click("frmMain", item)) << ReadAll(rects);
  // Its page: the form on the design surface and the path bar's last part.
  ASSERT_FALSE(Await("frmOther", "frmOther").Empty()) << ReadAll(rects);
  ASSERT_FALSE(Await("frmMain", "\"frmOther\"").Empty()) << ReadAll(rects);

  Xdo({"key", "Delete"});
  EXPECT_TRUE(Gone("frmMain", item)) << ReadAll(rects);
  EXPECT_TRUE(Gone("frmOther", "frmOther")) << ReadAll(rects);
  EXPECT_TRUE(Gone("frmMain", "\"frmOther\"")) << ReadAll(rects);
  EXPECT_TRUE(Gone("frmMain", "DesignOutline")) << ReadAll(rects);

  Xdo({"key", "ctrl+z"});
  EXPECT_FALSE(Await("frmMain", item).Empty()) << ReadAll(rects);
  EXPECT_FALSE(Await("frmOther", "frmOther").Empty()) << ReadAll(rects);
  EXPECT_FALSE(Await("frmMain", "\"frmOther\"").Empty()) << ReadAll(rects);
}

}  // namespace
