// morvane-studio greet.mvx on a private X server, driven with xdotool as a
// user drives it, clicking by the names the element rectangle file gives:
// properties typed, ticked, picked from the colour dialog and from the
// choice popup, a custom attribute added, one value set on two selected
// buttons and taken back with one Ctrl+Z, and Ctrl+S writing exactly the
// expected bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class StudioUser : public studiotest::UserSession {
protected:
  StudioUser() : UserSession("studiouser") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", "greet.mvx"); }

  static void ClickAt(int px, int py, const char* modifier = nullptr) {
    if (modifier)
      Xdo({"keydown", modifier});
    Xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
    if (modifier)
      Xdo({"keyup", modifier});
  }
  void ClickOffset(const std::string& name, int dx = 20, const char* modifier = nullptr) {
    Rect r = Await(name);
    ASSERT_FALSE(r.Empty()) << name;
    ClickAt(r.x + dx, r.y + r.height / 2, modifier);
  }
  // Starts the studio on the document and waits for its window to name the
  // application (the studio's output is shown when it never does).
  void StartStudio() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitWindow("^Morvane Studio")) << studio.output;
    ASSERT_TRUE(AwaitWindow("^Morvane Studio - Greet - " + document + "$")) << studio.output;
  }
  // The line once it has read the same for several report periods in a row
  // (the studio rewrites the file at most every 100 ms, later when busy):
  // a sheet that is still scrolling or being rebuilt is not taken for
  // settled. Empty when it is not there within `seconds`.
  Rect Settled(const std::string& name, double seconds) {
    Rect last;
    int same = 0;
    uitest::Await(
        [&] {
          Rect now = Line(name);
          same = !now.Empty() && now == last ? same + 1 : 0;
          last = now;
          return same >= 6;
        },
        seconds);
    return same >= 6 ? last : Rect{};
  }
  // Clicks the tree item (by its text, to select it) and waits until the
  // sheet describes its node: `row` is a property that node has and the one
  // selected before had not.
  void Select(const std::string& item, const std::string& row, const char* modifier = nullptr) {
    ClickOffset("tvDoc[" + item + "]", 60, modifier);
    ASSERT_TRUE(uitest::Await([&] { return !ShowProperty(row).Empty(); }, 60))
        << item << " is not described by the sheet\n" << ReadAll(rects);
  }
  // One wheel notch over the sheet; false when the sheet did not move (a
  // busy studio is given its time to answer).
  bool Wheel(const Rect& sheet, const char* button) {
    std::string before = ReadAll(rects);
    Xdo({"mousemove", std::to_string(sheet.x + sheet.width / 2), std::to_string(sheet.y + sheet.height / 2), "click",
         button});
    return uitest::Await([&] { return ReadAll(rects) != before; }, 5);
  }
  // The height of the sheet's tallest row shown: that of a row not cut by
  // the sheet's edge.
  int RowHeight() {
    std::istringstream lines(ReadAll(rects));
    int height = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find(" Properties[") != std::string::npos)
        height = std::max(height, uitest::FindElementRect(line, line.substr(line.find("Properties["),
                                                                               line.find(']') + 1 - line.find("Properties[")))
                                      .height);
    return height;
  }
  // Scrolls the property sheet to its top, then down until the property's
  // row is shown whole (one cut by the sheet's edge is scrolled in).
  Rect ShowProperty(const std::string& property) {
    const std::string name = "Properties[" + property + "]";
    Rect sheet = Await("Properties");
    if (Line(name).Empty()) {
      // Up past the first row, the category "General".
      Xdo({"mousemove", std::to_string(sheet.x + sheet.width / 2), std::to_string(sheet.y + sheet.height / 2),
           "click", "--repeat", "80", "--delay", "5", "4"});
      Await("Properties[General]");
    }
    for (int notch = 0; notch < 60 && Line(name).Empty(); ++notch)
      if (!Wheel(sheet, "5"))
        break;
    for (int notch = 0; notch < 3; ++notch) {
      Rect r = Line(name);
      if (r.Empty() || r.height >= RowHeight())
        break;
      Wheel(sheet, r.y > sheet.y + sheet.height / 2 ? "5" : "4");
    }
    Rect r = Settled(name, 5);
    return r.height >= RowHeight() ? r : Rect{};
  }
  // The in-place editor over the row, once it shows; empty when it does not.
  Rect Editor(const Rect& row, double seconds) {
    Rect editor;
    uitest::Await(
        [&] {
          editor = Line("Grid EF");
          return !editor.Empty() && editor.y < row.y + row.height && editor.y + editor.height > row.y;
        },
        seconds);
    return editor.y < row.y + row.height && editor.y + editor.height > row.y ? editor : Rect{};
  }
  // A click in the value cell opens its editor (a click that met a sheet
  // still moving under it is made again on the row where it is now); the
  // text typed and Return take it away again.
  void TypeInto(const std::string& property, const std::string& text) {
    Rect r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = ShowProperty(property);
      ASSERT_FALSE(r.Empty()) << property;
      ClickAt(r.x + 20, r.y + r.height / 2);
      if (!Editor(r, 10).Empty())
        break;
    }
    ASSERT_FALSE(Editor(r, 0).Empty()) << "no editor on " << property << "\n" << ReadAll(rects);
    Xdo({"type", "--delay", "30", text});
    Xdo({"key", "Return"});
    ASSERT_TRUE(Gone("Grid EF")) << property;
  }
};

}  // namespace

