// Providers: the drivers through which a db-Database connection reaches one
// kind of database. A connection names its provider by driver name, gets one
// new provider from the registry at each open and owns it until it closes.
//
// Everything the database layer does to a database goes through a Provider:
// opening, options, transactions, running SQL into the query-result layout,
// reading the actual schema, creating, dropping and rebuilding tables, and the
// few places where SQL text differs between databases (literals, quoting,
// IS NULL, conversion of read values, type equivalence).
//
// Query-result layout (Execute): an array whose element 0 is the header row
// (the column names as "table.column", the first at the header offset) and
// whose elements 1..n are the data rows (values from the data offset on,
// NULL as a Null value). Elements below an offset stay Uninit for the caller.
// A statement that produces no result columns leaves the result Uninit.
//
// Every operation records its failures in the calling thread's status and
// returns normally; callers test Status::IsOK() after each call. Report lines
// go to the report stream only when its CanWrite() answers true.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_Stream.h"
#include "core/DT_String.h"
#include "db/DT_DB_RowBlock.h"
#include "db/DT_DB_Schema.h"
#include "repository/DT_NodeId.h"
#include "types/DT_Macro.h"
#include "values/DT_DateTime.h"
#include "values/DT_Var.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// Option bits of a provider.
enum ProviderOption : uint32_t {
  ProviderBulkInsert = 0x1,        // synchronous writing off (SQLite)
  ProviderNoUnicodeEscapes = 0x2,  // SQL and result text cross as 8-bit text without escapes
};

class Provider : public Object {
  DT_OBJECT(Provider, Object)

public:
  // Closes any open database first; opens (and, when allowed, creates) the
  // database the properties ("Path", "Name", "DataLink") name. Macros in the
  // path expand against the application node.
  virtual void Open(Ref<NodeId> appNode, const Var& properties, bool createAllowed, OutputStream& report) = 0;
  virtual void Close() = 0;
  // options = (options & ~clear) | set
  virtual void SetOptions(uint32_t set, uint32_t clear) = 0;
  virtual uint32_t GetOptions() = 0;
  virtual void BeginTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;
  // Runs the SQL. result (may be null) is cleared and receives the rows in
  // the query-result layout. params (may be null) is an array whose values
  // are bound, in order, to the "?" markers of the text. rowPrefix (may be
  // null) is an array whose values every data row starts with below the data
  // offset (FillRowPrefix), so that a caller need not visit the rows again.
  virtual void Execute(const String& sql, Var* result, int32_t headerOffset, int32_t dataOffset, bool sqlInError,
                       const Var* params = nullptr, const Var* rowPrefix = nullptr) = 0;
  // Runs a query for a recordset: the header row (as Execute's element 0)
  // into header, the data rows packed into rows. A provider that keeps no
  // packed rows answers false without running anything, and the caller runs
  // Execute instead.
  virtual bool ExecuteRows(const String& sql, Var& header, RowBlock& rows, const Var* params) {
    (void)sql, (void)header, (void)rows, (void)params;
    return false;
  }
  // Runs a statement of one row of values, as Execute with a list of them
  // and no result: *values[i] is bound to the i-th "?" marker. The caller
  // runs the same text for row after row (a commit's inserts); types[i] is
  // the type the i-th values hold as a rule (0: none known), for which a
  // provider may choose its binding once per text. A value of another type
  // is bound as Execute binds it. A provider without such a path answers
  // false without running anything, and the caller runs Execute.
  virtual bool ExecuteRow(const String& sql, const int32_t* types, const Var* const* values, int32_t count) {
    (void)sql, (void)types, (void)values, (void)count;
    return false;
  }
  virtual int64_t GetLastInsertId() = 0;
  virtual int32_t GetChangeCount() = 0;
  virtual String& GetDriverName(String& out) = 0;
  virtual void ReadSchema(SchemaInfo& schema, OutputStream& report) = 0;
  // A number that moves whenever the schema may have changed since it was
  // last answered: a table, column or index made, altered or dropped, or a
  // rollback that may have undone such a change. Equal numbers mean the
  // schema ReadSchema gave then still holds. kUnknownSchemaStamp when the
  // provider cannot tell (the caller then reads the schema again). Records
  // nothing in the status. A provider that never sees its schema change
  // answers one number for ever.
  static constexpr int64_t kUnknownSchemaStamp = -1;
  virtual int64_t GetSchemaStamp() { return 0; }
  virtual void CreateTable(const TableInfo& table, bool recreated, OutputStream& report) = 0;
  virtual void DropTable(const TableInfo& table, OutputStream& report) = 0;
  // actual or declared may be null (a table one side lacks).
  virtual void UpdateTable(const TableInfo* actual, const TableInfo* declared, bool rebuild,
                           OutputStream& report) = 0;
  virtual String& GetPrimaryKeyIndexName(String& out, const TableInfo& table) = 0;
  virtual String& FormatDate(String& out, const DateTime& date) = 0;
  virtual String& FormatBool(String& out, bool value) = 0;
  virtual String& QuoteName(String& out, const String& name) = 0;
  // A table's name as statements write it; as it stands unless the dialect
  // needs it quoted.
  virtual String QuoteTable(const String& table) { return table; }
  virtual void ConvertValue(Var& value, int32_t type) = 0;
  // Whether the database keeps a zero character inside text; one that does
  // not (PostgreSQL) would cut the text there.
  virtual bool KeepsZeroCharacters() { return true; }
  // Whether the database holds a numeric to its column's declared precision
  // and scale (a server rounds more decimal places away); SQLite keeps the
  // digits it is given.
  virtual bool KeepsDeclaredScale() { return false; }
  virtual bool IsSameType(int32_t a, int32_t b) = 0;
  virtual void ListDatabases(std::vector<String>& out, const Var& properties) = 0;
  // The condition true when the field's column holds no value; fieldName is
  // the field's column name without its table part, columnType its declared
  // type (a dialect may count a special value of a type as no value). The
  // condition is one term: it can be joined with AND as it stands.
  virtual String& FormatIsNull(String& out, const String& fieldName, int32_t columnType) = 0;

protected:
  // Gives the elements of a data row below the data offset the values of
  // rowPrefix (may be null); elements it has no value for stay as they are.
  static void FillRowPrefix(Var& row, int32_t dataOffset, const Var* rowPrefix);
};

