// The grid's rules as tables, on the headless display: option texts, the
// geometry of cells and scroll bars, scrolling into view, ticks, the commit
// rules of the in-place editor, selections, the hit test's pixel zones,
// drop points and the Enter key of a form whose Enter acts as Tab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI_Utility.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Messages.h"

using namespace formtest;

namespace {

class GridModel : public FormsTest {
protected:
  // A grid (or a grid of another class) at (10, 10) of the size in an open
  // form.
  template <class G = Grid>
  Ref<G> Place(int32_t width, int32_t height) {
    m_form = MakeForm(width + 20, height + 20);
    Ref<G> grid(DT_NEW G());
    grid->SetName(String(u"grid"));
    grid->X().SetPixels(10);
    grid->Y().SetPixels(10);
    grid->Width().SetPixels(width);
    grid->Height().SetPixels(height);
    m_form->ChildInsert(grid.Get(), nullptr, true);
    Open(m_form.Get());
    return grid;
  }
  // A grid with the options.
  Ref<Grid> MakeGrid(int32_t width, int32_t height, uint32_t options) {
    Ref<Grid> grid = Place(width, height);
    grid->SetOptions(options, 0xFFFFFFFFu);
    return grid;
  }
  // Rows 1..rows and columns 1..cols of fixed sizes.
  static void Fill(Grid* g, int32_t rows, int32_t cols, int32_t height, int32_t width) {
    g->SetCellText(String(u"x"), rows, cols);
    for (int32_t r = 0; r <= rows; ++r)
      g->SetRowHeight(r, Unit::FromPixels(height));
    for (int32_t c = 0; c <= cols; ++c)
      g->SetColWidth(c, Unit::FromPixels(width));
  }
  // What a user's typing leaves in the editor.
  void Type(Grid* g, const char16_t* text) {
    g->GetEntryField()->SetText(String(text));
    g->GetEntryField()->OnCommand(plat::EN_CHANGE);
  }
  Ref<CommonForm> m_form;
};

}  // namespace

TEST(GridOptions, TextsParseToTheirBitsAndFormatBackInTheirOrder) {
  const struct {
    const char16_t* text;
    uint32_t word;
  } cases[] = {
      {u"", 0},
      {u"DataSet", 0x88741D},
      {u"dataSheet", 0x88741D},
      {u"LineItemSet", 0x88741D},
      {u"DataSetNoEdit", 0x88141D},
      {u"propertySheet", 0xBF4C25},
      {u" colLabels | VGRIDLINES ", 0x40010},
      {u"nonsense|Resize|labels", 0x33},
      {u"Scroll|multiplesel|rowClickFlash", 0x100008C},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseGridOptions(String(c.text)), c.word) << Utf8(String(c.text));
  EXPECT_EQ(Utf8(FormatGridOptions(0x40010)), "colLabels|vGridLines");
  EXPECT_EQ(Utf8(FormatGridOptions(0x1C0)), "treeLines|treeRootLines|multiplesel");
  EXPECT_EQ(Utf8(FormatGridOptions(0)), "");
  // Every named bit comes back; the unnamed 0x200000 is not written.
  const uint32_t named = 0x1FFFFFF & ~0x200000u;
  EXPECT_EQ(ParseGridOptions(FormatGridOptions(0x1FFFFFF)), named);
}

TEST_F(GridModel, CellsStartAfterTheRowIndicatorAndTheTreeMargin) {
  const struct {
    uint32_t options;
    int32_t left;
  } cases[] = {
      {0, 0},
      {GridBorder, 1},
      {GridRowIndicator | GridShowTreeMargin | GridVGridLines, 14 + 1 + 11},
      {GridRowIndicator | GridShowTreeMargin, 14 + 11},
      {GridRowIndicator | GridBorder | GridVGridLines, 1 + 14 + 1},
  };
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 3, 2, 12, 50);
  for (const auto& c : cases) {
    g->SetOptions(c.options, 0xFFFFFFFFu);
    EXPECT_EQ(g->CellsLeft(), c.left) << c.options;
    EXPECT_EQ(g->GetCellRect(1, 1, false, false).left, c.left) << c.options;
  }
}

TEST_F(GridModel, BothScrollBarsAreSettledInTwoPasses) {
  const int32_t bar = GetHScrollArrowWidth();
  // Rows are 9 + 1 pixels, columns width + 1, in 200 x 100.
  const struct {
    int32_t rows, cols, width;
    uint32_t bars;
  } cases[] = {
      {10, 2, 99, 0},                             // all fits exactly
      {10, 3, 69, GridStateHBar | GridStateVBar},  // the columns overflow; their bar makes the rows overflow
      {11, 2, 99, GridStateHBar | GridStateVBar},  // the rows overflow; their bar makes the columns overflow
      {12, 1, 99, GridStateVBar},                 // only the rows
      {5, 3, 69, GridStateHBar},                  // only the columns
  };
  for (const auto& c : cases) {
    Ref<Grid> g = MakeGrid(200, 100, GridHScroll | GridVScroll);
    Fill(g.Get(), c.rows, c.cols, 9, c.width);
    g->SetOptions(GridHScroll | GridVScroll | GridHGridLines | GridVGridLines, 0xFFFFFFFFu);
    EXPECT_EQ(g->GetGridState() & (GridStateHBar | GridStateVBar), c.bars) << c.rows << "x" << c.cols;
    plat::Rect area;
    g->GetCellArea(area);
    EXPECT_EQ(area.right, (c.bars & GridStateVBar) ? 200 - bar : 200);
  }
  // With SnapRight the horizontal bar never shows.
  Ref<Grid> g = MakeGrid(200, 100, 0);
  Fill(g.Get(), 3, 5, 9, 80);
  g->SetOptions(GridHScroll | GridVScroll | GridSnapRight, 0xFFFFFFFFu);
  EXPECT_EQ(g->GetGridState() & GridStateHBar, 0u);
}

