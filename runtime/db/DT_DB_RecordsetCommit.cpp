// Recordset commit: the pending changes of the rows written in one
// transaction, row by row: INSERT for new rows, UPDATE with an optimistic
// guard (every changed column must still hold the value read before the
// change) for changed rows, DELETE for deleted rows, each row followed by its
// child recordsets.
//
// Values never become SQL text: every statement carries "?" markers and the
// values travel as parameters; column names go through the dialect's
// quoting; the write table is a run of word characters by construction.
//
// A commit either ends committed (flags cleared, base values dropped, deleted
// rows removed) or aborted: then the rows are as they were before it began,
// except for what the conflict report learnt (the conflict flag and the
// database's value as the new base value), so that committing again
// overwrites the other writer's change.
#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"

#include <algorithm>

namespace {

bool IsWordChar(char16_t c) { return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

String Join(const std::vector<String>& parts, const char16_t* separator) {
  String out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

String TableOf(const String& name) {
  int dot = -1;
  return name.FindChar(u'.', 0, &dot) ? name.Left(dot) : String();
}

}  // namespace

void Recordset::Commit() {
  // The CommitRequest handlers may release the recordset.
  KeepAlive<Recordset> keep(this);
  FireEvent(u"CommitRequest", Var(), EVENT_OWN_HANDLER | EVENT_SYNC, true);
}

void Recordset::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"CommitRequest")) return;
  WriteChanges();
  if (!Status::IsOK()) return;
  // Inside an enclosing transaction (a child's commit inside its parent's)
  // nothing is committed yet: the completion waits for the outermost end.
  if (m_connection && m_connection->InTransaction())
    m_connection->CompleteAfterCommit(this);
  else
    FireCommitComplete();
}

void Recordset::FireCommitComplete() { FireSync(u"CommitComplete"); }

// A commit reads rows a script made long before, each a chain of heap
// blocks (the row's array, its elements, their texts); by the time a run of
// inserts reaches them even a thousand of them have left the first-level
// cache, and a row read cold waits on memory at each link. A walk asks for
// each link a few rows ahead, one link a stage, so that a stage reads only
// what the stage before it asked for a row or more earlier. These are
// inline: a run's loop calls nothing of its own for them.

inline void Recordset::FetchRowArray(const Var& row) {
  if (const VarArray* array = row.PeekArray()) PrefetchLines(array, sizeof(VarArray));
}

inline void Recordset::FetchRowElements(const Var& row, int32_t needed) {
  const VarArray* array = row.PeekArray();
  if (array && array->GetValueCount() >= needed) PrefetchLines(&array->GetElement(0), sizeof(VarElement) * size_t(needed));
}

inline void Recordset::FetchRowTexts(const Var& row, const int32_t* columns, size_t count, int32_t needed) {
  const VarArray* array = row.PeekArray();
  if (!array || array->GetValueCount() < needed) return;
  const VarElement* cells = &array->GetElement(0);
  for (size_t i = 0; i < count; ++i) {
    const Var& cell = cells[2 + columns[i]].value;
    if (const StringA* text = cell.PeekStringA())
      __builtin_prefetch(text->GetChars());
    else if (const String* wide = cell.PeekStringW())
      __builtin_prefetch(wide->GetWChars());
  }
}

const String& Recordset::GetWriteTable() {
  int32_t count = GetFieldCount();
  if (m_writeTableCount == count) return m_writeTable;
  m_writeTableCount = count;
  m_writeTable = String();
  // The whole text before a column name's first dot, when the connection
  // knows a table of that name: so a table whose name is no single word
  // ("my table", "x-y", "Ünïcode") is written as itself, not as the last
  // word of its name (which names another table, or none, and its rows
  // would be dropped).
  if (m_connection) {
    Ref<Tables> declared = m_connection->GetDeclaredTables();
    Ref<Tables> actual;
    for (int32_t c = 0; c < count; ++c) {
      String table = TableOf(GetHeaderRow().ElementAt(c).GetStringW());
      if (table.IsEmpty()) continue;
      if (declared && declared->FindItem(table)) return m_writeTable = table;
      if (!actual) actual = m_connection->GetTables();
      Status::ClearError();
      if (actual && actual->FindItem(table)) return m_writeTable = table;
    }
  }
  for (int32_t c = 0; c < count; ++c) {
    String name = GetHeaderRow().ElementAt(c).GetStringW();
    for (int i = 1; i + 1 < name.Length(); ++i) {
      if (name.GetAt(i) != u'.' || !IsWordChar(name.GetAt(i - 1)) || !IsWordChar(name.GetAt(i + 1))) continue;
      int start = i;
      while (start > 0 && IsWordChar(name.GetAt(start - 1))) --start;
      return m_writeTable = name.Mid(start, i - start);
    }
  }
  return m_writeTable;
}

