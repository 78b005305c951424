// Recordset: loading, closing, rows and their flags, the dirty state, child
// queries and the db-Recordset script members.
#include "db/DT_DB_Recordset.h"

#include <algorithm>

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "repository/DT_NativeMember.h"

Recordset::Recordset() = default;

Recordset::~Recordset() { Close(); }

void Recordset::FireSync(const char16_t* name, const Var& args) { FireEvent(name, args, EVENT_SYNC, true); }

bool Recordset::Open(Connection* connection, const String& sql, const Var* params) {
  Status::ClearError();
  ++m_shape;
  if (!sql.IsEmpty()) ForgetEditLogs();
  if (connection != m_connection.Get()) {
    if (m_connection) m_connection->RemoveUser();
    m_connection = connection;
    if (m_connection) m_connection->AddUser();
  }
  if (!sql.IsEmpty()) {
    m_sql = sql;
    Provider* provider = m_connection ? m_connection->GetProvider() : nullptr;
    m_data.Clear();
    m_loaded.Clear();
    if (provider) Load(*provider, sql, params);
  }
  if (!Status::IsOK()) return false;
  if (sql.IsEmpty())
    for (int32_t r = 1; r < m_data.GetValueCount(); ++r)
      if (IsRowMade(r)) GetRowFlags(r).SetUInt32(0);
  BuildColumnMap();
  m_sortStale = true;
  return true;
}

void Recordset::Load(Provider& provider, const String& sql, const Var* params) {
  Var header;
  if (provider.ExecuteRows(sql, header, m_loaded, params)) {
    if (!Status::IsOK() || header.GetType() == VarTypeUninit) return;
    Ref<VarArray> rows = m_data.GetArray();
    int32_t count = m_loaded.GetRowCount();
    rows->Reserve(count + 1);
    rows->Append().Swap(header);
    for (int32_t k = 0; k < count; ++k) rows->Append().SetUInt32(uint32_t(k));
    return;
  }
  // Every row comes with its flags at 0, set while the row is being made.
  Var flags;
  flags.ElementAt(0).SetUInt32(0);
  provider.Execute(sql, &m_data, 0, 2, false, params, &flags);
}

bool Recordset::IsRowMade(int32_t row) const {
  return IsRowMade(row >= 1 ? PeekRow(row) : nullptr);
}

Var& Recordset::Row(int32_t row) {
  Var& cells = m_data.ElementAt(row);
  if (row == 0 || cells.GetType() != VarTypeUInt32) return cells;
  int32_t packed = int32_t(cells.GetUInt32());
  int32_t count = m_loaded.GetCellCount(packed);
  Var made;
  Ref<VarArray> array = made.GetArray();
  array->Reserve(2 + count);
  array->Append().SetUInt32(0);
  array->Append();
  for (int32_t c = 0; c < count; ++c) m_loaded.ReadCell(packed, c, array->Append());
  cells.Swap(made);
  return cells;
}

void Recordset::ReadValue(int32_t row, int32_t column, Var& out) const {
  Ref<VarArray> rows = m_data.AsArray();
  if (!rows || row < 1 || row >= rows->GetValueCount()) {
    out.SetUninit();
    return;
  }
  const Var& cells = rows->GetValue(row);
  if (cells.GetType() == VarTypeUInt32) {
    m_loaded.ReadCell(int32_t(cells.GetUInt32()), column, out);
    return;
  }
  Ref<VarArray> array = cells.AsArray();
  if (array && column >= 0 && 2 + column < array->GetValueCount())
    out = array->GetValue(2 + column);
  else
    out.SetUninit();
}

void Recordset::Close() {
  ++m_shape;
  ForgetEditLogs();
  m_dirty = false;
  m_sortStale = false;
  m_sort.clear();
  m_data.Clear();
  m_loaded.Clear();
  m_children.Clear();
  m_sql.Empty();
  if (m_connection) {
    m_connection->RemoveUser();
    m_connection.Release();
  }
}

void Recordset::SetDirty(bool dirty) {
  if (dirty == m_dirty) return;
  m_dirty = dirty;
  Var args;
  args[u"RS"].SetObject(this);
  FireSync(u"Changed", args);
}

// Rows made by a script lie scattered over the heap, each a chain of blocks
// (the row's array, its elements, their texts). A commit walks them in order:
// asking for row r + 4's array, r + 2's elements and r + 1's texts ahead of
// time lets the processor fetch them while the current row is written.

