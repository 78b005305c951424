// The list box as scripts see it (a document run by the morvane program):
// items, selection by index and by value, removal, the fixed grid options;
// and its class name, "ListBox": a list box is a grid, never a tree.
#include <gtest/gtest.h>

#include "X11App.h"
#include "widgets/DT_UI_ListBox_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

TEST(ListBoxApps, ItemsSelectionValuesAndRemoval) {
  formtest::AppOutcome r = formtest::RunAppHeadless("listbox.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "empty 0 -1 vScroll|rowSelect|snapRight|solidNonCell|popout|border\n"
            "items 3 Apple 10 p Plum\n"
            "selected 1 Pear\n"
            "minus one keeps 1\n"
            "by value 2\n"
            "unknown value keeps 2\n"
            "removed 2 Pear\n"
            "cleared 0 -1\n");
}

// Each class answers its own name and its bases' names; a list box and a
// tree view share the grid but neither answers the other's name, so that
// code finding a "TreeView" may use a tree's item operations.
TEST(ListBox, AListBoxAndATreeViewAnswerOnlyTheirOwnNames) {
  Ref<ListBox> list(DT_NEW ListBox());
  Ref<TreeView> tree(DT_NEW TreeView());
  EXPECT_EQ(String(list->GetClassName()), String(u"ListBox"));
  EXPECT_EQ(String(tree->GetClassName()), String(u"TreeView"));
  struct Case {
    const char16_t* name;
    bool list, tree;
  };
  const Case cases[] = {
      {u"ListBox", true, false}, {u"listbox", true, false},    {u"TreeView", false, true},
      {u"Grid", true, true},     {u"FormDataElementSIP", true, true}, {u"Element", true, true},
      {u"ComboBox", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list->IsKindOf(c.name), c.list) << String(c.name).ToUtf8().GetChars();
    EXPECT_EQ(tree->IsKindOf(c.name), c.tree) << String(c.name).ToUtf8().GetChars();
  }
  EXPECT_EQ(String(list->GetScriptTypeName()), String(u"ui-ListBox"));
  EXPECT_TRUE(list->AsScriptType(u"ui-Grid"));
}
