// The search keys of morvane-studio pressed as a user presses them, with the
// keyboard focus in a script page's editor or in the project tree, under a
// private X server at the studio's default size: Ctrl+F and F3 open the
// search bar with its entry focused, so the text typed next lands in the
// entry (read back through the clipboard) and not in the module; Ctrl+F3
// puts the word at the editor's caret in the entry. After a search, Escape
// gives the editor the focus back with the match selected: the word typed
// then replaces it, and the saved document holds the change.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class SearchKeys : public studiotest::UserSession {
protected:
  SearchKeys() : UserSession("searchkeys") {}
  void SetUp() override {
    Open(MORVANE_TEST_DATA "/studio/script/data/searchbar.mvx", "searchbar.mvx");
    if (!IsSkipped() && !XServer::Have("xclip"))
      GTEST_SKIP() << "no xclip";
  }
  // The studio on the document, its module's page open.
  void Start() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitWindow(Title(false))) << studio.output;
    ASSERT_TRUE(Click("frmMain", "tvDoc[Main]"));
    ASSERT_FALSE(Await("frmMain", "edit").Empty()) << ReadAll(rects);
  }
  static std::string Title(bool modified) {
    return std::string("^Morvane Studio - SearchBar") + (modified ? "\\*" : "") + " - .*searchbar.mvx$";
  }
  // What the focused field holds, taken through the clipboard as a user
  // would copy it; waits (generously) until it reads `expected`.
  bool AwaitFieldHolds(const std::string& expected) {
    std::string copied;
    bool same = uitest::Await([&] {
      Xdo({"key", "ctrl+a", "ctrl+c"});
      copied = XServer::Output("timeout 20 xclip -o -selection clipboard 2>/dev/null");
      return copied == expected;
    });
    EXPECT_TRUE(same) << "the field holds \"" << copied << "\", not \"" << expected << "\"";
    return same;
  }
};

TEST_F(SearchKeys, EachSearchKeyOpensTheBarWithItsEntryFocusedWhereverTheFocusWas) {
  if (IsSkipped())
    return;
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    const char* focus;  // the element clicked first
    const char* key;    // then pressed
    const char* typed;  // then typed ("" types nothing)
    const char* entry;  // what the entry holds after
  } cases[] = {
      {"edit", "ctrl+f", "probeOne", "probeOne"},
      {"tvDoc[Main]", "ctrl+f", "probeTwo", "probeTwo"},
      {"edit", "F3", "probeThree", "probeThree"},
      {"tvDoc[Main]", "F3", "probeFour", "probeFour"},
      {"edit", "shift+F3", "probeFive", "probeFive"},
      // The caret after "var r" on the first line: its word is searched.
      {"edit", "ctrl+F3", "", "recordsEnteredInTheMonth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " " + c.key);
    ASSERT_TRUE(Gone("frmMain", "efScriptSearch")) << "the bar is still shown";
    ASSERT_TRUE(Click("frmMain", c.focus));
    if (std::string(c.focus) == "edit")
      Xdo({"key", "ctrl+Home", "Down", "Right", "Right", "Right", "Right", "Right"});
    Xdo({"key", c.key});
    ASSERT_FALSE(Await("frmMain", "efScriptSearch").Empty()) << "no bar after " << c.key << "\n" << studio.output;
    if (*c.typed)
      Xdo({"type", "--delay", "60", c.typed});
    AwaitFieldHolds(c.entry);
    // Nothing reached the module's text.
    EXPECT_TRUE(AwaitWindow(Title(false)));
    EXPECT_TRUE(AwaitWindow(Title(true), false));
    // Escape in the entry closes the bar.
    Xdo({"key", "Escape"});
  }
}

TEST_F(SearchKeys, AfterAFindEscapeLeavesTheMatchSelectedForTheNextKeys) {
  if (IsSkipped())
    return;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Click("frmMain", "edit"));
  Xdo({"key", "ctrl+Home"});
  Xdo({"key", "ctrl+f"});
  ASSERT_FALSE(Await("frmMain", "efScriptSearch").Empty()) << ReadAll(rects);
  Xdo({"type", "--delay", "60", "count"});
  Xdo({"key", "Return"});
  Xdo({"key", "Escape"});
  ASSERT_TRUE(Gone("frmMain", "efScriptSearch"));
  Xdo({"type", "--delay", "60", "tally"});
  ASSERT_TRUE(AwaitWindow(Title(true))) << "the typed word never reached the module";
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitWindow(Title(false))) << studio.output;
  std::string saved;
  EXPECT_TRUE(uitest::Await([&] {
    saved = ReadAll(document);
    return saved.find("function tally() {") != std::string::npos;
  })) << saved;
  EXPECT_EQ(saved.find("count"), std::string::npos) << saved;
}

}  // namespace