TEST_F(GridModel, EnsureVisibleScrollsJustFarEnoughOrMakesTheRowTheTop) {
  Ref<Grid> g = MakeGrid(200, 100, GridVScroll);
  Fill(g.Get(), 50, 1, 9, 100);  // eleven rows of 9 pixels fit
  g->EnsureVisible(30, 1);
  EXPECT_EQ(g->GetTopRow(), 20);
  const plat::Rect cell = g->GetCellRect(30, 1, false, false);
  plat::Rect area;
  g->GetCellArea(area);
  EXPECT_LE(cell.bottom, area.bottom);
  g->EnsureVisible(5, 1);
  EXPECT_EQ(g->GetTopRow(), 5);
  // A collapsed child's ancestors are expanded first.
  g->SetRowParent(8, 7);
  g->SetRowExpandedEx(7, false, false, false);
  EXPECT_EQ(g->Row(8)->flags & RowVisible, 0u);
  g->EnsureVisible(8, 1);
  EXPECT_TRUE(g->IsRowExpanded(7));
  EXPECT_NE(g->Row(8)->flags & RowVisible, 0u);
}

// The vertical thumb over many rows is the minimum thumb, the rest of the
// track mapped onto the range; a few rows keep four pixels of track a step.
TEST_F(GridModel, TheThumbOfManyRowsIsTheMinimumAndFewRowsTakeFourPixelsAStep) {
  Ref<Grid> g = MakeGrid(200, 300, GridVScroll);
  const struct {
    int32_t rows;
    bool minimum;
  } cases[] = {{100000, true}, {1000, true}, {60, false}};
  for (const auto& k : cases) {
    g->Clear(true);
    Fill(g.Get(), k.rows, 1, 20, 100);
    g->UpdateNow();
    Scrollbar* bar = g->GetVScrollBar();
    ASSERT_NE(bar, nullptr);
    const ScrollbarGeometry geometry = bar->ComputeGeometry();
    const int32_t track = geometry.second.top - geometry.first.bottom, range = bar->GetRangeMax() - bar->GetRangeMin();
    const int32_t thumb = geometry.thumb.Height();
    if (k.minimum) {
      EXPECT_EQ(thumb, std::max(30, GetVThumbHeight())) << k.rows;
      EXPECT_DOUBLE_EQ(geometry.unitsPerPixel, double(range) / double(track - thumb)) << k.rows;
    } else {
      EXPECT_EQ(thumb, std::max(std::max(30, GetVThumbHeight()), track - 4 * range)) << k.rows;
    }
  }
}

// The last row made the top row leaves the grid scrolled there, and the
// scroll bar's own notice of the move does not set off another round.
TEST_F(GridModel, TheLastRowMadeTheTopRowSettlesWithTheScrollBarAtIt) {
  Ref<Grid> g = MakeGrid(200, 100, GridVScroll);
  Fill(g.Get(), 30, 1, 9, 100);
  for (int32_t top : {30, 25, 1}) {
    g->SetTopRow(top);
    Pump();
    EXPECT_EQ(g->GetTopRow(), top);
  }
}

TEST_F(GridModel, TheTreeLinksReparentedRowsAndHidesCollapsedSubtrees) {
  Ref<Grid> g = MakeGrid(200, 200, 0);
  Fill(g.Get(), 9, 1, 9, 100);
  g->SetRowParent(3, 2);
  g->SetRowParent(4, 2);  // after 3, its nearest earlier sibling
  g->SetRowParent(5, 4);
  g->SetRowParent(6, 4);
  EXPECT_EQ(g->Row(2)->node->firstChild->index, 3);
  EXPECT_EQ(g->Row(3)->node->nextSibling->index, 4);
  EXPECT_EQ(g->Row(5)->depth, 2);
  g->SetRowExpandedEx(4, false, false, false);
  g->SetRowExpandedEx(2, false, false, false);
  const int32_t visible = g->GetVisibleRowCount();
  g->SetRowExpandedEx(2, true, false, false);
  // Expanding 2 shows 3 and 4, not the children of the collapsed 4.
  EXPECT_EQ(g->GetVisibleRowCount(), visible + 2);
  EXPECT_EQ(g->Row(5)->flags & RowVisible, 0u);
  // Identifiers follow their rows and die with them.
  const int32_t id6 = g->GetIdFromRow(6);
  g->InsertRow(1);
  EXPECT_EQ(g->GetRowFromId(id6), 7);
  g->RemoveRow(5);  // row 4 before the insertion, with its children
  EXPECT_EQ(g->GetRowFromId(id6), -1);
}

