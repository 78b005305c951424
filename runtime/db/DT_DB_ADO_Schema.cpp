// The ADO provider's schema work through the catalog objects: reading
// tables, columns and indexes (MySQL through SHOW statements), creating
// tables with their indexes, dropping them, and rebuilding a table under
// its declared shape with its rows kept.
//
// PostgreSQL folds unquoted names to lower case, and applications write
// their SQL unquoted: tables, columns and indexes are created there with
// their declared names in lower case. After a rebuild the identity sequence
// is moved past the highest key copied, so the next insert gets a fresh key.
#include "db/DT_DB_ADO_Calls.h"
#include "db/DT_DB_ADO_Provider.h"
#include "platform/automation/ado/AdoClasses.h"
#include "platform/ui/Dialogs.h"

#include <map>

using namespace ado_calls;

namespace {

// Registered with the providers while static objects are initialised; the
// data-access classes it calls are registered with it.
Ref<Provider> MakeADO() { return Ref<Provider>(DT_NEW Provider_ADO()); }

// The data-link chooser asks through the window system's data-source dialog.
bool PromptDataSource(void* owner, const std::vector<plat::DataSourceEntry>& sources, plat::DataSourceLogin* chosen) {
  // The dialog takes names and descriptions as two parallel lists, so both are pushed once per
  // source and entry i of one describes entry i of the other.
  plat::DataSourceDialogRequest request;
  request.owner = static_cast<plat::HWND>(owner);
  for (const plat::DataSourceEntry& source : sources) {
    request.sources.push_back(source.name);
    request.descriptions.push_back(source.description);
  }
  plat::DataSourceChoice choice;
  // When the dialog returns false, chosen is left exactly as the caller passed it; it is filled
  // only after a choice was made.
  if (!plat::RunDataSourceDialog(request, &choice))
    return false;
  chosen->source = choice.source;
  chosen->user = choice.user;
  chosen->password = choice.password;
  return true;
}

// The one static instance does its work in its constructor, before main runs. PromptDataSource is
// only handed over at that point; no window is opened until the data-link code calls it.
struct ADORegistrar {
  ADORegistrar() {
    plat::RegisterAdoClasses();
    plat::SetDataSourcePrompt(&PromptDataSource);
    RegisterProvider(u"ADO", &MakeADO);
  }
} const adoRegistrar;

// The header column whose name (after its table part) is the name.
int32_t HeaderIndex(Var& rows, const char16_t* name) {
  // Row 0 of a result holds the column headers and the data starts at row 1, so rows must have at
  // least the header row.
  Var& header = rows[0];
  for (int32_t i = 0; i < header.GetValueCount(); ++i) {
    String h = header[i].GetStringW();
    int dot = -1;
    // Cuts the table part before comparing: in "t.Extra" the dot is at 1, and Mid(2) leaves
    // "Extra". A header without a dot is compared whole.
    if (h.FindChar(u'.', 0, &dot)) h = h.Mid(dot + 1);
    if (h.EqualsNoCase(name)) return i;
  }
  // A missing column gives -1, which callers must test before using the result as an index.
  return -1;
}

// Text for a single-quoted LIKE pattern that matches the name literally.
String LikeLiteral(const String& name) {
  // Two layers are escaped at once: the quote is doubled for the SQL literal, while % and _ get a
  // backslash so that LIKE does not treat them as wildcards. For example it's_a becomes it''s\_a;
  // without the backslash the pattern would also match it'sXa.
  String out;
  for (int i = 0; i < name.Length(); ++i) {
    char16_t c = name.GetAt(i);
    if (c == u'\'') out += u'\'';
    if (c == u'\\') out += u'\\';
    if (c == u'%' || c == u'_') out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace

// --- Reading ------------------------------------------------------------------------------------

void Provider_ADO::ReadSchema(SchemaInfo& schema, OutputStream& report) {
  AutoValue v;
  String database;
  // The default database is optional. A failure to read it is kept between Push and Pop, and the
  // schema is then simply given an empty database name.
  Status::Push();
  if (IsOpen() && Get(m_rcon, u"DefaultDatabase", {}, &v, u"m_rcon->get_DefaultDatabase(&bstr)")) database = AsText(v);
  Status::Pop();
  // The schema is reset before the open check, so a call on a closed database leaves no tables
  // from an earlier read behind, and fails.
  schema.Reset(database);
  if (!IsOpen()) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"The database is not open."});
  ComPtr rtbls;
  if (!GetObject(m_rcat, u"Tables", {}, rtbls, u"m_rcat->get_Tables(&(ADOX::Tables *)rtbls)")) return;
  if (!Get(rtbls, u"Count", {}, &v, u"rtbls->get_Count(&lTableCount)")) return;
  int32_t count = AsInt(v);
  // Catalogue collections are indexed from 0. A failure to fetch a table, its name or its type
  // ends the whole read with the error set and the tables so far in the schema; failures further
  // down cost only that table's details.
  for (int32_t i = 0; i < count; ++i) {
    ComPtr rtbl;
    if (!GetObject(rtbls, u"Item", {Int(i)}, rtbl, u"rtbls->get_Item(Var(i), &(ADOX::_Table *)rtbl)")) return;
    TableInfo* table = schema.arrTables->Append();
    if (!Get(rtbl, u"Name", {}, &v, u"rtbl->get_Name(&bstr)")) return;
    table->strName = AsText(v);
    if (!Get(rtbl, u"Type", {}, &v, u"rtbl->get_Type(&bstr)")) return;
    // Whatever the catalogue does not call a plain TABLE, such as a VIEW or a SYSTEM TABLE, counts
    // as a system table here.
    table->fSystem = !AsText(v).EqualsNoCase(u"TABLE");
    // SQLite keeps its own tables beside the application's.
    if (IsSQLite() && table->strName.Left(7).EqualsNoCase(u"sqlite_")) table->fSystem = true;
    // Columns must be read before indexes: the index readers look up each key column in arrColumns
    // to set its fPrimaryKey.
    ReadColumns(*table, rtbl.Get());
    if (Status::IsOK()) {
      if (m_dialect == MySql)
        ReadMySqlIndexes(*table);
      else
        ReadIndexes(*table, rtbl.Get());
    }
    // An error in one table's columns or indexes becomes a warning, and the loop goes on with the
    // next table. The error text is taken before ClearError wipes it. The index list is emptied as
    // a whole, so a half-read list is not taken for the real one, while the columns read so far
    // stay.
    if (!Status::IsOK()) {
      String error = Status::GetErrorText();
      Status::ClearError();
      String line;
      line.Format(u"Warning: Unable to retrieve index information for table '%s' due to the following error:\n\n%s",
                  table->strName.GetWChars(), error.GetWChars());
      report.PrintLine(line.GetWChars());
      table->arrIndexes->RemoveAll();
    }
  }
}

bool Provider_ADO::OpenReadOnly(const String& sql, Var& rows) {
  // A read of the catalogue ("SHOW ...") changes no schema.
  const int64_t stamp = m_schemaStamp;
  Execute(sql, &rows, 0, 0, false);
  m_schemaStamp = stamp;
  // More than one row means the header plus at least one data row, so callers may use rows[1]
  // after true. False means either no data or a failed statement; Status tells the two apart.
  return Status::IsOK() && rows.GetValueCount() > 1;
}

void Provider_ADO::ReadColumns(TableInfo& table, plat::AutoObject* table_) {
  ComPtr rtbl(table_), rcols;
  AutoValue v;
  if (!GetObject(rtbl, u"Columns", {}, rcols, u"rtbl->get_Columns(&(ADOX::Columns *)rcols)")) return;
  if (!Get(rcols, u"Count", {}, &v, u"rcols->get_Count(&lColCount)")) return;
  int32_t count = AsInt(v);
  for (int32_t i = 0; i < count; ++i) {
    ComPtr rcol;
    if (!GetObject(rcols, u"Item", {Int(i)}, rcol, u"rcols->get_Item(Var(i), &(ADOX::_Column *)rcol)")) return;
    ColumnInfo* column = table.arrColumns->Append();
    AutoValue name, type, scale, size, precision;
    // The five reads are chained so that the first failure stops the method with its error still
    // set, which ReadSchema turns into the warning for this table.
    if (!Get(rcol, u"Name", {}, &name, u"rcol->get_Name(&bstr)") ||
        !Get(rcol, u"Type", {}, &type, u"rcol->get_Type(&dt)") ||
        !Get(rcol, u"NumericScale", {}, &scale, u"rcol->get_NumericScale(&b)") ||
        !Get(rcol, u"DefinedSize", {}, &size, u"rcol->get_DefinedSize(&l)") ||
        !Get(rcol, u"Precision", {}, &precision, u"rcol->get_Precision(&l)"))
      return;
    column->strName = AsText(name);
    // The raw ADO type, scale and size go in together because the tag and size of a column depend
    // on all three and on the dialect.
    ColumnTypeFromAdo(m_dialect, AsInt(type), AsInt(scale), AsInt(size), &column->nType, &column->nSize);
    column->nPrecision = AsInt(precision);
    if (m_dialect == MySql) {
      String table_, sql;
      QuoteName(table_, table.strName);
      // The table is an identifier and is quoted as one, but the column name stands in a LIKE
      // pattern and needs LikeLiteral. Unescaped, user_id would also match userXid, and rows[1]
      // could then describe the wrong column.
      sql = u"SHOW COLUMNS FROM " + table_ + u" LIKE '" + LikeLiteral(column->strName) + u"'";
      Var rows;
      if (OpenReadOnly(sql, rows)) {
        int32_t extra = HeaderIndex(rows, u"Extra");
        column->fAutoIncrement = extra >= 0 && rows[1][extra].GetStringW().EqualsNoCase(u"auto_increment");
      }
      // Failing to learn the auto-increment flag is not fatal. If the error stayed set, ReadSchema
      // would skip this table's indexes and report a warning.
      Status::ClearError();
    } else {
      AutoValue autoIncrement;
      // A property that cannot be read counts as not auto-incrementing.
      column->fAutoIncrement = ReadProperty(rcol, u"Autoincrement", &autoIncrement) && AsBool(autoIncrement);
    }
  }
}

void Provider_ADO::ReadIndexes(TableInfo& table, plat::AutoObject* table_) {
  ComPtr rtbl(table_), ridxs;
  AutoValue v;
  if (!GetObject(rtbl, u"Indexes", {}, ridxs, u"rtbl->get_Indexes(&(ADOX::Indexes *)ridxs)")) return;
  if (!Get(ridxs, u"Count", {}, &v, u"ridxs->get_Count(&lIdxCount)")) return;
  int32_t count = AsInt(v);
  for (int32_t i = 0; i < count; ++i) {
    ComPtr ridx, rcols;
    if (!GetObject(ridxs, u"Item", {Int(i)}, ridx, u"ridxs->get_Item(Var(i), &(ADOX::_Index *)ridx)")) return;
    IndexInfo* index = table.arrIndexes->Append();
    AutoValue name, primary;
    if (!Get(ridx, u"Name", {}, &name, u"ridx->get_Name(&bstr)") ||
        !Get(ridx, u"PrimaryKey", {}, &primary, u"ridx->get_PrimaryKey(&vb)"))
      return;
    index->strName = AsText(name);
    index->fPrimaryKey = AsBool(primary);
    if (!GetObject(ridx, u"Columns", {}, rcols, u"ridx->get_Columns(&(ADOX::Columns *)rcols)")) return;
    if (!Get(rcols, u"Count", {}, &v, u"rcols->get_Count(&lColCount)")) return;
    int32_t columns = AsInt(v);
    // The columns are appended in catalogue order, which is the order of the key's parts and so
    // part of what the index means.
    for (int32_t c = 0; c < columns; ++c) {
      ComPtr rcol;
      if (!GetObject(rcols, u"Item", {Int(c)}, rcol, u"rcols->get_Item(Var(iCol), &(ADOX::_Column *)rcol)")) return;
      IndexColumnInfo* ic = index->arrColumns->Append();
      if (!Get(rcol, u"Name", {}, &v, u"rcol->get_Name(&bstr)")) return;
      ic->strName = AsText(v);
      AutoValue order;
      Status::Push();
      // SortOrder 1 is ascending and 2 descending. An index column whose order cannot be read is
      // taken as ascending, and Push and Pop keep that failure from spoiling the table's index
      // list.
      ic->fAscending = !Get(rcol, u"SortOrder", {}, &order, u"rcol->get_SortOrder(&so)") || AsInt(order) == 1;
      Status::Pop();
      if (index->fPrimaryKey)
        if (ColumnInfo* column = table.arrColumns->Find(ic->strName)) column->fPrimaryKey = true;
    }
  }
}

void Provider_ADO::ReadMySqlIndexes(TableInfo& table) {
  String quoted;
  QuoteName(quoted, table.strName);
  Var rows;
  // A table without indexes returns here with Status still OK. After a failed statement the error
  // stays set and ReadSchema reports it.
  if (!OpenReadOnly(u"SHOW INDEXES FROM " + quoted, rows)) return;
  // Result headers carry base column names: MariaDB answers SHOW INDEXES
  // from information_schema.STATISTICS, so "Key_name" arrives as INDEX_NAME.
  auto column = [&rows](const char16_t* shown, const char16_t* base) {
    // The name that SHOW INDEXES documents is tried first, then the base column name; -1 when
    // neither is there.
    int32_t at = HeaderIndex(rows, shown);
    return at >= 0 ? at : HeaderIndex(rows, base);
  };
  int32_t keyName = column(u"Key_name", u"INDEX_NAME"), columnName = column(u"Column_name", u"COLUMN_NAME"),
          collation = column(u"Collation", u"COLLATION");
  if (keyName < 0 || columnName < 0) return;
  // The server sends one row per index column, not per index. An index on (a, b) gives two rows
  // with the same key name: the first creates the IndexInfo and adds a, the second finds it again
  // and adds b.
  for (int32_t r = 1; r < rows.GetValueCount(); ++r) {
    String key = rows[r][keyName].GetStringW();
    IndexInfo* index = table.arrIndexes->Find(key);
    if (!index) {
      index = table.arrIndexes->Append();
      index->strName = key;
      // MySQL always names the primary key's index PRIMARY, so the name alone identifies it.
      index->fPrimaryKey = key.EqualsNoCase(u"PRIMARY");
    }
    IndexColumnInfo* ic = index->arrColumns->Append();
    ic->strName = rows[r][columnName].GetStringW();
    // Collation A means ascending. Without a collation column in the result every index column is
    // taken as ascending.
    ic->fAscending = collation < 0 || rows[r][collation].GetStringW().EqualsNoCase(u"A");
    if (index->fPrimaryKey)
      if (ColumnInfo* column = table.arrColumns->Find(ic->strName)) column->fPrimaryKey = true;
  }
}

// --- Creating -----------------------------------------------------------------------------------

void Provider_ADO::CreateTable(const TableInfo& table, bool recreated, OutputStream& report) {
  ++m_schemaStamp;  // through the catalogue, not a statement
  if (!IsOpen()) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"The database is not open."});
  auto name = [this](const String& n) { return IsPostgreSQL() ? Lower(n) : n; };
  // The table is built as a detached ADOX object, column by column, and reaches the database only
  // when it is appended to the catalogue's Tables. A column that fails before that leaves no table
  // behind. The indexes follow as separate steps, since CreateIndex looks the finished table up
  // again.
  ComPtr rtbl, rcols, rtbls;
  if (!CreateObject(u"ADOX.Table", rtbl)) return;
  if (!Put(rtbl, u"Name", Text(name(table.strName)), u"rtbl->put_Name(COMStr(ti.strName))") ||
      !Put(rtbl, u"ParentCatalog", Dispatch(m_rcat), u"rtbl->put_ParentCatalog(m_rcat)") ||
      !GetObject(rtbl, u"Columns", {}, rcols, u"rtbl->get_Columns(&(ADOX::Columns *)rcols)"))
    return;
  for (int32_t i = 0; i < table.arrColumns->GetCount(); ++i) {
    const ColumnInfo& ci = *table.arrColumns->At(i);
    ColumnType t = ColumnTypeFor(m_dialect, ci);
    if (t.error == 1) DT_FAIL(, DT_ERR_DB_NO_PROVIDER_COL, {u"col", ci.strName}, {u"tbl", table.strName});
    if (t.error == 2) DT_FAIL(, DT_ERR_DB_LOSSY_PROVIDER_COL, {u"col", ci.strName}, {u"tbl", table.strName});
    ComPtr rcol;
    if (!CreateObject(u"ADOX.Column", rcol)) return;
    if (!Put(rcol, u"Type", Int(t.adoType), u"rcol->put_Type(dt)")) return;
    // The value -1 means the type sets no such attribute, and the column object then keeps its own
    // default. Zero is a real value and is written, hence the test for >= 0.
    if (t.definedSize >= 0 && !Put(rcol, u"DefinedSize", Int(t.definedSize), u"rcol->put_DefinedSize(l)")) return;
    if (t.numericScale >= 0 && !Put(rcol, u"NumericScale", Int(t.numericScale), u"rcol->put_NumericScale(b)")) return;
    if (t.precision >= 0 && !Put(rcol, u"Precision", Int(t.precision), u"rcol->put_Precision(l)")) return;
    if (!Put(rcol, u"Name", Text(name(ci.strName)), u"rcol->put_Name(COMStr(ci.strName))")) return;
    AutoValue type, size;
    // Type and size are read back because Append takes them as arguments of its own. Passing what
    // the column now holds keeps both in agreement, also when DefinedSize was not set above.
    if (!Get(rcol, u"Type", {}, &type, u"rcol->get_Type(&dt)") ||
        !Get(rcol, u"DefinedSize", {}, &size, u"rcol->get_DefinedSize(&l)"))
      return;
    // Autoincrement is required, so failing to set it ends the creation. The results of writing
    // Increment and Seed, which make the numbering start at 1 and step by 1, are not tested.
    if (ci.fAutoIncrement) {
      ComPtr rprops, rprop;
      if (!GetObject(rcol, u"Properties", {}, rprops, u"rcol->get_Properties(&(ADOX::Properties *)rprops)") ||
          !GetObject(rprops, u"Item", {Text(u"Autoincrement")}, rprop,
                     u"rprops->get_Item(Var(L\"Autoincrement\"), &(ADOX::Property *)rprop)") ||
          !Put(rprop, u"Value", Bool(true), u"rprop->put_Value(var)"))
        return;
      WriteProperty(rcol, u"Increment", Int(1));
      WriteProperty(rcol, u"Seed", Int(1));
    } else {
      // Declared columns other than the auto-increment one accept NULL.
      WriteProperty(rcol, u"Nullable", Bool(true));
    }
    if (!Call(rcols, u"Append", plat::AI_METHOD, {Dispatch(rcol), type, size}, nullptr, u"rcols->Append(Var(rcol), dt, l)"))
      return;
  }
  if (!GetObject(m_rcat, u"Tables", {}, rtbls, u"m_rcat->get_Tables(&(ADOX::Tables *)rtbls)") ||
      !Call(rtbls, u"Append", plat::AI_METHOD, {Dispatch(rtbl)}, nullptr, u"rtbls->Append(Var(rtbl))"))
    return;
  // The table exists from here on. If an index fails, the table stays, the error stays set and the
  // success line is not printed.
  CreateIndexes(table, report);
  if (Status::IsOK())
    ReportLine(report, u"Successfully %s table '%s'.", recreated ? u"re-created" : u"created", table.strName.GetWChars());
}

