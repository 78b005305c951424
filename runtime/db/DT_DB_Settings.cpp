// The settings database: the store over one process-wide connection, the
// application object's loadSetting/saveSetting/closeSettingsDatabase, the
// "{setting.x}" macro hook and the shut-down step that closes the connection.
#include "db/DT_DB_Settings.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "types/DT_Macro.h"

#include <charconv>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The definition the runtime carries: one table of properties.
const char kDefinition[] =
    "<db-Database name='settings' connectoptions='report|create|delete|modify' driver='dtsql' "
    "path='{app.settingdir}{app.name}_settings.kvd' GUID='7F8C888AC04A4af4A700F838F8C4B981'>"
    "<db-Table Name='property' GUID='401A6CFA2D494589B12E470F7B561351'>"
    "<db-Column Name='propid' Type='Int32' IsPrimaryKey='true' IsAutoIncrement='true' "
    "GUID='E55C5A3279824e1f86022DA1721C3474'/>"
    "<db-Column Name='user' Type='StringA' GUID='C3F4FABB23964957BEC06B0104F21461'/>"
    "<db-Column Name='name' Type='StringA' GUID='71F6B9A8AF4645bf9D8996F8C09D2855'/>"
    "<db-Column Name='value' Type='StringA' GUID='E47C9624E7204703A8F4C67A510D9C51'/>"
    "<db-Index Name='idxName' GUID='D3FF17CF2C1341ddA6A024FC6E82A561'>"
    "<db-IndexColumn Name='name' GUID='0C3AAC4AD7A74e319C1D5BCE790A717B'/></db-Index>"
    "</db-Table></db-Database>";

struct Store {
  Ref<Connection> connection;
  Ref<NodeId> node;
  int32_t batchLevel = 0;
};

Store& S() {
  static Store store;
  return store;
}

Ref<NodeId> RunningAppNode() {
  Ref<PlatformApp> app = GetPlatformApp();
  return app ? app->GetNode() : Ref<NodeId>();
}

// The file is the owner's alone: its folder is made 0700 and the file 0600
// before the engine opens it (an empty file is an empty database).
void PrepareFile(const String& path) {
  std::string p = path.ToUtf8().GetChars();
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
    mkdir(p.substr(0, slash).c_str(), 0700);
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

// A text for LIKE that matches itself only ("\" is the escape character).
String LikeLiteral(const String& text) {
  String out = text;
  out.ReplaceAll(u"\\", u"\\\\");
  out.ReplaceAll(u"%", u"\\%");
  out.ReplaceAll(u"_", u"\\_");
  return out;
}

// A pattern's LIKE text: the scope matched literally, the pattern's own
// wildcards kept, its backslashes literal.
String LikeKey(NodeId* scope, const String& pattern) {
  String prefix = Settings::MakeKey(scope, String());
  String tail = pattern;
  tail.ReplaceAll(u"\\", u"\\\\");
  return LikeLiteral(prefix) + tail;
}

// Keys and values are 8-bit text columns: UTF-8, so any character
// round-trips and a key is found by the bytes it was stored as.
Var OneParam(const String& text) {
  Var params;
  params.GetArray()->Append(String()).SetStringA(text.ToUtf8());
  return params;
}

// A number is stored with the digits that read back as the same double (up
// to 17 significant digits); other values as their text.
Var StoredValue(const Var& value) {
  Var stored = value;
  if (value.GetType() == VarTypeDouble || value.GetType() == VarTypeFloat) {
    char text[32];
    auto done = std::to_chars(text, text + sizeof text, value.GetDouble());
    stored.SetStringA(StringA(text, int(done.ptr - text)));
  }
  return stored;
}

NodeId* AppScope() {
  Ref<PlatformApp> app = GetPlatformApp();
  if (!app || app->UsesCommonSettings()) return nullptr;
  static Ref<NodeId> node;
  node = app->GetNode();
  return node.Get();
}

}  // namespace

