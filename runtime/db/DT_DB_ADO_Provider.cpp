// The ADO provider over the data-access automation classes. Every call to
// them goes through Call(), which turns a failure into
// DT_ERR_COM_METHOD_FAILED with the call's text, its result code and the
// classes' own description ("[SQLSTATE] message" from the driver). Errors
// never carry the data link: it may hold a password.
#include "db/DT_DB_ADO_Provider.h"
#include "db/DT_DB_ADO_Calls.h"

#include "core/DT_Status.h"
#include "platform/automation/ado/AdoClasses.h"
#include "types/DT_Macro.h"

#include <string_view>
#include <unistd.h>

using plat::AutoValue;

using namespace ado_calls;


// Close copes with a provider that was never opened or is already closed, since it calls the
// connection only when there is one.
Provider_ADO::~Provider_ADO() { Close(); }

// Looks up the class id from the program id, then creates the object. The output pointer is
// written only after both steps succeeded, so a failure leaves it as it was.
bool Provider_ADO::CreateObject(const char16_t* progId, ComPtr& out) {
  plat::ClassId id;
  int32_t hr = plat::ClassIdFromProgId(progId, &id);
  if (hr != plat::AR_OK)
    DT_FAIL(false, DT_ERR_COM_METHOD_FAILED, {u"method", u"CoCreateInstance"}, {u"hr", (uint32_t)hr},
            {u"desc", u"instantiate object"});
  plat::AutoObject* object = nullptr;
  if (!CreateDispatchObject(id, &object)) return false;
  out.Attach(object);
  return true;
}

// --- Open and close ---------------------------------------------------------------------

void Provider_ADO::Open(Ref<NodeId> appNode, const Var& properties, bool createAllowed, OutputStream& report) {
  // Open returns nothing, so callers learn the outcome from Status. It is cleared first because
  // the checks on IsOK below must see only errors of this attempt.
  Status::ClearError();
  Close();
  ComPtr rcat, rcon;
  if (!CreateObject(u"ADOX.Catalog", rcat) || !CreateObject(u"ADODB.Connection", rcon)) return;
  MacroContext context;
  context.scope = appNode.Get();
  // With keep set, a link such as "Driver={PostgreSQL Unicode};..." passes through the expander
  // with its braces intact.
  context.keep = true;  // ODBC's braces ({PostgreSQL Unicode}) are no macros
  MacroExpander expander;
  String link = expander.Expand(properties.GetElementString(u"DataLink", u""), &context);
  // The dialect must be known before DatabaseExists and CreateDatabase run: both branch on it, and
  // it selects the key that LinkWithoutCatalog removes. The server is reset so that a kind found
  // through an earlier link does not carry over; it is determined again once the connection is
  // open.
  m_dialect = DialectOfLink(link);
  m_server = ServerUnknown;
  m_rcat = rcat;  // CreateDatabase may need the catalog

  String name;
  // False means either that the database was not found or that the catalogs could not be listed.
  // Only the second leaves an error in Status, and the branches below tell the two apart that way.
  bool exists = DatabaseExists(link, name);
  if (!exists) {
    if (!createAllowed) {
      // An error from listing the catalogs is kept, as it says more than "no database".
      if (Status::IsOK()) DT_SET_ERROR(DT_ERR_DB_NO_DB, {u"db", name});
      m_rcat.Release();
      return;
    }
    // Creation is tried only when the lookup itself worked. After a failed listing the database
    // may well exist, so the error is reported instead.
    if (!Status::IsOK() || !CreateDatabase(link, name)) {
      String line;
      line.Format(u"Failed to created database '%s' link '%s'.", name.GetWChars(), MaskLink(link).GetWChars());
      report.PrintLine(line.GetWChars());
      report.PrintLine(Status::GetErrorText().GetWChars());
      m_rcat.Release();
      return;
    }
    ReportLine(report, u"Created new database '%s' link '%s'", name.GetWChars(), MaskLink(link).GetWChars());
  }

  // The three steps depend on each other: the connection string is needed to open, and the catalog
  // is given a connection that is already open. The connection becomes a member only after all
  // three, so a failed attempt never leaves a half-opened one in m_rcon.
  if (!Put(rcon, u"ConnectionString", Text(link), u"m_rcon->put_ConnectionString(strLink)") ||
      !Call(rcon, u"Open", plat::AI_METHOD, {}, nullptr, u"m_rcon->Open(0, 0, 0, 0)") ||
      !Put(rcat, u"ActiveConnection", Dispatch(rcon), u"m_rcat->put_ActiveConnection(Var(m_rcon))")) {
    m_rcat.Release();
    return;
  }
  m_rcon = rcon;

  AutoValue value;
  // A missing property and a value of 0 both count as no transaction support. The transaction
  // methods then only keep their nesting count and send no SQL.
  m_transactions = ReadProperty(m_rcon, u"Transaction DDL", &value) && AsInt(value) != 0;
  // The name is searched for as a part of the reported text, ignoring case. With neither name
  // found, or no such property, the server stays ServerUnknown and the dialect alone decides the
  // SQL.
  if (ReadProperty(m_rcon, u"DBMS Name", &value)) {
    String dbms = AsText(value);
    if (dbms.FindNoCase(u"PostgreSQL")) m_server = ServerPostgreSQL;
    if (dbms.FindNoCase(u"SQLite")) m_server = ServerSQLite;
  }
  if (!m_transactions) report.PrintLine(u"Warning: Transactions are not supported by this ADO database driver.");
}

