// Connection: open and close, the on-demand operations, connect options and
// the db-Database script members. The schema steps of an open are in
// DT_DB_Reconcile.cpp.
#include "db/DT_DB_Connection.h"

#include "core/DT_OptionWords.h"
#include "core/DT_Status.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "db/DT_DB_SchemaObjects.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ScriptEngine.h"
#include "types/DT_Macro.h"
#include "values/DT_Buffer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Text that is a decimal number (digits, sign, point, exponent), as a double.
bool ReadNumberText(const Var& value, double& number) {
  if (value.GetType() != VarTypeStringA && value.GetType() != VarTypeStringW)
    return false;
  String text = value.GetStringW();
  text.Trim();
  const std::string digits = text.ToUtf8().GetChars();
  if (digits.empty() || digits.find_first_not_of("+-.0123456789eE") != std::string::npos)
    return false;
  char* end = nullptr;
  number = strtod(digits.c_str(), &end);
  return end == digits.c_str() + digits.size();
}

// The options written back, one bit each, in the order they are written.
constexpr OptionWord kWrittenOptions[] = {
    {u"CreateDatabase", ConnectCreateDatabase},
    {u"CreateTable", ConnectCreateTable},
    {u"CreateColumn", ConnectCreateColumn},
    {u"CreateIndex", ConnectCreateIndex},
    {u"CreateIndexColumn", ConnectCreateIndexColumn},
    {u"DeleteTable", ConnectDeleteTable},
    {u"DeleteColumn", ConnectDeleteColumn},
    {u"DeleteIndex", ConnectDeleteIndex},
    {u"DeleteIndexColumn", ConnectDeleteIndexColumn},
    {u"ModifyColumn", ConnectModifyColumn},
    {u"ModifyIndex", ConnectModifyIndex},
    {u"ModifyIndexColumn", ConnectModifyIndexColumn},
    {u"IgnoreConflicts", ConnectIgnoreConflicts},
    {u"IgnoreSysTables", ConnectIgnoreSysTables},
    {u"Report", ConnectReport},
};
// Read besides them: the groups and the second names of three options.
constexpr OptionWord kReadOptions[] = {
    {u"All", ConnectAllCreate | ConnectAllDelete | ConnectAllModify},
    {u"Create", ConnectAllCreate},
    {u"Delete", ConnectAllDelete},
    {u"Modify", ConnectAllModify},
    {u"Ignore", ConnectIgnoreConflicts},
    {u"IgnoreSysTable", ConnectIgnoreSysTables},
    {u"connectReport", ConnectReport},
};

}  // namespace

uint32_t ParseConnectOptions(const String& text) {
  return OptionWordTable(kWrittenOptions).Bits(text) | OptionWordTable(kReadOptions).Bits(text);
}

String FormatConnectOptions(uint32_t bits) { return OptionWordTable(kWrittenOptions).Format(bits); }

// --- Life cycle ---------------------------------------------------------------------------

Connection::Connection() {
  m_attributes[u"Path"].SetStringW(String());
  m_attributes[u"Name"].SetStringW(String());
  m_attributes[u"DataLink"].SetStringW(String());
  if (Ref<PlatformApp> app = GetPlatformApp()) m_appNode = app->GetNode();
}

Connection::~Connection() {
  m_users = 0;
  if (m_provider) m_provider->Close();
  m_provider.Release();
}

bool Connection::Initialize(AttributeSet* attributes, NodeId* node) {
  Status::ClearError();
  // The declared schema is read from the element's children: the connection
  // keeps its node whatever order the type chain's hooks run in.
  if (node && !GetNode()) {
    SetNode(node);
    SetName(node->GetAttribute(u"Name", String()));
  }
  if (!attributes) return true;
  m_driver = attributes->GetString(u"driver", String());
  m_options = attributes->Has(u"ConnectOptions") ? ParseConnectOptions(attributes->GetString(u"ConnectOptions", String()))
                                                  : 0;
  m_attributes[u"Path"].SetStringW(attributes->GetString(u"Path", String()));
  m_attributes[u"Name"].SetStringW(attributes->GetString(u"Name", String()));
  m_attributes[u"DataLink"].SetStringW(attributes->GetString(u"DataLink", String()));
  SetFlag(FlagUTCDates, attributes->GetBool(u"useUTCDates", false));
  return true;
}

