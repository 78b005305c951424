// The grid as its model's owner: the option word and its text, the notices
// of rows that come and go, the tree operations that repaint, and the
// cell/row interface (see DT_UI_Grid_Win32.h; the model is
// DT_UI_Grid_Model.cpp).
#include "widgets/DT_UI_Grid_Win32.h"

#include "core/DT_Fatal.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_OptionWords.h"
#include "core/DT_Status.h"
#include "platform/kernel/Invariant.h"
#include "values/DT_VarDisplay.h"

#include <algorithm>
#include <vector>

namespace {

// Names a text may hold; presets set several bits at once.
constexpr OptionWord kParsed[] = {
    {u"ColResize", 0x1},          {u"RowResize", 0x2},       {u"VScroll", 0x4},        {u"HScroll", 0x8},
    {u"ColLabels", 0x10},         {u"RowLabels", 0x20},      {u"TreeRootLines", 0x40}, {u"multiplesel", 0x80},
    {u"TreeLines", 0x100},        {u"RowClickFit", 0x200},   {u"ColClickFit", 0x400},  {u"RowSelect", 0x800},
    {u"RowIndicator", 0x1000},    {u"AllowNewRow", 0x2000},  {u"AutoEdit", 0x4000},    {u"AllowSorting", 0x8000},
    {u"SnapRight", 0x10000},      {u"HGridLines", 0x20000},  {u"VGridLines", 0x40000}, {u"SolidNonCell", 0x80000},
    {u"ShowTreeMargin", 0x100000}, {u"popout", 0x400000},    {u"border", 0x800000},    {u"rowClickFlash", 0x1000000},
    {u"Resize", 0x3},             {u"labels", 0x30},         {u"Scroll", 0xC},         {u"DataSet", 0x88741D},
    {u"dataSheet", 0x88741D},     {u"LineItemSet", 0x88741D}, {u"DataSetNoEdit", 0x88141D},
    {u"propertySheet", 0xBF4C25},
};

// Names written back, in the order they are written.
constexpr OptionWord kWritten[] = {
    {u"colResize", 0x1},        {u"rowResize", 0x2},         {u"vScroll", 0x4},         {u"hScroll", 0x8},
    {u"colLabels", 0x10},       {u"rowLabels", 0x20},        {u"treeLines", 0x100},     {u"treeRootLines", 0x40},
    {u"rowClickFit", 0x200},    {u"colClickFit", 0x400},     {u"rowSelect", 0x800},     {u"rowIndicator", 0x1000},
    {u"allowNewRow", 0x2000},   {u"autoEdit", 0x4000},       {u"allowSorting", 0x8000}, {u"snapRight", 0x10000},
    {u"hGridLines", 0x20000},   {u"vGridLines", 0x40000},    {u"solidNonCell", 0x80000},
    {u"showTreeMargin", 0x100000}, {u"popout", 0x400000},    {u"border", 0x800000},     {u"multiplesel", 0x80},
    {u"rowClickFlash", 0x1000000},
};

}  // namespace

String GridValueText(const Var& value) { return VarDisplayText(value); }

// Bits of the names combine: "ColResize|VScroll" gives 0x1 | 0x4 = 0x5, and a preset stands for
// several at once, so "labels" gives 0x30. GridAnyRowResize (0x200000) has no name of its own;
// among the names only propertySheet includes it.
uint32_t ParseGridOptions(const String& text) { return OptionWordTable(kParsed).Bits(text); }

// Uses the table without presets, so a word that was parsed from "labels" comes back as colLabels
// and rowLabels.
String FormatGridOptions(uint32_t word) { return OptionWordTable(kWritten).Format(word); }

Grid::Grid() { SetWindowFlags(WindowFlagTabStop, 0); }

