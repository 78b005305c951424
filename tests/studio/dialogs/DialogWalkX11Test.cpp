// The studio's dialogs as a user meets them: the studio program on walk.mvx
// under a private X server, each dialog opened the way a user opens it (by
// the names the element rectangle file gives), then looked at: shown
// centred on the main window, wholly on the screen, and closed by Escape.
// One table, one studio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "MyServer.h"
#include "StudioSession.h"
#include "XServer.h"
#include "platform/deploy/Locator.h"
#include "system/DT_Registry.h"
#include "values/DT_DateTime.h"

#include "Shell.h"
namespace {

using studiotest::ReadAll;

// The geometry of a window as xdotool reads it (the frame the studio draws
// itself is part of the window: no window manager runs).
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
};

Geometry GeometryOf(const std::string& id) {
  std::istringstream lines(uitest::XServer::Output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  Geometry g;
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    int value = atoi(line.c_str() + eq + 1);
    std::string key = line.substr(0, eq);
    if (key == "X") g.x = value;
    else if (key == "Y") g.y = value;
    else if (key == "WIDTH") g.width = value;
    else if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// One step of the way to a dialog: a click in the middle of an element
// (of a form, or of any, as a menu's drop-down), a double click, a
// click near the top left corner (a group's caption), or the editor
// button ("...") of a property row: the row's name clicked, then the right
// end of its value (the element named); or text typed and
// Return, or a key pressed (the name), or a wait for a window (the name
// its title's pattern) that is then given the keyboard. A step with `unless`
// is taken only while that element does not show (a panel's button in the
// panel bar, which hides the panel again when clicked twice).
struct Step {
  enum Kind { Click, DoubleClick, Caption, Editor, Type, Key, Window } kind;
  const char* form;
  const char* name;
  const char* unless = nullptr;
};
Step C(const char* form, const char* name) { return {Step::Click, form, name}; }
Step Menu(const char* item) { return {Step::Click, "", item}; }
Step Editor(const char* property) { return {Step::Editor, "frmMain", property}; }

// A dialog of the walk: its window title (a pattern) and the steps, in
// order, that open it. A dialog that follows a choice made in another
// (`answers`) takes Escape as its No: the choice stays, and the document
// bears the change.
struct DialogCase {
  const char* title;
  std::vector<Step> steps;
  bool answers = false;
};

const Step kApp = C("frmMain", "tvDoc[Greet]");
const Step kForm = C("frmMain", "tvDoc[frmOther \"Other\"]");
const Step kDb = C("frmMain", "tvDoc[dbShop]");
const Step kOrders = {Step::Caption, "frmMain", "\"Orders\""};
const Step kViewMenu = C("frmMain", "ViewMenu");
const Step kDbMenu = C("frmMain", "DatabaseMenu");

const Step kGetStarted = C("frmMain", "\"Get Started\"");

const DialogCase kDialogs[] = {
    {"Application Options", {kApp, C("frmMain", "pbSettings")}},
    {"Morvane Form Wizard", {kApp, C("frmMain", "btnInsUiForm")}},
    {"Morvane Database Wizard", {kApp, C("frmMain", "btnInsDbDatabase")}},
    {"SOAP Client Wizard", {kApp, C("frmMain", "btnInsCommSOAPClient")}},
    {"Deployment Properties", {kApp, C("frmMain", "btnInsAppDeployment")}},
    {"Quick Overview", {C("frmMain", "HelpMenu"), Menu("\"Quick Overview\"")}},
    {"Set Grid Size", {kForm, C("frmMain", "FormMenu"), Menu("\"Set grid size\"")}},
    {"Add Custom Property", {kForm, C("frmMain", "pbNewProperty")}},
    {"Page Filter",
     {kForm, {Step::Click, "frmMain", "\"Displays the form page filters the current selection.\"", "pbNewFilter"},
      C("frmMain", "pbNewFilter")}},
    {"Windows COM Object Wizard", {kForm, C("frmMain", "btnInsertCOMControl")}},
    // The property sheet's editors: a font, a text.
    {"Choose Font", {kForm, Editor("Properties[font]")}},
    {"Edit text for frmOther\\.caption", {kForm, Editor("Properties[caption]")}},
    {"Database Properties", {kDb, kViewMenu, Menu("\"Properties\"")}},
    {"Database Table Properties", {kDb, kOrders, kViewMenu, Menu("\"Properties\"")}},
    {"Database Column Properties", {kDb, {Step::DoubleClick, "frmMain", "[Customer]"}}},
    {"Database Index Properties",
     {kDb, C("frmMain", "[Customer]"), C("frmMain", "tvDoc[ixCustomer]"), kViewMenu, Menu("\"Properties\"")}},
    {"Connect Results", {C("frmMain", "tvDoc[db-Database]"), kDbMenu, Menu("\"Connect\"")}},
    {"Edit Table", {kDb, kOrders, C("frmMain", "\"Edit table data\"")}},
    // A file inside the application's folder chosen for the database's
    // path (the file dialog opens on the file it has) offers the path
    // relative to it.
    {"Relative Path Found", {kDb, Editor("Properties[path]"), {Step::Window, "", "Open"}, {Step::Key, "", "Return"}},
     true},
    // Without an update server the dialog says so.
    {"Check for Update", {C("frmMain", "HelpMenu"), Menu("\"Check for Updates\"")}},
    // Closing the studio with a change made asks which files to save;
    // Escape keeps the studio open and writes nothing.
    {"Save Multiple Files",
     {kForm, C("frmMain", "Properties[caption]"), {Step::Key, "", "End"},
      {Step::Type, "", "2"}, {Step::Key, "", "alt+F4"}}},
    {"New Device Application", {kGetStarted, C("frmMain", "pbNewPDAApp")}},
};

// A box or picker asked for from a dialog (or from the main window while
// the form designer shows its marks): the dialog it is asked from (none:
// the main window), the steps that ask for it, and its title.
struct NestedCase {
  DialogCase from;
  std::vector<Step> steps;
  const char* title;
};

const NestedCase kNested[] = {
    {{"Database Properties", {kDb, kViewMenu, Menu("\"Properties\"")}}, {C("frmDBOptions", "pbPath")}, "Open"},
    {{"Morvane Database Wizard", {kApp, C("frmMain", "btnInsDbDatabase")}},
     {C("frmDBWiz", "pbNext"), C("frmDBWiz", "pbNext"), C("frmDBWiz", "pbPtyPath")},
     "Select Morvane Database"},
    {{"Choose Font", {kForm, Editor("Properties[font]")}}, {C("frmFontDialog", "pbColorZoom")}, "Colour"},
    {{"", {}}, {kForm, C("frmMain", "FileMenu"), Menu("\"Save As\"")}, "Save Application File"},
};

class DialogWalk : public studiotest::UserSession {
protected:
  DialogWalk() : UserSession("dialogwalk") {}
  void SetUp() override {
    Open(MORVANE_TEST_DATA "/studio/dialogs/data/walk.mvx", "walk.mvx");
    // The database that cannot connect: a text file.
    if (!IsSkipped())
      std::ofstream(root + "/notes.txt") << "not a database\n";
  }
  void TearDown() override {
    if (peer.pid > 0) {
      kill(peer.pid, SIGTERM);
      debugtest::Finish(peer, 60);
    }
    UserSession::TearDown();
  }

  // The id of the visible window whose whole title matches, once it shows
  // (or, gone, "gone" once none does); "" when that never happened.
  static std::string Window(const std::string& title, bool gone = false, double seconds = 30) {
    std::string id;
    bool done = uitest::Await(
        [&] {
          id = uitest::WindowNamed("^" + title + "$");
          return id.empty() == gone;
        },
        seconds);
    return !done ? "" : gone ? "gone" : id;
  }
  // The property sheet's row, scrolled (by wheel notches over the sheet)
  // until it shows whole; empty when it never did.
  Rect ShowRow(const std::string& row) {
    const Rect sheet = Await("frmMain", "Properties");
    auto whole = [&] {
      Rect r = Line("frmMain", row);
      return !r.Empty() && r.y >= sheet.y && r.y + r.height <= sheet.y + sheet.height;
    };
    auto wheel = [&](const char* button, const char* times) {
      const std::string before = ReadAll(rects);
      Xdo({"mousemove", std::to_string(sheet.x + sheet.width / 2), std::to_string(sheet.y + sheet.height / 2),
           "click", "--repeat", times, "--delay", "5", button});
      return uitest::Await([&] { return ReadAll(rects) != before; }, 5);
    };
    if (!sheet.Empty() && !whole()) {
      wheel("4", "80");  // up to the first row
      for (int notch = 0; notch < 60 && !whole() && wheel("5", "1"); ++notch) {
      }
    }
    return whole() ? Await("frmMain", row) : Rect{};
  }
  bool Take(const Step& step) {
    if (step.unless && !Line(step.form, step.unless).Empty())
      return true;
    if (step.kind == Step::Window) {
      std::string id = Window(step.name);
      return !id.empty() && uitest::AwaitFocus(id);
    }
    if (step.kind == Step::Type || step.kind == Step::Key) {
      if (step.kind == Step::Type)
        Xdo({"type", "--delay", "30", step.name});
      Xdo({"key", "--clearmodifiers", step.kind == Step::Type ? "Return" : step.name});
      return true;
    }
    Rect r = step.kind == Step::Editor ? ShowRow(step.name) : Await(step.form, step.name);
    if (r.Empty())
      return false;
    int px = r.x + r.width / 2, py = r.y + r.height / 2;
    if (step.kind == Step::Caption) {
      px = r.x + std::min(20, r.width / 2), py = r.y + 6;
    } else if (step.kind == Step::Editor) {
      // The row selected by its name; its button is clicked where the row
      // is once the sheet holds still again.
      Xdo({"mousemove", std::to_string(r.x - 40), std::to_string(py)});
      Xdo({"click", "1"});
      r = ShowRow(step.name);
      if (r.Empty())
        return false;
      px = r.x + r.width - 6, py = r.y + r.height / 2;
    }
    Xdo({"mousemove", std::to_string(px), std::to_string(py)});
    Xdo({"click", "--repeat", step.kind == Step::DoubleClick ? "2" : "1", "--delay", "80", "1"});
    return true;
  }
  // Looks at a dialog once it is placed: centred on the window around it,
  // wholly on the screen, and given the keyboard.
  static void LookAt(const std::string& id, const Geometry& around) {
    // Placed once shown: wait until it holds still.
    Geometry g;
    uitest::Await([&] {
      Geometry now = GeometryOf(id);
      bool still = now.x == g.x && now.y == g.y && now.width == g.width && now.height == g.height;
      g = now;
      return still && g.width > 0;
    });
    EXPECT_NEAR(g.CentreX(), around.CentreX(), 2) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_NEAR(g.CentreY(), around.CentreY(), 2) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1280);
    EXPECT_LE(g.y + g.height, 1024);
    ASSERT_TRUE(uitest::AwaitFocus(id));
  }
  // The mark windows of the design page (the studio's windows without a
  // name), counted above and below the dialog in the screen's stacking
  // order (xwininfo lists it top first, naming windows by hexadecimal ids),
  // and where they are.
  struct Marks {
    bool dialogSeen = false;
    int above = 0, below = 0;
    std::string where;
    std::string insertion;  // the insertion mark's window
  };
  static Marks MarksAround(const std::string& dialog) {
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lx", strtoul(dialog.c_str(), nullptr, 10));
    std::istringstream lines(uitest::XServer::Output("xwininfo -root -children 2>/dev/null"));
    Marks marks;
    // A handle is 7 x 7, the insertion mark 3 pixels wide or high.
    static const std::regex kMark(R"(\(has no name\).*  (7x7|3x[0-9]+|[0-9]+x3)\+)");
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string id;
      words >> id;
      std::smatch found;
      if (id == hex) {
        marks.dialogSeen = true;
      } else if (std::regex_search(line, found, kMark)) {
        ++(marks.dialogSeen ? marks.below : marks.above);
        marks.where += found[1].str() + " ";
        if (found[1].str() != "7x7")
          marks.insertion = id;
      }
    }
    return marks;
  }
  // The visible windows above this one in the screen's stacking order whose
  // rectangles overlap it (a window that covers part of it), as xwininfo
  // names them; whether it was found at all.
  static bool CoveredBy(const std::string& window, std::string* covering) {
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lx", strtoul(window.c_str(), nullptr, 10));
    std::istringstream lines(uitest::XServer::Output("xwininfo -root -children 2>/dev/null"));
    static const std::regex kGeometry(R"(  ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+))");
    struct Placed {
      std::string id, line;
      int x, y, w, h;
    };
    std::vector<Placed> above;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string id;
      words >> id;
      std::smatch g;
      if (id.compare(0, 2, "0x") != 0 || !std::regex_search(line, g, kGeometry))
        continue;
      Placed p{id, line, atoi(g[3].str().c_str()), atoi(g[4].str().c_str()), atoi(g[1].str().c_str()),
               atoi(g[2].str().c_str())};
      if (id != hex) {
        above.push_back(p);
        continue;
      }
      covering->clear();
      for (const Placed& a : above) {
        bool overlaps = a.x < p.x + p.w && p.x < a.x + a.w && a.y < p.y + p.h && p.y < a.y + a.h;
        if (overlaps && uitest::XServer::Output("xwininfo -id " + a.id + " 2>/dev/null").find("IsViewable") !=
                            std::string::npos)
          *covering += a.line + "\n";
      }
      return true;
    }
    return false;
  }
  // Looks at a dialog that shows over the main window (LookAt, and no mark
  // of the form designer over it), then closes it with Escape: gone, and no
  // new mark of a change in the main window's title, unless the dialog
  // answers a choice (see DialogCase).
  static void Visit(const std::string& id, const std::string& title, const std::string& main, const Geometry& around,
                    bool answers = false) {
    const std::string named = uitest::XServer::Output("xdotool getwindowname " + main);
    LookAt(id, around);
    EXPECT_EQ(MarksAround(id).above, 0) << MarksAround(id).where;
    uitest::XServer::Run({"xdotool", "key", "Escape"});
    // A dialog left open would hold every later one.
    ASSERT_EQ(Window(title, true), "gone");
    // The mark of a change follows the document's name in the title.
    const std::string after = uitest::XServer::Output("xdotool getwindowname " + main);
    EXPECT_EQ(after.find("* - ") != std::string::npos, answers || named.find("* - ") != std::string::npos)
        << named << after;
  }
  // Takes the steps until the dialog shows (a click as a page is still
  // being built can land on nothing; Escape then closes what a missed
  // step left open): its window id, or "".
  std::string OpenDialog(const DialogCase& dialog) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      bool taken = true;
      for (const Step& step : dialog.steps)
        taken = taken && Take(step);
      std::string id = Window(dialog.title, false, taken ? 20 : 1);
      if (!id.empty())
        return id;
      Xdo({"key", "Escape"});
    }
    return "";
  }

  // The studio on the document with frmOther's design page shown, its
  // outline drawn.
  void DesignOtherForm() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(Click("frmMain", "tvDoc[frmOther \"Other\"]")) << ReadAll(rects);
    ASSERT_FALSE(Await("frmMain", "DesignOutline").Empty()) << ReadAll(rects);
  }

  // Waits (generously) until the peer has written the text.
  bool PeerSaid(const std::string& text) {
    return uitest::Await([&] {
      debugtest::Collect(peer);
      return peer.output.find(text) != std::string::npos;
    });
  }

  debugtest::Child peer;  // an application or a server the studio meets
};

}  // namespace

