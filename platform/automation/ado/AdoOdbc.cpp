// ODBC handles, diagnostics, values and parameters for the data-access classes.
#include "platform/automation/ado/AdoOdbc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/automation/ado/AdoClasses.h"
#include "platform/automation/ado/AdoSupport.h"
#include "platform/kernel/SharedLibrary.h"

namespace plat::ado {

namespace {

// Carries values between ODBC and the automation value type, in both directions, for the
// data-access classes. A result set goes through DescribeColumns and then, row by row, through
// ReadColumn, which picks a C type from the column's SQL type and leaves an AutoValue;
// OdbcParameters goes the other way and keeps the buffers ODBC reads when the statement runs.
// Failures come back as false with text from OdbcDiagnostic, which has to be asked before another
// call on the same handle replaces its records. One ODBC environment, made on first use, is shared
// by the whole process. Two tables translate between SQL and ADO type numbers.
constexpr SQLLEN ChunkBytes = 8192;  // one SQLGetData call reads at most this much

// SQL_SUCCESS_WITH_INFO can carry other warnings, so only state 01004 (data truncated) counts as
// more to come. The state is read from the handle's first diagnostic record, so this must follow
// SQLGetData directly.
bool IsTruncated(SQLRETURN rc, SQLHSTMT stmt) {
  return rc == SQL_SUCCESS_WITH_INFO && OdbcSqlState(SQL_HANDLE_STMT, stmt) == "01004";
}

// Reads the whole value of a column in chunks: text as UTF-16 units (wide)
// or bytes. *isNull for SQL NULL.
bool ReadChunks(SQLHSTMT stmt, SQLUSMALLINT column, bool wide, std::vector<uint8_t>* bytes, bool* isNull,
                std::u16string* error) {
  // The output is emptied first, so a value of no length and SQL NULL both leave no bytes; only
  // *isNull tells them apart.
  bytes->clear();
  *isNull = false;
  uint8_t buffer[ChunkBytes + 2];
  SQLSMALLINT cType = wide ? SQL_C_WCHAR : SQL_C_BINARY;
  // For wide text the driver spends the last two bytes of the buffer on a terminator, so a full
  // chunk brings 8190 bytes of text; a full binary chunk brings all 8192.
  const SQLLEN terminator = wide ? 2 : 0;
  // Repeated SQLGetData calls on one column each continue where the last one stopped. SQL_NO_DATA
  // therefore means the value was already handed over whole, and is a normal end.
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, ChunkBytes, &indicator);
    if (rc == SQL_NO_DATA)
      return true;
    if (!OdbcOk(rc)) {
      *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, u"SQLGetData");
      return false;
    }
    if (indicator == SQL_NULL_DATA) {
      *isNull = true;
      return true;
    }
    SQLLEN got;
    bool more = IsTruncated(rc, stmt);
    // On truncation the indicator gives what was left before this call, or SQL_NO_TOTAL, not what
    // landed in the buffer, so the count comes from the buffer size instead.
    if (more)
      got = ChunkBytes - terminator;
    else
      got = (indicator == SQL_NO_TOTAL || indicator > ChunkBytes - terminator) ? ChunkBytes - terminator : indicator;
    // Keeps the count even, so a UTF-16 unit is never split between two chunks.
    if (wide)
      got &= ~SQLLEN(1);
    // Checked before the bytes are added, so the vector never grows past MaxValueBytes however
    // long the column is.
    if (bytes->size() + size_t(got) > MaxValueBytes) {
      *error = u"A value is larger than the data-access classes accept.";
      return false;
    }
    bytes->insert(bytes->end(), buffer, buffer + got);
    if (!more)
      return true;
  }
}

// Days from 1970-01-01 to a Gregorian date, negative before it. Years are counted from March,
// which puts the leap day at the end of the year, and grouped in 400-year eras of 146097 days. For
// 1899-12-30: era 4, year of era 299, day of year 304, day of era 109511, so 584388 + 109511 -
// 719468 = -25569.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down; the year of
  // era then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and eras. The divisions in yoe