String Connection::GetSchemaName() const {
  if (!GetName().IsEmpty()) return GetName();
  return m_attributes.GetElementString(u"Name", u"");
}

void Connection::Open(NodeId* appNode) {
  // An open connection opens again: its provider lets go of the file first.
  if (m_provider) m_provider->Close();
  m_transactionDepth = 0;
  m_completeAfterCommit.clear();
  m_provider = CreateProvider(m_driver);
  if (!Status::IsOK()) {
    SetFlag(FlagOpen, false);
    return;
  }
  if (!m_provider) {
    SetFlag(FlagOpen, false);
    DT_FAIL(, DT_ERR_DB_NO_DRIVER, {u"driver", m_driver});
  }
  Ref<NodeId> scope(appNode);
  if (!scope && GetNode()) scope = GetNode()->FindRoot(u"app-Application");
  if (!scope) scope = m_appNode;
  m_report.Empty();
  SetFlag(FlagChangesMade, false);
  m_declaredTables.Release();
  OutputStream& report = (m_options & ConnectReport) ? static_cast<OutputStream&>(m_reportStream) : NoReport();
  m_provider->Open(scope, m_attributes, (m_options & ConnectCreateDatabase) != 0, report);
  if (!Status::IsOK()) {
    SetFlag(FlagOpen, false);
    return;
  }
  SetFlag(FlagOpen, true);
  // The stamp before the read: a change in between is read again later.
  m_actualStamp = m_provider->GetSchemaStamp();
  m_provider->ReadSchema(m_actual, m_reportStream);
  if (Status::IsOK()) ReadDeclaredSchema();
  if (Status::IsOK()) Reconcile(m_options);
  if (!Status::IsOK()) {
    m_provider->Close();
    SetFlag(FlagOpen, false);
    return;
  }
  if (GetFlag(FlagNoUnicodeEscapes)) m_provider->SetOptions(ProviderNoUnicodeEscapes, 0);
}

bool Connection::Close() {
  // Recordsets that scripts no longer reach let go of the connection first.
  ScriptEngine* engine = GetScriptEngine();
  if (engine && !engine->IsShuttingDown()) engine->MaybeCollectGarbage(true);
  if (m_users > 0) return false;
  if (m_provider) m_provider->Close();
  m_provider.Release();
  m_transactionDepth = 0;
  m_completeAfterCommit.clear();
  m_declared.Reset(String());
  m_actual.Reset(String());
  m_actualStamp = Provider::kUnknownSchemaStamp;
  m_declaredTables.Release();
  SetFlag(FlagOpen, false);
  return true;
}

// An open connection answers at once, whatever an earlier call left in the
// status: what is asked of it never depends on an unrelated error.
bool Connection::EnsureOpen() {
  if (IsOpen()) return true;
  Status::ClearError();
  Open(nullptr);
  return Status::IsOK() && IsOpen();
}

// --- On-demand operations ------------------------------------------------------------------------

void Connection::Execute(const String& sql, const Var* params) {
  if (!EnsureOpen()) return;
  String trimmed = sql;
  if (trimmed.Trim().IsEmpty()) return;
  m_provider->Execute(sql, nullptr, 0, 0, true, params);
}

Ref<Recordset> Connection::OpenRecordset(const String& sql, const Var* params) {
  Status::ClearError();
  if (!EnsureOpen()) return nullptr;
  Ref<Recordset> recordset(DT_NEW Recordset());
  if (sql.IsEmpty()) return recordset;
  if (!recordset->Open(this, sql, params)) return nullptr;
  // The first value is read once, as a field delivers it (conversions included).
  Ref<RecordsetIterator> iterator = recordset->OpenIterator(1, RecordsetShowNew);
  if (Ref<Field> field = iterator->GetField(0)) (void)field->GetValue();
  return Status::IsOK() ? recordset : nullptr;
}

