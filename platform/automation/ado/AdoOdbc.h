// The ODBC side of the data-access classes: the process's environment
// handle, statement handles that free themselves, diagnostics as text,
// values read in bounded chunks, and values bound as parameters.
//
// unixODBC's SQLWCHAR is 16 bits wide, the unit of automation strings, so
// text crosses in both directions without conversion.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/AutoValue.h"
#include "platform/automation/ado/AdoClasses.h"

namespace plat::ado {

// The environment handle (ODBC 3), made on first use; null when unixODBC
// refuses one.
SQLHENV OdbcEnvironment();

// The data sources that unixODBC knows (user and system), in its order:
// their names and the drivers' descriptions.
std::vector<DataSourceEntry> OdbcDataSources();

// "[SQLSTATE] message" of the handle's first diagnostic record, the messages
// of later records appended; what (the failing step) when there is none.
std::u16string OdbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, const char16_t* what);
// The SQLSTATE of the first record, empty when there is none.
std::string OdbcSqlState(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool OdbcOk(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

inline const SQLWCHAR* W(const std::u16string& s) { return reinterpret_cast<const SQLWCHAR*>(s.c_str()); }
inline SQLWCHAR* WMut(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// A statement handle freed with its owner.
class OdbcStatement {
public:
  OdbcStatement() = default;
  ~OdbcStatement() { Free(); }
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // False with the connection's diagnostic in *error.
  bool Allocate(SQLHDBC dbc, std::u16string* error);
  void Free();
  SQLHSTMT get() const { return m_stmt; }
  std::u16string Diagnostic(const char16_t* what) const { return OdbcDiagnostic(SQL_HANDLE_STMT, m_stmt, what); }

private:
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// A result column as described by the driver.
struct OdbcColumn {
  std::u16string name;
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
  std::u16string baseTable;
  std::u16string baseColumn;
  bool autoIncrement = false;
};

// Describes every result column of an executed statement.
bool DescribeColumns(SQLHSTMT stmt, std::vector<OdbcColumn>* columns, std::u16string* error);

// Reads the column of the current row as an automation value (text as
// AV_BSTR, byte data as an AV_UI1 array, NULL as AV_NULL). Long values come
// in chunks; a value larger than MaxValueBytes fails.
constexpr size_t MaxValueBytes = size_t(256) << 20;
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT sqlType, AutoValue* out, std::u16string* error);

// Reads a text column of a catalog result (SQLTables, SQLColumns, ...);
// empty for NULL.
std::u16string ReadText(SQLHSTMT stmt, SQLUSMALLINT column);
int64_t ReadInt(SQLHSTMT stmt, SQLUSMALLINT column, int64_t ifNull = 0);

// The ADO type number of an SQL type, and back (the SQL types to try in
// order, best first, for creating a column).
int32_t AdoTypeFromSql(SQLSMALLINT sqlType);
std::vector<SQLSMALLINT> SqlTypesForAdo(int32_t adoType);

// Automation dates are days since 30 December 1899.
double OleDateFromTimestamp(const SQL_TIMESTAMP_STRUCT& ts);
bool TimestampFromOleDate(double date, SQL_TIMESTAMP_STRUCT* ts);

// Parameters: values bound for one execution; the storage lives as long as
// the set.
class OdbcParameters {
public:
  // Binds the values as parameters 1..n of the prepared statement.
  bool Bind(SQLHSTMT stmt, const std::vector<AutoValue>& values, std::u16string* error);

private:
  struct Slot {
    std::vector<uint8_t> bytes;
    SQLLEN indicator = 0;
  };
  std::vector<Slot> m_slots;
};

}  // namespace plat::ado
