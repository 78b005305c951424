// morvane-studio on a small application under a private X server, driven as
// a user drives it: in a call of msgBox, each argument the type library
// types with an enumeration offers that enumeration's members as a list, and
// Return takes the one selected; Ctrl+S writes the call as completed.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class EnumArg : public studiotest::UserSession {
protected:
  EnumArg() : UserSession("enumarg") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/script/data/tally.mvx", "tally.mvx"); }

  // Types the text into the editor and waits for the completion list (one
  // window more than before), then takes its selected entry with Return.
  void TypeAndComplete(const std::string& text) {
    const std::set<std::string> before = VisibleWindows();
    Xdo({"type", "--delay", "60", text});
    ASSERT_TRUE(uitest::Await([&] {
      for (const std::string& id : VisibleWindows())
        if (!before.count(id))
          return true;
      return false;
    })) << "no list after \"" << text << "\"";
    Xdo({"key", "Return"});
    ASSERT_TRUE(uitest::Await([&] { return VisibleWindows() == before; })) << "the list stays";
  }
};

TEST_F(EnumArg, MsgBoxsTypeAndOptionAreCompletedFromTheirEnumerations) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Tally - " + document + "$")) << studio.output;
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  ASSERT_TRUE(Click("frmMain", "tvDoc[Main]"));
  ASSERT_TRUE(Click("frmMain", "edit"));
  Xdo({"key", "ctrl+End"});
  TypeAndComplete("msgBox(note, title, ");
  TypeAndComplete(", ");
  Xdo({"type", "--delay", "60", ");"});
  Xdo({"key", "ctrl+s"});
  const std::regex call("msgBox\\(note, title, sys\\.MsgBoxType(Error|Warning|Question|Information), "
                        "sys\\.MsgBoxOption(OK|OkCancel|YesNo|YesNoCancel|IgnoreAbortRetry)\\);");
  EXPECT_TRUE(uitest::Await([&] { return std::regex_search(ReadAll(document), call); })) << ReadAll(document);
}

}  // namespace
