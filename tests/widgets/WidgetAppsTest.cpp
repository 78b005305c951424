// The controls as applications see them: documents of apps/ run by the
// morvane program, headless, and on a private X server driven with xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ControlRegistry.h"
#include "WidgetX11.h"
#include "X11App.h"
#include "widgets/DT_UI_Group_Win32.h"

#include "XServer.h"

#include "Shell.h"
using formtest::X11App;
using uitest::XServer;


// Values set by scripts fire "Clicked" with ByUser false before an auto button
// pops up again; a radio group keeps one button down; option words read back
// as the first set bit; a flat button without content is its insets.
TEST(PushButtonApps, ScriptsSetValuesRadioGroupsAndOptionWords) {
  formtest::AppOutcome r = formtest::RunAppHeadless("buttons.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Clicked plain false true\n"
            "plain after false\n"
            "Clicked plain false true\n"
            "Clicked r1 false true\n"
            "Clicked r1 false false\n"
            "Clicked r2 false true\n"
            "radio r1=false r2=true\n"
            "same value fires nothing\n"
            "arrow [down]\n"
            "arrow []\n"
            "arrowAlign [left]\n"
            "imageAlign [top]\n"
            "textAlign [right]\n"
            "textAlign []\n"
            "flags false false false true false  g\n"
            "noAuto true\n"
            "result undefined done\n"
            "image \n"
            "image \n"
            "sizes 6 6 true\n");
}

// Labels, entry fields, check boxes, radio buttons and separators driven by
// scripts: label sizes and alignment words, an entry field set by a script
// (neither "Modified" nor "Changed"), rebuilt by style puts keeping its text,
// edited through its selection; a check box's value set twice fires once and
// leaves it unchanged; radio groups exclusive without events on the others;
// separator margins and styles.
TEST(ControlApps, ScriptsDriveLabelsEntryFieldsCheckBoxesRadioButtonsAndSeparators) {
  formtest::AppOutcome r = formtest::RunAppHeadless("controls.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "label Hello true true\n"
            "VAlign Bottom 2\n"
            "VAlign center 2\n"
            "VAlign top 0\n"
            "VAlign middle 1\n"
            "VAlign junk 2\n"
            "Align 1\n"
            "label value 42 string\n"
            "entry 12 12 false\n"
            "readOnly true 12\n"
            "multiline true 12\n"
            "align 2 12\n"
            "addText 19\n"
            "replaced x true 0 false\n"
            "check true false\n"
            "align RIGHT right\n"
            "align center left\n"
            "align left left\n"
            "attr align right false true\n"
            "radio false true false G 1\n"
            "radio align 0\n"
            "separator 0 0 1 2\n"
            "separator 10 1\n"
            "separator 2\n"
            "Changed \n"
            "Modified \n"
            "Modified \n"
            "cb Clicked false\n");
}

