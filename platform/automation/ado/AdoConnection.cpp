// ADODB.Connection over one ODBC connection, and the Properties collections
// that every data-access object hands out.
#include "platform/automation/ado/AdoClasses.h"
#include "platform/automation/ado/AdoObjects.h"
#include "platform/kernel/SharedLibrary.h"

namespace plat::ado {

namespace {

// Opens one ODBC connection from a data link, runs SQL on it and answers calls made by member
// name. OpenLink closes an earlier connection, maps the link, connects, and then stores the
// server's name, quote character and properties for later calls. Statements handed to record sets
// come from NewStatement, which tracks them weakly so that Close can free them before the
// connection handle goes. Property objects share their bag with the collection they came from, so
// a value set through one is seen through the other.
constexpr char16_t Source[] = u"ADODB.Connection";

class AdoProperty : public AdoObject {
public:
  // Shares the bag and remembers a position in it, so the property outlives its collection. This
  // relies on entries keeping their places: BagSet overwrites or appends and does not remove.
  AdoProperty(PropertyBag bag, size_t index) : m_bag(std::move(bag)), m_index(index) {}
  const char16_t* ClassName() const override { return u"ADODB.Property"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                 AutoValue* result) override {
    auto& entry = (*m_bag)[m_index];
    if (NameIs(name, u"Name")) {
      PutText(result, entry.first);
      return AR_OK;
    }
    if (NameIs(name, u"Value")) {
      if (kind & AI_PROPERTYPUT) {
        if (argc == 0)
          return AR_BADPARAMCOUNT;
        // The new value is the last argument of a property put. It is stored in the bag only;
        // nothing is sent to the driver.
        entry.second = Arg(args, argc, argc - 1);
        return AR_OK;
      }
      if (result)
        *result = entry.second;
      return AR_OK;
    }
    if (NameIs(name, u"Type")) {
      if (result)
        result->SetI4(entry.second.Type());
      return AR_OK;
    }
    return AR_UNKNOWNNAME;
  }

private:
  PropertyBag m_bag;
  size_t m_index;
};

class AdoProperties : public AdoObject {
public:
  explicit AdoProperties(PropertyBag bag) : m_bag(std::move(bag)) {}
  const char16_t* ClassName() const override { return u"ADODB.Properties"; }
  int32_t Answer(const char16_t* name, uint32_t, const AutoValue* args, size_t argc, AutoValue* result) override {
    if (NameIs(name, u"Count")) {
      if (result)
        result->SetI4(int32_t(m_bag->size()));
      return AR_OK;
    }
    if (NameIs(name, u"Item")) {
      const AutoValue& key = Arg(args, argc, 0);
      std::u16string text;
      int64_t index = -1;
      // An empty key is kept out of the name search, even if it converts to text, and goes to the
      // number branch instead.
      if (ToText(key, &text) && key.Type() != AV_EMPTY) {
        for (size_t i = 0; i < m_bag->size(); ++i)
          if (EqualNoCase((*m_bag)[i].first, text))
            index = int64_t(i);
      } else if (!ToInt(key, &index)) {
        index = -1;
      }
      // A name that was not found leaves index at -1, so the sign is tested before the cast to
      // size_t, which would turn -1 into a huge number.
      if (index < 0 || size_t(index) >= m_bag->size())
        return Fail(u"ADODB.Properties", u"Item cannot be found in the collection.", ADO_E_ITEMNOTFOUND);
      AdoProperty* p = new AdoProperty(m_bag, size_t(index));
      PutObject(result, p);
      // Gives up the reference from creation; the one placed in the result keeps the object alive.
      p->Release();
      return AR_OK;
    }
    return AR_UNKNOWNNAME;
  }

private:
  PropertyBag m_bag;
};

// Returns empty text when the driver cannot answer, so callers need no error path. The size passed
// is in bytes and one character short of the buffer: with two-byte characters, 510 of 512. The
// last character therefore stays zero and ends the text.
std::u16string InfoText(SQLHDBC dbc, SQLUSMALLINT what) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!OdbcOk(SQLGetInfoW(dbc, what, buffer, sizeof buffer - sizeof(SQLWCHAR), &length)))
    return std::u16string();
  return std::u16string(reinterpret_cast<char16_t*>(buffer));
}

