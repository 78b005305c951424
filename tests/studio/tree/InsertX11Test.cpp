// A node inserted from the toolbox, as a user inserts it: the new script
// module shows in the project tree and its page is the one shown (the page
// the studio remembers for the application is the new node's).
#include <gtest/gtest.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::Pause;
using studiotest::ReadAll;

class Insert : public studiotest::UserSession {
protected:
  Insert() : UserSession("insert") {}
  void SetUp() override { Open(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml", "swatches.xml"); }

  // The identity of the page last shown for the example's application.
  std::string LastDesign() {
    return XServer::Output("sqlite3 '" + home.settings +
                           "' \"SELECT value FROM property WHERE name LIKE '%/lastdesign'\" 2>/dev/null");
  }
  std::string AwaitLastDesign(const std::string& other) {
    std::string value;
    uitest::Await([&] { return !(value = LastDesign()).empty() && value != other; });
    return value;
  }
};

TEST_F(Insert, AScriptModuleFromTheToolboxShowsInTheTreeWithItsPage) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  // The form's page opens first.
  std::string form = AwaitLastDesign("");
  ASSERT_FALSE(form.empty());
  ASSERT_TRUE(Click("frmMain", "btnInsAppScriptModule")) << ReadAll(rects);
  EXPECT_FALSE(Await("frmMain", "tvDoc[mod1]").Empty()) << ReadAll(rects);
  std::string shown = AwaitLastDesign(form);
  EXPECT_NE(shown, form);
  // A node of the document's own would be found in it: this one is new.
  std::string identity = shown.substr(0, shown.find('\n'));
  EXPECT_EQ(identity.size(), 32u) << shown;
  EXPECT_EQ(ReadAll(document).find(identity), std::string::npos);
}

}  // namespace
