// The grid's model driven directly: rows grown on demand and inserted,
// identifiers that follow their rows and die with them, subtrees removed in
// one notice pair, the notices' order with the rows still in place before
// and whole after, an observer that removes rows while a removal is under
// way; then a tree view whose "ItemDeleted" handler removes the selected
// item mid-removal, which leaves the selection on a row that exists.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "FormFixture.h"
#include "widgets/DT_UI_Grid_Model.h"
#include "widgets/DT_UI_TreeView_Win32.h"

using namespace formtest;

namespace {

// Writes down each notice with what the model holds at that moment: the
// identifiers of the rows named, and whether every identifier still finds
// its row.
struct Recorder : GridTableObserver {
  GridTableModel* model = nullptr;
  std::vector<std::string> log;
  // Run once, from the first removal notice: may change the model.
  std::function<void()> duringRemoval;
  std::string Ids(int32_t first, int32_t count) {
    std::string out;
    for (int32_t r = first; r < first + count; ++r)
      out += (r > first ? "," : "") + std::to_string(model->IdOfRow(r));
    return out;
  }
  void RowsAboutToBeRemoved(int32_t first, int32_t count) override {
    log.push_back("about " + std::to_string(first) + "+" + std::to_string(count) + " ids " + Ids(first, count));
  }
  void RowsRemoved(int32_t first, int32_t count) override {
    log.push_back("removed " + std::to_string(first) + "+" + std::to_string(count) + " rows " +
                  std::to_string(model->RowCount()) + (Whole() ? " whole" : " broken"));
    if (duringRemoval) {
      auto run = std::move(duringRemoval);
      duringRemoval = nullptr;
      run();
    }
  }
  void RowsInserted(int32_t first, int32_t count) override {
    log.push_back("inserted " + std::to_string(first) + "+" + std::to_string(count));
  }
  std::vector<std::string> columns;
  void ColumnsInserted(int32_t first, int32_t count) override {
    columns.push_back("inserted " + std::to_string(first) + "+" + std::to_string(count));
  }
  void ColumnsReplaced() override { columns.push_back("replaced, " + std::to_string(model->ColCount()) + " left"); }
  // Every row's identifier names it; the visible count matches the flags.
  bool Whole() {
    int32_t visible = 0;
    for (int32_t r = 0; r < model->RowCount(); ++r) {
      if (model->RowOfId(model->IdOfRow(r)) != r || model->Row(r)->node->index != r)
        return false;
      if (model->Row(r)->flags & RowVisible)
        ++visible;
    }
    return visible == model->VisibleRows();
  }
};

struct ObservedTable {
  Recorder recorder;
  GridTableModel model{&recorder};
  ObservedTable() { recorder.model = &model; }
  // Rows 1 to rows under row 0 and columns 1 to cols, each {child, parent}
  // of links attaching a row under another; the notices start after that.
  ObservedTable(int32_t rows, std::initializer_list<std::pair<int32_t, int32_t>> links, int32_t cols = 0)
      : ObservedTable() {
    model.GrowRows(rows);
    if (cols > 0)
      model.GrowCols(cols);
    for (const auto& [child, parent] : links)
      model.AttachRow(child, parent);
    recorder.log.clear();
    recorder.columns.clear();
  }
};

}  // namespace

TEST(GridTableModel, RowsGrowOnDemandAndIdentifiersFollowTheirRows) {
  ObservedTable t;
  EXPECT_EQ(t.model.RowCount(), 1);
  EXPECT_EQ(t.model.ColCount(), 1);
  ASSERT_NE(t.model.GrowCell(5, 2), nullptr);
  EXPECT_EQ(t.model.RowCount(), 6);
  EXPECT_EQ(t.model.ColCount(), 3);
  EXPECT_EQ(t.model.GrowCell(kMaxGridRow + 1, 1), nullptr);
  EXPECT_EQ(t.model.GrowCell(1, -1), nullptr);
  const int32_t id3 = t.model.IdOfRow(3), id5 = t.model.IdOfRow(5);
  ASSERT_TRUE(t.model.InsertRow(2));
  EXPECT_FALSE(t.model.InsertRow(0));
  EXPECT_EQ(t.model.RowOfId(id3), 4);
  t.model.RemoveRowTree(4);
  EXPECT_EQ(t.model.RowOfId(id3), -1);
  EXPECT_EQ(t.model.RowOfId(id5), 5);
  EXPECT_EQ(t.model.RowOfId(0), -1);
  EXPECT_EQ(t.model.RowOfId(9999), -1);
  // Row 0 never goes.
  t.model.RemoveRowTree(0);
  t.model.TruncateRows(0);
  EXPECT_EQ(t.model.RowCount(), 1);
  EXPECT_EQ(t.recorder.log, (std::vector<std::string>{"inserted 1+5", "inserted 2+1", "about 4+1 ids 4",
                                                       "removed 4+1 rows 6 whole", "about 1+5 ids 2,7,3,5,6",
                                                       "removed 1+5 rows 1 whole"}));
}