// Ignores case for ASCII letters only, which is enough for the product names searched for here.
bool Contains(const std::u16string& haystack, const char16_t* needle) {
  return LowerAscii(haystack).find(LowerAscii(needle)) != std::u16string::npos;
}

}  // namespace

PropertyBag NewBag() { return std::make_shared<std::vector<std::pair<std::u16string, AutoValue>>>(); }

// The pointer leads into the bag's vector. A BagSet that appends may move the entries, so do not
// keep the pointer across one.
AutoValue* BagFind(const PropertyBag& bag, const char16_t* name) {
  for (auto& entry : *bag)
    if (EqualNoCase(entry.first, name))
      return &entry.second;
  return nullptr;
}

// Matches names without regard to case, so setting "dbms name" after "DBMS Name" replaces the
// value and keeps the first spelling.
void BagSet(const PropertyBag& bag, const char16_t* name, const AutoValue& value) {
  if (AutoValue* v = BagFind(bag, name))
    *v = value;
  else
    bag->emplace_back(name, value);
}

AutoObject* NewProperties(PropertyBag bag) { return new AdoProperties(std::move(bag)); }

Held<AdoConnection> ConnectionFromValue(const AutoValue& v) {
  if (v.Type() != AV_DISPATCH || !v.Object())
    return Held<AdoConnection>();
  // The cast yields null for an automation object of another class, so a caller has to check the
  // result before using it.
  return Held<AdoConnection>::Share(dynamic_cast<AdoConnection*>(v.Object()));
}

AdoConnection::~AdoConnection() { Close(); }

// These three tests search the product name that the driver reported in OpenLink. Close leaves
// that name in place, so they go on describing the last server opened.
bool AdoConnection::IsSQLite() const { return Contains(m_dbms, u"sqlite"); }
bool AdoConnection::IsPostgreSQL() const { return Contains(m_dbms, u"postgres"); }
bool AdoConnection::IsMySQL() const { return Contains(m_dbms, u"mysql") || Contains(m_dbms, u"mariadb"); }

std::u16string AdoConnection::CurrentDatabase() const {
  return IsOpen() ? InfoText(m_dbc, SQL_DATABASE_NAME) : std::u16string();
}

