// Start-up, run and shut-down of the runtime, and the exit request.
//
// Start-up runs its steps in a fixed order; after each step marked "stop on
// error" a pending error in the calling thread's status ends start-up: its
// message is shown in an error box and the exit code becomes 1. A missing
// application, or an application object that is not a platform application,
// ends start-up without a message and with the exit code unchanged (0).
// Shut-down always runs, also after a failed start, and every step of it
// tolerates modules that never started.
#include "host/DT_EntryPoint.h"

#include "platform/kernel/Shared.h"

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "core/DT_Trace.h"
#include "host/DT_AppCheck.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_HostSteps.h"
#include "host/DT_Log.h"
#include "host/DT_RuntimeGlobal.h"
#include "host/DT_Timer.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_Hive.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "system/DT_Path.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/LoadedObjects.h"
#include "platform/kernel/ReplaceFile.h"

#include <atomic>
#include <cstring>

namespace {

struct EntryState {
  bool exeDirIsAppDir = false;
  const void* loaderRecord = nullptr;
  Ref<PlatformApp> app;
  bool banner = false;
  std::atomic<int32_t> exitCode{0};
  std::atomic<bool> exitRequested{false};
  std::atomic<bool> quitPosted{false};
  void (*observer)(const char*) = nullptr;
  size_t hiveImageSize = 0;
  const char16_t* typeInfoGuid = kRuntimeTypeInfoGuid;
  const char16_t* captionName = nullptr;
};

EntryState& E() {
  static EntryState state;
  return state;
}

void Step(const char* name) {
  if (E().observer)
    E().observer(name);
}

// The wait step scripts run while they wait: one step of the application's
// loop with no time-out; false once the application ends (or is gone).
bool ApplicationWaitStep() {
  Ref<PlatformApp> app = E().app;
  return app && app->Wait(plat::Infinite) != WaitEnd;
}

bool HostIsExiting() { return IsExiting(); }
void HostRequestExit(int code, bool immediate) { RequestExit(code, immediate); }
bool HostAppName(String& name) {
  Ref<PlatformApp> app = E().app;
  if (!app)
    return false;
  name = E().captionName ? String(E().captionName) : app->GetAppName();
  return true;
}

bool MacroAppDir(NodeId* node, String& out) {
  out = GetAppDirArgument(node);
  if (out.IsEmpty() && E().exeDirIsAppDir && (!GetApplicationNode() || IsRunningApplicationNode(node))) {
    String exe = GetExecutablePath();
    for (int i = exe.Length() - 1; i >= 0; --i) {
      if (exe.GetAt(i) == u'/') {
        out = exe.Left(i + 1);
        break;
      }
    }
  }
  return !out.IsEmpty();
}

// The folder of a path, with its final "/"; a relative path is taken from
// the current folder.
String FolderOf(const String& path) {
  String folder = Path(path).GetDirectory();
  if (!folder.IsEmpty() && IsDirSep(folder.GetAt(0)))
    return folder;
  return Path::CurrentDirectory().GetString() + folder;
}

// A node's folder is its document's; a node of no document file (a hive, a
// document built in memory) has the current folder.
bool MacroNodeDirectory(NodeId* node, String& out) {
  String path = node ? node->GetDocumentPath() : String();
  out = path.IsEmpty() ? Path::CurrentDirectory().GetString() : FolderOf(path);
  return !out.IsEmpty();
}

// The application node of a scope: its app-Application root, or, without a
// scope, the running application's node.
Ref<NodeId> ApplicationNodeOf(NodeId* scope) {
  if (!scope)
    return GetApplicationNode();
  return scope->FindRoot(u"app-Application");
}

bool MacroAppAttribute(NodeId* scope, const String& attribute, String& out) {
  Ref<NodeId> app = ApplicationNodeOf(scope);
  if (!app)
    return false;
  out = app->GetAttribute(attribute, String());
  return !out.IsEmpty();
}

bool MacroAppDirectory(NodeId* scope, String& out) {
  Ref<NodeId> app = ApplicationNodeOf(scope);
  return app && MacroNodeDirectory(app.Get(), out);
}

bool MacroComponentDirectory(NodeId* scope, String& out) {
  Ref<NodeId> library = scope ? scope->FindRoot(u"ComponentLibrary") : Ref<NodeId>();
  return library && MacroNodeDirectory(library.Get(), out);
}

// Built-in names in error templates, resolved as in configured texts, for
// the running application. Only the main thread reads the application's
// nodes (as only it asks the repository for templates); other threads get
// the names that need no node: folders of the process and date parts.
bool ErrorTemplateName(const String& name, const String& format, String& out) {
  if (!IsMainThread()) {
    if (name.FindChar(u'.') || name.EqualsNoCase(u"appdir") || name.EqualsNoCase(u"comdir"))
      return false;
    out = MacroExpander::ResolveBuiltin(name, format, nullptr);
    return !out.IsEmpty();
  }
  Ref<NodeId> app = GetApplicationNode();
  MacroContext context;
  context.scope = app.Get();
  out = MacroExpander::ResolveBuiltin(name, format, &context);
  return !out.IsEmpty();
}

void InstallHooks() {
  AppHostHooks hooks = GetAppHostHooks();
  hooks.isExiting = &HostIsExiting;
  hooks.requestExit = &HostRequestExit;
  hooks.getAppName = &HostAppName;
  hooks.notifyStatusWindow = &NotifyStatusWindow;
  SetAppHostHooks(hooks);
  MacroHooks macros = GetMacroHooks();
  macros.appDirArgument = &MacroAppDir;
  macros.appDirectory = &MacroAppDirectory;
  macros.appAttribute = &MacroAppAttribute;
  macros.componentDirectory = &MacroComponentDirectory;
  SetMacroHooks(macros);
  SetBuiltinNameResolver(&ErrorTemplateName);
}

void RemoveHooks() {
  AppHostHooks hooks = GetAppHostHooks();
  hooks.isExiting = nullptr;
  hooks.requestExit = nullptr;
  hooks.getAppName = nullptr;
  hooks.notifyStatusWindow = nullptr;
  SetAppHostHooks(hooks);
  MacroHooks macros = GetMacroHooks();
  macros.appDirArgument = nullptr;
  macros.appDirectory = nullptr;
  macros.appAttribute = nullptr;
  macros.componentDirectory = nullptr;
  SetMacroHooks(macros);
  SetBuiltinNameResolver(nullptr);
}

// The failure exit of start-up: the status text in an error box, exit code 1.
bool FailStart() {
  ShowMessageBox(Status::GetErrorMessage(), MbkError, MbkOk);
  E().exitCode = 1;
  return false;
}

const char16_t kStars[] = (u"********************************************************************************");

}  // namespace