// Removing a row takes its subtree: the rows after it close up with their
// identifiers, tree links and visibility, and the selected row stays on its
// row, whether the subtree's rows follow one another (removed in one step)
// or not (a child placed further down).
TEST_F(GridModel, ARemovedSubtreeLeavesTheOtherRowsTheirLinksIdentifiersAndSelection) {
  const struct {
    std::vector<std::pair<int32_t, int32_t>> parents;  // row, its parent
    int32_t removed;
    int32_t selected;
    const char* rows;  // what stays: text, "<" and the parent's text
  } cases[] = {
      {{{3, 2}, {4, 2}, {5, 4}, {6, 4}}, 2, 8, "r1 r7 r8 r9"},
      {{{2, 1}, {3, 2}, {4, 2}, {5, 1}}, 2, 5, "r1 r5<r1 r6 r7 r8 r9"},
      {{{3, 2}, {8, 2}}, 2, 9, "r1 r4 r5 r6 r7 r9"},
      {{{2, 1}, {3, 2}, {4, 2}}, 4, 1, "r1 r2<r1 r3<r2 r5 r6 r7 r8 r9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Ref<Grid> g = MakeGrid(200, 200, 0);
    Fill(g.Get(), 9, 1, 9, 100);
    std::vector<int32_t> ids;
    for (int32_t r = 1; r <= 9; ++r) {
      g->SetCellText(String::FromUtf8(("r" + std::to_string(r)).c_str()), r, 1);
      ids.push_back(g->GetIdFromRow(r));
    }
    for (const auto& [row, parent] : c.parents)
      g->SetRowParent(row, parent);
    g->SelectCell(c.selected, 1, 0, true);
    const std::string selected = Utf8(g->GetCellText(c.selected, 1));
    g->RemoveRow(c.removed);

    std::string rows;
    for (int32_t r = 1; r < g->GetRowCount(); ++r) {
      const RowNode* node = g->Row(r)->node.get();
      rows += (rows.empty() ? "" : " ") + Utf8(g->GetCellText(r, 1));
      if (node->parent)
        rows += "<" + Utf8(g->GetCellText(node->parent->index, 1));
      EXPECT_EQ(node->index, r);
      EXPECT_EQ(g->GetRowFromId(node->id), r);
      for (const RowNode* child = node->firstChild; child; child = child->nextSibling)
        EXPECT_EQ(child->parent, node);
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(g->GetVisibleRowCount(), g->GetRowCount() - 1);
    for (size_t i = 0; i < ids.size(); ++i) {
      const bool kept = rows.find("r" + std::to_string(i + 1)) != std::string::npos;
      EXPECT_EQ(g->GetRowFromId(ids[i]) != -1, kept) << "r" << i + 1;
    }
    EXPECT_EQ(Utf8(g->GetCellText(g->GetSelectedRow(), 1)), selected);
  }
}

TEST_F(GridModel, TicksCycleThroughTheirValues) {
  Ref<Grid> g = MakeGrid(200, 100, GridAutoEdit);
  g->SetCellText(String(), 1, 1);
  g->SetCellTick(1, 1, true);
  g->SetCellTriState(1, 1, true);
  const char* triState[] = {"true", "false", "", "true"};
  for (const char* want : triState) {
    g->ToggleTick(1, 1);
    EXPECT_EQ(Utf8(GridValueText(g->GetCellValue(1, 1))), want);
  }
  g->SetColumnTickOnValue(2, String(u"Y"));
  g->SetColumnTickOffValue(2, String(u"N"));
  const struct {
    const char16_t* from;
    const char* to;
  } plain[] = {{u"Y", "N"}, {u"y", "N"}, {u"N", "Y"}, {u"other", "Y"}};
  for (const auto& c : plain) {
    g->SetCellText(String(c.from), 1, 2);
    g->ToggleTick(1, 2);
    EXPECT_EQ(Utf8(GridValueText(g->GetCellValue(1, 2))), c.to) << Utf8(String(c.from));
  }
}

TEST_F(GridModel, TheEditorCommitsByTheRulesAndAtLeastTwentyByTwelvePixels) {
  Ref<Grid> g = MakeGrid(300, 200, GridAutoEdit);
  Fill(g.Get(), 3, 2, 16, 80);
  EventLog changes;
  g->AddListener(&changes, u"CellChanged", true);
  const struct {
    const char16_t* before;
    const char16_t* typed;
    bool commit;
    const char* after;  // "<null>" for Null
    size_t events;
  } cases[] = {
      {u"abc", u"ABC", true, "ABC", 1},    // texts compare case-sensitively
      {u"abc", u"abc", true, "abc", 0},    // an equal text stores nothing
      {u"abc", u"", true, "<null>", 1},    // the empty text stores Null
      {u"abc", u"xyz", false, "abc", 0},   // Esc discards
  };
  for (const auto& c : cases) {
    g->SetCellText(String(c.before), 1, 1);
    changes.names.clear();
    g->StartCellEdit(1, 1);
    ASSERT_TRUE(g->IsEditing());
    Type(g.Get(), c.typed);
    g->SetEditing(false, c.commit);
    EXPECT_FALSE(g->IsEditing());
    const Var v = g->GetCellValue(1, 1);
    EXPECT_EQ(VarIsNull(v) ? std::string("<null>") : Utf8(GridValueText(v)), c.after) << Utf8(String(c.typed));
    EXPECT_EQ(changes.names.size(), c.events) << Utf8(String(c.typed));
  }
  // A column narrower than 20 pixels, a row lower than 12: no edit.
  g->SetColWidth(2, Unit::FromPixels(19));
  g->StartCellEdit(1, 2);
  EXPECT_FALSE(g->IsEditing());
  g->SetColWidth(2, Unit::FromPixels(20));
  g->SetRowHeight(2, Unit::FromPixels(11));
  g->StartCellEdit(2, 2);
  EXPECT_FALSE(g->IsEditing());
  g->StartCellEdit(1, 2);
  EXPECT_TRUE(g->IsEditing());
  // Rows without the data-row flag never edit.
  g->SetRowDataRow(3, false);
  g->StartCellEdit(3, 1);
  EXPECT_FALSE(g->IsEditing());
  g->RemoveListener(&changes, u"CellChanged");
}

// The editor holds a cell's text whole: a zero character in it is text like
// any other (the editor's text stopped there, so an edit stored "a" and
// what followed the zero was lost).
TEST_F(GridModel, TheEditorKeepsTextPastAZeroCharacter) {
  Ref<Grid> g = MakeGrid(300, 200, GridAutoEdit);
  Fill(g.Get(), 3, 2, 16, 80);
  const String before = String::FromUnits(u"a\0b", 3), typed = String::FromUnits(u"a\0bc", 4);
  Var cell;
  cell.SetStringW(before);
  g->SetCellValue(1, 1, cell, false, false, false);
  g->StartCellEdit(1, 1);
  ASSERT_TRUE(g->IsEditing());
  EXPECT_TRUE(g->GetEntryField()->GetText() == before) << g->GetEntryField()->GetText().Length();
  g->GetEntryField()->SetText(typed);
  g->GetEntryField()->OnCommand(plat::EN_CHANGE);
  g->SetEditing(false, true);
  const Var after = g->GetCellValue(1, 1);
  EXPECT_TRUE(VarIsText(after) && after.GetStringW() == typed) << GridValueText(after).Length();
}

TEST_F(GridModel, CtrlTogglesRowsAndShiftSelectsARange) {
  Ref<Grid> g = MakeGrid(200, 200, GridMultipleSel);
  Fill(g.Get(), 8, 1, 9, 100);
  g->ClearSelection();
  g->SelectCell(3, 1, plat::MK_CONTROL, true);
  g->SelectCell(5, 1, plat::MK_CONTROL, true);
  EXPECT_EQ(g->GetSelectedRowList(), (std::vector<int32_t>{3, 5}));
  g->SelectCell(3, 1, plat::MK_CONTROL, true);
  EXPECT_EQ(g->GetSelectedRowList(), (std::vector<int32_t>{5}));
  EXPECT_FALSE(g->IsRowSelected(3));
  g->SelectCell(2, 1, 0, true);
  g->SelectCell(6, 1, plat::MK_SHIFT, true);
  EXPECT_EQ(g->GetSelectedRowList(), (std::vector<int32_t>{2, 3, 4, 5, 6}));
}

TEST_F(GridModel, ColumnBordersAreHitFivePixelsAroundInTheLabelRow) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 5, 3, 14, 60);
  g->SetOptions(GridColResize | GridColLabels | GridRowResize, 0xFFFFFFFFu);
  const int32_t border = g->GetCellRect(0, 3, false, false).left;  // column 3's left edge
  const int32_t y0 = g->GetCellRect(0, 1, false, false).top + 5;
  const int32_t y4 = g->GetCellRect(4, 1, false, false).top + 5;
  const struct {
    int32_t x, y;
    uint32_t extra;
    int32_t kind, index;
  } cases[] = {
      {border + 3, y0, 0, 1, 2},               // 3 pixels right of the border: column 2
      {border - 3, y0, 0, 1, 2},               // inside column 2, near its right edge
      {border + 6, y0, 0, 0, -1},              // too far
      {border + 3, y4, 0, 0, -1},              // a data row resizes nothing
      {border + 3, y4, GridAnyRowResize, 1, 2},  // unless bit 0x200000 is set
  };
  for (const auto& c : cases) {
    g->SetOptions(GridColResize | GridColLabels | c.extra, 0xFFFFFFFFu);
    GridHitInfo hit;
    g->HitTest(false, c.x, c.y, hit);
    EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(hit.resizeIndex, c.index) << c.x << "," << c.y;
  }
  // Rows resize only from the row-label column.
  g->SetOptions(GridRowResize | GridColLabels | GridRowLabels, 0xFFFFFFFFu);
  const plat::Rect label = g->GetCellRect(2, 0, false, false);
  GridHitInfo hit;
  g->HitTest(false, label.left + 5, label.bottom - 2, hit);
  EXPECT_EQ(hit.kind, 2);
  EXPECT_EQ(hit.resizeIndex, 2);
  const plat::Rect cell = g->GetCellRect(2, 1, false, false);
  g->HitTest(false, cell.left + 20, cell.bottom - 2, hit);
  EXPECT_EQ(hit.kind, 0);
}