Var Connection::ExecuteValue(const String& sql) {
  Status::ClearError();
  Var value;
  if (!EnsureOpen()) return value;
  Ref<Recordset> recordset = OpenRecordset(sql);
  if (!recordset) return value;
  Ref<RecordsetIterator> iterator = recordset->OpenIterator(-1, RecordsetShowNew);
  if (iterator->GetFieldCount() < 1) return value;
  return iterator->GetField(0)->GetValue();
}

void Connection::GetRows(const String& sql, Var& out) {
  if (!EnsureOpen()) return;
  String trimmed = sql;
  if (trimmed.Trim().IsEmpty()) return;
  Ref<Recordset> recordset(DT_NEW Recordset());
  if (!recordset->Open(this, sql)) return;
  int32_t rows = recordset->GetStoreCount();
  int32_t columns = recordset->GetFieldCount();
  Var result;
  if (rows > 0) result.ElementAt(0).CopyFrom(recordset->GetHeaderRow());
  for (int32_t r = 1; r < rows; ++r) {
    Var& row = result.ElementAt(r);
    for (int32_t c = 0; c < columns; ++c) recordset->ReadValue(r, c, row.ElementAt(c));
  }
  out.Swap(result);
}

void Connection::BeginTransaction() {
  if (!EnsureOpen()) return;
  m_provider->BeginTransaction();
  if (Status::IsOK()) ++m_transactionDepth;
}

void Connection::EndTransaction() {
  if (!EnsureOpen()) return;
  m_provider->CommitTransaction();
  if (m_transactionDepth > 0 && --m_transactionDepth == 0) FinishTransaction(Status::IsOK());
}

void Connection::AbortTransaction() {
  if (!EnsureOpen()) return;
  m_provider->RollbackTransaction();
  if (m_transactionDepth > 0 && --m_transactionDepth == 0) FinishTransaction(false);
}

void Connection::CompleteAfterCommit(Recordset* recordset) { m_completeAfterCommit.push_back(Ref<Recordset>(recordset)); }

void Connection::FinishTransaction(bool committed) {
  std::vector<Ref<Recordset>> waiting;
  waiting.swap(m_completeAfterCommit);
  if (!committed) return;
  // The listeners run between the commit and what its caller does next:
  // the caller's status stays as the commit left it.
  Status::Push();
  for (const Ref<Recordset>& recordset : waiting) recordset->FireCommitComplete();
  Status::Pop();
}

void Connection::SetBulkInsert(bool on) {
  if (!EnsureOpen()) return;
  if (on)
    m_provider->SetOptions(ProviderBulkInsert, 0);
  else
    m_provider->SetOptions(0, ProviderBulkInsert);
}

String Connection::FormatDate(const DateTime& date) {
  String out;
  if (!EnsureOpen()) return out;
  DateTime copy = date;
  if (GetFlag(FlagUTCDates) && copy.IsValid()) copy.LocalToUtc();
  return m_provider->FormatDate(out, copy);
}

String Connection::FormatBool(bool value) {
  String out;
  if (!EnsureOpen()) return out;
  return m_provider->FormatBool(out, value);
}

String Connection::QuoteName(const String& name) {
  String out;
  if (!EnsureOpen()) return out;
  return m_provider->QuoteName(out, name);
}

String Connection::QuoteTable(const String& table) {
  if (!EnsureOpen()) return String();
  return m_provider->QuoteTable(table);
}

String Connection::FormatIsNull(const String& fieldName, int32_t columnType) {
  String out;
  if (!EnsureOpen()) return out;
  return m_provider->FormatIsNull(out, fieldName, columnType);
}

