// The declared schema and its reconciliation with the actual one.
//
// An open reads the db-Table children of the connection's element into the
// declared schema, compares it with the schema the provider read (names
// without regard to case), writes the conflict report (which changes the
// connect options allow, which are refused, which are ignored) and applies
// what is left in one transaction, writing the reconciliation report. Any
// failure while applying rolls the whole transaction back.
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"

namespace {

bool Contains(const std::vector<String>& names, const String& name) {
  for (const String& n : names)
    if (n.EqualsNoCase(name)) return true;
  return false;
}

template <class Info>
std::vector<String> Names(const RecordArray<Info>& records) {
  std::vector<String> names;
  for (int32_t i = 0; i < records.GetCount(); ++i) names.push_back(records.At(i)->strName);
  return names;
}

// Names of a that b lacks, in a's order.
std::vector<String> Missing(const std::vector<String>& a, const std::vector<String>& b) {
  std::vector<String> out;
  for (const String& name : a)
    if (!Contains(b, name)) out.push_back(name);
  return out;
}

void AddUnique(std::vector<String>& names, const String& name) {
  if (!Contains(names, name)) names.push_back(name);
}

}  // namespace

void Connection::ReadDeclaredSchema() {
  m_declared.Reset(GetSchemaName());
  Ref<NodeId> node = GetNode();
  if (!node) return;
  int32_t tableNumber = 0;
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->GetType().EqualsNoCase(u"db-Table")) continue;
    int32_t number = tableNumber++;
    String tableName = child->GetAttribute(u"Name", String());
    if (tableName.IsEmpty()) DT_FAIL(, DT_ERR_DB_MISSING_TBL_NAME, {u"tblnum", number});
    bool hasColumns = false;
    for (Ref<NodeId> c = child->GetFirstChild(); c && !hasColumns; c = c->GetNextSibling())
      hasColumns = c->GetType().EqualsNoCase(u"db-Column");
    if (!hasColumns) continue;  // a table without columns is not declared

    TableInfo* table = m_declared.arrTables->Append();
    table->strName = tableName;
    String keyIndexName;
    m_provider->GetPrimaryKeyIndexName(keyIndexName, *table);
    int32_t columnNumber = 0;
    String initSQL;
    for (Ref<NodeId> c = child->GetFirstChild(); c; c = c->GetNextSibling()) {
      String type = c->GetType();
      if (type.EqualsNoCase(u"db-InitSQL")) {
        initSQL += c->GetText();
        continue;
      }
      if (type.EqualsNoCase(u"db-Index")) {
        IndexInfo* index = table->arrIndexes->Append();
        index->strName = c->GetAttribute(u"Name", String());
        for (Ref<NodeId> ic = c->GetFirstChild(); ic; ic = ic->GetNextSibling())
          if (ic->GetType().EqualsNoCase(u"db-IndexColumn"))
            index->arrColumns->Append()->strName = ic->GetAttribute(u"Name", String());
        continue;
      }
      if (!type.EqualsNoCase(u"db-Column")) continue;
      int32_t number = columnNumber++;
      Ref<AttributeSet> a = c->GetAttributes();
      String name = a->GetString(u"Name", String());
      if (name.IsEmpty()) DT_FAIL(, DT_ERR_DB_MISSING_COL_NAME, {u"colnum", number}, {u"tbl", tableName});
      int32_t tag = VarTypeFromName(a->GetString(u"type", String()).GetWChars());
      if (tag == 0) DT_FAIL(, DT_ERR_DB_BAD_COL_TYPE, {u"colnum", number}, {u"tbl", tableName});
      ColumnInfo* column = table->arrColumns->Append();
      column->strName = name;
      column->nType = tag;
      bool text = tag == VarTypeStringA || tag == VarTypeStringW;
      column->nSize = a->GetInt32(text ? u"Characters" : u"Scale", 0);
      column->nPrecision = a->GetInt32(u"Precision", 0);
      column->fPrimaryKey = a->GetBool(u"IsPrimaryKey", false);
      // A document the load-time repair has not seen may still carry the
      // deprecated "AutoIncrement"; "isAutoIncrement" wins when both are there.
      column->fAutoIncrement = a->Has(u"isAutoIncrement") ? a->GetBool(u"isAutoIncrement", false)
                                                          : a->GetBool(u"AutoIncrement", false);
      column->strCaption = a->GetString(u"caption", String());
      if (!column->fPrimaryKey) continue;
      // Key columns form one index named by the provider, ahead of the declared indexes.
      IndexInfo* key = table->arrIndexes->Find(keyIndexName);
      if (!key) {
        Ref<IndexArray> reordered(DT_NEW IndexArray());
        key = reordered->Append();
        key->strName = keyIndexName;
        key->fPrimaryKey = true;
        for (int32_t i = 0; i < table->arrIndexes->GetCount(); ++i) reordered->Append(table->arrIndexes->At(i));
        table->arrIndexes = reordered;
      }
      IndexColumnInfo* keyColumn = key->arrColumns->Append();
      keyColumn->strName = name;
      keyColumn->fAscending = true;
    }
    table->strInitSQL = initSQL;
  }
}