// take out the leap days, so that the last day of a 4-, 100- or 400-year cycle does not spill into
// the next year.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp is the month counted from March as 0. Day of year 304 gives mp = 1522 / 153 = 9, then day
  // 304 - 275 + 1 = 30 and month 12.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// Day 0 of an automation date, as a count from 1970-01-01: -25569. Both date conversions below
// shift by it.
const int64_t OleEpochDays = DaysFromCivil(1899, 12, 30);

// Decimal text ("-12.50") to the 96-bit decimal; false when it does not fit.
bool ParseDecimal(const std::string& text, AutoDecimal* out) {
  // The digits are gathered as one whole number and the point only sets the scale: "-12.50"
  // becomes 1250 with scale 2 and the negative flag. An exponent, a trailing blank or text without
  // a digit gives false, and ReadColumn then falls back to a double.
  unsigned __int128 value = 0;
  const unsigned __int128 limit = (unsigned __int128)1 << 96;
  int scale = 0;
  bool negative = false, dot = false, digits = false;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9')
      return false;
    digits = true;
    // value is below 2^96 here, so ten times it plus a digit stays below 2^100 and cannot overflow
    // 128 bits.
    unsigned __int128 next = value * 10 + unsigned(c - '0');
    // A decimal holds 96 bits and at most 28 fraction digits. Excess fraction digits are cut off,
    // not rounded, and the rest of the text is not looked at.
    if (next >= limit || (dot && scale >= 28)) {
      if (!dot)
        return false;  // the integer part alone does not fit
      break;           // further fraction digits are beyond the precision
    }
    value = next;
    if (dot)
      ++scale;
  }
  if (!digits)
    return false;
  out->scale = uint8_t(scale);
  // Zero never carries a sign, so "-0.00" is stored as plain zero.
  out->negative = negative && value != 0;
  out->hi32 = uint32_t(value >> 64);
  out->lo64 = uint64_t(value);
  return true;
}

std::string FormatDecimal(const AutoDecimal& d) {
  unsigned __int128 v = ((unsigned __int128)d.hi32 << 64) | d.lo64;
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  // Pads with zeros until at least one digit stands before the point: 5 with scale 2 goes from "5"
  // to "005" and then to "0.05".
  while (digits.size() <= d.scale)
    digits.insert(digits.begin(), '0');
  if (d.scale)
    digits.insert(digits.size() - d.scale, ".");
  if (d.negative)
    digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

SQLHENV OdbcEnvironment() {
  // The initializer runs once, even when threads arrive together, and its result is kept. A
  // failure is kept too: if the library cannot be loaded, later calls return null without another
  // try.
  static SQLHENV env = [] {
    SQLHENV h = SQL_NULL_HENV;
    // unixODBC is loaded with the first connection or list of sources.
    if (!plat::LoadSharedLibrary(plat::SharedLibrary::Odbc))
      return SQLHENV(SQL_NULL_HENV);
    if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
      return SQLHENV(SQL_NULL_HENV);
    // The ODBC version must be set before a connection is allocated or the sources are listed on
    // this environment; the driver manager refuses those calls otherwise.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    return h;
  }();
  return env;
}

std::vector<DataSourceEntry> OdbcDataSources() {
  std::vector<DataSourceEntry> sources;
  SQLHENV env = OdbcEnvironment();
  // Without an environment the list is empty, which a caller cannot tell from a system that has no
  // sources.
  if (!env)
    return sources;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLWCHAR description[512] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLRETURN rc = SQLDataSourcesW(env, direction, name, SQL_MAX_DSN_LENGTH + 1, &nameLength, description, 512,
                                   &descriptionLength);
    // The end of the list and an error both stop here, and the sources found so far are returned.
    if (!OdbcOk(rc))
      break;
    sources.push_back(DataSourceEntry{std::u16string(reinterpret_cast<const char16_t*>(name)),
                                     std::u16string(reinterpret_cast<const char16_t*>(description))});
    direction = SQL_FETCH_NEXT;
  }
  return sources;
}