// --- The registry ---------------------------------------------------------------
using ProviderFactory = Ref<Provider> (*)();
// Appends an entry; called while static objects are initialised.
void RegisterProvider(const char16_t* name, ProviderFactory factory);
// Makes the registry from the registrations when it does not exist.
void EnsureProviderRegistry();
// The provider of the first entry whose name equals the driver name, ignoring
// case; null when none matches or its factory left an error in the status.
Ref<Provider> CreateProvider(const String& driver);
// Releases the registry (shutdown, right after the repository).
void FreeProviderRegistry();

// --- Statement kinds ---------------------------------------------------------------
// What running a text of SQL statements may do besides reading and changing
// rows, one bit each.
enum StatementEffect : uint32_t {
  StatementMayChangeSchema = 0x1,  // a statement that is no plain query, row change or transaction step
  StatementRollsBack = 0x2,        // a ROLLBACK, which may undo a change of the schema
};
// The effects of every statement of the text. Plain are SELECT (without
// INTO, which makes a table), WITH, VALUES, INSERT, UPDATE, DELETE and the
// words that begin or commit a transaction; quoted text and comments are
// skipped. Anything else, and text it cannot read, counts as a change.
uint32_t StatementEffects(const String& sql);

// --- Report streams ---------------------------------------------------------------
// A stream whose CanWrite() answers false: report lines are not even formatted.
class NullReportStream : public OutputStream {
public:
  int Write(const void*, int bytes) override { return bytes; }
  bool CanWrite() override { return false; }
};
NullReportStream& NoReport();

// Writes one formatted line (CR LF) when the report is open.
void ReportLine(OutputStream& report, const char16_t* format, ...);

// --- Statement templates ---------------------------------------------------------
// Fills "{name}" and "{name=format}" placeholders from the named arguments.
// Substituted values are never expanded again, so a name that holds braces
// stays as it is.
// Whether a name is one plain word (ASCII letters, digits, underscores, not
// starting with a digit), which every dialect reads without quotes unless it
// is a keyword.
bool IsPlainWord(const String& name);
String FormatNamed(const char16_t* text, std::initializer_list<MacroArg> args);
inline MacroArg NamedText(const char16_t* name, const String& value) {
  return MacroArg{name, FormatValue{FormatValue::Text, 0, 0, value.GetWChars()}};
}
inline MacroArg NamedInt(const char16_t* name, long long value) {
  return MacroArg{name, FormatValue{FormatValue::Int, value, 0, nullptr}};
}