int32_t Entrypoint(const void* hiveImage, const char* hiveFile, bool exeDirIsAppDir, const void* loaderRecord) {
  E().loaderRecord = loaderRecord;
  E().exeDirIsAppDir = exeDirIsAppDir;
  if (InitRuntime(hiveImage, hiveFile)) {
    Ref<PlatformApp> app = E().app;
    Step("Run");
    app->Run();
  }
  return ShutdownRuntime();
}

int32_t GetReturnCode() { return E().exitCode; }

Ref<PlatformApp> GetPlatformApp() { return E().app; }

bool GetExeDirIsAppDir() { return E().exeDirIsAppDir; }

uint32_t GetLoaderDeploymentDate() {
  if (!E().loaderRecord)
    return 0;
  uint32_t date;
  memcpy(&date, static_cast<const uint8_t*>(E().loaderRecord) + 180, sizeof date);
  return date;
}

void RequestExit(int32_t code, bool immediate) {
  EntryState& e = E();
  e.exitCode = code;
  if (immediate)
    e.quitPosted = true;
  else
    e.exitRequested = true;
  if (Ref<PlatformApp> app = e.app)
    app->Wake();
}

void ShowSplash(NodeId* node, bool showVersion, bool waitForClick) {
  if (GetAppPictureHooks().showSplash)
    GetAppPictureHooks().showSplash(node, showVersion, waitForClick);
}

