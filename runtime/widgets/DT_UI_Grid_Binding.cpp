// The grid bound to a recordset: binding and unbinding, bound cell reads and
// writes through the grid's own iterator, the events it listens to, the
// blank new row, and sorting by header clicks.
//
// The grid's iterator is its own duplicate: moving it to read a cell never
// moves the caller's cursor. Each move announces itself synchronously
// ("CurrencyChangeRequest", "CurrencyChangeComplete"); the grid ignores both,
// so scrolling over many records queues nothing.
#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "db/DT_DB_SchemaObjects.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include "platform/ui/MessageQueue.h"

namespace {

// The rows a made column is fitted to when the grid binds before it has a
// height of its own.
constexpr int32_t kFitRows = 20;

// Rows of a bound table made between two reads of the display.
constexpr int32_t kRowStep = 4096;

// A bound column is not editable with a format or over an auto-increment
// database column.
void ClearEditableIfComputed(ColInfo& c, RecordsetIterator* it) {
  if (!c.format.IsEmpty()) {
    c.flags &= ~ColEditable;
    return;
  }
  Ref<Field> f = it->GetField(c.fieldIndex);
  Ref<Column> column = f ? f->GetColumn() : Ref<Column>();
  if (column && column->IsAutoIncrement())
    c.flags &= ~ColEditable;
  Status::ClearError();
}

}  // namespace

void Grid::GetValue(Var& out) {
  if (!m_bound) {
    out.SetObject(nullptr);
    return;
  }
  Ref<RecordsetIterator> copy = m_bound->Duplicate();
  if (copy && m_selection.row != -1)
    copy->MoveAbsolute(m_selection.row, true);
  out.SetObject(copy.Get());
}

void Grid::SetValue(const Var& in) {
  Ref<RecordsetIterator> candidate;
  if (in.GetType() == VarTypeObject) {
    Ref<Object> o = in.GetObject();
    if (o && o->IsKindOf(u"RecordsetIterator"))
      candidate = static_cast<RecordsetIterator*>(o.Get());
  }
  if (!candidate && !m_bound)
    return;
  // Leaving the old iterator and reading the new one fire events whose handlers may release the grid.
  KeepAlive<Grid> keep(this);
  if (m_bound)
    m_bound->RemoveListener(this, u"");
  m_bound = candidate ? candidate->Duplicate() : Ref<RecordsetIterator>();
  m_readPos = -1;
  if (m_bound)
    m_bound->AddListener(this, u"", false);
  Clear(false);
  m_gridState &= ~GridStateLaidOut;
  if (HasDeclaredColumns()) {
    for (int32_t i = GetColCount() - 1; i >= 0; --i) {
      ColInfo& c = m_model.ColAt(i);
      c.fieldIndex = -1;
      if (!m_bound || c.dataField.IsEmpty())
        continue;
      const int32_t n = m_bound->GetFieldCount();
      for (int32_t f = 0; f < n; ++f) {
        Ref<Field> field = m_bound->GetField(f);
        if (field && field->GetFullName().EqualsNoCase(c.dataField)) {
          c.fieldIndex = f;
          break;
        }
      }
      if (c.fieldIndex != -1)
        ClearEditableIfComputed(c, m_bound.Get());
    }
  } else {
    GrowRows(0);
    CellInfo* corner = GrowCell(0, 0);
    corner->value.SetStringW(String());
    if (m_bound) {
      const int32_t n = m_bound->GetFieldCount();
      for (int32_t f = 0; f < n; ++f) {
        Ref<Field> field = m_bound->GetField(f);
        const int32_t col = GetColCount();
        GrowCols(col);
        ColInfo& c = m_model.ColAt(col);
        c.width = 60;
        c.flags = ColVisible | ColEditable;
        c.labelAlign = 2;
        c.cellAlign = 0;
        GrowCell(0, col)->value.SetStringW(field ? field->GetName() : String());
        c.dataField = field ? field->GetFullName() : String();
        c.fieldIndex = f;
        ClearEditableIfComputed(c, m_bound.Get());
      }
    }
  }
  Status::ClearError();
  const int32_t records = m_bound ? m_bound->GetRecordCount() : -1;
  if (m_bound)
    GrowBoundRows(records);
  m_model.GiveRowsTheirHeight();
  m_leftCol = m_topRow = m_cursorRow = m_cursorCol = 1;
  m_selection.row = m_selection.col = -1;
  m_gridState |= GridStateLaidOut;
  // Made columns fit the labels and the rows a first page shows: reading
  // every record to measure it would cost a large table seconds before the
  // grid first paints. A script's fitColumn measures every row.
  plat::Rect client;
  GetClientRect(client);
  const int32_t pageRows = client.Height() > 0 ? client.Height() / std::max(1, m_defaultRowHeight) + 1 : kFitRows;
  for (int32_t i = 0; i < GetColCount(); ++i)
    if (!m_model.ColAt(i).column)
      FitColumnOver(i, Unit(), pageRows);
  MaintainNewRow(records);
  UpdateScrollBars();
  UpdateFocusCell(false);
  Invalidate();
}

