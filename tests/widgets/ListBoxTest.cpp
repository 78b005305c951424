// The list box as scripts see it (a document run by the morvane program):
// items, selection by index and by value, removal, the fixed grid options;
// and its class name, "TreeView", which the finder for list boxes looks for.
#include <gtest/gtest.h>

#include "X11App.h"
#include "widgets/DT_UI_ListBox_Win32.h"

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

TEST(ListBox, AnswersToTheTreeViewFinderButIsAGrid) {
  Ref<ListBox> list(DT_NEW ListBox());
  EXPECT_EQ(String(list->GetClassName()), String(u"TreeView"));
  EXPECT_TRUE(list->IsKindOf(u"TreeView"));
  EXPECT_TRUE(list->IsKindOf(u"Grid"));
  EXPECT_TRUE(list->IsKindOf(u"FormDataElementSIP"));
  EXPECT_FALSE(list->IsKindOf(u"ListBox"));
  EXPECT_EQ(String(list->GetScriptTypeName()), String(u"ui-ListBox"));
  EXPECT_TRUE(list->AsScriptType(u"ui-Grid"));
}