// A subtree whose rows follow it goes in one pair; a scattered one row by
// row, children first; the parent's child count and the visible count stay
// right.
TEST(GridTableModel, SubtreesGoInOnePairWhenTheirRowsFollowThem) {
  ObservedTable t(6, {{2, 1}, {3, 2}, {5, 4}});
  t.model.Row(4)->flags &= ~RowExpanded;
  t.model.ShowChildren(t.model.Row(4)->node.get(), false);
  EXPECT_EQ(t.model.VisibleRows(), 5);
  t.model.RemoveRowTree(1);
  EXPECT_EQ(t.recorder.log, (std::vector<std::string>{"about 1+3 ids 2,3,4", "removed 1+3 rows 4 whole"}));
  // Row 3 under row 1 with row 2 between them: the child goes first, then
  // its parent, a pair each.
  ObservedTable u(4, {{3, 1}});
  EXPECT_EQ(u.model.Row(1)->childCount, 1);
  u.model.RemoveRowTree(1);
  EXPECT_EQ(u.recorder.log, (std::vector<std::string>{"about 3+1 ids 4", "removed 3+1 rows 4 whole", "about 1+1 ids 2",
                                                       "removed 1+1 rows 3 whole"}));
  EXPECT_TRUE(u.recorder.Whole());
  EXPECT_TRUE(t.recorder.Whole());
}

// An observer that removes rows while a removal is under way (as an
// application's handler may) finds the model whole and leaves it whole.
TEST(GridTableModel, ARemovalDuringARemovalLeavesTheModelWhole) {
  ObservedTable t(8, {});
  const int32_t id7 = t.model.IdOfRow(7);
  t.recorder.duringRemoval = [&] { t.model.RemoveRowTree(t.model.RowOfId(id7)); };
  t.model.RemoveRowTree(2);
  EXPECT_EQ(t.recorder.log, (std::vector<std::string>{"about 2+1 ids 3", "removed 2+1 rows 8 whole",
                                                       "about 6+1 ids 8", "removed 6+1 rows 7 whole"}));
  EXPECT_EQ(t.model.RowOfId(id7), -1);
  EXPECT_TRUE(t.recorder.Whole());
}

// Columns are told as rows are: appended ones with their range, the set
// replaced (only the declared columns kept) once; growing to a column that
// exists tells nothing.
TEST(GridTableModel, ColumnChangesAreToldAsRowChangesAre) {
  ObservedTable t;
  t.model.GrowCols(3);
  t.model.GrowCols(2);
  t.model.GrowCell(1, 5);
  t.model.KeepDeclaredColumns();
  EXPECT_EQ(t.recorder.columns, (std::vector<std::string>{"inserted 1+3", "inserted 4+2", "replaced, 1 left"}));
  EXPECT_EQ(t.model.CheckConsistency(), nullptr);
}

