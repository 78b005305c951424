// The application object and the native event-handler table.
#include "host/DT_App.h"

#include "core/DT_Fatal.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ScriptEngine.h"
#include "types/DT_Macro.h"
#include "values/DT_Var.h"

#include <cstdlib>
#include <deque>
#include <vector>

// The application object's constructor lives with the platform application.
Object* NewPlatformApp();

namespace {

// A deque: the entries that registrations answer stay where they are when
// later registrations append (a vector would move them).
std::deque<NativeEventHandler>*& HandlerTable() {
  // Callers get a reference to the static pointer itself, so registration can create the table on
  // first use and FreeNativeEventHandlers can set it back to null. A null pointer means there is
  // no table to dispatch to.
  static std::deque<NativeEventHandler>* table = nullptr;
  return table;
}

// A null entry name matches whatever the source is called, even the "None" that stands for a
// missing source. The comparison ignores case.
bool NameMatches(const char16_t* entry, const String& name) { return !entry || name.EqualsNoCase(entry); }

String ReadAttr(AttributeSet* attributes, const char16_t* name) {
  return attributes ? attributes->GetString(name, String()) : String();
}

bool ReadBoolAttr(AttributeSet* attributes, const char16_t* name) {
  return attributes && attributes->GetBool(name, false);
}

// The log folder when the document names none: the state folder of the user.
String DefaultLogFolder() {
  const char* state = getenv("XDG_STATE_HOME");
  // An empty XDG_STATE_HOME counts as unset. With it unset and HOME=/home/u the folder is
  // /home/u/.local/state/morvane.
  if (state && *state)
    return String::FromUtf8(state) + u"/morvane";
  const char* home = getenv("HOME");
  // Without HOME the path starts at ".", so the log folder then depends on the current directory
  // of the process.
  return String::FromUtf8(home ? home : ".") + u"/.local/state/morvane";
}

}  // namespace

NativeEventHandler* RegisterNativeEventHandler(const char16_t* form, const char16_t* element, const char16_t* event,
                                               NativeEventHandlerFn* handler) {
  // This must stay a reference: the new table is assigned through it to the static pointer, and a
  // plain copy would lose the table on return.
  auto*& table = HandlerTable();
  if (!table)
    table = new std::deque<NativeEventHandler>();
  table->push_back(NativeEventHandler{form, element, event, handler});
  // The answered pointer is good until FreeNativeEventHandlers deletes the table, so callers must
  // not keep it beyond that.
  return &table->back();
}

// Deletes the entries but not the handler objects they point to, which stay with whoever
// registered them. Resetting the pointer lets a later registration start a fresh table.
void FreeNativeEventHandlers() {
  delete HandlerTable();
  HandlerTable() = nullptr;
}

void DispatchNativeEventHandlers(EventRecord& event) {
  auto* table = HandlerTable();
  if (!table)
    return;
  // These references hold the two source objects until every matching handler has returned, since
  // the handlers get plain pointers.
  Ref<Object> form, element;
  const Var& args = event.GetArgs();
  if (args.IsArray()) {
    form = args.GetElementObject(u"SourceForm");
    // A source object of the wrong kind is dropped and treated like a missing one: handlers get
    // null for it and its name becomes "None".
    if (form && !form->IsKindOf(u"Form"))
      form = nullptr;
    element = args.GetElementObject(u"SourceElement");
    if (element && !element->IsKindOf(u"Element"))
      element = nullptr;
  }
  // An event without a source form is matched under the name "None", so it reaches entries
  // registered for "None" as well as those with a null form name. The element works the same way.
  String formText = form ? static_cast<DispatchObject*>(form.Get())->GetPropertyString(u"name") : String(u"None");
  String elementText =
      element ? static_cast<DispatchObject*>(element.Get())->GetPropertyString(u"name") : String(u"None");
  // Handlers registered while dispatching do not run for this event.
  const size_t count = table->size();
  for (size_t i = 0; i < count; ++i) {
    // The entry is copied before its handler runs. The loop still uses the table afterwards, so a
    // handler must not call FreeNativeEventHandlers.
    NativeEventHandler entry = (*table)[i];
    if (NameMatches(entry.form, formText) && NameMatches(entry.element, elementText) &&
        event.GetName().EqualsNoCase(entry.event) && entry.handler)
      entry.handler->Handle(event, form.Get(), element.Get());
  }
}