TEST_F(DialogWalk, EveryDialogOpensCentredOnTheMainWindowInsideTheScreenAndEscapeClosesIt) {
  if (IsSkipped())
    return;
  const std::string before = ReadAll(document);
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string title = "Morvane Studio - Greet - " + document;
  const std::string main = Window(title);
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "tvDoc[Greet]").Empty()) << ReadAll(rects);
  const Geometry around = GeometryOf(main);
  for (const DialogCase& dialog : kDialogs) {
    SCOPED_TRACE(dialog.title);
    std::string id = OpenDialog(dialog);
    ASSERT_FALSE(id.empty()) << uitest::XServer::Output("xdotool search --onlyvisible --name . getwindowname %@")
                             << ReadAll(rects) << studio.output;
    Visit(id, dialog.title, main, around, dialog.answers);
    if (HasFatalFailure())
      return;
  }
  // Nor was anything written.
  EXPECT_EQ(ReadAll(document), before);
  kill(studio.pid, SIGTERM);
  debugtest::Finish(studio, 60);
}

// Every box or picker asked for from a studio dialog, or from the main
// window over the form designer's marks, shows on top: nothing of the
// program covers it, and it has the keyboard. Escape closes it and then the
// dialog it came from.
TEST_F(DialogWalk, EveryBoxOrPickerOpenedFromADialogShowsOnTopAndEscapeClosesIt) {
  if (IsSkipped())
    return;
  const std::string before = ReadAll(document);
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = Window("Morvane Studio - Greet - " + document);
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "tvDoc[Greet]").Empty()) << ReadAll(rects);
  for (const NestedCase& nested : kNested) {
    SCOPED_TRACE(nested.title);
    std::string from;
    if (*nested.from.title) {
      from = OpenDialog(nested.from);
      ASSERT_FALSE(from.empty()) << ReadAll(rects) << studio.output;
      ASSERT_TRUE(uitest::AwaitFocus(from));
    }
    for (const Step& step : nested.steps)
      ASSERT_TRUE(Take(step)) << ReadAll(rects);
    const std::string box = Window(nested.title);
    ASSERT_FALSE(box.empty()) << uitest::XServer::Output("xdotool search --onlyvisible --name . getwindowname %@");
    std::string covering;
    EXPECT_TRUE(uitest::Await([&] { return CoveredBy(box, &covering) && covering.empty(); })) << covering;
    EXPECT_TRUE(uitest::AwaitFocus(box));
    uitest::XServer::Run({"xdotool", "key", "Escape"});
    ASSERT_EQ(Window(nested.title, true), "gone");
    if (!from.empty()) {
      // The dialog has the keyboard again.
      ASSERT_TRUE(uitest::AwaitFocus(from));
      uitest::XServer::Run({"xdotool", "key", "Escape"});
      ASSERT_EQ(Window(nested.from.title, true), "gone");
    }
  }
  EXPECT_EQ(ReadAll(document), before);
  kill(studio.pid, SIGTERM);
  debugtest::Finish(studio, 60);
}