void Provider_ADO::Close() {
  // The prepared command is bound to the connection, so it goes first, and its text goes with it
  // so that nothing is reused on the next connection.
  m_command.Release();
  m_commandText.Empty();
  m_rcat.Release();
  if (m_rcon.Exists()) {
    AutoValue ignored;
    m_rcon->Invoke(u"Close", plat::AI_METHOD, nullptr, 0, &ignored);
    // The outcome of closing is ignored. Its error description is dropped too, so that it cannot
    // turn up as the description of a later failure.
    plat::ClearAutoErrorInfo();
  }
  m_rcon.Release();
  m_depth = 0;
  m_rollbackOnly = false;
}

// Connects to the server without naming a database, for listing or creating one that may not exist
// yet. With SQL Server, "Provider=SQLOLEDB;Initial Catalog=Shop;Data Source=x" becomes
// "Provider=SQLOLEDB;Data Source=x". It reads m_dialect, which must match the link.
bool Provider_ADO::ConnectWithoutCatalog(const String& link, ComPtr& rcon) {
  if (!CreateObject(u"ADODB.Connection", rcon)) return false;
  return Put(rcon, u"ConnectionString", Text(LinkWithoutCatalog(link, m_dialect)),
             u"rcon->put_ConnectionString(strNew)") &&
         Call(rcon, u"Open", plat::AI_METHOD, {}, nullptr, u"rcon->Open(0, 0, 0, 0)");
}

// Names are appended to the list, which is not emptied first. After a false return it may already
// hold the names read before the failure.
bool Provider_ADO::ListCatalogs(const String& link, std::vector<String>& out) {
  ComPtr rcon, rrs, fields, field;
  if (!ConnectWithoutCatalog(link, rcon)) return false;
  AutoValue v;
  // The two empty values stand for the optional arguments, so the listing is not restricted.
  if (!Call(rcon, u"OpenSchema", plat::AI_METHOD, {Int(1), AutoValue(), AutoValue()}, &v,
            u"rcon->OpenSchema(ADODB::adSchemaCatalogs, Var(), Var(), &(ADODB::_Recordset *)rrs)"))
    return false;
  rrs.QueryDispatch(v.Type() == plat::AV_DISPATCH ? v.Object() : nullptr);
  while (rrs.Exists()) {
    AutoValue eof;
    if (!Get(rrs, u"EOF", {}, &eof, u"rrs->get_EOF(&vb)") || AsBool(eof)) break;
    if (!GetObject(rrs, u"Fields", {}, fields, u"rrs->get_Fields(&(ADODB::Fields *)rflds)") ||
        !GetObject(fields, u"Item", {Text(u"CATALOG_NAME")}, field, u"rflds->get_Item(Var(L\"CATALOG_NAME\"))") ||
        !Get(field, u"Value", {}, &v, u"rfld->get_Value(&v)"))
      return false;
    out.push_back(AsText(v));
    if (!Call(rrs, u"MoveNext", plat::AI_METHOD, {}, nullptr, u"rrs->MoveNext()")) return false;
  }
  if (rrs.Exists()) rrs->Invoke(u"Close", plat::AI_METHOD, nullptr, 0, nullptr);
  rcon->Invoke(u"Close", plat::AI_METHOD, nullptr, 0, nullptr);
  return true;
}