TEST_F(StudioUser, PropertiesEditedInTheSheetAreSavedAsTheExpectedDocument) {
  StartStudio();
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";

  // The form's item opens (its expander sits one level in), pbHello is
  // selected and its caption typed.
  ClickOffset("tvDoc[frmMain \"Greetings\"]", 32);
  Select("pbHello \"Hi\"", "arrow");
  TypeInto("caption", "Hello");
  EXPECT_FALSE(Await("tvDoc[pbHello \"Hello\"]").Empty());
  // The application is marked changed on its tree item.
  EXPECT_FALSE(Await("tvDoc[Greet*]").Empty());

  // The caption's text zoom: captioned for the node and the property, a
  // cancel keeps the value.
  Rect caption = ShowProperty("caption");
  ASSERT_FALSE(caption.Empty());
  ClickAt(caption.x + caption.width - 8, caption.y + caption.height / 2);
  ASSERT_TRUE(AwaitWindow("^Edit text for pbHello.caption$"));
  Xdo({"type", "--delay", "30", "zz"});
  ClickOffset("pbCancel", 20);
  ASSERT_TRUE(AwaitWindow("^Edit text for pbHello.caption$", false));

  // isFlat ticked in the middle of its value cell.
  Rect flat = ShowProperty("isFlat");
  ASSERT_FALSE(flat.Empty());
  ClickAt(flat.x + flat.width / 2, flat.y + flat.height / 2);

  // bkColor from the colour dialog, typed into its colour field.
  Rect color = ShowProperty("bkColor");
  ASSERT_FALSE(color.Empty());
  ClickAt(color.x + color.width - 8, color.y + color.height / 2);
  ASSERT_TRUE(AwaitWindow("^Colour$"));
  Xdo({"key", "--delay", "30", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
       "BackSpace", "BackSpace"});
  Xdo({"type", "--delay", "30", "#008080"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Colour$", false));

  // A custom attribute: its name in the dialog, then its value.
  ClickOffset("pbNewProperty", 12);
  ASSERT_TRUE(AwaitWindow("^Add Custom Property$"));
  Xdo({"type", "--delay", "30", "note"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Add Custom Property$", false));
  TypeInto("note", "x");

  // The check box's alignment from the choice popup, by mouse.
  ClickOffset("tvDoc[frmOther \"Other\"]", 32);
  Select("chkAgree \"Agree\"", "readOnly");
  Rect align = ShowProperty("align");
  ASSERT_FALSE(align.Empty());
  ClickAt(align.x + align.width - 8, align.y + align.height / 2);
  ClickOffset("\"right\"", 20);
  ASSERT_TRUE(Gone("\"right\""));

  // pbHello and pbBye together: one caption for both, one Ctrl+Z for both.
  Select("pbHello \"Hello\"", "arrow");
  ClickOffset("tvDoc[pbBye \"hi\"]", 60, "ctrl");
  TypeInto("caption", "Both");
  EXPECT_FALSE(Await("tvDoc[pbHello \"Both\"]").Empty());
  EXPECT_FALSE(Await("tvDoc[pbBye \"Both\"]").Empty());
  Xdo({"key", "ctrl+z"});
  EXPECT_FALSE(Await("tvDoc[pbHello \"Hello\"]").Empty());
  EXPECT_FALSE(Await("tvDoc[pbBye \"hi\"]").Empty());

  Xdo({"key", "ctrl+s"});
  ASSERT_FALSE(Await("tvDoc[Greet]").Empty()) << "still marked changed";
  EXPECT_EQ(ReadAll(document), ReadAll(MORVANE_TEST_DATA "/studio/panels/data/greet_saved.mvx"));
}

// Without a click in the tree, Properties and Events describe the node the
// studio selected when it opened the document.
TEST_F(StudioUser, PropertiesAndEventsDescribeTheSelectedNodeFromTheStart) {
  StartStudio();
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  EXPECT_FALSE(Await("Properties[caption]").Empty()) << ReadAll(rects);
  EXPECT_FALSE(Await("Events[Activate]").Empty()) << ReadAll(rects);
}

namespace {

// The vertical scroll bar shown over the sheet's rectangle; empty without one.
uitest::Rect SheetScrollBar(const std::string& text, const uitest::Rect& sheet) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" Grid ScrollV ");
    if (at == std::string::npos)
      continue;
    uitest::Rect bar = uitest::FindElementRect(line, "Grid ScrollV");
    if (bar.x >= sheet.x && bar.x < sheet.x + sheet.width && bar.y >= sheet.y && bar.y < sheet.y + sheet.height)
      return bar;
  }
  return uitest::Rect{};
}

}  // namespace

// With the vertical scroll bar showing, after another page was shown, every
// editor's button lies inside the sheet beside the bar and a click on it
// opens its editor.
TEST_F(StudioUser, EveryEditorsButtonShowsBesideTheScrollBarAndOpensItsEditor) {
  StartStudio();
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  // The application's page (without the panels) first, then the form's.
  ClickOffset("tvDoc[Greet]", 40);
  ASSERT_TRUE(Gone("Properties")) << ReadAll(rects);
  Select("frmMain \"Greetings\"", "canMaximize");
  // The tree item selected first (empty: the one selected stays) with a
  // property only its node has, the property, the editor's window (empty for
  // the choice popup), what is typed into it and whether its Cancel button
  // closes it (else Escape, which cancels as well).
  const struct {
    const char* item;
    const char* itemRow;
    const char* property;
    const char* window;
    const char* typed;
    bool cancelButton;
  } cases[] = {
      {"", "", "caption", "^Edit text for frmMain.caption$", "zz", false},
      {"", "", "caption", "^Edit text for frmMain.caption$", "", true},
      {"", "", "bkColor", "^Colour$", "", false},
      {"chkAgree \"Agree\"", "readOnly", "align", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    if (*c.item) {
      ClickOffset("tvDoc[frmOther \"Other\"]", 32);
      Select(c.item, c.itemRow);
    }
    Rect cell = ShowProperty(c.property);
    ASSERT_FALSE(cell.Empty());
    Rect sheet = Await("Properties");
    Rect bar = SheetScrollBar(ReadAll(rects), sheet);
    ASSERT_FALSE(bar.Empty()) << "no scroll bar over the sheet\n" << ReadAll(rects);
    EXPECT_LE(cell.x + cell.width, bar.x) << ReadAll(rects);
    ClickAt(cell.x + cell.width - 6, cell.y + cell.height / 2);
    if (*c.window) {
      ASSERT_TRUE(AwaitWindow(c.window));
      if (*c.typed)
        Xdo({"type", "--delay", "30", c.typed});
      if (c.cancelButton)
        ClickOffset("pbCancel", 20);
      else
        Xdo({"key", "Escape"});
      ASSERT_TRUE(AwaitWindow(c.window, false));
    } else {
      ASSERT_FALSE(Await("\"right\"").Empty()) << ReadAll(rects);
      Xdo({"key", "Escape"});
      ASSERT_TRUE(Gone("\"right\""));
    }
  }
  // Nothing cancelled was written.
  EXPECT_FALSE(Await("tvDoc[frmMain \"Greetings\"]").Empty());
  EXPECT_FALSE(Await("tvDoc[Greet]").Empty()) << "marked changed";
}

// A property's description shows while the pointer rests on its row; the
// keyboard then takes the tree to the application's page, which has no
// sheet: the description goes with it.
TEST_F(StudioUser, APropertysDescriptionGoesWhenTheFormPageIsLeft) {
  StartStudio();
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  Select("frmMain \"Greetings\"", "canMaximize");
  Rect row = ShowProperty("caption");
  ASSERT_FALSE(row.Empty());
  const std::set<std::string> before = VisibleWindows();
  Xdo({"mousemove", std::to_string(row.x + 10), std::to_string(row.y + row.height / 2)});
  const std::string tooltip = AwaitNewWindow(before);
  ASSERT_FALSE(tooltip.empty()) << "no description shows";
  // Up twice: the database's item, then the application's.
  Xdo({"key", "--delay", "200", "Up", "Up"});
  ASSERT_TRUE(Gone("Properties")) << ReadAll(rects);
  EXPECT_TRUE(uitest::Await([&] { return !VisibleWindows().count(tooltip); }, 10)) << "the description stays on screen";
}