// A document written before some attributes were renamed opens with the
// fix report, placed like every other dialog; Escape rejects the repairs:
// the application does not open and its file stays as it was.
TEST_F(DialogWalk, TheFixReportOpensCentredAndEscapeLeavesTheFileAsItWas) {
  if (IsSkipped())
    return;
  std::string text = ReadAll(document);
  text.replace(text.find(" defaultForm="), 0, " MultipleInstance=\"Ignore\"");
  std::ofstream(document, std::ios::binary | std::ios::trunc) << text;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = Window("Morvane Studio");
  ASSERT_FALSE(main.empty()) << studio.output;
  const std::string report = Window("Application Fix Report");
  ASSERT_FALSE(report.empty()) << studio.output;
  LookAt(report, GeometryOf(main));
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(Window("Application Fix Report", true), "gone");
  EXPECT_FALSE(Window("Morvane Studio").empty());
  EXPECT_EQ(ReadAll(document), text);
}

// The form designer's marks (handles, the insertion mark) sit below a
// dialog opened over the designed form, also as they are shown again while
// it is up (the insertion mark of the relative layout blinks): every mark
// window comes after the dialog in the screen's stacking order.
TEST_F(DialogWalk, TheDesignersMarksSitBelowADialog) {
  if (IsSkipped())
    return;
  ASSERT_NO_FATAL_FAILURE(DesignOtherForm());
  ASSERT_TRUE(Click("frmMain", "\"Relative Layout\"")) << ReadAll(rects);
  std::string mark;
  ASSERT_TRUE(uitest::Await([&] { return !(mark = MarksAround("0").insertion).empty(); }));
  ASSERT_TRUE(Click("frmMain", "HelpMenu")) << ReadAll(rects);
  ASSERT_TRUE(Click("", "\"Quick Overview\"")) << ReadAll(rects);
  const std::string dialog = Window("Quick Overview");
  ASSERT_FALSE(dialog.empty());
  // The insertion mark blinks: hidden, then shown again with the dialog up.
  auto state = [&] { return uitest::XServer::Output("xwininfo -id " + mark + " 2>/dev/null | grep 'Map State'"); };
  ASSERT_TRUE(uitest::Await([&] { return state().find("IsUnMapped") != std::string::npos; }));
  ASSERT_TRUE(uitest::Await([&] { return state().find("IsViewable") != std::string::npos; }));
  Marks marks = MarksAround(dialog);
  EXPECT_TRUE(marks.dialogSeen);
  EXPECT_GT(marks.below, 0);
  EXPECT_EQ(marks.above, 0) << marks.where;
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(Window("Quick Overview", true), "gone");
}

