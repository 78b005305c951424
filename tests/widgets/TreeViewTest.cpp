// The tree view as scripts see it (a document run by the morvane program):
// insert positions (an unknown parent is the root, before a first child,
// after an item with descendants, before a key that names nothing), a
// repeated key, "ItemDeleted" children first also when a handler removes rows
// meanwhile, navigation answering no value, data, text and selection by key,
// images by resource name (the expanded one while expanded), removeAllItems
// without events.
#include <gtest/gtest.h>

#include "X11App.h"
#include "widgets/DT_UI_ListBox_Win32.h"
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

// A list box answers the finder's "TreeView" too; only the real class has
// the item operations.
TEST(TreeView, TheRealClassTellsATreeFromAListBox) {
  Ref<TreeView> tree(DT_NEW TreeView());
  Ref<ListBox> list(DT_NEW ListBox());
  EXPECT_TRUE(tree->IsKindOf(u"TreeView"));
  EXPECT_TRUE(list->IsKindOf(u"TreeView"));
  EXPECT_NE(dynamic_cast<TreeItemInterface*>(static_cast<Object*>(tree.Get())), nullptr);
  EXPECT_EQ(dynamic_cast<TreeItemInterface*>(static_cast<Object*>(list.Get())), nullptr);
}
