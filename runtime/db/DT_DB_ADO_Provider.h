// The ADO provider: databases reached through the data-access automation
// classes ("ADODB.Connection", "ADODB.Recordset", "ADODB.Command",
// "ADOX.Catalog", ...), registered as "ADO". The database is named by an OLE
// DB-style data link (the connection's DataLink property, macros expanded).
//
// Dialect. The link's Provider value decides how SQL is written:
//   0 Jet 3.51, 1 Jet 4.0        date literals #m/d/yyyy h:m:s AM#
//   2, 3 SQL Server              "PK_" key names, sp_rename, DROP TABLE
//   4 MySQL (MSDASQL.1 with "MySQL" in the link)
//                                backticks, BEGIN WORK, SHOW COLUMNS/INDEXES
//   5 other                      refined by the server's "DBMS Name":
//                                PostgreSQL and SQLite, see DT_DB_ADO_Dialect.cpp
//
// Transactions nest as the SQLite provider's do: only the outermost begin
// and end reach the database, and an inner rollback makes the whole
// transaction rollback-only, so its outer commit rolls back and says so.
//
// The change count is the number of rows the last statement changed, as the
// driver counts them: the optimistic checks of a commit depend on it.
#pragma once

#include "db/DT_DB_Provider.h"
#include "system/DT_COM.h"

class Provider_ADO : public Provider {
  DT_OBJECT(Provider_ADO, Provider)

public:
  enum Dialect : int32_t { Jet351 = 0, Jet40 = 1, SqlServer = 2, SqlServer1 = 3, MySql = 4, Other = 5 };
  // What "other" turns out to be, from the connection's "DBMS Name".
  enum Server : int32_t { ServerUnknown = 0, ServerPostgreSQL = 1, ServerSQLite = 2 };

  Provider_ADO() = default;
  ~Provider_ADO() override;

  void Open(Ref<NodeId> appNode, const Var& properties, bool createAllowed, OutputStream& report) override;
  void Close() override;
  void SetOptions(uint32_t, uint32_t) override {}
  uint32_t GetOptions() override { return 0; }
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void Execute(const String& sql, Var* result, int32_t headerOffset, int32_t dataOffset, bool sqlInError,
               const Var* params = nullptr, const Var* rowPrefix = nullptr) override;
  int64_t GetLastInsertId() override;
  int32_t GetChangeCount() override { return m_changeCount; }
  String& GetDriverName(String& out) override { return out = u"ADO"; }
  void ReadSchema(SchemaInfo& schema, OutputStream& report) override;
  // Counts the statements that may have changed the schema (the server's
  // catalogue offers no cheap stamp): changes made by others are not seen.
  int64_t GetSchemaStamp() override { return m_schemaStamp; }
  void CreateTable(const TableInfo& table, bool recreated, OutputStream& report) override;
  void DropTable(const TableInfo& table, OutputStream& report) override;
  void UpdateTable(const TableInfo* actual, const TableInfo* declared, bool rebuild, OutputStream& report) override;
  String& GetPrimaryKeyIndexName(String& out, const TableInfo& table) override;
  String& FormatDate(String& out, const DateTime& date) override;
  String& FormatBool(String& out, bool value) override { return out = value ? u"1" : u"0"; }
  String& QuoteName(String& out, const String& name) override;
  String QuoteTable(const String& table) override;
  void ConvertValue(Var& value, int32_t type) override;
  // Text with a zero character does not come back whole through the drivers:
  // PostgreSQL's text holds none (its driver stored "a\0b" as "a"), SQLite's
  // driver cuts it when it binds it, MariaDB's when it reads it back.
  bool KeepsZeroCharacters() override { return false; }
  bool KeepsDeclaredScale() override { return !IsSQLite(); }
  bool IsSameType(int32_t a, int32_t b) override;
  void ListDatabases(std::vector<String>& out, const Var& properties) override;
  String& FormatIsNull(String& out, const String& fieldName, int32_t columnType) override;

  bool IsOpen() const { return m_rcon.Exists(); }
  int32_t GetDialect() const { return m_dialect; }
  int32_t GetServer() const { return m_server; }
  int32_t GetTransactionDepth() const { return m_depth; }
  // For tests of the text rules: the dialect and server as if opened so.
  void SetDialectForText(int32_t dialect, int32_t server) {
    m_dialect = dialect;
    m_server = server;
  }

  // --- Text rules (DT_DB_ADO_Dialect.cpp) ---
  // The value of the key in the link: the key is found anywhere, ignoring
  // case; the value keeps its case. Empty when the key is missing.
  static String ConnectionStringValue(const String& link, const char16_t* key);
  static int32_t DialectOfLink(const String& link);
  // The link with the values of its Password and PWD keys masked.
  static String MaskLink(const String& link);
  // The link without its catalog key (Initial Catalog or Database) for the dialect.
  static String LinkWithoutCatalog(const String& link, int32_t dialect);
  // The ADO type of a declared column type, or the error; what
  // SetColumnType sets on an ADOX column.
  struct ColumnType {
    int32_t adoType = 0;
    int32_t definedSize = -1;  // -1: not set
    int32_t numericScale = -1;
    int32_t precision = -1;
    int32_t error = 0;  // 1: no type (DT_ERR_DB_NO_PROVIDER_COL), 2: lossy (DT_ERR_DB_LOSSY_PROVIDER_COL)
  };
  static ColumnType ColumnTypeFor(int32_t dialect, const ColumnInfo& column);
  // The Var tag and size of an ADO column type.
  static void ColumnTypeFromAdo(int32_t dialect, int32_t adoType, int32_t numericScale, int32_t definedSize,
                                int32_t* tag, int32_t* size);

private:
  bool IsJet() const { return m_dialect == Jet351 || m_dialect == Jet40; }
  bool IsSqlServer() const { return m_dialect == SqlServer || m_dialect == SqlServer1; }
  bool IsPostgreSQL() const { return m_dialect == Other && m_server == ServerPostgreSQL; }
  bool IsSQLite() const { return m_dialect == Other && m_server == ServerSQLite; }
  // Creates an object by ProgID; false with DT_ERR_COM_METHOD_FAILED.
  bool CreateObject(const char16_t* progId, ComPtr& out);
  void Run(const String& sql);
  bool ConnectWithoutCatalog(const String& link, ComPtr& rcon);
  bool ListCatalogs(const String& link, std::vector<String>& out);
  bool DatabaseExists(const String& link, String& name);
  bool CreateDatabase(const String& link, const String& name);
  bool GetCatalogTable(const String& name, ComPtr& out);
  void ReadColumns(TableInfo& table, plat::AutoObject* rtbl);
  void ReadIndexes(TableInfo& table, plat::AutoObject* rtbl);
  void ReadMySqlIndexes(TableInfo& table);
  bool OpenReadOnly(const String& sql, Var& rows);
  void CreateIndexes(const TableInfo& table, OutputStream& report);
  void CreateIndex(const TableInfo& table, const IndexInfo& index);
  void MoveIdentityPastCopiedKeys(const TableInfo& declared);

  ComPtr m_rcon;
  ComPtr m_rcat;
  ComPtr m_command;  // kept prepared for statements with parameters
  String m_commandText;
  int32_t m_changeCount = 0;
  int32_t m_dialect = Other;
  int32_t m_server = ServerUnknown;
  bool m_transactions = false;
  int32_t m_depth = 0;
  bool m_rollbackOnly = false;
  int64_t m_schemaStamp = 0;  // moved by every statement or catalogue change that may alter the schema
};
