// What the user typed is what runs and what is saved: the studio program on
// the debug fixture under a private X server, the script typed into its
// editor with xdotool. F5 saves the typed text and runs it; an edit typed
// after a debug session marks the application changed, and the exit then
// asks about it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;
using uitest::XServer;

class TypedText : public studiotest::UserSession {
protected:
  TypedText() : UserSession("typedtext") {}
  void SetUp() override {
    StartX();
    if (IsSkipped())
      return;
    if (!XServer::Have("xdotool"))
      GTEST_SKIP() << "no xdotool";
    // The runtime library and loaders the compiler packs come from the build.
    env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
    std::string xml = ReadAll(MORVANE_ROOT_DIR "/tests/debug/apps/steps.xml");
    xml.replace(xml.find("Target=\"WIN32\""), 14, "Target=\"WIN32\" runtimeVersion=\"1.0.0.33\"");
    document = root + "/steps.xml";
    std::ofstream(document) << xml;
  }
  // The studio on the fixture, its load repairs accepted (which leaves the
  // application changed); the main window's id.
  std::string StartStudio() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    if (studio.pid <= 0 || !AwaitWindow("^Application Fix Report$"))
      return "";
    Xdo({"key", "Return"});
    return VisibleWindowId("^Morvane Studio - DebugSteps\\* - ");
  }
  void Press(const std::string& window, const std::string& key) {
    Xdo({"windowfocus", "--sync", window});
    Xdo({"key", "--clearmodifiers", key});
  }
  // The module's editor open, the caret at its end, and the text typed
  // there on a line of its own.
  void TypeAtTheEnd(const std::string& text) {
    ASSERT_TRUE(Click("frmMain", "tvDoc[Main]")) << ReadAll(rects);
    ASSERT_TRUE(Click("frmMain", "edit")) << ReadAll(rects);
    Xdo({"key", "--clearmodifiers", "ctrl+End", "Return"});
    Xdo({"type", "--delay", "30", text});
  }
};

// Each line is typed just before F5, with no other step between them: the
// run prints what the typed line computes, and the file holds the line.
TEST_F(TypedText, F5SavesAndRunsTheTextJustTyped) {
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  const struct {
    const char* line;
    const char* printed;
  } cases[] = {
      {"cout.printLine(6 * 7 + 1000);", "1042"},
      {"cout.printLine(5 * 5 + 2000);", "2025"},
  };
  int runs = 0;
  for (const auto& c : cases) {
    TypeAtTheEnd(c.line);
    Press(window, "F5");
    EXPECT_TRUE(AwaitOutput(c.printed)) << c.line << "\n" << studio.output;
    EXPECT_TRUE(AwaitOutput("done 10", ++runs)) << studio.output;
    EXPECT_NE(ReadAll(document).find(c.line), std::string::npos) << ReadAll(document);
    // Saved: the title has no mark, and the tree's label neither.
    EXPECT_FALSE(VisibleWindowId("^Morvane Studio - DebugSteps - ").empty());
    EXPECT_FALSE(Await("frmMain", "tvDoc[DebugSteps]").Empty()) << ReadAll(rects);
  }
}

// The editor still held its first edit when the session began; what is
// typed once the session has ended marks the application, and the exit
// asks to save it.
TEST_F(TypedText, AnEditAfterADebugSessionMarksTheApplicationAndTheExitAsks) {
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  TypeAtTheEnd("var before = 1;");
  Press(window, "F5");
  ASSERT_TRUE(AwaitOutput("done 10")) << studio.output;
  ASSERT_FALSE(VisibleWindowId("^Morvane Studio - DebugSteps - ").empty());
  // The session over, one more line.
  ASSERT_TRUE(uitest::Await([&] { return XServer::Output("pgrep -P " + std::to_string(studio.pid)).empty(); }, 60));
  TypeAtTheEnd("var after = 2;");
  EXPECT_FALSE(VisibleWindowId("^Morvane Studio - DebugSteps\\* - ").empty());
  EXPECT_FALSE(Await("frmMain", "tvDoc[DebugSteps*]").Empty()) << ReadAll(rects);
  // The exit asks; Escape keeps the studio and its edit.
  Press(VisibleWindowId("^Morvane Studio - DebugSteps"), "alt+F4");
  ASSERT_TRUE(AwaitWindow("^Save Multiple Files$"));
  Xdo({"key", "Escape"});
  EXPECT_TRUE(AwaitWindow("^Save Multiple Files$", false));
  EXPECT_EQ(ReadAll(document).find("var after = 2;"), std::string::npos);
  EXPECT_NE(ReadAll(document).find("var before = 1;"), std::string::npos);
}

// Find, a text and Enter select the match in the module; Escape closes
// the search bar and gives the editor the keyboard back, so what is typed
// next replaces the match, and Ctrl+S writes it.
TEST_F(TypedText, AfterSearchAndEscapeTypingReplacesTheMatch) {
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  ASSERT_TRUE(Click("frmMain", "tvDoc[Main]")) << ReadAll(rects);
  ASSERT_TRUE(Click("frmMain", "edit")) << ReadAll(rects);
  ASSERT_TRUE(Click("frmMain", "\"Find (CTRL+F)\"")) << ReadAll(rects);
  ASSERT_FALSE(Await("frmMain", "efScriptSearch").Empty()) << ReadAll(rects);
  Xdo({"type", "--delay", "30", "outer(4)"});
  Xdo({"key", "Return"});
  Xdo({"key", "Escape"});
  ASSERT_TRUE(Gone("frmMain", "efScriptSearch"));
  Xdo({"type", "--delay", "30", "outer(5)"});
  Xdo({"key", "--clearmodifiers", "ctrl+s"});
  EXPECT_TRUE(uitest::Await([&] { return ReadAll(document).find("var r = outer(5);") != std::string::npos; }))
      << ReadAll(document);
  EXPECT_EQ(ReadAll(document).find("outer(4)"), std::string::npos);
}

}  // namespace