void Connection::ReadValue(Var& value, int32_t type) {
  const int32_t tag = value.GetType();
  double number = 0;
  // A truth column holds what its writer stored: a number is true unless it
  // is zero ("-1" and "2" are true, where the first character alone made
  // them false); words ("true", "TRUE", "yes", "t") read by their first
  // character as before.
  if (type == VarTypeBool && ReadNumberText(value, number)) {
    value.SetBool(number != 0);
    return;
  }
  // A real column read back as text or as a double (a driver's 15 digits, a
  // server's shortest text) can name the largest float rounded beyond it:
  // the column holds the float that number rounds to, not an overflow.
  if (type == VarTypeFloat && (tag == VarTypeDouble || ReadNumberText(value, number))) {
    if (tag == VarTypeDouble)
      number = value.GetDouble();
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) {
      char digits[40];
      snprintf(digits, sizeof digits, "%.17g", number);
      const float nearest = strtof(digits, nullptr);
      if (std::isfinite(nearest))
        value.SetFloat(nearest);
    }
  }
  if (type == VarTypeDateTime && (tag == VarTypeStringA || tag == VarTypeStringW)) {
    DateTime date;
    if (!date.ParseString(value.GetStringW()) && date.ParseStored(value.GetStringW()))
      value.SetDateTime(date.GetSeconds());
  }
  ConvertValue(value, type);
}

void Connection::ConvertValue(Var& value, int32_t type) {
  if (!EnsureOpen()) return;
  if (value.GetType() == VarTypeNull) return;
  // A cleared field is no value: empty text becomes NULL in every column that is not text or bytes (a
  // cleared date field used to store the current time on one provider and keep the old date on another,
  // a cleared number field stored 0).
  bool text = type == VarTypeStringA || type == VarTypeStringW;
  bool textValue = value.GetType() == VarTypeStringA || value.GetType() == VarTypeStringW;
  if (!text && type != VarTypeBlob && type != 0 && textValue && value.GetStringW().IsEmpty()) {
    value.SetNull();
    return;
  }
  if (type == VarTypeBlob) {
    ConvertBlob(value);
    return;
  }
  m_provider->ConvertValue(value, type);
  if (type == VarTypeDateTime && GetFlag(FlagUTCDates) && value.GetType() == VarTypeDateTime) {
    DateTime date = DateTime::FromSeconds(value.GetDateTime());
    if (!date.IsValid()) return;
    date.UtcToLocal();
    value.SetDateTime(date.GetSeconds());
  }
}

void Connection::ConvertBlob(Var& value) {
  // A blob's bytes reach scripts as text of one character per byte (never decoded as UTF-8, which would
  // join bytes into characters), and such text goes back as those bytes (`Recordset::BindValue`):
  // copying a blob from row to row keeps it byte for byte. Text holding a character beyond one byte is
  // no blob's text and is refused.
  if (value.GetType() == VarTypeStringA) {
    value.SetStringW(String(*value.PeekStringA()));
    return;
  }
  if (value.GetType() != VarTypeStringW) return;
  String units = value.GetStringW();
  for (int32_t i = 0; i < units.Length(); ++i)
    if (units.GetAt(i) > 0xFF) DT_FAIL(, DT_ERR_COERCION_RANGE, {u"value", units}, {u"to", VarTypeToName(VarTypeBlob)});
}

void Connection::ListDatabases(std::vector<String>& out) {
  Ref<Provider> provider = m_provider ? m_provider : CreateProvider(m_driver);
  if (provider) provider->ListDatabases(out, m_attributes);
}

Ref<Tables> Connection::GetDeclaredTables() {
  if (!m_declaredTables) m_declaredTables = DT_NEW Tables(m_declared.arrTables.Get());
  return m_declaredTables;
}

Ref<Tables> Connection::GetTables() {
  RefreshActualSchema();
  return Ref<Tables>(DT_NEW Tables(m_actual.arrTables.Get()));
}

