// The SQLite provider: database files of the embedded SQLite 3 engine,
// registered as "DTSQL" and "KVSQL" (both report "DTSQL").
//
// Text crosses to the engine as UTF-8, statement text and bound values
// alike, so a value a statement names and the same value bound by a commit
// are the same bytes in the file. Reading takes UTF-8, widens each byte that
// is not UTF-8 as Latin-1, and decodes the escape notation of files written
// before ("\u" and four hex digits, low byte first: U+4E2D was "\u2d4e"). The
// notation stays for the two texts UTF-8 cannot carry back exactly: an
// unpaired surrogate, and a backslash followed by "u" and four hex digits
// (written "\u5c00u..."); a backslash followed by anything else is itself.
// With the no-Unicode-escapes option text is plain UTF-8 both ways.
//
// A file written in the old form (Latin-1 bytes, escapes for characters
// beyond Latin-1), told at open by its names or else by the text its rows
// hold, keeps getting its text in that form, statements and bound values
// alike: the application's own SQL finds the rows stored before, and no
// column gets a second encoding. Nothing stored is converted.
//
// Transactions nest: only the outermost begin and end reach the engine. An
// inner rollback makes the whole transaction rollback-only: the outer commit
// then rolls back and reports it, so a half-done unit of work never commits.
//
// Prepared statements are kept by text until Close, so a statement run again
// (a bulk insert, the same lookup) is not compiled again.
#pragma once

#include "db/DT_DB_Provider.h"

#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

class Provider_DTSQL : public Provider {
  DT_OBJECT(Provider_DTSQL, Provider)

public:
  Provider_DTSQL() = default;
  ~Provider_DTSQL() override;

  void Open(Ref<NodeId> appNode, const Var& properties, bool createAllowed, OutputStream& report) override;
  void Close() override;
  void SetOptions(uint32_t set, uint32_t clear) override;
  uint32_t GetOptions() override { return m_options; }
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void Execute(const String& sql, Var* result, int32_t headerOffset, int32_t dataOffset, bool sqlInError,
               const Var* params = nullptr, const Var* rowPrefix = nullptr) override;
  bool ExecuteRows(const String& sql, Var& header, RowBlock& rows, const Var* params) override;
  bool ExecuteRow(const String& sql, const int32_t* types, const Var* const* values, int32_t count) override;
  int64_t GetLastInsertId() override;
  int32_t GetChangeCount() override;
  String& GetDriverName(String& out) override { return out = u"DTSQL"; }
  void ReadSchema(SchemaInfo& schema, OutputStream& report) override;
  // The file's schema cookie, which the engine moves at every change of the
  // schema by any connection, joined with the count of rollbacks run here
  // (a rollback puts the cookie back, and a later change would bring the
  // same number back for another schema).
  int64_t GetSchemaStamp() override;
  void CreateTable(const TableInfo& table, bool recreated, OutputStream& report) override;
  void DropTable(const TableInfo& table, OutputStream& report) override;
  void UpdateTable(const TableInfo* actual, const TableInfo* declared, bool rebuild, OutputStream& report) override;
  String& GetPrimaryKeyIndexName(String& out, const TableInfo&) override { return out = u"PrimaryKey"; }
  String& FormatDate(String& out, const DateTime& date) override;
  String& FormatBool(String& out, bool value) override { return out = value ? u"'true'" : u"'false'"; }
  String& QuoteName(String& out, const String& name) override;
  String QuoteTable(const String& table) override;
  void ConvertValue(Var& value, int32_t type) override;
  bool IsSameType(int32_t a, int32_t b) override;
  void ListDatabases(std::vector<String>&, const Var&) override {}
  String& FormatIsNull(String& out, const String& fieldName, int32_t columnType) override;

  bool IsOpen() const { return m_db != nullptr; }
  int32_t GetTransactionDepth() const { return m_depth; }