// Every kind of bound element, moved from a record with a value in each
// column to one with none (NULL), to a new record and back: a record without
// a value shows none, never the value of the record shown before (the
// signature pad kept the last record's signature, which passed for this one's).
TEST(ControlApps, ABoundElementOnARecordWithoutAValueShowsNone) {
  widgettest::Scratch folder("bound_nulls.xml");
  formtest::AppOutcome r = formtest::RunAppHeadless(folder.Path("bound_nulls.xml"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "first name=Ann qty=5 born=2004 paid=true note=late urgent=true count=7 pic=signature\n"
            "second name= qty= born=none paid=false note= urgent=false count= pic=\n"
            "new name= qty= born=none paid=false note= urgent=false count= pic=\n"
            "again name=Ann qty=5 born=2004 paid=true note=late urgent=true count=7 pic=signature\n")
      << r.err;
}

// Every kind of bound element, left untouched while the grid (or a script,
// through the recordset) changes its column on the row the form is on: the
// form's store, when it moves to the next row or closes on the row, keeps
// the newer value instead of putting back the one the element read. A field
// the user changed still wins over the grid. The file is read back with the
// sqlite3 tool.
TEST(ControlApps, AnEditMadeUnderAnUntouchedBoundElementIsKept) {
  struct Column {
    const char* name;
    const char* element;
    const char* stored;
  };
  const Column columns[] = {
      {"name", "entry field", "Cid"},
      {"qty", "entry field (number)", "9"},
      {"born", "date picker", "2011-05-06 00:00:00"},
      {"paid", "check box", "true"},
      {"kind", "fixed choice", "b"},
      {"note", "editable choice", "first"},
      {"urgent", "radio button", "true"},
      {"count", "static text", "42"},
      {"substr(pic, 1, 8)", "signature pad", "~mrv1.0:"},
      {"day", "calendar that held no value", "2012-07-08 00:00:00"},
      {"typed", "entry field the user changed", "user"},
  };
  for (const char* closeOnly : {"false", "true"}) {
    widgettest::Scratch folder("bound_under.xml");
    const std::string doc = folder.Path("bound_under.xml");
    if (std::string(closeOnly) == "true")
      widgettest::Sh("sed -i 's/var closeOnly = false;/var closeOnly = true;/' '" + doc + "'");
    formtest::AppOutcome r = formtest::RunAppHeadless(doc);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const Column& c : columns) {
      const std::string stored = widgettest::Sh("sqlite3 '" + folder.Path("under.db") + "' 'SELECT " + c.name +
                                                " FROM recs WHERE id = 1'");
      EXPECT_EQ(stored, std::string(c.stored) + "\n")
          << c.element << " bound to " << c.name << ", closed on the row: " << closeOnly;
    }
  }
}

// Every kind of bound element (the calendar holds no value), on the row the
// form is on, while its column changes under it: through another iterator
// over the recordset (as the grid and scripts change it), through the form's
// own iterator (a script's field write), or in the file, read again by a
// refresh. An untouched element shows the new value once the change has
// reached the form; the field the user changed keeps the user's text, and
// the close stores it. What the file holds afterwards is read with the
// sqlite3 tool.
TEST(ControlApps, AColumnChangedUnderAnUntouchedBoundElementIsShown) {
  struct Case {
    const char* way;
    const char* shown;
    const char* stored;  // name|qty|kind|count|typed
  } cases[] = {
      {"grid",
       "after name=Cid qty=9 born=2011 paid=true kind=b note=first urgent=true count=42 pic=signature day=none "
       "typed=user\n",
       "Cid|9|b|42|user\n"},
      {"form",
       "after name=Cid qty=9 born=2011 paid=true kind=b note=first urgent=true count=42 pic=signature day=none "
       "typed=user\n",
       "Cid|9|b|42|user\n"},
      {"refresh",
       "after name=Dan qty=5 born=2004 paid=false kind=a note=late urgent=false count=7 pic= day=none typed=user\n",
       "Dan|5|a|7|user\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    widgettest::Scratch folder("bound_shown.xml");
    const std::string doc = folder.Path("bound_shown.xml");
    widgettest::Sh(std::string("sed -i 's/var way = \"grid\";/var way = \"") + c.way + "\";/' '" + doc + "'");
    formtest::AppOutcome r = formtest::RunAppHeadless(doc);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.shown) << r.err;
    EXPECT_EQ(widgettest::Sh("sqlite3 '" + folder.Path("shown.db") +
                             "' 'SELECT name, qty, kind, count, typed FROM recs WHERE id = 1'"),
              c.stored);
  }
}

// A picture without an image is 100 x 40, one of a 32 x 32 file 32 x 32,
// 34 x 34 with its border; an unknown image name clears it and its path
// reads empty. A progress bar is 18 high and keeps its range and value.
TEST(ControlApps, PicturesSizeToTheirImagesAndProgressBarsKeepTheirRange) {
  formtest::AppOutcome r = formtest::RunAppHeadless("pictures.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "empty 100x40 [] \n"
            "square 32x32 false false\n"
            "framed 34x34 true square.bmp\n"
            "unknown  []\n"
            "bar 0 100 0 18\n"
            "bar 10 200 40\n"
            "bar -1\n");
}

