// Recordset: a snapshot of one query's rows, kept in memory with per-row
// change tracking. The connection runs the query once; no cursor stays open.
//
// Row store (m_data), as the provider fills it with data offset 2:
//   element 0      the header row: column names ("table.column"); a name's
//                  position is its column index;
//   element r>=1   data row r: [0] flags (UInt32), [1] base values (named by
//                  full column name: what a column held before its first
//                  change; Uninit on new rows), [2 + c] the value of column c.
//                  A row loaded and not yet read is instead a UInt32: the
//                  number of its packed row in m_loaded, made into the
//                  array form (flags 0, no base values) when it is first
//                  asked for (Row).
// Child-query store (m_children): [0] names, [1] SQL templates, [r + 1] the
// child recordsets opened for row r.
//
// Invariants: flags of every row are 0 after a load; the connection's users
// counter holds one count for this recordset from its first load until Close.
#pragma once

#include "db/DT_DB_RowBlock.h"
#include "db/DT_DB_SchemaObjects.h"
#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

#include <vector>

class Connection;
class Provider;
class RecordsetIterator;

enum RecordFlag : uint32_t {
  RecordFlagNew = 0x1,
  RecordFlagModified = 0x2,
  RecordFlagDeleted = 0x4,
  RecordFlagMissing = 0x8,
  RecordFlagConflict = 0x10,
  RecordFlagLive = 0x20,
  RecordFlagFieldModified = 0x40,
  RecordFlagNewWithKey = 0x80,
};

enum RecordsetIteratorOption : uint32_t {
  RecordsetShowDeleted = 0x1,
  RecordsetShowNew = 0x2,
};

class Recordset : public ScriptObject {
  DT_OBJECT(Recordset, ScriptObject)
  DT_SCRIPT_TYPE("db-Recordset", ScriptObject)

public:
  Recordset();
  ~Recordset() override;

  // Loads: holds the connection (counting itself once) and runs the SQL;
  // params (may be null) are bound to its "?" markers.
  bool Open(Connection* connection, const String& sql, const Var* params = nullptr);
  void Close();
  bool IsDirty() const { return m_dirty; }
  void SetDirty(bool dirty);
  const String& GetSql() const { return m_sql; }
  Connection* GetConnection() const { return m_connection.Get(); }

  Ref<RecordsetIterator> OpenIterator(int32_t initialRow, uint32_t options);
  int32_t AddRow();
  void DeleteRow(int32_t row);
  void MarkRowChanged(int32_t row);
  // A value of the row changed, through whichever iterator: every iterator
  // over the recordset is told at once, so that one standing on that row
  // tells its own listeners (a form showing the row, a grid) what changed
  // under them.
  void MarkFieldChanged(int32_t row, int32_t column = -1);
  // The iterators over the recordset, entered by their constructor and
  // removed by their destructor (an iterator holds its recordset, so the
  // list never outlives one). Main thread only.
  void AttachIterator(RecordsetIterator* it) { m_iterators.push_back(it); }
  void DetachIterator(RecordsetIterator* it);

  // Cell access; indexes lie inside the store (callers check).
  Var& GetHeaderRow() { return m_data.ElementAt(0); }
  // A data row in its array form (made from its packed cells when needed).
  Var& Row(int32_t row);
  int32_t GetFieldCount() const {
    const Var* header = PeekRow(0);
    return header ? header->GetValueCount() : 0;
  }
  // Elements of the store: the header row and the data rows.
  int32_t GetStoreCount() const { return m_data.GetValueCount(); }
  Var& GetValue(int32_t row, int32_t column) { return Row(row).ElementAt(2 + column); }
  // A copy of the value, read without making the row's values.
  void ReadValue(int32_t row, int32_t column, Var& out) const;
  // The flags cell, for a change that may decide whether a row is shown.
  Var& GetRowFlags(int32_t row) {
    ++m_shape;
    return Row(row).ElementAt(0);
  }
  // Changes whenever rows are removed or reloaded, or a row's flags are
  // taken for a change: a position an iterator worked out under the same
  // value still holds. Appending a row and marking a field changed leave it.
  uint64_t GetShape() const { return m_shape; }
  uint32_t GetFlags(int32_t row) const;
  Var& GetBaseValues(int32_t row) { return Row(row).ElementAt(1); }
  Var& GetBaseValue(int32_t row, const String& fullName);
  Ref<Column> GetColumn(int32_t column) const;
  int32_t GetColumnType(int32_t column) const;
  void BuildColumnMap();

