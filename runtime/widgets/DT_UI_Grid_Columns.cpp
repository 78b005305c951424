// Grid columns: the declared ui-GridColumn element, the column operations,
// and the widths kept in the settings ("_Cols", "_ColW<n>").
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "widgets/DT_UI_Grid_Win32.h"

// The element takes no part in layout and counts as created from the start; what the grid knows of
// the column is kept in its ColInfo.
GridColumn::GridColumn() {
  SetInLayout(false);
  SetCreated(true);
}

// Null when the column has no parent or its parent is not a Grid, so callers must check the
// result.
Grid* GridColumn::GetGrid() {
  Element* p = GetParent();
  return p && p->IsKindOf(u"Grid") ? static_cast<Grid*>(p) : nullptr;
}

// One column with an element behind it is enough: SetValue then matches the existing columns to
// fields instead of making a column for each field.
bool Grid::HasDeclaredColumns() {
  for (int32_t i = 0; i < m_model.ColCount(); ++i)
    if (m_model.ColAt(i).column)
      return true;
  return false;
}

void Grid::ChildInserted(Element* child, Element* before) {
  // The base class goes first, so the child is inserted before its attributes are read. The column
  // takes the next free index; "before" does not affect its number.
  Widget<FormDataElementSIP>::ChildInserted(child, before);
  if (child && child->IsKindOf(u"GridColumn"))
    DeclareColumn(static_cast<GridColumn*>(child));
}

void Grid::DeclareColumn(GridColumn* column) {
  const int32_t n = GetColCount();
  // Growing to index n, the present count, appends one column: with three columns (0 to 2) the new
  // one is 3.
  if (!GrowCols(n))
    return;
  m_model.ColAt(n).column = column;
  column->SetColumnIndex(n);
  Ref<NodeId> node = column->GetNode();
  Ref<AttributeSet> a = node ? node->GetAttributes() : Ref<AttributeSet>();
  if (a) {
    auto has = [&](const char16_t* name) { return a->Has(String(name)); };
    auto text = [&](const char16_t* name) { return a->GetString(String(name), String()); };
    auto flag = [&](const char16_t* name) { return a->GetBool(String(name), false); };
    // Each attribute is applied only when present. The readers return an empty string or false for
    // a missing one, which would otherwise overwrite the column's defaults.
    if (has(u"Caption"))
      SetColumnCaption(n, text(u"Caption"));
    if (has(u"DataSource"))
      SetColumnDataSource(n, text(u"DataSource"));
    if (has(u"Editable"))
      SetColumnEditable(n, flag(u"Editable"));
    if (has(u"ShowLink"))
      SetColumnShowLink(n, flag(u"ShowLink"));
    if (has(u"LabelAlign"))
      SetColumnAlign(n, text(u"LabelAlign"), true);
    if (has(u"CellAlign"))
      SetColumnAlign(n, text(u"CellAlign"), false);
    if (has(u"Tick"))
      SetColumnTick(n, flag(u"Tick"));
    if (has(u"Format"))
      SetColumnFormat(n, text(u"Format"));
    // Adding 0.5 before the cast rounds to the nearest pixel: 80.6 becomes 81.1 and is cut to 81.
    if (has(u"Width"))
      SetColumnWidthPixels(n, int32_t(Unit::FromText(text(u"Width")).ToPixels(0, 0, GetFont().Get()) + 0.5));
    if (has(u"bkcolor"))
      SetColBackColor(n, ParseColor(text(u"bkcolor")));
    if (has(u"fgcolor"))
      SetColTextColor(n, ParseColor(text(u"fgcolor")));
    if (has(u"hidden"))
      SetColVisible(n, !flag(u"hidden"));
    if (has(u"tickOnValue"))
      SetColumnTickOnValue(n, text(u"tickOnValue"));
    if (has(u"tickOffValue"))
      SetColumnTickOffValue(n, text(u"tickOffValue"));
  }
  Invalidate();
}

