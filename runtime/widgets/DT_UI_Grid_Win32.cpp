// The grid's model: the option word and its text, the row and column
// records grown on demand, row identifiers, the tree of rows, and the
// cell/row interface (see DT_UI_Grid_Win32.h).
#include "widgets/DT_UI_Grid_Win32.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"

#include <algorithm>
#include <vector>

namespace {

struct OptionName {
  const char16_t* name;
  uint32_t bits;
};

// Names a text may hold; presets set several bits at once.
constexpr OptionName kParsed[] = {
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
constexpr OptionName kWritten[] = {
    {u"colResize", 0x1},        {u"rowResize", 0x2},         {u"vScroll", 0x4},         {u"hScroll", 0x8},
    {u"colLabels", 0x10},       {u"rowLabels", 0x20},        {u"treeLines", 0x100},     {u"treeRootLines", 0x40},
    {u"rowClickFit", 0x200},    {u"colClickFit", 0x400},     {u"rowSelect", 0x800},     {u"rowIndicator", 0x1000},
    {u"allowNewRow", 0x2000},   {u"autoEdit", 0x4000},       {u"allowSorting", 0x8000}, {u"snapRight", 0x10000},
    {u"hGridLines", 0x20000},   {u"vGridLines", 0x40000},    {u"solidNonCell", 0x80000},
    {u"showTreeMargin", 0x100000}, {u"popout", 0x400000},    {u"border", 0x800000},     {u"multiplesel", 0x80},
    {u"rowClickFlash", 0x1000000},
};

}  // namespace

String GridValueText(const Var& value) {
  if (VarIsNull(value) || VarIsUninit(value))
    return String();
  Var copy = value;
  copy.CoerceUtf8(VarTypeStringW);
  return copy.GetStringW();
}

uint32_t ParseGridOptions(const String& text) {
  uint32_t word = 0;
  int32_t start = 0;
  const int32_t n = text.Length();
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && text.GetAt(i) != u'|')
      continue;
    String token = text.Mid(start, i - start);
    token.Trim();
    start = i + 1;
    for (const OptionName& o : kParsed)
      if (token.EqualsNoCase(o.name)) {
        word |= o.bits;
        break;
      }
  }
  return word;
}

String FormatGridOptions(uint32_t word) {
  String out;
  for (const OptionName& o : kWritten) {
    if (!(word & o.bits))
      continue;
    if (!out.IsEmpty())
      out += u"|";
    out += o.name;
  }
  return out;
}

Grid::Grid() {
  SetWindowFlags(WindowFlagTabStop, 0);
  m_rows.emplace_back();
  NewRow(m_rows[0], 0);
  m_rows[0].flags = RowExpanded;  // hidden until ColLabels
  m_cols.emplace_back();
  NewCol(m_cols[0], 0);
}

Grid::~Grid() {
  if (m_editor)
    m_editor->ForgetGrid();
  if (m_popOut) {
    m_popOut->ForgetGrid();
    m_popOut->Destroy();
  }
  if (m_bound)
    m_bound->RemoveListener(this, u"");
}

void Grid::NewRow(RowInfo& info, int32_t index) {
  info.node = std::make_unique<RowNode>();
  info.node->index = index;
  m_ids.push_back(info.node.get());
  info.node->id = int32_t(m_ids.size());
  info.height = m_defaultRowHeight;
  m_rowsWithoutHeight = m_rowsWithoutHeight || info.height == 0;
  info.flags = index == 0 ? RowExpanded : (RowVisible | RowData | RowExpanded);
}

void Grid::NewCol(ColInfo& info, int32_t index) {
  info.index = index;
  info.flags = index == 0 ? 0 : (ColVisible | ColEditable);
}

bool Grid::GrowRows(int32_t row) {
  if (row < 0 || row > kMaxGridRow)
    return false;
  while (RowArrayCount() <= row) {
    m_rows.emplace_back();
    NewRow(m_rows.back(), RowArrayCount() - 1);
    ++m_visibleRows;
  }
  return true;
}

bool Grid::GrowCols(int32_t col) {
  if (col < 0 || col > kMaxGridCol)
    return false;
  while (GetColCount() <= col) {
    m_cols.emplace_back();
    NewCol(m_cols.back(), GetColCount() - 1);
    ++m_visibleCols;
  }
  return true;
}

CellInfo* Grid::Cell(int32_t row, int32_t col) {
  RowInfo* r = Row(row);
  if (!r || col < 0 || col >= int32_t(r->cells.size()))
    return nullptr;
  return &r->cells[size_t(col)];
}