  // Commit: "CommitRequest" to the listeners, then WriteChanges in one
  // transaction and "CommitComplete". The result is the status.
  void Commit();
  void WriteChanges();
  // Fires "CommitComplete" (the connection calls it for a commit that waited
  // for its enclosing transaction).
  void FireCommitComplete();
  // The table rows are written to: the table part of the first header name
  // of the form word.word; empty when there is none.
  const String& GetWriteTable();
  // "table.key" of the declared key column; empty when none is declared.
  const String& GetPrimaryKeyName(const String& table);
  void OnEvent(EventRecord& record) override;

  // Refresh and sort order. Refresh answers the report of dropped changes.
  String Refresh(bool preserveChanges);
  void AddSortColumn(const String& column, bool ascending, bool refresh);
  void ClearSortColumns(bool refresh);
  // 0 ascending, 1 descending, 2 not sorted.
  int32_t GetSortDirection(int32_t column);
  void ParseSortList();
  void RewriteOrderBy();
  struct SortItem {
    String column;
    bool ascending;
  };
  const std::vector<SortItem>& GetSortList() const { return m_sort; }
  void SetSql(const String& sql) { m_sql = sql; }

  // Edit logs: while one is open, every field write a user makes (what was
  // typed into a form's elements or a grid's cells, inside a UserEdits
  // scope) is recorded with what the row held before, so that whoever
  // opened the log (a form the user cancels) can put the rows back. Writes
  // of scripts are not recorded. A successful commit or a reload leaves
  // nothing to put back.
  int32_t BeginEditLog();
  // Closes the log; with putBack, the rows get back what they held when
  // it was opened (the dirty state too, when the recordset was clean).
  void EndEditLog(int32_t id, bool putBack);
  // Before a field write (column >= 0; fullName names its base value, empty
  // on a new row) changes the row.
  void LogRowChange(int32_t row, int32_t column, const String& fullName);
  // Field writes made while one lives are a user's edits.
  class UserEdits {
  public:
    explicit UserEdits(Recordset* recordset) : m_recordset(recordset) {
      if (m_recordset) ++m_recordset->m_userEdits;
    }
    ~UserEdits() {
      if (m_recordset) --m_recordset->m_userEdits;
    }
    UserEdits(const UserEdits&) = delete;
    UserEdits& operator=(const UserEdits&) = delete;

  private:
    Ref<Recordset> m_recordset;
  };

  // Child queries.
  void AddChildQuery(const String& name, const String& sqlTemplate);
  int32_t GetChildCount(int32_t row);
  String GetChildName(int32_t k);
  String GetChildQuery(int32_t k);
  Var& GetChildCell(int32_t row, int32_t k);
  void SetParentRow(int32_t row) { m_parentRow.SetInt32(row); }
  // Subscribes this recordset to a child's "Changed".
  void AdoptChild(Recordset* child);

private:
  // Marks the parent's row when a child changes.
  class ChildListener : public EventListener {
  public:
    explicit ChildListener(Recordset& owner) : m_owner(owner) {}
    void OnEvent(EventRecord& record) override;

  private:
    Recordset& m_owner;
  };