bool SplashShowsVersion(NodeId* node) {
  return node && node->GetGuid().ToString().EqualsNoCase(u"e8847a88922c491a9bf44bf7fa12c987");
}

void CloseSplash() {
  if (GetAppPictureHooks().closeSplash)
    GetAppPictureHooks().closeSplash();
}

bool IsExitRequested() { return E().exitRequested; }
void ClearExitRequest() { E().exitRequested = false; }
bool IsQuitPosted() { return E().quitPosted; }
bool IsExiting() { return E().exitRequested || E().quitPosted; }

void SetStartupStepObserver(void (*observer)(const char* step)) { E().observer = observer; }

void SetApplicationHiveImageSize(size_t size) { E().hiveImageSize = size; }

void SetCaptionAppName(const char16_t* name) { E().captionName = name; }

void SetStartupTypeInfo(const char16_t* typeInfoGuid) {
  E().typeInfoGuid = typeInfoGuid ? typeInfoGuid : kRuntimeTypeInfoGuid;
}

bool InitRuntime(const void* hiveImage, const char* hiveFile) {
  EntryState& e = E();
  // The loader has placed the program and every library it links, and does
  // not read their relocation tables again: their pages (close to a megabyte,
  // most of it the script engine's) leave the process before it grows.
  plat::ReleaseRelocationTables();
  Step("ExceptionFilter");
  InstallExceptionFilter();
  // A write past the file-size limit fails with an error instead of ending
  // the process; the writer reports it.
  plat::IgnoreFileSizeSignal();
  Status::ClearError();
  InstallHooks();

  Step("Heap");
  MemInit();
  if (!Status::IsOK())
    return FailStart();
  Step("Var");
  VarInit();
  if (!Status::IsOK())
    return FailStart();
  Step("Events");
  InitEvents();
  if (!Status::IsOK())
    return FailStart();
  Step("Repository");
  // The XML store first, then the built-in hive and the in-memory application
  // hive when its header is accepted.
  Repository::Init();
  if (Status::IsOK())
    RegisterHiveStores(hiveImage, hiveImage ? e.hiveImageSize : 0);
  if (!Status::IsOK())
    return FailStart();
  Step("CommandLine");
  ParseCommandLine(hiveFile);
  if (!Status::IsOK())
    return FailStart();
  Step("TypeInfo");
  InitTypeInfo(e.typeInfoGuid);
  if (!Status::IsOK())
    return FailStart();
  Step("ScriptEngine");
  InitScriptEngine();
  if (!Status::IsOK())
    return FailStart();
  Step("Timers");
  InitTimers();

  Ref<NodeId> node = GetApplicationNode();
  if (!node) {
    Status::SetError(u"DT_ERR_APP_NOT_FOUND", FormatErrorMessage(u"DT_ERR_APP_NOT_FOUND"), 1);
    e.exitCode = 1;
    return false;
  }
  CheckRuntimeVersion(node.Get());

  Step("Application");
  Ref<Object> object = CreateInstanceFromNode(node.Get(), Var(), true);
  // The object's initialisation (its log, above all) may fail with an error.
  if (!Status::IsOK())
    return FailStart();
  if (object && object->IsKindOf(u"PlatformApp"))
    e.app = Ref<PlatformApp>(static_cast<PlatformApp*>(object.Get()));
  object = nullptr;
  if (!e.app)
    return false;
  ReportUnknownElements(node.Get());
  if (!IsDefaultApplicationAllowed() && !HasSomethingToRun(node.Get())) {
    String line = String(u"No application found in: ") + DescribeApplicationFiles(hiveFile) + u" ('" +
                  e.app->GetAppName() + u"' has nothing to run)";
    DebugStream().PrintLine(line.GetWChars());
    e.exitCode = 1;
    return false;
  }
  // Scripts that wait (waitUntil) run the application's own wait steps.
  SetScriptWaitStep(&ApplicationWaitStep);

  // The inter-process queue, then the single-instance policy: a refused
  // start ends without a message and with exit code 0.
  Step("InstancePolicy");
  if (!e.app->CheckInstancePolicy())
    return false;

  if (!RunStartupSteps(StartupPoint::Forms, e.observer))
    return FailStart();
  if (!RunStartupSteps(StartupPoint::UserInterface, e.observer))
    return FailStart();
  SetStatusThreshold(0);
  Status::SetProgress(u"Loading XML");
  if (!RunStartupSteps(StartupPoint::Sockets, e.observer))
    return FailStart();
  Status::SetProgress(u"Initializing Log");
  Step("Banner");
  if (!PrintStartBanner() || !Status::IsOK())
    return FailStart();
  if (!RunStartupSteps(StartupPoint::Editor, e.observer))
    return FailStart();
  Status::SetProgress(u"Starting App Logic");
  SetStatusThreshold(2000);
  return true;
}