void Connection::Reconcile(uint32_t options) {
  SchemaDiff diff;
  OutputStream& report = (options & ConnectReport) ? static_cast<OutputStream&>(m_reportStream) : NoReport();
  CompareSchemas(diff, (options & ConnectIgnoreSysTables) != 0);
  if (Status::IsOK()) ReportConflicts(diff, options, report);
  if (Status::IsOK()) ApplyReconciliation(diff, report);
}

void Connection::CompareSchemas(SchemaDiff& diff, bool ignoreSystemTables) {
  std::vector<String> actualNames, declaredNames = Names(*m_declared.arrTables);
  for (int32_t i = 0; i < m_actual.arrTables->GetCount(); ++i) {
    const TableInfo* table = m_actual.arrTables->At(i);
    if (ignoreSystemTables && table->fSystem) continue;
    actualNames.push_back(table->strName);
  }
  diff.tablesToCreate = Missing(declaredNames, actualNames);
  diff.tablesToDelete = Missing(actualNames, declaredNames);
  for (const String& name : actualNames) {
    if (Contains(diff.tablesToDelete, name)) continue;
    const TableInfo* declared = m_declared.arrTables->Find(name);
    const TableInfo* actual = m_actual.arrTables->Find(name);
    TableDiff td;
    td.name = name;
    std::vector<String> declaredColumns = Names(*declared->arrColumns), actualColumns = Names(*actual->arrColumns);
    std::vector<String> declaredIndexes = Names(*declared->arrIndexes), actualIndexes = Names(*actual->arrIndexes);
    td.columnsToCreate = Missing(declaredColumns, actualColumns);
    td.columnsToDelete = Missing(actualColumns, declaredColumns);
    td.indexesToCreate = Missing(declaredIndexes, actualIndexes);
    td.indexesToDelete = Missing(actualIndexes, declaredIndexes);
    for (int32_t i = 0; i < actual->arrColumns->GetCount(); ++i) {
      const ColumnInfo* a = actual->arrColumns->At(i);
      const ColumnInfo* d = declared->arrColumns->Find(a->strName);
      if (!d) continue;
      if (!m_provider->IsSameType(d->nType, a->nType) || d->fAutoIncrement != a->fAutoIncrement)
        td.columnsToModify.push_back(a->strName);
    }
    for (int32_t i = 0; i < actual->arrIndexes->GetCount(); ++i) {
      const IndexInfo* a = actual->arrIndexes->At(i);
      if (Contains(td.indexesToDelete, a->strName)) continue;
      const IndexInfo* d = declared->arrIndexes->Find(a->strName);
      std::vector<String> missing = Missing(Names(*a->arrColumns), Names(*d->arrColumns));
      if (missing.empty()) continue;
      AddUnique(td.indexesToDelete, a->strName);
      AddUnique(td.indexesToCreate, a->strName);
    }
    if (!td.IsEmpty()) diff.tableDiffs.push_back(std::move(td));
  }
}