App::App() = default;

namespace {
// The hooks stay null until SetAppPictureHooks is called. That has to happen before
// InitFromAttributes, or the trayIcon attribute yields no image.
AppPictureHooks g_pictureHooks;
}  // namespace

App::~App() {
  // The handler table is process-wide, yet its life ends with the application object: entries
  // registered before this point are gone afterwards.
  FreeNativeEventHandlers();
  // The log stream points at m_log, a member of this object, so it has to let go before the file
  // is closed and the member destroyed.
  if (m_logAttached)
    SetLogStreamTarget(nullptr);
  m_log.Close();
}

bool App::InitFromAttributes(AttributeSet* attributes, NodeId* node) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Status::ClearError();
  m_deviceGuid = ReadAttr(attributes, u"deviceGUID");
  m_manufacturer = ReadAttr(attributes, u"manufacturer");
  m_model = ReadAttr(attributes, u"model");
  m_target = ReadAttr(attributes, u"target");
  m_runtimeVersion = ReadAttr(attributes, u"runtime");
  m_version = ReadAttr(attributes, u"version");
  // The default names are resolved to nodes once, here. Each lookup also asks for a node type, and
  // an empty name gives a null reference. Without a node both members keep what they held.
  if (node) {
    String form = ReadAttr(attributes, u"defaultForm");
    String db = ReadAttr(attributes, u"defaultDatabase");
    m_defaultFormNode = form.IsEmpty() ? Ref<NodeId>() : node->FindByName(form, u"ui-Form");
    m_defaultDatabaseNode = db.IsEmpty() ? Ref<NodeId>() : node->FindByName(db, u"db-Database");
  }
  m_description = ReadAttr(attributes, u"Description");
  m_logDir = ReadAttr(attributes, u"logdir");
  m_trayTooltip = ReadAttr(attributes, u"trayIconTooltip");
  m_scannerSettings = ReadAttr(attributes, u"scannerSettings");
  // With no attributes this becomes false, although the member starts out as true.
  m_uiShading = ReadBoolAttr(attributes, u"uiShading");
  m_commonSettings = ReadBoolAttr(attributes, u"commonSettings");

  // The command line wins over the document: the multipleInstancePolicy attribute is read only
  // when the argument is empty.
  String policy = GetMultipleInstanceArgument(node);
  if (policy.IsEmpty())
    policy = ReadAttr(attributes, u"multipleInstancePolicy");
  // "Ignore" gives 0 and "AllowVersion" gives 1, in any letter case. Everything else, including an
  // empty or misspelt policy, gives 2, which is also the member's initial value.
  m_instancePolicy = policy.EqualsNoCase(u"Ignore") ? 0 : policy.EqualsNoCase(u"AllowVersion") ? 1 : 2;
  m_runMode = GetCommandLineArg(u"_runmode");
  if (m_runMode.IsEmpty())
    m_runMode = ReadAttr(attributes, u"runMode");
  // The tray icon names an rsc-Image of the document.
  String trayIcon = ReadAttr(attributes, u"trayIcon");
  // Cleared first, so that no earlier image remains when the attribute is empty or no picture hook
  // is installed.
  m_trayIcon = nullptr;
  if (!trayIcon.IsEmpty() && g_pictureHooks.imageFromResource)
    m_trayIcon = g_pictureHooks.imageFromResource(node, trayIcon);

  // The log folder may contain macros, which are expanded with the application's node as scope. A
  // text that expands to nothing falls back to the default folder, just like a missing attribute.
  MacroContext context;
  context.scope = node;
  String folder = m_logDir.IsEmpty() ? String() : MacroExpander().Expand(m_logDir, &context);
  if (folder.IsEmpty())
    folder = DefaultLogFolder();
  // A log that cannot be made (a folder that cannot be created, a file that
  // cannot be opened) costs the log, not the application: one line on the
  // debug stream, and the application runs without one.
  if (!m_log.Open(folder)) {
    // The message has to be fetched before the status is cleared on the next line. Clearing it
    // keeps the failed log from looking like a failed initialisation, which answers true here too.
    String line = String(u"The application runs without a log: ") + Status::GetErrorMessage();
    Status::ClearError();
    // Each line-break character becomes one space, so "a\r\nb" is printed as "a", two spaces and
    // "b" on a single line.
    line.ReplaceChar(u'\r', u' ');
    line.ReplaceChar(u'\n', u' ');
    DebugStream().PrintLine(line.GetWChars());
    return true;
  }
  SetLogStreamTarget(&m_log);
  // Tells the destructor that the stream has to be detached. It stays false when the log did not
  // open.
  m_logAttached = true;
  return true;
}