void Recordset::PrefetchRow(const Var* cells, int32_t depth) {
  const VarArray* array = cells ? cells->PeekArray() : nullptr;
  if (!array) return;
  if (depth == 0) {
    // Every line the array's object covers: a heap block is not aligned to
    // a line, and its element pointer and count often lie in the second.
    PrefetchLines(array, sizeof(VarArray));
    return;
  }
  int32_t count = array->GetValueCount();
  if (count == 0) return;
  const VarElement* first = &array->GetElement(0);
  if (depth == 1) {
    PrefetchLines(first, sizeof(VarElement) * size_t(count));
    return;
  }
  for (int32_t c = 0; c < count; ++c) {
    const Var& v = first[c].value;
    if (const StringA* text = v.PeekStringA())
      __builtin_prefetch(text->GetChars());
    else if (const String* wide = v.PeekStringW())
      __builtin_prefetch(wide->GetWChars());
  }
}

uint32_t Recordset::FlagsOf(const Var* cells) {
  if (!cells) return RecordFlagMissing;
  const VarArray* array = cells->PeekArray();
  if (!array || array->GetValueCount() == 0) return 0;
  // Flags are kept as a UInt32: read where they lie (the getter converts anything else).
  const Var& flags = array->GetElement(0).value;
  const uint32_t* held = flags.PeekUInt32();
  return held ? *held : flags.GetUInt32();
}

uint32_t Recordset::GetFlags(int32_t row) const { return FlagsOf(row >= 1 ? PeekRow(row) : nullptr); }

Var& Recordset::GetBaseValue(int32_t row, const String& fullName) {
  Var& base = GetBaseValues(row);
  if (!base.IsArray() || !base.HasElement(fullName.GetWChars())) return base.GetArray()->Append(fullName);
  return base.ElementByName(fullName);
}

Ref<Column> Recordset::GetColumn(int32_t column) const {
  return column >= 0 && column < int32_t(m_columns.size()) ? m_columns[size_t(column)] : Ref<Column>();
}

int32_t Recordset::GetColumnType(int32_t column) const {
  Ref<Column> declared = GetColumn(column);
  // A column of the file whose type the provider does not know reads as text.
  int32_t type = declared ? declared->GetTypeCode() : 0;
  return type ? type : VarTypeStringA;
}

void Recordset::BuildColumnMap() {
  ++m_shape;
  m_writeTableCount = -1;
  m_keyKnown = false;
  m_columns.clear();
  int32_t count = GetFieldCount();
  m_columns.resize(size_t(count));
  if (!m_connection) return;
  Ref<Tables> tables = m_connection->GetDeclaredTables();
  Ref<Tables> actual;
  Var& header = GetHeaderRow();
  for (int32_t c = 0; c < count; ++c) {
    String name = header.ElementAt(c).GetStringW();
    int dot = -1;
    if (!name.FindChar(u'.', 0, &dot)) continue;
    Ref<Table> table = tables->FindItem(name.Left(dot));
    if (!table || table->GetName().IsEmpty()) {
      // A table the application does not declare: its columns as the database has them.
      if (!actual) actual = m_connection->GetTables();
      table = actual->FindItem(name.Left(dot));
    }
    if (table && !table->GetName().IsEmpty()) m_columns[size_t(c)] = table->GetColumns()->FindItem(name.Mid(dot + 1));
  }
}

Ref<RecordsetIterator> Recordset::OpenIterator(int32_t initialRow, uint32_t options) {
  Ref<RecordsetIterator> iterator(DT_NEW RecordsetIterator(this));
  iterator->SetOptions(options, 0xFFFFFFFFu);
  if (initialRow != -1) iterator->MoveAbsolute(initialRow, true);
  return iterator;
}

int32_t Recordset::AddRow() {
  int32_t n = m_data.GetValueCount();
  if (n == 0) {
    m_data.ElementAt(0);  // a store never loaded gets an empty header
    n = 1;
  }
  int32_t columns = GetFieldCount();
  Var& row = m_data.ElementAt(n);
  row.ElementAt(columns + 1);
  row.ElementAt(0).SetUInt32(RecordFlagNew);
  for (int32_t c = 0; c < columns; ++c) row.ElementAt(2 + c).SetNull();
  FireSync(u"RowAdded");
  return n;
}

void Recordset::DeleteRow(int32_t row) {
  FireSync(u"DeleteRowRequest");
  ++m_shape;
  if (GetFlags(row) & RecordFlagNew) {
    ForgetLoggedRow(row);
    m_data.AsArray()->RemoveAt(row);
    // The children cached for later rows move down with them.
    Ref<VarArray> children = m_children.AsArray();
    if (children && row + 1 < children->GetValueCount()) children->RemoveAt(row + 1);
  } else {
    Var& flags = GetRowFlags(row);
    flags.SetUInt32(flags.GetUInt32() | RecordFlagDeleted);
  }
  SetDirty(true);
  Var args;
  args[u"Row"].SetInt32(row);
  FireSync(u"RowDeleted", args);
}

