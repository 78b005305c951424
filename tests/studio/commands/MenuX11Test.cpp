// The studio's menus as a user meets them: morvane-studio on a private X
// server, its menu bar and drop-downs clicked with xdotool, the popups found
// as the new top-level windows, the settings read back with sqlite3 and the
// saved file read back from disk.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "DbTestSupport.h"
#include "StudioHome.h"
#include "XServer.h"

namespace {

using debugtest::Child;
using uitest::XServer;

using uitest::Await;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// The visible top-level windows of the studio with their geometry.
std::vector<std::pair<std::string, Box>> StudioWindows() {
  std::vector<std::pair<std::string, Box>> out;
  std::string ids = XServer::Output("xdotool search --onlyvisible --class Morvane 2>/dev/null");
  size_t at = 0;
  while (at < ids.size()) {
    size_t end = ids.find('\n', at);
    std::string id = ids.substr(at, end - at);
    at = end == std::string::npos ? ids.size() : end + 1;
    if (id.empty())
      continue;
    std::string geometry = XServer::Output("xdotool getwindowgeometry --shell " + id);
    Box b;
    sscanf(geometry.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &b.x, &b.y, &b.w, &b.h);
    out.emplace_back(id, b);
  }
  return out;
}

// The one popup open besides the main window (waits for it).
bool AwaitPopup(const Box& main, Box* popup) {
  return Await([&] {
    for (const auto& [id, b] : StudioWindows())
      if (b.x != main.x || b.y != main.y || b.w != main.w) {
        *popup = b;
        return true;
      }
    return false;
  });
}

bool AwaitNoPopup() { return Await([] { return StudioWindows().size() == 1; }); }

void Click(int x, int y, int button = 1) {
  XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  XServer::Run({"xdotool", "click", std::to_string(button)});
}

// The horizontal runs of dark (enabled) text in the band of the screen:
// the words of a bar, or the rows of a popup when vertical.
std::vector<std::pair<int, int>> DarkRuns(XServer& server, const Box& band, bool vertical, int gap) {
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  std::vector<std::pair<int, int>> runs;
  if (!server.Screenshot(&px, &w, &h))
    return runs;
  auto dark = [&](int x, int y) {
    uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
    return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50;
  };
  int length = vertical ? band.h : band.w, across = vertical ? band.w : band.h;
  int start = -1, last = -100;
  for (int i = 0; i < length; ++i) {
    bool any = false;
    for (int j = 0; j < across && !any; ++j)
      any = vertical ? dark(band.x + j, band.y + i) : dark(band.x + i, band.y + j);
    if (!any)
      continue;
    if (i - last > gap) {
      if (start >= 0)
        runs.emplace_back(start, last);
      start = i;
    }
    last = i;
  }
  if (start >= 0)
    runs.emplace_back(start, last);
  return runs;
}

// The element rectangle file's line that starts with the name (the form's
// name, a blank, then the element's; popups have no name): x, y, width,
// height.
bool RectOf(const std::string& file, const std::string& name, Box* box) {
  std::string text = dbtest::ReadFile(file);
  size_t at = text.find(name + " ");
  while (at != std::string::npos && at > 0 && text[at - 1] != '\n')
    at = text.find(name + " ", at + 1);
  if (at == std::string::npos)
    return false;
  return sscanf(text.c_str() + at + name.size(), "%d %d %d %d", &box->x, &box->y, &box->w, &box->h) == 4;
}

class StudioMenus : public testing::Test {
protected:
  void SetUp() override {
    if (!x.Start(1280, 1024) || !XServer::Have("xdotool") || !XServer::Have("sqlite3"))
      GTEST_SKIP() << "no Xvfb, xdotool or sqlite3";
    unsetenv("MORVANE_DISPLAY");
    rectsFile = root + "/rects.txt";
    rectsEnv = std::make_unique<uitest::ScopedEnv>("MORVANE_ELEMENT_RECTS", rectsFile);
  }
  void TearDown() override {
    if (studio.pid > 0)
      Stop();
  }