// Positions the grid's iterator on the record of a row. Reads go row after
// row (painting, fitting a column): the step to the next record is taken with
// MoveNext, which does not count the records from the start as an absolute
// move does, so a page of cells costs one absolute move and a walk.
void Grid::GrowBoundRows(int32_t records) {
  // A window exposed while a large table binds shows again between steps;
  // nothing is dispatched, so no handler runs on half-made rows.
  m_model.ReserveRows(records + 1);  // the blank new row may follow
  for (int32_t made = RowArrayCount() - 1; made < records;) {
    const int32_t next = std::min(records, made + kRowStep);
    GrowRows(next);
    plat::KeepDisplayAlive(uint32_t(next - made));
    made = next;
  }
}

bool Grid::SeekBound(int32_t row) {
  if (row < 1 || row > RowArrayCount() - 1)
    return false;
  if (m_readPos != row) {
    if (m_readPos != -1 && row == m_readPos + 1)
      m_bound->MoveNext(true);
    else
      m_bound->MoveAbsolute(row, true);
    m_readPos = row;
  }
  return m_bound->RecordExists();
}

Var Grid::ReadBoundCell(int32_t row, int32_t col) {
  Var v;
  if (!SeekBound(row)) {
    v.SetNull();
    return v;
  }
  Ref<Field> f = m_bound->GetField(m_model.ColAt(col).fieldIndex);
  if (!f) {
    v.SetNull();
    return v;
  }
  return f->GetValue();
}

bool Grid::WriteBoundCell(int32_t row, int32_t col, const Var& value) {
  m_readPos = -1;
  const int32_t n = m_bound->GetRecordCount();
  if (row > n) {
    // New records up to the row; the blank trailing one only where
    // AllowNewRow keeps one, so no empty record reaches a commit.
    const int32_t count = row - n + ((m_options & GridAllowNewRow) ? 1 : 0);
    for (int32_t i = 0; i < count; ++i)
      m_bound->MoveNew();
  }
  m_bound->MoveAbsolute(row, true);
  Ref<Field> f = m_bound->GetField(m_model.ColAt(col).fieldIndex);
  if (!f)
    return false;
  // Case counts: "abc" to "ABC" is a change.
  Var current = f->GetValue();
  if (current.IsEqual(value, true) && current.GetType() != VarTypeUninit)
    return false;
  Status::ClearError();
  // A value the field refuses leaves its error for the caller: the row and
  // the cell keep what they held.
  f->SetValue(value);
  return Status::IsOK();
}