// The table's consistency check finds each rule broken on an otherwise
// whole table (a small tree: row 2 under row 1, rows 3 and 4 under row 2).
TEST(GridTableModel, TheConsistencyCheckFindsEachBrokenRule) {
  struct Case {
    const char* what;
    std::function<void(GridTableModel&)> breakIt;
  };
  const Case cases[] = {
      {"a node's index", [](GridTableModel& m) { m.Row(3)->node->index = 4; }},
      {"a dead identifier", [](GridTableModel& m) { m.Row(5)->node->id = m.Row(4)->node->id; }},
      {"the visible count", [](GridTableModel& m) { m.Row(5)->flags &= ~RowVisible; }},
      {"a sibling link", [](GridTableModel& m) { m.Row(4)->node->prevSibling = nullptr; }},
      {"a child count", [](GridTableModel& m) { m.Row(2)->childCount = 1; }},
      {"a depth", [](GridTableModel& m) { m.Row(3)->depth = 1; }},
      {"a parent link", [](GridTableModel& m) { m.Row(3)->node->parent = m.Row(5)->node.get(); }},
      {"a column's index", [](GridTableModel& m) { m.Col(2)->index = 1; }},
      {"the visible column count", [](GridTableModel& m) { m.Col(1)->flags &= ~ColVisible; }},
  };
  for (const Case& c : cases) {
    ObservedTable t(5, {{2, 1}, {3, 2}, {4, 2}}, 2);
    ASSERT_EQ(t.model.CheckConsistency(), nullptr) << c.what;
    c.breakIt(t.model);
    EXPECT_NE(t.model.CheckConsistency(), nullptr) << c.what;
  }
}

// Rows kept whose parent goes become top-level rows whose sibling links no
// longer lead to rows that went (row 2 and row 5 under row 4; rows from 4
// on go).
TEST(GridTableModel, RowsWhoseParentGoesLoseTheirLinksIntoTheRowsThatGo) {
  ObservedTable t(6, {{5, 4}, {2, 4}, {1, 2}});
  ASSERT_EQ(t.model.CheckConsistency(), nullptr);
  t.model.TruncateRows(4);
  EXPECT_EQ(t.model.CheckConsistency(), nullptr);
  RowNode* kept = t.model.Row(2)->node.get();
  EXPECT_EQ(kept->parent, nullptr);
  EXPECT_EQ(kept->nextSibling, nullptr);
  EXPECT_EQ(kept->prevSibling, nullptr);
  EXPECT_EQ(t.model.Row(2)->depth, 0);
  EXPECT_EQ(t.model.Row(1)->depth, 1);
}

namespace {

class GridTableView : public FormsTest {};

}  // namespace

// The selected item removed by an "ItemDeleted" handler while another item
// goes: the selection ends on a row that exists, never past the rows.
TEST_F(GridTableView, AHandlerRemovingTheSelectedItemMidRemovalLeavesALiveSelection) {
  Ref<CommonForm> form = MakeForm(220, 220);
  Ref<TreeView> tree(DT_NEW TreeView());
  tree->Width().SetPixels(200);
  tree->Height().SetPixels(200);
  form->ChildInsert(tree.Get(), nullptr, true);
  Open(form.Get());
  for (const char16_t* key : {u"a", u"b", u"c", u"d"})
    tree->InsertItem(nullptr, key, key, nullptr, nullptr, Var(), nullptr, false, true, true);
  tree->InsertItem(u"b", u"b1", u"b1", nullptr, nullptr, Var(), nullptr, false, true, true);
  tree->SelectItem(u"d");
  ASSERT_EQ(tree->GetSelectedItem(), String(u"d"));
  EventLog deleted;
  deleted.action = [&](EventRecord& r) {
    if (r.GetArgs().GetElementString(u"Key", u"") == String(u"b1")) {
      tree->RemoveItem(u"d");
      tree->RemoveItem(u"c");
    }
  };
  tree->AddListener(&deleted, u"ItemDeleted", true);
  tree->RemoveItem(u"b");
  tree->RemoveListener(&deleted, u"ItemDeleted");
  EXPECT_EQ(tree->RowArrayCount(), 2);
  const int32_t selected = tree->GetSelectedRow();
  EXPECT_TRUE(selected == -1 || (selected >= 1 && selected < tree->RowArrayCount())) << selected;
  for (int32_t s : tree->GetSelectedRowList())
    EXPECT_TRUE(s >= 1 && s < tree->RowArrayCount()) << s;
  EXPECT_EQ(Utf8(tree->GetSelectedItem()), selected == -1 ? "" : "a");
}