String App::GetAppName() {
  // The returned String is constructed before the lock is released, so callers never read a field
  // while a setter is changing it. The other getters follow the same pattern.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return GetName();
}

String App::GetRunMode() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_runMode;
}

String App::GetTarget() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_target;
}

String App::GetField(Field field) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  switch (field) {
    case FieldManufacturer: return m_manufacturer;
    case FieldModel: return m_model;
    case FieldVersion: return m_version;
    case FieldRuntimeVersion: return m_runtimeVersion;
    case FieldTrayTooltip: return m_trayTooltip;
    case FieldDeviceGuid: return m_deviceGuid;
  }
  // Reached only for a value outside the enumeration, which gives an empty text.
  return String();
}

bool App::GetUiShading() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_uiShading;
}

void App::SetUiShading(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_uiShading = on;
}

// Only stores the text. The caller has to follow with OnTrayIconChanged, as PutTrayTooltip does,
// for the platform application to hear of it.
void App::SetTrayTooltip(const String& text) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_trayTooltip = text;
}

Ref<Object> App::GetTrayIcon() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_trayIcon;
}

void App::SetTrayIcon(Object* image) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_trayIcon = image;
}

int32_t App::GetInstancePolicy() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_instancePolicy;
}

// Needs no application object, only the node. The answer tells whether attributes were removed,
// not whether names were valid: with fix off, missing names are printed and the answer is still
// false.
bool App::Validate(NodeId* node, bool fix, OutputStream* out) {
  if (!node)
    return false;
  struct Check {
    const char16_t* attribute;
    const char16_t* type;
    const char16_t* what;
  };
  static const Check checks[] = {{u"DefaultForm", u"ui-Form", u"form"}, {u"DefaultDatabase", u"db-Database", u"database"}};
  bool changed = false;
  Ref<AttributeSet> attributes = node->GetAttributes();
  for (const Check& c : checks) {
    // An attribute that is not there is no error; only a name that is given must resolve.
    if (!attributes || !attributes->Has(c.attribute))
      continue;
    String value = attributes->GetString(c.attribute, String());
    // The type is part of the lookup, so a default form naming a node of another type counts as
    // not found.
    if (node->FindByName(value, c.type))
      continue;
    String text;
    if (!fix) {
      text.Format(u"Default %s '%s' not found", c.what, value.GetWChars());
    } else {
      // For a missing form "Main" this prints "Default form 'Main' not found, clearing default
      // form".
      text.Format(u"Default %s '%s' not found, clearing default %s", c.what, value.GetWChars(), c.what);
      attributes->Remove(c.attribute);
      changed = true;
    }
    if (out)
      out->PrintLine(text.GetWChars());
  }
  return changed;
}

namespace {
AppFormHooks g_formHooks;
}  // namespace

// The whole structure is copied, so a hook left null here also replaces one installed earlier.
void SetAppFormHooks(const AppFormHooks& hooks) { g_formHooks = hooks; }
const AppFormHooks& GetAppFormHooks() { return g_formHooks; }

void SetAppPictureHooks(const AppPictureHooks& hooks) { g_pictureHooks = hooks; }
const AppPictureHooks& GetAppPictureHooks() { return g_pictureHooks; }