  void FireSync(const char16_t* name, const Var& args = Var());
  // Runs the query into the store: packed rows when the provider keeps them.
  void Load(Provider& provider, const String& sql, const Var* params);
  // False for a loaded row whose values were never made (flags 0, no base values).
  bool IsRowMade(int32_t row) const;
  // The same from the row's value in the store (null: missing, which reads as made).
  static bool IsRowMade(const Var* cells) { return !cells || cells->GetType() != VarTypeUInt32; }
  // The row's value in the store (the header at 0); null outside it.
  // Read for every row at every move and commit step: no reference to an
  // array is taken, no call made.
  const Var* PeekRow(int32_t row) const {
    const VarArray* rows = m_data.PeekArray();
    return rows && row >= 0 && row < rows->GetValueCount() ? &rows->GetElement(row).value : nullptr;
  }
  // The store's elements, reached by position without a call per row;
  // valid while the store keeps its size.
  struct RowSpan {
    const VarElement* first = nullptr;
    int32_t count = 0;
    const Var* At(int32_t row) const { return row >= 0 && row < count ? &first[row].value : nullptr; }
  };
  RowSpan PeekRows() const {
    const VarArray* rows = m_data.PeekArray();
    const int32_t count = rows ? rows->GetValueCount() : 0;
    return count ? RowSpan{&rows->GetElement(0), count} : RowSpan{};
  }
  // A row's flags from its value in the store (null: missing).
  static uint32_t FlagsOf(const Var* cells);
  // A made row whose flags (held as a UInt32) say new and written to, not
  // deleted and not yet known to hold its key: its commit is its insert.
  static bool IsPlainNewRow(const Var* cells) {
    const VarArray* array = cells ? cells->PeekArray() : nullptr;
    if (!array || array->GetValueCount() == 0) return false;
    const uint32_t* flags = array->GetElement(0).value.PeekUInt32();
    constexpr uint32_t kAsked = RecordFlagNew | RecordFlagDeleted | RecordFlagFieldModified | RecordFlagNewWithKey;
    return flags && (*flags & kAsked) == (RecordFlagNew | RecordFlagFieldModified);
  }
  // Asks the processor for the memory of a row a commit will read soon.
  static void PrefetchRow(const Var* cells, int32_t depth);
  // Asks for each cache line of [start, start + bytes), the partial ones at
  // either end included.
  static void PrefetchLines(const void* start, size_t bytes) {
    constexpr uintptr_t kLine = 64;
    uintptr_t p = reinterpret_cast<uintptr_t>(start) & ~(kLine - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
    for (; p < end; p += kLine) __builtin_prefetch(reinterpret_cast<const void*>(p));
  }
  // The stages of a run's asking ahead (InsertNewRows, ForgetCommittedRows):
  // a row's array object; its first count elements; the texts of the cells
  // of the given columns (the last two when the row has needed elements).
  static void FetchRowArray(const Var& row);
  static void FetchRowElements(const Var& row, int32_t needed);
  static void FetchRowTexts(const Var& row, const int32_t* columns, size_t count, int32_t needed);
  // One change the conflict report made, kept across an aborted commit.
  struct ConflictMark {
    int32_t row;
    uint32_t flags;
    String column;  // empty: the row is gone
    Var databaseValue;
  };
  std::vector<String> GetTableColumns(const String& table, const String& key);
  // Marks a new row whose key is known as new with its key; answers the
  // row's flags after that.
  uint32_t ResolveNewRowKeys(RecordsetIterator& it, const String& table, const String& key, uint32_t flags);
  // The key column's index in the header (added for a new row when the
  // query did not select it); -1 when there is none.
  int32_t FindKeyColumn(RecordsetIterator& it, const String& key);
  // The same, looked up once per commit and header shape.
  int32_t CommitKeyColumn(RecordsetIterator& it, const String& key);
  bool HasValue(int32_t row, int32_t column);
  // True when the value goes to the database as it is (BindValue would not change it).
  bool LendsAsItIs(const Var& value, int32_t columnType);
  // key: the table's key name (GetPrimaryKeyName); flags: the row's flags as
  // the commit found them (kept for an abort); withKey: the row holds a key
  // (set by the script), written too.
  void InsertRow(RecordsetIterator& it, const String& table, const String& key, uint32_t flags, bool withKey);
  // InsertRow for the plain new rows from row on (IsPlainNewRow, no child
  // entry, no key set), with what every row of the run shares looked up once:
  // answers the first row it did not take (row itself when it took none, the
  // failed row + 1 when a row failed, the error in the status).
  int32_t InsertNewRows(RecordsetIterator& it, const String& table, const String& key, int32_t row);
  void UpdateRow(RecordsetIterator& it, const String& table);
  void DeleteRowFromDatabase(RecordsetIterator& it, const String& table);
  void CommitChildren(RecordsetIterator& it);
  // After the commit's walk, outside its per-row code: an aborted commit puts
  // back what it changed in the rows; a committed one clears the rows' flags
  // and base values and drops the deleted rows.
  [[gnu::noinline, gnu::cold]] void UndoCommit();
  [[gnu::noinline]] void ForgetCommittedRows();
  // Whether the child store holds an entry for the row (GetChildCount(row) is 0 without one).
  bool HasChildEntry(int32_t row) const {
    const VarArray* store = m_children.PeekArray();
    return store && store->GetValueCount() > row + 1;
  }
  // The report of an update that found no row; *unchanged when the row is there and every guarded column
  // still reads as the value read before the change.
  String BuildConflictReport(RecordsetIterator& it, const String& table, const String& key, const Var& keyValue,
                             const std::vector<String>& guarded, bool* unchanged);
  // The value as the column's type takes it: NULL stays NULL, others converted when they can be.
  Var BindValue(const Var& value, int32_t columnType);

  struct EditLogEntry {
    int32_t row;
    int32_t column;
    uint32_t flags;
    Var value;
    String baseName;  // empty: no base value to put back
    Var base;
  };
  struct EditLog {
    int32_t id;
    bool wasDirty;
    std::vector<EditLogEntry> entries;
  };
  // The rows changed for good (committed, reloaded): the logs forget them.
  void ForgetEditLogs();
  // A new row left the store: the logs forget it and the rows after it move down.
  void ForgetLoggedRow(int32_t row);
  std::vector<EditLog> m_editLogs;
  int32_t m_nextEditLog = 1;
  int32_t m_userEdits = 0;  // UserEdits scopes alive

  std::vector<ConflictMark> m_conflicts;
  // What a commit changed in the rows, to put back when it aborts.
  // A commit only ever fills cells that held no value (a new row's key), so
  // an entry keeps which of the two empty values the cell held, not a copy.
  struct UndoEntry {
    int32_t row;
    uint32_t flags;
    int32_t column;     // -1: only the flags
    bool wasNull;       // the cell held null (otherwise it was unset)
  };
  std::vector<UndoEntry> m_undo;
  int32_t m_undoHeaderCount = 0;
  // Child recordsets commit inside the parent's transaction; when the
  // parent's commit aborts, the database forgets their writes, so their rows
  // go back to what they were before the parent's commit touched them (a
  // child and all its descendants), and children that the commit opened
  // for a deleted row are dropped again.
  struct SavedRows {
    Ref<Recordset> owner;
    Var data;
    Var children;
    bool dirty;
  };
  struct OpenedChild {
    int32_t row;
    int32_t k;
  };
  void SaveRows(std::vector<SavedRows>& out);
  void SaveRowChildren(int32_t row, bool deleting);
  void RestoreChildren();
  std::vector<SavedRows> m_savedChildren;
  std::vector<OpenedChild> m_openedChildren;
  // The INSERT of the write table's columns, made once per commit.
  struct InsertPlan {
    int32_t headerCount = -1;
    String sql;
    std::vector<int32_t> columns;  // column indexes, key first when it is written
    std::vector<int32_t> types;    // their declared types
    int32_t lastColumn = -1;       // the largest of the columns
    bool withKey = false;
    // Whether the provider runs a row from its values (ExecuteRow); else the
    // values are lent to a parameter list for Execute.
    bool byRow = true;
    // A row's values: its cells where they lie, or converted copies of them.
    std::vector<Var*> values;
    std::vector<Var> converted;
  } m_insertPlans[2];
  // Makes the plan for the header as it is now (once per commit and header
  // shape, outside the code each row runs); false when a column cannot be
  // found.
  [[gnu::noinline]] bool MakeInsertPlan(RecordsetIterator& it, const String& table, const String& key,
                                        int32_t keyColumn, InsertPlan& plan, bool withKey);
  // The value of a row's cell for the insert when the cell does not hold its
  // column's type: the cell, when it goes as it is, or a converted copy in
  // the plan; null when the conversion failed (recorded in the status).
  [[gnu::noinline]] Var* TakeInsertValue(InsertPlan& plan, size_t i, Var& cell);
  // One row's insert: its values lent to the plan (false when a conversion
  // failed), the statement run, the key the database gave written back into
  // the row (with its undo entry).
  bool LendInsertValues(InsertPlan& plan, VarElement* cells, bool utcDates);
  void RunInsert(InsertPlan& plan, Provider& provider);
  void KeepInsertedKey(int32_t row, uint32_t flags, int32_t keyColumn, Var& rowCells, int64_t id);
  // A row's values run by Execute: lent to the INSERT's parameter list,
  // kept between rows, for the statement's run (exchanged in and back, no
  // copy).
  [[gnu::noinline]] void ExecuteInsertList(InsertPlan& plan);
  Var m_insertParams;
  void EnsureSortList();
  Var CollectChanges();
  bool CollectKeyValues(RecordsetIterator& it, Var& keys);
  String ApplyChanges(const Var& changes);
  bool FindRowByKeys(RecordsetIterator& it, const Var& keys);
  void ApplyColumnValues(RecordsetIterator& it, const Var& values, bool byName);
  std::vector<SortItem> m_sort;
  // Answers a commit asks for every row, kept while the header and the
  // declared schema stay as they are (BuildColumnMap forgets them).
  int32_t m_writeTableCount = -1;
  String m_writeTable;
  String m_keyTable;
  String m_keyName;
  bool m_keyKnown = false;
  int32_t m_commitKeyCount = -1;  // CommitKeyColumn's answer holds for this header count
  int32_t m_commitKeyColumn = -1;
  bool m_sortStale = false;

  ChildListener m_childListener{*this};
  Var m_parentRow;
  Ref<Connection> m_connection;
  Var m_data;
  // The rows as loaded (see the row store above); never changed after a load.
  RowBlock m_loaded;
  Var m_children;
  bool m_dirty = false;
  uint64_t m_shape = 0;
  String m_sql;
  std::vector<Ref<Column>> m_columns;
  std::vector<RecordsetIterator*> m_iterators;
};