// The name is filled in even when the answer is false, because Open needs it for its messages and
// for CreateDatabase.
bool Provider_ADO::DatabaseExists(const String& link, String& name) {
  if (IsJet()) {
    name = ConnectionStringValue(link, u"Data Source");
    // Tests only that the path exists, not that the file can be read or is a database.
    return access(name.ToUtf8().GetChars(), F_OK) == 0;
  }
  if (IsSqlServer() || m_dialect == MySql) {
    std::vector<String> catalogs;
    name = ConnectionStringValue(link, IsSqlServer() ? u"Initial Catalog" : u"Database");
    if (!ListCatalogs(link, catalogs)) return false;
    for (const String& c : catalogs)
      if (c.EqualsNoCase(name)) return true;
    return false;
  }
  // For other links there is no general way to ask, so the database is taken to exist and opening
  // the connection decides.
  name = u"(unknown)";
  return true;
}

// SQL Server and MySQL create the database by a statement on a connection without a catalog.
// Otherwise the catalog object creates it from the whole link, which requires m_rcat to be set, as
// Open does before calling here.
bool Provider_ADO::CreateDatabase(const String& link, const String& name) {
  if (IsSqlServer() || m_dialect == MySql) {
    ComPtr rcon;
    if (!ConnectWithoutCatalog(link, rcon)) return false;
    String quoted;
    QuoteName(quoted, name);
    bool ok = Call(rcon, u"Execute", plat::AI_METHOD, {Text(u"CREATE DATABASE " + quoted)}, nullptr,
                   u"rcon->Execute(str, 0, 0, 0)");
    rcon->Invoke(u"Close", plat::AI_METHOD, nullptr, 0, nullptr);
    return ok;
  }
  plat::ClearAutoErrorInfo();
  AutoValue arg = Text(link), result;
  int32_t hr = m_rcat->Invoke(u"Create", plat::AI_METHOD, &arg, 1, &result);
  // One further result code is accepted as success besides AR_OK; any other becomes an error with
  // the classes' description.
  if (hr == plat::AR_OK || uint32_t(hr) == 0x80040E17u) return true;
  String desc = GetComErrorDescription();
  DT_FAIL(false, DT_ERR_COM_METHOD_FAILED, {u"method", u"Catalog::Create"}, {u"hr", (uint32_t)hr}, {u"desc", desc});
}

void Provider_ADO::ListDatabases(std::vector<String>& out, const Var& properties) {
  String link = properties.GetElementString(u"DataLink", u"");
  // ListCatalogs works by m_dialect, while this provider may be open on a different kind of link.
  // The dialect is therefore switched for the call and put back afterwards, whether or not the
  // listing worked.
  int32_t saved = m_dialect;
  m_dialect = DialectOfLink(link);
  ListCatalogs(link, out);
  m_dialect = saved;
}

// --- Transactions --------------------------------------------------------------------------

void Provider_ADO::Run(const String& sql) { Execute(sql, nullptr, 0, 0, false); }

void Provider_ADO::BeginTransaction() {
  // Only the outermost level sends SQL; inner levels just count. Begin, begin, rollback, commit
  // takes the depth through 1, 2, 1, 0: the inner rollback sets m_rollbackOnly, and the final
  // commit then sends a rollback and records DT_ERR_DB_ROLLED_BACK.
  if (m_depth++ > 0) return;
  m_rollbackOnly = false;
  if (!m_transactions) return;
  Run(m_dialect == MySql ? u"BEGIN WORK;" : u"BEGIN TRANSACTION;");
  // After a failed start the depth returns to 0, so the caller's matching commit or rollback does
  // nothing.
  if (!Status::IsOK()) m_depth = 0;
}

void Provider_ADO::CommitTransaction() {
  if (m_depth == 0) return;
  if (--m_depth > 0) return;
  bool rollbackOnly = m_rollbackOnly;
  m_rollbackOnly = false;
  if (!m_transactions) {
    // Without driver transactions no SQL is sent, but the caller still learns that an inner level
    // asked for a rollback.
    if (rollbackOnly) DT_SET_ERROR(DT_ERR_DB_ROLLED_BACK);
    return;
  }
  if (rollbackOnly) {
    Run(m_dialect == MySql ? u"ROLLBACK;" : u"ROLLBACK TRANSACTION;");
    DT_SET_ERROR(DT_ERR_DB_ROLLED_BACK);
    return;
  }
  Run(m_dialect == MySql ? u"COMMIT;" : u"COMMIT TRANSACTION;");
  if (Status::IsOK()) return;
  // A refused commit must not leave the transaction open: end it, keeping the error.
  Status::Push();
  Run(m_dialect == MySql ? u"ROLLBACK;" : u"ROLLBACK TRANSACTION;");
  Status::Pop();
}

