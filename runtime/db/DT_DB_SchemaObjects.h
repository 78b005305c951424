// Schema objects: thin script-visible wrappers over a connection's schema
// records. Four collections (Tables, Columns, Indexes, IndexColumns) hand out
// one item object per position (Table, Column, Index, IndexColumn), made on
// first request and returned again afterwards.
//
// A wrapper holds the record or record array it shows (they are counted), so
// it stays valid however long a script keeps it: after its connection closed
// or reopened it still answers from the records it was made over, which the
// connection no longer uses. A change through a wrapper (an index column's
// `ascending`, a table appended at the count) changes the shared record.
#pragma once

#include "db/DT_DB_Schema.h"
#include "script/DT_ScriptObject.h"

#include <vector>

class Columns;
class Indexes;
class IndexColumns;

class Column : public ScriptObject {
  DT_OBJECT(Column, ScriptObject)
  DT_SCRIPT_TYPE("db-Column", ScriptObject)

public:
  explicit Column(ColumnInfo* record = nullptr) : m_record(record ? record : DT_NEW ColumnInfo()) {}
  ColumnInfo& Record() const { return *m_record; }
  int32_t GetTypeCode() const { return m_record->nType; }
  int32_t GetSize() const { return m_record->nSize; }
  int32_t GetPrecision() const { return m_record->nPrecision; }
  bool IsPrimaryKey() const { return m_record->fPrimaryKey; }
  bool IsAutoIncrement() const { return m_record->fAutoIncrement; }
  // The name without its table part: what follows the first ".".
  String GetLocalName() const;
  // Replaces the deprecated "AutoIncrement" attribute of a db-Column node by
  // "isAutoIncrement" (an existing "isAutoIncrement" wins). True when the node changed.
  static bool UpgradeAutoIncrement(NodeId* node, bool repair, OutputStream* report);

private:
  Ref<ColumnInfo> m_record;
};

class IndexColumn : public ScriptObject {
  DT_OBJECT(IndexColumn, ScriptObject)
  DT_SCRIPT_TYPE("db-IndexColumn", ScriptObject)

public:
  explicit IndexColumn(IndexColumnInfo* record) : m_record(record) {}
  const String& GetName() const { return m_record->strName; }
  bool IsAscending() const { return m_record->fAscending; }
  void SetAscending(bool on) { m_record->fAscending = on; }

private:
  Ref<IndexColumnInfo> m_record;
};

// The collections share one shape: an array of records and one cached item
// per position.
template <class Item, class Info>
class SchemaCollection {
public:
  explicit SchemaCollection(RecordArray<Info>* records) : m_records(records) {}
  int32_t GetCount() const { return m_records->GetCount(); }
  Ref<Item> ItemAt(int32_t position, bool appendAtCount) {
    int32_t count = GetCount();
    if (position < 0 || position > count || (position == count && !appendAtCount)) return nullptr;
    if (position < int32_t(m_items.size()) && m_items[size_t(position)]) return m_items[size_t(position)];
    if (position == count) m_records->Append();
    if (int32_t(m_items.size()) <= position) m_items.resize(size_t(position) + 1);
    m_items[size_t(position)] = DT_NEW Item(m_records->At(position));
    return m_items[size_t(position)];
  }
  Ref<Item> FindItem(const String& name, bool appendAtCount) {
    for (int32_t i = 0; i < GetCount(); ++i)
      if (m_records->At(i)->strName.EqualsNoCase(name)) return ItemAt(i, appendAtCount);
    return nullptr;
  }

private:
  Ref<RecordArray<Info>> m_records;
  std::vector<Ref<Item>> m_items;
};

class Columns : public ScriptObject {
  DT_OBJECT(Columns, ScriptObject)
  DT_SCRIPT_TYPE("db-Columns", ScriptObject)

public:
  explicit Columns(ColumnArray* records) : m_items(records) {}
  Ref<Column> GetItem(int32_t position) { return m_items.ItemAt(position, false); }
  Ref<Column> FindItem(const String& name) { return m_items.FindItem(name, false); }
  int32_t GetCount() const { return m_items.GetCount(); }

private:
  SchemaCollection<Column, ColumnInfo> m_items;
};

class IndexColumns : public ScriptObject {
  DT_OBJECT(IndexColumns, ScriptObject)
  DT_SCRIPT_TYPE("db-IndexColumns", ScriptObject)

public:
  explicit IndexColumns(IndexColumnArray* records) : m_items(records) {}
  Ref<IndexColumn> GetItem(int32_t position) { return m_items.ItemAt(position, false); }
  Ref<IndexColumn> FindItem(const String& name) { return m_items.FindItem(name, false); }
  int32_t GetCount() const { return m_items.GetCount(); }

private:
  SchemaCollection<IndexColumn, IndexColumnInfo> m_items;
};

class Index : public ScriptObject {
  DT_OBJECT(Index, ScriptObject)
  DT_SCRIPT_TYPE("db-Index", ScriptObject)

public:
  explicit Index(IndexInfo* record) : m_record(record) {}
  const String& GetName() const { return m_record->strName; }
  bool IsPrimaryKey() const { return m_record->fPrimaryKey; }
  Ref<IndexColumns> GetColumns() { return Ref<IndexColumns>(DT_NEW IndexColumns(m_record->arrColumns.Get())); }

private:
  Ref<IndexInfo> m_record;
};

class Indexes : public ScriptObject {
  DT_OBJECT(Indexes, ScriptObject)
  DT_SCRIPT_TYPE("db-Indexes", ScriptObject)

public:
  explicit Indexes(IndexArray* records) : m_items(records) {}
  // A position equal to the count appends an empty index record.
  Ref<Index> GetItem(int32_t position) { return m_items.ItemAt(position, true); }
  Ref<Index> FindItem(const String& name) { return m_items.FindItem(name, true); }
  int32_t GetCount() const { return m_items.GetCount(); }

private:
  SchemaCollection<Index, IndexInfo> m_items;
};

class Table : public ScriptObject {
  DT_OBJECT(Table, ScriptObject)
  DT_SCRIPT_TYPE("db-Table", ScriptObject)

public:
  explicit Table(TableInfo* record) : m_record(record) {}
  const String& GetName() const { return m_record->strName; }
  bool IsSystem() const { return m_record->fSystem; }
  // Made on first request, then returned again.
  Ref<Columns> GetColumns();
  // A new collection on every call.
  Ref<Indexes> GetIndexes() { return Ref<Indexes>(DT_NEW Indexes(m_record->arrIndexes.Get())); }
  // The first column whose primary-key flag is set; null when none.
  Ref<Column> FindPrimaryKeyColumn();

private:
  Ref<TableInfo> m_record;
  Ref<Columns> m_columns;
};

class Tables : public ScriptObject {
  DT_OBJECT(Tables, ScriptObject)
  DT_SCRIPT_TYPE("db-Tables", ScriptObject)

public:
  explicit Tables(TableArray* records) : m_items(records) {}
  // A position equal to the count appends an empty table record.
  Ref<Table> GetItem(int32_t position) { return m_items.ItemAt(position, true); }
  Ref<Table> FindItem(const String& name) { return m_items.FindItem(name, true); }
  int32_t GetCount() const { return m_items.GetCount(); }

private:
  SchemaCollection<Table, TableInfo> m_items;
};