const String& Recordset::GetPrimaryKeyName(const String& table) {
  static const String kNone;
  if (!m_connection) return kNone;
  if (m_keyKnown && m_keyTable.EqualsNoCase(table)) return m_keyName;
  m_keyKnown = true;
  m_keyTable = table;
  m_keyName = String();
  Ref<Table> declared = m_connection->GetDeclaredTables()->FindItem(table);
  // A table the application does not declare: the key the database has.
  if (!declared || declared->GetName().IsEmpty()) declared = m_connection->GetTables()->FindItem(table);
  if (!declared || declared->GetName().IsEmpty()) return m_keyName;
  Ref<Column> key = declared->FindPrimaryKeyColumn();
  return m_keyName = key ? declared->GetName() + u"." + key->GetLocalName() : String();
}

std::vector<String> Recordset::GetTableColumns(const String& table, const String& key) {
  std::vector<String> columns;
  for (int32_t c = 0; c < GetFieldCount(); ++c) {
    String name = GetHeaderRow().ElementAt(c).GetStringW();
    if (TableOf(name).EqualsNoCase(table) && !name.EqualsNoCase(key)) columns.push_back(name);
  }
  return columns;
}

Var Recordset::BindValue(const Var& value, int32_t columnType) {
  Var out = value;
  int32_t tag = value.GetType();
  if (tag == VarTypeUninit || tag == VarTypeNull) {
    out.SetNull();
    return out;
  }
  int32_t type = columnType ? columnType : tag;
  if (type == VarTypeBlob && (tag == VarTypeStringA || tag == VarTypeStringW)) {
    // A blob column's bytes go out as a blob: as read, or from the text of one character per byte that
    // scripts see (Connection::ConvertBlob).
    if (tag == VarTypeStringW && m_connection) m_connection->ConvertBlob(out);
    if (!Status::IsOK()) return out;
    std::string bytes;
    if (tag == VarTypeStringA) {
      bytes.assign(value.PeekStringA()->GetChars(), size_t(value.PeekStringA()->Length()));
    } else {
      String units = value.GetStringW();
      for (int32_t i = 0; i < units.Length(); ++i) bytes += char(uint8_t(units.GetAt(i)));
    }
    Ref<Buffer> buffer(DT_NEW Buffer(int32_t(bytes.size())));
    buffer->Write(bytes.data(), int(bytes.size()));
    out.SetBlob(buffer.Get());
    return out;
  }
  // A failed conversion is recorded in the status: the caller stops there.
  // 8-bit text is UTF-8.
  if (type != tag && out.CanCoerce(type)) out.CoerceUtf8(type);
  // Dates are stored in UTC when the connection says so, as its literals would be.
  if (out.GetType() == VarTypeDateTime && m_connection && m_connection->GetFlag(Connection::FlagUTCDates)) {
    DateTime date = DateTime::FromSeconds(out.GetDateTime());
    if (date.IsValid()) {
      date.LocalToUtc();
      out.SetDateTime(date.GetSeconds());
    }
  }
  return out;
}

bool Recordset::LendsAsItIs(const Var& value, int32_t columnType) {
  int32_t tag = value.GetType();
  if (tag == VarTypeNull) return true;
  if (tag == VarTypeUninit) return false;
  if (tag == VarTypeDateTime && m_connection && m_connection->GetFlag(Connection::FlagUTCDates)) return false;
  if (columnType == VarTypeBlob && (tag == VarTypeStringA || tag == VarTypeStringW)) return false;  // made bytes
  return columnType == 0 || columnType == tag || !value.CanCoerce(columnType);
}

int32_t Recordset::FindKeyColumn(RecordsetIterator& it, const String& key) {
  if (key.IsEmpty()) return -1;
  Ref<VarArray> header = GetHeaderRow().AsArray();
  for (int32_t c = 0; header && c < header->GetValueCount(); ++c) {
    const String* name = header->GetValue(c).PeekStringW();
    if (name && name->EqualsNoCase(key)) return c;
  }
  // Not selected: a declared key joins a new row's header.
  Ref<Field> field = it.FindField(key, true);
  Status::ClearError();
  return field ? field->GetIndex() : -1;
}

int32_t Recordset::CommitKeyColumn(RecordsetIterator& it, const String& key) {
  if (m_commitKeyCount == GetFieldCount()) return m_commitKeyColumn;
  int32_t column = FindKeyColumn(it, key);
  // Not found: a later new row may still bring a named key into the header.
  if (column < 0 && !key.IsEmpty()) return column;
  m_commitKeyCount = GetFieldCount();
  m_commitKeyColumn = column;
  return column;
}