int32_t ShutdownRuntime() {
  EntryState& e = E();
  RunShutdownSteps(ShutdownPoint::Splash, e.observer);
  Step("ShutdownTimers");
  TermTimers();
  Step("ShutdownScriptEngine");
  TermScriptEngine();
  // The runtime-global object dies with the engine, while the heap is up.
  ReleaseRuntimeGlobal();
  Step("ShutdownEvents");
  if (EventsRunning())
    DispatchQueuedEvents();
  const int32_t code = e.exitCode;
  PrintEndBanner();
  Step("ShutdownApplication");
  SetScriptWaitStep(nullptr);
  e.app = nullptr;
  // The application no longer runs: its liveness mark goes.
  plat::Liveness::RemoveMarks();
  RunShutdownSteps(ShutdownPoint::Sockets, e.observer);
  TermEvents();
  RunShutdownSteps(ShutdownPoint::Settings, e.observer);
  ShutdownStatusWindow();
  RunShutdownSteps(ShutdownPoint::UserInterface, e.observer);
  Step("ShutdownTypeInfo");
  TermTypeInfo();
  RunShutdownSteps(ShutdownPoint::Editor, e.observer);
  Step("ShutdownRepository");
  Repository::Term();
  RunShutdownSteps(ShutdownPoint::Providers, e.observer);
  Step("ShutdownCommandLine");
  TermCommandLine();
  RemoveHooks();
  RunShutdownSteps(ShutdownPoint::Device, e.observer);
  Step("ShutdownVar");
  VarTerm();
  Step("ShutdownStatus");
  Status::Term();
  Step("ShutdownHeap");
  MemTerm();
  return code;
}

bool PrintStartBanner() {
  EntryState& e = E();
  OutputStream& log = LogStream();
  String line;
  log.PrintLine(kStars);
  line.Format(u"* Morvane Runtime (Rel: %s, Built: %s)", GetRuntimeVersionText(), GetRuntimeBuildText().GetWChars());
  log.PrintLine(line.GetWChars());
  String name = e.app ? e.app->GetAppName() : String();
  line.Format(u"* '%s' process started, main thread id: 0x%08x", name.GetWChars(), Status::GetThreadId());
  log.PrintLine(line.GetWChars());
  log.PrintLine(kStars);
  e.banner = true;
  return true;
}

void PrintEndBanner() {
  EntryState& e = E();
  if (!e.banner)
    return;
  OutputStream& log = LogStream();
  String line;
  log.PrintLine(kStars);
  String name = e.app ? e.app->GetAppName() : String();
  line.Format(u"* '%s' process ended", name.GetWChars());
  log.PrintLine(line.GetWChars());
  log.PrintLine(kStars);
  e.banner = false;
}