// Joins up to four diagnostic records, the first with its SQLSTATE in front: "[08001] first
// message; second message". With a null handle or no record the text is the name in what followed
// by " failed", so the answer always says something.
std::u16string OdbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, const char16_t* what) {
  std::u16string text;
  for (SQLSMALLINT rec = 1; rec <= 4 && handle; ++rec) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, message, 1024, &length);
    if (!OdbcOk(rc))
      break;
    std::u16string msg(reinterpret_cast<char16_t*>(message));
    while (!msg.empty() && (msg.back() == u'\n' || msg.back() == u'\r'))
      msg.pop_back();
    if (text.empty())
      text = u"[" + std::u16string(reinterpret_cast<char16_t*>(state)) + u"] " + msg;
    else
      text += u"; " + msg;
  }
  if (text.empty())
    text = std::u16string(what) + u" failed";
  return text;
}

// Only the five-character state is wanted, so the message gets a token buffer and is dropped. The
// result is empty when the handle has no record.
std::string OdbcSqlState(SQLSMALLINT handleType, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[8];
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, message, sizeof message, &length);
  if (!OdbcOk(rc))
    return std::string();
  return std::string(reinterpret_cast<char*>(state));
}

// Any statement already held is freed first, so an object owns at most one handle. The diagnostic
// is read from the connection, since on failure there is no statement to ask.
bool OdbcStatement::Allocate(SQLHDBC dbc, std::u16string* error) {
  Free();
  if (OdbcOk(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt)))
    return true;
  *error = OdbcDiagnostic(SQL_HANDLE_DBC, dbc, u"SQLAllocHandle");
  m_stmt = SQL_NULL_HSTMT;
  return false;
}

// May be called repeatedly: the handle is nulled after it is freed, so a second call does nothing.
// That matters because closing a connection frees statements whose holders may free them again.
void OdbcStatement::Free() {
  if (m_stmt != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
  m_stmt = SQL_NULL_HSTMT;
}

// Reads one text attribute of a column. A driver that does not supply it yields an empty string,
// not an error. The length passed is in bytes, and the unit held back from the zeroed buffer keeps
// the text terminated.
static std::u16string TextAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR buffer[512] = {};
  SQLSMALLINT length = 0;
  if (!OdbcOk(SQLColAttributeW(stmt, column, field, buffer, sizeof buffer - sizeof(SQLWCHAR), &length, nullptr)))
    return std::u16string();
  return std::u16string(reinterpret_cast<char16_t*>(buffer));
}

bool DescribeColumns(SQLHSTMT stmt, std::vector<OdbcColumn>* columns, std::u16string* error) {
  columns->clear();
  SQLSMALLINT count = 0;
  if (!OdbcOk(SQLNumResultCols(stmt, &count))) {
    *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, u"SQLNumResultCols");
    return false;
  }
  // A statement that returns no rows, such as an UPDATE, has a count of 0 and succeeds with an
  // empty list.
  columns->resize(size_t(count < 0 ? 0 : count));
  // ODBC numbers columns from 1, the vector from 0. If a column fails, the vector keeps its full
  // size with the later entries unfilled, so it is of use only when true is returned.
  for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columns->size()); ++i) {
    OdbcColumn& c = (*columns)[i - 1];
    SQLWCHAR name[512] = {};
    SQLSMALLINT nameLength = 0;
    if (!OdbcOk(SQLDescribeColW(stmt, i, name, 512, &nameLength, &c.sqlType, &c.size, &c.digits, &c.nullable))) {
      *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, u"SQLDescribeCol");
      return false;
    }
    c.name = reinterpret_cast<char16_t*>(name);
    c.baseTable = TextAttribute(stmt, i, SQL_DESC_BASE_TABLE_NAME);
    c.baseColumn = TextAttribute(stmt, i, SQL_DESC_BASE_COLUMN_NAME);
    SQLLEN autoUnique = 0;
    if (OdbcOk(SQLColAttributeW(stmt, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique)))
      c.autoIncrement = autoUnique == SQL_TRUE;
  }
  return true;
}

