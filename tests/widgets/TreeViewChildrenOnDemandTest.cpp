// Children made on demand: a folded item marked so shows its expander
// through a hidden stand-in row and asks the tree's item source for its
// children the first time it unfolds or they are asked for; the rows made
// then keep the selection, and a tree without a source only drops the
// stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/DT_UI_TreeView_Win32.h"

namespace {

std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

// Makes two children of every item it is asked about ("<key>.1", "<key>.2").
class TwoChildren : public TreeItemSource {
public:
  std::vector<std::string> asked;
  void MakeChildItems(TreeView* tree, const String& key) override {
    asked.push_back(Utf8(key));
    String previous;
    for (const char16_t* suffix : {u".1", u".2"}) {
      String child = key + suffix;
      tree->InsertItem(key.GetWChars(), child.GetWChars(), child.GetWChars(), nullptr, nullptr, Var(),
                       previous.IsEmpty() ? nullptr : previous.GetWChars(), previous.IsEmpty(), false, true);
      previous = child;
    }
  }
};

class TreeChildrenOnDemand : public testing::Test {
protected:
  void SetUp() override {
    tree = DT_NEW TreeView();
    source = DT_NEW TwoChildren();
    for (const char16_t* key : {u"a", u"b", u"c"})
      tree->InsertItem(nullptr, key, key, nullptr, nullptr, Var(), nullptr, false, false, true);
  }
  void Insert(const char16_t* parent, const char16_t* key) {
    tree->InsertItem(parent, key, key, nullptr, nullptr, Var(), nullptr, false, false, true);
  }
  // Every row by its item's key ("-" for a row without an item), "(hidden)"
  // after a row that does not show.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int32_t row = 1; row < tree->GetRowCount(); ++row) {
      String key = tree->KeyAtRow(row);
      RowInfo* info = tree->Row(row);
      rows.push_back((key.IsEmpty() ? std::string("-") : Utf8(key)) +
                     (info && (info->flags & RowVisible) ? "" : " (hidden)"));
    }
    return rows;
  }

  Ref<TreeView> tree;
  Ref<TwoChildren> source;
};

TEST_F(TreeChildrenOnDemand, AFoldedChildlessItemShowsItsExpanderThroughAHiddenRowWithoutAnItem) {
  tree->SetItemSource(source.Get());
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"b"));
  EXPECT_TRUE(tree->HasChildrenOnDemand(u"B"));
  EXPECT_FALSE(tree->HasChildrenOnDemand(u"a"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "- (hidden)", "c"}));
  EXPECT_EQ(tree->GetItemCount(), 3u);
  EXPECT_EQ(tree->Row(tree->FindItemRow(u"b"))->childCount, 1);
  EXPECT_TRUE(source->asked.empty());

  // Only a folded item without child items and not marked yet is marked.
  Insert(u"c", u"c1");
  tree->InsertItem(nullptr, u"open", u"open", nullptr, nullptr, Var(), nullptr, false, true, true);
  const struct {
    const char16_t* key;
    const char* why;
  } refused[] = {{u"b", "marked already"}, {u"c", "has a child"}, {u"open", "unfolded"}, {u"none", "unknown"}};
  for (const auto& r : refused)
    EXPECT_FALSE(tree->SetChildrenOnDemand(r.key)) << r.why;
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "- (hidden)", "c", "c1 (hidden)", "open"}));
}

// Unfolding, by code or by the user, asks for the children once; they take
// the stand-in's place, in the source's order, and show.
TEST_F(TreeChildrenOnDemand, TheFirstUnfoldingAsksTheSourceOnceAndShowsTheChildren) {
  tree->SetItemSource(source.Get());
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"a"));
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"b"));
  tree->ExpandItem(u"b");
  EXPECT_EQ(source->asked, (std::vector<std::string>{"b"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "- (hidden)", "b", "b.1", "b.2", "c"}));
  EXPECT_FALSE(tree->HasChildrenOnDemand(u"b"));
  EXPECT_TRUE(tree->HasChildrenOnDemand(u"a"));
  tree->CollapseItem(u"b");
  tree->ExpandItem(u"b");
  EXPECT_EQ(source->asked.size(), 1u);
  // The box of the row, as the user unfolds it.
  tree->SetRowExpandedEx(tree->FindItemRow(u"a"), true, true, true);
  EXPECT_EQ(source->asked, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "a.1", "a.2", "b", "b.1", "b.2", "c"}));
  EXPECT_EQ(tree->GetItemCount(), 7u);
}

// Asked for without unfolding, the children are made hidden below the item,
// which stays folded; there is nothing to make a second time.
TEST_F(TreeChildrenOnDemand, ChildrenAskedForAreMadeUnderTheFoldedItem) {
  tree->SetItemSource(source.Get());
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"a"));
  EXPECT_TRUE(tree->MakeChildItems(u"a"));
  EXPECT_FALSE(tree->MakeChildItems(u"a"));
  EXPECT_FALSE(tree->MakeChildItems(u"b"));
  EXPECT_FALSE(tree->IsRowExpanded(tree->FindItemRow(u"a")));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "a.1 (hidden)", "a.2 (hidden)", "b", "c"}));
  // A child so made may have children on demand of its own.
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"a.2"));
  tree->ExpandItem(u"a");
  tree->ExpandItem(u"a.2");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "a.1", "a.2", "a.2.1", "a.2.2", "b", "c"}));
}

// The rows made keep the selected items selected, before and after them.
TEST_F(TreeChildrenOnDemand, RowsMadeOnDemandKeepTheSelection) {
  tree->SetItemSource(source.Get());
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"b"));
  tree->SetSelectedKeys({String(u"a"), String(u"c")});
  tree->ExpandItem(u"b");
  std::vector<std::string> selected;
  for (const String& key : tree->GetSelectedKeys())
    selected.push_back(Utf8(key));
  EXPECT_EQ(selected, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Utf8(tree->KeyAtRow(tree->GetSelectedRow())), "a");
}

// Without a source the item only loses its stand-in; removing a marked item
// takes its stand-in with it.
TEST_F(TreeChildrenOnDemand, WithoutASourceUnfoldingMakesNothingAndRemovalTakesTheStandIn) {
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"a"));
  ASSERT_TRUE(tree->SetChildrenOnDemand(u"b"));
  tree->ExpandItem(u"a");
  EXPECT_FALSE(tree->HasChildrenOnDemand(u"a"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "- (hidden)", "c"}));
  tree->RemoveItem(u"b");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(tree->GetItemCount(), 2u);
}

}  // namespace
