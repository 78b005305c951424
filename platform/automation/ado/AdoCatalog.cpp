// ADOX.Catalog with its Tables, and ADOX.Table, ADOX.Column and ADOX.Index
// with their collections, read from and written to the database through the
// ODBC catalog functions and DDL.
//
// A table object is either detached (made by a caller, not yet appended) or
// attached to a catalog (read from the database, or appended). Changes to an
// attached table run at once: a rename, a new column, a new index. Indexes
// appended to a detached table wait for the table's Append; the primary key
// then goes into the CREATE TABLE itself.
//
// SQLite cannot add a primary key to a table that exists. An auto-increment
// column is written "integer primary key autoincrement", and a later primary
// key on that column is taken as present; a primary key on other columns
// rebuilds the table with the key (rows and other indexes kept).
#include "platform/automation/ado/AdoCatalog.h"

#include <algorithm>

namespace plat::ado {

namespace {

// Presents a database's tables, columns and indexes as automation objects and turns changes to
// them into DDL. AdoCatalog holds the connection and makes an AdoTables on request; that lists the
// tables, and a table read this way fetches its columns and indexes when they are first asked for.
// Where an append reaches the database, the statement runs before the object joins the list, so a
// refused change leaves the list as it was. ColumnSql, KeySql and KeyIsInline hold most of what
// differs between servers. Attached tables share ownership of the catalog, and thereby keep its
// connection.
constexpr char16_t CatalogSource[] = u"ADOX.Catalog";
constexpr char16_t TableSource[] = u"ADOX.Table";

bool IsTextType(int32_t t) { return t == 129 || t == 130 || t == 200 || t == 202 || t == 8; }

int32_t ItemNotFound(const char16_t* source) {
  return Fail(source, u"Item cannot be found in the collection corresponding to the requested name or ordinal.",
              ADO_E_ITEMNOTFOUND);
}

// Index by name or by position, -1 when neither finds one.
template <class T>
int64_t FindItem(const std::vector<Held<T>>& items, const AutoValue& key) {
  // Text is taken as a name, so "0" looks for an item of that name and not for the first item. An
  // object key matches by identity, and anything else must convert to a zero-based position.
  std::u16string text;
  if (key.Type() == AV_BSTR || key.Type() == AV_LPWSTR || key.Type() == AV_LPSTR) {
    ToText(key, &text);
    for (size_t i = 0; i < items.size(); ++i)
      if (EqualNoCase(items[i]->Name(), text))
        return int64_t(i);
    return -1;
  }
  if (key.Type() == AV_DISPATCH) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].get() == key.Object())
        return int64_t(i);
    return -1;
  }
  int64_t index = -1;
  if (!ToInt(key, &index) || index < 0 || size_t(index) >= items.size())
    return -1;
  return index;
}

// Count and Item, the members every collection answers alike; false when
// the name is neither.
template <class T>
bool CollectionMember(const char16_t* name, const std::vector<Held<T>>& items, const AutoValue* args, size_t argc,
                      AutoValue* result, const char16_t* source, int32_t* hr) {
  // *hr is set just when the answer is true. A failed Item also answers true, so that the caller
  // returns the error instead of trying its own member names.
  if (NameIs(name, u"Count")) {
    if (result)
      result->SetI4(int32_t(items.size()));
    *hr = AR_OK;
    return true;
  }
  if (!NameIs(name, u"Item"))
    return false;
  int64_t i = FindItem(items, Arg(args, argc, 0));
  if (i < 0) {
    *hr = ItemNotFound(source);
    return true;
  }
  PutObject(result, items[size_t(i)].get());
  *hr = AR_OK;
  return true;
}

}  // namespace

// --- Column ---------------------------------------------------------------

AdoColumn::AdoColumn() {
  // A new column allows nulls, does not count up, and has step and start both at 1; ColumnSql
  // consults the first two through Nullable and AutoIncrement.
  AutoValue v;
  v.SetBool(false);
  BagSet(m_properties, u"Autoincrement", v);
  v.SetBool(true);
  BagSet(m_properties, u"Nullable", v);
  v.SetI4(1);
  BagSet(m_properties, u"Increment", v);
  BagSet(m_properties, u"Seed", v);
}

bool AdoColumn::AutoIncrement() const {
  const AutoValue* v = BagFind(m_properties, u"Autoincrement");
  bool b = false;
  return v && ToBool(*v, &b) && b;
}

bool AdoColumn::Nullable() const {
  const AutoValue* v = BagFind(m_properties, u"Nullable");
  bool b = true;
  // The opposite fallback to AutoIncrement: a missing or unreadable property counts as nullable,
  // so no stray "not null" gets into the DDL.
  return !v || !ToBool(*v, &b) || b;
}

void AdoColumn::SetAutoIncrement(bool on) {
  AutoValue v;
  v.SetBool(on);
  BagSet(m_properties, u"Autoincrement", v);
}

