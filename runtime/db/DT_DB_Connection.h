// Connection: the runtime object behind db-Database. Created closed; it opens
// itself on demand the first time anything needs the database, through the
// provider registered under its driver name. Each open reads the actual
// schema, reads the schema the document declares (its db-Table children) and
// reconciles the two as the connect options allow, writing the connect
// report.
//
// States: closed (no provider, or a provider that failed to open) and open
// (flag Open set, provider open). Invariants:
//  - while open, driver, path, data link and connect options cannot change;
//  - Close leaves the connection open while recordsets use it (users > 0);
//  - every on-demand operation opens first and, when that fails, returns its
//    empty result with the open's error left in the status.
#pragma once

#include "db/DT_DB_Provider.h"
#include "db/DT_DB_Schema.h"
#include "script/DT_ScriptObject.h"

#include <cstdint>
#include <vector>

class Tables;
class AttributeSet;
class Recordset;

enum ConnectOption : uint32_t {
  ConnectCreateDatabase = 0x1,
  ConnectCreateTable = 0x2,
  ConnectCreateColumn = 0x4,
  ConnectCreateIndex = 0x8,
  ConnectCreateIndexColumn = 0x10,
  ConnectDeleteTable = 0x20,
  ConnectDeleteColumn = 0x40,
  ConnectDeleteIndex = 0x80,
  ConnectDeleteIndexColumn = 0x100,
  ConnectModifyColumn = 0x200,
  ConnectModifyIndex = 0x400,
  ConnectModifyIndexColumn = 0x800,
  ConnectIgnoreConflicts = 0x1000,
  ConnectIgnoreSysTables = 0x2000,
  ConnectReport = 0x4000,
  ConnectAllCreate = 0x1f,
  ConnectAllDelete = 0x1e0,
  ConnectAllModify = 0xe00,
};

// "a|b|c" names to bits and back; unknown names are ignored, group names
// ("All", "Create", "Delete", "Modify") are read but never written.
uint32_t ParseConnectOptions(const String& text);
String FormatConnectOptions(uint32_t bits);

// The changes one table needs.
struct TableDiff {
  String name;
  std::vector<String> columnsToCreate, columnsToDelete, columnsToModify, indexesToCreate, indexesToDelete;
  bool IsEmpty() const {
    return columnsToCreate.empty() && columnsToDelete.empty() && columnsToModify.empty() &&
           indexesToCreate.empty() && indexesToDelete.empty();
  }
};
struct SchemaDiff {
  std::vector<String> tablesToCreate;  // declared order
  std::vector<String> tablesToDelete;  // actual order
  std::vector<TableDiff> tableDiffs;   // actual order; only tables with a difference
};

class Connection : public ScriptObject {
  DT_OBJECT(Connection, ScriptObject)
  DT_SCRIPT_TYPE("db-Database", ScriptObject)

public:
  enum Flag : uint32_t { FlagOpen = 0x1, FlagChangesMade = 0x2, FlagUTCDates = 0x4, FlagNoUnicodeEscapes = 0x8 };

  Connection();
  ~Connection() override;

  // Reads driver, connect options, Path, Name, DataLink and useUTCDates from the element.
  bool Initialize(AttributeSet* attributes, NodeId* node);

  // The whole open: provider, actual schema, declared schema, reconciliation.
  // appNode (may be null) is the scope of the path's macros.
  void Open(NodeId* appNode);
  // False (still open) while recordsets use the connection.
  bool Close();
  bool IsOpen() const { return (m_flags & FlagOpen) != 0; }

  // Runs SQL whose result is not wanted; params as Provider::Execute takes them.
  void Execute(const String& sql, const Var* params = nullptr);
  // A loaded recordset (an empty SQL text gives one that is not attached);
  // null with the error in the status.
  Ref<Recordset> OpenRecordset(const String& sql, const Var* params = nullptr);
  // The first value of the first row, as its field delivers it.
  Var ExecuteValue(const String& sql);
  // The header row and the rows' values; out unchanged on failure.
  void GetRows(const String& sql, Var& out);
  void BeginTransaction();
  void EndTransaction();
  void AbortTransaction();
  // Transactions nest: only the outermost end commits. A recordset's commit
  // that ends inside an enclosing transaction (a child's, inside its
  // parent's) hands its "CommitComplete" here: fired when the outermost
  // transaction commits, dropped when it rolls back.
  bool InTransaction() const { return m_transactionDepth > 0; }
  void CompleteAfterCommit(Recordset* recordset);
  void SetBulkInsert(bool on);
  String FormatDate(const DateTime& date);
  String FormatBool(bool value);
  String QuoteName(const String& name);
  String QuoteTable(const String& table);
  String FormatIsNull(const String& fieldName, int32_t columnType);
  void ConvertValue(Var& value, int32_t type);
  // A value as the database gave it, into the column's type: as ConvertValue,
  // but a date kept as text with a fraction of a second reads as the date
  // (what a user types is never read so: a typed fraction is refused).
  void ReadValue(Var& value, int32_t type);
  // Whether text with a zero character is kept whole (true while closed).
  bool KeepsZeroCharacters() const { return !m_provider || m_provider->KeepsZeroCharacters(); }
  bool KeepsDeclaredScale() const { return m_provider && m_provider->KeepsDeclaredScale(); }
  // A blob column's value: bytes read become text of one character per byte, such text becomes a blob.
  void ConvertBlob(Var& value);
  void ListDatabases(std::vector<String>& out);