  // The engine form of text and its reading (see above). Decoding never
  // reads past count bytes.
  static StringA EscapeUnicode(const char16_t* text, int count);
  static String UnescapeUnicode(const char* text, int count);
  // Type words of the column definitions.
  static int32_t TypeFromName(const String& word);
  static const char16_t* TypeName(int32_t type);
  // One identifier in quotes: "[name]", or "\"name\"" with '"' doubled when
  // the name holds "]". The whole text, dots included.
  static String QuoteIdentifier(const String& name);

private:
  // Statement text in engine form: UTF-8, or the old form in a file written
  // in it.
  StringA StatementToEngine(const String& text) const;
  // Whether the file was written in the old form: a table, index or column
  // name in it (statements must name it so), or else most of the rows' text
  // that shows a form.
  bool IsWrittenInOldForm();
  // The engine text of a value, into out (its storage reused).
  void ToEngine(const char16_t* text, int count, std::string& out) const;
  String FromEngine(const char* text, int count) const;
  // What the engine answered when a statement failed: its result code, on
  // which callers branch, and its message, which they only pass on.
  struct EngineError {
    int code = 0;
    StringA text;
  };
  // Runs every statement of the text; false with the engine's error.
  // Where the rows of a result go: the query-result layout (Execute), or a
  // header and packed rows (ExecuteRows).
  struct Sink {
    Var* result = nullptr;
    int32_t headerOffset = 0;
    int32_t dataOffset = 0;
    const Var* rowPrefix = nullptr;
    RowBlock* block = nullptr;
  };
  // retried: the one run again after a schema change is already spent.
  void ExecuteInto(const String& sql, const Sink& sink, bool sqlInError, const Var* params, bool retried = false);
  // Out of ExecuteInto's loop, which a commit runs once a row: a text other
  // than the last one becomes the last (its engine form made once); a failed
  // run is reported, or answers true once to run again after a schema change.
  [[gnu::noinline]] void TakeText(const String& sql, uint32_t escapes);
  [[gnu::noinline, gnu::cold]] bool Failed(const String& sql, const Sink& sink, bool sqlInError, bool retried,
                                           const EngineError& error);
  bool Run(const StringA& text, const Sink& sink, const Var* params, EngineError& error);
  // Out of Run's code for the statement it ran last (a commit's insert, row
  // after row): the statement of the text at p, kept or prepared (null for
  // blanks or a comment; false with the engine's error); and a result's
  // header and rows read into the sink, answering the last step's code.
  [[gnu::noinline]] bool FindStatement(const char* p, const char* end, bool first, sqlite3_stmt*& stmt,
                                       const char*& tail, bool& cached, EngineError& error);
  [[gnu::noinline]] int ReadResult(sqlite3_stmt* stmt, const Sink& sink, int columns, int rc);
  static void ReadCell(const RowBlock::Cell& cell, const char* text, uint32_t options, Var& out);
  static void ReadText(const char* text, int bytes, uint32_t options, Var& out);
  void PackRow(sqlite3_stmt* stmt, RowBlock& block);
  // count: the statement's parameter count.
  bool Bind(sqlite3_stmt* stmt, int count, const Var* params, int32_t& next, StringA& error);
  // One value bound to the index-th marker (from 1), its engine text kept in
  // the buffers of slot; false with the message in error.
  [[gnu::noinline]] bool BindOne(sqlite3_stmt* stmt, int index, const Var& v, size_t slot, StringA& error);
  // The engine text of a date moment in the date buffer of slot, formatted
  // there unless it holds that moment already; null for an invalid moment.
  const char* DateText(uint32_t seconds, size_t slot, int& length);
  // 8-bit text as the engine takes it in a file not in the old form: its own
  // bytes, or their escaped copy in the text buffer of slot.
  std::string_view BytesToEngine(const StringA& text, size_t slot);
  // ExecuteRow's statement: its text taken, prepared and its markers' bindings
  // chosen from their types; false when the text is not one statement of
  // count markers that gives no rows (the row then runs as Execute runs it).
  [[gnu::noinline]] bool TakeRowText(const String& sql, const int32_t* types, int32_t count);
  // The row as a list of copies of its values, run as Execute runs it.
  [[gnu::noinline]] void ExecuteRowAsList(const String& sql, const Var* const* values, int32_t count,
                                          bool retried);
  // A row's failure reported as Execute reports it (after a schema change,
  // the row run once more).
  [[gnu::noinline, gnu::cold]] void RowFailed(const String& sql, const Var* const* values, int32_t count,
                                              const EngineError& error);
  void CollectRow(sqlite3_stmt* stmt, VarArray& rows, int32_t dataOffset, const Var* rowPrefix);
  bool OpenHandle(StringA& error);
  void ClearStatementCache();
  // Runs a provider statement with text values bound; the rows into result (may be null).
  void Query(const String& sql, Var* result, std::initializer_list<String> values = {});
  void ReadColumns(TableInfo& table);
  void ReadIndexes(TableInfo& table);
  void CreateIndex(const TableInfo& table, const IndexInfo& index, OutputStream& report);
  void DropIndex(const IndexInfo& index, OutputStream& report);
  void RebuildTable(const TableInfo& actual, const TableInfo& declared, const std::vector<String>& copy,
                    OutputStream& report);

