// Schema records: what a database holds (as a provider reads it) or what an
// application declares (as its db-Table elements say), in one shape, so the
// two can be compared and either can be built.
//
// Every record is counted and lives in a counted record array. A schema holds
// its table array; tables hold their column and index arrays. The script
// wrappers of these records (Tables, Column, ...) hold the record or array
// they show, never a plain pointer, so a wrapper that outlives a close or a
// reopen of its connection still shows the record it was made over: the
// connection drops its references, the records go when the last wrapper does.
//
// Copy() copies a record deeply: strings, and nested arrays element by element.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <cstdint>
#include <vector>

// A growable array of counted records.
template <class T>
class RecordArray : public Object {
  DT_OBJECT(RecordArray, Object)

public:
  int32_t GetCount() const { return int32_t(m_items.size()); }
  T* At(int32_t index) const {
    return index >= 0 && index < GetCount() ? m_items[size_t(index)].Get() : nullptr;
  }
  T* Append() {
    m_items.push_back(Ref<T>(DT_NEW T()));
    return m_items.back().Get();
  }
  void Append(T* item) { m_items.push_back(Ref<T>(item)); }
  void RemoveAll() { m_items.clear(); }
  // The first record whose strName equals the name, ignoring case.
  T* Find(const String& name) const {
    for (const auto& item : m_items)
      if (item->strName.EqualsNoCase(name)) return item.Get();
    return nullptr;
  }
  Ref<RecordArray> Copy() const {
    Ref<RecordArray> copy(DT_NEW RecordArray());
    for (const auto& item : m_items) copy->Append(item->Copy().Get());
    return copy;
  }

private:
  std::vector<Ref<T>> m_items;
};

class ColumnInfo : public Object {
  DT_OBJECT(ColumnInfo, Object)

public:
  String strName;
  int32_t nType = 0;       // Var type tag of the values; 0 when the database type has none
  int32_t nSize = 0;       // characters of text columns, else the scale
  int32_t nPrecision = 0;
  bool fPrimaryKey = false;
  bool fAutoIncrement = false;
  String strCaption;       // declared schemas only

  Ref<ColumnInfo> Copy() const {
    Ref<ColumnInfo> c(DT_NEW ColumnInfo());
    c->strName = strName;
    c->nType = nType;
    c->nSize = nSize;
    c->nPrecision = nPrecision;
    c->fPrimaryKey = fPrimaryKey;
    c->fAutoIncrement = fAutoIncrement;
    c->strCaption = strCaption;
    return c;
  }
};

class IndexColumnInfo : public Object {
  DT_OBJECT(IndexColumnInfo, Object)

public:
  String strName;
  bool fAscending = true;

  Ref<IndexColumnInfo> Copy() const {
    Ref<IndexColumnInfo> c(DT_NEW IndexColumnInfo());
    c->strName = strName;
    c->fAscending = fAscending;
    return c;
  }
};

using ColumnArray = RecordArray<ColumnInfo>;
using IndexColumnArray = RecordArray<IndexColumnInfo>;

class IndexInfo : public Object {
  DT_OBJECT(IndexInfo, Object)

public:
  String strName;
  Ref<IndexColumnArray> arrColumns{DT_NEW IndexColumnArray()};
  bool fPrimaryKey = false;

  Ref<IndexInfo> Copy() const {
    Ref<IndexInfo> c(DT_NEW IndexInfo());
    c->strName = strName;
    c->arrColumns = arrColumns->Copy();
    c->fPrimaryKey = fPrimaryKey;
    return c;
  }
};

using IndexArray = RecordArray<IndexInfo>;

class TableInfo : public Object {
  DT_OBJECT(TableInfo, Object)

public:
  String strName;
  String strInitSQL;  // declared schemas only: run after the table is created
  bool fSystem = false;
  Ref<ColumnArray> arrColumns{DT_NEW ColumnArray()};
  Ref<IndexArray> arrIndexes{DT_NEW IndexArray()};

  Ref<TableInfo> Copy() const {
    Ref<TableInfo> c(DT_NEW TableInfo());
    c->strName = strName;
    c->strInitSQL = strInitSQL;
    c->fSystem = fSystem;
    c->arrColumns = arrColumns->Copy();
    c->arrIndexes = arrIndexes->Copy();
    return c;
  }
  // The first primary-key column; null when there is none.
  ColumnInfo* FindPrimaryKeyColumn() const {
    for (int32_t i = 0; i < arrColumns->GetCount(); ++i)
      if (arrColumns->At(i)->fPrimaryKey) return arrColumns->At(i);
    return nullptr;
  }
};

using TableArray = RecordArray<TableInfo>;

struct SchemaInfo {
  String strName;  // the database's name (SQLite: its file name without folder and extension)
  Ref<TableArray> arrTables{DT_NEW TableArray()};

  void Reset(const String& name) {
    strName = name;
    arrTables = DT_NEW TableArray();
  }
};