int32_t AdoColumn::Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                          AutoValue* result) {
  const bool put = (kind & AI_PROPERTYPUT) != 0;
  // A property put carries the new value as its last argument. The test on argc keeps argc - 1
  // from wrapping round when there are no arguments.
  const AutoValue& value = Arg(args, argc, argc ? argc - 1 : 0);
  // Serves both directions for the numeric members. A value that is no number leaves the field as
  // it was. Setting one runs no DDL; the fields are read when the column is appended or its table
  // is created.
  auto number = [&](int32_t* field) -> int32_t {
    if (put) {
      int64_t n;
      if (!ToInt(value, &n))
        return AR_TYPEMISMATCH;
      *field = int32_t(n);
      return AR_OK;
    }
    if (result)
      result->SetI4(*field);
    return AR_OK;
  };
  if (NameIs(name, u"Name")) {
    if (put)
      return ToText(value, &m_name) ? AR_OK : AR_TYPEMISMATCH;
    PutText(result, m_name);
    return AR_OK;
  }
  if (NameIs(name, u"Type"))
    return number(&m_type);
  if (NameIs(name, u"DefinedSize"))
    return number(&m_definedSize);
  if (NameIs(name, u"NumericScale"))
    return number(&m_numericScale);
  if (NameIs(name, u"Precision"))
    return number(&m_precision);
  if (NameIs(name, u"SortOrder"))
    return number(&m_sortOrder);
  if (NameIs(name, u"Properties")) {
    AutoObject* p = NewProperties(m_properties);
    PutObject(result, p);
    p->Release();
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

// --- Columns --------------------------------------------------------------

int32_t AdoColumns::Answer(const char16_t* name, uint32_t, const AutoValue* args, size_t argc, AutoValue* result) {
  int32_t hr = AR_OK;
  if (CollectionMember(name, m_items, args, argc, result, u"ADOX.Columns", &hr))
    return hr;
  if (NameIs(name, u"Append")) {
    // Takes a ready column object, or a name with an optional type and size from which a column is
    // made. A type or size that does not convert is passed over, leaving the new column's own
    // default.
    const AutoValue& item = Arg(args, argc, 0);
    Held<AdoColumn> column;
    if (item.Type() == AV_DISPATCH) {
      column = Held<AdoColumn>::Share(dynamic_cast<AdoColumn*>(item.Object()));
    } else {
      std::u16string columnName;
      if (!ToText(item, &columnName) || columnName.empty())
        return Fail(u"ADOX.Columns", u"Append takes a column or a column name.", AR_TYPEMISMATCH);
      column = Held<AdoColumn>(new AdoColumn);
      column->SetName(columnName);
      int64_t n;
      if (!IsMissing(Arg(args, argc, 1)) && ToInt(Arg(args, argc, 1), &n))
        column->SetType(int32_t(n));
      if (!IsMissing(Arg(args, argc, 2)) && ToInt(Arg(args, argc, 2), &n))
        column->SetDefinedSize(int32_t(n));
    }
    if (!column)
      return Fail(u"ADOX.Columns", u"Append takes a column or a column name.", AR_TYPEMISMATCH);
    // The name goes in as text, so the search is by name and ignores case: with "Id" present, "ID"
    // is refused before any DDL runs.
    if (FindItem(m_items, AutoValueText(column->Name())) >= 0)
      return Fail(u"ADOX.Columns", u"A column named '" + column->Name() + u"' is already in the collection.");
    // m_table is null for the column list of an index, which is therefore filled without touching
    // the database. For an attached table the ALTER TABLE comes first, and its failure keeps the
    // column out of the list.
    if (m_table && m_table->IsAttached()) {
      int32_t hr = m_table->AddColumn(column.get());
      if (hr != AR_OK)
        return hr;
    }
    m_items.push_back(column);
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

AutoValue AutoValueText(const std::u16string& text) {
  AutoValue v;
  v.SetBstr(text.data(), uint32_t(text.size()));
  return v;
}

// --- Index ----------------------------------------------------------------

AdoIndex::AdoIndex() : m_columns(new AdoColumns(nullptr)) {}

int32_t AdoIndex::Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                         AutoValue* result) {
  const bool put = (kind & AI_PROPERTYPUT) != 0;
  const AutoValue& value = Arg(args, argc, argc ? argc - 1 : 0);
  if (NameIs(name, u"Name")) {
    if (put)
      return ToText(value, &m_name) ? AR_OK : AR_TYPEMISMATCH;
    PutText(result, m_name);
    return AR_OK;
  }
  if (NameIs(name, u"PrimaryKey") || NameIs(name, u"Unique")) {
    bool& field = NameIs(name, u"Unique") ? m_unique : m_primaryKey;
    if (put)
      return ToBool(value, &field) ? AR_OK : AR_TYPEMISMATCH;
    if (result)
      result->SetBool(field);
    return AR_OK;
  }
  if (NameIs(name, u"Columns")) {
    PutObject(result, m_columns.get());
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

// --- Indexes --------------------------------------------------------------

int32_t AdoIndexes::Answer(const char16_t* name, uint32_t, const AutoValue* args, size_t argc, AutoValue* result) {
  int32_t hr = AR_OK;
  if (CollectionMember(name, m_items, args, argc, result, u"ADOX.Indexes", &hr))
    return hr;
  if (NameIs(name, u"Append")) {
    const AutoValue& item = Arg(args, argc, 0);
    Held<AdoIndex> index;
    if (item.Type() == AV_DISPATCH)
      index = Held<AdoIndex>::Share(dynamic_cast<AdoIndex*>(item.Object()));
    if (!index)
      return Fail(u"ADOX.Indexes", u"Append takes an index.", AR_TYPEMISMATCH);
    if (index->ColumnList().empty())
      return Fail(u"ADOX.Indexes", u"The index '" + index->Name() + u"' has no columns.");
    // A detached table just collects its indexes; Create writes them out later. An attached one
    // needs the DDL to succeed first.
    if (m_table && m_table->IsAttached()) {
      int32_t hr = m_table->AddIndex(index.get());
      if (hr != AR_OK)
        return hr;
    }
    m_items.push_back(index);
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

// --- Table ----------------------------------------------------------------

AdoTable::AdoTable() : m_columns(new AdoColumns(this)), m_indexes(new AdoIndexes(this)) {}

AdoTable::~AdoTable() {
  // A caller may still hold either collection when the table goes. Detaching cuts the link back to
  // the table that Append tests and follows.
  m_columns->Detach();
  m_indexes->Detach();
}

void AdoTable::AttachRead(Held<AdoCatalog> catalog, const std::u16string& schema, const std::u16string& name,
                          const std::u16string& type) {
  // Stores names and nothing more. Clearing m_loaded makes the first request for Columns or
  // Indexes call Load, so listing many tables costs no query for each.
  m_catalog = std::move(catalog);
  m_schema = schema;
  m_name = name;
  m_type = type;
  m_loaded = false;
}

int32_t AdoTable::Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                         AutoValue* result) {
  const bool put = (kind & AI_PROPERTYPUT) != 0;
  const AutoValue& value = Arg(args, argc, argc ? argc - 1 : 0);
  if (NameIs(name, u"Name")) {
    if (!put) {
      PutText(result, m_name);
      return AR_OK;
    }
    std::u16string newName;
    if (!ToText(value, &newName) || newName.empty())
      return AR_TYPEMISMATCH;
    // For an attached table the database is renamed first, and m_name follows on success; later
    // statements are built from m_name, so the two must not drift apart.
    if (IsAttached()) {
      AdoConnection* c = m_catalog->Connection();
      std::u16string error;
      if (!c->Run(u"ALTER TABLE " + c->Quote(m_name) + u" RENAME TO " + c->Quote(newName), nullptr, &error))
        return Fail(TableSource, error);
    }
    m_name = newName;
    return AR_OK;
  }
  if (NameIs(name, u"Type")) {
    PutText(result, m_type);
    return AR_OK;
  }
  if (NameIs(name, u"ParentCatalog")) {
    if (put) {
      const AutoValue& v = value;
      AdoCatalog* cat = v.Type() == AV_DISPATCH ? dynamic_cast<AdoCatalog*>(v.Object()) : nullptr;
      if (!cat)
        return Fail(TableSource, u"ParentCatalog takes a catalog.", AR_TYPEMISMATCH);
      // Setting a parent runs no DDL and does not append the table. It is kept apart from
      // m_catalog, which AttachRead and Create set and which wins when the property is read.
      m_parent = Held<AdoCatalog>::Share(cat);
      return AR_OK;
    }
    PutObject(result, m_catalog ? m_catalog.get() : m_parent.get());
    return AR_OK;
  }
  if (NameIs(name, u"Columns") || NameIs(name, u"Indexes")) {
    // A table made by Create is already marked as loaded, so the objects its caller appended are
    // kept and not replaced by what Load would read.
    if (IsAttached() && !m_loaded) {
      int32_t hr = Load();
      if (hr != AR_OK)
        return hr;
    }
    PutObject(result, NameIs(name, u"Columns") ? static_cast<AutoObject*>(m_columns.get()) : m_indexes.get());
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

int32_t AdoTable::Load() {
  // Reads in order the columns, their auto-increment flags, the primary key and the indexes, then
  // marks which index is the key. m_loaded turns true at the very end, so after a failure the next
  // request starts over, which is why both lists are emptied first.
  AdoConnection* c = m_catalog->Connection();
  std::u16string error;
  std::u16string schema = m_schema, table = m_name;
  // A null schema places no limit on the schema, while an empty string would ask for tables that
  // have none. The copies give the ODBC calls a writable buffer.
  SQLWCHAR* schemaArg = schema.empty() ? nullptr : WMut(schema);
  SQLSMALLINT schemaLength = schema.empty() ? 0 : SQL_NTS;
  m_columns->Items().clear();
  m_indexes->Items().clear();

  OdbcStatement stmt;
  if (!stmt.Allocate(c->Dbc(), &error))
    return Fail(TableSource, error);
  if (!OdbcOk(SQLColumnsW(stmt.get(), nullptr, 0, schemaArg, schemaLength, WMut(table), SQL_NTS, nullptr, 0)))
    return Fail(TableSource, stmt.Diagnostic(u"SQLColumns"));
  while (OdbcOk(SQLFetch(stmt.get()))) {
    Held<AdoColumn> col(new AdoColumn);
    // Numbers here are result positions set by ODBC for SQLColumns: 4 name, 5 SQL type, 7 size, 9
    // decimal digits, 11 nullability.
    col->SetName(ReadText(stmt.get(), 4));
    SQLSMALLINT sqlType = SQLSMALLINT(ReadInt(stmt.get(), 5));
    int32_t adoType = AdoTypeFromSql(sqlType);
    int64_t size = ReadInt(stmt.get(), 7);
    int64_t digits = ReadInt(stmt.get(), 9);
    col->SetType(adoType);
    bool isText = IsTextType(adoType) || adoType == 201 || adoType == 203;
    bool isBinary = adoType == 128 || adoType == 204 || adoType == 205;
    // Drivers report a size for numbers too, so it is kept as a length just for text and binary:
    // varchar(50) gives 50, an integer gives 0. The clamp keeps the value within int32_t.
    col->SetDefinedSize(isText || isBinary ? int32_t(std::clamp<int64_t>(size, 0, 0x7fffffff)) : 0);
    col->SetNumericScale(int32_t(std::clamp<int64_t>(digits, 0, 255)));
    col->SetPrecision(adoType == 131 ? int32_t(std::clamp<int64_t>(size, 0, 255)) : 0);
    AutoValue nullable;
    nullable.SetBool(ReadInt(stmt.get(), 11, SQL_NULLABLE) != SQL_NO_NULLS);
    BagSet(col->Properties(), u"Nullable", nullable);
    m_columns->Items().push_back(col);
  }
  stmt.Free();

  // Auto-increment as the driver describes the columns of an empty select.
  if (stmt.Allocate(c->Dbc(), &error)) {
    // 1=0 returns no rows, yet the driver still describes the result's columns. A failure in this
    // step is not reported; the flags then stay off.
    std::u16string probe = u"SELECT * FROM " + c->Quote(m_name) + u" WHERE 1=0";
    std::vector<OdbcColumn> described;
    if (OdbcOk(SQLExecDirectW(stmt.get(), WMut(probe), SQL_NTS)) && DescribeColumns(stmt.get(), &described, &error))
      for (const OdbcColumn& d : described)
        for (auto& col : m_columns->Items())
          if (EqualNoCase(col->Name(), d.name) && d.autoIncrement)
            col->SetAutoIncrement(true);
    stmt.Free();
  }

  // The primary key's columns in key order, and its name.
  std::vector<std::pair<int64_t, std::u16string>> keyColumns;
  std::u16string keyName;
  if (!stmt.Allocate(c->Dbc(), &error))
    return Fail(TableSource, error);
  // A driver that cannot answer this leaves keyColumns empty, and the table reads as having no
  // primary key; no error is returned.
  if (OdbcOk(SQLPrimaryKeysW(stmt.get(), nullptr, 0, schemaArg, schemaLength, WMut(table), SQL_NTS))) {
    while (OdbcOk(SQLFetch(stmt.get()))) {
      std::u16string column = ReadText(stmt.get(), 4);
      int64_t seq = ReadInt(stmt.get(), 5);
      keyName = ReadText(stmt.get(), 6);
      keyColumns.emplace_back(seq, column);
    }
  }
  stmt.Free();
  // Pairs sort by their first member, the key sequence: (2, b), (1, a) becomes a, b. sameColumns
  // below compares position by position and depends on this.
  std::sort(keyColumns.begin(), keyColumns.end());

  if (!stmt.Allocate(c->Dbc(), &error))
    return Fail(TableSource, error);
  if (!OdbcOk(SQLStatisticsW(stmt.get(), nullptr, 0, schemaArg, schemaLength, WMut(table), SQL_NTS, SQL_INDEX_ALL,
                             SQL_QUICK)))
    return Fail(TableSource, stmt.Diagnostic(u"SQLStatistics"));
  while (OdbcOk(SQLFetch(stmt.get()))) {
    if (ReadInt(stmt.get(), 7) == SQL_TABLE_STAT)
      continue;
    bool unique = ReadInt(stmt.get(), 4, 1) == 0;
    std::u16string indexName = ReadText(stmt.get(), 6);
    std::u16string column = ReadText(stmt.get(), 9);
    std::u16string order = ReadText(stmt.get(), 10);
    if (indexName.empty() || column.empty())
      continue;
    // There is one row per index column, so an index on two columns comes as two rows with the
    // same name. The first makes the AdoIndex and the later ones add to it.
    Held<AdoIndex> index;
    for (auto& existing : m_indexes->Items())
      if (existing->Name() == indexName)
        index = existing;
    if (!index) {
      index = Held<AdoIndex>(new AdoIndex);
      index->SetName(indexName);
      index->SetUnique(unique);
      m_indexes->Items().push_back(index);
    }
    Held<AdoColumn> ic(new AdoColumn);
    ic->SetName(column);
    ic->SetSortOrder(order == u"D" ? adSortDescending : adSortAscending);
    index->ColumnList().push_back(ic);
  }
  stmt.Free();

  // SQLite's driver answers every index column as ascending; the engine
  // itself knows better.
  if (c->IsSQLite()) {
    for (auto& index : m_indexes->Items()) {
      if (!stmt.Allocate(c->Dbc(), &error))
        break;
      // index_xinfo gives the column name at 3 and the descending flag at 4. A row whose name
      // matches none of the index's columns changes nothing.
      std::u16string pragma = u"PRAGMA index_xinfo(" + c->Quote(index->Name()) + u")";
      if (OdbcOk(SQLExecDirectW(stmt.get(), WMut(pragma), SQL_NTS))) {
        while (OdbcOk(SQLFetch(stmt.get()))) {
          std::u16string column = ReadText(stmt.get(), 3);
          bool descending = ReadInt(stmt.get(), 4) != 0;
          for (auto& ic : index->ColumnList())
            if (ic->Name() == column)
              ic->SetSortOrder(descending ? adSortDescending : adSortAscending);
        }
      }
      stmt.Free();
    }
  }

  // The key is the index of its name, else a unique index over its columns,
  // else (SQLite's rowid key) an index of its own.
  if (!keyColumns.empty()) {
    // Order matters: a key on (a, b) does not match an index on (b, a).
    auto sameColumns = [&](AdoIndex* index) {
      auto& cols = index->ColumnList();
      if (cols.size() != keyColumns.size())
        return false;
      for (size_t i = 0; i < cols.size(); ++i)
        if (!EqualNoCase(cols[i]->Name(), keyColumns[i].second))
          return false;
      return true;
    };
    AdoIndex* key = nullptr;
    for (auto& index : m_indexes->Items())
      if (!keyName.empty() && index->Name() == keyName)
        key = index.get();
    for (auto& index : m_indexes->Items())
      if (!key && index->Unique() && sameColumns(index.get()))
        key = index.get();
    if (!key) {
      Held<AdoIndex> made(new AdoIndex);
      made->SetName(keyName.empty() ? std::u16string(u"PrimaryKey") : keyName);
      made->SetUnique(true);
      for (auto& kc : keyColumns) {
        Held<AdoColumn> ic(new AdoColumn);
        ic->SetName(kc.second);
        made->ColumnList().push_back(ic);
      }
      m_indexes->Items().push_back(made);
      key = made.get();
    }
    key->SetPrimaryKey(true);
    // SQLite names the index behind a key itself and keeps no constraint
    // name: the key reads under the name the catalog gives keys.
    if (keyName.empty() && key->Name().rfind(u"sqlite_autoindex", 0) == 0)
      key->SetName(u"PrimaryKey");
  }
  m_loaded = true;
  return AR_OK;
}

std::u16string AdoTable::ColumnSql(AdoConnection* c, AdoColumn* col, bool* inlineKey, std::u16string* error) {
  // An empty result means failure with *error set; Create and AddColumn both test for it.
  // Auto-increment columns return early on SQLite, PostgreSQL and MySQL, without going through the
  // type lookup.
  std::u16string sql = c->Quote(col->Name()) + u" ";
  if (col->AutoIncrement()) {
    bool big = col->Type() == 20 || col->Type() == 21;
    // SQLite accepts autoincrement on a column declared exactly as integer primary key, so the
    // wide types get no bigint here.
    if (c->IsSQLite()) {
      *inlineKey = true;
      return sql + u"integer primary key autoincrement";
    }
    if (c->IsPostgreSQL())
      return sql + (big ? u"bigint" : u"integer") + u" generated by default as identity";
    // MySQL demands that an auto_increment column be a key, so the key is written with it.
    // KeyIsInline has to stay in step with this and the SQLite branch.
    if (c->IsMySQL()) {
      *inlineKey = true;
      return sql + (big ? u"bigint" : u"int") + u" not null auto_increment primary key";
    }
  }
  int32_t type = col->Type();
  if (IsTextType(type) && col->DefinedSize() <= 0)
    type = (type == 130 || type == 202 || type == 8) ? 203 : 201;  // no length: unbounded text
  if ((type == 128 || type == 204) && col->DefinedSize() <= 0)
    type = 205;  // no length: unbounded bytes (a server's plain binary holds one byte)
  std::u16string typeName, params;
  bool found = false;
  // The candidates are tried in order and the first one the database has a name for wins; params
  // then says what goes in the brackets.
  for (SQLSMALLINT sqlType : SqlTypesForAdo(type))
    if ((found = c->TypeName(sqlType, &typeName, &params)))
      break;
  if (!found) {
    *error = u"The database has no type for column '" + col->Name() + u"' (type " +
             Widen(std::to_string(col->Type())) + u").";
    return std::u16string();
  }
  std::u16string p = LowerAscii(params);
  // An integer type made as an exact numeric gets the digits of its range
  // (a server's default precision may hold fewer).
  int32_t precision = col->Precision();
  // Just these three types have a fallback; for others the precision becomes 0, and none is
  // written into the type.
  if (precision <= 0)
    precision = type == 19 ? 10 : type == 20 ? 19 : type == 21 ? 20 : 0;
  // With params "precision,scale", precision 10 and scale 2, the name decimal becomes
  // decimal(10,2); with "length" and size 50, varchar becomes varchar(50).
  if (p.find(u"length") != std::u16string::npos && col->DefinedSize() > 0)
    typeName += u"(" + Widen(std::to_string(col->DefinedSize())) + u")";
  else if (p.find(u"precision") != std::u16string::npos && precision > 0)
    typeName += u"(" + Widen(std::to_string(precision)) +
                (p.find(u"scale") != std::u16string::npos ? u"," + Widen(std::to_string(col->NumericScale())) : u"") +
                u")";
  sql += typeName;
  if (!col->Nullable())
    sql += u" not null";
  return sql;
}

std::u16string AdoTable::ColumnListSql(AdoConnection* c, AdoIndex* index, bool withOrder) {
  // withOrder adds the direction that CREATE INDEX takes, giving for instance a ASC, b DESC with
  // the names quoted; keys are written without it.
  std::u16string list;
  for (auto& col : index->ColumnList()) {
    if (!list.empty())
      list += u", ";
    list += c->Quote(col->Name());
    if (withOrder)
      list += col->SortOrder() == adSortDescending ? u" DESC" : u" ASC";
  }
  return list;
}

// A primary key as a table constraint. MySQL names every primary key
// PRIMARY itself and refuses that name when it is given.
std::u16string AdoTable::KeySql(AdoConnection* c, AdoIndex* index) {
  std::u16string name = c->IsMySQL() ? std::u16string() : u"CONSTRAINT " + c->Quote(index->Name()) + u" ";
  return name + u"PRIMARY KEY (" + ColumnListSql(c, index, false) + u")";
}

// The key on SQLite's (and MySQL's) auto-increment column is part of the
// column itself.
bool AdoTable::KeyIsInline(AdoConnection* c, AdoIndex* index) {
  // PostgreSQL is left out because its identity column is not a key by itself, so the constraint
  // must still be written.
  if (!(c->IsSQLite() || c->IsMySQL()) || index->ColumnList().size() != 1)
    return false;
  for (auto& col : m_columns->Items())
    if (col->AutoIncrement() && EqualNoCase(col->Name(), index->ColumnList()[0]->Name()))
      return true;
  return false;
}

int32_t AdoTable::Create(Held<AdoCatalog> catalog) {
  AdoConnection* c = catalog->Connection();
  std::u16string error, sql = u"CREATE TABLE " + c->Quote(m_name) + u" (";
  bool inlineKey = false, first = true;
  for (auto& col : m_columns->Items()) {
    std::u16string def = ColumnSql(c, col.get(), &inlineKey, &error);
    if (def.empty())
      return Fail(TableSource, error);
    sql += (first ? u"" : u", ") + def;
    first = false;
  }
  if (first)
    return Fail(TableSource, u"The table '" + m_name + u"' has no columns.");
  std::vector<Held<AdoIndex>> later;
  for (auto& index : m_indexes->Items()) {
    // ColumnSql has already put this key into the column; a second PRIMARY KEY in the statement
    // would be refused.
    if (index->PrimaryKey() && KeyIsInline(c, index.get()))
      continue;
    if (index->PrimaryKey())
      sql += u", " + KeySql(c, index.get());
    else
      later.push_back(index);
  }
  sql += u")";
  if (!c->Run(sql, nullptr, &error))
    return Fail(TableSource, error);
  // Set after CREATE TABLE has succeeded, so a refused statement leaves the table detached and
  // free to be tried again. It must come before the loop, as AddIndex reaches the connection
  // through m_catalog.
  m_catalog = std::move(catalog);
  m_loaded = true;
  m_type = u"TABLE";
  for (auto& index : later) {
    int32_t hr = AddIndex(index.get());
    if (hr != AR_OK)
      return hr;
  }
  return AR_OK;
}

int32_t AdoTable::AddColumn(AdoColumn* col) {
  AdoConnection* c = m_catalog->Connection();
  std::u16string error;
  bool inlineKey = false;
  std::u16string def = ColumnSql(c, col, &inlineKey, &error);
  if (def.empty())
    return Fail(TableSource, error);
  if (!c->Run(u"ALTER TABLE " + c->Quote(m_name) + u" ADD " + def, nullptr, &error))
    return Fail(TableSource, error);
  return AR_OK;
}

int32_t AdoTable::AddIndex(AdoIndex* index) {
  AdoConnection* c = m_catalog->Connection();
  std::u16string error;
  // Three ways for a key: it already exists with its auto-increment column, SQLite needs the table
  // rebuilt, and other servers take ALTER TABLE. Anything else is a CREATE INDEX.
  if (index->PrimaryKey()) {
    if (KeyIsInline(c, index))
      return AR_OK;
    if (c->IsSQLite())
      return RebuildWithKey(index);
    std::u16string sql = u"ALTER TABLE " + c->Quote(m_name) + u" ADD " + KeySql(c, index);
    if (!c->Run(sql, nullptr, &error))
      return Fail(TableSource, error);
    return AR_OK;
  }
  std::u16string sql = std::u16string(u"CREATE ") + (index->Unique() ? u"UNIQUE " : u"") + u"INDEX " +
                       c->Quote(index->Name()) + u" ON " + c->Quote(m_name) + u" (" + ColumnListSql(c, index, true) +
                       u")";
  if (!c->Run(sql, nullptr, &error))
    return Fail(TableSource, error);
  return AR_OK;
}

// SQLite: the table is made again with the key, under a transaction of its
// own; its rows and its other indexes are kept.
int32_t AdoTable::RebuildWithKey(AdoIndex* index) {
  AdoConnection* c = m_catalog->Connection();
  std::u16string error;
  // Reads the stored CREATE statements of the table or its indexes. Rows with null sql are the
  // indexes SQLite makes itself for UNIQUE and PRIMARY KEY; they come back with the new table and
  // must not be created by hand.
  auto readSql = [&](const char16_t* type, std::vector<std::u16string>* out) -> bool {
    OdbcStatement stmt;
    if (!stmt.Allocate(c->Dbc(), &error))
      return false;
    std::u16string query = std::u16string(u"SELECT sql FROM sqlite_master WHERE type = '") + type +
                           u"' AND tbl_name = ? AND sql IS NOT NULL";
    std::vector<AutoValue> params(1);
    params[0].SetBstr(m_name.data(), uint32_t(m_name.size()));
    OdbcParameters bound;
    if (!OdbcOk(SQLPrepareW(stmt.get(), WMut(query), SQL_NTS)) || !bound.Bind(stmt.get(), params, &error) ||
        !OdbcOk(SQLExecute(stmt.get()))) {
      if (error.empty())
        error = stmt.Diagnostic(u"SQLExecute");
      return false;
    }
    while (OdbcOk(SQLFetch(stmt.get())))
      out->push_back(ReadText(stmt.get(), 1));
    return true;
  };
  std::vector<std::u16string> tableSql, indexSql;
  // Exactly one definition is needed, as the new statement is built from its text.
  if (!readSql(u"table", &tableSql) || !readSql(u"index", &indexSql) || tableSql.size() != 1) {
    if (error.empty())
      error = u"The definition of table '" + m_name + u"' cannot be read.";
    return Fail(TableSource, error);
  }
  // The key goes in before the parenthesis that closes the column list: CREATE TABLE t (a int, b
  // text) becomes CREATE TABLE t (a int, b text, CONSTRAINT pk PRIMARY KEY (a)).
  size_t close = tableSql[0].rfind(u')');
  if (close == std::u16string::npos)
    return Fail(TableSource, u"The definition of table '" + m_name + u"' cannot be read.");
  std::u16string create = tableSql[0].substr(0, close) + u", CONSTRAINT " + c->Quote(index->Name()) +
                          u" PRIMARY KEY (" + ColumnListSql(c, index, false) + u"))";
  std::u16string moved = c->Quote(m_name + u"_keymove");
  // The order is fixed. The old table moves aside to free its name, the rows are copied while both
  // exist, and the indexes are made after the drop, because until then the old table's indexes
  // still hold their names. SELECT * fits since both tables have the same columns in the same
  // order. A savepoint also works inside a transaction that is already open.
  std::vector<std::u16string> steps = {u"SAVEPOINT keymove",
                                       u"ALTER TABLE " + c->Quote(m_name) + u" RENAME TO " + moved, create,
                                       u"INSERT INTO " + c->Quote(m_name) + u" SELECT * FROM " + moved,
                                       u"DROP TABLE " + moved};
  steps.insert(steps.end(), indexSql.begin(), indexSql.end());
  steps.push_back(u"RELEASE keymove");
  for (const auto& step : steps) {
    if (!c->Run(step, nullptr, &error)) {
      // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE must follow.
      // Their messages go to ignored to keep the error of the step that failed.
      std::u16string ignored;
      c->Run(u"ROLLBACK TO keymove", nullptr, &ignored);
      c->Run(u"RELEASE keymove", nullptr, &ignored);
      return Fail(TableSource, error);
    }
  }
  return AR_OK;
}

// --- Tables ---------------------------------------------------------------

int32_t AdoTables::Answer(const char16_t* name, uint32_t, const AutoValue* args, size_t argc, AutoValue* result) {
  constexpr char16_t src[] = u"ADOX.Tables";
  int32_t hr = AR_OK;
  if (CollectionMember(name, m_items, args, argc, result, src, &hr))
    return hr;
  if (NameIs(name, u"Append")) {
    const AutoValue& item = Arg(args, argc, 0);
    AdoTable* t = item.Type() == AV_DISPATCH ? dynamic_cast<AdoTable*>(item.Object()) : nullptr;
    if (!t)
      return Fail(src, u"Append takes a table.", AR_TYPEMISMATCH);
    if (t->IsAttached())
      return Fail(src, u"The table '" + t->Name() + u"' is already in a catalog.");
    int32_t hr = t->Create(m_catalog);
    if (hr != AR_OK)
      return hr;
    m_items.push_back(Held<AdoTable>::Share(t));
    return AR_OK;
  }
  if (NameIs(name, u"Delete")) {
    std::u16string tableName;
    // A table missing from the list, such as one made since it was read, can still be dropped by
    // name.
    int64_t i = FindItem(m_items, Arg(args, argc, 0));
    if (i >= 0)
      tableName = m_items[size_t(i)]->Name();
    else if (!ToText(Arg(args, argc, 0), &tableName) || tableName.empty())
      return ItemNotFound(src);
    AdoConnection* c = m_catalog->Connection();
    std::u16string error;
    if (!c->Run(u"DROP TABLE " + c->Quote(tableName), nullptr, &error))
      return Fail(src, error);
    if (i >= 0)
      m_items.erase(m_items.begin() + i);
    return AR_OK;
  }
  if (NameIs(name, u"Refresh"))
    return Read();
  return AR_UNKNOWNNAME;
}

int32_t AdoTables::Read() {
  // The list is a snapshot: it is emptied and read anew here, on first request and on Refresh.
  // Table objects held by callers live on through their own references.
  m_items.clear();
  AdoConnection* c = m_catalog->Connection();
  OdbcStatement stmt;
  std::u16string error;
  if (!stmt.Allocate(c->Dbc(), &error))
    return Fail(u"ADOX.Tables", error);
  std::u16string types = u"TABLE,SYSTEM TABLE";
  // MySQL's driver lists the tables of every database the user may see
  // unless it is named: the catalog holds those of the connection's own.
  std::u16string database = c->IsMySQL() ? c->CurrentDatabase() : std::u16string();
  SQLWCHAR* databaseArg = database.empty() ? nullptr : WMut(database);
  SQLSMALLINT databaseLength = database.empty() ? 0 : SQL_NTS;
  if (!OdbcOk(SQLTablesW(stmt.get(), databaseArg, databaseLength, nullptr, 0, nullptr, 0, WMut(types), SQL_NTS)))
    return Fail(u"ADOX.Tables", stmt.Diagnostic(u"SQLTables"));
  while (OdbcOk(SQLFetch(stmt.get()))) {
    Held<AdoTable> t(new AdoTable);
    t->AttachRead(m_catalog, ReadText(stmt.get(), 2), ReadText(stmt.get(), 3), ReadText(stmt.get(), 4));
    m_items.push_back(t);
  }
  return AR_OK;
}

// --- Catalog --------------------------------------------------------------

int32_t AdoCatalog::Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                           AutoValue* result) {
  if (NameIs(name, u"ActiveConnection")) {
    if (!(kind & AI_PROPERTYPUT)) {
      PutObject(result, m_connection.get());
      return AR_OK;
    }
    const AutoValue& value = Arg(args, argc, argc ? argc - 1 : 0);
    // A value that yields no connection object is tried as a connection string, for which a new
    // connection is opened. m_connection changes at the end, so a failed put keeps the earlier
    // one.
    Held<AdoConnection> c = ConnectionFromValue(value);
    std::u16string link;
    if (!c && ToText(value, &link) && !link.empty()) {
      c = Held<AdoConnection>(new AdoConnection);
      int32_t hr = c->OpenLink(link);
      if (hr != AR_OK)
        return hr;
    }
    if (!c || !c->IsOpen())
      return Fail(CatalogSource, u"ActiveConnection takes an open connection or a connection string.");
    m_connection = c;
    return AR_OK;
  }
  if (NameIs(name, u"Tables")) {
    if (!m_connection || !m_connection->IsOpen())
      return Fail(CatalogSource, u"The catalog has no open connection.");
    // Every request makes a new list and reads the database. The list shares ownership of the
    // catalog, so it and its tables work on after the caller drops the catalog.
    AdoTables* tables = new AdoTables(Held<AdoCatalog>::Share(this));
    int32_t hr = tables->Read();
    if (hr == AR_OK)
      PutObject(result, tables);
    tables->Release();
    return hr;
  }
  if (NameIs(name, u"Create"))
    return Fail(CatalogSource, u"Databases cannot be created through the catalog here: no engine makes Jet files.",
                AR_NOTIMPL);
  return AR_UNKNOWNNAME;
}

// The caller receives the first reference of each object made here.
AutoObject* NewCatalog() { return new AdoCatalog; }
AutoObject* NewTable() { return new AdoTable; }
AutoObject* NewColumn() { return new AdoColumn; }
AutoObject* NewIndex() { return new AdoIndex; }

}  // namespace plat::ado