// Over a column's border in the label row the pointer shows the west-east
// size cursor, over a row's border in the label column the north-south one,
// over a plain cell the arrow.
TEST_F(GridModel, ThePointerShowsTheSizeCursorOfTheBorderItIsOver) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 5, 3, 14, 60);
  g->SetOptions(GridColResize | GridRowResize | GridColLabels | GridRowLabels, 0xFFFFFFFFu);
  const plat::Rect columnLabel = g->GetCellRect(0, 2, false, false);
  const plat::Rect rowLabel = g->GetCellRect(2, 0, false, false);
  const plat::Rect cell = g->GetCellRect(3, 2, false, false);
  const struct {
    const char* where;
    int32_t x, y;
    plat::Cursor cursor;
  } cases[] = {
      {"column border", columnLabel.right - 2, columnLabel.top + 5, plat::CursorSizeWE},
      {"row border", rowLabel.left + 5, rowLabel.bottom - 2, plat::CursorSizeNS},
      {"cell", (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, plat::CursorArrow},
  };
  for (const auto& c : cases) {
    const plat::POINT p = Screen(m_form.Get(), 10 + c.x, 10 + c.y);
    plat::headless::MouseMove(p.x, p.y);
    Pump();
    EXPECT_EQ(plat::GetCursor(), c.cursor) << c.where;
  }
}