// The editor and the pop-out hold plain pointers to the grid and are counted objects that may
// outlive it, so both are told to forget it.
Grid::~Grid() {
  if (m_editor)
    m_editor->ForgetGrid();
  if (m_popOut) {
    // Comes before Destroy, so that whatever the window does while it closes finds no grid to
    // call.
    m_popOut->ForgetGrid();
    m_popOut->Destroy();
  }
  if (m_bound)
    m_bound->RemoveListener(this, u"");
}

// Bound, this is the number of records, without the label row; unbound, it is the length of the
// row array, which counts row 0. Code that checks an index against the array uses RowArrayCount
// instead.
int32_t Grid::GetRowCount() {
  if (m_bound)
    return m_bound->GetRecordCount();
  return RowArrayCount();
}

void Grid::SetRowsVisibleFlag(int32_t row, bool on) {
  if (!m_model.SetRowVisible(row, on))
    return;
  // Row 0 holds the column labels, so its visibility and the GridColLabels bit are two forms of
  // one fact and change together.
  if (row == 0)
    m_options = on ? (m_options | GridColLabels) : (m_options & ~GridColLabels);
}

void Grid::SetColsVisibleFlag(int32_t col, bool on) {
  if (!m_model.SetColVisible(col, on))
    return;
  if (col == 0)
    m_options = on ? (m_options | GridRowLabels) : (m_options & ~GridRowLabels);
}

// --- the tree of rows ---------------------------------------------------------------

void Grid::SetRowParent(int32_t row, int32_t parentRow) {
  if (!Row(row))
    return;
  // The row leaves its old parent before it joins the new one, so it is never in two places in the
  // tree.
  DetachRow(row);
  AttachRow(row, parentRow);
  Invalidate();
}

int32_t Grid::GetRowParent(int32_t row) {
  RowInfo* r = Row(row);
  // -1 stands both for a row that does not exist and for one whose node has no parent.
  return r && r->node->parent ? r->node->parent->index : -1;
}

bool Grid::IsRowExpanded(int32_t row) {
  RowInfo* r = Row(row);
  return r && (r->flags & RowExpanded);
}

void Grid::SetRowExpandedEx(int32_t row, bool expand, bool byUser, bool fire) {
  RowInfo* r = Row(row);
  // A row already in the wanted state returns here, so repeated calls neither repaint nor fire
  // events.
  if (!r || ((r->flags & RowExpanded) != 0) == expand)
    return;
  // Showing or hiding the children fires events whose handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  r->flags = expand ? (r->flags | RowExpanded) : (r->flags & ~RowExpanded);
  m_model.ShowChildren(r->node.get(), expand);
  Invalidate();
  UpdateScrollBars();
  ApplySnapRight();
  // Runs even when fire is false: derived classes learn of each change, scripts only of those that
  // ask for the event. It gets the row's id, which is not its index.
  OnRowExpandChanged(r->node->id);
  if (fire) {
    Var args;
    args[u"Row"].SetInt32(row);
    args[u"ByUser"].SetBool(byUser);
    FireEvent(String(expand ? u"RowExpanded" : u"RowCollapsed"), args, false, false);
  }
}

void Grid::SetRowTag(int32_t row, const String& text) {
  if (!GrowRows(row))
    return;
  // Each call replaces the earlier tag; the row owns its text.
  m_model.RowAt(row).tag = std::make_unique<String>(text);
}

void Grid::SetRowModified(int32_t row, bool on) {
  RowInfo* r = Row(row);
  if (!r)
    return;
  r->flags = on ? (r->flags | RowModified) : (r->flags & ~RowModified);
  InvalidateRow(row);
}

// --- walks and visible positions ------------------------------------------------------