bool Recordset::HasValue(int32_t row, int32_t column) {
  if (column < 0) return false;
  // Asked for every row a commit writes: a made row's cell is read where it
  // lies, and a row shorter than the header has no value there.
  const Var* cells = PeekRow(row);
  const VarArray* array = cells ? cells->PeekArray() : nullptr;
  const Var* cell = !array ? &GetValue(row, column)
                    : 2 + column < array->GetValueCount() ? &array->GetValue(2 + column)
                                                          : nullptr;
  int32_t tag = cell ? cell->GetType() : VarTypeUninit;
  return tag != VarTypeUninit && tag != VarTypeNull;
}

uint32_t Recordset::ResolveNewRowKeys(RecordsetIterator& it, const String& table, const String& key,
                                      uint32_t flags) {
  // Only a new row can turn out to have its key: others are not even read
  // (a loaded row nobody asked for stays packed).
  if ((flags & RecordFlagDeleted) || !(flags & RecordFlagNew)) return flags;
  bool known = table.IsEmpty() || HasValue(it.GetCurrentRow(), CommitKeyColumn(it, key));
  if (!known) return flags;
  m_undo.push_back(UndoEntry{it.GetCurrentRow(), flags, -1, false});
  uint32_t resolved = (flags & ~uint32_t(RecordFlagNew)) | RecordFlagNewWithKey;
  GetRowFlags(it.GetCurrentRow()).SetUInt32(resolved);
  return resolved;
}

bool Recordset::MakeInsertPlan(RecordsetIterator& it, const String& table, const String& key, int32_t keyColumn,
                               InsertPlan& plan, bool withKey) {
  plan = InsertPlan();
  plan.withKey = withKey;
  std::vector<String> columns = GetTableColumns(table, key);
  if (withKey) columns.insert(columns.begin(), GetHeaderRow().ElementAt(keyColumn).GetStringW());
  std::vector<String> names, markers;
  for (const String& c : columns) {
    Ref<Field> field = it.FindField(c, true);
    if (!field) return false;
    plan.columns.push_back(field->GetIndex());
    plan.types.push_back(GetColumnType(field->GetIndex()));
    names.push_back(m_connection->QuoteName(field->GetName()));
    markers.push_back(u"?");
  }
  plan.sql = u"INSERT INTO " + m_connection->QuoteTable(table) + u"(" + Join(names, u", ") + u") VALUES(" +
             Join(markers, u", ") + u");";
  plan.lastColumn = plan.columns.empty() ? -1 : *std::max_element(plan.columns.begin(), plan.columns.end());
  plan.values.assign(plan.columns.size(), nullptr);
  plan.converted.assign(plan.columns.size(), Var());
  plan.headerCount = GetFieldCount();
  return true;
}

// The steps of one row's insert, shared by InsertRow and the runs of
// InsertNewRows; inline, so that a run's loop calls nothing of its own.

inline bool Recordset::LendInsertValues(InsertPlan& plan, VarElement* cells, bool utcDates) {
  // The row's cells go to the statement where they lie; only a cell the
  // column's type converts is copied.
  const size_t count = plan.columns.size();
  const int32_t* const columns = plan.columns.data();
  const int32_t* const types = plan.types.data();
  Var** const values = plan.values.data();
  for (size_t i = 0; i < count; ++i) {
    Var& cell = cells[2 + columns[i]].value;
    // Most cells already hold their column's type (a field converts what it
    // is given): taken without asking further. A date is taken as it is
    // unless the connection stores dates in UTC (LendsAsItIs, told here
    // without the call).
    const int32_t tag = cell.GetType();
    const bool same = tag == types[i] && tag != VarTypeUninit && (tag != VarTypeDateTime || !utcDates);
    values[i] = same ? &cell : TakeInsertValue(plan, i, cell);
    if (!values[i]) [[unlikely]]
      return false;
  }
  return true;
}

inline void Recordset::RunInsert(InsertPlan& plan, Provider& provider) {
  if (plan.byRow && provider.ExecuteRow(plan.sql, plan.types.data(), plan.values.data(), int32_t(plan.values.size())))
    return;
  plan.byRow = false;
  ExecuteInsertList(plan);
}

inline void Recordset::KeepInsertedKey(int32_t row, uint32_t flags, int32_t keyColumn, Var& rowCells, int64_t id) {
  // The key cell held no value (or the row was shorter than the header):
  // the undo entry says which.
  VarArray* array = rowCells.PeekArray();
  Var& cell = 2 + keyColumn < array->GetValueCount() ? array->GetElement(2 + keyColumn).value
                                                      : GetValue(row, keyColumn);
  m_undo.push_back(UndoEntry{row, flags, keyColumn, cell.GetType() == VarTypeNull});
  if (id >= INT32_MIN && id <= INT32_MAX)
    cell.SetInt32(int32_t(id));
  else
    cell.SetInt64(id);
}