CellInfo* Grid::GrowCell(int32_t row, int32_t col) {
  if (!GrowRows(row) || !GrowCols(col))
    return nullptr;
  RowInfo& r = m_rows[size_t(row)];
  if (int32_t(r.cells.size()) <= col)
    r.cells.resize(size_t(col) + 1);
  return &r.cells[size_t(col)];
}

int32_t Grid::GetIdFromRow(int32_t row) {
  RowInfo* r = Row(row);
  return r ? r->node->id : 0;
}

int32_t Grid::GetRowFromId(int32_t id) {
  if (id <= 0 || id > int32_t(m_ids.size()) || !m_ids[size_t(id) - 1])
    return -1;
  return m_ids[size_t(id) - 1]->index;
}

int32_t Grid::GetRowCount() {
  if (m_bound)
    return m_bound->GetRecordCount();
  return RowArrayCount();
}

void Grid::SetRowsVisibleFlag(int32_t row, bool on) {
  RowInfo* r = Row(row);
  if (!r || ((r->flags & RowVisible) != 0) == on)
    return;
  r->flags = on ? (r->flags | RowVisible) : (r->flags & ~RowVisible);
  m_visibleRows += on ? 1 : -1;
  if (row == 0)
    m_options = on ? (m_options | GridColLabels) : (m_options & ~GridColLabels);
}

void Grid::SetColsVisibleFlag(int32_t col, bool on) {
  ColInfo* c = Col(col);
  if (!c || ((c->flags & ColVisible) != 0) == on)
    return;
  c->flags = on ? (c->flags | ColVisible) : (c->flags & ~ColVisible);
  m_visibleCols += on ? 1 : -1;
  if (col == 0)
    m_options = on ? (m_options | GridRowLabels) : (m_options & ~GridRowLabels);
}

// --- the tree of rows ---------------------------------------------------------------

void Grid::DetachRow(int32_t row) {
  RowInfo* r = Row(row);
  if (!r)
    return;
  RowNode* n = r->node.get();
  if (n->parent) {
    if (n->prevSibling)
      n->prevSibling->nextSibling = n->nextSibling;
    else
      n->parent->firstChild = n->nextSibling;
    if (n->nextSibling)
      n->nextSibling->prevSibling = n->prevSibling;
    m_rows[size_t(n->parent->index)].childCount--;
  }
  n->parent = n->nextSibling = n->prevSibling = nullptr;
}

void Grid::SetDepths(RowNode* node, int32_t depth) {
  m_rows[size_t(node->index)].depth = depth;
  for (RowNode* c = node->firstChild; c; c = c->nextSibling)
    SetDepths(c, depth + 1);
}

void Grid::AttachRow(int32_t row, int32_t parentRow) {
  RowInfo* r = Row(row);
  if (!r)
    return;
  RowNode* n = r->node.get();
  RowInfo* p = Row(parentRow);
  if (!p || parentRow == row) {
    SetDepths(n, 0);
    return;
  }
  n->parent = p->node.get();
  RowNode* after = nullptr;
  for (int32_t i = row - 1; i > parentRow; --i)
    if (m_rows[size_t(i)].node->parent == n->parent) {
      after = m_rows[size_t(i)].node.get();
      break;
    }
  if (after) {
    n->prevSibling = after;
    n->nextSibling = after->nextSibling;
    if (after->nextSibling)
      after->nextSibling->prevSibling = n;
    after->nextSibling = n;
  } else {
    n->nextSibling = n->parent->firstChild;
    if (n->nextSibling)
      n->nextSibling->prevSibling = n;
    n->parent->firstChild = n;
  }
  p->childCount++;
  SetDepths(n, p->depth + 1);
  for (RowNode* a = n->parent; a; a = a->parent)
    if (!(m_rows[size_t(a->index)].flags & RowExpanded)) {
      SetRowsVisibleFlag(row, false);
      break;
    }
}

void Grid::SetRowParent(int32_t row, int32_t parentRow) {
  if (!Row(row))
    return;
  DetachRow(row);
  AttachRow(row, parentRow);
  Invalidate();
}

int32_t Grid::GetRowParent(int32_t row) {
  RowInfo* r = Row(row);
  return r && r->node->parent ? r->node->parent->index : -1;
}

bool Grid::IsRowExpanded(int32_t row) {
  RowInfo* r = Row(row);
  return r && (r->flags & RowExpanded);
}

void Grid::ShowChildren(RowNode* node, bool show) {
  for (RowNode* c = node->firstChild; c; c = c->nextSibling) {
    SetRowsVisibleFlag(c->index, show);
    const bool below = show && (m_rows[size_t(c->index)].flags & RowExpanded);
    if (below || !show)
      ShowChildren(c, below);
  }
}