void Connection::RefreshActualSchema() {
  if (!IsOpen() || !m_provider) return;
  const int64_t stamp = m_provider->GetSchemaStamp();
  if (stamp == m_actualStamp && stamp != Provider::kUnknownSchemaStamp) return;
  // Read into a new record: wrappers made over the old one keep showing it.
  Status::Push();
  SchemaInfo fresh;
  m_provider->ReadSchema(fresh, NoReport());
  if (Status::IsOK()) {
    m_actual = fresh;
    m_actualStamp = stamp;
  }
  Status::Pop();
}

// --- Properties ---------------------------------------------------------------------------------

bool Connection::SetAttribute(const char16_t* name, const String& value) {
  if (IsOpen()) DT_FAIL(false, DT_ERR_DB_CONNECTED);
  m_attributes[name].SetStringW(value);
  return true;
}

bool Connection::SetDriver(const String& driver) {
  if (IsOpen()) DT_FAIL(false, DT_ERR_DB_CONNECTED);
  m_driver = driver;
  return true;
}

bool Connection::SetConnectOptions(uint32_t options) {
  if (IsOpen()) DT_FAIL(false, DT_ERR_DB_CONNECTED);
  m_options = options;
  return true;
}

String Connection::GetPathActual() {
  MacroContext context;
  context.scope = GetNode().Get();
  MacroExpander expander;
  return expander.Expand(GetPath(), &context);
}

// --- Script members ---------------------------------------------------------------------------------

namespace {

Connection* Self(void* self) { return static_cast<Connection*>(static_cast<Object*>(self)); }

Object* DatabaseCtor(const Var&, NodeId*, AttributeSet*, const String&) {
  Status::ClearError();
  EnsureProviderRegistry();
  return DT_NEW Connection();
}
bool DatabaseInit(void* self, AttributeSet* attributes, NodeId* node) { return Self(self)->Initialize(attributes, node); }

void GetDataLink(void* self, Var& out) { out.SetStringW(Self(self)->GetDataLink()); }
void PutDataLink(void* self, const Var& in) { (void)Self(self)->SetDataLink(in.GetStringW()); }
void GetPath(void* self, Var& out) { out.SetStringW(Self(self)->GetPath()); }
void PutPath(void* self, const Var& in) { (void)Self(self)->SetPath(in.GetStringW()); }
void GetPathActual(void* self, Var& out) { out.SetStringW(Self(self)->GetPathActual()); }
void GetDriver(void* self, Var& out) { out.SetStringW(Self(self)->GetDriver()); }
void PutDriver(void* self, const Var& in) { (void)Self(self)->SetDriver(in.GetStringW()); }
void GetOptions(void* self, Var& out) { out.SetStringW(FormatConnectOptions(Self(self)->GetConnectOptions())); }
void PutOptions(void* self, const Var& in) {
  (void)Self(self)->SetConnectOptions(ParseConnectOptions(in.GetStringW()));
}
void GetUTC(void* self, Var& out) { out.SetBool(Self(self)->GetFlag(Connection::FlagUTCDates)); }
void PutUTC(void* self, const Var& in) { Self(self)->SetFlag(Connection::FlagUTCDates, in.GetBool()); }
void GetNoEscapes(void* self, Var& out) { out.SetBool(Self(self)->GetFlag(Connection::FlagNoUnicodeEscapes)); }
void PutNoEscapes(void* self, const Var& in) {
  Self(self)->SetFlag(Connection::FlagNoUnicodeEscapes, in.GetBool());
}
void GetReport(void* self, Var& out) { out.SetStringW(Self(self)->GetConnectReport()); }
void GetChangesMade(void* self, Var& out) { out.SetBool(Self(self)->GetChangesMade()); }

void BeginM(void* self, Var&, Var&, Var&) { Self(self)->BeginTransaction(); }
void EndM(void* self, Var&, Var&, Var&) { Self(self)->EndTransaction(); }
void AbortM(void* self, Var&, Var&, Var&) { Self(self)->AbortTransaction(); }
void OpenM(void* self, Var&, Var&, Var&) {
  Status::ClearError();
  Self(self)->Open(nullptr);
}
void CloseM(void* self, Var&, Var&, Var& result) { result.SetBool(Self(self)->Close()); }
void FormatDateM(void* self, Var& named, Var&, Var& result) {
  Var date = named.HasElement(u"date") ? named[u"date"] : Var();
  date.Coerce(VarTypeDateTime);
  if (!Status::IsOK()) return;
  String text = Self(self)->FormatDate(DateTime::FromSeconds(date.GetDateTime()));
  if (Status::IsOK()) result.SetStringW(text);
}
void BeginBulkM(void* self, Var&, Var&, Var&) { Self(self)->SetBulkInsert(true); }
void OpenRecordsetM(void* self, Var& named, Var&, Var& result) {
  Ref<Recordset> recordset = Self(self)->OpenRecordset(named.GetElementString(u"sql", u""));
  if (recordset)
    result.SetObject(recordset.Get());
  else
    result.SetNull();
}
void ExecuteM(void* self, Var& named, Var&, Var& result) {
  result = Self(self)->ExecuteValue(named.GetElementString(u"sql", u""));
}
void GetRowsM(void* self, Var& named, Var&, Var& result) {
  Self(self)->GetRows(named.GetElementString(u"sql", u""), result);
}
void EndBulkM(void* self, Var&, Var&, Var&) { Self(self)->SetBulkInsert(false); }

}  // namespace

