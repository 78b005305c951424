// morvane-studio greet.mvx on a private X server, driven with xdotool as a
// user drives it, clicking by the names the element rectangle file gives:
// properties typed, ticked, picked from the colour dialog and from the
// choice popup, a custom attribute added, one value set on two selected
// buttons and taken back with one Ctrl+Z, and Ctrl+S writing exactly the
// expected bytes.
#include <gtest/gtest.h>

#include <cstdlib>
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
  void Click(const std::string& name, int dx = 20, const char* modifier = nullptr) {
    Rect r = Await(name);
    ASSERT_FALSE(r.Empty()) << name;
    ClickAt(r.x + dx, r.y + r.height / 2, modifier);
  }
  // One wheel notch over the sheet; false when the sheet did not move.
  bool Wheel(const Rect& sheet, const char* button) {
    std::string before = ReadAll(rects);
    Xdo({"mousemove", std::to_string(sheet.x + sheet.width / 2), std::to_string(sheet.y + sheet.height / 2), "click",
         button});
    return uitest::Await([&] { return ReadAll(rects) != before; }, 2);
  }
  // Scrolls the property sheet to its top, then down until the property's
  // row is shown.
  Rect ShowProperty(const std::string& property) {
    const std::string name = "Properties[" + property + "]";
    Rect sheet = Await("Properties");
    if (Line(name).Empty())
      for (int notch = 0; notch < 60 && Wheel(sheet, "4");)
        ++notch;
    for (int notch = 0; notch < 60; ++notch) {
      Rect r = Await(name, 0.5);
      if (!r.Empty())
        return r;
      if (!Wheel(sheet, "5"))
        break;
    }
    return Await(name, 0.5);
  }
  void TypeInto(const std::string& property, const std::string& text) {
    Rect r = ShowProperty(property);
    ASSERT_FALSE(r.Empty()) << property;
    ClickAt(r.x + 20, r.y + r.height / 2);
    Xdo({"type", "--delay", "30", text});
    Xdo({"key", "Return"});
  }
};

}  // namespace

TEST_F(StudioUser, PropertiesEditedInTheSheetAreSavedAsTheExpectedDocument) {
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio"));
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  const std::string title = "Morvane Studio - Greet - " + document;
  ASSERT_TRUE(AwaitWindow("^" + title + "$")) << studio.output;

  // The form's item opens (its expander sits one level in), pbHello is
  // selected and its caption typed.
  Click("tvDoc[frmMain \"Greetings\"]", 32);
  Click("tvDoc[pbHello \"Hi\"]", 60);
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
  Click("pbCancel", 20);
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
  Click("pbNewProperty", 12);
  ASSERT_TRUE(AwaitWindow("^Add Custom Property$"));
  Xdo({"type", "--delay", "30", "note"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Add Custom Property$", false));
  TypeInto("note", "x");

  // The check box's alignment from the choice popup, by mouse.
  Click("tvDoc[frmOther \"Other\"]", 32);
  Click("tvDoc[chkAgree \"Agree\"]", 60);
  Rect align = ShowProperty("align");
  ASSERT_FALSE(align.Empty());
  ClickAt(align.x + align.width - 8, align.y + align.height / 2);
  Click("\"right\"", 20);
  ASSERT_TRUE(Gone("\"right\""));

  // pbHello and pbBye together: one caption for both, one Ctrl+Z for both.
  Click("tvDoc[pbHello \"Hello\"]", 60);
  Click("tvDoc[pbBye \"hi\"]", 60, "ctrl");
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
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Greet - "));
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
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Greet - "));
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  Click("tvDoc[Greet]", 40);
  Click("tvDoc[frmMain \"Greetings\"]", 60);
  // The tree item opened first (empty: the one selected stays), the
  // property, the editor's window (empty for the choice popup) and whether
  // its Cancel button closes it (else Escape).
  const struct {
    const char* item;
    const char* property;
    const char* window;
    bool cancelButton;
  } cases[] = {
      {"", "caption", "^Edit text for frmMain.caption$", true},
      {"", "bkColor", "^Colour$", false},
      {"chkAgree \"Agree\"", "align", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    if (*c.item) {
      Click("tvDoc[frmOther \"Other\"]", 32);
      Click(std::string("tvDoc[") + c.item + "]", 60);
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
      if (c.cancelButton)
        Click("pbCancel", 20);
      else
        Xdo({"key", "Escape"});
      ASSERT_TRUE(AwaitWindow(c.window, false));
    } else {
      ASSERT_FALSE(Await("\"right\"").Empty()) << ReadAll(rects);
      Xdo({"key", "Escape"});
      ASSERT_TRUE(Gone("\"right\""));
    }
  }
}