// Reads one column of the current row into *out. The binary and text cases return by themselves;
// the others break out with rc and indicator set and share the error and NULL handling at the end.
// SQLGetData uses a value up as it reads, so call this once per column and row and keep the
// result.
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT sqlType, AutoValue* out, std::u16string* error) {
  SQLLEN indicator = 0;
  SQLRETURN rc = SQL_SUCCESS;
  switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_TINYINT: {
      SQLINTEGER v = 0;
      rc = SQLGetData(stmt, column, SQL_C_SLONG, &v, 0, &indicator);
      if (OdbcOk(rc) && indicator != SQL_NULL_DATA)
        out->SetI4(v);
      break;
    }
    case SQL_BIGINT: {
      SQLBIGINT v = 0;
      rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &v, 0, &indicator);
      if (OdbcOk(rc) && indicator != SQL_NULL_DATA)
        out->SetI8(v);
      break;
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      SQLDOUBLE v = 0;
      rc = SQLGetData(stmt, column, SQL_C_DOUBLE, &v, 0, &indicator);
      if (OdbcOk(rc) && indicator != SQL_NULL_DATA)
        out->SetR8(v);
      break;
    }
    case SQL_BIT: {
      // Read as the text the column holds, since a driver's own conversion
      // to a bit can lose a truth: SQLite's made the -1 a truth column holds
      // false. A number is true unless it is zero; a word by its first letter;
      // a bit handed over as its one raw byte (MariaDB's BIT) by that byte.
      char text[64] = {};
      rc = SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &indicator);
      // An indicator of 1 means one byte came back. The digits "0" and "1" are bytes 48 and 49, so
      // only a raw bit matches here; digits go on to the text branch.
      if (OdbcOk(rc) && indicator == 1 && (text[0] == 0 || text[0] == 1)) {
        out->SetBool(text[0] != 0);
      } else if (OdbcOk(rc) && indicator != SQL_NULL_DATA) {
        const char* p = text;
        while (*p == ' ' || *p == '\t')
          ++p;
        char* end = nullptr;
        const double number = std::strtod(p, &end);
        // strtod also accepts words such as "inf" and "nan", so the first character must look like
        // a number as well. "-1" is then true, "0.0" false, "True" true by its T.
        const bool numeric = end != p && (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9'));
        // strchr finds the terminator too, so the *p != 0 test is what makes blank text false.
        out->SetBool(numeric ? number != 0 : std::strchr("TtYy", *p) != nullptr && *p != 0);
      }
      break;
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
      // A time alone becomes a fraction of a day on day 0: 18:00:00 gives 64800 / 86400 = 0.75.
      SQL_TIME_STRUCT t = {};
      rc = SQLGetData(stmt, column, SQL_C_TYPE_TIME, &t, 0, &indicator);
      if (OdbcOk(rc) && indicator != SQL_NULL_DATA)
        out->SetDate((t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0);
      break;
    }
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts = {};
      rc = SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &ts, 0, &indicator);
      if (OdbcOk(rc) && indicator != SQL_NULL_DATA)
        out->SetDate(OleDateFromTimestamp(ts));
      break;
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
      // Fetched as text so that exact digits survive; a double would round a value such as 0.1.
      // Only a number the decimal cannot take ends up as a double.
      char text[160] = {};
      rc = SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &indicator);
      if (OdbcOk(rc) && indicator != SQL_NULL_DATA) {
        AutoDecimal d;
        if (ParseDecimal(text, &d))
          out->SetDecimal(d);
        else
          out->SetR8(std::strtod(text, nullptr));
      }
      break;
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
      std::vector<uint8_t> bytes;
      bool isNull = false;
      if (!ReadChunks(stmt, column, false, &bytes, &isNull, error))
        return false;
      if (isNull) {
        out->SetNull();
        return true;
      }
      // An empty binary value becomes an array of no elements, which stays distinct from the NULL
      // set above.
      AutoBound bound{uint32_t(bytes.size()), 0};
      AutoArray* array = AutoArray::Create(AV_UI1, 1, &bound);
      if (!array) {
        *error = u"Out of memory for a byte value.";
        return false;
      }
      AutoValue byte;
      for (int32_t i = 0; i < int32_t(bytes.size()); ++i) {
        byte.SetUI1(bytes[size_t(i)]);
        array->PutElement(&i, byte);
      }
      out->SetArray(array);
      return true;
    }
    default: {  // text, and anything else read as text
      // Most values fit one chunk: read straight into the string.
      SQLWCHAR first[512];
      SQLLEN length = 0;
      rc = SQLGetData(stmt, column, SQL_C_WCHAR, first, sizeof first, &length);
      if (rc == SQL_NO_DATA) {
        out->SetBstr(u"", 0);
        return true;
      }
      if (!OdbcOk(rc)) {
        *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, u"SQLGetData");
        return false;
      }
      if (length == SQL_NULL_DATA) {
        out->SetNull();
        return true;
      }
      // length counts bytes without the terminator, so up to 1022 bytes (511 units) are complete
      // in this one read, with no second call and no vector.
      if (rc == SQL_SUCCESS && length >= 0 && length < SQLLEN(sizeof first)) {
        out->SetBstr(reinterpret_cast<const char16_t*>(first), uint32_t(length / 2));
        return true;
      }
      // A long value: what came so far, then the rest in chunks.
      std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(first),
                                 reinterpret_cast<uint8_t*>(first) + sizeof first - sizeof(SQLWCHAR));
      // The first read delivered 511 units and a terminator, which is left out of bytes.
      // ReadChunks carries on from there: a value of 600 units adds 89 more.
      std::vector<uint8_t> rest;
      bool isNull = false;
      if (!ReadChunks(stmt, column, true, &rest, &isNull, error))
        return false;
      // ReadChunks limits only its own part, so the sum with the first piece is checked again.
      if (bytes.size() + rest.size() > MaxValueBytes) {
        *error = u"A value is larger than the data-access classes accept.";
        return false;
      }
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      out->SetBstr(reinterpret_cast<const char16_t*>(bytes.data()), uint32_t(bytes.size() / 2));
      return true;
    }
  }
  if (!OdbcOk(rc)) {
    *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, u"SQLGetData");
    return false;
  }
  // The cases that break out leave *out untouched for SQL NULL, so it is set here for all of them.
  if (indicator == SQL_NULL_DATA)
    out->SetNull();
  return true;
}