  void Start() {
    // (What an earlier studio reported describes windows that are gone.)
    std::filesystem::remove(rectsFile);
    studio = debugtest::Spawn({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    bool shown = Await([&] {
      for (const auto& [id, b] : StudioWindows())
        if (XServer::Output("xdotool getwindowname " + id) == "Morvane Studio\n") {
          main = b;
          mainId = id;
          return true;
        }
      return false;
    });
    if (!shown) {
      debugtest::Collect(studio);
      bool running = kill(studio.pid, SIGTERM) == 0;
      int code = debugtest::Finish(studio, 60);
      std::string output = studio.output;
      studio = Child();
      FAIL() << "no main window; the studio " << (running ? "was still running" : "had ended") << ", exit code "
             << code << "\n" << output;
    }
    // The bar's drop-down buttons: the words along the top of the client
    // area, up to the panel bar that follows them.
    Box menus;
    ASSERT_TRUE(Await([&] { return RectOf(rectsFile, "frmMain grpMainToolbar", &menus); }))
        << dbtest::ReadFile(rectsFile);
    ASSERT_TRUE(Await([&] {
      bar = DarkRuns(x, Box{main.x + 4, main.y + 28, menus.x + menus.w - main.x - 4, 12}, false, 4);
      return bar.size() == 9;
    })) << bar.size() << " words in the menu bar";
  }
  int Stop() {
    kill(studio.pid, SIGTERM);
    int code = debugtest::Finish(studio, 60);
    studio = Child();
    return code;
  }
  std::string Setting(const std::string& name) {
    return dbtest::Cli(settings, "SELECT value FROM property WHERE name='~cmn\\" + name + "';");
  }
  bool AwaitSetting(const std::string& name, const std::string& value) {
    return Await([&] { return Setting(name) == value + "\n"; });
  }

  // Opens the drop-down of the bar's word and answers its window.
  Box OpenDropDown(size_t word) {
    Box popup;
    Click(main.x + 4 + (bar[word].first + bar[word].second) / 2, main.y + 34);
    EXPECT_TRUE(AwaitPopup(main, &popup));
    return popup;
  }
  // The rows of enabled items in the popup (their vertical middles), once
  // it is drawn: a popup shows black before its rows are painted (one dark
  // run taller than any line of text), so the rows are those that two
  // screenshots in a row agree on, with no run taller than a line.
  std::vector<int> EnabledRows(const Box& popup) {
    constexpr int kLine = 24;
    std::vector<int> rows, last;
    Await([&] {
      last = std::move(rows);
      rows.clear();
      bool painted = true;
      for (const auto& run : DarkRuns(x, Box{popup.x + 10, popup.y + 2, popup.w - 20, popup.h - 4}, true, 3)) {
        painted = painted && run.second - run.first < kLine;
        rows.push_back(popup.y + 2 + (run.first + run.second) / 2);
      }
      return painted && !rows.empty() && rows == last;
    });
    return rows;
  }

  // Right-clicks the row and clicks the one button of the popup that opens
  // where the pointer is.
  void ChooseInToolbarPopup(int x, int y) {
    Click(x, y, 3);
    Box choice;
    ASSERT_TRUE(Await([&] {
      for (const auto& [id, b] : StudioWindows())
        if (b.x == x && b.y == y) {
          choice = b;
          return true;
        }
      return false;
    }));
    Click(choice.x + choice.w / 2, choice.y + choice.h / 2);
  }
  // A copy of the example, written before applications named their device,
  // opened as a second studio hands it over: the fix report comes first
  // (accepted) and the application opens changed. Answers the copy's path.
  std::string OpenCopy(const std::string& example = "swatches/swatches.xml", const std::string& name = "Swatches") {
    std::string path = root + "/" + std::filesystem::path(example).filename().string();
    studiotest::CopyWithoutDevice(MORVANE_ROOT_DIR "/examples/" + example, path);
    Start();
    Child second = debugtest::Spawn({MORVANE_STUDIO, path});
    EXPECT_EQ(debugtest::Finish(second, 60), 0) << second.output;
    EXPECT_TRUE(Await([] {
      return !XServer::Output("xdotool search --onlyvisible --name '^Application Fix Report$' 2>/dev/null").empty();
    }));
    EXPECT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Application Fix Report$")));
    XServer::Run({"xdotool", "key", "Return"});
    std::string caption = "Morvane Studio - " + name + "* - " + path + "\n";
    EXPECT_TRUE(Await([&] { return XServer::Output("xdotool getwindowname " + mainId) == caption; }));
    return path;
  }
  static std::string Tail(const std::string& text) {
    return text.substr(text.find("\n", text.find("<app-Application")));
  }
  // Presses on the tree item, moves past the drag threshold in steps and
  // releases over the lower half of the target item, right of its text:
  // into the target (as fast as xdotool sends it: each step is read where
  // it was made).
  static void DragIntoTreeItem(const Box& item, const Box& target) {
    int x = item.x + 55, y = item.y + item.h / 2, toX = target.x + target.w - 20, toY = target.y + target.h * 3 / 4;
    std::vector<std::string> drag{"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
    for (int step = 1; step <= 3; ++step)
      drag.insert(drag.end(), {"mousemove", std::to_string(x + (toX - x) * step / 3),
                               std::to_string(y + (toY - y) * step / 3)});
    drag.insert(drag.end(), {"mouseup", "1"});
    XServer::Run(drag);
  }
  // A click elsewhere closes the drop-down.
  void CloseDropDown() {
    Click(main.x + main.w - 60, main.y + main.h - 60);
    EXPECT_TRUE(AwaitNoPopup());
  }

  XServer x;
  studiotest::Home home{"menus"};
  const std::string &root = home.root, &settings = home.settings;
  std::string mainId, rectsFile;
  std::unique_ptr<uitest::ScopedEnv> rectsEnv;
  Child studio;
  Box main;
  std::vector<std::pair<int, int>> bar;
};

constexpr const char* kOpenShowTool = "618B7DDC2FC857CCACE279B242A02CA2\\showtool";

TEST_F(StudioMenus, ShortDropDownsAre150WideAndTheToolbarChoiceIsKeptUnderTheItemsIdentity) {
  Start();
  // File: every caption is short, so the rows take the least width, 150
  // pixels, inside the popup's 2-pixel margins and its 1-pixel frame.
  Box file = OpenDropDown(0);
  EXPECT_EQ(file.w, 150 + 2 * 2 + 2 * 1);
  int word = main.x + 4 + bar[0].first;
  EXPECT_TRUE(file.x <= word && word - file.x < 10) << "below its button, left edges aligned";
  EXPECT_GT(file.y, main.y + 34);
  // New, Open and Exit are enabled with nothing open; Open is the second.
  std::vector<int> rows = EnabledRows(file);
  ASSERT_EQ(rows.size(), 3u);

  // A default toolbar item that was never stored offers to be added;
  // once stored as shown it offers removal, and removal stores false.
  ChooseInToolbarPopup(file.x + 40, rows[1]);
  EXPECT_TRUE(AwaitSetting(kOpenShowTool, "true"));
  CloseDropDown();
  file = OpenDropDown(0);
  ChooseInToolbarPopup(file.x + 40, rows[1]);
  EXPECT_TRUE(AwaitSetting(kOpenShowTool, "false"));
  CloseDropDown();
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, AViewToggleIsKeptAcrossARestart) {
  Start();
  // View: Go To, Toolbar and the panel toggles are enabled; Properties is not.
  Box view = OpenDropDown(3);
  EXPECT_GT(view.w, 150 + 6) << "a long caption widens every row";
  std::vector<int> rows = EnabledRows(view);
  ASSERT_EQ(rows.size(), 12u);
  Click(view.x + 40, rows[2]);  // Project Panel
  EXPECT_TRUE(AwaitSetting("menutoggle/ProjectPanel", "true"));
  EXPECT_TRUE(AwaitNoPopup()) << "a click on a row closes its drop-down";
  // File > Exit, the last row, ends the studio as a user does.
  Box file = OpenDropDown(0);
  std::vector<int> fileRows = EnabledRows(file);
  ASSERT_EQ(fileRows.size(), 3u) << "New, Open and Exit";
  Click(file.x + 40, fileRows.back());
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
  studio = Child();

  // The next studio starts with the toggle on: a click turns it off.
  Start();
  view = OpenDropDown(3);
  Click(view.x + 40, rows[2]);
  EXPECT_TRUE(AwaitSetting("menutoggle/ProjectPanel", "false"));
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, EscapeClosesTheOpenDropDownSoTheNextClickReachesTheBar) {
  Start();
  for (const char* button : {"frmMain FileMenu", "frmMain InsertMenu"}) {
    SCOPED_TRACE(button);
    Box at, popup;
    ASSERT_TRUE(RectOf(rectsFile, button, &at)) << dbtest::ReadFile(rectsFile);
    Click(at.x + at.w / 2, at.y + at.h / 2);
    ASSERT_TRUE(AwaitPopup(main, &popup));
    // The keys go to the main window while the drop-down is open.
    XServer::Run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(AwaitNoPopup()) << "Escape leaves the drop-down open";
  }
  // With no drop-down open, Escape changes nothing; a drop-down opened
  // afterwards still closes on a click elsewhere.
  XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(StudioWindows().size(), 1u);
  OpenDropDown(0);
  CloseDropDown();
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, CtrlSSavesTheOpenApplicationThroughItsAccelerator) {
  std::string path = OpenCopy();
  XServer::Run({"xdotool", "windowfocus", "--sync", mainId, "key", "ctrl+s"});
  std::string caption = "Morvane Studio - Swatches - " + path + "\n";
  EXPECT_TRUE(Await([&] { return XServer::Output("xdotool getwindowname " + mainId) == caption; }));
  // The saved text names the desktop device on the application; below that
  // line it is what the studio writes for the example.
  std::string saved = dbtest::ReadFile(path);
  EXPECT_NE(saved.find("deviceGUID=\"5BFEC0960ECC4DDE972BF070A5131D59\""), std::string::npos);
  EXPECT_EQ(Tail(saved), Tail(dbtest::ReadFile(MORVANE_TEST_DATA "/studio/commands/data/swatches_saved.xml")));
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, TextPastedFromAnotherProgramKeepsEveryCharacterAndTextThatIsNotXmlIsRefused) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  std::string path = OpenCopy();
  // Another program owns the clipboard: Ctrl+V inserts its fragment into
  // the application, and Ctrl+S writes it.
  const std::string folder = "<app-Folder Name=\"Dossier\" Description=\"Größe — 中文 ✓ 😀\"";
  XServer::Output("printf '%s' '<MorvaneDocument>" + folder +
                  "/></MorvaneDocument>' | xclip -selection clipboard -i >/dev/null 2>&1");
  XServer::Run({"xdotool", "windowfocus", "--sync", mainId, "key", "ctrl+v", "key", "ctrl+s"});
  std::string caption = "Morvane Studio - Swatches - " + path + "\n";
  EXPECT_TRUE(Await([&] { return XServer::Output("xdotool getwindowname " + mainId) == caption; }));
  EXPECT_NE(dbtest::ReadFile(path).find(folder), std::string::npos) << dbtest::ReadFile(path);

  // Text that is no XML: the parser's message in the error box.
  XServer::Output("printf 'not <xml' | xclip -selection clipboard -i >/dev/null 2>&1");
  XServer::Run({"xdotool", "windowfocus", "--sync", mainId, "key", "ctrl+v"});
  auto errorBox = [] {
    return XServer::Output("xdotool search --onlyvisible --name '^Morvane Error$' 2>/dev/null");
  };
  ASSERT_TRUE(Await([&] { return !errorBox().empty(); }));
  XServer::Run({"xdotool", "key", "Return"});
  EXPECT_TRUE(Await([&] { return errorBox().empty(); }));
  EXPECT_EQ(Stop(), 0) << studio.output;
}

// Every GUID value that the original text does not hold made "*".
std::string MaskNewGuids(const std::string& text, const std::string& original) {
  std::string out = text;
  for (size_t at = out.find("GUID=\""); at != std::string::npos; at = out.find("GUID=\"", at + 1)) {
    size_t end = out.find('"', at + 6);
    std::string value = out.substr(at + 6, end - at - 6);
    if (original.find("\"" + value + "\"") == std::string::npos)
      out.replace(at + 6, end - at - 6, "*");
  }
  return out;
}

TEST_F(StudioMenus, AScriptModulePastedUndoneAndRedoneIsSavedAndRunsWithTheApplication) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  const std::string& rects = rectsFile;
  std::string path = OpenCopy("tally/tally.xml", "Tally");
  XServer::Output("xclip -selection clipboard -i '" MORVANE_TEST_DATA "/studio/commands/data/tally_fragment.xml' >/dev/null 2>&1");
  // The keys go to the project tree, with its application selected (an open
  // page's editor keeps the edit keys for itself).
  Box app;
  ASSERT_TRUE(Await([&] { return RectOf(rects, "frmMain tvDoc[Tally*]", &app); })) << dbtest::ReadFile(rects);
  Click(app.x + app.w / 2, app.y + app.h / 2);
  for (const char* key : {"ctrl+v", "ctrl+z", "ctrl+y"})
    XServer::Run({"xdotool", "windowfocus", "--sync", mainId, "key", key});
  // The pasted module's item is back; Ctrl+S from the tree (a script's
  // page keeps its own keys).
  Box item, top;
  ASSERT_TRUE(Await([&] { return RectOf(rects, "frmMain tvDoc[Greeting]", &item); })) << dbtest::ReadFile(rects);
  ASSERT_TRUE(RectOf(rects, "frmMain tvDoc[Tally*]", &top));
  // Away from the first click's place: a double click opens the options.
  Click(top.x + 20, top.y + top.h / 2);
  XServer::Run({"xdotool", "key", "ctrl+s"});
  std::string caption = "Morvane Studio - Tally - " + path + "\n";
  EXPECT_TRUE(Await([&] { return XServer::Output("xdotool getwindowname " + mainId) == caption; }));
  EXPECT_EQ(Stop(), 0) << studio.output;

  // The saved application runs with the pasted module.
  int status = -1;
  std::string out = dbtest::RunCommand("printf '3\\n4\\n' | MORVANE_DISPLAY=headless '" MORVANE_LOADER "' '" + path +
                                           "' 2>&1",
                                       &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("pasted module: ready"), std::string::npos) << out;
  EXPECT_NE(out.find("count 2 total 7"), std::string::npos) << out;
}

TEST_F(StudioMenus, CtrlCInALineEditorCopiesItsTextAndInTheTreeTheSelectedNode) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  const std::string& rects = rectsFile;
  OpenCopy();
  auto click = [&](const std::string& name) {
    Box b;
    ASSERT_TRUE(Await([&] { return RectOf(rects, name, &b); })) << name;
    Click(b.x + b.w / 2, b.y + b.h / 2);
  };
  auto clipboard = [] { return XServer::Output("xclip -selection clipboard -o 2>/dev/null"); };
  // View > Immediate Panel, then text typed into its editor and copied.
  ASSERT_TRUE(XServer::PutOnKeyboard(U"\u00e9\u00f6"));
  click("frmMain ViewMenu");
  click(" \"Immediate Panel\"");
  click("frmMain immediate");
  XServer::Run({"xdotool", "type", "héllo wörld"});
  XServer::Run({"xdotool", "key", "shift+Home", "key", "ctrl+c"});
  EXPECT_TRUE(Await([&] { return clipboard() == "héllo wörld"; })) << clipboard();
  // The same keys with the tree's item focused copy the node.
  click("frmMain tvDoc[frmSwatches \"Swatches\"]");
  XServer::Run({"xdotool", "key", "ctrl+c"});
  EXPECT_TRUE(Await([&] { return clipboard().find("<ui-Form Name=\"frmSwatches\"") != std::string::npos; }));
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, RemovingOpenFromTheToolbarRebuildsTheToolbarWithoutIt) {
  const std::string& rects = rectsFile;
  OpenCopy();  // the design panels show the toolbar
  // The toolbar's buttons show pictures: the file names them by tooltip.
  Box open, choice;
  ASSERT_TRUE(Await([&] { return RectOf(rects, "frmMain \"Open (CTRL+O)\"", &open); }));
  Click(open.x + open.w / 2, open.y + open.h / 2, 3);
  ASSERT_TRUE(Await([&] { return RectOf(rects, " \"Remove from toolbar\"", &choice); }));
  Click(choice.x + choice.w / 2, choice.y + choice.h / 2);
  EXPECT_TRUE(AwaitSetting(kOpenShowTool, "false"));
  EXPECT_TRUE(Await([&] { return !RectOf(rects, "frmMain \"Open (CTRL+O)\"", &open); }));
  Box close;
  EXPECT_TRUE(RectOf(rects, "frmMain \"Close\"", &close)) << "the rest of the File section stays";
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, ATreeItemDraggedOntoAFormMovesThereKeepingItsIdentity) {
  const std::string& rects = rectsFile;
  std::string path = OpenCopy();
  Box seed, form, top;
  ASSERT_TRUE(Await([&] { return RectOf(rects, "frmMain tvDoc[seed]", &seed); }));
  ASSERT_TRUE(RectOf(rects, "frmMain tvDoc[frmSwatches \"Swatches\"]", &form));
  // The item selected first: its script page opens (and takes the focus)
  // before the drag starts.
  Click(seed.x + seed.w / 2, seed.y + seed.h / 2);
  Box editor;
  ASSERT_TRUE(Await([&] { return RectOf(rects, "frmMain edit", &editor); })) << dbtest::ReadFile(rects);
  // Dragged onto the form's item: into the form.
  DragIntoTreeItem(seed, form);
  // The moved item stays selected at its new place: its page is still shown,
  // and the page's path now runs through the form.
  Box pathForm, pathSeed, moved;
  EXPECT_TRUE(Await([&] {
    return RectOf(rects, "frmMain \"frmSwatches\"", &pathForm) && RectOf(rects, "frmMain \"seed\"", &pathSeed) &&
           pathForm.x < pathSeed.x && RectOf(rects, "frmMain tvDoc[seed]", &moved) &&
           RectOf(rects, "frmMain tvDoc[frmSwatches \"Swatches\"]", &form) && moved.y > form.y;
  })) << dbtest::ReadFile(rects);
  EXPECT_TRUE(RectOf(rects, "frmMain edit", &editor));
  ASSERT_TRUE(Await([&] { return RectOf(rects, "frmMain tvDoc[Swatches*]", &top); })) << dbtest::ReadFile(rects);
  Click(top.x + top.w / 2, top.y + top.h / 2);
  XServer::Run({"xdotool", "key", "ctrl+s"});
  std::string caption = "Morvane Studio - Swatches - " + path + "\n";
  EXPECT_TRUE(Await([&] { return XServer::Output("xdotool getwindowname " + mainId) == caption; }));
  std::string saved = dbtest::ReadFile(path);
  size_t formAt = saved.find("<ui-Form Name=\"frmSwatches\"");
  size_t seedAt = saved.find("<app-ScriptModule Name=\"seed\" GUID=\"3C5E7A9B1D2F4E6081A3C5E7F9B1D308\"");
  EXPECT_NE(seedAt, std::string::npos) << saved;
  EXPECT_LT(formAt, seedAt);
  EXPECT_LT(seedAt, saved.find("<app-ScriptModule Name=\"code\"")) << "the form's first child";
  EXPECT_EQ(Stop(), 0) << studio.output;
}

TEST_F(StudioMenus, AnEditingSessionOnTheSwatchesExampleSavesTheExpectedDocument) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  const std::string& rects = rectsFile;
  std::string path = OpenCopy();
  std::string original = dbtest::ReadFile(path);
  auto await = [&](const std::string& name, Box* box) { return Await([&] { return RectOf(rects, name, box); }); };
  auto gone = [&](const std::string& name) {
    Box b;
    return Await([&] { return !RectOf(rects, name, &b); });
  };
  // Two presses on one spot within the double-click time are a double click
  // (a tree item's double click shows its properties and gives them the
  // keys): a second click on the element clicked last lands a little aside.
  int lastX = -1, lastY = -1;
  auto click = [&](const std::string& name) {
    Box b;
    ASSERT_TRUE(await(name, &b)) << name << "\n" << dbtest::ReadFile(rects);
    int x = b.x + b.w / 2, y = b.y + b.h / 2;
    if (std::abs(x - lastX) < 8 && std::abs(y - lastY) < 8)
      x += x - lastX >= 0 ? 10 : -10;
    Click(x, y);
    lastX = x;
    lastY = y;
  };
  // Every popup has closed (the design surface's marks are top-level windows
  // too, so they are told apart by name: popups have none).
  auto noPopup = [&] {
    return Await([&] {
      std::string text = dbtest::ReadFile(rects);
      return !text.empty() && text[0] != ' ' && text.find("\n ") == std::string::npos;
    });
  };
  auto keys = [&](const char* combination) {
    XServer::Run({"xdotool", "windowfocus", "--sync", mainId, "key", combination});
  };
  const std::string form = "frmMain tvDoc[frmSwatches \"Swatches\"]", copy = "frmMain tvDoc[frmSwatches1 \"Swatches\"]";

