// The library panel in morvane-studio under a private X server, driven as a
// user drives it: F1 with the caret on a runtime function's call opens the
// function's page, and a click with the pointer on its example's copy button
// puts the example's text, with CR LF line ends, on the clipboard that other
// programs read. Clicks go by the names the element rectangle file gives.
#include <gtest/gtest.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class LibrarySession : public studiotest::UserSession {
protected:
  LibrarySession() : UserSession("library") {}
  void SetUp() override { Open(STUDIO_TEST_DIR "/apps/library.xml", "library.xml"); }
  static void Keys(const std::string& keys) { Xdo({"key", "--clearmodifiers", keys}); }
};

TEST_F(LibrarySession, F1OpensARuntimeFunctionsPageAndItsExampleCopiesWithCRLF) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  // The document is taken through the fix report like any other.
  ASSERT_TRUE(AwaitWindow("^Application Fix Report$"));
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Application Fix Report$")));
  Keys("Return");
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - LibraryApp\\* - " + document + "$"));

  // The caret on the call of shutdown (the module's text starts with a line
  // break, so the call is on its fourth line), then F1.
  ASSERT_TRUE(Click("frmMain", "tvDoc[Main]"));
  ASSERT_TRUE(Click("frmMain", "edit"));
  Keys("ctrl+Home");
  for (int i = 0; i < 3; ++i)
    Keys("Down");
  Keys("End");
  for (int i = 0; i < 5; ++i)
    Keys("Left");
  Keys("F1");
  EXPECT_FALSE(Await("frmMain", "\" Function\"").Empty()) << "the page of shutdown\n" << ReadAll(rects);
  EXPECT_FALSE(Await("frmMain", "\"shutdown\"").Empty()) << ReadAll(rects);

  // The page is longer than the panel: its scroll bar's lower arrow (at the
  // panel's lower right corner) is clicked until the example's copy button
  // shows whole inside the panel, then the button is clicked.
  const std::string copy = "\"Copies this example to the clipboard\"";
  const Rect panel = Await("frmMain", "grpPanelLibrary");
  ASSERT_FALSE(panel.Empty()) << ReadAll(rects);
  Rect button;
  EXPECT_TRUE(uitest::Await([&] {
    button = Line("frmMain", copy);
    if (!button.Empty() && button.y >= panel.y && button.y + button.height <= panel.y + panel.height)
      return true;
    Xdo({"mousemove", std::to_string(panel.x + panel.width - 13), std::to_string(panel.y + panel.height - 13),
         "click", "1"});
    return false;
  })) << ReadAll(rects);
  ASSERT_TRUE(Click("frmMain", copy)) << ReadAll(rects);
  std::string copied;
  EXPECT_TRUE(uitest::Await([&] {
    copied = XServer::Output("timeout 20 xclip -o -selection clipboard 2>/dev/null");
    return copied.find("file=... is missing") != std::string::npos;
  })) << copied;
  EXPECT_NE(copied.find("if (!getCmdLineArgVal(\"file\")) {\r\n"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("\r\r"), std::string::npos) << copied;
  // Every line break is a CR LF.
  for (size_t at = copied.find('\n'); at != std::string::npos; at = copied.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && copied[at - 1] == '\r') << "a bare line feed at " << at << " in\n" << copied;
}

}  // namespace
