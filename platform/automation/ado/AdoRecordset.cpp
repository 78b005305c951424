// ADODB.Recordset with its Fields, and ADODB.Command for statements with
// bound parameters.
#include "platform/automation/ado/AdoObjects.h"

namespace plat::ado {

namespace {

// AdoField reports its errors under this name too, while AdoFields and AdoCommand name themselves.
constexpr char16_t Source[] = u"ADODB.Recordset";

// A live view of one column, not a copy of a value: it keeps the record set and an index, and
// looks both up on each call. A field object fetched once therefore shows the new row's value
// after every MoveNext. Holding the record set also keeps it alive as long as the field.
class AdoField : public AdoObject {
public:
  AdoField(Held<AdoRecordset> rs, size_t index) : m_rs(std::move(rs)), m_index(index) {}
  const char16_t* ClassName() const override { return u"ADODB.Field"; }
  int32_t Answer(const char16_t* name, uint32_t, const AutoValue*, size_t, AutoValue* result) override {
    const OdbcColumn& c = m_rs->Columns()[m_index];
    if (NameIs(name, u"Value")) {
      // This test has to come before the row is indexed, because Fetch empties the row when it
      // reaches the end.
      if (m_rs->AtEnd())
        return Fail(Source, u"Either BOF or EOF is True, or the current record has been deleted.", int32_t(0x800A0BCD));
      if (result)
        *result = m_rs->Row()[m_index];
      return AR_OK;
    }
    if (NameIs(name, u"Name")) {
      PutText(result, c.name);
      return AR_OK;
    }
    if (NameIs(name, u"Type")) {
      if (result)
        result->SetI4(AdoTypeFromSql(c.sqlType));
      return AR_OK;
    }
    if (NameIs(name, u"DefinedSize")) {
      // The driver's size can be wider than 32 bits. A column described as 3000000000 is reported
      // as 2147483647 rather than wrapping to a negative number.
      if (result)
        result->SetI4(int32_t(c.size > 0x7fffffff ? 0x7fffffff : c.size));
      return AR_OK;
    }
    if (NameIs(name, u"Properties")) {
      // The bag is built anew from the column description on each request, so it belongs to this
      // answer alone.
      PropertyBag bag = NewBag();
      AutoValue v;
      v.SetBstr(c.baseTable.data(), uint32_t(c.baseTable.size()));
      BagSet(bag, u"BASETABLENAME", v);
      v.SetBstr(c.baseColumn.data(), uint32_t(c.baseColumn.size()));
      BagSet(bag, u"BASECOLUMNNAME", v);
      v.SetBool(c.autoIncrement);
      BagSet(bag, u"ISAUTOINCREMENT", v);
      AutoObject* p = NewProperties(bag);
      PutObject(result, p);
      // The result has taken the object by now, so the reference from its creation is given up.
      // The same pattern follows each new object in these classes.
      p->Release();
      return AR_OK;
    }
    return AR_UNKNOWNNAME;
  }

private:
  Held<AdoRecordset> m_rs;
  size_t m_index;
};

class AdoFields : public AdoObject {
public:
  explicit AdoFields(Held<AdoRecordset> rs) : m_rs(std::move(rs)) {}
  const char16_t* ClassName() const override { return u"ADODB.Fields"; }
  int32_t Answer(const char16_t* name, uint32_t, const AutoValue* args, size_t argc, AutoValue* result) override {
    const auto& columns = m_rs->Columns();
    if (NameIs(name, u"Count")) {
      if (result)
        result->SetI4(int32_t(columns.size()));
      return AR_OK;
    }
    if (NameIs(name, u"Item")) {
      const AutoValue& key = Arg(args, argc, 0);
      std::u16string text;
      // Stays -1 until a column is found, so a name without a match and a key that is no number
      // end in the same error below.
      int64_t index = -1;
      if (key.Type() == AV_BSTR || key.Type() == AV_LPWSTR || key.Type() == AV_LPSTR) {
        ToText(key, &text);
        // The loop stops at the first match, so of two columns with the same name only the left
        // one can be reached by name; the other needs its number.
        for (size_t i = 0; i < columns.size() && index < 0; ++i)
          if (EqualNoCase(columns[i].name, text))
            index = int64_t(i);
      } else if (!ToInt(key, &index)) {
        index = -1;
      }
      // Numbers count from 0: with three columns, 2 is the last one and 3 is refused.
      if (index < 0 || size_t(index) >= columns.size())
        return Fail(u"ADODB.Fields", u"Item cannot be found in the collection.", ADO_E_ITEMNOTFOUND);
      AdoField* f = new AdoField(m_rs, size_t(index));
      PutObject(result, f);
      f->Release();
      return AR_OK;
    }
    return AR_UNKNOWNNAME;
  }

private:
  Held<AdoRecordset> m_rs;
};

}  // namespace

// Takes over a statement that has already been executed and loads its first row, so EOF is right
// as soon as the caller gets the record set. The columns must be described before Fetch, which
// sizes the row and chooses how to read each value from them.
int32_t AdoRecordset::Attach(Held<AdoConnection> connection, std::shared_ptr<OdbcStatement> stmt) {
  Close();
  m_connection = std::move(connection);
  m_stmt = std::move(stmt);
  std::u16string error;
  if (!DescribeColumns(m_stmt->get(), &m_columns, &error)) {
    Close();
    return Fail(Source, error);
  }
  if (m_columns.empty()) {  // a statement without rows: the record set stays closed
    // Close has already set the closed state above, so only the statement is left to drop.
    m_stmt.reset();
    return AR_OK;
  }
  // Set before the first fetch, so a query that finds no rows still gives an open record set, with
  // EOF true.
  m_open = true;
  return Fetch();
}

int32_t AdoRecordset::OpenSql(const std::u16string& sql) {
  if (!m_connection || !m_connection->IsOpen())
    return Fail(Source, u"The record set has no open connection.");
  std::u16string error;
  std::shared_ptr<OdbcStatement> stmt = m_connection->NewStatement(&error);
  if (!stmt)
    return Fail(Source, error);
  SQLRETURN rc = SQLExecDirectW(stmt->get(), const_cast<SQLWCHAR*>(W(sql)), SQLINTEGER(sql.size()));
  // ODBC answers this for a searched UPDATE or DELETE that touched no rows. It counts as success
  // and leaves the record set closed.
  if (rc == SQL_NO_DATA) {
    Close();
    return AR_OK;
  }
  if (!OdbcOk(rc))
    return Fail(Source, stmt->Diagnostic(u"SQLExecDirect"));
  return Attach(m_connection, stmt);
}

// Moves one row forward and copies the whole row into m_row, so fields can be read repeatedly and
// in any order without going back to the driver.
int32_t AdoRecordset::Fetch() {
  if (!m_stmt || m_stmt->get() == SQL_NULL_HSTMT) {  // its connection closed
    m_eof = true;
    m_row.clear();
    return Fail(Source, u"The connection is closed.");
  }
  SQLRETURN rc = SQLFetch(m_stmt->get());
  if (rc == SQL_NO_DATA) {
    m_eof = true;
    m_row.clear();
    return AR_OK;
  }
  if (!OdbcOk(rc)) {
    // A failed fetch also ends the record set, so a loop that tests EOF stops and MoveNext refuses
    // to go on.
    m_eof = true;
    return Fail(Source, m_stmt->Diagnostic(u"SQLFetch"));
  }
  m_eof = false;
  m_row.resize(m_columns.size());
  std::u16string error;
  // ODBC numbers columns from 1, so m_row[0] comes from column 1. Reading left to right suits
  // drivers that hand out long data only in ascending column order.
  for (size_t i = 0; i < m_columns.size(); ++i) {
    m_row[i].Clear();
    if (!ReadColumn(m_stmt->get(), SQLUSMALLINT(i + 1), m_columns[i].sqlType, &m_row[i], &error))
      return Fail(Source, error);
  }
  return AR_OK;
}

// With two rows, Attach loads the first, one MoveNext loads the second, the next sets EOF and
// still succeeds, and a further one fails.
int32_t AdoRecordset::MoveNext() {
  if (!m_open || m_eof)
    return Fail(Source, u"Either BOF or EOF is True, or the current record has been deleted.", int32_t(0x800A0BCD));
  return Fetch();
}

// Leaves m_connection in place, so the record set can be opened again with SQL text alone. Closing
// twice does no harm.
void AdoRecordset::Close() {
  m_stmt.reset();
  m_columns.clear();
  m_row.clear();
  m_open = false;
  m_eof = true;
}

int32_t AdoRecordset::Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                             AutoValue* result) {
  if (NameIs(name, u"ActiveConnection")) {
    if (kind & AI_PROPERTYPUT) {
      // The new value of a property put is the last argument. The test on argc keeps the unsigned
      // subtraction from wrapping when there are none.
      Held<AdoConnection> c = ConnectionFromValue(Arg(args, argc, argc ? argc - 1 : 0));
      if (!c)
        return Fail(Source, u"ActiveConnection takes a connection object.", AR_TYPEMISMATCH);
      m_connection = c;
      return AR_OK;
    }
    PutObject(result, m_connection.get());
    return AR_OK;
  }
  if (NameIs(name, u"CursorLocation")) {
    if (kind & AI_PROPERTYPUT) {
      int64_t v = 0;
      if (argc == 0 || !ToInt(Arg(args, argc, argc - 1), &v))
        return AR_TYPEMISMATCH;
      m_cursorLocation = int32_t(v);
      return AR_OK;
    }
    if (result)
      result->SetI4(m_cursorLocation);
    return AR_OK;
  }
  if (NameIs(name, u"Open")) {
    std::u16string sql;
    if (!ToText(Arg(args, argc, 0), &sql))
      return AR_TYPEMISMATCH;
    // A connection given here replaces the stored one and stays for later calls; without one, the
    // stored connection is used.
    if (!IsMissing(Arg(args, argc, 1))) {
      Held<AdoConnection> c = ConnectionFromValue(Arg(args, argc, 1));
      if (!c)
        return Fail(Source, u"Open takes a connection object.", AR_TYPEMISMATCH);
      m_connection = c;
    }
    return OpenSql(sql);
  }
  if (NameIs(name, u"Close")) {
    Close();
    return AR_OK;
  }
  if (NameIs(name, u"EOF") || NameIs(name, u"BOF")) {
    if (result)
      result->SetBool(m_eof);
    return AR_OK;
  }
  if (NameIs(name, u"State")) {
    if (result)
      result->SetI4(m_open ? 1 : 0);
    return AR_OK;
  }
  if (NameIs(name, u"MoveNext"))
    return MoveNext();
  if (NameIs(name, u"Fields")) {
    AdoFields* f = new AdoFields(Held<AdoRecordset>::Share(this));
    PutObject(result, f);
    f->Release();
    return AR_OK;
  }
  if (NameIs(name, u"Properties")) {
    // The default is entered only when absent, so later requests leave an existing entry alone.
    if (!BagFind(m_properties, u"UNIQUE ROWS")) {
      AutoValue v;
      v.SetBool(false);
      BagSet(m_properties, u"UNIQUE ROWS", v);
    }
    AutoObject* p = NewProperties(m_properties);
    PutObject(result, p);
    p->Release();
    return AR_OK;
  }
  return AR_UNKNOWNNAME;
}