void Recordset::InsertRow(RecordsetIterator& it, const String& table, const String& key, uint32_t flags,
                          bool withKey) {
  Status::ClearError();
  if (table.IsEmpty()) return;
  int32_t row = it.GetCurrentRow();
  int32_t keyColumn = CommitKeyColumn(it, key);
  // The statement is the same for every row of one shape: made once.
  InsertPlan& plan = m_insertPlans[withKey ? 1 : 0];
  if (plan.headerCount != GetFieldCount() && !MakeInsertPlan(it, table, key, keyColumn, plan, withKey)) return;
  if (plan.columns.empty()) return;
  // A row made before the key joined the header is shorter: it grows first.
  // A made row is taken where it lies (Row makes a loaded one first).
  VarArray* store = m_data.PeekArray();
  Var* lying = store && row > 0 && row < store->GetValueCount() ? &store->GetElement(row).value : nullptr;
  Var& rowCells = lying && IsRowMade(lying) ? *lying : Row(row);
  if (rowCells.GetValueCount() < 3 + plan.lastColumn) rowCells.ElementAt(2 + plan.lastColumn);
  // The row's elements are reached through their first: the row does not
  // change size until the statement has run.
  VarElement* cells = &rowCells.PeekArray()->GetElement(0);
  if (LendInsertValues(plan, cells, m_connection->GetFlag(Connection::FlagUTCDates)))
    RunInsert(plan, *m_connection->GetProvider());
  if (!Status::IsOK() || key.IsEmpty() || withKey || keyColumn < 0) return;
  KeepInsertedKey(row, flags, keyColumn, rowCells, m_connection->GetProvider()->GetLastInsertId());
}

int32_t Recordset::InsertNewRows(RecordsetIterator& it, const String& table, const String& key, int32_t row) {
  // What InsertRow asks at each row is asked once for the run: the key
  // column (which may join the header here, before any row is written), the
  // plan, whether dates go in UTC, the provider.
  // A row of the run changes none of them: it only fills its own cells.
  it.SetCurrentRow(row);
  const int32_t keyColumn = CommitKeyColumn(it, key);
  InsertPlan& plan = m_insertPlans[0];
  if (plan.headerCount != GetFieldCount() && !MakeInsertPlan(it, table, key, keyColumn, plan, false)) return row;
  if (plan.columns.empty()) return row;
  const bool utcDates = m_connection->GetFlag(Connection::FlagUTCDates);
  Provider& provider = *m_connection->GetProvider();
  const bool readKey = !key.IsEmpty() && keyColumn >= 0;
  // The child store ends before the first row of the run (the caller asked
  // HasChildEntry), so before every later row too.
  VarArray* store = m_data.PeekArray();
  const int32_t end = store->GetValueCount();
  VarElement* const rows = &store->GetElement(0);  // the store keeps its size during the run
  // The run's rows are asked for ahead whatever their number (FetchRowArray).
  const int32_t needed = 3 + plan.lastColumn;
  for (; row < end; ++row) {
    if (row + 3 < end) FetchRowArray(rows[row + 3].value);
    if (row + 2 < end) FetchRowElements(rows[row + 2].value, needed);
    if (row + 1 < end) FetchRowTexts(rows[row + 1].value, plan.columns.data(), plan.columns.size(), needed);
    Var& rowCells = rows[row].value;
    if (!IsPlainNewRow(&rowCells)) break;
    VarArray* array = rowCells.PeekArray();
    VarElement* cells = &array->GetElement(0);
    const uint32_t flags = *cells[0].value.PeekUInt32();
    // A new row whose key the script set is written with it: the general
    // steps resolve it.
    if (keyColumn >= 0 && 2 + keyColumn < array->GetValueCount()) {
      const int32_t keyTag = cells[2 + keyColumn].value.GetType();
      if (keyTag != VarTypeUninit && keyTag != VarTypeNull) break;
    }
    // A row made before the key joined the header is shorter: it grows first.
    if (array->GetValueCount() < 3 + plan.lastColumn) [[unlikely]] {
      rowCells.ElementAt(2 + plan.lastColumn);
      cells = &array->GetElement(0);
    }
    if (LendInsertValues(plan, cells, utcDates)) [[likely]]
      RunInsert(plan, provider);
    if (!Status::IsOK()) [[unlikely]] {
      it.SetCurrentRow(row);
      return row + 1;
    }
    if (readKey) KeepInsertedKey(row, flags, keyColumn, rowCells, provider.GetLastInsertId());
  }
  it.SetCurrentRow(row - 1);
  return row;
}