  // Ctrl+C on the form's tree item puts the form on the clipboard as a
  // fragment that other programs read; Ctrl+V adds a copy with a new name.
  click(form);
  keys("ctrl+c");
  std::string clip;
  EXPECT_TRUE(Await([&] {
    clip = XServer::Output("xclip -selection clipboard -o 2>/dev/null");
    return clip.find("<MorvaneDocument>") != std::string::npos;
  })) << clip;
  EXPECT_NE(clip.find("<ui-Form Name=\"frmSwatches\""), std::string::npos);
  keys("ctrl+v");
  Box row;
  ASSERT_TRUE(await(copy, &row));
  // Delete takes the selected form away (the paste showed its copy on the
  // design page: once that shows, the original is selected again); Ctrl+Z
  // brings it back, Ctrl+Y takes it again.
  Box page;
  ASSERT_TRUE(await("frmSwatches1 frmSwatches1", &page)) << dbtest::ReadFile(rects);
  click(form);
  keys("Delete");
  EXPECT_TRUE(gone(form));
  keys("ctrl+z");
  EXPECT_TRUE(await(form, &row));
  keys("ctrl+y");
  EXPECT_TRUE(gone(form));

  // Edit > Move > Move Up puts the copy before the script module "seed".
  click(copy);
  click("frmMain EditMenu");
  click(" \"Move\"");
  click(" \"Move Up\"");
  ASSERT_TRUE(noPopup());
  Box seed;
  ASSERT_TRUE(await("frmMain tvDoc[seed]", &seed));
  EXPECT_TRUE(Await([&] { return RectOf(rects, copy, &row) && row.y < seed.y; }));

