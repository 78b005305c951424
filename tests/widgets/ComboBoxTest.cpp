// Combo boxes as applications see them: documents run by the morvane
// program over a SQLite file (read back with the sqlite3 program), headless
// and on a private X server driven with xdotool; and the drop-down's
// placement rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "WidgetX11.h"
#include "widgets/DT_UI_ComboBox_Win32.h"

using formtest::X11App;
using widgettest::N;
using widgettest::Scratch;
using widgettest::Sh;
using widgettest::Xdo;

// Items from a query with a caption template, from child values and from
// scripts; the first item inserted is selected (not by the user); Null
// selects the first item without data; an editable value that is no item's
// data selects none; the bound field is written back on close.
TEST(ComboBoxApps, ItemsValuesAndSelectionFromQueriesChildrenAndScripts) {
  Scratch s("combos.xml");
  formtest::AppOutcome r = formtest::RunAppHeadless(s.Path("combos.xml"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "query Apple (0.40)=1,Pear (0.55)=2,Plum (0.20)=3 selected 1 2\n"
            "children Alpha=a,None=undefined,Beta=b selected 0\n"
            "null selects 1\n"
            "b selects 2\n"
            "unknown selects 1\n"
            "first insert 0 0\n"
            "second insert 1 0 undefined\n"
            "out of range 1 [] undefined\n"
            "cleared 0 -1\n"
            "empty expand returns\n"
            "editable item 3 2\n"
            "editable text free text -1 true\n"
            "SelectionChange false\n"
            "SelectionChange false\n"
            "SelectionChange false\n");
  EXPECT_EQ(Sh("sqlite3 '" + s.Path("combos.db") + "' 'SELECT id, fruit FROM orders'"), "1|3\n");
}

// A fixed combo box bound to a number or date column shows the item whose
// data is the stored value, compared as a number or date ("12.5" is the
// Numeric 12.5000, "0.125" the Double); an empty item, blanks or text that is
// no number never stands for 0; a value no item has shows the empty item.
// An editable combo box and a list box find their item the same way.
TEST(ComboBoxApps, ABoundValueFindsItsItemByNumberOrDateNotByText) {
  Scratch s("combo_typed.xml");
  formtest::AppOutcome r = formtest::RunAppHeadless(s.Path("combo_typed.xml"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "cf 2 two and a half\n"
            "cd 1 an eighth\n"
            "cn 1 twelve and a half\n"
            "cw 2 that moment\n"
            "cz 2 zero\n"
            "cx 1 none\n"
            "ce 1 an eighth\n"
            "lst 1 0.50\n");
}

TEST(ComboBoxApps, AQueryWithoutADefaultDatabaseNamesTheElementAndKeepsTheChildren) {
  formtest::AppOutcome r = formtest::RunAppHeadless("combo_nodb.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "error Morvane Runtime Error : DT_ERR_NO_DEFAULT_DB : Unable to perform a query for element 'pick' because "
            "the application default database has not been set.\n"
            "items 1 Kept\n");
}

// The list opens downwards when it fits below with room to spare, or when it
// does not fit above either; else upwards. A list that is cut keeps whole
// rows and gets a scroll bar.
TEST(ComboBoxDropDown, OpensWhereItFitsInWholeRows) {
  const plat::Rect work{0, 0, 800, 600};
  const struct {
    const char* what;
    plat::Rect owner;
    int32_t items;
    plat::Rect rect;
    bool down, scrollBar;
  } cases[] = {
      {"fits below", {10, 100, 160, 124}, 5, {10, 123, 110, 123 + 5 * 16 + 2}, true, false},
      {"fits only above", {10, 500, 160, 524}, 10, {10, 500 - 162 + 1, 110, 501}, false, false},
      {"fits nowhere: down, whole rows", {10, 300, 160, 324}, 50, {10, 323, 110, 323 + 17 * 16 + 2}, true, true},
      {"cut both ways: still down", {10, 500, 160, 524}, 50, {10, 523, 110, 523 + 4 * 16 + 2}, true, true},
      {"exactly the room below: up when it fits there", {10, 495, 160, 519}, 5, {10, 495 - 82 + 1, 110, 496}, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DropDownPlacement p = PlaceDropDown(c.owner, work, c.items, 16, 100);
    EXPECT_EQ(p.down, c.down);
    EXPECT_EQ(p.scrollBar, c.scrollBar);
    EXPECT_EQ(p.rect, c.rect);
    EXPECT_EQ((p.rect.bottom - p.rect.top - 2) % 16, 0);
    EXPECT_GE(p.rect.top, work.top);
    EXPECT_LE(p.rect.bottom, work.bottom);
  }
}

using ComboBoxX11 = widgettest::WidgetX11;

namespace {

// Waits for "<name> ready <row height>" in a window's caption; the height, or
// 0 when the caption never came.
int WaitForReady(const std::string& name) {
  if (!X11App::WaitForCaption(name + " ready [0-9]+"))
    return 0;
  const std::string caption = Sh("xdotool search --name '^" + name + " ready' getwindowname");
  return std::atoi(caption.c_str() + caption.rfind(' ') + 1);
}

}  // namespace

// A click opens the list below the combo box; a click on the third row
// selects it as the user's choice, and the form writes its data into the
// bound record when OK (Enter) closes it. A second opening closed by a click
// outside the list changes nothing.
TEST_F(ComboBoxX11, AClickOpensTheListAndTheChosenItemIsStored) {
  Scratch s("combo_x11.xml");
  m_run.Start(s.Path("combo_x11.xml"));
  const int rowHeight = WaitForReady("ComboX");
  ASSERT_GT(rowHeight, 8);
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int comboBottom = cy + 10 + rowHeight + 4;
  Xdo({"mousemove", N(cx + 60), N(cy + 15), "click", "1"});
  // The list's first row starts one pixel below the combo box's last row;
  // it covers the form's red once it is mapped.
  const int third = comboBottom + 2 * rowHeight + rowHeight / 2;
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), cx + 40, third, 0xFF0000, false)) << "the list never opened";
  Xdo({"mousemove", N(cx + 40), N(third), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboX chosen"));
  Xdo({"mousemove", N(cx + 60), N(cy + 15), "click", "1"});
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), cx + 40, third, 0xFF0000, false)) << "the list never opened again";
  Xdo({"mousemove", N(cx + 250), N(cy + 150), "click", "1"});
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), cx + 40, third, 0xFF0000)) << "the list stayed open";
  Xdo({"key", "Return"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "SelectionChange true 2 3\n"
            "close 3\n");
  EXPECT_EQ(Sh("sqlite3 '" + s.Path("combo.db") + "' 'SELECT id, fruit FROM orders'"), "1|3\n");
}