// Asking for SQL_WVARCHAR sends any column through the text case, whatever its real type. A read
// that fails returns an empty string and its message is dropped.
std::u16string ReadText(SQLHSTMT stmt, SQLUSMALLINT column) {
  AutoValue v;
  std::u16string error, text;
  if (ReadColumn(stmt, column, SQL_WVARCHAR, &v, &error))
    ToText(v, &text);
  return text;
}

// A failed read and SQL NULL both give ifNull, so pick a value the column cannot hold if the
// difference matters.
int64_t ReadInt(SQLHSTMT stmt, SQLUSMALLINT column, int64_t ifNull) {
  SQLBIGINT v = 0;
  SQLLEN indicator = 0;
  if (!OdbcOk(SQLGetData(stmt, column, SQL_C_SBIGINT, &v, 0, &indicator)) || indicator == SQL_NULL_DATA)
    return ifNull;
  return v;
}

// Several SQL types share one number, such as SQL_FLOAT and SQL_DOUBLE, so the mapping cannot
// simply be reversed. 0 means the type has no entry.
int32_t AdoTypeFromSql(SQLSMALLINT t) {
  switch (t) {
    case SQL_CHAR: return 129;
    case SQL_VARCHAR: return 200;
    case SQL_LONGVARCHAR: return 201;
    case SQL_WCHAR: return 130;
    case SQL_WVARCHAR: return 202;
    case SQL_WLONGVARCHAR: return 203;
    case SQL_SMALLINT: return 2;
    case SQL_INTEGER: return 3;
    case SQL_TINYINT: return 16;
    case SQL_BIGINT: return 20;
    case SQL_REAL: return 4;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 5;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return 131;
    case SQL_TYPE_DATE:
    case SQL_DATE: return 133;
    case SQL_TYPE_TIME:
    case SQL_TIME: return 134;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return 135;
    case SQL_BIT: return 11;
    case SQL_BINARY: return 128;
    case SQL_VARBINARY: return 204;
    case SQL_LONGVARBINARY: return 205;
    case SQL_GUID: return 72;
    default: return 0;
  }
}