void App::Start() {
  // The failure branches below build their messages from the status, so an older error must not be
  // left in it.
  Status::ClearError();
  AppHostHooks hooks = GetAppHostHooks();
  if (hooks.isExiting && hooks.isExiting())
    return;
  ScriptEngine* engine = GetScriptEngine();
  if (!engine)
    return;
  // From here OnEvent dispatches directly, unless events are already waiting in m_early. Those are
  // not delivered by this method but by DeliverEarlyEvents.
  m_started = true;
  OnLogicStarting();
  // A console application needs no console of its own here: the process
  // keeps the terminal it was started from.
  // The engine host reports "FatalScriptError" here.
  engine->AddListener(this, u"", false);
  // Scripts reach the application under its name; its modules run now.
  if (!InitScript(engine->GetGlobal(), nullptr, GetAppName(), InitRunModules | InitNewObject | InitNamed)) {
    // A failed start with a clean status ends quietly, with neither a message box nor an exit
    // request.
    if (!Status::IsOK()) {
      String text;
      text.Format(u"Failed to start the application due to the following error::\n%s\n\nApplication shutting down.",
                  Status::GetErrorText().GetWChars());
      PlatformMessageBox(text, u"Morvane Critical Error", MbkError, MbkOk);
      Status::ClearError();
      if (hooks.requestExit)
        hooks.requestExit(1, false);
    }
    return;
  }
  // The application's objects and prototypes just made are live.
  engine->MarkCollected();
  // The relay joins after the script is set up but before "Init" fires, so native handlers see
  // "Init" too. The member keeps it for Term to detach.
  m_relay = Ref<AppRelay>(DT_NEW AppRelay());
  AddListener(m_relay.Get(), u"", false);
  Var args;
  args[u"Source"].SetString(GetAppName());
  FireEvent(u"Init", args, 0, true);

  // The default form opens once the application logic has started.
  Ref<NodeId> formNode = GetDefaultFormNode();
  // Asked again because the modules or an "Init" handler may have requested the exit meanwhile; no
  // form should open then.
  bool exiting = (hooks.isExiting && hooks.isExiting()) || IsQuitPosted();
  if (!formNode || exiting || !g_formHooks.openDefaultForm)
    return;
  Ref<Object> form;
  if (!g_formHooks.openDefaultForm(formNode.Get(), form)) {
    String text;
    // The hook may fail with or without an error in the status, and each case has its own text.
    // Both end in an exit request.
    if (!Status::IsOK()) {
      text.Format(u"Failed to open default form:\n%s\n\nApplication shutting down.", Status::GetErrorText().GetWChars());
      Status::ClearError();
    } else {
      text = String(u"Invalid default form specified\nApplication shutting down");
    }
    PlatformMessageBox(text, u"Morvane Critical Error", MbkError, MbkOk);
    if (hooks.requestExit)
      hooks.requestExit(1, false);
    return;
  }
  {
    // The form is stored before it is shown, so code that runs during showing finds it through
    // GetDefaultForm. The lock covers just the assignment and is not held while the hook runs.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_defaultForm = form;
  }
  if (g_formHooks.showDefaultForm)
    g_formHooks.showDefaultForm(form.Get());
  // So is the default form with its elements.
  engine->MarkCollected();
}

void App::Term() {
  // Fired first, while the default form and the relay still exist, so script and native "Term"
  // handlers can use both.
  FireEvent(u"Term", Var(), 0, true);
  Ref<Object> form;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The form moves into a local reference under the lock. GetDefaultForm answers null from then
    // on, while the object stays alive until the destroy hook has returned.
    form = m_defaultForm;
    m_defaultForm = nullptr;
  }
  if (form && g_formHooks.destroyDefaultForm)
    g_formHooks.destroyDefaultForm(form.Get());
  ReleaseDebugHandler();
  if (m_relay) {
    m_relay->DetachAll();
    m_relay = nullptr;
  }
}

void App::OnEvent(EventRecord& record) {
  // The engine's report is turned into the application's own "Error" event. It bypasses the early
  // queue, so it goes out even before the logic has started.
  if (record.GetName().EqualsNoCase(u"FatalScriptError")) {
    FireEvent(u"Error", Var(), 0, true);
    return;
  }
  // If A is still waiting when B arrives after the start, B is appended behind A instead of
  // overtaking it.
  if (!m_started || !m_early.empty()) {
    // No script listens yet, or older events still wait: kept in order.
    m_early.push_back(record);
    return;
  }
  // Here native handlers run before the script handlers; for events the application fires itself,
  // the relay comes after them.
  DispatchNativeEventHandlers(record);
  DispatchScriptEvent(record, nullptr);
}