// Modified bits decide nothing about which rows are shown: the shape stays.
void Recordset::MarkRowChanged(int32_t row) {
  Var& flags = Row(row).ElementAt(0);
  flags.SetUInt32(flags.GetUInt32() | RecordFlagModified);
  SetDirty(true);
}

void Recordset::MarkFieldChanged(int32_t row, int32_t column) {
  Var& flags = Row(row).ElementAt(0);
  flags.SetUInt32(flags.GetUInt32() | RecordFlagModified | RecordFlagFieldModified);
  SetDirty(true);
  // An iterator's listeners may release iterators: each is held while it is
  // told, and the list is read afresh at every step.
  for (size_t i = 0; i < m_iterators.size(); ++i) {
    Ref<RecordsetIterator> it(m_iterators[i]);
    it->FieldChangedOnRow(row, column);
  }
}

void Recordset::DetachIterator(RecordsetIterator* it) {
  auto at = std::find(m_iterators.begin(), m_iterators.end(), it);
  if (at != m_iterators.end()) m_iterators.erase(at);
}

// --- Child queries ----------------------------------------------------------------------

void Recordset::AddChildQuery(const String& name, const String& sqlTemplate) {
  int32_t k = m_children.ElementAt(0).GetValueCount();
  m_children.ElementAt(0).ElementAt(k).SetStringW(name);
  m_children.ElementAt(1).ElementAt(k).SetStringW(sqlTemplate);
}

int32_t Recordset::GetChildCount(int32_t row) {
  if (row < 0) return m_children.GetValueCount() ? m_children.ElementAt(0).GetValueCount() : 0;
  return m_children.GetValueCount() > row + 1 ? m_children.ElementAt(row + 1).GetValueCount() : 0;
}

String Recordset::GetChildName(int32_t k) { return m_children.ElementAt(0).ElementAt(k).GetStringW(); }

String Recordset::GetChildQuery(int32_t k) { return m_children.ElementAt(1).ElementAt(k).GetStringW(); }

Var& Recordset::GetChildCell(int32_t row, int32_t k) {
  m_children.ElementAt(1);
  return m_children.ElementAt(row + 1).ElementAt(k);
}

void Recordset::AdoptChild(Recordset* child) { child->AddListener(&m_childListener, String(), false); }

void Recordset::ChildListener::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"Changed")) return;
  Ref<Object> child = record.GetArgs().GetElementObject(u"RS");
  Ref<Recordset> recordset;
  if (!child || !child.CastTo(recordset)) return;
  int32_t row = recordset->m_parentRow.GetInt32();
  if (row > 0 && row < m_owner.GetStoreCount()) m_owner.MarkRowChanged(row);
}

// --- Script members ------------------------------------------------------------------------

namespace {

Recordset* Self(void* self) { return static_cast<Recordset*>(static_cast<Object*>(self)); }

void GetDirty(void* self, Var& out) { out.SetBool(Self(self)->IsDirty()); }
void GetSql(void* self, Var& out) { out.SetStringW(Self(self)->GetSql()); }
void OpenIteratorM(void* self, Var& named, Var&, Var& result) {
  int32_t initialRow = named.HasElement(u"InitialRow") ? named[u"InitialRow"].GetInt32() : -1;
  uint32_t options = named.HasElement(u"Options") ? named[u"Options"].GetUInt32() : RecordsetShowNew;
  Ref<RecordsetIterator> iterator = Self(self)->OpenIterator(initialRow, options);
  result.SetObject(iterator.Get());
}
void CloseM(void* self, Var&, Var&, Var&) { Self(self)->Close(); }
void CommitM(void* self, Var&, Var&, Var&) { Self(self)->Commit(); }
void RefreshM(void* self, Var& named, Var&, Var&) {
  (void)Self(self)->Refresh(named.HasElement(u"PreserveChanges") ? named[u"PreserveChanges"].GetBool() : true);
}

}  // namespace

DT_NATIVE_BEGIN(DbRecordset)
  DT_NATIVE(u"db-Recordset", u"dirty-~get", GetDirty);
  DT_NATIVE(u"db-Recordset", u"sql-~get", GetSql);
  DT_NATIVE(u"db-Recordset", u"openIterator", OpenIteratorM);
  DT_NATIVE(u"db-Recordset", u"close", CloseM);
  DT_NATIVE(u"db-Recordset", u"commit", CommitM);
  DT_NATIVE(u"db-Recordset", u"refresh", RefreshM);
DT_NATIVE_END(DbRecordset)