// Lists the SQL types that may stand for an ADO type; the order is part of the answer and later
// entries are substitutes. An unknown number gives an empty list. AdoTypesReadBackFor builds on
// this table, so a change here changes its answer too.
std::vector<SQLSMALLINT> SqlTypesForAdo(int32_t adoType) {
  switch (adoType) {
    case 2: return {SQL_SMALLINT, SQL_INTEGER};
    case 3: return {SQL_INTEGER};
    case 16: return {SQL_TINYINT, SQL_SMALLINT, SQL_INTEGER};
    case 17: return {SQL_SMALLINT, SQL_INTEGER};
    case 18: return {SQL_INTEGER};
    case 19: return {SQL_BIGINT, SQL_NUMERIC};
    case 20: return {SQL_BIGINT, SQL_NUMERIC};
    case 21: return {SQL_NUMERIC, SQL_DECIMAL, SQL_BIGINT};
    case 4: return {SQL_REAL, SQL_FLOAT, SQL_DOUBLE};
    case 5: return {SQL_DOUBLE, SQL_FLOAT};
    case 6:
    case 14:
    case 131:
    case 139: return {SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE};  // SQLite's driver lists no exact numeric type
    case 7:
    case 64:
    case 135: return {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP};
    case 133: return {SQL_TYPE_DATE, SQL_TYPE_TIMESTAMP};
    case 134: return {SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP};
    case 11: return {SQL_BIT, SQL_SMALLINT};
    case 72: return {SQL_GUID, SQL_CHAR};
    case 129: return {SQL_CHAR, SQL_VARCHAR};
    case 200: return {SQL_VARCHAR, SQL_LONGVARCHAR};
    case 201: return {SQL_LONGVARCHAR, SQL_VARCHAR};
    case 8:
    case 130: return {SQL_WCHAR, SQL_CHAR, SQL_WVARCHAR, SQL_VARCHAR};
    case 202: return {SQL_WVARCHAR, SQL_VARCHAR, SQL_WLONGVARCHAR, SQL_LONGVARCHAR};
    case 203: return {SQL_WLONGVARCHAR, SQL_LONGVARCHAR};
    case 128: return {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY};
    case 204: return {SQL_VARBINARY, SQL_LONGVARBINARY};
    case 205: return {SQL_LONGVARBINARY, SQL_VARBINARY};
    case 0: return {SQL_LONGVARCHAR, SQL_VARCHAR};  // values of no fixed kind are kept as text
    default: return {};
  }
}

// The whole part counts days from 1899-12-30 and the fraction is the time of day without a sign of
// its own. 1899-12-29 06:00 is day -1 with 0.25, written as -1.25, not -0.75.
double OleDateFromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  // A month or day of 0 is taken as 1, which keeps the day arithmetic within its range.
  int64_t days = DaysFromCivil(ts.year, ts.month ? ts.month : 1, ts.day ? ts.day : 1) - OleEpochDays;
  double fraction = (ts.hour * 3600.0 + ts.minute * 60.0 + ts.second + ts.fraction / 1e9) / 86400.0;
  // Before the epoch the time of day still counts forward from midnight.
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