// An editable combo box: the arrow button opens the list and an item puts its
// data in the edit control; text typed there is the value (the selected index
// stays the chosen item's) and is what the form stores.
TEST_F(ComboBoxX11, AnEditableComboBoxTakesAnItemOrTypedText) {
  Scratch s("combo_edit_x11.xml");
  m_run.Start(s.Path("combo_edit_x11.xml"));
  const int rowHeight = WaitForReady("ComboEdit");
  ASSERT_GT(rowHeight, 8);
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int comboBottom = cy + 10 + rowHeight + 4;
  // The arrow button is at the right end of the combo box.
  Xdo({"mousemove", N(cx + 10 + 150 - 8), N(cy + 10 + rowHeight / 2 + 2), "click", "1"});
  const int second = comboBottom + rowHeight + rowHeight / 2;
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), cx + 40, second, 0xFF0000, false)) << "the list never opened";
  Xdo({"mousemove", N(cx + 40), N(second), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboEdit chosen"));
  std::vector<std::string> typing{"mousemove", N(cx + 40), N(cy + 10 + rowHeight / 2 + 2), "click", "1", "key", "End"};
  for (int i = 0; i < 6; ++i)
    typing.insert(typing.end(), {"key", "BackSpace"});
  typing.insert(typing.end(), {"type", "--delay", "50", "kiwi"});
  Xdo(typing);
  ASSERT_TRUE(X11App::WaitForCaption("ComboEdit typed"));
  Xdo({"key", "Return"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "loaded apple 0\n"
            "close kiwi 1 true\n");
  EXPECT_EQ(Sh("sqlite3 '" + s.Path("edit.db") + "' 'SELECT id, fruit FROM orders'"), "1|kiwi\n");
}

// A list that fits neither below nor above opens downwards with a scroll
// bar; its down arrow scrolls a row at a time, so the first row shown after
// three presses is item 3. The Down key then selects the next item.
TEST_F(ComboBoxX11, ALongListScrollsAndTheDownKeySteps) {
  m_run.Start("combo_long_x11.xml");
  const int rowHeight = WaitForReady("ComboLong");
  ASSERT_GT(rowHeight, 8);
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int listTop = cy + 10 + rowHeight + 4 - 1;
  const int rows = (768 - listTop - 2) / rowHeight;
  ASSERT_LT(rows, 80);
  const int listBottom = listTop + rows * rowHeight + 2;
  const int arrowX = cx + 10 + 150 - 1 - 6;  // inside the scroll bar at the list's right edge
  Xdo({"mousemove", N(cx + 60), N(cy + 15), "click", "1"});
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), cx + 40, listTop + 1 + rowHeight / 2, 0xFF0000, false))
      << "the list never opened";
  for (int i = 0; i < 3; ++i)
    Xdo({"mousemove", N(arrowX), N(listBottom - 6), "click", "1"});
  Xdo({"mousemove", N(cx + 40), N(listTop + 1 + rowHeight / 2), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboLong 3"));
  Xdo({"key", "Down"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboLong 4"));
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "SelectionChange 3 3\n"
            "SelectionChange 4 4\n");
}