void Provider_ADO::RollbackTransaction() {
  if (m_depth == 0) return;
  if (--m_depth > 0) {
    // An inner level cannot undo its part alone, so it condemns the whole transaction and leaves
    // the SQL to the outermost level.
    m_rollbackOnly = true;
    return;
  }
  m_rollbackOnly = false;
  if (m_transactions) Run(m_dialect == MySql ? u"ROLLBACK;" : u"ROLLBACK TRANSACTION;");
}

// --- Statements --------------------------------------------------------------------------------

void Provider_ADO::Execute(const String& sql, Var* result, int32_t headerOffset, int32_t dataOffset, bool,
                           const Var* params, const Var* rowPrefix) {
  // Result and change count are reset before the first possible return, so a failed call never
  // shows the figures of the previous statement.
  if (result) result->Clear();
  m_changeCount = 0;
  if (!IsOpen()) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"The database is not open."});
  // Counted before it runs: a statement that fails half-way may have changed something.
  if (StatementEffects(sql) != 0) ++m_schemaStamp;

  AutoValue affected, rsValue;
  affected.SetI4(0);
  AutoValue affectedRef;
  // Call copies its arguments, so the count has to travel by reference to reach this local
  // variable. It starts as integer 0, which is what remains when the driver writes nothing.
  affectedRef.SetByRef(plat::AV_VARIANT, &affected);
  static const char16_t kOpenMethod[] =
      u"rrst->Open(Var(((const wchar_t *)(pstrSQL))), Var(), ADODB::adOpenForwardOnly, ADODB::adLockReadOnly, 0)";
  int32_t count = params ? params->GetValueCount() : 0;
  if (count > 0) {
    // Values travel as bound parameters; the command stays prepared while
    // the same text runs again (a commit's inserts and updates).
    if (!m_command.Exists() || !(m_commandText == sql)) {
      // The old command is dropped first and the new one stored only when fully set up. After a
      // failure m_command is empty, so the next run builds it again even if the text matches
      // m_commandText.
      m_command.Release();
      ComPtr command;
      if (!CreateObject(u"ADODB.Command", command) ||
          !Put(command, u"ActiveConnection", Dispatch(m_rcon), u"rcmd->put_ActiveConnection(m_rcon)") ||
          !Put(command, u"CommandText", Text(sql), u"rcmd->put_CommandText(strSQL)"))
        return;
      m_command = command;
      m_commandText = sql;
    }
    // The cast only gives access to ElementAt; the values are not changed. The index stays below
    // the count, as ElementAt can extend a list when asked beyond its end.
    Var& list = const_cast<Var&>(*params);
    std::vector<AutoValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const Var& value = list.ElementAt(i);
      if (value.GetType() == VarTypeChar) {
        // A character column: the character itself (its byte widened as Latin-1), as text.
        const char16_t unit = char16_t(uint8_t(value.GetChar()));
        // The step through uint8_t prevents sign extension: byte 0xE9 becomes U+00E9, where a
        // signed char would give U+FFE9.
        values[size_t(i)].SetBstr(&unit, 1);
        continue;
      }
      value.ToVARIANT(values[size_t(i)]);
      // The search covers the string's stored length, because a terminator-based one would stop at
      // the very character it looks for.
      if (!KeepsZeroCharacters() && values[size_t(i)].Type() == plat::AV_BSTR &&
          std::u16string_view(values[size_t(i)].Bstr(), plat::AutoStringLen(values[size_t(i)].Bstr()))
                  .find(u'\0') != std::u16string_view::npos) {
        // Text the driver would cut at its zero character is refused, never cut.
        String err;
        err.Format(u"Parameter %d holds text with a zero character, which this database cannot keep", int(i + 1));
        DT_FAIL(, DT_ERR_DB_GENERAL_SQL, {u"err", err}, {u"sql", sql});
      }
      if (values[size_t(i)].Type() != plat::AV_EMPTY) continue;
      // A value without an automation form would reach the server as no value.
      String err;
      err.Format(u"Parameter %d holds a value of type %s, which cannot be bound", int(i + 1),
                 VarTypeToName(value.GetType()));
      DT_FAIL(, DT_ERR_DB_GENERAL_SQL, {u"err", err}, {u"sql", sql});
    }
    // One dimension, count elements, lower bound 0: the values go in the order of the statement's
    // parameter markers.
    plat::AutoBound bound{uint32_t(count), 0};
    plat::AutoArray* array = plat::AutoArray::Create(plat::AV_VARIANT, 1, &bound);
    for (int32_t i = 0; i < count; ++i) array->PutElement(&i, values[size_t(i)]);
    AutoValue arrayValue;
    arrayValue.SetArray(array);
    // The argument order differs between the two objects: the command takes the count and then the
    // parameters, the connection takes the SQL text and then the count.
    if (!Call(m_command, u"Execute", plat::AI_METHOD, {affectedRef, arrayValue}, &rsValue, kOpenMethod)) return;
  } else {
    if (!Call(m_rcon, u"Execute", plat::AI_METHOD, {Text(sql), affectedRef}, &rsValue, kOpenMethod)) return;
  }
  // Rows the statement changed, as the driver counts them.
  m_changeCount = affected.I4();

  ComPtr rrst;
  rrst.QueryDispatch(rsValue.Type() == plat::AV_DISPATCH ? rsValue.Object() : nullptr);
  if (!rrst.Exists() || !result) return;
  AutoValue v;
  // State 0 is a closed recordset, which a statement without rows returns. The result then stays
  // empty, without even a header.
  if (!Get(rrst, u"State", {}, &v, u"rrst->get_State(&l)") || AsInt(v) == 0) return;

  ComPtr rflds;
  if (!GetObject(rrst, u"Fields", {}, rflds, u"rrst->get_Fields(&(ADODB::Fields *)rflds)")) return;
  if (!Get(rflds, u"Count", {}, &v, u"rflds->get_Count(&lFieldCount)")) return;
  int32_t fieldCount = AsInt(v);
  AutoValue eof;
  bool hasRows = Get(rrst, u"EOF", {}, &eof, u"rrst->get_EOF(&vb)") && !AsBool(eof);
  // A failed EOF read counts as no rows: its error is dropped here and only the header is built.
  Status::ClearError();

  // Header: the fields kept, named by their base table and column.
  std::vector<ComPtr> kept;
  // Per field kept: whether the server pads its text. A fixed-length text
  // column (adChar, adWChar) comes back filled with blanks to its length;
  // only those blanks are taken off, and only where the server adds them
  // (SQLite keeps text as it was stored). Text of any other column comes
  // back whole: its trailing blanks, tabs and line ends are the user's.
  std::vector<bool> padded;
  auto IsPaddedText = [this](const ComPtr& field) {
    if (IsSQLite()) return false;
    AutoValue type;
    // Invoked directly so that a failure is not recorded; the field's text then simply stays
    // whole.
    if (field->Invoke(u"Type", plat::AI_PROPERTYGET, nullptr, 0, &type) != plat::AR_OK) return false;
    const int32_t t = AsInt(type);
    return t == 129 || t == 130;
  };
  // Element 0 of the result is the header and the data rows follow from element 1, which
  // GetLastInsertId relies on.
  Var& header = result->ElementAt(0);
  for (int32_t i = 0; i < fieldCount; ++i) {
    ComPtr rfld;
    if (!GetObject(rflds, u"Item", {Int(i)}, rfld, u"rflds->get_Item(Var(iFld), &(ADODB::Field *)rfld)")) return;
    // The first row alone decides which fields are kept; with no rows, all are. Kept fields close
    // up: if the second of three is left out, the third takes position 1 in both header and rows.
    if (hasRows) {
      if (!Get(rfld, u"Value", {}, &v, u"rfld->get_Value(&v)")) return;
      // Values without a text form are left out of results; byte data is kept, as its bytes.
      if (v.Type() != plat::AV_BSTR && v.Type() != plat::AV_NULL && v.Type() != plat::AV_EMPTY &&
          !IsByteArray(v)) {
        if (v.Type() & plat::AV_ARRAY) continue;
        // A trial conversion into a throwaway value. Push and Pop keep its errors away from the
        // caller's status.
        Var probe;
        Status::Push();
        CellFromValue(v, probe);
        bool textual = Status::IsOK() && (probe.GetType() == VarTypeStringW || probe.CanCoerce(VarTypeStringW));
        Status::Pop();
        if (!textual) continue;
      }
    }
    // Both values are new for each field, so a property that cannot be read does not pick up the
    // previous field's name. Column Id of table Orders gives "Orders.Id".
    AutoValue table, column;
    ReadProperty(rfld, u"BASETABLENAME", &table);
    ReadProperty(rfld, u"BASECOLUMNNAME", &column);
    header.ElementAt(headerOffset + int32_t(kept.size())).SetStringW(AsText(table) + u"." + AsText(column));
    kept.push_back(rfld);
    padded.push_back(IsPaddedText(rfld));
  }

  // The rows. This loop is the provider's hot path: the members are invoked
  // directly, and a failure is recorded as Call() would record it.
  auto failed = [](int32_t hr, const char16_t* method) {
    // Rows read before the failure stay in the result, so callers must check Status before using
    // it.
    String desc = GetComErrorDescription();
    DT_SET_ERROR(DT_ERR_COM_METHOD_FAILED, {u"method", method}, {u"hr", (uint32_t)hr}, {u"desc", desc});
  };
  Ref<VarArray> rows = result->GetArray();
  // With dataOffset 2 and three fields kept the width is 5, and the values go into cells 2 to 4.
  const int32_t width = dataOffset + int32_t(kept.size());
  while (hasRows) {
    Var& row = rows->Append(String());
    if (rowPrefix) FillRowPrefix(row, dataOffset, rowPrefix);
    // A row is appended even when no field was kept, so the row count still holds. The test also
    // keeps the index width - 1 from becoming -1.
    if (!kept.empty()) {
      row.ElementAt(width - 1);  // sizes the row once
      Ref<VarArray> cells = row.AsArray();
      for (size_t i = 0; i < kept.size(); ++i) {
        // Cleared before each call so that a description read after a failure belongs to that
        // call.
        plat::ClearAutoErrorInfo();
        int32_t hr = kept[i]->Invoke(u"Value", plat::AI_PROPERTYGET, nullptr, 0, &v);
        if (hr != plat::AR_OK) return failed(hr, u"rfld->get_Value(&v)");
        Var& cell = cells->GetValue(dataOffset + int32_t(i));
        if (v.Type() == plat::AV_BSTR) {
          const int length = int(plat::AutoStringLen(v.Bstr()));
          // In a padded column of length 5, "AB" arrives with three blanks after it and is cut
          // back to 2 units.
          cell.SetStringW(String(v.Bstr(), padded[i] ? PaddedLength(v.Bstr(), length) : length));
        } else if (IsByteArray(v)) {
          cell.SetStringA(BytesOf(v));  // a blob's bytes, as the SQLite provider reads them
        } else {
          // An exact decimal becomes text here: digits 12345 with scale 2 give "123.45".
          CellFromValue(v, cell);
        }
      }
    }
    plat::ClearAutoErrorInfo();
    int32_t hr = rrst->Invoke(u"MoveNext", plat::AI_METHOD, nullptr, 0, nullptr);
    if (hr != plat::AR_OK) return failed(hr, u"rrst->MoveNext()");
    hr = rrst->Invoke(u"EOF", plat::AI_PROPERTYGET, nullptr, 0, &eof);
    if (hr != plat::AR_OK) return failed(hr, u"rrst->get_EOF(&vb)");
    hasRows = !AsBool(eof);
  }
  rrst->Invoke(u"Close", plat::AI_METHOD, nullptr, 0, nullptr);
}

// Returns 0 when the provider is closed, the query fails, or there is no value that converts to a
// 64-bit integer.
int64_t Provider_ADO::GetLastInsertId() {
  if (!IsOpen()) return 0;
  // Execute resets the change count, so the count of the caller's insert is saved and restored
  // around the query. Execute also clears the status while reading a result, so Push and Pop
  // protect an error recorded earlier.
  int32_t changes = m_changeCount;
  Var rows;
  Status::Push();
  Execute(IsSQLite() ? u"SELECT last_insert_rowid();" : IsPostgreSQL() ? u"SELECT lastval();" : u"SELECT @@IDENTITY;",
          &rows, 0, 0, false);
  bool ok = Status::IsOK();
  Status::Pop();
  m_changeCount = changes;
  // Fewer than two elements means a header without a data row.
  if (!ok || rows.GetValueCount() < 2) return 0;
  Var value = rows[1][0];
  // SQL Server returns @@IDENTITY as an exact decimal, which arrives as text and needs this
  // conversion.
  if (value.GetType() != VarTypeInt64) {
    if (!value.CanCoerce(VarTypeInt64)) return 0;
    value.Coerce(VarTypeInt64);
  }
  return value.GetInt64();
}