bool TimestampFromOleDate(double date, SQL_TIMESTAMP_STRUCT* ts) {
  // Rejects NaN and infinities, which have no integer value, and limits the date to about 8200
  // years either side of the epoch, so the year fits the 16-bit field.
  if (!std::isfinite(date) || std::fabs(date) > 3.0e6)
    return false;
  double whole = std::trunc(date);
  // The fraction is taken without its sign, matching OleDateFromTimestamp: -1.25 splits into day
  // -1 and 0.25, which is 06:00.
  double fraction = std::fabs(date - whole);
  // Rounded to the nearest second, because a double seldom holds a time of day exactly; the
  // timestamp's own fraction stays 0.
  int64_t seconds = int64_t(std::llround(fraction * 86400.0));
  int64_t days = int64_t(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date >= 0 ? 1 : -1;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days + OleEpochDays, &y, &m, &d);
  *ts = {};
  ts->year = SQLSMALLINT(y);
  ts->month = SQLUSMALLINT(m);
  ts->day = SQLUSMALLINT(d);
  ts->hour = SQLUSMALLINT(seconds / 3600);
  ts->minute = SQLUSMALLINT(seconds / 60 % 60);
  ts->second = SQLUSMALLINT(seconds % 60);
  return true;
}

// Binds values[0] to the first marker, values[1] to the second and so on. ODBC keeps only the
// addresses and reads them when the statement executes, so this object must live, and not be bound
// again, until then. After a false return some markers may already be bound, so the statement
// should not be run.
bool OdbcParameters::Bind(SQLHSTMT stmt, const std::vector<AutoValue>& values, std::u16string* error) {
  m_slots.clear();
  m_slots.resize(values.size());  // never grows after this: bound addresses stay put
  for (size_t i = 0; i < values.size(); ++i) {
    const AutoValue& v = values[i];
    Slot& slot = m_slots[i];
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
    SQLULEN columnSize = 1;
    // Copies the bytes into the slot, because the locals they come from are gone by the time the
    // statement runs. The indicator becomes the byte count; cases that add a terminator correct it
    // or add it afterwards.
    auto store = [&slot](const void* p, size_t n) {
      slot.bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
      slot.indicator = SQLLEN(n);
    };
    std::u16string text;
    int64_t n;
    switch (v.Type()) {
      case AV_EMPTY:
      case AV_NULL:
        // One placeholder byte gives the driver a valid address; the indicator alone makes the
        // value NULL.
        slot.bytes.assign(1, 0);
        slot.indicator = SQL_NULL_DATA;
        break;
      case AV_BSTR:
      case AV_LPWSTR:
      case AV_LPSTR:
        ToText(v, &text);
        store(text.data(), text.size() * 2);
        // Two zero bytes terminate the text but are not counted in the indicator, so embedded
        // zeros survive and the terminator is not sent.
        slot.bytes.push_back(0);
        slot.bytes.push_back(0);
        cType = SQL_C_WCHAR;
        sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        columnSize = text.empty() ? 1 : text.size();
        break;
      case AV_BOOL: {
        // The raw value of a true Boolean may be any nonzero number, while SQL_C_BIT takes 0 or 1.
        unsigned char b = v.BoolRaw() ? 1 : 0;
        store(&b, 1);
        cType = SQL_C_BIT;
        sqlType = SQL_BIT;
        break;
      }
      case AV_I1:
      case AV_UI1:
      case AV_I2:
      case AV_UI2:
      case AV_I4:
      case AV_INT: {
        ToInt(v, &n);
        SQLINTEGER x = SQLINTEGER(n);
        store(&x, sizeof x);
        cType = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        columnSize = 10;
        break;
      }
      case AV_UI8:
        if (v.UI8() > uint64_t(INT64_MAX)) {
          // Beyond a signed 64-bit integer: its decimal digits, as a numeric.
          std::string t = std::to_string(v.UI8());
          store(t.c_str(), t.size() + 1);
          // store counted the terminator as well, so the length is set back to the digits alone.
          slot.indicator = SQLLEN(t.size());
          sqlType = SQL_NUMERIC;
          columnSize = 20;
          break;
        }
        [[fallthrough]];
      // Unsigned 32-bit values go as 64-bit integers, since those above 2147483647 would turn
      // negative as SQL_C_SLONG.
      case AV_UI4:
      case AV_UINT:
      case AV_I8: {
        ToInt(v, &n);
        SQLBIGINT x = n;
        store(&x, sizeof x);
        cType = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        columnSize = 19;
        break;
      }
      case AV_R4:
      case AV_R8: {
        double d = 0;
        v.ToDouble(&d);
        store(&d, sizeof d);
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        columnSize = 15;
        break;
      }
      case AV_CY:
      case AV_DECIMAL: {
        AutoDecimal d;
        if (v.Type() == AV_CY) {
          // Currency is an integer in ten-thousandths, hence scale 4: -12500 is sent as "-1.2500".
          int64_t cy = v.Cy();
          d.scale = 4;
          d.negative = cy < 0;
          // Negating as unsigned avoids the overflow that the smallest 64-bit value would cause as
          // a signed one.
          d.lo64 = cy < 0 ? uint64_t(0) - uint64_t(cy) : uint64_t(cy);
        } else {
          d = v.Decimal();
        }
        std::string t = FormatDecimal(d);
        store(t.c_str(), t.size() + 1);
        slot.indicator = SQLLEN(t.size());
        sqlType = SQL_NUMERIC;
        columnSize = 38;
        digits = d.scale;
        break;
      }
      case AV_DATE: {
        SQL_TIMESTAMP_STRUCT ts;
        if (!TimestampFromOleDate(v.Date(), &ts)) {
          *error = u"Parameter " + Widen(std::to_string(i + 1)) + u" holds a date out of range.";
          return false;
        }
        store(&ts, sizeof ts);
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        // 19 is the length of "yyyy-mm-dd hh:mm:ss"; no fraction digits are declared, as the
        // conversion yields whole seconds.
        columnSize = 19;
        break;
      }
      case AV_BLOB:
        store(v.Blob().data, v.Blob().size);
        // No bytes are still bytes: drivers take a null buffer for a missing value.
        if (slot.bytes.empty())
          slot.bytes.push_back(0);
        cType = SQL_C_BINARY;
        sqlType = SQL_LONGVARBINARY;
        columnSize = v.Blob().size ? v.Blob().size : 1;
        break;
      case AV_ARRAY | AV_UI1: {
        AutoArray* a = v.Array();
        slot.bytes.clear();
        AutoValue byte;
        for (int32_t k = 0; a && size_t(k) < a->ElementCount(); ++k) {
          a->GetElement(&k, &byte);
          slot.bytes.push_back(byte.UI1());
        }
        // The length is taken before the filler byte is added, so an empty array is sent as zero
        // bytes and not as one.
        slot.indicator = SQLLEN(slot.bytes.size());
        if (slot.bytes.empty())
          slot.bytes.push_back(0);
        cType = SQL_C_BINARY;
        sqlType = SQL_LONGVARBINARY;
        columnSize = slot.indicator ? SQLULEN(slot.indicator) : 1;
        break;
      }
      default:
        *error = u"Parameter " + Widen(std::to_string(i + 1)) + u" holds a value of kind " +
                 Widen(std::to_string(v.Type())) + u", which cannot be bound.";
        return false;
    }
    // The addresses are taken only now, after the slot's bytes have reached their final size; a
    // push_back after this point could move the buffer away from the driver.
    SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, columnSize, digits,
                                    slot.bytes.data(), SQLLEN(slot.bytes.size()), &slot.indicator);
    if (!OdbcOk(rc)) {
      *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, u"SQLBindParameter");
      return false;
    }
  }
  return true;
}

}  // namespace plat::ado

namespace plat {

// The ADO types a column may report once it is created for adoType, starting with adoType itself.
// Type 6 maps to SQL_NUMERIC, SQL_DECIMAL and SQL_DOUBLE, which read back as 131, 131 and 5, so
// the answer is 6, 131, 5. An unknown type yields only itself.
std::vector<int32_t> AdoTypesReadBackFor(int32_t adoType) {
  std::vector<int32_t> types{adoType};
  for (SQLSMALLINT sqlType : ado::SqlTypesForAdo(adoType)) {
    int32_t t = ado::AdoTypeFromSql(sqlType);
    if (t && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  return types;
}

}  // namespace plat