namespace Settings {

bool Open() {
  Status::ClearError();
  Store& s = S();
  if (s.connection && s.connection->IsOpen()) return true;
  if (!s.connection) {
    Ref<Document> doc = Document::Create();
    if (!doc->ParseBytes(kDefinition, sizeof kDefinition - 1)) return false;
    uint32_t result = 0;
    s.node = Repository::AddXmlDocument(doc.Get(), AddCreate | AddModify, &result, nullptr);
    if (!s.node) return false;
    Ref<Connection> connection(DT_NEW Connection());
    connection->Initialize(s.node->GetAttributes().Get(), s.node.Get());
    s.connection = connection;
  }
  Ref<NodeId> app = RunningAppNode();
  MacroContext context;
  context.scope = app.Get();
  PrepareFile(MacroExpander().Expand(s.connection->GetPath(), &context));
  s.connection->Open(app.Get());
  if (!Status::IsOK() || !s.connection->IsOpen()) {
    // Another process may have created the file's table between our reading
    // of the schema and our creating it: the second open finds it made.
    Status::ClearError();
    s.connection->Open(app.Get());
  }
  return Status::IsOK() && s.connection->IsOpen();
}

void Close() {
  Store& s = S();
  if (s.connection) (void)s.connection->Close();
  s.connection.Release();
  s.node.Release();
  s.batchLevel = 0;
}

Connection* GetConnection() { return S().connection.Get(); }

void BeginBatch() {
  Status::ClearError();
  if (S().batchLevel++ > 0) return;
  if (!Open()) return;
  S().connection->SetBulkInsert(true);
  S().connection->BeginTransaction();
}

void EndBatch() {
  Status::ClearError();
  Store& s = S();
  if (s.batchLevel <= 0) return;  // an end without a begin
  if (--s.batchLevel > 0) return;
  if (!Open()) return;
  s.connection->EndTransaction();
  Status::Push();
  s.connection->SetBulkInsert(false);
  Status::Pop();
}

int32_t GetBatchLevel() { return S().batchLevel; }

String MakeKey(NodeId* scope, const String& name) {
  String prefix = scope ? scope->GetGuid().ToString() : String(u"~cmn");
  return prefix + u"\\" + name;
}

void Save(NodeId* scope, const String& name, const Var& value) {
  if (!Open()) return;
  Var params = OneParam(MakeKey(scope, name));
  Ref<Recordset> rs =
      S().connection->OpenRecordset(u"SELECT * FROM property WHERE user IS NULL AND name = ?", &params);
  if (!rs) return;
  Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
  if (it->GetRecordCount() == 0) it->MoveNew();
  Ref<Field> keyField = it->FindField(u"property.name", true);
  Ref<Field> valueField = it->FindField(u"property.value", true);
  if (!keyField || !valueField) return;
  keyField->SetValue(params[0]);
  valueField->SetValue(StoredValue(value));
  if (Status::IsOK()) rs->Commit();
}

Var Load(NodeId* scope, const String& name, const Var& defaultValue) {
  if (!Open()) return defaultValue;
  Var params = OneParam(MakeKey(scope, name));
  Ref<Recordset> rs =
      S().connection->OpenRecordset(u"SELECT * FROM property WHERE user IS NULL AND name = ?;", &params);
  if (!rs) return defaultValue;
  Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
  if (it->GetRecordCount() == 0) return defaultValue;
  Ref<Field> field = it->FindField(u"property.value", true);
  return field ? field->GetValue() : defaultValue;
}

// The field's text, its 8-bit text read as UTF-8.
String FieldText(RecordsetIterator& it, const char16_t* name) {
  Ref<Field> field = it.FindField(name, true);
  if (!field) return String();
  Var value = field->GetValue();
  value.CoerceUtf8(VarTypeStringW);
  return value.GetStringW();
}

bool Enumerate(NodeId* scope, const String& pattern, Var& result) {
  if (!Open()) return false;
  Var params = OneParam(LikeKey(scope, pattern));
  Ref<Recordset> rs = S().connection->OpenRecordset(
      u"SELECT * FROM property WHERE user IS NULL AND name LIKE ? ESCAPE '\\';", &params);
  if (!rs) return false;
  Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
  if (it->GetRecordCount() == 0) return false;
  Var found;
  for (int32_t i = 0; it->RecordExists(); it->MoveNext(false), ++i) {
    Var& entry = found.ElementAt(i);
    entry.ElementAt(0).SetStringW(FieldText(*it, u"property.name"));
    entry.ElementAt(1).SetStringW(FieldText(*it, u"property.value"));
  }
  Status::ClearError();
  result.Swap(found);
  return true;
}

void Delete(NodeId* scope, const String& name) {
  if (!Open()) return;
  Var params = OneParam(MakeKey(scope, name));
  S().connection->Execute(u"DELETE FROM property WHERE user IS NULL AND name = ?;", &params);
}

void DeleteMatching(NodeId* scope, const String& pattern) {
  if (!Open()) return;
  Var params = OneParam(LikeKey(scope, pattern));
  S().connection->Execute(u"DELETE FROM property WHERE user IS NULL AND name LIKE ? ESCAPE '\\';", &params);
}

void SaveApp(const String& name, const Var& value) { Save(AppScope(), name, value); }
Var LoadApp(const String& name, const Var& defaultValue) { return Load(AppScope(), name, defaultValue); }
bool EnumerateApp(const String& pattern, Var& result) { return Enumerate(AppScope(), pattern, result); }
void DeleteMatchingApp(const String& pattern) { DeleteMatching(AppScope(), pattern); }

}  // namespace Settings