void Connection::ReportConflicts(SchemaDiff& diff, uint32_t options, OutputStream& report) {
  bool conflict = false;
  bool ignore = (options & ConnectIgnoreConflicts) != 0;
  ReportLine(report, u"[Schema Conflict Report]");
  // One list of changes of one kind: lines for every name, and when the
  // change is not allowed a conflict, or with ignore the list emptied.
  auto visit = [&](std::vector<String>& names, const String& subject, const char16_t* action, uint32_t allowedBit) {
    if (names.empty()) return;
    bool allowed = (options & allowedBit) != 0;
    if (!allowed) conflict = true;
    String suffix;
    if (!allowed) suffix = ignore ? u" Action disallowed. Conflict ignored." : u" Action disallowed.";
    for (const String& name : names)
      ReportLine(report, u"%s '%s' needs to be %s.%s", subject.GetWChars(), name.GetWChars(), action,
                 suffix.GetWChars());
    if (!allowed && ignore) names.clear();
  };
  if ((options & ConnectAllDelete) != ConnectAllDelete) {
    visit(diff.tablesToDelete, u"Table", u"deleted", ConnectDeleteTable);
    for (TableDiff& td : diff.tableDiffs) {
      visit(td.columnsToDelete, td.name + u" column", u"deleted", ConnectDeleteColumn);
      visit(td.indexesToDelete, td.name + u" index", u"deleted", ConnectDeleteIndex);
    }
  }
  if ((options & ConnectAllCreate) != ConnectAllCreate) {
    visit(diff.tablesToCreate, u"Table", u"created", ConnectCreateTable);
    for (TableDiff& td : diff.tableDiffs) {
      visit(td.columnsToCreate, td.name + u" column", u"created", ConnectCreateColumn);
      visit(td.indexesToCreate, td.name + u" index", u"created", ConnectCreateIndex);
    }
  }
  if ((options & ConnectAllModify) != ConnectAllModify) {
    for (TableDiff& td : diff.tableDiffs)
      visit(td.columnsToModify, td.name + u" column", u"modified", ConnectModifyColumn);
  }
  if (!conflict || ignore) {
    ReportLine(report, conflict ? u"> Schema conflicts exist but were ignored (connect continuing).\n"
                                : u"> No schema conflicts exist (connect continuing).\n");
    return;
  }
  ReportLine(report, u"> Error status generated (stopping connect).\n");
  DT_SET_ERROR(DT_ERR_DB_SCHEMA_CONFLICT, {u"db", m_declared.strName});
}

void Connection::ApplyReconciliation(SchemaDiff& diff, OutputStream& report) {
  ReportLine(report, u"[Schema Reconciliation Report]");
  BeginTransaction();
  if (!Status::IsOK()) return;
  auto fail = [&]() {
    Status::Push();
    Status::ClearError();
    AbortTransaction();
    ReportLine(report, u"> Error status generated (connect stopping).");
    Status::Pop();
  };

  for (const String& name : diff.tablesToDelete) {
    const TableInfo* actual = m_actual.arrTables->Find(name);
    if (actual) m_provider->DropTable(*actual, report);
    if (!Status::IsOK()) return fail();
  }
  if (diff.tablesToDelete.empty())
    ReportLine(report, u"No tables were deleted.");
  else
    SetFlag(FlagChangesMade, true);

  for (const String& name : diff.tablesToCreate) {
    const TableInfo* declared = m_declared.arrTables->Find(name);
    if (!declared) continue;
    m_provider->CreateTable(*declared, false, report);
    if (!Status::IsOK()) return fail();
    if (declared->strInitSQL.IsEmpty()) continue;
    m_provider->Execute(declared->strInitSQL, nullptr, 0, 0, false);
    // The SQL goes to the report as it stands: it is a line, never a format.
    if (Status::IsOK()) {
      ReportLine(report, u"Successfully executed the following InitSQL for table '%s':", name.GetWChars());
      ReportLine(report, u"%s", declared->strInitSQL.GetWChars());
      continue;
    }
    String error = Status::GetErrorText();
    ReportLine(report, u"Failed to execute the following InitSQL for table '%s':", name.GetWChars());
    ReportLine(report, u"%s", declared->strInitSQL.GetWChars());
    ReportLine(report, u"%s", error.GetWChars());
    return fail();
  }
  if (diff.tablesToCreate.empty())
    ReportLine(report, u"No tables were created.");
  else
    SetFlag(FlagChangesMade, true);

  bool applied = false;
  for (const TableDiff& td : diff.tableDiffs) {
    if (td.IsEmpty()) continue;  // every change in it was refused and ignored
    m_provider->UpdateTable(m_actual.arrTables->Find(td.name), m_declared.arrTables->Find(td.name),
                            !td.columnsToModify.empty(), report);
    if (!Status::IsOK()) return fail();
    applied = true;
  }
  if (diff.tableDiffs.empty())
    ReportLine(report, u"No tables were modified.");
  if (applied) SetFlag(FlagChangesMade, true);

  EndTransaction();
  if (!Status::IsOK()) return fail();
  ReportLine(report, u"> Schema reconciled successfully (connect complete).");
}