void Grid::SetRowExpandedEx(int32_t row, bool expand, bool byUser, bool fire) {
  RowInfo* r = Row(row);
  if (!r || ((r->flags & RowExpanded) != 0) == expand)
    return;
  Ref<Grid> keep(this);
  r->flags = expand ? (r->flags | RowExpanded) : (r->flags & ~RowExpanded);
  ShowChildren(r->node.get(), expand);
  Invalidate();
  UpdateScrollBars();
  ApplySnapRight();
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
  m_rows[size_t(row)].tag = std::make_unique<String>(text);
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
    if (scrollOrder && forward && i == 0)
      i = m_topRow;
    else if (scrollOrder && !forward && i == m_topRow)
      i = 0;
    else
      i += forward ? 1 : -1;
    RowInfo* r = Row(i);
    if (!r)
      return -1;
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

int32_t Grid::ToRowIndex(int32_t visiblePos, bool skipHeader) {
  if (m_visibleRows == RowArrayCount())
    return visiblePos;
  int32_t seen = skipHeader ? 0 : -1;
  for (int32_t i = skipHeader ? 1 : 0; i < RowArrayCount(); ++i)
    if ((m_rows[size_t(i)].flags & RowVisible) && ++seen == visiblePos)
      return i;
  return RowArrayCount() - 1;
}

int32_t Grid::ToColIndex(int32_t visiblePos, bool skipHeader) {
  if (m_visibleCols == GetColCount())
    return visiblePos;
  int32_t seen = skipHeader ? 0 : -1;
  for (int32_t i = skipHeader ? 1 : 0; i < GetColCount(); ++i)
    if ((m_cols[size_t(i)].flags & ColVisible) && ++seen == visiblePos)
      return i;
  return GetColCount() - 1;
}

int32_t Grid::ToVisibleRowPos(int32_t index) {
  if (m_visibleRows == RowArrayCount())
    return index;
  int32_t pos = index;
  for (int32_t i = std::min(index, RowArrayCount() - 1); i >= 1; --i)
    if (!(m_rows[size_t(i)].flags & RowVisible))
      --pos;
  return pos == RowArrayCount() ? -1 : pos;
}

int32_t Grid::ToVisibleColPos(int32_t index) {
  if (m_visibleCols == GetColCount())
    return index;
  int32_t pos = index;
  for (int32_t i = std::min(index, GetColCount() - 1); i >= 1; --i)
    if (!(m_cols[size_t(i)].flags & ColVisible))
      --pos;
  return pos == GetColCount() ? -1 : pos;
}

// --- the cell/row interface -------------------------------------------------------------

void Grid::SetSelectedRow(int32_t row) {
  if (row != -1 && (row < 1 || row >= RowArrayCount()))
    return;
  int32_t col = m_selectedCol;
  if (col == -1) {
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
    m_readPos = -1;
    m_bound->MoveAbsolute(row, true);
    m_bound->DeleteCurrent();
    Status::ClearError();
    return;
  }
  RemoveRow(row);
}

void Grid::SetColTextColor(int32_t col, ColorRef color) {
  if (!GrowCols(col))
    return;
  m_cols[size_t(col)].textColor = color;
  m_cols[size_t(col)].flags |= ColTextColor;
  InvalidateColumnStrip(col);
}

void Grid::SetColBackColor(int32_t col, ColorRef color) {
  if (!GrowCols(col))
    return;
  m_cols[size_t(col)].backColor = color;
  m_cols[size_t(col)].flags |= ColBackColor;
  InvalidateColumnStrip(col);
}

void Grid::SetRowTextColor(int32_t row, ColorRef color) {
  if (!GrowRows(row))
    return;
  m_rows[size_t(row)].textColor = color;
  m_rows[size_t(row)].flags |= RowTextColor;
  InvalidateRow(row);
}

void Grid::SetRowBackColor(int32_t row, ColorRef color) {
  if (!GrowRows(row))
    return;
  RowInfo& r = m_rows[size_t(row)];
  // The value 1 means no colour: it clears the row's colour.
  r.backColor = color;
  r.flags = color == NoColor ? (r.flags & ~RowBackColor) : (r.flags | RowBackColor);
  InvalidateRow(row);
}

void Grid::SetColFont(int32_t col, Font* font) {
  if (!GrowCols(col))
    return;
  m_cols[size_t(col)].font = font;
  InvalidateColumnStrip(col);
}

void Grid::SetRowFont(int32_t row, Font* font) {
  if (!GrowRows(row))
    return;
  m_rows[size_t(row)].font = font;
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
  SetRowsVisibleFlag(row, visible);
  Invalidate();
  UpdateScrollBars();
}

Var Grid::GetCellValue(int32_t row, int32_t col) {
  if (row == m_selectedRow && col == m_selectedCol)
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
  SetEditing(false, true);
  while (RowArrayCount() > 1)
    RemoveRowRecord(RowArrayCount() - 1);
  // Declared columns stay, with their labels.
  std::vector<ColInfo> kept;
  std::vector<CellInfo> labels;
  for (int32_t i = 0; i < GetColCount(); ++i) {
    ColInfo& c = m_cols[size_t(i)];
    if (i != 0 && !c.column)
      continue;
    kept.push_back(std::move(c));
    labels.push_back(i < int32_t(m_rows[0].cells.size()) ? m_rows[0].cells[size_t(i)] : CellInfo());
  }
  m_cols = std::move(kept);
  m_rows[0].cells = std::move(labels);
  m_visibleCols = 0;
  for (int32_t i = 0; i < GetColCount(); ++i) {
    m_cols[size_t(i)].index = i;
    if (m_cols[size_t(i)].column)
      m_cols[size_t(i)].column->SetColumnIndex(i);
    if (m_cols[size_t(i)].flags & ColVisible)
      ++m_visibleCols;
  }
  m_leftCol = m_topRow = m_cursorRow = m_cursorCol = 1;
  m_selectedRows.clear();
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
  m_options = set | (m_options & ~clear);
  const uint32_t want = m_options;
  SetRowsVisibleFlag(0, (want & GridColLabels) != 0);
  SetColsVisibleFlag(0, (want & GridRowLabels) != 0);
  m_options = want;
  m_vLine = (m_options & GridVGridLines) ? 1 : 0;
  m_hLine = (m_options & GridHGridLines) ? 1 : 0;
  ApplySnapRight();
  UpdateFocusCell(false);
  MaintainNewRow();
  UpdateScrollBars();
  PlaceEditor();
  Invalidate();
}

// --- removing rows ------------------------------------------------------------------------

void Grid::RemoveRowRecord(int32_t row) {
  DT_ASSERT_MSG(row >= 0 && row < RowArrayCount(), "Row out of range");
  RowInfo& r = m_rows[size_t(row)];
  DetachRow(row);
  for (RowNode* c = r.node->firstChild; c; c = c->nextSibling)
    c->parent = nullptr;
  if (r.flags & RowVisible)
    --m_visibleRows;
  m_ids[size_t(r.node->id) - 1] = nullptr;
  m_rows.erase(m_rows.begin() + row);
  for (int32_t i = row; i < RowArrayCount(); ++i)
    m_rows[size_t(i)].node->index = i;
  std::vector<int32_t> kept;
  for (int32_t s : m_selectedRows)
    if (s != row)
      kept.push_back(s > row ? s - 1 : s);
  m_selectedRows = std::move(kept);
  if (m_selectedRow > row)
    --m_selectedRow;
}

void Grid::RemoveRowTree(int32_t row) {
  RowInfo* r = Row(row);
  if (!r)
    return;
  // A subtree whose rows follow its row without a gap goes in one step (a
  // row at a time would move and renumber the rows after it each time).
  int32_t end = row + 1, count = 1;
  bool before = false;
  std::vector<const RowNode*> pending{r->node.get()};
  while (!pending.empty()) {
    const RowNode* n = pending.back();
    pending.pop_back();
    end = std::max(end, n->index + 1);
    before = before || n->index < row;
    for (const RowNode* c = n->firstChild; c; c = c->nextSibling, ++count)
      pending.push_back(c);
  }
  if (before || end - row != count) {
    while (r->node->firstChild) {
      RemoveRowTree(r->node->firstChild->index);
      r = Row(row);
    }
    RemoveRowRecord(row);
    return;
  }
  DetachRow(row);
  for (int32_t i = row; i < end; ++i) {
    if (m_rows[size_t(i)].flags & RowVisible)
      --m_visibleRows;
    m_ids[size_t(m_rows[size_t(i)].node->id) - 1] = nullptr;
  }
  m_rows.erase(m_rows.begin() + row, m_rows.begin() + end);
  for (int32_t i = row; i < RowArrayCount(); ++i)
    m_rows[size_t(i)].node->index = i;
  std::vector<int32_t> kept;
  for (int32_t s : m_selectedRows)
    if (s < row || s >= end)
      kept.push_back(s >= end ? s - count : s);
  m_selectedRows = std::move(kept);
  // As when the rows go one at a time: a selection inside moves to the row
  // that took the subtree's place.
  if (m_selectedRow >= end)
    m_selectedRow -= count;
  else if (m_selectedRow > row)
    m_selectedRow = row;
}