void Grid::MaintainNewRow(int32_t records) {
  if (!(m_gridState & GridStateLaidOut) || !(m_options & GridAllowNewRow))
    return;
  if (m_bound) {
    m_readPos = -1;
    const int32_t n = records >= 0 ? records : m_bound->GetRecordCount();
    if (n == 0) {
      m_bound->MoveNew();
      return;
    }
    const uint32_t f = m_bound->GetRowFlagsAt(n);
    if ((f & RecordFlagNew) && !(f & RecordFlagModified))
      return;
    const int32_t at = m_bound->GetRecordIndex();
    m_bound->MoveNew();
    m_bound->MoveAbsolute(at, true);
    return;
  }
  RowInfo& last = m_model.RowAt(RowArrayCount() - 1);
  if (RowArrayCount() > 1 && (last.flags & RowNewPlaceholder) && !(last.flags & RowModified))
    return;
  GrowRows(RowArrayCount());
  m_model.RowAt(RowArrayCount() - 1).flags |= RowNewPlaceholder;
  InvalidateRow(RowArrayCount() - 1);
}

void Grid::ResyncRows(bool upkeep) {
  if (!m_bound)
    return;
  m_gridState &= ~GridStateLaidOut;
  const int32_t n = m_bound->GetRecordCount();
  m_model.TruncateRows(n + 1);
  GrowBoundRows(n);
  m_model.GiveRowsTheirHeight();
  if (m_topRow > n)
    m_topRow = std::max(1, n);
  if (m_selection.row > n)
    m_selection.row = n;
  Ref<Recordset> rs = m_bound->GetRecordset();
  const bool dirty = rs && rs->IsDirty();
  if (dirty != IsDirty())
    Element::SetDirty(dirty);
  m_gridState |= GridStateLaidOut;
  if (upkeep)
    MaintainNewRow();
}

void Grid::OnPartEvent(EventRecord& record) {
  const String& name = record.GetName();
  EventSource* src = record.GetSource();
  const bool fromIterator = m_bound && src == static_cast<EventSource*>(m_bound.Get());
  const bool fromEditor = m_editor && src == static_cast<EventSource*>(m_editor.Get());
  const bool fromBar = (m_hBar && src == static_cast<EventSource*>(m_hBar.Get())) ||
                       (m_vBar && src == static_cast<EventSource*>(m_vBar.Get()));
  if (!fromIterator && !fromEditor && !fromBar)
    return;
  const Var& args = record.GetArgs();
  if (name.EqualsNoCase(u"CurrencyChangeComplete") || name.EqualsNoCase(u"CurrencyChangeRequest"))
    return;
  // Records came or went: the iterator's place is known no more.
  if (fromIterator)
    m_readPos = -1;
  if (name.EqualsNoCase(u"RowAdded")) {
    if (fromIterator && (m_gridState & GridStateLaidOut)) {
      GrowRows(RowArrayCount());
      m_model.RowAt(RowArrayCount() - 1).height = m_defaultRowHeight;
      InvalidateRow(RowArrayCount() - 1);
      UpdateScrollBars();
    }
    return;
  }
  if (name.EqualsNoCase(u"Changed")) {
    Ref<Recordset> rs = m_bound ? m_bound->GetRecordset() : Ref<Recordset>();
    const bool rsDirty = rs && rs->IsDirty();
    const bool editorChanged = m_editor && m_editor->IsDirty();
    if (editorChanged) {
      m_gridState |= GridStateEditorDirty;
    } else {
      m_gridState &= ~GridStateEditorDirty;
      if (!rsDirty)
        return;
    }
    Element::SetDirty(true);
    if (editorChanged && Row(m_selection.row)) {
      m_model.RowAt(m_selection.row).flags |= RowModified;
      InvalidateIndicator(m_selection.row);
    }
    return;
  }
  if (name.EqualsNoCase(u"FieldChanged")) {
    const int32_t row = args.GetElementInt32(u"Row", -1), field = args.GetElementInt32(u"Col", -1);
    for (int32_t c = 0; c < GetColCount(); ++c)
      if (m_model.ColAt(c).fieldIndex == field && field != -1)
        InvalidateCell(row, c);
    return;
  }
  if (name.EqualsNoCase(u"FocusLost")) {
    if (fromBar)
      PlaceEditor();
    return;
  }
  if (name.EqualsNoCase(u"RowDeleted")) {
    if (!fromIterator)
      return;
    if (m_bound->GetOptions() & RecordsetShowDeleted) {
      InvalidateRow(args.GetElementInt32(u"Row", -1));
      return;
    }
    ResyncRows();
    UpdateScrollBars();
    Invalidate();
    return;
  }
  if (name.EqualsNoCase(u"RefreshComplete") || name.EqualsNoCase(u"CommitComplete") ||
      name.EqualsNoCase(u"SetOptionComplete")) {
    if (!fromIterator)
      return;
    // The refresh fires events whose handlers may release the grid.
    KeepAlive<Grid> keep(this);
    // A refresh that keeps the changes puts the new records back after
    // "RefreshComplete": the blank new row is seen to once it has run, when
    // "DataRefreshed" comes back to the grid's own hook. Otherwise the blank
    // row would be made twice.
    const bool refresh = name.EqualsNoCase(u"RefreshComplete");
    ResyncRows(!refresh);
    UpdateScrollBars();
    Invalidate();
    FireEvent(String(u"DataRefreshed"), Var(), refresh, false);
    return;
  }
  if (!fromBar)
    return;
  if (name.EqualsNoCase(u"HPositionChange")) {
    ScrollTo(m_topRow, ToColIndex(m_hBar->GetPosition(), true), true);
  } else if (name.EqualsNoCase(u"VPositionChange")) {
    ScrollTo(ToRowIndex(m_vBar->GetPosition(), true), m_leftCol, true);
  } else if (name.EqualsNoCase(u"PageLeft") || name.EqualsNoCase(u"PageRight")) {
    m_hBar->SetPosition(m_hBar->GetPosition() + PageSize(true, name.EqualsNoCase(u"PageRight")));
  } else if (name.EqualsNoCase(u"PageUp") || name.EqualsNoCase(u"PageDown")) {
    m_vBar->SetPosition(m_vBar->GetPosition() + PageSize(false, name.EqualsNoCase(u"PageDown")));
  }
}

