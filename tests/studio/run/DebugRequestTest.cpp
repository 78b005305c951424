// An application started for debugging asks the studio for a session, over
// the inter-process queue (with the studio's process id) or over the
// debug-session server (with its address). The studio does not have it open
// and asks; Find, then the application's file chosen in the open dialog,
// opens it and attaches the waiting application without asking again: the
// application runs on.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class DebugRequest : public studiotest::UserSession {
protected:
  DebugRequest() : UserSession("debugrequest") {}
  void SetUp() override { Open(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml", "swatches.xml"); }
  // Waits (generously) until the process has written the text.
  static bool AwaitOutput(debugtest::Child& child, const std::string& text) {
    return uitest::Await([&] {
      debugtest::Collect(child);
      return child.output.find(text) != std::string::npos;
    });
  }
};

TEST_F(DebugRequest, FindThenOpenAttachesWithoutASecondDialog) {
  if (IsSkipped())
    return;
  for (bool overTheServer : {false, true}) {
    SCOPED_TRACE(overTheServer ? "over the debug-session server" : "over the queue");
    studio = SpawnStudio({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitWindow("^Morvane Studio$"));
    other = debugtest::Spawn({MORVANE_LOADER, document, "_debug_mode=clientwait",
                            overTheServer ? "_debug_address=127.0.0.1" : "_debug_pid=" + std::to_string(studio.pid)});
    ASSERT_GT(other.pid, 0);
    ASSERT_TRUE(Click("frmDebugRequest", "pbFind")) << ReadAll(rects);
    ASSERT_TRUE(AwaitWindow("^Load Application File$"));
    // Keys typed before the dialog has the keyboard go to the main window.
    ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Load Application File$")));
    Xdo({"type", "--delay", "20", document});
    Xdo({"key", "Return"});
    EXPECT_TRUE(AwaitWindow("^Morvane Studio - Swatches - " + document + "$"));
    // Attached: the session starts, the application runs on to its form.
    EXPECT_TRUE(AwaitOutput(studio, "Session event 3: state 0 ->")) << studio.output;
    EXPECT_TRUE(AwaitOutput(other, "ready")) << other.output;
    EXPECT_TRUE(AwaitWindow("^Swatches$"));
    EXPECT_TRUE(AwaitWindow("^Debug Session Request$", false));
    EXPECT_TRUE(Line("frmDebugRequest", "frmDebugRequest").Empty());

    End(other);
    End(studio);
  }
}

}  // namespace
