// The data-access objects as C++ classes, for the files that implement them.
// Each answers its members by name through Invoke; see AdoClasses.h.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/ado/AdoOdbc.h"
#include "platform/automation/ado/AdoSupport.h"

namespace plat::ado {

// Named values shared by an object and the Properties collection it hands out.
using PropertyBag = std::shared_ptr<std::vector<std::pair<std::u16string, AutoValue>>>;
PropertyBag NewBag();
AutoValue* BagFind(const PropertyBag& bag, const char16_t* name);
void BagSet(const PropertyBag& bag, const char16_t* name, const AutoValue& value);
// "Properties": Count, Item(name or index) -> Property (Name, Value, Type).
AutoObject* NewProperties(PropertyBag bag);

class AdoConnection;

// Connection: ConnectionString, Open, Close, Execute, OpenSchema, State,
// DefaultDatabase, Properties ("Transaction DDL", "DBMS Name", "DBMS Version").
//
// States: closed (m_dbc null) and open. Every statement of the objects made
// from a connection runs on its one ODBC connection, in autocommit mode
// unless the SQL itself begins a transaction. A statement that outlives a
// call (a record set's, a command's) is made by NewStatement: closing the
// connection frees each such statement still held before the connection's
// handle goes, so none is used or freed after the handle it was made on (its
// holder then finds it empty).
class AdoConnection : public AdoObject {
public:
  AdoConnection() = default;
  ~AdoConnection() override;
  const char16_t* ClassName() const override { return u"ADODB.Connection"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;

  bool IsOpen() const { return m_dbc != SQL_NULL_HDBC; }
  SQLHDBC Dbc() const { return m_dbc; }
  const std::u16string& DbmsName() const { return m_dbms; }
  bool IsSQLite() const;
  bool IsPostgreSQL() const;
  bool IsMySQL() const;
  // The database the connection works in (SQL_DATABASE_NAME); empty when closed.
  std::u16string CurrentDatabase() const;

  int32_t OpenLink(const std::u16string& link);
  void Close();
  // A statement on the open connection; null with the diagnostic in *error.
  std::shared_ptr<OdbcStatement> NewStatement(std::u16string* error);
  // Runs one statement; *rows gets SQLRowCount (0 when nothing matched).
  bool Run(const std::u16string& sql, int64_t* rows, std::u16string* error);
  // Quotes an identifier with the driver's quote character, doubled inside.
  std::u16string Quote(const std::u16string& name) const;
  // The type name (with its creation parameters) the driver gives an SQL type.
  bool TypeName(SQLSMALLINT sqlType, std::u16string* name, std::u16string* params);

private:
  SQLHDBC m_dbc = SQL_NULL_HDBC;
  std::vector<std::weak_ptr<OdbcStatement>> m_statements;  // made by NewStatement
  std::u16string m_connectionString;
  std::u16string m_dbms;
  std::u16string m_quote = u"\"";
  PropertyBag m_properties = NewBag();
  std::map<SQLSMALLINT, std::pair<std::u16string, std::u16string>> m_types;
  bool m_typesMissing = false;
};

// Recordset: ActiveConnection, CursorLocation, Open, Close, EOF, BOF, State,
// MoveNext, Fields, Properties ("UNIQUE ROWS").
//
// Forward only: the current row's values are read whole when the row is
// fetched, so fields may be read in any order and more than once.
class AdoRecordset : public AdoObject {
public:
  const char16_t* ClassName() const override { return u"ADODB.Recordset"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) override;

  // Takes an executed statement; reads its columns and its first row.
  int32_t Attach(Held<AdoConnection> connection, std::shared_ptr<OdbcStatement> stmt);
  int32_t OpenSql(const std::u16string& sql);
  int32_t MoveNext();
  void Close();
  void RenameColumn(size_t i, const std::u16string& name) {
    if (i < m_columns.size())
      m_columns[i].name = name;
  }

  bool IsOpen() const { return m_open; }
  bool AtEnd() const { return m_eof; }
  const std::vector<OdbcColumn>& Columns() const { return m_columns; }
  const std::vector<AutoValue>& Row() const { return m_row; }
  Held<AdoConnection> Connection() const { return m_connection; }

private:
  int32_t Fetch();

  Held<AdoConnection> m_connection;
  std::shared_ptr<OdbcStatement> m_stmt;
  std::vector<OdbcColumn> m_columns;
  std::vector<AutoValue> m_row;
  int32_t m_cursorLocation = adUseServer;
  bool m_open = false;
  bool m_eof = true;
  PropertyBag m_properties = NewBag();
};

// Command: ActiveConnection, CommandText, Execute(RecordsAffected,
// Parameters): "?" markers are bound from the Parameters array; the statement
// is prepared once per text and connection.
AutoObject* NewCommand();
AutoObject* NewCatalog();
// DataLinks: HWND (put), PromptNew() -> a connection with the chosen link.
AutoObject* NewDataLinks();

Held<AdoConnection> ConnectionFromValue(const AutoValue& v);

}  // namespace plat::ado