DT_NATIVE_BEGIN(DbDatabase)
  DT_NATIVE(u"db-Database", u"~ctor", DatabaseCtor);
  DT_NATIVE(u"db-Database", u"~init", DatabaseInit);
  DT_NATIVE(u"db-Database", u"dataLink-~get", GetDataLink);
  DT_NATIVE(u"db-Database", u"dataLink-~put", PutDataLink);
  DT_NATIVE(u"db-Database", u"path-~get", GetPath);
  DT_NATIVE(u"db-Database", u"path-~put", PutPath);
  DT_NATIVE(u"db-Database", u"pathActual-~get", GetPathActual);
  DT_NATIVE(u"db-Database", u"pathActual-~put", PutPath);
  DT_NATIVE(u"db-Database", u"driver-~get", GetDriver);
  DT_NATIVE(u"db-Database", u"driver-~put", PutDriver);
  DT_NATIVE(u"db-Database", u"connectOptions-~get", GetOptions);
  DT_NATIVE(u"db-Database", u"connectOptions-~put", PutOptions);
  DT_NATIVE(u"db-Database", u"useUTCDates-~get", GetUTC);
  DT_NATIVE(u"db-Database", u"useUTCDates-~put", PutUTC);
  DT_NATIVE(u"db-Database", u"noUnicodeEscapes-~get", GetNoEscapes);
  DT_NATIVE(u"db-Database", u"noUnicodeEscapes-~put", PutNoEscapes);
  DT_NATIVE(u"db-Database", u"connectReport-~get", GetReport);
  DT_NATIVE(u"db-Database", u"connectChangesMade-~get", GetChangesMade);
  DT_NATIVE(u"db-Database", u"beginTransaction", BeginM);
  DT_NATIVE(u"db-Database", u"endTransaction", EndM);
  DT_NATIVE(u"db-Database", u"abortTransaction", AbortM);
  DT_NATIVE(u"db-Database", u"open", OpenM);
  DT_NATIVE(u"db-Database", u"close", CloseM);
  DT_NATIVE(u"db-Database", u"formatDate", FormatDateM);
  DT_NATIVE(u"db-Database", u"beginBulkInsert", BeginBulkM);
  DT_NATIVE(u"db-Database", u"openRecordset", OpenRecordsetM);
  DT_NATIVE(u"db-Database", u"execute", ExecuteM);
  DT_NATIVE(u"db-Database", u"getRows", GetRowsM);
  DT_NATIVE(u"db-Database", u"endBulkInsert", EndBulkM);
DT_NATIVE_END(DbDatabase)