Var* Recordset::TakeInsertValue(InsertPlan& plan, size_t i, Var& cell) {
  const int32_t type = plan.types[i];
  if (LendsAsItIs(cell, type)) return &cell;
  plan.converted[i] = BindValue(cell, type);
  return Status::IsOK() ? &plan.converted[i] : nullptr;
}

void Recordset::ExecuteInsertList(InsertPlan& plan) {
  // The list's array is made by its first row and lives as long as the
  // recordset.
  VarArray* list = m_insertParams.GetArray().Get();
  const int32_t count = int32_t(plan.values.size());
  if (list->GetValueCount() != count) {
    list->RemoveAll();
    for (int32_t i = 0; i < count; ++i) list->Append(String());
  }
  VarElement* slots = &list->GetElement(0);
  for (int32_t i = 0; i < count; ++i) slots[i].value.Swap(*plan.values[size_t(i)]);
  m_connection->GetProvider()->Execute(plan.sql, nullptr, 0, 0, true, &m_insertParams);
  for (int32_t i = 0; i < count; ++i) slots[i].value.Swap(*plan.values[size_t(i)]);
}

void Recordset::UpdateRow(RecordsetIterator& it, const String& table) {
  if (table.IsEmpty()) return;
  String key = GetPrimaryKeyName(table);
  std::vector<String> columns = GetTableColumns(table, key);
  if (columns.empty()) return;
  bool withKey = (it.GetRecordFlags() & RecordFlagNewWithKey) != 0;
  std::vector<String> sets, guards, conditions;
  Var setParams, guardParams;
  // Every step below stops at the first error: a statement is never built
  // from a value or a name that failed.
  for (const String& c : columns) {
    Ref<Field> field = it.FindField(c, true);
    if (!field) return;
    Var base = field->GetBaseValue();
    // A column never changed since it was read is not written (unless the
    // row is new with its key): its value is not even read.
    if (!withKey && base.GetType() == VarTypeUninit) continue;
    Var value = field->GetValue();
    if (!Status::IsOK()) return;
    Var bound = BindValue(value, field->GetColumnType());
    if (!Status::IsOK()) return;
    Var boundBase = BindValue(base, field->GetColumnType() == VarTypeBlob ? VarTypeBlob : base.GetType());
    if (!Status::IsOK()) return;
    bool changed = base.GetType() != VarTypeUninit && !boundBase.IsEqual(bound, true);
    if (!withKey && !changed) continue;
    sets.push_back(m_connection->QuoteName(field->GetName()) + u" = ?");
    setParams.GetArray()->Append(String(), bound);
    if (base.GetType() == VarTypeUninit) continue;
    guards.push_back(c);
    if (base.GetType() == VarTypeNull) {
      conditions.push_back(u" AND " + m_connection->FormatIsNull(field->GetName(), field->GetColumnType()));
    } else {
      conditions.push_back(u" AND " + m_connection->QuoteName(c) + u" = ?");
      guardParams.GetArray()->Append(String(), boundBase);
    }
  }
  if (!Status::IsOK() || sets.empty()) return;
  if (key.IsEmpty()) DT_FAIL(, DT_ERR_DB_NO_PK, {u"tbl", table});
  Ref<Field> keyField = it.FindField(key, true);
  if (!keyField) DT_FAIL(, DT_ERR_DB_PK_NOT_SPEC, {u"tbl", table});
  Var keyValue = keyField->GetValue();
  if (!Status::IsOK()) return;
  Var params = setParams;
  params.GetArray()->Append(String(), BindValue(keyValue, keyField->GetColumnType()));
  if (!Status::IsOK()) return;
  for (int32_t i = 0; i < guardParams.GetValueCount(); ++i) params.GetArray()->Append(String(), guardParams[i]);
  String sql = u"UPDATE " + m_connection->QuoteTable(table) + u" SET " + Join(sets, u", ") + u" WHERE " + m_connection->QuoteName(key) +
               u" = ?" + Join(conditions, u"") + u";";
  Provider* provider = m_connection->GetProvider();
  provider->Execute(sql, nullptr, 0, 0, true, &params);
  if (!Status::IsOK()) return;
  if (withKey && provider->GetChangeCount() == 0) {
    // A key the script chose that no row has yet: the row is new after all.
    InsertRow(it, table, key, it.GetRecordFlags(), HasValue(it.GetCurrentRow(), CommitKeyColumn(it, key)));
    return;
  }
  if (guards.empty() || provider->GetChangeCount() != 0) return;
  bool unchanged = false;
  String report = BuildConflictReport(it, table, key, keyValue, guards, &unchanged);
  if (unchanged) {
    // The row reads as it was read: the database keeps more than the value read shows (fractions of a
    // second, digits beyond a double or a float), so the guard's equality could never hold. Nobody
    // changed what the row shows; the change is written by the key.
    Var byKey = setParams;
    byKey.GetArray()->Append(String(), BindValue(keyValue, keyField->GetColumnType()));
    if (!Status::IsOK()) return;
    provider->Execute(u"UPDATE " + m_connection->QuoteTable(table) + u" SET " + Join(sets, u", ") + u" WHERE " +
                          m_connection->QuoteName(key) + u" = ?;",
                      nullptr, 0, 0, true, &byKey);
    if (!Status::IsOK() || provider->GetChangeCount() != 0) return;
    report = BuildConflictReport(it, table, key, keyValue, guards, &unchanged);
  }
  DT_SET_ERROR(DT_ERR_DB_ASYNC_UPDATE, {u"tbl", table}, {u"report", report});
}

