// The tree view as scripts see it (a document run by the morvane program):
// insert positions (an unknown parent is the root, before a first child,
// after an item with descendants, before a key that names nothing), a
// repeated key, "ItemDeleted" children first also when a handler removes rows
// meanwhile, navigation answering no value, data, text and selection by key,
// images by resource name (the expanded one while expanded), removeAllItems
// without events.
#include <gtest/gtest.h>

#include "WidgetX11.h"
#include "X11App.h"
#include "widgets/DT_UI_TreeView_Win32.h"

TEST(TreeViewApps, InsertPositionsRemovalEventsNavigationAndSelection) {
  formtest::AppOutcome r = formtest::RunAppHeadless("tree.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "options vScroll|hScroll|treeLines|treeRootLines|rowSelect|snapRight|solidNonCell|popout|border|"
            "multiplesel []\n"
            "positions Top A -A0 -A1 -A2 D B C\n"
            "repeated Top A -A0 -A2 D B -A1 again C deleted a1\n"
            "removed Top D B -A1 again C deleted a0,a2,a\n"
            "meanwhile Top D B -A1 again C R deleted p1,q,p2,p R\n"
            "navigation   b a1 [] \n"
            "data bee Bee d d\n"
            "selection r,b r\n"
            "images 32 20 Pics\n"
            "expanded image cleared 32\n"
            "unknown image none\n"
            "all removed 0 1 []\n");
}


// An item is found by its key whatever the case of the letters, beyond
// ASCII too; keys that differ in more than case stay apart, and a key given
// again in another case replaces the item it names.
TEST(TreeView, KeysMatchWithoutRegardToCase) {
  struct Case {
    const char16_t* stored;
    const char16_t* asked;
    bool found;
  };
  const Case cases[] = {
      {u"Orders", u"ORDERS", true},
      {u"{7b2d4f6a-8c0e}", u"{7B2D4F6A-8C0E}", true},
      {u"\u00C4pfel", u"\u00E4PFEL", true},             // Äpfel, äPFEL
      {u"\u03A3\u039F\u03A6\u0399\u0391", u"\u03C3\u03BF\u03C6\u03B9\u03B1", true},  // Greek capitals, small
      {u"a1", u"a2", false},
      {u"Orders", u"Orders ", false},
      {u"stra\u00DFe", u"strasse", false},               // ß is not ss
      {u"", u"x", false},
  };
  for (const Case& c : cases) {
    Ref<TreeView> tree(DT_NEW TreeView());
    tree->InsertItem(nullptr, c.stored, u"text", nullptr, nullptr, Var(), nullptr, false, true, false);
    EXPECT_EQ(tree->GetItemText(c.asked) == u"text", c.found) << String(c.stored).ToUtf8().GetChars();
    EXPECT_EQ(tree->GetItemText(c.stored), String(u"text"));
    tree->InsertItem(nullptr, c.asked, u"again", nullptr, nullptr, Var(), nullptr, false, true, false);
    EXPECT_EQ(tree->GetItemCount(), c.found ? 1u : 2u) << String(c.stored).ToUtf8().GetChars();
    EXPECT_EQ(tree->GetItemText(c.stored), String(c.found ? u"again" : u"text"));
  }
}

// Under X the tree views share their form's drawing context: three trees
// placed apart each paint their items (children and grandchildren included)
// inside their own rectangle, and the two without focus paint alike.
using TreeViewX11 = widgettest::WidgetX11;

using widgettest::N;
using widgettest::Xdo;

TEST_F(TreeViewX11, TreesPlacedApartPaintTheirRowsWhereTheyStand) {
  m_run.Start("tree_x11.xml");
  ASSERT_TRUE(formtest::X11App::WaitForCaption("TreeX ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  struct Placed {
    int x, y;
  };
  const Placed trees[] = {{10, 10}, {160, 10}, {310, 60}};
  // Rows of 17 pixels inside a 1-pixel border; a row's text begins after 21
  // pixels of indent per level (the root level included) and 2 more.
  const int depths[] = {0, 1, 0, 1, 2};
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
  auto inked = [&](const Placed& t, int row) {
    const int left = cx + t.x + 1 + 21 * (depths[row] + 1) + 2, top = cy + t.y + 1 + 17 * row;
    for (int y = top + 2; y < top + 15; ++y)
      for (int x = left; x < cx + t.x + 138; ++x)
        if (at(x, y) == 0x000000)
          return true;
    return false;
  };
  std::string missing;
  bool alike = false;
  // The screen is read until every row shows its text and the two trees
  // without focus paint alike.
  uitest::Await([&] {
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return false;
    missing.clear();
    for (const Placed& t : trees)
      for (int row = 0; row < 5; ++row)
        if (!inked(t, row))
          missing += " (" + N(t.x) + "," + N(t.y) + ") row " + N(row);
    alike = true;
    for (int y = 0; y < 150 && alike; ++y)
      for (int x = 0; x < 140 && alike; ++x)
        alike = at(cx + 160 + x, cy + 10 + y) == at(cx + 310 + x, cy + 60 + y);
    return missing.empty() && alike;
  });
  EXPECT_EQ(missing, "") << "rows painted without their text";
  EXPECT_TRUE(alike) << "the trees without focus paint alike";
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
}

// The right button on a row's +/- box is for that row: the row becomes the
// selected one before its context menu, and its expansion stays as it was;
// the left button on the same box still expands the row.
TEST_F(TreeViewX11, TheRightButtonOnARowsBoxSelectsThatRowAndLeavesItsExpansion) {
  m_run.Start("tree_menu_x11.xml");
  ASSERT_TRUE(formtest::X11App::WaitForCaption("TreeMenu ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  // Rows of 17 pixels inside a 1-pixel border; a root row's 9-pixel box
  // ends 6 pixels before its 21-pixel indent does. "Beta" is the third row
  // ("Alpha" is expanded over "Child one").
  const int boxX = cx + 10 + 1 + 1 + 21 - 15 + 4, betaY = cy + 10 + 1 + 2 * 17 + 8;
  Xdo({"mousemove", N(boxX), N(betaY)});
  Xdo({"click", "3"});
  EXPECT_TRUE(formtest::X11App::WaitForCaption("menu b toggles 0"));
  Xdo({"mousemove", N(boxX), N(betaY)});
  Xdo({"click", "1"});
  EXPECT_TRUE(formtest::X11App::WaitForCaption("expanded b toggles 1"));
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
}