TEST_F(GridModel, DropPointsFollowTheLevelsOfTwentyOnePixels) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 4, 1, 20, 200);
  g->SetRowParent(2, 1);
  g->SetRowParent(3, 1);
  const plat::Rect r2 = g->GetCellRect(2, 1, false, false);
  GridCellLayout l;
  g->LayoutCell(l, 2, 1, r2, g->TreeColumn(), false);
  const int32_t t = l.text.left;
  const struct {
    int32_t x, y;
    int32_t parent, before;  // rows, -1 for none
  } cases[] = {
      {t + 5, r2.top + 2, 1, 2},      // upper half: before the row, same parent
      {t + 5, r2.bottom - 2, 1, 3},   // lower half: before the next sibling
      {t + 30, r2.bottom - 2, 2, -1},  // far right, lower: the row's first child
      {t + 30, r2.top + 2, 1, 2},
  };
  for (const auto& c : cases) {
    int32_t parent = 0, before = 0;
    ASSERT_TRUE(g->GetDropPoint(plat::Point{c.x, c.y}, parent, before));
    EXPECT_EQ(g->GetRowFromId(parent), c.parent) << c.x << "," << c.y;
    EXPECT_EQ(before == 0 ? -1 : g->GetRowFromId(before), c.before) << c.x << "," << c.y;
  }
  // Left of the row's text by more than a level: one level up.
  g->SetRowParent(4, 3);
  const plat::Rect r4 = g->GetCellRect(4, 1, false, false);
  g->LayoutCell(l, 4, 1, r4, g->TreeColumn(), false);
  int32_t parent = 0, before = 0;
  ASSERT_TRUE(g->GetDropPoint(plat::Point{l.text.left - 22, r4.bottom - 2}, parent, before));
  EXPECT_EQ(g->GetRowFromId(parent), 1);
  EXPECT_EQ(before, 0);
  EXPECT_FALSE(g->GetDropPoint(plat::Point{5, 199}, parent, before));
}

TEST_F(GridModel, KeysMoveTheSelectionAndEnterActsAsTabWhenTheFormSaysSo) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 3, 3, 14, 60);
  g->SetColumnEditable(2, false);
  const struct {
    bool enterIsTab;
    int32_t fromRow, fromCol;
    uint32_t key;
    int32_t row, col;
  } cases[] = {
      {false, 1, 1, plat::VK_TAB, 1, 3},     // the next editable column
      {false, 1, 3, plat::VK_TAB, 2, 1},     // wraps to the next data row
      {false, 3, 3, plat::VK_TAB, 3, 3},     // nothing after the last row
      {false, 1, 1, plat::VK_RETURN, 2, 1},  // down
      {true, 1, 1, plat::VK_RETURN, 1, 3},   // as Tab
      {false, 2, 1, plat::VK_UP, 1, 1},
      {false, 1, 3, plat::VK_LEFT, 1, 1},
  };
  for (const auto& c : cases) {
    m_form->SetFormFlag(FormEnterIsTab, c.enterIsTab);
    g->SelectCell(c.fromRow, c.fromCol, 0, true);
    g->OnKeyDown(c.key, 0);
    EXPECT_EQ(g->GetSelectedRow(), c.row) << c.key << " from " << c.fromRow << "," << c.fromCol;
    EXPECT_EQ(g->GetSelectedCol(), c.col) << c.key << " from " << c.fromRow << "," << c.fromCol;
  }
}