// Side words (empty: all four sides; a word with "collapsed" but without
// "collapsable"), edge types by name in any case, an unknown name none, the
// default image mode, and tabs that swap the form's pages: the first tab is
// current after the first layout, a tab selected by name swaps its page in
// and fires "TabClicked" by code; an unknown name changes nothing.
TEST(ControlApps, GroupSidesEdgeTypesAndTabsOverPages) {
  formtest::AppOutcome r = formtest::RunAppHeadless("groups.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "sides 15 15 2 true\n"
            "words rounded shadebox center #102030 \n"
            "sticky close 1\n"
            "unknown type []\n"
            "pages pa tA true false false\n"
            "pages pb false true false\n"
            "TabClicked false tB pb\n");
}

namespace {

class PushButtonsX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!m_run.Prepare(&why))
      GTEST_SKIP() << why;
  }
  // The form's client area: the red box on the screen.
  bool FindClient(int& left, int& top) { return FindColor(0xFF0000, left, top); }
  // The top-left pixel of a colour (0xRRGGBB) on the screen, once it shows
  // (with wait) or now.
  bool FindColor(uint32_t rgb, int& left, int& top, bool wait = true) {
    return widgettest::FindColor(m_run.Server(), rgb, left, top, wait);
  }
  X11App m_run;
};

void Press(const std::vector<std::string>& steps) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), steps.begin(), steps.end());
  XServer::Run(command);
}

std::string N(int v) { return std::to_string(v); }

}  // namespace