int32_t Grid::SortStateOf(int32_t col) {
  ColInfo* c = Col(col);
  if (!m_bound || !c || c->fieldIndex == -1)
    return 2;
  Ref<Recordset> rs = m_bound->GetRecordset();
  return rs ? rs->GetSortDirection(c->fieldIndex) : 2;
}

// Sorting rewrites the recordset's ORDER BY from its own field names (the
// recordset quotes them); nothing typed by the user reaches the statement.
void Grid::SortByColumn(int32_t col, bool ctrl) {
  ColInfo* c = Col(col);
  if (!(m_options & GridAllowSorting) || !m_bound || !c || c->fieldIndex == -1)
    return;
  Ref<Recordset> rs = m_bound->GetRecordset();
  Ref<Field> f = m_bound->GetField(c->fieldIndex);
  if (!rs || !f)
    return;
  const int32_t state = rs->GetSortDirection(c->fieldIndex);
  if (!ctrl)
    rs->ClearSortColumns(false);
  rs->AddSortColumn(f->GetFullName(), state != 0, true);
}

void Grid::OnOwnEvent(EventRecord& record) {
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  if (name.EqualsNoCase(u"ColumnHeaderClicked")) {
    SortByColumn(args.GetElementInt32(u"Col", -1), args.GetElementBool(u"CTRL", false));
  } else if (name.EqualsNoCase(u"DataRefreshed")) {
    MaintainNewRow();
    UpdateScrollBars();
  } else if (name.EqualsNoCase(u"CellClicked") && args.GetElementBool(u"InLink", false)) {
    const int32_t row = args.GetElementInt32(u"Row", -1), col = args.GetElementInt32(u"Col", -1);
    if (CellInfo* cell = Cell(row, col)) {
      cell->flags &= ~CellLinkPressed;
      InvalidateCell(row, col);
    }
  }
}