int32_t Grid::StepRow(int32_t from, bool forward, bool visibleOnly, bool dataOnly, bool skipZero, bool scrollOrder) {
  int32_t i = from;
  for (;;) {
    // In scroll order the rows scrolled away between the label row and the top row are jumped
    // over. With m_topRow 5, a forward step from 0 lands on 5 and a backward step from 5 lands on
    // 0.
    if (scrollOrder && forward && i == 0)
      i = m_topRow;
    else if (scrollOrder && !forward && i == m_topRow)
      i = 0;
    else
      i += forward ? 1 : -1;
    RowInfo* r = Row(i);
    if (!r)
      return -1;
    // A row that fails a filter is stepped over, not returned. The loop ends because i keeps
    // moving one way until Row(i) is null.
    if ((visibleOnly && !(r->flags & RowVisible)) || (dataOnly && !(r->flags & RowData)) || (skipZero && i == 0))
      continue;
    return i;
  }
}

int32_t Grid::StepCol(int32_t from, bool forward, bool visibleOnly, bool editableOnly, bool skipZero,
                      bool scrollOrder) {
  int32_t i = from;
  for (;;) {
    if (scrollOrder && forward && i == 0)
      i = m_leftCol;
    else if (scrollOrder && !forward && i == m_leftCol)
      i = 0;
    else
      i += forward ? 1 : -1;
    ColInfo* c = Col(i);
    if (!c)
      return -1;
    if ((visibleOnly && !(c->flags & ColVisible)) || (editableOnly && !(c->flags & ColEditable)) ||
        (skipZero && i == 0))
      continue;
    return i;
  }
}

// --- the cell/row interface -------------------------------------------------------------

void Grid::SetSelectedRow(int32_t row) {
  // Accepts -1 (select nothing) or a data row; the label row 0 and rows past the end are ignored.
  if (row != -1 && (row < 1 || row >= RowArrayCount()))
    return;
  int32_t col = m_selection.col;
  if (col == -1) {
    // With no column selected yet, takes the first visible one after the row labels; without one
    // there is no cell to select.
    col = StepCol(0, true, true, false, true, false);
    if (col == -1)
      return;
  }
  SelectCell(row, row == -1 ? -1 : col, 0, true);
}

void Grid::SetRowHeight(int32_t row, const Unit& height) {
  RowInfo* r = Row(row);
  if (!r)
    return;
  int32_t h = int32_t(height.ToPixels(0, 0, GetFont().Get()) + 0.5);
  // The height is rounded to whole pixels first (20.5 becomes 21), then kept at 3 or more: 0, 1
  // and 2 all become 3.
  r->height = h <= 2 ? 3 : h;
  Invalidate();
  UpdateScrollBars();
}

void Grid::SetColWidth(int32_t col, const Unit& width) {
  if (!Col(col))
    return;
  SetColumnWidthPixels(col, int32_t(width.ToPixels(0, 0, GetFont().Get()) + 0.5));
  ApplySnapRight();
}

void Grid::DeleteRow(int32_t row) {
  if (row <= 0 || row >= RowArrayCount())
    return;
  if (m_bound) {
    // Every record can go, the last one included; only the untouched blank
    // record that AllowNewRow keeps at the end stays.
    const int32_t n = m_bound->GetRecordCount();
    if (row > n)
      return;
    if ((m_options & GridAllowNewRow) && row == n) {
      const uint32_t f = m_bound->GetRowFlagsAt(row);
      if ((f & RecordFlagNew) && !(f & RecordFlagModified))
        return;
    }
    // Deleting shifts the records, so the remembered position of the iterator no longer holds; -1
    // marks it unknown.
    m_readPos = -1;
    m_bound->MoveAbsolute(row, true);
    m_bound->DeleteCurrent();
    // Drops any error status that the move or the delete left, so it does not reach the caller.
    Status::ClearError();
    return;
  }
  RemoveRow(row);
}

void Grid::SetColTextColor(int32_t col, ColorRef color) {
  if (!GrowCols(col))
    return;
  m_model.ColAt(col).textColor = color;
  // The colour counts only with its flag, since any colour value, 0 included, may be a real one.
  m_model.ColAt(col).flags |= ColTextColor;
  InvalidateColumnStrip(col);
}

void Grid::SetColBackColor(int32_t col, ColorRef color) {
  if (!GrowCols(col))
    return;
  m_model.ColAt(col).backColor = color;
  m_model.ColAt(col).flags |= ColBackColor;
  InvalidateColumnStrip(col);
}