  // Neither opens the connection. The actual schema is the database's
  // current one: read again when the provider's schema stamp moved since it
  // was read (the application's own SQL, or another connection, made, altered
  // or dropped a table), so a table made after the open is known by its keys
  // and columns. Reading it again never reconciles: the declared schema and
  // the database are compared only when the connection opens.
  Ref<Tables> GetDeclaredTables();
  Ref<Tables> GetTables();
  const SchemaInfo& GetDeclaredSchema() const { return m_declared; }
  const SchemaInfo& GetActualSchema() {
    RefreshActualSchema();
    return m_actual;
  }

  String GetConnectReport() const { return m_report; }
  bool GetChangesMade() const { return (m_flags & FlagChangesMade) != 0; }
  // The open provider (null while none); for the recordsets of the connection.
  Provider* GetProvider() const { return m_provider.Get(); }

  // Recordsets count themselves while they hold the connection.
  void AddUser() { ++m_users; }
  void RemoveUser() {
    if (m_users > 0) --m_users;
  }
  int32_t GetUserCount() const { return m_users; }

  // Properties. A put of a connect property while open records
  // DT_ERR_DB_CONNECTED and keeps the value.
  String GetPath() const { return m_attributes.GetElementString(u"Path", u""); }
  bool SetPath(const String& path) { return SetAttribute(u"Path", path); }
  String GetPathActual();
  String GetDataLink() const { return m_attributes.GetElementString(u"DataLink", u""); }
  bool SetDataLink(const String& link) { return SetAttribute(u"DataLink", link); }
  const String& GetDriver() const { return m_driver; }
  bool SetDriver(const String& driver);
  uint32_t GetConnectOptions() const { return m_options; }
  bool SetConnectOptions(uint32_t options);
  bool GetFlag(Flag flag) const { return (m_flags & flag) != 0; }
  void SetFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~uint32_t(flag)); }

  // The steps of an open, in order.
  void ReadDeclaredSchema();
  void Reconcile(uint32_t options);
  void CompareSchemas(SchemaDiff& diff, bool ignoreSystemTables);
  void ReportConflicts(SchemaDiff& diff, uint32_t options, OutputStream& report);
  void ApplyReconciliation(SchemaDiff& diff, OutputStream& report);

private:
  // Appends the UTF-16 text of each write to the connect report.
  class ReportStream : public OutputStream {
  public:
    explicit ReportStream(String& target) : m_target(target) { SetOutputMode(StreamNativeOrder | StreamTextUtf16); }
    int Write(const void* data, int bytes) override {
      m_target.Append(static_cast<const char16_t*>(data), bytes / 2);
      return bytes;
    }

  private:
    String& m_target;
  };

  // Opens a closed connection; false with the error in the status.
  bool EnsureOpen();
  bool SetAttribute(const char16_t* name, const String& value);
  String GetSchemaName() const;
  // The outermost transaction ended: fires or drops the waiting completions.
  void FinishTransaction(bool committed);
  // Reads the actual schema again when its stamp moved; on failure keeps the
  // schema it has, and the caller's status either way.
  void RefreshActualSchema();

  Ref<Provider> m_provider;
  uint32_t m_flags = 0;
  uint32_t m_options = 0;
  Ref<NodeId> m_appNode;
  SchemaInfo m_declared;
  SchemaInfo m_actual;
  int64_t m_actualStamp = Provider::kUnknownSchemaStamp;  // the provider's stamp when m_actual was read
  Ref<Tables> m_declaredTables;
  String m_report;
  ReportStream m_reportStream{m_report};
  Var m_attributes;
  String m_driver;
  int32_t m_users = 0;
  int32_t m_transactionDepth = 0;
  std::vector<Ref<Recordset>> m_completeAfterCommit;
};