int32_t AdoConnection::OpenLink(const std::u16string& link) {
  // Closing comes first, so a failed open leaves the object closed even if it was connected
  // before.
  Close();
  std::u16string odbc, error;
  if (!MapDataLinkToOdbc(link, &odbc, &error))
    return Fail(Source, error);
  SQLHENV env = OdbcEnvironment();
  std::string missing;
  // Without an environment, the library is tried again just to tell the two causes apart: a
  // missing ODBC library is reported with the loader's own text, anything else with the general
  // message below.
  if (!env && !plat::LoadSharedLibrary(plat::SharedLibrary::Odbc, &missing))
    return Fail(Source, Widen(missing));
  if (!env)
    return Fail(Source, u"The ODBC environment could not be made.");
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
    return Fail(Source, OdbcDiagnostic(SQL_HANDLE_ENV, env, u"SQLAllocHandle"));
  // The login timeout is in seconds and has to be set before connecting to have an effect on it.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)15, 0);
  SQLSMALLINT outLength = 0;
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, WMut(odbc), SQLSMALLINT(odbc.size()), nullptr, 0, &outLength,
                                   SQL_DRIVER_NOPROMPT);
  if (!OdbcOk(rc)) {
    // The driver's text, never the connection string: it may carry a password.
    std::u16string why = OdbcDiagnostic(SQL_HANDLE_DBC, dbc, u"SQLDriverConnect");
    // The diagnostic has been read by now; it belongs to the handle and is lost when the handle is
    // freed.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return Fail(Source, why);
  }
  // Stored only after a successful connect, so the failure paths above leave m_dbc null and Close
  // has nothing to undo.
  m_dbc = dbc;
  m_dbms = InfoText(dbc, SQL_DBMS_NAME);
  std::u16string quote = InfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  // ODBC drivers report a blank when the server does not quote identifiers. Both that and a failed
  // query become an empty m_quote, which makes Quote return names unchanged.
  m_quote = (quote.empty() || quote == u" ") ? std::u16string() : quote.substr(0, 1);

  // Stays 0 if the query fails, and the switch then leaves the property at 0 as well.
  SQLUSMALLINT txn = 0;
  SQLGetInfoW(dbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr);
  // The OLE DB values of "Transaction DDL" for ODBC's answers.
  int32_t ddl = 0;
  switch (txn) {
    case SQL_TC_DML: ddl = 1; break;
    case SQL_TC_DDL_COMMIT: ddl = 2; break;
    case SQL_TC_DDL_IGNORE: ddl = 4; break;
    case SQL_TC_ALL: ddl = 8; break;
    default: break;
  }
  // A new bag rather than an update: collections handed out earlier keep showing the values of the
  // connection they came from.
  m_properties = NewBag();
  AutoValue v;
  v.SetI4(ddl);
  BagSet(m_properties, u"Transaction DDL", v);
  v.SetBstr(m_dbms.data(), uint32_t(m_dbms.size()));
  BagSet(m_properties, u"DBMS Name", v);
  std::u16string version = InfoText(dbc, SQL_DBMS_VER);
  v.SetBstr(version.data(), uint32_t(version.size()));
  BagSet(m_properties, u"DBMS Version", v);
  // Type names belong to the server, so those remembered from an earlier connection must not be
  // used for this one.
  m_types.clear();
  return AR_OK;
}

// May be called repeatedly; a null handle ends it at once. Statements must go before
// SQLDisconnect, which drops the connection's statements itself: a record set freeing its handle
// later would then use a dead one. The OdbcStatement objects survive while their owners hold them.
void AdoConnection::Close() {
  if (m_dbc == SQL_NULL_HDBC)
    return;
  for (const std::weak_ptr<OdbcStatement>& made : m_statements)
    if (std::shared_ptr<OdbcStatement> stmt = made.lock())
      stmt->Free();
  m_statements.clear();
  SQLDisconnect(m_dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
  m_dbc = SQL_NULL_HDBC;
}

// The caller owns the statement; the connection keeps a weak pointer, so listing it does not
// prolong its life. Null means failure, with the reason in *error, which must not be null.
std::shared_ptr<OdbcStatement> AdoConnection::NewStatement(std::u16string* error) {
  if (!IsOpen()) {
    *error = u"The connection is closed.";
    return nullptr;
  }
  auto stmt = std::make_shared<OdbcStatement>();
  if (!stmt->Allocate(m_dbc, error))
    return nullptr;
  // Entries of statements already gone are dropped here, or the list would grow with each query
  // for as long as the connection stays open.
  std::erase_if(m_statements, [](const std::weak_ptr<OdbcStatement>& made) { return made.expired(); });
  m_statements.push_back(stmt);
  return stmt;
}

// Runs SQL whose result rows nobody reads. The statement lives only for this call, so it is not
// listed in m_statements. *rows is set to 0 first and stays so on failure; rows itself may be
// null.
bool AdoConnection::Run(const std::u16string& sql, int64_t* rows, std::u16string* error) {
  if (rows)
    *rows = 0;
  if (!IsOpen()) {
    *error = u"The connection is closed.";
    return false;
  }
  OdbcStatement stmt;
  if (!stmt.Allocate(m_dbc, error))
    return false;
  SQLRETURN rc = SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(W(sql)), SQLINTEGER(sql.size()));
  if (rc == SQL_NO_DATA)  // a searched UPDATE or DELETE that matched nothing
    return true;
  if (!OdbcOk(rc)) {
    *error = stmt.Diagnostic(u"SQLExecDirect");
    return false;
  }
  SQLLEN count = 0;
  // Drivers answer -1 when they do not know the count; only a positive count is passed on, so the
  // caller sees 0 instead.
  if (rows && OdbcOk(SQLRowCount(stmt.get(), &count)) && count > 0)
    *rows = count;
  return true;
}