namespace {

void SetBit(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

}  // namespace

void Grid::SetColumnShowLink(int32_t col, bool on) {
  if (!GrowCols(col))
    return;
  const uint32_t before = m_model.ColAt(col).flags;
  SetBit(m_model.ColAt(col).flags, ColLink, on);
  if (before != m_model.ColAt(col).flags)
    InvalidateColumnStrip(col);
}

void Grid::SetColumnAlign(int32_t col, const String& text, bool isLabel) {
  if (!GrowCols(col))
    return;
  // Any other text, the empty string included, gives 0.
  const int32_t align = text.EqualsNoCase(u"right") ? 1 : text.EqualsNoCase(u"center") ? 2 : 0;
  // The reference points into the model's column, so it is taken after GrowCols, which may add
  // columns.
  int32_t& slot = isLabel ? m_model.ColAt(col).labelAlign : m_model.ColAt(col).cellAlign;
  if (slot == align)
    return;
  slot = align;
  InvalidateColumnStrip(col);
}

void Grid::SetColumnTick(int32_t col, bool on) {
  if (!GrowCols(col))
    return;
  const uint32_t before = m_model.ColAt(col).flags;
  SetBit(m_model.ColAt(col).flags, ColTick, on);
  if (before != m_model.ColAt(col).flags)
    InvalidateColumnStrip(col);
}

void Grid::SetColumnTickOnValue(int32_t col, const String& text) {
  if (!GrowCols(col))
    return;
  // An empty text clears the flag, so the flag tells whether the column has a tick value of its
  // own.
  SetBit(m_model.ColAt(col).flags, ColTickOn, !text.IsEmpty());
  m_model.ColAt(col).tickOnValue = text;
  InvalidateColumnStrip(col);
}

void Grid::SetColumnTickOffValue(int32_t col, const String& text) {
  if (!GrowCols(col))
    return;
  SetBit(m_model.ColAt(col).flags, ColTickOff, !text.IsEmpty());
  m_model.ColAt(col).tickOffValue = text;
  InvalidateColumnStrip(col);
}

void Grid::SetColumnFormat(int32_t col, const String& text) {
  if (!GrowCols(col) || m_model.ColAt(col).format.EqualsNoCase(text))
    return;
  m_model.ColAt(col).format = text;
  InvalidateColumnStrip(col);
}

void Grid::SetColumnDataSource(int32_t col, const String& text) {
  if (!GrowCols(col))
    return;
  ColInfo& c = m_model.ColAt(col);
  // An unchanged name keeps its field index. An empty text always passes, so that it unbinds the
  // column.
  if (c.dataField.EqualsNoCase(text) && !text.IsEmpty())
    return;
  c.dataField = text;
  // Reset before the search: a name that matches no field leaves the column unbound. Without a
  // recordset the name waits here until SetValue resolves it.
  c.fieldIndex = -1;
  if (m_bound && !text.IsEmpty()) {
    const int32_t n = m_bound->GetFieldCount();
    for (int32_t f = 0; f < n; ++f) {
      Ref<Field> field = m_bound->GetField(f);
      if (field && field->GetFullName().EqualsNoCase(text)) {
        c.fieldIndex = f;
        break;
      }
    }
    // An error left by the field lookups must not reach the caller as a failure of this setter.
    Status::ClearError();
  }
  InvalidateColumnStrip(col);
}

void Grid::SetColumnEditable(int32_t col, bool on) {
  if (!GrowCols(col))
    return;
  const uint32_t before = m_model.ColAt(col).flags;
  SetBit(m_model.ColAt(col).flags, ColEditable, on);
  // Only the editor depends on this flag, so it is placed anew and the column is not repainted.
  if (before != m_model.ColAt(col).flags)
    PlaceEditor();
}

// The caption is the text of the column's cell in row 0, the header row.
void Grid::SetColumnCaption(int32_t col, const String& text) { SetCellText(text, 0, col); }

void Grid::SetColumnWidthPixels(int32_t col, int32_t pixels) {
  // Unlike the other setters, this one never adds a column; an unknown index is ignored.
  ColInfo* c = Col(col);
  if (!c)
    return;
  c->width = std::max(0, pixels);
  const plat::Rect r = GetCellRect(0, col, false, false);
  plat::Rect client;
  GetClientRect(client);
  // A new width shifts all columns to the right, so the repaint runs from this column's left edge
  // to the client's right edge. If the cell has no visible rectangle, the whole client is
  // repainted.
  InvalidateRect(plat::Rect{r.IsEmpty() ? client.left : r.left, client.top, client.right, client.bottom});
  UpdateScrollBars();
  PlaceEditor();
}

// Widths are stored by position under the grid's node: three columns write "_Cols" as 3, then
// "_ColW0" to "_ColW2". A grid without a node stores nothing.
void Grid::SaveState() {
  Ref<NodeId> node = GetNode();
  if (!node)
    return;
  Var v;
  v.SetInt32(GetColCount());
  Settings::Save(node.Get(), String(u"_Cols"), v);
  for (int32_t i = 0; i < GetColCount(); ++i) {
    String name;
    name.Format(u"_ColW%d", i);
    v.SetInt32(m_model.ColAt(i).width);
    Settings::Save(node.Get(), name, v);
  }
}

void Grid::LoadState() {
  Ref<NodeId> node = GetNode();
  if (!node)
    return;
  Var zero;
  zero.SetInt32(0);
  // Without a saved count this gives 0, the loop does not run and the widths stay as they are.
  const int32_t n = Settings::Load(node.Get(), String(u"_Cols"), zero).GetInt32();
  // The smaller count rules: with five saved widths and three columns, only 0 to 2 are restored.
  // The columns must therefore exist before this is called.
  for (int32_t i = 0; i < n && i < GetColCount(); ++i) {
    String name;
    name.Format(u"_ColW%d", i);
    SetColWidth(i, Unit::FromPixels(Settings::Load(node.Get(), name, zero).GetInt32()));
  }
}
