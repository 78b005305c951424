// The relative-path offer as a user answers it, in morvane-studio under a
// private X server: on a copy of examples/controls the database's path is
// chosen again through the Properties panel's "..." and the file dialog, a
// file inside the application's folder; "Relative Path Found" then offers
// the path with {appDir}. Yes stores that form even when the adjusted field
// was edited; No and Escape keep the chosen path. Each answer is saved
// (Ctrl+S) and read back from the file. Clicks go by the names the element
// rectangle file gives.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

// The database's Path attribute in the saved document.
std::string SavedDatabasePath(const std::string& document) {
  std::smatch m;
  const std::string text = ReadAll(document);
  return std::regex_search(text, m, std::regex("<db-Database [^>]*Path=\"([^\"]*)\"")) ? m[1].str() : "<none>";
}

class RelativePath : public studiotest::UserSession {
protected:
  RelativePath() : UserSession("relpath") {}
  void SetUp() override {
    // A database's page shows the Properties panel.
    home.Preset("Mode/Design/db-Database/", "Toolbar|Project|Toolbox|Properties");
    Open(MORVANE_TEST_DATA "/../examples/controls/controls.xml", "controls.xml");
  }
  void ClickAt(int x, int y) { Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
  // The first visible window whose name matches the pattern, or "".
  static std::string Window(const std::string& pattern) {
    std::string id = XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
    return id.substr(0, id.find('\n'));
  }
  std::string Title(bool modified) const {
    return "^Morvane Studio - Controls" + std::string(modified ? "\\*" : "") + " - " + document + "$";
  }
};

}  // namespace

TEST_F(RelativePath, YesStoresTheRelativeFormNoAndEscapeKeepTheChosenPath) {
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow(Title(false)));
  EXPECT_TRUE(Click("frmMain", "tvDoc[contactsDb]")) << ReadAll(rects);

  const std::string folder = root + "/";
  const struct {
    const char* file;    // chosen in the file dialog, inside the application's folder
    const char* answer;  // "no", "yes" (after editing the adjusted field), "escape"
    std::string want;    // the database's Path, saved
  } cases[] = {
      {"data/kept.kvd", "no", folder + "data/kept.kvd"},
      {"data/book.kvd", "yes", "{appDir}data/book.kvd"},
      {"other.kvd", "escape", folder + "other.kvd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The path row, then its "..." at the right end of the value.
    Rect value = Await("frmMain", "Properties[path]");
    ASSERT_FALSE(value.Empty());
    ClickAt(value.x - 40, value.y + value.height / 2);
    // Clicked again when the dialog does not come within a few seconds (the
    // row's button may not be there yet).
    std::string dialog;
    uitest::Await(
        [&] {
          ClickAt(value.x + value.width - 6, value.y + value.height / 2);
          return uitest::Await([&] { return !(dialog = Window("^Open$")).empty(); }, 3);
        },
        60);
    ASSERT_FALSE(dialog.empty());
    // The file name field has the focus: emptied, then the whole path.
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"key", "End", "key", "--repeat", "80", "BackSpace"});
    Xdo({"type", "--delay", "10", folder + c.file});
    Xdo({"key", "Return"});
    ASSERT_TRUE(AwaitWindow("^Relative Path Found$"));
    if (std::string(c.answer) == "no") {
      EXPECT_TRUE(Click("frmRelPath", "pbNo")) << ReadAll(rects);
    } else if (std::string(c.answer) == "yes") {
      EXPECT_TRUE(Click("frmRelPath", "efAdjusted")) << ReadAll(rects);
      Xdo({"type", "--delay", "10", " edited"});
      EXPECT_TRUE(Click("frmRelPath", "pbYes")) << ReadAll(rects);
    } else {
      Xdo({"windowfocus", "--sync", Window("^Relative Path Found$")});
      Xdo({"key", "Escape"});
    }
    ASSERT_TRUE(AwaitWindow("^Relative Path Found$", false));
    ASSERT_TRUE(AwaitWindow(Title(true)));
    Xdo({"windowfocus", "--sync", Window(Title(true))});
    Xdo({"key", "--clearmodifiers", "ctrl+s"});
    ASSERT_TRUE(AwaitWindow(Title(false)));
    EXPECT_EQ(SavedDatabasePath(document), c.want);
  }
}