// Wraps the name in the server's quote character and doubles that character inside it. With a
// double quote, a"b becomes "a""b", so the name cannot end early.
std::u16string AdoConnection::Quote(const std::u16string& name) const {
  if (m_quote.empty())
    return name;
  std::u16string out = m_quote;
  for (char16_t c : name) {
    out += c;
    if (c == m_quote[0])
      out += c;
  }
  return out + m_quote;
}

// Finds the server's own name for an ODBC type, and the creation parameters that go with it, by
// asking the driver once per type and connection. False means the server offers no suitable type;
// *name and *params are then untouched.
bool AdoConnection::TypeName(SQLSMALLINT sqlType, std::u16string* name, std::u16string* params) {
  auto found = m_types.find(sqlType);
  if (found == m_types.end()) {
    std::pair<std::u16string, std::u16string> entry;
    OdbcStatement stmt;
    std::u16string error;
    if (stmt.Allocate(m_dbc, &error) && OdbcOk(SQLGetTypeInfoW(stmt.get(), sqlType))) {
      // The plain type is best: "serial" and its kind make a column of their
      // own, unsigned types hold other values. MySQL's driver marks every
      // integer type auto-unique (each can be): then the first signed one.
      int best = 0;
      // A score of 2 cannot be beaten, so reading stops there. If an auto-unique "serial" comes
      // first it scores 1 and is kept for now; a plain "integer" after it scores 2, replaces it
      // and ends the loop.
      while (best < 2 && OdbcOk(SQLFetch(stmt.get()))) {
        // The numbers are result columns of SQLGetTypeInfo: 1 is the type name, 6 the creation
        // parameters, 10 the unsigned mark and 12 the auto-unique mark.
        std::u16string typeName = ReadText(stmt.get(), 1);
        std::u16string createParams = ReadText(stmt.get(), 6);
        bool isUnsigned = ReadInt(stmt.get(), 10) == SQL_TRUE;
        bool autoUnique = ReadInt(stmt.get(), 12) == SQL_TRUE;
        if (typeName.empty() || isUnsigned)
          continue;
        int score = autoUnique ? 1 : 2;
        // Strictly greater, so among types of equal score the first one the driver lists wins.
        if (score > best) {
          entry = {typeName, createParams};
          best = score;
        }
      }
    }
    // An empty entry is stored too, so a type that was not found is not asked for again on this
    // connection.
    found = m_types.emplace(sqlType, entry).first;
  }
  if (found->second.first.empty())
    return false;
  *name = found->second.first;
  *params = found->second.second;
  return true;
}