void Provider_ADO::CreateIndexes(const TableInfo& table, OutputStream&) {
  // Stops at the first index that fails, and creates nothing when an error is already set on
  // entry.
  for (int32_t i = 0; i < table.arrIndexes->GetCount() && Status::IsOK(); ++i)
    CreateIndex(table, *table.arrIndexes->At(i));
}

bool Provider_ADO::GetCatalogTable(const String& name, ComPtr& out) {
  ComPtr rtbls;
  // The lookup must fold the name just as CreateTable does; otherwise a table declared as Orders
  // would not be found in PostgreSQL, where it was created as orders.
  return GetObject(m_rcat, u"Tables", {}, rtbls, u"m_rcat->get_Tables(&(ADOX::Tables *)rtbls)") &&
         GetObject(rtbls, u"Item", {Text(IsPostgreSQL() ? Lower(name) : name)}, out,
                   u"rtbls->get_Item(Var(strName), &(ADOX::_Table *)rtbl)");
}

void Provider_ADO::CreateIndex(const TableInfo& table, const IndexInfo& index) {
  auto name = [this](const String& n) { return IsPostgreSQL() ? Lower(n) : n; };
  ComPtr ridx, rcols, rtbl, ridxs;
  if (!CreateObject(u"ADOX.Index", ridx)) return;
  String indexName = index.strName;
  // Index names in PostgreSQL are unique within a schema, not within a table, so the primary key
  // gets a name derived from its table instead of the declared one.
  if (index.fPrimaryKey && IsPostgreSQL()) GetPrimaryKeyIndexName(indexName, table);
  if (!Put(ridx, u"Name", Text(name(indexName)), u"ridx->put_Name(COMStr(ii.strName))") ||
      !Put(ridx, u"PrimaryKey", Bool(index.fPrimaryKey),
           u"ridx->put_PrimaryKey(ii.fPrimaryKey ? ((VARIANT_BOOL)0xffff) : ((VARIANT_BOOL)0))") ||
      !GetObject(ridx, u"Columns", {}, rcols, u"ridx->get_Columns(&(ADOX::Columns *)rcols)"))
    return;
  // These column objects only refer to the table's columns by name, so they are appended with type
  // 0 (adEmpty) and size 0. Their order becomes the order of the key.
  for (int32_t i = 0; i < index.arrColumns->GetCount(); ++i) {
    const IndexColumnInfo& ic = *index.arrColumns->At(i);
    ComPtr rcol;
    if (!CreateObject(u"ADOX.Column", rcol)) return;
    if (!Put(rcol, u"Name", Text(name(ic.strName)), u"rcol->put_Name(COMStr(ici.strName))") ||
        !Put(rcol, u"SortOrder", Int(ic.fAscending ? 1 : 2),
             u"rcol->put_SortOrder(ici.fAscending ? ADOX::adSortAscending : ADOX::adSortDescending)") ||
        !Call(rcols, u"Append", plat::AI_METHOD, {Dispatch(rcol), Int(0), Int(0)}, nullptr,
              u"rcols->Append(Var(rcol), ADOX::adEmpty, 0)"))
      return;
  }
  // The index is complete before the table is fetched; appending it to the table's Indexes is what
  // creates it in the database.
  if (!GetCatalogTable(table.strName, rtbl)) return;
  if (!GetObject(rtbl, u"Indexes", {}, ridxs, u"rtbl->get_Indexes(&(ADOX::Indexes *)ridxs)")) return;
  Call(ridxs, u"Append", plat::AI_METHOD, {Dispatch(ridx)}, nullptr, u"ridxs->Append(Var(ridx))");
}