namespace {

// "{setting.x}": the setting in the scope's application (no scope: the common scope).
bool SettingMacro(NodeId* scope, const String& key, String& out) {
  Ref<NodeId> app = scope ? scope->FindRoot(u"app-Application") : Ref<NodeId>();
  Ref<PlatformApp> running = GetPlatformApp();
  NodeId* settingScope = app.Get();
  if (running && app && running->GetNode() && app->GetGuid().Compare(running->GetNode()->GetGuid()) == 0 &&
      running->UsesCommonSettings())
    settingScope = nullptr;
  Var value = Settings::Load(settingScope, key, Var());
  Status::ClearError();
  if (value.GetType() == VarTypeUninit) return false;
  value.CoerceUtf8(VarTypeStringW);
  out = value.GetStringW();
  return true;
}

// "{app.x}": the attribute of the scope's application, else of the running one
// (the settings file is named after the application).
bool AppAttributeMacro(NodeId* scope, const String& attribute, String& out) {
  Ref<NodeId> app = scope ? scope->FindRoot(u"app-Application") : Ref<NodeId>();
  if (!app) app = RunningAppNode();
  if (!app) return false;
  out = app->GetAttribute(attribute, String());
  return !out.IsEmpty();
}

struct SettingMacroInstaller {
  SettingMacroInstaller() {
    MacroHooks hooks = GetMacroHooks();
    hooks.setting = &SettingMacro;
    if (!hooks.appAttribute) hooks.appAttribute = &AppAttributeMacro;
    SetMacroHooks(hooks);
  }
} const settingMacroInstaller;

}  // namespace

namespace {

void LoadSettingM(void*, Var& named, Var&, Var& result) {
  Var fallback = named.HasElement(u"Default") ? named[u"Default"] : Var();
  result = Settings::LoadApp(named.GetElementString(u"Name", u""), fallback);
}
void SaveSettingM(void*, Var& named, Var&, Var&) {
  Var value = named.HasElement(u"Value") ? named[u"Value"] : Var();
  Settings::SaveApp(named.GetElementString(u"Name", u""), value);
}
void CloseSettingsM(void*, Var&, Var&, Var&) { Settings::Close(); }

}  // namespace

DT_NATIVE_BEGIN(DbSettings)
  DT_NATIVE(u"app-Application", u"loadSetting", LoadSettingM);
  DT_NATIVE(u"app-Application", u"saveSetting", SaveSettingM);
  DT_NATIVE(u"app-Application", u"closeSettingsDatabase", CloseSettingsM);
DT_NATIVE_END(DbSettings)