// A tree view names a drop's parent and following item by their keys: the
// rows under the pointer, also once removed rows made the rows' identifiers
// differ from their places.
TEST_F(GridModel, ATreeViewDropNamesTheItemsUnderThePointerAfterRowsWereRemoved) {
  Ref<TreeView> tree = Place<TreeView>(300, 200);
  tree->InitTreeView(nullptr, nullptr);
  for (const char16_t* key : {u"a", u"b", u"c"})
    tree->InsertItem(u"", key, key, nullptr, nullptr, Var(), nullptr, false, true, true);
  tree->InsertItem(u"b", u"b1", u"b1", nullptr, nullptr, Var(), nullptr, false, true, true);
  tree->RemoveItem(u"a");  // rows: b, b1, c
  EventLog drops;
  tree->AddListener(&drops, u"DropRequest", true);
  const int32_t col = tree->TreeColumn();
  const plat::Rect b = tree->GetCellRect(1, col, false, false), c = tree->GetCellRect(3, col, false, false);
  const struct {
    plat::Point at;
    const char* parent;
    const char* before;
  } cases[] = {
      {{c.left + 60, c.top + 2}, "", "c"},         // above c
      {{b.left + 80, b.bottom - 2}, "b", "b1"},    // into b, before its first child
      {{c.left + 2, c.bottom - 2}, "", ""},        // after c, the last root item
  };
  for (const auto& k : cases) {
    drops.args.clear();
    tree->Drop(k.at, 1, nullptr);
    ASSERT_EQ(drops.args.size(), 1u) << k.at.x << "," << k.at.y;
    EXPECT_EQ(Utf8(drops.args[0].GetElementString(u"parent", u"?")), k.parent) << k.at.x << "," << k.at.y;
    EXPECT_EQ(Utf8(drops.args[0].GetElementString(u"before", u"?")), k.before) << k.at.x << "," << k.at.y;
  }
  tree->RemoveListener(&drops, u"DropRequest");
}

TEST_F(GridModel, ADropShowsItsMarkerAndAsksTheApplicationBeforeItReturns) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 4, 2, 20, 100);
  EventLog drops;
  g->AddListener(&drops, u"DropRequest", true);
  const plat::Rect r2 = g->GetCellRect(2, 1, false, false);
  g->DragEnter(plat::Point{r2.left + 5, r2.top + 2});
  g->DragOver(plat::Point{r2.left + 5, r2.top + 2});
  const plat::Rect marker = g->GetDropMarker();
  ASSERT_FALSE(marker.IsEmpty());
  EXPECT_EQ(marker.top, std::max(0, r2.top - 4));
  g->UpdateNow();
  Pump();
  EXPECT_EQ(PixelAt(m_form.Get(), 10 + marker.left + 1, 10 + (marker.top + marker.bottom) / 2), 0x000000u);
  g->DragLeave();
  EXPECT_TRUE(g->GetDropMarker().IsEmpty());
  Ref<DataTransfer> data(DT_NEW DataTransfer());
  g->Drop(plat::Point{r2.left + 5, r2.bottom - 2}, 1, data.Get());
  ASSERT_EQ(drops.names.size(), 1u);
  const Var& args = drops.args[0];
  EXPECT_EQ(args.GetElementInt32(u"parent", -1), 0);
  EXPECT_EQ(g->GetRowFromId(args.GetElementInt32(u"before", 0)), 3);
  EXPECT_EQ(Utf8(args.GetElementString(u"effect", u"")), "move");
  // Off the rows nothing is asked.
  g->Drop(plat::Point{5, 199}, 0, data.Get());
  EXPECT_EQ(drops.names.size(), 1u);
  g->RemoveListener(&drops, u"DropRequest");
}