// --- Dropping and rebuilding ---------------------------------------------------------------------

void Provider_ADO::DropTable(const TableInfo& table, OutputStream& report) {
  ++m_schemaStamp;  // through the catalogue, not a statement
  if (!IsOpen()) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"The database is not open."});
  if (IsSqlServer()) {
    String quoted;
    QuoteName(quoted, table.strName);
    // SQL Server tables are dropped by statement, the other dialects through the catalogue. Only
    // strName is used from the table, so a TableInfo holding just a name is enough, as UpdateTable
    // relies on.
    Run(u"DROP TABLE " + quoted);
  } else {
    ComPtr rtbls;
    if (!GetObject(m_rcat, u"Tables", {}, rtbls, u"m_rcat->get_Tables(&(ADOX::Tables *)rtbls)")) return;
    Call(rtbls, u"Delete", plat::AI_METHOD, {Text(table.strName)}, nullptr, u"rtbls->Delete(Var(ti.strName))");
  }
  if (Status::IsOK()) ReportLine(report, u"Successfully deleted table '%s'.", table.strName.GetWChars());
}

// Rebuilds the table in fixed steps: move the old one aside if the names clash, create the
// declared shape without indexes, copy the shared columns, drop the old table, then create the
// indexes. Each step runs only if the one before succeeded, so the old rows are dropped only after
// the copy worked. The rebuild flag is not used: every call rebuilds. A null table does nothing
// and sets no error.
void Provider_ADO::UpdateTable(const TableInfo* actual, const TableInfo* declared, bool, OutputStream& report) {
  if (!actual || !declared) return;
  ++m_schemaStamp;  // through the catalogue, not a statement
  if (!IsOpen()) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"The database is not open."});
  String source = actual->strName;
  // Old and new table exist side by side during the copy, so a shared name has to be freed: Orders
  // becomes Orders_temp. Names that differ only in case count as the same. When the table is also
  // being renamed, the old one keeps its name and serves as the source directly.
  if (actual->strName.EqualsNoCase(declared->strName)) {
    source = actual->strName + u"_temp";
    if (IsSqlServer()) {
      // sp_rename takes the names as string literals.
      String from = actual->strName, to = source;
      // Doubling the quotes keeps a name such as O'Neil inside its literal.
      from.ReplaceAll(u"'", u"''");
      to.ReplaceAll(u"'", u"''");
      Run(u"sp_rename '" + from + u"', '" + to + u"'");
    } else {
      ComPtr rtbl;
      if (!GetCatalogTable(actual->strName, rtbl)) return;
      Put(rtbl, u"Name", Text(IsPostgreSQL() ? Lower(source) : source), u"rtblCur->put_Name(COMStr(strCur))");
    }
    if (!Status::IsOK()) return;
  }
  // PostgreSQL keeps the key's index name with the renamed table: free it first.
  if (IsPostgreSQL()) {
    // Every index of the old table is renamed, not just the key, for example orders_pk to
    // orders_pk_old. The _old names vanish with the old table when it is dropped.
    for (int32_t i = 0; i < actual->arrIndexes->GetCount(); ++i) {
      const IndexInfo* index = actual->arrIndexes->At(i);
      String quoted, table;
      QuoteName(quoted, Lower(index->strName + u"_old"));
      QuoteName(table, Lower(source));
      String from;
      QuoteName(from, Lower(index->strName));
      Run(u"ALTER INDEX " + from + u" RENAME TO " + quoted);
      if (!Status::IsOK()) return;
    }
  }
  Ref<TableInfo> bare = declared->Copy();
  // The copy gets a new, empty index array, so declared keeps its own list for CreateIndexes at
  // the end. By then the old table and its index names are gone, and the rows are loaded without
  // index upkeep.
  bare->arrIndexes = DT_NEW IndexArray();
  bare->strInitSQL.Empty();
  CreateTable(*bare, true, report);
  if (!Status::IsOK()) return;

  std::vector<String> copy;
  for (int32_t i = 0; i < actual->arrColumns->GetCount(); ++i) {
    const ColumnInfo* column = actual->arrColumns->At(i);
    // Only columns present in both shapes are copied. With id, name, fax before and id, name,
    // email now, the list is id, name: the values of fax go with the old table and email is left
    // to its default. Without any shared column no INSERT runs and the new table starts empty.
    if (declared->arrColumns->Find(column->strName)) copy.push_back(column->strName);
  }
  String dst, src;
  QuoteName(dst, IsPostgreSQL() ? Lower(declared->strName) : declared->strName);
  QuoteName(src, IsPostgreSQL() ? Lower(source) : source);
  if (!copy.empty()) {
    String cols;
    for (size_t i = 0; i < copy.size(); ++i) {
      String quoted;
      QuoteName(quoted, IsPostgreSQL() ? Lower(copy[i]) : copy[i]);
      if (i) cols += u", ";
      cols += quoted;
    }
    // SQL Server refuses explicit values for an identity column unless this is ON for the table,
    // and the copied keys are such values. It may be ON for only one table per session, so it is
    // switched OFF after the copy.
    if (IsSqlServer()) Run(u"SET IDENTITY_INSERT " + dst + u" ON");
    if (Status::IsOK())
      Run(FormatNamed(u"INSERT INTO {dst=%s} ({cols=%s}) SELECT {cols=%s} FROM {src=%s};",
                      {NamedText(u"dst", dst), NamedText(u"cols", cols), NamedText(u"src", src)}));
    if (Status::IsOK() && IsSqlServer()) Run(u"SET IDENTITY_INSERT " + dst + u" OFF");
    if (!Status::IsOK()) return;
    if (IsPostgreSQL()) MoveIdentityPastCopiedKeys(*declared);
    if (!Status::IsOK()) return;
  }
  TableInfo temp;
  temp.strName = source;
  DropTable(temp, report);
  // The indexes come from declared, not from bare, whose list was emptied.
  if (Status::IsOK()) CreateIndexes(*declared, report);
}