String Recordset::BuildConflictReport(RecordsetIterator& it, const String& table, const String& key,
                                      const Var& keyValue, const std::vector<String>& guarded, bool* unchanged) {
  Status::ClearError();
  *unchanged = false;
  std::vector<String> quoted;
  for (const String& c : guarded) quoted.push_back(m_connection->QuoteName(c));
  String sql = u"SELECT " + Join(quoted, u", ") + u" FROM " + m_connection->QuoteTable(table) + u" WHERE " + m_connection->QuoteName(key) +
               u" = ?;";
  Var params;
  params.GetArray()->Append(String(), keyValue);
  Ref<Recordset> current(DT_NEW Recordset());
  if (!current->Open(m_connection.Get(), sql, &params)) {
    String message = Status::GetErrorMessage();
    Status::ClearError();
    return message;
  }
  int32_t row = it.GetCurrentRow();
  Ref<RecordsetIterator> reread = current->OpenIterator(-1, RecordsetShowNew);
  String text;
  if (!reread->RecordExists()) {
    uint32_t flags = GetFlags(row) | RecordFlagConflict | RecordFlagNew;
    GetRowFlags(row).SetUInt32(flags);
    m_conflicts.push_back(ConflictMark{row, flags, String(), Var()});
    return text.Format(u"Row '%s' of table '%s' has been deleted.", keyValue.GetStringW().GetWChars(),
                       table.GetWChars());
  }
  for (const String& c : guarded) {
    Var& base = it.GetBaseValue(c);
    Ref<Field> field = reread->FindField(c, true);
    if (!field) continue;
    Var database = current->GetValue(reread->GetCurrentRow(), field->GetIndex());
    if (base.Equals(database)) continue;
    // Compared as the field reads it (a date kept as text with fractions of a second reads as the date).
    Var read = field->GetValue();
    bool same = Status::IsOK() && base.Equals(read);
    Status::ClearError();
    if (same) continue;
    text.Format(u"Column '%s' originally had the value of '%s' but was then changed to '%s'.", c.GetWChars(),
                base.GetStringW().GetWChars(), database.GetStringW().GetWChars());
    base = database;
    uint32_t flags = GetFlags(row) | RecordFlagConflict;
    GetRowFlags(row).SetUInt32(flags);
    m_conflicts.push_back(ConflictMark{row, flags, c, database});
    return text;
  }
  *unchanged = true;
  return u"no conflict found";
}

void Recordset::DeleteRowFromDatabase(RecordsetIterator& it, const String& table) {
  if (table.IsEmpty()) return;
  String key = GetPrimaryKeyName(table);
  if (key.IsEmpty()) DT_FAIL(, DT_ERR_DB_NO_PK, {u"tbl", table});
  Ref<Field> keyField = it.FindField(key, true);
  if (!keyField) DT_FAIL(, DT_ERR_DB_PK_NOT_SPEC, {u"tbl", table});
  Var params;
  params.GetArray()->Append(String(), BindValue(it.GetCurrentValue(keyField->GetIndex()), keyField->GetColumnType()));
  if (!Status::IsOK()) return;
  m_connection->GetProvider()->Execute(u"DELETE FROM " + m_connection->QuoteTable(table) + u" WHERE " + m_connection->QuoteName(key) + u" = ?;",
                                       nullptr, 0, 0, false, &params);
  if (!Status::IsOK()) return;
  // The row's children go with it, in the same transaction. A child query
  // that cannot open fails the delete: its rows would be left behind.
  for (int32_t k = 0; k < GetChildCount(-1); ++k) {
    Ref<Recordset> child = it.GetChild(k);
    if (!child) {
      if (Status::IsOK())
        DT_SET_ERROR(DT_ERR_DB_GENERAL, {u"err", u"The child query '" + GetChildName(k) + u"' could not be opened"});
      return;
    }
    for (int32_t r = child->GetStoreCount() - 1; r >= 1; --r)
      if (!(child->GetFlags(r) & RecordFlagDeleted)) child->DeleteRow(r);
  }
}