// The parts of a painted grid against a golden picture: tick boxes (editable,
// read-only, tri-state), link and drop-down buttons, tree lines and expand
// boxes, row indicator glyphs (the selection arrow at row heights 12 and 20,
// the new row's asterisk, the modified square), the focused selection, the
// drop marker and the border. MORVANE_UPDATE_GOLDEN=1 writes the picture.
TEST_F(GridModel, PaintedPartsMatchTheGoldenPicture) {
  Ref<Grid> g = MakeGrid(260, 160, 0);
  Fill(g.Get(), 7, 3, 16, 70);
  g->SetOptions(GridRowIndicator | GridColLabels | GridHGridLines | GridVGridLines | GridTreeLines | GridBorder |
                    GridAllowNewRow | GridAutoEdit | GridRowSelect,
                0xFFFFFFFFu);
  g->SetRowHeight(1, Unit::FromPixels(12));
  g->SetRowHeight(2, Unit::FromPixels(20));
  g->SetColumnCaption(1, String(u"Tree"));
  g->SetColumnCaption(2, String(u"Button"));
  g->SetColumnCaption(3, String(u"Tick"));
  for (int32_t r = 1; r <= 7; ++r)
    g->SetCellText(String(u"row"), r, 1);
  g->SetRowParent(4, 3);
  g->SetRowParent(5, 3);
  g->SetRowParent(6, 5);
  g->SetRowParent(7, 6);
  g->SetRowExpandedEx(6, false, false, false);
  g->SetCellText(String(u"..."), 1, 2);
  g->SetCellLink(1, 2, true);
  g->SetCellText(String(u"v"), 2, 2);
  g->SetCellDropDown(2, 2, true);
  g->SetCellText(String(u"1"), 1, 3);
  g->SetCellTick(1, 3, true);
  g->SetCellText(String(), 2, 3);
  g->SetCellTick(2, 3, true);
  g->SetCellTriState(2, 3, true);
  g->SetCellText(String(u"y"), 3, 3);
  g->SetCellTick(3, 3, true);
  g->SetCellReadOnly(3, 3, true);
  g->SetRowModified(4, true);
  g->SetFocus();
  g->SelectCell(2, 1, 0, true);
  const plat::Rect r5 = g->GetCellRect(5, 2, false, false);
  g->DragEnter(plat::Point{r5.left + 30, r5.top + 2});
  g->DragOver(plat::Point{r5.left + 30, r5.top + 2});
  g->UpdateNow();
  Pump();
  std::shared_ptr<plat::Bitmap> shot = plat::Bitmap::Create(260, 160);
  ASSERT_TRUE(shot);
  plat::RECT wr;
  plat::GetWindowRect(m_form->GetNativeWindow(), &wr);
  std::vector<uint32_t> pixels(size_t(wr.Width()) * size_t(wr.Height()));
  ASSERT_TRUE(plat::CaptureWindowPixels(m_form->GetNativeWindow(), pixels.data(), wr.Width(), wr.Height()));
  const plat::POINT origin = Screen(m_form.Get(), 10, 10);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 260; ++x)
      shot->SetPixel(x, y, pixels[size_t(origin.y - wr.top + y) * size_t(wr.Width()) + size_t(origin.x - wr.left + x)] |
                               0xFF000000u);
  const std::string golden = std::string(MORVANE_TEST_DATA) + "/widgets/golden/grid_parts.png";
  if (std::getenv("MORVANE_UPDATE_GOLDEN")) {
    ASSERT_TRUE(plat::SaveBitmap(*shot, golden, plat::SaveFormat::Png));
    return;
  }
  std::shared_ptr<plat::Bitmap> want = plat::LoadImageFile(golden);
  ASSERT_TRUE(want) << "missing golden " << golden;
  int differing = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 260; ++x)
      differing += want->GetColor(x, y) != shot->GetColor(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(GridModel, FitsItsSizeToTheVisibleRowsAndColumns) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 3, 2, 10, 50);
  g->SetOptions(GridHGridLines | GridVGridLines | GridBorder | GridColLabels, 0xFFFFFFFFu);
  g->FitHeightToRows();
  g->FitWidthToColumns();
  EXPECT_EQ(int32_t(g->Height().GetNumber()), 4 * 11 - 1 + 2);  // labels and three rows
  EXPECT_EQ(int32_t(g->Width().GetNumber()), 2 * 51 - 1 + 2);   // column 0 hidden
}

TEST_F(GridModel, ThePopOutShowsACellWhoseTextDoesNotFitOverIt) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 3, 2, 16, 40);
  g->SetCellText(String(u"a text much wider than forty pixels"), 2, 1);
  g->SetCellText(String(u"ok"), 3, 1);
  g->SetOptions(GridPopout, 0xFFFFFFFFu);
  const plat::Rect wide = g->GetCellRect(2, 1, false, false);
  const plat::Rect fits = g->GetCellRect(3, 1, false, false);
  g->UpdatePopOut(plat::Point{wide.left + 5, wide.top + 5}, false);
  GridPopOut* pop = g->GetPopOut();
  ASSERT_TRUE(pop);
  ASSERT_TRUE(pop->ShowsCell(2, 1));
  plat::Rect on, grid;
  pop->GetScreenRect(on);
  g->GetScreenRect(grid);
  EXPECT_EQ(on.left, grid.left + wide.left - 1);
  EXPECT_EQ(on.top, grid.top + wide.top - 1);
  EXPECT_GT(on.Width(), wide.Width() + 2);
  g->UpdatePopOut(plat::Point{fits.left + 5, fits.top + 5}, false);
  EXPECT_FALSE(pop->IsVisible(false));
  g->UpdatePopOut(plat::Point{wide.left + 5, wide.top + 5}, false);
  g->StartCellEdit(1, 1);
  g->SetOptions(GridPopout | GridAutoEdit, 0xFFFFFFFFu);
  g->StartCellEdit(1, 1);
  EXPECT_FALSE(pop->IsVisible(false)) << "an edit hides it";
}

// The pop-out is a window of its own over the grid's cell: when the grid,
// or the form around it, is hidden while the pointer rests on the pop-out
// (no leave comes), it goes too, and no piece of the cell stays drawn over
// what takes the grid's place.
TEST_F(GridModel, HidingTheGridOrItsFormHidesItsPopOut) {
  for (const bool form : {false, true}) {
    SCOPED_TRACE(form ? "the form hidden" : "the grid hidden");
    Ref<Grid> g = MakeGrid(300, 200, GridPopout);
    Fill(g.Get(), 3, 2, 16, 40);
    g->SetCellText(String(u"a text much wider than forty pixels"), 2, 1);
    const plat::Rect wide = g->GetCellRect(2, 1, false, false);
    g->UpdatePopOut(plat::Point{wide.left + 5, wide.top + 5}, false);
    GridPopOut* pop = g->GetPopOut();
    ASSERT_TRUE(pop && pop->IsVisible(false));
    if (form)
      m_form->SetVisible(false);
    else
      g->SetVisible(false);
    EXPECT_FALSE(pop->IsVisible(false));
    m_form->Close();
    Pump();
  }
}