namespace {

// Keeps one prepared statement between executions. It is valid only for the current text and
// connection, so setting either drops it and the next Execute prepares again.
class AdoCommand : public AdoObject {
public:
  const char16_t* ClassName() const override { return u"ADODB.Command"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                 AutoValue* result) override {
    if (NameIs(name, u"ActiveConnection")) {
      if (kind & AI_PROPERTYPUT) {
        Held<AdoConnection> c = ConnectionFromValue(Arg(args, argc, argc ? argc - 1 : 0));
        if (!c)
          return Fail(u"ADODB.Command", u"ActiveConnection takes a connection object.", AR_TYPEMISMATCH);
        m_connection = c;
        m_stmt.reset();
        return AR_OK;
      }
      PutObject(result, m_connection.get());
      return AR_OK;
    }
    if (NameIs(name, u"CommandText")) {
      if (kind & AI_PROPERTYPUT) {
        if (argc == 0 || !ToText(Arg(args, argc, argc - 1), &m_text))
          return AR_TYPEMISMATCH;
        m_stmt.reset();
        return AR_OK;
      }
      PutText(result, m_text);
      return AR_OK;
    }
    if (NameIs(name, u"Execute"))
      return Execute(args, argc, result);
    return AR_UNKNOWNNAME;
  }

private:
  // Argument 0 receives the number of affected rows and argument 1 brings the parameter values, as
  // an array or a single value. A record set is returned only when the statement has result
  // columns.
  int32_t Execute(const AutoValue* args, size_t argc, AutoValue* result) {
    constexpr char16_t src[] = u"ADODB.Command";
    if (!m_connection || !m_connection->IsOpen())
      return Fail(src, u"The command has no open connection.");
    std::vector<AutoValue> values;
    const AutoValue& params = Arg(args, argc, 1);
    if ((params.Type() & AV_ARRAY) && params.Array()) {
      AutoArray* a = params.Array();
      // These starting bounds make the loop below run zero times if the array does not supply its
      // own. Bounds of 1 to 3 give parameters 1, 2 and 3.
      int32_t lower = 0, upper = -1;
      a->GetLBound(1, &lower);
      a->GetUBound(1, &upper);
      for (int32_t i = lower; i <= upper; ++i) {
        AutoValue v;
        a->GetElement(&i, &v);
        // An element may only refer to another variant; the value behind it is copied out, one
        // level deep.
        if (v.Type() == (AV_BYREF | AV_VARIANT))
          v = *static_cast<AutoValue*>(v.ByRef());
        values.push_back(std::move(v));
      }
    } else if (!IsMissing(params)) {
      values.push_back(params);
    }
    std::u16string error;
    // The prepared statement is used again unless the connection closed
    // (and freed it) since.
    if (m_stmt && m_stmt->get() != SQL_NULL_HSTMT) {
      // Closes any cursor left open but keeps the prepared statement, which a new execution needs.
      SQLFreeStmt(m_stmt->get(), SQL_CLOSE);
    } else {
      m_stmt = m_connection->NewStatement(&error);
      if (!m_stmt || !OdbcOk(SQLPrepareW(m_stmt->get(), WMut(m_text), SQLINTEGER(m_text.size())))) {
        if (error.empty())
          error = m_stmt->Diagnostic(u"SQLPrepare");
        // A statement that failed to prepare must not stay, or the next Execute would take it for
        // a prepared one.
        m_stmt.reset();
        return Fail(src, error);
      }
    }
    // Clears the earlier bindings. After a run with three values, a run with one would otherwise
    // leave parameters 2 and 3 pointing at old storage.
    SQLFreeStmt(m_stmt->get(), SQL_RESET_PARAMS);
    // ODBC reads bound values only at SQLExecute, so their storage is a member that outlasts this
    // call to Bind.
    if (!m_params.Bind(m_stmt->get(), values, &error))
      return Fail(src, error);
    SQLRETURN rc = SQLExecute(m_stmt->get());
    if (rc != SQL_NO_DATA && !OdbcOk(rc))
      return Fail(src, m_stmt->Diagnostic(u"SQLExecute"));
    SQLLEN count = 0;
    // Drivers give -1 when they don't know the count; the caller then sees 0.
    if (rc == SQL_NO_DATA || !OdbcOk(SQLRowCount(m_stmt->get(), &count)) || count < 0)
      count = 0;
    if (AutoValue* affected = OutArg(args, argc, 0))
      affected->SetI4(int32_t(count));
    SQLSMALLINT columns = 0;
    // Without result columns the statement stays in m_stmt, so a repeated INSERT is prepared only
    // once.
    if (rc == SQL_NO_DATA || !OdbcOk(SQLNumResultCols(m_stmt->get(), &columns)) || columns == 0)
      return AR_OK;
    // A statement with rows hands its handle to the record set; the next
    // Execute prepares afresh.
    AdoRecordset* rs = new AdoRecordset;
    int32_t hr = rs->Attach(m_connection, m_stmt);
    // If the command kept its share, the next Execute would close the cursor from which the record
    // set is still reading.
    m_stmt.reset();
    if (hr == AR_OK)
      PutObject(result, rs);
    rs->Release();
    return hr;
  }

  Held<AdoConnection> m_connection;
  std::u16string m_text;
  std::shared_ptr<OdbcStatement> m_stmt;
  OdbcParameters m_params;
};

}  // namespace

AutoObject* NewCommand() { return new AdoCommand; }

}  // namespace plat::ado
