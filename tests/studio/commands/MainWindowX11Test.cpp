// The studio's main window as a user sees it: morvane-studio on a private X
// server, its screen read back with xwd and its elements found by name in
// the element rectangle file. What moves when the design panels appear is
// painted again where it was and where it is; the toolbox shows every
// button; the panel bar and the View menu show one toggle state; Ctrl+S
// typed into a script editor saves; the maximise box fills the screen and
// restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "StudioSession.h"

namespace {

using studiotest::ReadAll;
using uitest::Rect;

// Waits (generously) until the condition holds.
bool AwaitCondition(const std::function<bool()>& condition) { return uitest::Await(condition); }

// A screenshot's pixels inside the rectangle, row by row.
struct Shot {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> Crop(const Rect& r) const {
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.height && y < height; ++y)
      for (int x = r.x; x < r.x + r.width && x < width; ++x)
        out.push_back(pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF);
    return out;
  }
  size_t Colours(const Rect& r) const {
    std::vector<uint32_t> crop = Crop(r);
    return std::set<uint32_t>(crop.begin(), crop.end()).size();
  }
};

class MainWindow : public studiotest::UserSession {
protected:
  MainWindow() : UserSession("mainwindow") {}
  void SetUp() override {
    if (!XServer::Have("sqlite3"))
      GTEST_SKIP() << "no sqlite3";
    Open(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml", "swatches.xml");
    if (!IsSkipped())
      studiotest::CopyWithoutDevice(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml", document);
  }

  // The studio on its Get Started page.
  void Start() {
    studio = SpawnStudio({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitCondition([&] {
      mainId = XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio$' 2>/dev/null");
      return !mainId.empty();
    })) << studio.output;
    mainId.erase(mainId.find('\n'));
    ASSERT_FALSE(Await("frmMain", "btnGetStarted").Empty()) << ReadAll(rects);
  }
  int Stop() {
    kill(studio.pid, SIGTERM);
    int code = debugtest::Finish(studio, 60);
    studio = debugtest::Child();
    return code;
  }
  // The document handed to the running studio; the fix report that its
  // missing device brings is accepted.
  void OpenTheDocument() {
    debugtest::Child second = debugtest::Spawn({MORVANE_STUDIO, document});
    EXPECT_EQ(debugtest::Finish(second, 60), 0) << second.output;
    EXPECT_TRUE(AwaitWindow("^Application Fix Report$"));
    EXPECT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Application Fix Report$")));
    Xdo({"key", "Return"});
    EXPECT_TRUE(AwaitCondition([&] { return Caption() == "Morvane Studio - Swatches* - " + document; }));
  }
  std::string Caption() {
    std::string name = XServer::Output("xdotool getwindowname " + mainId);
    return name.empty() ? name : name.substr(0, name.size() - 1);
  }
  Rect Find(const std::string& name) { return Line("frmMain", name); }
  Rect AwaitRect(const std::string& name) { return Await("frmMain", name); }
  // An element of an open popup (popups have no name: the line starts with a
  // blank, then the element's name, or its caption in double quotes).
  Rect PopupLine(const std::string& name) {
    Rect r;
    std::string text = "\n" + ReadAll(rects);
    size_t at = text.find("\n " + name + " ");
    if (at == std::string::npos ||
        sscanf(text.c_str() + at + name.size() + 3, "%d %d %d %d", &r.x, &r.y, &r.width, &r.height) != 4)
      return Rect{};
    return r;
  }
  Rect AwaitPopup(const std::string& name) {
    Rect r;
    AwaitCondition([&] { return !(r = PopupLine(name)).Empty(); });
    return r;
  }
  Rect AwaitPopupRow(const std::string& caption) { return AwaitPopup("\"" + caption + "\""); }
  static void Click(const Rect& r) {
    Xdo({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)});
    Xdo({"click", "1"});
  }
  // Selects the form in the project tree: its design page and panels show.
  void SelectTheForm() {
    Rect item = AwaitRect("tvDoc[frmSwatches \"Swatches\"]");
    ASSERT_FALSE(item.Empty()) << ReadAll(rects);
    Click(item);
    ASSERT_FALSE(AwaitRect("Emulator").Empty()) << ReadAll(rects);
  }
  Shot Screen() {
    Shot s;
    EXPECT_TRUE(x.Screenshot(&s.pixels, &s.width, &s.height));
    return s;
  }
  std::string Setting(const std::string& name) {
    return dbtest::Cli(home.settings, "SELECT value FROM property WHERE name='~cmn\\" + name + "';");
  }

  std::string mainId;
};

// The design panels bring the toolbar row: the content header moves down and
// away from where it was, and the row it leaves is painted with the toolbar.
TEST_F(MainWindow, WhatTheDesignPanelsMoveIsPaintedAgainWhereItWasAndWhereItIs) {
  Start();
  Rect before = AwaitRect("btnGetStarted");
  Shot start = Screen();
  std::vector<uint32_t> header = start.Crop(before);
  ASSERT_GT(start.Colours(before), 2u) << "the header's button is drawn";
  OpenTheDocument();
  SelectTheForm();
  ASSERT_FALSE(AwaitRect("\"Open (CTRL+O)\"").Empty()) << ReadAll(rects);
  // No copy of the header's buttons stays at their old place.
  EXPECT_TRUE(AwaitCondition([&] { return Find("btnGetStarted").y != before.y && Screen().Crop(before) != header; }))
      << "the Get Started button is still drawn at " << before.x << "," << before.y;
  // Every picture button of the toolbar's first row shows its picture, and
  // the menu bar keeps its captions; the pictures may still be on their way
  // to the screen when the header has moved, so the look is awaited.
  const std::vector<const char*> buttons = {"\"Open (CTRL+O)\"", "\"Close\"", "\"Save All\"", "\"Cut (CTRL+X)\"",
                                            "\"Paste (CTRL+V)\"", "\"Delete\"", "\"Get Started\"",
                                            "\"Go to Help or Definition (F1)\""};
  Shot now;
  AwaitCondition([&] {
    now = Screen();
    for (const char* button : buttons) {
      Rect r = Find(button);
      if (r.Empty() || now.Crop(r) == start.Crop(r) || now.Colours(r) <= 1u)
        return false;
    }
    return true;
  });
  Rect row = Find("grpPanelToolbar");
  for (const char* button : buttons) {
    Rect r = Find(button);
    ASSERT_FALSE(r.Empty()) << button << "\n" << ReadAll(rects);
    EXPECT_LE(r.y + r.height, row.y + row.height) << button << " lies inside the toolbar row";
    EXPECT_TRUE(now.Crop(r) != start.Crop(r)) << button << " is painted";
    EXPECT_GT(now.Colours(r), 1u) << button << " shows its picture";
  }
  for (const char* menu : {"FileMenu", "EditMenu", "ViewMenu", "HelpMenu"})
    EXPECT_TRUE(now.Crop(Find(menu)) == start.Crop(Find(menu))) << menu << " keeps its caption";
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// The toolbox's buttons (named btnIns...) and their places, from the
// elements' places the studio wrote.
std::vector<std::pair<std::string, Rect>> ToolboxButtons(const std::string& shown) {
  std::vector<std::pair<std::string, Rect>> buttons;
  for (size_t at = shown.find("frmMain btnIns"); at != std::string::npos; at = shown.find("frmMain btnIns", at + 1)) {
    std::string name = shown.substr(at + 8, shown.find(' ', at + 8) - at - 8);
    buttons.emplace_back(name, uitest::FindElementRect(shown, name, "frmMain"));
  }
  return buttons;
}

// The toolbox's sections wrap their buttons into rows as wide as the
// toolbox: every button can be seen and clicked.
TEST_F(MainWindow, EveryToolboxButtonLiesInsideTheToolboxAndShowsItsPicture) {
  Start();
  OpenTheDocument();
  SelectTheForm();
  Rect box = AwaitRect("grpPanelToolbox");
  ASSERT_FALSE(box.Empty());
  // The toolbox's pictures are awaited: its place is known before it is drawn.
  Shot now;
  AwaitCondition([&] {
    now = Screen();
    auto buttons = ToolboxButtons(ReadAll(rects));
    return !buttons.empty() &&
           std::all_of(buttons.begin(), buttons.end(), [&](const auto& b) { return now.Colours(b.second) > 2u; });
  });
  auto buttons = ToolboxButtons(ReadAll(rects));
  for (const auto& [name, r] : buttons) {
    EXPECT_TRUE(r.x >= box.x && r.x + r.width <= box.x + box.width && r.y >= box.y &&
                r.y + r.height <= box.y + box.height)
        << name << " at " << r.x << "," << r.y << " outside the toolbox";
    EXPECT_GT(now.Colours(r), 2u) << name << " shows its picture";
  }
  EXPECT_FALSE(Find("btnInsCommSOAPClient").Empty());
  EXPECT_FALSE(buttons.empty());
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// The panel bar's button and the View menu's row of a panel are one toggle:
// a click on either changes what both show and what is stored.
TEST_F(MainWindow, ThePanelBarAndTheViewMenuShowOneToggleState) {
  Start();
  const std::string projectButton = "\"Displays the project panel.\"";
  Rect button = AwaitRect(projectButton);
  ASSERT_FALSE(button.Empty()) << ReadAll(rects);
  Rect bar = Find("grpPanels");
  EXPECT_TRUE(button.x >= bar.x && button.x + button.width <= bar.x + bar.width);
  std::vector<uint32_t> off = Screen().Crop(button);
  // View > Project Panel: stored on, the panel bar's button shows it pressed.
  Click(AwaitRect("ViewMenu"));
  Rect row = AwaitPopupRow("Project Panel");
  ASSERT_FALSE(row.Empty()) << ReadAll(rects);
  Click(row);
  EXPECT_TRUE(AwaitCondition([&] { return Setting("menutoggle/ProjectPanel") == "true\n"; }));
  EXPECT_TRUE(AwaitCondition([&] { return Screen().Crop(button) != off; })) << "the panel bar's button shows the state";
  // The panel bar's button turns it off again: stored, and drawn as before.
  Click(button);
  EXPECT_TRUE(AwaitCondition([&] { return Setting("menutoggle/ProjectPanel") == "false\n"; }));
  Rect page = Find("grpContent");  // the pointer moves on: no rollover look
  Xdo({"mousemove", std::to_string(page.x + page.width / 2), std::to_string(page.y + 40)});
  EXPECT_TRUE(AwaitCondition([&] { return Screen().Crop(button) == off; }));
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// A button under the pointer shows its hover look; once the pointer has
// left the window for the desktop, the button is drawn as before.
TEST_F(MainWindow, AButtonLosesItsHoverLookWhenThePointerLeavesTheWindow) {
  Start();
  Rect button = AwaitRect("\"Displays the project panel.\"");
  ASSERT_FALSE(button.Empty()) << ReadAll(rects);
  Rect page = Find("grpContent");
  Xdo({"mousemove", std::to_string(page.x + page.width / 2), std::to_string(page.y + 40)});
  std::vector<uint32_t> plain;
  ASSERT_TRUE(AwaitCondition([&] {
    std::vector<uint32_t> now = Screen().Crop(button);
    bool still = now == plain;
    plain = now;
    return still;
  }));
  Xdo({"mousemove", std::to_string(button.x + button.width / 2), std::to_string(button.y + button.height / 2)});
  ASSERT_TRUE(AwaitCondition([&] { return Screen().Crop(button) != plain; })) << "the hover look shows";
  // The desktop below and right of the 1000 x 700 window at 40,40.
  Xdo({"mousemove", "1250", "1000"});
  EXPECT_TRUE(AwaitCondition([&] { return Screen().Crop(button) == plain; })) << "the hover look stays";
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// In a window too narrow for one row, the menu row wraps: every menu word
// and every button of the panel bar lies whole inside the window, none over
// another.
TEST_F(MainWindow, ANarrowWindowShowsEveryMenuAndThePanelBarWhole) {
  Start();
  const std::vector<std::string> menus{"FileMenu",     "EditMenu",   "InsertMenu", "ViewMenu", "ApplicationMenu",
                                       "FormMenu",     "DatabaseMenu", "ScriptMenu", "HelpMenu"};
  std::vector<std::string> panels{"properties panel for the current selection.",
                                  "events panel for the current selection.", "form page filters the current selection."};
  for (const char* panel : {"toolbar", "project", "toolbox", "library", "callstack", "variables", "output", "immediate"})
    panels.push_back(std::string(panel) + " panel.");
  auto partsNow = [&] {
    std::vector<std::pair<std::string, Rect>> parts;
    for (const std::string& menu : menus)
      parts.emplace_back(menu, Find(menu));
    for (const std::string& panel : panels)
      parts.emplace_back(panel, Find("\"Displays the " + panel + "\""));
    return parts;
  };
  ASSERT_FALSE(AwaitRect("\"Displays the project panel.\"").Empty()) << ReadAll(rects);
  const std::vector<std::pair<std::string, Rect>> wide = partsNow();
  Shot before = Screen();
  for (int width : {560, 420}) {
    // Resized from outside, as a window manager would.
    Xdo({"windowsize", "--sync", mainId, std::to_string(width), "600"});
    Rect row = AwaitThat("frmMain", "grpMenuRow", [&](const Rect& r) { return r.width <= width; });
    ASSERT_LE(row.width, width) << ReadAll(rects);
    std::vector<std::pair<std::string, Rect>> parts = partsNow();
    // Each part is drawn at its new place as it was drawn before.
    EXPECT_TRUE(AwaitCondition([&] {
      Shot now = Screen();
      for (size_t i = 0; i < parts.size(); ++i)
        if (now.Crop(parts[i].second) != before.Crop(wide[i].second))
          return false;
      return true;
    })) << width << ": the menu row is not drawn as before";
    for (size_t i = 0; i < parts.size(); ++i) {
      const Rect& r = parts[i].second;
      ASSERT_FALSE(r.Empty()) << parts[i].first << "\n" << ReadAll(rects);
      EXPECT_TRUE(r.x >= row.x && r.x + r.width <= row.x + row.width && r.y >= row.y &&
                  r.y + r.height <= row.y + row.height)
          << width << ": " << parts[i].first << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height
          << " outside the menu row " << row.x << "," << row.y << " " << row.width << "x" << row.height;
      for (size_t j = 0; j < i; ++j) {
        const Rect& o = parts[j].second;
        EXPECT_FALSE(r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height)
            << width << ": " << parts[i].first << " lies over " << parts[j].first;
      }
    }
    // The row below starts under the menu row.
    Rect content = Find("grpContent");
    EXPECT_GE(content.y, row.y + row.height) << width;
  }
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// The main window's own maximise box, with no window manager on the
// screen: the window fills the screen and stays so (the program answers the
// restore click), the same box brings it back to where it was, and SIGTERM
// then ends the studio with its normal shut-down.
TEST_F(MainWindow, TheMaximiseBoxFillsTheScreenAndTheSameBoxRestoresIt) {
  Start();
  Xdo({"windowsize", "--sync", mainId, "800", "600"});
  auto place = [&] { return uitest::WindowPlace(mainId); };
  Rect normal;
  ASSERT_TRUE(AwaitCondition([&] { return (normal = place()).width == 800 && normal.height == 600; }));
  // The caption's boxes, 20 pixels each from the right inside a 4-pixel
  // frame: close, maximise, minimise.
  Xdo({"mousemove", std::to_string(normal.x + normal.width - 34), std::to_string(normal.y + 12)});
  Xdo({"click", "1"});
  Rect now;
  EXPECT_TRUE(AwaitCondition([&] {
    return (now = place()) == Rect{0, 0, 1280, 1024};
  })) << now.x << "," << now.y << " " << now.width << "x" << now.height;
  Xdo({"mousemove", std::to_string(1280 - 34), "12"});
  Xdo({"click", "1"});
  EXPECT_TRUE(AwaitCondition([&] {
    return (now = place()) == normal;
  })) << now.x << "," << now.y << " " << now.width << "x" << now.height;
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// The project tree's context popup: one section per menu with the items of
// the tree's context whose requirements hold (a database has options, so
// View shows), Edit's Move cascade among them; a choice in the cascade runs
// once and closes both popups.
TEST_F(MainWindow, TheTreesPopupShowsItsSectionsAndItsMoveCascadeMovesTheNode) {
  Start();
  OpenTheDocument();
  Rect database = AwaitRect("tvDoc[swatchDb]");
  ASSERT_FALSE(database.Empty()) << ReadAll(rects);
  Click(database);
  Xdo({"click", "3"});
  std::vector<int> tops;
  for (const char* section : {"File_group", "Edit_group", "Insert_group", "View_group"}) {
    Rect r = AwaitPopup(section);
    ASSERT_FALSE(r.Empty()) << section << "\n" << ReadAll(rects);
    tops.push_back(r.y);
  }
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << "in the order of the menus";
  for (const char* row : {"Cut", "Copy", "Paste", "Delete", "Properties"})
    EXPECT_FALSE(AwaitPopupRow(row).Empty()) << row;
  Click(AwaitPopupRow("Move"));
  Rect down = AwaitPopupRow("Move Down");
  ASSERT_FALSE(down.Empty()) << ReadAll(rects);
  Click(down);
  EXPECT_TRUE(AwaitCondition([&] { return PopupLine("File_group").Empty() && PopupLine("\"Move Down\"").Empty(); }))
      << "both popups closed";
  EXPECT_TRUE(AwaitCondition([&] { return Find("tvDoc[seed]").y < Find("tvDoc[swatchDb]").y; }))
      << "the database moved below the script module";
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// Ctrl+S typed while a script editor has the keyboard saves the application
// with what was typed (the editor keeps only its own editing keys).
TEST_F(MainWindow, CtrlSInAScriptEditorSavesTheTypedText) {
  Start();
  OpenTheDocument();
  const std::string& path = document;
  Xdo({"windowfocus", "--sync", mainId, "key", "ctrl+s"});
  ASSERT_TRUE(AwaitCondition([&] { return Caption() == "Morvane Studio - Swatches - " + path; })) << "saved from the tree";
  Click(AwaitRect("tvDoc[seed]"));
  Rect editor = AwaitRect("edit");
  ASSERT_FALSE(editor.Empty()) << ReadAll(rects);
  // At the end of the module's first line, then typed and saved at once.
  Xdo({"mousemove", std::to_string(editor.x + editor.width / 2), std::to_string(editor.y + 8), "click", "1", "key",
       "ctrl+Home", "key", "End", "type", "// typed here"});
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitCondition([&] {
    return Caption() == "Morvane Studio - Swatches - " + path &&
           ReadAll(path).find("// typed here") != std::string::npos;
  })) << Caption();
  EXPECT_EQ(Stop(), 0) << studio.output;
}

}  // namespace