// Closing the last application while its form's design page shows takes
// the designer's marks (outline and handles) away with the page: none stays
// drawn over the Get Started page that follows.
TEST_F(DialogWalk, ClosingTheLastApplicationLeavesNoDesignerMarkOverGetStarted) {
  if (IsSkipped())
    return;
  ASSERT_NO_FATAL_FAILURE(DesignOtherForm());
  auto shownMarks = [] {
    std::istringstream lines(uitest::XServer::Output("xwininfo -root -children 2>/dev/null"));
    static const std::regex kMark(R"(\(has no name\).*  (7x7|3x[0-9]+|[0-9]+x3)\+)");
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string id;
      words >> id;
      if (std::regex_search(line, kMark) &&
          uitest::XServer::Output("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos)
        shown += line + "\n";
    }
    return shown;
  };
  ASSERT_TRUE(uitest::Await([&] { return !shownMarks().empty(); }));
  // File > Close; a click as the menu is still being built can land on
  // nothing, so it is given again until the application has gone.
  for (int attempt = 0; attempt < 4 && !Line("frmMain", "tvDoc[Greet]").Empty(); ++attempt) {
    if (Line("", "\"Close\"").Empty())
      ASSERT_TRUE(Take(C("frmMain", "FileMenu")));
    ASSERT_TRUE(Take(Menu("\"Close\"")));
    uitest::Await([&] { return Line("frmMain", "tvDoc[Greet]").Empty(); }, 5);
  }
  ASSERT_FALSE(Await("frmMain", "pbNewConsoleApp").Empty()) << ReadAll(rects);
  std::string left;
  EXPECT_TRUE(uitest::Await([&] { return (left = shownMarks()).empty(); })) << left;
  EXPECT_TRUE(Line("frmMain", "DesignOutline").Empty()) << ReadAll(rects);
}

// A note of the Quick Overview (a popup beside the link that opened it)
// closes on Escape and leaves the overview open; Escape then closes that.
TEST_F(DialogWalk, AQuickOverviewNoteClosesOnEscape) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string overview = OpenDialog({"Quick Overview", {C("frmMain", "HelpMenu"), Menu("\"Quick Overview\"")}});
  ASSERT_FALSE(overview.empty()) << ReadAll(rects);
  ASSERT_TRUE(Click("frmOverview", "pbEnvironment")) << ReadAll(rects);
  ASSERT_TRUE(Click("frmOverview", "txtProject")) << ReadAll(rects);
  ASSERT_FALSE(Await("frmOverviewProject", "txtPopupTitle").Empty()) << ReadAll(rects);
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(Gone("frmOverviewProject", "txtPopupTitle")) << ReadAll(rects);
  EXPECT_FALSE(Window("Quick Overview").empty());
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(Window("Quick Overview", true), "gone");
}