// A click fires "Clicked" while the tap is going on (the handler sees the
// button down) and the button is up afterwards; leaving the drag threshold
// fires "DragRequest" once and a release back inside still clicks, a release
// outside does not; Enter clicks only the first enabled default button in
// focus order; Escape clicks the cancel button, which marks the form
// cancelled and closes it, keeping the result the default button gave.
TEST_F(PushButtonsX11, ClicksDragsEnterAndEscapeAsAUserGivesThem) {
  m_run.Start("clicks.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Clicks ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int tx = cx + 50, ty = cy + 25;  // the middle of "tap"
  Press({"mousemove", N(tx), N(ty), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Clicks 1"));
  // The button reads where the pointer is when it handles a move: the
  // pointer stays out until the drag is requested.
  Press({"mousemove", N(tx), N(ty), "mousedown", "1", "mousemove", N(tx), N(ty + 45)});
  ASSERT_TRUE(X11App::WaitForCaption("Dragged 1"));
  Press({"mousemove", N(tx), N(ty), "mouseup", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Clicks 2"));
  Press({"mousemove", N(tx), N(ty), "mousedown", "1", "mousemove", N(cx + 250), N(cy + 170)});
  ASSERT_TRUE(X11App::WaitForCaption("Dragged 2"));
  Press({"mouseup", "1", "key", "Return"});
  ASSERT_TRUE(X11App::WaitForCaption("Clicks 3"));
  Press({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "tap Clicked true true\n"
            "tap DragRequest false\n"
            "tap Clicked true true\n"
            "tap DragRequest false\n"
            "d2 Clicked true tap now false\n"
            "esc Clicked true\n"
            "close true true accepted\n");
}

// An entry field and a check box bound to a SQLite record: typing (Ctrl+A
// first) and a click change the record, a radio click checks one button of
// its group, Enter clicks the default button, which closes the form and so
// commits; the sqlite3 tool reads the row back.
TEST_F(PushButtonsX11, TypingAndClickingChangeABoundRecordThatEnterCommits) {
  char tmpl[] = "/tmp/mrv_bound_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  m_run.Start("bound.xml _appdir=" + dir + "/");
  ASSERT_TRUE(X11App::WaitForCaption("Person ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  Press({"mousemove", N(cx + 40), N(cy + 22), "click", "1", "key", "ctrl+a", "type",
         "Bob"});
  ASSERT_TRUE(X11App::WaitForCaption("Typed Bob"));
  Press({"mousemove", N(cx + 10), N(cy + 52), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Checked true"));
  Press({"mousemove", N(cx + 10), N(cy + 114), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Radio two"));
  Press({"key", "Return"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "loaded Ann false false false true\n"
            "active true true true\n"
            "r2 Clicked true false true false\n"
            "close Bob true true\n");
  EXPECT_EQ(XServer::Output("sqlite3 '" + dir + "/bound.db' 'SELECT name, active FROM person'"), "Bob|1\n");
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// Groups whose state persists keep their size and collapsed state from one
// run to the next: the first run changes them and closes, the settings file
// holds them, the second run shows them (a collapsed group hides its
// children and folds to its caption line, 14 pixels, though its Height is
// set; the Height is kept). A group that cannot collapse keeps no collapsed
// state; a group that does not persist keeps its document's size and stays
// expanded.
TEST_F(PushButtonsX11, GroupsKeepTheirSizeAndCollapsedStateBetweenRuns) {
  m_run.Start("persist.xml");
  ASSERT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "open 100px 80 80px 80 100px 80\n");
  EXPECT_EQ(XServer::Output("sqlite3 '" + m_run.Home() + "/config/morvane/Persist_settings.kvd' "
                            "\"SELECT substr(name, 34), value FROM property ORDER BY propid\""),
            "_w|7cw\n_h|80px\n_collapsed|1\n_w|100px\n_h|61px\n");
  m_run.Start("persist.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Persist again"));
  const struct {
    const char* child;
    uint32_t color;
    bool shown;
  } cases[] = {{"inKept", 0x0000FF, false}, {"inFixed", 0x00FF00, true}, {"inLoose", 0xFFFF00, true}};
  for (const auto& c : cases) {
    int x = 0, y = 0;
    EXPECT_EQ(FindColor(c.color, x, y, c.shown), c.shown) << c.child;
  }
  Press({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "open 7cw 14 61px 61 100px 80\n");
}

// A push button inside a popup form gets its click (the popup's capture
// hands the mouse to the elements inside it): it closes the popup with its
// result.
TEST_F(PushButtonsX11, AButtonInAPopupFormGetsItsClick) {
  m_run.Start("popupbutton.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Main ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  Press({"mousemove", N(cx + 100), N(cy + 100), "click", "3"});
  ASSERT_TRUE(X11App::WaitForCaption("Popup shown"));
  int px = 0, py = 0;
  ASSERT_TRUE(FindColor(0x00FF00, px, py));
  Press({"mousemove", N(px + 80), N(py + 40), "click", "1"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "pick Clicked true\npopup ended picked false\n");
}

// A click on tab C of a shadebox group swaps the form's pages (pa out, pc
// in) and fires "TabClicked" by the user. The tab's place comes from the
// same group laid out here (the same fonts).
TEST_F(PushButtonsX11, AClickOnATabSwapsTheFormsPages) {
  Ref<Group> model(DT_NEW Group());
  model->SetCaption(String(u"Tabs"));
  model->SetRect(plat::Rect{0, 0, 300, 120});
  const char16_t* captions[] = {u"A", u"B", u"C"};
  for (const char16_t* c : captions) {
    Ref<GroupTab> tab(DT_NEW GroupTab());
    tab->SetCaption(String(c));
    model->ChildInsert(tab.Get(), nullptr, false);
  }
  model->LayoutTabs();
  const plat::Rect c = static_cast<GroupTab*>(model->GetChild(2))->rect;
  ASSERT_GT(c.right, c.left);
  m_run.Start("tabs.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Tabs ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int x = cx + 20 + (c.left + c.right) / 2, y = cy + 20 + (c.top + c.bottom) / 2;
  Press({"mousemove", N(x), N(y), "click", "1"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "pages pa tA true false false\n"
            "TabClicked true tC pc false true\n");
}

// A numbers-only field takes digits, '.' and backspace only: the refused
// characters fire no "Char". A password field never copies its text: Ctrl+C
// leaves the clipboard as it was.
TEST_F(PushButtonsX11, ANumbersOnlyFieldRefusesOtherKeysAndAPasswordFieldDoesNotCopy) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "xclip missing";
  m_run.Start("typing.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Typing ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  Press({"mousemove", N(cx + 60), N(cy + 22), "click", "1", "type", "1a -2.3"});
  ASSERT_TRUE(X11App::WaitForCaption("Typed 12.3"));
  XServer::Output("printf 'before' | timeout 10 xclip -i -selection clipboard -loops 1 >/dev/null 2>&1 &");
  // A letter typed after the copy shows in the caption once the field has
  // handled the copy before it.
  Press({"mousemove", N(cx + 60), N(cy + 62), "click", "1", "key", "ctrl+a", "key", "ctrl+c", "key", "End", "type",
         "!"});
  ASSERT_TRUE(X11App::WaitForCaption("Secret hidden!"));
  EXPECT_NE(XServer::Output("timeout 5 xclip -o -selection clipboard 2>/dev/null"), "hidden");
  Press({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "close 12.3 12.3 hidden!\n");
}

// Push-button styles as a user meets them: a toggle without auto alternates
// down and up, one click each; clickOnDown clicks while the button is still
// held; takesRButton clicks on the right button's release; a release exactly
// on the right or bottom edge of the client rectangle still clicks.
TEST_F(PushButtonsX11, TogglesClickOnDownTheRightButtonAndEdgeReleases) {
  m_run.Start("styles.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Styles ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  int clicks = 0;
  auto next = [&] { return X11App::WaitForCaption("Clicks " + std::to_string(++clicks)); };
  Press({"mousemove", N(cx + 50), N(cy + 25), "click", "1"});
  ASSERT_TRUE(next());
  Press({"click", "1"});
  ASSERT_TRUE(next());
  Press({"mousemove", N(cx + 50), N(cy + 65), "mousedown", "1"});
  ASSERT_TRUE(next()) << "clicked before the release";
  Press({"mouseup", "1"});
  Press({"mousemove", N(cx + 50), N(cy + 105), "click", "3"});
  ASSERT_TRUE(next());
  Press({"mousemove", N(cx + 50), N(cy + 145), "mousedown", "1", "mousemove", N(cx + 10 + 80), N(cy + 130 + 30),
         "mouseup", "1"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "toggle true true\n"
            "toggle true false\n"
            "down true true\n"
            "right true true\n"
            "edge true true\n"
            // Closed from edge's own handler: it is still down there.
            "after false false true\n");
}

// A hosted automation control from the test plug-in (listed in a registry
// fixture): scripts read and write its members on the element, it paints in
// its own child window, and a click reaches onDispatchEvent with the event's
// id and point; a host whose ProgId finds nothing leaves the form usable.
TEST_F(PushButtonsX11, AClickOnAHostedControlReachesOnDispatchEvent) {
  widgettest::ControlRegistry registry;
  m_run.Start("control.xml");
  const bool ready = X11App::WaitForCaption("Control ready");
  int px = 0, py = 0;
  const bool found = ready && FindColor(0x0000FF, px, py);
  if (found)
    Press({"mousemove", N(px + 30), N(py + 20), "click", "1"});
  else
    m_run.Server().Stop();
  const int code = m_run.Join();
  ASSERT_TRUE(ready) << m_run.Out() << m_run.Err();
  ASSERT_TRUE(found) << "the control's blue child window is on the screen";
  EXPECT_EQ(code, 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "control Test.Swatch 65535\n"
            "color 16711680 0\n"
            "DispatchEvent 1 true true 1\n");
}
