// morvane-studio greet.mvx on a private X server, driven with xdotool as a
// user drives it, clicking by the names the element rectangle file gives:
// properties typed, ticked, picked from the colour dialog and from the
// choice popup, a custom attribute added, one value set on two selected
// buttons and taken back with one Ctrl+Z, and Ctrl+S writing exactly the
// expected bytes.
#include <gtest/gtest.h>

#include <algorithm>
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
  // The height of the sheet's tallest listed row: a row shown whole.
  int FullRowHeight() {
    std::istringstream lines(ReadAll(rects));
    int tallest = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" Properties[") == std::string::npos)
        continue;
      std::istringstream fields(line.substr(line.rfind(']') + 1));
      int x = 0, y = 0, width = 0, height = 0;
      if (fields >> x >> y >> width >> height)
        tallest = std::max(tallest, height);
    }
    return tallest;
  }
  // Scrolls the property sheet to its top, then down until the property's
  // row is shown whole: a row the sheet's lower edge cuts to a few pixels
  // is no place to click, as a user would scroll on.
  Rect ShowProperty(const std::string& property) {
    const std::string name = "Properties[" + property + "]";
    Rect sheet = Await("Properties");
    if (Line(name).Empty())
      for (int notch = 0; notch < 60 && Wheel(sheet, "4");)
        ++notch;
    for (int notch = 0; notch < 60; ++notch) {
      Rect r = Await(name, 0.5);
      if (!r.Empty() && r.height >= FullRowHeight())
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