void Recordset::SaveRows(std::vector<SavedRows>& out) {
  SavedRows saved{Ref<Recordset>(this), Var(), Var(), m_dirty};
  saved.data.SetArrayCopy(m_data.AsArray().Get());
  saved.children.SetArrayCopy(m_children.AsArray().Get());
  out.push_back(std::move(saved));
  // Conflict marks belong to the commit that made them: only a commit that
  // runs after this point may put its marks back over the saved rows.
  m_conflicts.clear();
  for (int32_t row = 1; row < GetStoreCount(); ++row) {
    for (int32_t k = 0; k < GetChildCount(row); ++k) {
      Ref<Object> object = GetChildCell(row, k).GetObject();
      Ref<Recordset> child;
      if (object && object.CastTo(child)) child->SaveRows(out);
    }
  }
}

void Recordset::SaveRowChildren(int32_t row, bool deleting) {
  for (int32_t k = 0; k < GetChildCount(row); ++k) {
    Ref<Object> object = GetChildCell(row, k).GetObject();
    Ref<Recordset> child;
    if (!object || !object.CastTo(child)) {
      // The delete opens the row's children to delete theirs: dropped again on abort.
      if (deleting) m_openedChildren.push_back(OpenedChild{row, k});
      continue;
    }
    if (deleting || child->IsDirty()) child->SaveRows(m_savedChildren);
  }
}

void Recordset::RestoreChildren() {
  for (size_t i = m_savedChildren.size(); i-- > 0;) {
    SavedRows& saved = m_savedChildren[i];
    Recordset& child = *saved.owner;
    int32_t count = child.GetStoreCount();
    child.m_data = saved.data;
    ++child.m_shape;
    child.m_children = saved.children;
    child.m_dirty = saved.dirty;
    child.BuildColumnMap();
    for (const ConflictMark& mark : child.m_conflicts) {
      child.GetRowFlags(mark.row).SetUInt32(mark.flags);
      if (!mark.column.IsEmpty()) child.GetBaseValue(mark.row, mark.column) = mark.databaseValue;
    }
    if (child.GetStoreCount() != count) child.FireEvent(u"RefreshComplete", Var(), 0, false);
  }
  for (const OpenedChild& opened : m_openedChildren) GetChildCell(opened.row, opened.k).Clear();
  m_savedChildren.clear();
  m_openedChildren.clear();
}

void Recordset::CommitChildren(RecordsetIterator& it) {
  int32_t row = it.GetCurrentRow();
  for (int32_t k = 0; k < GetChildCount(row); ++k) {
    Ref<Object> object = GetChildCell(row, k).GetObject();
    Ref<Recordset> child;
    if (!object || !object.CastTo(child)) continue;
    child->Commit();
    if (!Status::IsOK()) return;
  }
}

void Recordset::WriteChanges() {
  Status::ClearError();
  if (!m_connection) {
    // Rows that never came from a database have nowhere to go.
    if (m_dirty) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"The recordset was not loaded from a database"});
    return;
  }
  // What this commit changes in the rows is written down: an aborted commit puts it back.
  m_undo.clear();
  m_undoHeaderCount = GetFieldCount();
  m_keyKnown = false;  // the declared schema may have been read again since
  m_insertPlans[0] = InsertPlan();
  m_insertPlans[1] = InsertPlan();
  m_commitKeyCount = -1;
  m_conflicts.clear();
  m_savedChildren.clear();
  m_openedChildren.clear();
  m_connection->BeginTransaction();
  if (!Status::IsOK()) return;
  String table = GetWriteTable();
  // The same for every row of the commit: looked up once.
  String key = table.IsEmpty() ? String() : GetPrimaryKeyName(table);
  // The general steps' rows (any but a run of plain new rows) are fetched
  // ahead only beyond a few thousand rows: there the asking, through
  // PrefetchRow, costs about 300 instructions a row. A run of plain new rows
  // asks for its rows at every size, with its own cheaper stages.
  constexpr int32_t kFetchAheadFrom = 4096;
  const bool fetchAhead = GetStoreCount() > kFetchAheadFrom;
  {
    // Every row, in row order, on an iterator no one listens to: it is
    // placed on each row directly instead of announcing every move.
    Ref<RecordsetIterator> it = OpenIterator(-1, RecordsetShowDeleted | RecordsetShowNew);
    for (int32_t row = 1; Status::IsOK() && row < GetStoreCount(); ++row) {
      // Reached once per row: a row's writing may change the store.
      const RowSpan rows = PeekRows();
      if (fetchAhead) {
        PrefetchRow(rows.At(row + 4), 0);
        PrefetchRow(rows.At(row + 2), 1);
        PrefetchRow(rows.At(row + 1), 2);
      }
      // A run of new rows that need nothing but their insert (the common
      // bulk case) goes through one loop of its own.
      if (!table.IsEmpty() && IsPlainNewRow(rows.At(row)) && !HasChildEntry(row)) {
        const int32_t next = InsertNewRows(*it, table, key, row);
        if (next > row) {
          row = next - 1;
          continue;
        }
      }
      it->SetCurrentRow(row);
      uint32_t flags = ResolveNewRowKeys(*it, table, key, FlagsOf(rows.At(row)));
      if (!Status::IsOK()) break;
      bool deleted = (flags & RecordFlagDeleted) != 0;
      // A row with no entry in the child store has no children to save or commit.
      const bool children = HasChildEntry(row);
      if (children) SaveRowChildren(row, deleted && !(flags & RecordFlagNew));
      if (!deleted && (flags & RecordFlagFieldModified)) {
        if (flags & RecordFlagNew)
          InsertRow(*it, table, key, flags, false);  // ResolveNewRowKeys found no key in it
        else
          UpdateRow(*it, table);
      } else if (deleted && !(flags & RecordFlagNew)) {
        DeleteRowFromDatabase(*it, table);
      }
      if (!Status::IsOK()) break;
      if (children || HasChildEntry(row)) CommitChildren(*it);
    }
  }
  if (Status::IsOK()) m_connection->EndTransaction();
  if (!Status::IsOK()) {
    UndoCommit();
    return;
  }
  ForgetCommittedRows();
}