void App::DeliverEarlyEvents() {
  // One at a time: a handler's nested wait step delivers the rest in turn.
  while (m_started && !m_early.empty()) {
    // The record is copied and removed before dispatching. Otherwise a nested call from a handler
    // would deliver the same event again, and the erase afterwards would drop a different one.
    EventRecord record = m_early.front();
    m_early.erase(m_early.begin());
    DispatchNativeEventHandlers(record);
    DispatchScriptEvent(record, nullptr);
  }
}

namespace {

// The void pointer must have been made from an Object pointer. Casting back through that type lets
// the compiler apply any offset between App and its bases.
App* Self(void* self) { return static_cast<App*>(static_cast<Object*>(self)); }

Object* AppCtor(const Var&, NodeId*, AttributeSet*, const String&) { return NewPlatformApp(); }
bool AppInit(void* self, AttributeSet* attributes, NodeId* node) { return Self(self)->InitFromAttributes(attributes, node); }
bool AppValidate(NodeId* node, int32_t fix, OutputStream* out) { return App::Validate(node, fix != 0, out); }
void GetTarget(void* self, Var& out) { out.SetString(Self(self)->GetTarget()); }
void GetManufacturer(void* self, Var& out) { out.SetString(Self(self)->GetField(App::FieldManufacturer)); }
void GetModel(void* self, Var& out) { out.SetString(Self(self)->GetField(App::FieldModel)); }
void GetVersion(void* self, Var& out) { out.SetString(Self(self)->GetField(App::FieldVersion)); }
void GetRuntimeVersion(void* self, Var& out) { out.SetString(Self(self)->GetField(App::FieldRuntimeVersion)); }
void GetTrayTooltip(void* self, Var& out) { out.SetString(Self(self)->GetField(App::FieldTrayTooltip)); }
void PutTrayTooltip(void* self, const Var& in) {
  // The text is stored first, so that an override of OnTrayIconChanged already reads the new
  // tooltip.
  Self(self)->SetTrayTooltip(in.GetStringW());
  Self(self)->OnTrayIconChanged();
}
void GetUiShadingP(void* self, Var& out) { out.SetBool(Self(self)->GetUiShading()); }
void PutUiShadingP(void* self, const Var& in) { Self(self)->SetUiShading(in.GetBool()); }
void GetAppDir(void* self, Var& out) {
  MacroContext context;
  // Kept in a local reference because the context holds only a plain pointer, which must stay
  // valid until Expand returns.
  Ref<NodeId> node = Self(self)->GetNode();
  context.scope = node.Get();
  out.SetString(MacroExpander().Expand(u"{appDir}", &context));
}
void GetAppPath(void*, Var& out) { out.SetString(GetExecutablePath()); }

}  // namespace

// Binds the functions above to the members of app-Application by name: "-~get" reads a property
// and "-~put" writes it. Only trayTooltip and uiShading have a put entry here; the other
// properties in this table have just a getter.
DT_NATIVE_BEGIN(AppApplication)
  DT_NATIVE(u"app-Application", u"~ctor", AppCtor);
  DT_NATIVE(u"app-Application", u"~init", AppInit);
  DT_NATIVE(u"app-Application", u"~val", AppValidate);
  DT_NATIVE(u"app-Application", u"target-~get", GetTarget);
  DT_NATIVE(u"app-Application", u"manufacturer-~get", GetManufacturer);
  DT_NATIVE(u"app-Application", u"model-~get", GetModel);
  DT_NATIVE(u"app-Application", u"version-~get", GetVersion);
  DT_NATIVE(u"app-Application", u"runtimeVersion-~get", GetRuntimeVersion);
  DT_NATIVE(u"app-Application", u"trayTooltip-~get", GetTrayTooltip);
  DT_NATIVE(u"app-Application", u"trayTooltip-~put", PutTrayTooltip);
  DT_NATIVE(u"app-Application", u"uiShading-~get", GetUiShadingP);
  DT_NATIVE(u"app-Application", u"uiShading-~put", PutUiShadingP);
  DT_NATIVE(u"app-Application", u"appDir-~get", GetAppDir);
  DT_NATIVE(u"app-Application", u"appPath-~get", GetAppPath);
DT_NATIVE_END(AppApplication)