TEST_F(GridModel, ADoubleClickOnAColumnBorderFitsTheColumnAndFiresTheHeaderEvent) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 2, 2, 16, 200);
  g->SetCellText(String(u"wide text"), 1, 1);
  g->SetOptions(GridColResize | GridColLabels | GridColClickFit, 0xFFFFFFFFu);
  EventLog clicks;
  g->AddListener(&clicks, u"", true);
  const plat::Rect label = g->GetCellRect(0, 1, false, false);
  MouseInput m;
  m.x = label.right - 2;
  m.y = label.top + 4;
  m.button = MouseButtonLeft;
  g->DoubleClick(m);
  const int32_t fitted = g->Col(1)->width;
  EXPECT_LT(fitted, 200);
  EXPECT_GT(fitted, 20);
  bool headerEvent = false;
  for (size_t i = 0; i < clicks.names.size(); ++i)
    if (clicks.names[i] == "ColumnHeaderDoubleClicked") {
      headerEvent = true;
      EXPECT_EQ(clicks.args[i].GetElementInt32(u"Row", -1), 0);
      EXPECT_EQ(clicks.args[i].GetElementInt32(u"Col", -1), 1);
    }
  EXPECT_TRUE(headerEvent);
  g->RemoveListener(&clicks, u"");
}

namespace {

uint32_t g_dragNow = 0;
uint32_t DragClock() { return g_dragNow; }

// A grid under a drag, on a clock of the test's own.
class GridDragOver : public GridModel {
protected:
  void SetUp() override {
    GridModel::SetUp();
    g_dragNow = 5000;
    SetTimerClock(&DragClock);
    InitTimers();
  }
  void TearDown() override {
    GridModel::TearDown();
    TermTimers();
    SetTimerClock(nullptr);
  }
  // The middle of a row's first data cell as it is laid out now.
  static plat::Point Over(Grid* g, int32_t row) {
    const plat::Rect r = g->GetCellRect(row, 1, false, false);
    return plat::Point{r.left + 20, (r.top + r.bottom) / 2};
  }
};

}  // namespace

// A collapsed row that a drag rests on for 750 ms opens; moving to another
// collapsed row starts the wait again.
TEST_F(GridDragOver, ARowTheDragRestsOnForThreeQuartersOfASecondOpens) {
  Ref<Grid> g = MakeGrid(300, 200, 0);
  Fill(g.Get(), 4, 1, 20, 200);
  g->SetRowParent(2, 1);
  g->SetRowParent(3, 1);
  struct Step {
    int32_t row;
    uint32_t after;  // ms since the step before
  };
  const struct {
    std::vector<Step> steps;
    bool expanded;
  } cases[] = {
      {{{1, 0}, {1, 749}}, false},
      {{{1, 0}, {1, 750}}, true},
      {{{1, 0}, {1, 400}, {1, 400}}, true},
      {{{1, 0}, {4, 400}, {1, 400}}, false},
      {{{1, 0}, {4, 400}, {1, 400}, {1, 750}}, true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    g->SetRowExpandedEx(1, false, false, false);
    g->SetRowExpandedEx(4, false, false, false);
    ASSERT_FALSE(g->IsRowExpanded(1));
    g->DragEnter(Over(g.Get(), 1));
    for (const Step& s : cases[i].steps) {
      g_dragNow += s.after;
      g->DragOver(Over(g.Get(), s.row));
    }
    EXPECT_EQ(g->IsRowExpanded(1), cases[i].expanded) << "case " << i;
    g->DragLeave();
  }
}

// Near the top or bottom edge (a tenth of the height) the grid scrolls one
// row, at most once in 60 ms and not past either end.
TEST_F(GridDragOver, ADragNearAnEdgeScrollsOneRowAtMostEverySixtyMilliseconds) {
  Ref<Grid> g = MakeGrid(300, 200, GridVScroll);
  Fill(g.Get(), 30, 1, 20, 200);
  ASSERT_NE(g->GetVScrollBar(), nullptr);
  const int32_t bottom = 195, middle = 100, top = 4;
  const struct {
    int32_t y;
    uint32_t after;
    int32_t topRow;
  } steps[] = {
      {top, 0, 1},        // already at the top
      {bottom, 61, 2},
      {bottom, 60, 2},    // too soon
      {bottom, 1, 3},
      {middle, 100, 3},
      {bottom, 30, 3},    // the middle's pass started the 60 ms again
      {bottom, 31, 4},
      {top, 61, 3},
      {top, 61, 2},
      {top, 61, 1},
      {top, 61, 1},
  };
  g->DragEnter(plat::Point{20, middle});
  for (const auto& s : steps) {
    g_dragNow += s.after;
    g->DragOver(plat::Point{20, s.y});
    EXPECT_EQ(g->GetTopRow(), s.topRow) << "at y " << s.y << ", " << g_dragNow;
  }
  g->DragLeave();
}
