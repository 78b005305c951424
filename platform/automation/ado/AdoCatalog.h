// The catalog classes: ADOX.Catalog, Tables, ADOX.Table, Columns,
// ADOX.Column, Indexes and ADOX.Index.
#pragma once

#include "platform/automation/ado/AdoObjects.h"

namespace plat::ado {

// Models a database's structure as automation objects: a catalog over one connection, its tables,
// and the columns and indexes of a table. Calls by member name arrive through Answer, while the
// typed accessors give C++ code the same state directly. Counted references run from a table to
// its catalog and to its own collections; the collections point back to the table with plain
// pointers, so the two do not keep each other alive. A table counts as attached exactly while
// m_catalog is set.
AutoValue AutoValueText(const std::u16string& text);
AutoObject* NewTable();
AutoObject* NewColumn();
AutoObject* NewIndex();

// A column of a table, or of an index (then only Name and SortOrder count).
// Properties: "Autoincrement", "Nullable", "Increment", "Seed".
class AdoColumn : public AdoObject {
public:
  AdoColumn();
  const char16_t* ClassName() const override { return u"ADOX.Column"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;

  const std::u16string& Name() const { return m_name; }
  void SetName(const std::u16string& n) { m_name = n; }
  int32_t Type() const { return m_type; }
  void SetType(int32_t t) { m_type = t; }
  int32_t DefinedSize() const { return m_definedSize; }
  void SetDefinedSize(int32_t s) { m_definedSize = s; }
  int32_t NumericScale() const { return m_numericScale; }
  void SetNumericScale(int32_t s) { m_numericScale = s; }
  int32_t Precision() const { return m_precision; }
  void SetPrecision(int32_t p) { m_precision = p; }
  int32_t SortOrder() const { return m_sortOrder; }
  void SetSortOrder(int32_t o) { m_sortOrder = o; }
  // AutoIncrement and Nullable have no field of their own here, unlike the other settings; look
  // for them among the named entries of m_properties.
  bool AutoIncrement() const;
  void SetAutoIncrement(bool on);
  bool Nullable() const;
  // The bag is a shared pointer, so a copy of it still refers to this column's entries, and a
  // change made through the copy changes the column.
  const PropertyBag& Properties() const { return m_properties; }

private:
  std::u16string m_name;
  int32_t m_type = 202;
  int32_t m_definedSize = 0;
  int32_t m_numericScale = 0;
  int32_t m_precision = 0;
  int32_t m_sortOrder = adSortAscending;
  // Each column makes its own bag; sharing one would let a setting on one column show up on
  // another.
  PropertyBag m_properties = NewBag();
};

class AdoTable;

// Columns of a table (appending to an attached table adds the column to the
// database) or of an index. The owning table is not counted: it detaches
// its collections when it goes.
class AdoColumns : public AdoObject {
public:
  explicit AdoColumns(AdoTable* table) : m_table(table) {}
  const char16_t* ClassName() const override { return u"ADOX.Columns"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;
  // Hands out the list itself. Adding to it here changes only this vector and does not go through
  // Answer, and a growing vector invalidates iterators held elsewhere.
  std::vector<Held<AdoColumn>>& Items() { return m_items; }
  void Detach() { m_table = nullptr; }

private:
  // Not counted, and null after Detach, so it must be tested before each use: a caller may still
  // hold the collection when the table is gone.
  AdoTable* m_table;
  std::vector<Held<AdoColumn>> m_items;
};

class AdoIndex : public AdoObject {
public:
  AdoIndex();
  const char16_t* ClassName() const override { return u"ADOX.Index"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;

  const std::u16string& Name() const { return m_name; }
  void SetName(const std::u16string& n) { m_name = n; }
  bool PrimaryKey() const { return m_primaryKey; }
  void SetPrimaryKey(bool on) { m_primaryKey = on; }
  // A primary key is unique by definition, so m_primaryKey = true with m_unique = false still
  // answers true. The two flags stay separate: clearing the key brings back whatever SetUnique
  // stored.
  bool Unique() const { return m_unique || m_primaryKey; }
  void SetUnique(bool on) { m_unique = on; }
  // Follows m_columns without a test, so an index must have its column collection from
  // construction on.
  std::vector<Held<AdoColumn>>& ColumnList() { return m_columns->Items(); }

private:
  std::u16string m_name;
  bool m_primaryKey = false;
  bool m_unique = false;
  Held<AdoColumns> m_columns;
};

class AdoIndexes : public AdoObject {
public:
  explicit AdoIndexes(AdoTable* table) : m_table(table) {}
  const char16_t* ClassName() const override { return u"ADOX.Indexes"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;
  std::vector<Held<AdoIndex>>& Items() { return m_items; }
  void Detach() { m_table = nullptr; }

private:
  AdoTable* m_table;
  std::vector<Held<AdoIndex>> m_items;
};

class AdoCatalog;

// A table, detached or attached to a catalog (see AdoCatalog.cpp).
class AdoTable : public AdoObject {
public:
  AdoTable();
  ~AdoTable() override;
  const char16_t* ClassName() const override { return u"ADOX.Table"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;

  const std::u16string& Name() const { return m_name; }
  // Looks at m_catalog alone; a detached table that has a parent catalog in m_parent still answers
  // false.
  bool IsAttached() const { return bool(m_catalog); }
  void AttachRead(Held<AdoCatalog> catalog, const std::u16string& schema, const std::u16string& name,
                  const std::u16string& type);
  int32_t Create(Held<AdoCatalog> catalog);
  int32_t AddColumn(AdoColumn* column);
  int32_t AddIndex(AdoIndex* index);

private:
  int32_t Load();
  int32_t RebuildWithKey(AdoIndex* index);
  bool KeyIsInline(AdoConnection* c, AdoIndex* index);
  std::u16string ColumnSql(AdoConnection* c, AdoColumn* col, bool* inlineKey, std::u16string* error);
  std::u16string ColumnListSql(AdoConnection* c, AdoIndex* index, bool withOrder);
  std::u16string KeySql(AdoConnection* c, AdoIndex* index);

  Held<AdoCatalog> m_catalog;  // set while attached
  Held<AdoCatalog> m_parent;   // ParentCatalog of a detached table
  std::u16string m_schema;
  std::u16string m_name;
  std::u16string m_type = u"TABLE";
  // Starts true because a newly made table has no definition in a database that would have to be
  // read first.
  bool m_loaded = true;
  Held<AdoColumns> m_columns;
  Held<AdoIndexes> m_indexes;
};

class AdoTables : public AdoObject {
public:
  // Keeps a counted reference to the catalog, so the collection stays usable after the caller lets
  // go of the catalog itself.
  explicit AdoTables(Held<AdoCatalog> catalog) : m_catalog(std::move(catalog)) {}
  const char16_t* ClassName() const override { return u"ADOX.Tables"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;
  int32_t Read();

private:
  Held<AdoCatalog> m_catalog;
  std::vector<Held<AdoTable>> m_items;
};

class AdoCatalog : public AdoObject {
public:
  const char16_t* ClassName() const override { return u"ADOX.Catalog"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;
  // The pointer is borrowed: it is null when no connection is set and lasts only as long as
  // something holds the connection. Keep a Held of it to use it beyond the catalog's life.
  AdoConnection* Connection() const { return m_connection.get(); }

private:
  Held<AdoConnection> m_connection;
};

}  // namespace plat::ado