  // Insert > Grid and the toolbox's push button add to the selected form.
  click(copy);
  click("frmMain InsertMenu");
  click(" \"Grid\"");
  ASSERT_TRUE(noPopup());
  ASSERT_TRUE(await("frmMain tvDoc[grd1]", &row)) << dbtest::ReadFile(rects);
  // The form selected again (its own properties show) before the button.
  click(copy);
  ASSERT_TRUE(await("frmMain Properties[canMaximize]", &row)) << dbtest::ReadFile(rects);
  click("frmMain btnInsUiPushButton");
  // The script module, selected (its page shows), then dragged onto the
  // copy's item, moves into the copy.
  ASSERT_TRUE(await("frmMain tvDoc[pb1]", &row)) << dbtest::ReadFile(rects);
  click("frmMain tvDoc[seed]");
  Box editor, target;
  ASSERT_TRUE(await("frmMain edit", &editor)) << dbtest::ReadFile(rects);
  ASSERT_TRUE(await("frmMain tvDoc[seed]", &seed));
  ASSERT_TRUE(await(copy, &target));
  DragIntoTreeItem(seed, target);
  // The moved module stays selected: its page's path runs through the copy.
  Box pathForm, pathSeed;
  EXPECT_TRUE(Await([&] {
    return RectOf(rects, "frmMain \"frmSwatches1\"", &pathForm) && RectOf(rects, "frmMain \"seed\"", &pathSeed) &&
           pathForm.x < pathSeed.x;
  })) << dbtest::ReadFile(rects);
  keys("ctrl+s");
  std::string caption = "Morvane Studio - Swatches - " + path + "\n";
  EXPECT_TRUE(Await([&] { return XServer::Output("xdotool getwindowname " + mainId) == caption; }));
  std::string expected = dbtest::ReadFile(MORVANE_TEST_DATA "/studio/commands/data/swatches_edited.xml");
  EXPECT_EQ(MaskNewGuids(dbtest::ReadFile(path), original), MaskNewGuids(expected, original));
  EXPECT_EQ(Stop(), 0) << studio.output;
}


}  // namespace