// An application started for debugging that the studio does not have open
// asks for a session over the inter-process queue, naming the studio's
// process: the request shows over the main window like every other dialog,
// and Escape refuses the session.
TEST_F(DialogWalk, TheDebugSessionRequestOpensCentredAndEscapeRefusesIt) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = Window("Morvane Studio - Greet - " + document);
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "tvDoc[Greet]").Empty()) << ReadAll(rects);
  peer = debugtest::Spawn({MORVANE_LOADER, MORVANE_ROOT_DIR "/examples/swatches/swatches.xml",
                                           "_debug_mode=clientwait", "_debug_pid=" + std::to_string(studio.pid)});
  ASSERT_GT(peer.pid, 0);
  const std::string request = Window("Debug Session Request");
  ASSERT_FALSE(request.empty()) << studio.output;
  Visit(request, "Debug Session Request", main, GeometryOf(main));
  // Refused, the application stops of itself.
  EXPECT_NE(debugtest::Finish(peer, 60), -1) << peer.output;
}

// Without a tutorial list kept, the Get Started page fetches one from the
// update server (the product key's UpdateServer) each time it shows; while
// the server holds the request the download's dialog shows, and Escape
// cancels the download: the studio closes the connection. At start the
// page is built before the main window shows; the dialog waits for it and,
// like when the page is shown again, is placed like every other.
TEST_F(DialogWalk, TheTutorialDownloadOpensCentredAndEscapeDropsTheConnection) {
  if (IsSkipped())
    return;
  peer = debugtest::Spawn({"/usr/bin/python3", MORVANE_TEST_DATA "/studio/dialogs/held_server.py"});
  ASSERT_GT(peer.pid, 0);
  ASSERT_TRUE(PeerSaid("\n")) << peer.output;
  const std::string server = "http://127.0.0.1:" + std::to_string(atoi(peer.output.c_str()));
  uitest::ScopedEnv registry("MORVANE_REGISTRY_MACHINE", root + "/registry.dat");
  {
    RegistryKey key = RegistryKey::Open(String(u"HKEY_LOCAL_MACHINE\\") + plat::deploy::kProductKey, true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetString(String(u"UpdateServer"), String::FromUtf8(server.c_str())));
  }
  // The weekly update check is not due.
  home.Preset("lastupdatecheck", StringA(DateTime::Now().ToLocaleString()).GetChars());
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string title = "Update Tutorial List";
  std::string download = Window(title);
  ASSERT_FALSE(download.empty()) << studio.output;
  EXPECT_TRUE(PeerSaid("GET /tutorials.xml")) << peer.output;
  // The main window is up already (the document opens after the dialog).
  const std::string starting = uitest::WindowNamed("^Morvane Studio( - .*)?$");
  ASSERT_FALSE(starting.empty()) << studio.output;
  Visit(download, title, starting, GeometryOf(starting));
  EXPECT_TRUE(PeerSaid("closed")) << peer.output;

  const std::string main = Window("Morvane Studio - Greet - " + document);
  ASSERT_EQ(main, starting) << studio.output;
  ASSERT_TRUE(Take(kGetStarted)) << ReadAll(rects);
  download = Window(title);
  ASSERT_FALSE(download.empty()) << studio.output;
  EXPECT_TRUE(PeerSaid("closed\nGET /tutorials.xml")) << peer.output;
  Visit(download, title, main, GeometryOf(main));
  EXPECT_TRUE(PeerSaid("closed\nGET /tutorials.xml\nclosed")) << peer.output;
  // Cancelled, the download reports nothing.
  EXPECT_FALSE(UnexpectedBox());
}

