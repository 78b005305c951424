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

namespace {

// A form of apps/ whose combo box stands at 10,10 of its client area; it
// says "<name> ready <row height>" in its caption once it is up.
class ComboBoxX11 : public widgettest::WidgetX11 {
protected:
  // Starts the document and waits for the form: false when it never came.
  bool Open(const std::string& document, const std::string& name) {
    m_run.Start(document);
    if (!X11App::WaitForCaption(name + " ready [0-9]+"))
      return false;
    const std::string caption = Sh("xdotool search --name '^" + name + " ready' getwindowname");
    m_rowHeight = std::atoi(caption.c_str() + caption.rfind(' ') + 1);
    if (m_rowHeight <= 8)
      return false;
    if (!FindClient(m_cx, m_cy))
      return false;
    m_comboBottom = m_cy + 10 + m_rowHeight + 4;
    return true;
  }
  // Presses the key that closes the form: the program ends with 0 and has
  // printed the output.
  void ExpectEndAfter(const char* key, const std::string& output) {
    Xdo({"key", key});
    EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
    EXPECT_EQ(m_run.Out(), output);
  }
  int m_rowHeight = 0;
  int m_cx = 0, m_cy = 0;  // the form's client area on the screen
  int m_comboBottom = 0;   // the row below the combo box's edit part
};

}  // namespace

// A click opens the list below the combo box; a click on the third row
// selects it as the user's choice, and the form writes its data into the
// bound record when OK (Enter) closes it. A second opening closed by a click
// outside the list changes nothing.
TEST_F(ComboBoxX11, AClickOpensTheListAndTheChosenItemIsStored) {
  Scratch s("combo_x11.xml");
  ASSERT_TRUE(Open(s.Path("combo_x11.xml"), "ComboX")) << m_run.Err();
  Xdo({"mousemove", N(m_cx + 60), N(m_cy + 15), "click", "1"});
  // The list's first row starts one pixel below the combo box's last row;
  // it covers the form's red once it is mapped.
  const int third = m_comboBottom + 2 * m_rowHeight + m_rowHeight / 2;
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), m_cx + 40, third, 0xFF0000, false)) << "the list never opened";
  Xdo({"mousemove", N(m_cx + 40), N(third), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboX chosen"));
  Xdo({"mousemove", N(m_cx + 60), N(m_cy + 15), "click", "1"});
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), m_cx + 40, third, 0xFF0000, false)) << "the list never opened again";
  Xdo({"mousemove", N(m_cx + 250), N(m_cy + 150), "click", "1"});
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), m_cx + 40, third, 0xFF0000)) << "the list stayed open";
  ExpectEndAfter("Return",
                 "SelectionChange true 2 3\n"
                 "close 3\n");
  EXPECT_EQ(Sh("sqlite3 '" + s.Path("combo.db") + "' 'SELECT id, fruit FROM orders'"), "1|3\n");
}

// An editable combo box: the arrow button opens the list and an item puts its
// data in the edit control; text typed there is the value (the selected index
// stays the chosen item's) and is what the form stores.
TEST_F(ComboBoxX11, AnEditableComboBoxTakesAnItemOrTypedText) {
  Scratch s("combo_edit_x11.xml");
  ASSERT_TRUE(Open(s.Path("combo_edit_x11.xml"), "ComboEdit")) << m_run.Err();
  // The arrow button is at the right end of the combo box.
  const int editY = m_cy + 10 + m_rowHeight / 2 + 2;
  Xdo({"mousemove", N(m_cx + 10 + 150 - 8), N(editY), "click", "1"});
  const int second = m_comboBottom + m_rowHeight + m_rowHeight / 2;
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), m_cx + 40, second, 0xFF0000, false)) << "the list never opened";
  Xdo({"mousemove", N(m_cx + 40), N(second), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboEdit chosen"));
  std::vector<std::string> typing{"mousemove", N(m_cx + 40), N(editY), "click", "1", "key", "End"};
  for (int i = 0; i < 6; ++i)
    typing.insert(typing.end(), {"key", "BackSpace"});
  typing.insert(typing.end(), {"type", "--delay", "50", "kiwi"});
  Xdo(typing);
  ASSERT_TRUE(X11App::WaitForCaption("ComboEdit typed"));
  ExpectEndAfter("Return",
                 "loaded apple 0\n"
                 "close kiwi 1 true\n");
  EXPECT_EQ(Sh("sqlite3 '" + s.Path("edit.db") + "' 'SELECT id, fruit FROM orders'"), "1|kiwi\n");
}

// A list that fits neither below nor above opens downwards with a scroll
// bar; its down arrow scrolls a row at a time, so the first row shown after
// three presses is item 3. The Down key then selects the next item.
TEST_F(ComboBoxX11, ALongListScrollsAndTheDownKeySteps) {
  ASSERT_TRUE(Open("combo_long_x11.xml", "ComboLong")) << m_run.Err();
  const int listTop = m_comboBottom - 1;
  const int rows = (768 - listTop - 2) / m_rowHeight;
  ASSERT_LT(rows, 80);
  const int listBottom = listTop + rows * m_rowHeight + 2;
  const int arrowX = m_cx + 10 + 150 - 1 - 6;  // inside the scroll bar at the list's right edge
  Xdo({"mousemove", N(m_cx + 60), N(m_cy + 15), "click", "1"});
  ASSERT_TRUE(uitest::AwaitPixel(m_run.Server(), m_cx + 40, listTop + 1 + m_rowHeight / 2, 0xFF0000, false))
      << "the list never opened";
  for (int i = 0; i < 3; ++i)
    Xdo({"mousemove", N(arrowX), N(listBottom - 6), "click", "1"});
  Xdo({"mousemove", N(m_cx + 40), N(listTop + 1 + m_rowHeight / 2), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboLong 3"));
  Xdo({"key", "Down"});
  ASSERT_TRUE(X11App::WaitForCaption("ComboLong 4"));
  ExpectEndAfter("Escape",
                 "SelectionChange 3 3\n"
                 "SelectionChange 4 4\n");
}