void Grid::SetRowTextColor(int32_t row, ColorRef color) {
  if (!GrowRows(row))
    return;
  m_model.RowAt(row).textColor = color;
  m_model.RowAt(row).flags |= RowTextColor;
  InvalidateRow(row);
}

void Grid::SetRowBackColor(int32_t row, ColorRef color) {
  if (!GrowRows(row))
    return;
  RowInfo& r = m_model.RowAt(row);
  // The value 1 means no colour: it clears the row's colour.
  r.backColor = color;
  r.flags = color == NoColor ? (r.flags & ~RowBackColor) : (r.flags | RowBackColor);
  InvalidateRow(row);
}

void Grid::SetColFont(int32_t col, Font* font) {
  if (!GrowCols(col))
    return;
  m_model.ColAt(col).font = font;
  InvalidateColumnStrip(col);
}

void Grid::SetRowFont(int32_t row, Font* font) {
  if (!GrowRows(row))
    return;
  m_model.RowAt(row).font = font;
  InvalidateRow(row);
}

void Grid::SetColVisible(int32_t col, bool visible) {
  if (!GrowCols(col))
    return;
  SetColsVisibleFlag(col, visible);
  Invalidate();
  UpdateScrollBars();
}

void Grid::SetRowVisible(int32_t row, bool visible) {
  if (!GrowRows(row))
    return;
  // For row 0 this also changes the GridColLabels option.
  SetRowsVisibleFlag(row, visible);
  Invalidate();
  UpdateScrollBars();
}

Var Grid::GetCellValue(int32_t row, int32_t col) {
  // An open edit belongs to the selected cell, so only a read of that cell has to store the
  // editor's text first.
  if (row == m_selection.row && col == m_selection.col)
    CommitEdit();
  return CellValue(row, col);
}

Var Grid::CellValue(int32_t row, int32_t col) {
  Var v;
  if (row == 0 && col == 0) {
    v.SetStringW(String());
    return v;
  }
  ColInfo* c = Col(col);
  // Label cells, and columns of a bound grid that have no field (fieldIndex -1), fall through to
  // the grid's own cells.
  if (m_bound && row >= 1 && col >= 1 && c && c->fieldIndex != -1)
    return ReadBoundCell(row, col);
  if (CellInfo* cell = Cell(row, col))
    return cell->value;
  v.SetNull();
  return v;
}

void Grid::SetCellText(const String& text, int32_t row, int32_t col) {
  Var v;
  v.SetStringW(text);
  SetCellValue(row, col, v, false, false, true);
}

void Grid::SetCellImage(Image* image, int32_t row, int32_t col) {
  CellInfo* cell = GrowCell(row, col);
  if (!cell)
    return;
  cell->image = image;
  InvalidateCell(row, col);
  UpdateScrollBars();
}

void Grid::Clear(bool resetSelection) {
  // The edit is stored while its row still exists; the rows go in the next step.
  SetEditing(false, true);
  m_model.TruncateRows(1);
  // Declared columns stay, with their labels.
  m_model.KeepDeclaredColumns();
  // Dropping undeclared columns can shift the others, so each declared column element is told its
  // new index.
  for (int32_t i = 0; i < GetColCount(); ++i)
    if (m_model.ColAt(i).column)
      m_model.ColAt(i).column->SetColumnIndex(i);
  m_leftCol = m_topRow = m_cursorRow = m_cursorCol = 1;
  m_selection.ClearRows();
  if (resetSelection) {
    SelectCell(-1, -1, 0, true);
    UpdateFocusCell(false);
    UpdateScrollBars();
    MaintainNewRow();
    Invalidate();
  }
}