// The database wizard's server page lists the databases of the server it
// names: the MySQL kind against a throw-away MariaDB on loopback, with the
// login typed into the page. The list shows over the wizard, placed like
// every other dialog, and Escape leaves the wizard as it was; a database
// chosen from it names the database the wizard adds (dbStock, after the
// server's database "stock").
TEST_F(DialogWalk, TheDatabaseListOpensCentredAndItsChoiceNamesTheDatabase) {
  if (IsSkipped())
    return;
  MyServer server(true);
  std::string why;
  if (!server.Start(&why))
    GTEST_SKIP() << why;
  ASSERT_EQ(server.Sql("", "CREATE DATABASE stock;"), "");
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string main = Window("Morvane Studio - Greet - " + document);
  ASSERT_FALSE(main.empty()) << studio.output;
  const std::string wizard = OpenDialog({"Morvane Database Wizard", {kApp, C("frmMain", "btnInsDbDatabase")}});
  ASSERT_FALSE(wizard.empty()) << ReadAll(rects);
  ASSERT_TRUE(Click("frmDBWiz", "pbNext"));
  ASSERT_TRUE(Click("frmDBWiz", "rbTypeMySQL"));
  ASSERT_TRUE(Click("frmDBWiz", "pbNext"));
  const std::pair<const char*, std::string> login[] = {{"efMySQLServer", "127.0.0.1"},
                                                       {"efMySQLPort", std::to_string(server.Port())},
                                                       {"efMySQLUser", MyServer::NetUser()},
                                                       {"efMySQLPassword", MyServer::NetPassword()}};
  for (const auto& [field, text] : login) {
    ASSERT_TRUE(Click("frmDBWiz", field)) << ReadAll(rects);
    Xdo({"key", "End", "key", "--repeat", "20", "BackSpace"});
    Xdo({"type", "--delay", "20", text});
  }
  const std::string title = "Database List";
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "chosen" : "escaped");
    ASSERT_TRUE(Click("frmDBWiz", "pbMySQLExisting"));
    const std::string list = Window(title);
    ASSERT_FALSE(list.empty()) << studio.output;
    ASSERT_FALSE(Await("frmDBList", "lbDB[stock]").Empty()) << ReadAll(rects);
    if (!choose) {
      Visit(list, title, main, GeometryOf(main));
      continue;
    }
    ASSERT_TRUE(Click("frmDBList", "lbDB[stock]"));
    ASSERT_TRUE(Click("frmDBList", "pb1"));
    ASSERT_EQ(Window(title, true), "gone");
  }
  // The new database's page, then the wizard's end.
  ASSERT_TRUE(Click("frmDBWiz", "pbNext"));
  ASSERT_TRUE(Click("frmDBWiz", "pbFinish"));
  EXPECT_EQ(Window("Morvane Database Wizard", true), "gone");
  EXPECT_FALSE(Await("frmMain", "tvDoc[dbStock]").Empty()) << ReadAll(rects);
}