int32_t AdoConnection::Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                              AutoValue* result) {
  if (NameIs(name, u"ConnectionString")) {
    if (kind & AI_PROPERTYPUT) {
      if (argc == 0 || !ToText(Arg(args, argc, argc - 1), &m_connectionString))
        return AR_TYPEMISMATCH;
      return AR_OK;
    }
    PutText(result, m_connectionString);
    return AR_OK;
  }
  if (NameIs(name, u"Open")) {
    std::u16string link = m_connectionString;
    if (!IsMissing(Arg(args, argc, 0)) && !ToText(Arg(args, argc, 0), &link))
      return AR_TYPEMISMATCH;
    // Stored before the user name and password arguments are added, so reading ConnectionString
    // later does not reveal them.
    m_connectionString = link;
    std::u16string user, password;
    ToText(Arg(args, argc, 1), &user);
    ToText(Arg(args, argc, 2), &password);
    if (!user.empty())
      link += u";User ID=" + user;
    if (!password.empty()) {
      std::u16string quoted;
      // Quotes inside the password are doubled because the value is put in quotes: pa"ss is sent
      // as Password="pa""ss", and a semicolon in it does not end the value.
      for (char16_t c : password)
        quoted += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
      link += u";Password=\"" + quoted + u"\"";
    }
    return OpenLink(link);
  }
  if (NameIs(name, u"Close")) {
    Close();
    return AR_OK;
  }
  if (NameIs(name, u"State")) {
    if (result)
      result->SetI4(IsOpen() ? 1 : 0);
    return AR_OK;
  }
  if (NameIs(name, u"Execute")) {
    std::u16string sql;
    if (!ToText(Arg(args, argc, 0), &sql))
      return AR_TYPEMISMATCH;
    if (!IsOpen())
      return Fail(Source, u"The connection is closed.");
    std::u16string error;
    std::shared_ptr<OdbcStatement> stmt = NewStatement(&error);
    if (!stmt)
      return Fail(Source, error);
    SQLRETURN rc = SQLExecDirectW(stmt->get(), const_cast<SQLWCHAR*>(W(sql)), SQLINTEGER(sql.size()));
    if (rc != SQL_NO_DATA && !OdbcOk(rc))
      return Fail(Source, stmt->Diagnostic(u"SQLExecDirect"));
    SQLLEN count = 0;
    // A statement that matched nothing, a failed count and the driver's -1 for "unknown" all reach
    // the caller as 0.
    if (rc == SQL_NO_DATA || !OdbcOk(SQLRowCount(stmt->get(), &count)) || count < 0)
      count = 0;
    if (AutoValue* affected = OutArg(args, argc, 1))
      affected->SetI4(int32_t(count));
    AdoRecordset* rs = new AdoRecordset;
    // With SQL_NO_DATA there is no result to attach, so the caller gets a new record set without a
    // statement. Otherwise the record set takes a share of both the connection and the statement.
    int32_t hr = rc == SQL_NO_DATA ? AR_OK : rs->Attach(Held<AdoConnection>::Share(this), stmt);
    if (hr == AR_OK)
      PutObject(result, rs);
    rs->Release();
    return hr;
  }
  if (NameIs(name, u"OpenSchema")) {
    int64_t schema = 0;
    if (!ToInt(Arg(args, argc, 0), &schema) || schema != adSchemaCatalogs)
      return Fail(Source, u"Only the catalogs schema (adSchemaCatalogs) can be read.", AR_NOTIMPL);
    if (!IsOpen())
      return Fail(Source, u"The connection is closed.");
    std::u16string error;
    std::shared_ptr<OdbcStatement> stmt = NewStatement(&error);
    if (!stmt)
      return Fail(Source, error);
    // For SQLTables, "%" as the catalog together with empty schema and table names asks for the
    // list of catalogs instead of tables.
    std::u16string all = u"%", none;
    if (!OdbcOk(SQLTablesW(stmt->get(), WMut(all), SQL_NTS, WMut(none), 0, WMut(none), 0, WMut(none), 0)))
      return Fail(Source, stmt->Diagnostic(u"SQLTables"));
    AdoRecordset* rs = new AdoRecordset;
    int32_t hr = rs->Attach(Held<AdoConnection>::Share(this), stmt);
    // ODBC has its own name for this first column; callers look it up by the OLE DB one.
    rs->RenameColumn(0, u"CATALOG_NAME");
    if (hr == AR_OK)
      PutObject(result, rs);
    rs->Release();
    return hr;
  }
  if (NameIs(name, u"DefaultDatabase")) {
    PutText(result, CurrentDatabase());
    return AR_OK;
  }
  if (NameIs(name, u"Properties")) {
    // The collection shares the connection's bag, so a value put through it changes what this
    // connection's Properties show until the next successful open.
    AutoObject* p = NewProperties(m_properties);
    PutObject(result, p);
    p->Release();
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

}  // namespace plat::ado