  sqlite3* m_db = nullptr;
  String m_name;
  String m_path;
  uint32_t m_options = 0;
  int32_t m_depth = 0;
  bool m_rollbackOnly = false;
  bool m_oldForm = false;  // the file's text is in the old form
  // Prepared statements by their text. Invariant: every call binds every
  // parameter of a statement before it steps, so the bindings a cached
  // statement keeps from its last call (they may point at values that are
  // gone) are never read.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> m_statements;
  // The engine text of the last statement text run: a commit runs one text
  // for many rows.
  String m_lastSql;
  StringA m_lastEngineText;
  uint32_t m_lastEngineOptions = 0;
  // Its prepared statement, when it is one statement (held by m_statements).
  sqlite3_stmt* m_lastStatement = nullptr;
  int m_lastParamCount = 0;  // its parameter count, fixed by its text
  // Whether the last statement text holds a rollback; and the rollbacks run.
  bool m_lastRollsBack = false;
  int64_t m_rollbacks = 0;
  // "PRAGMA schema_version", kept prepared (finalised with the cache).
  sqlite3_stmt* m_schemaVersion = nullptr;
  // The cookie read while a recordset's query held its read lock (reading
  // it alone takes a lock of its own, most of its cost); valid until the
  // next statement runs.
  bool m_queryCookieValid = false;
  int64_t m_queryCookie = 0;
  // Steps the cookie statement; false when it cannot be read. The caller
  // holds the handle's lock.
  bool ReadCookie(int64_t& version);
  // Text parameters in engine form, one buffer per parameter, kept alive
  // while the statement steps (bound without a copy).
  std::vector<std::string> m_bindText;
  // Date parameters in engine form, one per parameter, with the moment each
  // holds: rows that share a date (a commit's rows, often) format it once.
  struct BoundDate {
    uint32_t seconds = 0;
    int length = 0;  // 0: nothing formatted yet
    char text[DateTime::kIsoBytes];
  };
  std::vector<BoundDate> m_bindDates;
  // ExecuteRow's statement (held by m_statements; cleared with them) and
  // how each marker is bound: a value of the marker's tag by its kind
  // straight away, any other value by BindOne. A marker whose type has no
  // kind of its own has a tag no value holds.
  enum class RowBind : uint8_t { Int32, Double, Date, Bytes, Text };
  struct RowMarker {
    int32_t tag;
    RowBind bind;
  };
  String m_rowSql;
  uint32_t m_rowOptions = 0;
  sqlite3_stmt* m_rowStatement = nullptr;
  sqlite3_mutex* m_rowMutex = nullptr;  // the handle's lock
  std::vector<RowMarker> m_rowMarkers;
  EngineError m_rowError;  // the failure of the last row that failed
};