// The database wizard's pages as an existing database is added through a
// data link (a SQLite file through ODBC): on each, the heading stands above
// the page, clear of it, and everything the page shows lies inside it, above
// the buttons and inside the window.
TEST_F(DialogWalk, TheDatabaseWizardsHeadingAndPagesStandApart) {
  if (IsSkipped())
    return;
  const std::string db = root + "/wizard.db";
  ASSERT_EQ(testshell::System(("sqlite3 '" + db + "' 'CREATE TABLE parts(id INTEGER, name TEXT);'").c_str()), 0);
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_FALSE(Window("Morvane Studio - Greet - " + document).empty()) << studio.output;
  const std::string wizard = OpenDialog({"Morvane Database Wizard", {kApp, C("frmMain", "btnInsDbDatabase")}});
  ASSERT_FALSE(wizard.empty()) << ReadAll(rects);
  const Geometry window = GeometryOf(wizard);
  // Each page, and what is clicked on it before Next leads on.
  const std::pair<const char*, const char*> pages[] = {{"grpPageStart", "rbStartExisting"},
                                                       {"grpPageType", "rbTypeOther"},
                                                       {"grpPageOther", "efOtherLink"},
                                                       {"grpPageSchema", nullptr},
                                                       {"grpPageSync", nullptr}};
  for (const auto& [page, choice] : pages) {
    SCOPED_TRACE(page);
    const Rect shown = Await("frmDBWiz", page);
    const Rect heading = Await("frmDBWiz", "txtDBWizTitle");
    const Rect buttons = Await("frmDBWiz", "grpDBWizButtons");
    ASSERT_FALSE(shown.Empty() || heading.Empty() || buttons.Empty()) << ReadAll(rects);
    EXPECT_LE(heading.y + heading.height, shown.y) << ReadAll(rects);
    EXPECT_LE(shown.y + shown.height, buttons.y) << ReadAll(rects);
    EXPECT_LE(buttons.y + buttons.height, window.y + window.height) << ReadAll(rects);
    // The elements that start on the page end on it, and its texts and the
    // heading show whole: no ink on their last pixel row (a text cut by its
    // element or by the page is cut through a line), against the colour
    // just left of them (the form's margin).
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(uitest::XServer::WindowShot(wizard, &pixels, &width, &height));
    auto at = [&](int x, int y) {
      x -= window.x, y -= window.y;
      return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x] : 0u;
    };
    std::istringstream lines(ReadAll(rects));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string form, name;
      Rect r;
      if (!(words >> form >> name >> r.x >> r.y >> r.width >> r.height) || form != "frmDBWiz" || name == page)
        continue;
      bool onPage = r.x >= shown.x && r.x < shown.x + shown.width && r.y >= shown.y && r.y < shown.y + shown.height;
      if (onPage) {
        EXPECT_LE(r.x + r.width, shown.x + shown.width) << name;
        EXPECT_LE(r.y + r.height, shown.y + shown.height) << name;
      }
      if ((!onPage || name.rfind("txt", 0) != 0) && name != "txtDBWizTitle")
        continue;
      const uint32_t ground = at(r.x - 1, r.y + r.height - 1);
      int ink = 0;
      for (int x = r.x; x < r.x + r.width; ++x)
        ink += at(x, r.y + r.height - 1) != ground;
      EXPECT_EQ(ink, 0) << name << " cut at its bottom";
    }
    if (choice)
      ASSERT_TRUE(Click("frmDBWiz", choice));
    if (std::string(page) == "grpPageOther")
      Xdo({"type", "--delay", "20", "Provider=MSDASQL;Driver=SQLite3;Database=" + db});
    if (page != pages[std::size(pages) - 1].first)
      ASSERT_TRUE(Click("frmDBWiz", "pbNext"));
  }
  Xdo({"key", "Escape"});
  EXPECT_EQ(Window("Morvane Database Wizard", true), "gone");
}