void Grid::SetOptions(uint32_t set, uint32_t clear) {
  ShowFocusCell(false, false);
  // Bits in set win over the same bits in clear. SetOptionsText clears all bits, so its text
  // replaces the whole word.
  m_options = set | (m_options & ~clear);
  // The two calls below write label bits into m_options themselves, so the wanted word is kept
  // aside and put back after them.
  const uint32_t want = m_options;
  SetRowsVisibleFlag(0, (want & GridColLabels) != 0);
  SetColsVisibleFlag(0, (want & GridRowLabels) != 0);
  m_options = want;
  // Line widths are set before the layout calls that follow.
  m_vLine = (m_options & GridVGridLines) ? 1 : 0;
  m_hLine = (m_options & GridHGridLines) ? 1 : 0;
  ApplySnapRight();
  UpdateFocusCell(false);
  MaintainNewRow();
  UpdateScrollBars();
  PlaceEditor();
  Invalidate();
}

// --- the model's notices -----------------------------------------------------------

// An edit open on a row that goes ends without storing (its row is gone);
// a pop-out or drop hover over one forgets it.
void Grid::RowsAboutToBeRemoved(int32_t first, int32_t count) {
  const int32_t end = first + count;
  if (IsEditing() && m_selection.row >= first && m_selection.row < end)
    SetEditing(false, false);
  // Hidden whichever rows go, because the row it remembers is not shifted afterwards.
  if (m_popOut)
    m_popOut->Hide();
  if (m_drop.hoverRow >= first && m_drop.hoverRow < end)
    m_drop.hoverRow = -1;
  if (m_flashRow >= first && m_flashRow < end)
    m_flashRow = -1;
}

// Indices after the removed rows move up; a selection inside them moves to
// the row that took their place, or to the last row when none did (none
// without data rows). The top row stays on a row that exists.
void Grid::RowsRemoved(int32_t first, int32_t count) {
  const int32_t end = first + count;
  m_selection.RowsRemoved(first, count, RowArrayCount());
  // The count is already the one after removal. With only the label row left it is 1, and max
  // keeps the top row at 1 rather than 0.
  if (m_topRow >= RowArrayCount())
    m_topRow = std::max(1, RowArrayCount() - 1);
  // With first 3 and count 2, end is 5: a cursor on 7 moves to 5, one on 4 moves to 3, and one on
  // 3 stays.
  if (m_cursorRow >= end)
    m_cursorRow -= count;
  else if (m_cursorRow > first)
    m_cursorRow = first;
  // A hover row inside the removed range was already set to -1 by RowsAboutToBeRemoved, so only
  // later rows need shifting.
  if (m_drop.hoverRow >= end)
    m_drop.hoverRow -= count;
  if (m_gridState & GridStateLaidOut)
    UpdateScrollBars();
  MRV_ASSERT_CONSISTENT(m_selection.CheckConsistency(RowArrayCount()));
}

// Indices from the first new row move down.
void Grid::RowsInserted(int32_t first, int32_t count) {
  // The count already includes the new rows. Two rows added to ten give first 10 and 12 - 2 = 10,
  // an append; first 4 would go on to shift the selection.
  if (first >= RowArrayCount() - count)
    return;  // appended: no index moves
  m_selection.RowsInserted(first, count);
  MRV_ASSERT_CONSISTENT(m_selection.CheckConsistency(RowArrayCount()));
  if (m_drop.hoverRow >= first)
    m_drop.hoverRow += count;
}

// Columns are only appended: no index moves.
void Grid::ColumnsInserted(int32_t, int32_t) {}

// The columns were renumbered: a selected cell, cursor or first scrolled
// column past the last column goes back to a column that exists.
void Grid::ColumnsReplaced() {
  // With 4 columns the valid indices are 0 to 3, so a selected column 4 becomes -1, no column. The
  // cursor and the scroll position cannot be empty and go back to 1, the first data column.
  if (m_selection.col >= GetColCount())
    m_selection.col = -1;
  if (m_cursorCol >= GetColCount())
    m_cursorCol = 1;
  if (m_leftCol >= GetColCount())
    m_leftCol = 1;
}