// Rows copied with their keys leave the new identity column's sequence at
// its start; the next insert would collide with a copied key.
void Provider_ADO::MoveIdentityPastCopiedKeys(const TableInfo& declared) {
  for (int32_t i = 0; i < declared.arrColumns->GetCount(); ++i) {
    const ColumnInfo* column = declared.arrColumns->At(i);
    if (!column->fAutoIncrement) continue;
    String table, col;
    QuoteName(table, Lower(declared.strName));
    QuoteName(col, Lower(column->strName));
    // The two parameters follow different rules. pg_get_serial_sequence parses its first argument
    // as an identifier, so the table name is passed quoted; the second is taken literally as the
    // column name, so it is passed lower-cased but without quotes.
    Var params;
    params.GetArray()->Append(String()).SetStringW(table);
    params.GetArray()->Append(String()).SetStringW(Lower(column->strName));
    // With false as the last argument, setval makes the next insert get exactly the value given.
    // If the highest copied key is 7, the value is 8 and the next key is 8. In an empty table max
    // is NULL, coalesce gives 0 and the numbering starts at 1.
    Execute(u"SELECT setval(pg_get_serial_sequence(?, ?), coalesce((SELECT max(" + col + u") FROM " + table +
                u"), 0) + 1, false)",
            nullptr, 0, 0, false, &params);
    if (!Status::IsOK()) return;
  }
}