void Recordset::UndoCommit() {
  Status::Push();
  Status::ClearError();
  m_connection->AbortTransaction();
  Status::Pop();
  for (size_t i = m_undo.size(); i-- > 0;) {
    const UndoEntry& undo = m_undo[i];
    GetRowFlags(undo.row).SetUInt32(undo.flags);
    if (undo.column < 0) continue;
    Var& cell = GetValue(undo.row, undo.column);
    if (undo.wasNull)
      cell.SetNull();
    else
      cell = Var();
  }
  m_undo.clear();
  // Columns the key step added to the header for new rows go again.
  Ref<VarArray> header = GetHeaderRow().AsArray();
  while (header && header->GetValueCount() > m_undoHeaderCount) header->RemoveAt(header->GetValueCount() - 1);
  BuildColumnMap();
  for (const ConflictMark& mark : m_conflicts) {
    GetRowFlags(mark.row).SetUInt32(mark.flags);
    if (!mark.column.IsEmpty()) GetBaseValue(mark.row, mark.column) = mark.databaseValue;
  }
  RestoreChildren();
}

void Recordset::ForgetCommittedRows() {
  m_savedChildren.clear();
  m_openedChildren.clear();
  bool removed = false;
  Ref<VarArray> rows = m_data.AsArray();
  for (int32_t r = 1; rows && r < rows->GetValueCount();) {
    // A second walk over rows the caches no longer hold, with little work
    // per row: their blocks are asked for further ahead than above.
    const RowSpan span = PeekRows();  // again after each removal
    if (r + 16 < span.count) FetchRowArray(span.first[r + 16].value);
    if (r + 8 < span.count) FetchRowElements(span.first[r + 8].value, 2);
    const Var* made = span.At(r);
    if (!IsRowMade(made)) {  // as loaded: nothing to forget
      ++r;
      continue;
    }
    uint32_t flags = FlagsOf(made);
    bool keep = !(flags & RecordFlagDeleted) &&
                (!(flags & RecordFlagNew) ||
                 ((flags & RecordFlagModified) && (flags & RecordFlagFieldModified)));
    if (keep) {
      // A made row holds its flags and base values first (the shape changes
      // once, below).
      VarArray* cells = made ? made->PeekArray() : nullptr;
      if (cells && cells->GetValueCount() >= 2) {
        VarElement* first = &cells->GetElement(0);
        first[0].value.SetUInt32(0);
        if (first[1].value.GetType() != VarTypeUninit) first[1].value.Clear();  // a new row has none
      } else {
        GetRowFlags(r).SetUInt32(0);
        GetBaseValues(r).Clear();
      }
      ++r;
      continue;
    }
    rows->RemoveAt(r);
    Ref<VarArray> children = m_children.AsArray();
    if (children && r + 1 < children->GetValueCount()) children->RemoveAt(r + 1);
    removed = true;
  }
  ++m_shape;
  ForgetEditLogs();
  SetDirty(false);
  if (removed) FireEvent(u"RefreshComplete", Var(), 0, false);
}
