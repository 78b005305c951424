// The application node's run and debug session: building the debug
// executable, starting it held, attaching it and stopping it again.
#include "studio/run/AP_AppNode_Session.h"

#include <unistd.h>

#include <cstdio>

#include "comm/DT_Sock_Client.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_Compiler.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_FileCopy.h"
#include "host/DT_Process.h"
#include "platform/deploy/Locator.h"
#include "platform/deploy/Version.h"
#include "platform/kernel/Process.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/run/AP_DebugPanels.h"
#include "studio/run/AP_DeviceRun.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/panels/AP_OutputPanel.h"
#include "studio/panels/AP_Panels.h"
#include "studio/script/AP_ScriptNode.h"
#include "system/DT_Path.h"
#include "system/DT_Rapi.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Window.h"
#include "widgets/DT_UI_ProgressBar_Win32.h"

namespace {

// Ids of the sessions that reached Attaching, process-wide.
int32_t g_lastSessionId = 0;

// The node's own studio comes first, the global controller second. The result can still be null,
// so callers test it before use.
StudioApp* StudioOf(AppNode* node) { return node->GetStudio() ? node->GetStudio() : studio::Controller(); }

// The application directory of a file: its drive and folder.
String FolderOf(const String& file) {
  Path path(file);
  return path.GetDrive() + path.GetDirectory();
}

}  // namespace

void AppSessionDeleter::operator()(AppSession* session) const { delete session; }

AppSession::AppSession(AppNode* node) : m_node(node) {}

// Listeners are removed before the launcher and copier are stopped, so that stopping them cannot
// call back into a session being destroyed. The process, compiler and connection are only unhooked
// here; CleanUpSession is what stops or disconnects them.
AppSession::~AppSession() {
  if (m_launcher) {
    m_launcher->Events().RemoveListener(this, u"");
    m_launcher->Stop(5000);
  }
  if (m_copier) {
    m_copier->RemoveListener(this, u"");
    m_copier->Stop();
  }
  if (m_process)
    m_process->RemoveListener(this, u"");
  if (m_compiler)
    m_compiler->RemoveListener(this, u"");
  if (m_connection)
    m_connection->RemoveListener(this, u"");
  if (ImmediatePanel* immediate = GetImmediatePanel())
    immediate->RemoveListener(this, u"EvalImmediate");
  ListenToPanels(false);
  if (EventSource* events = studio::Events())
    events->RemoveListener(this, u"IPC");
}

namespace {

// The debug panels' elements the session hears: the call stack's clicks,
// the variables' expanding and its tabs, the alert bar's error link and
// copy button.
const char16_t* const kPanelElements[][2] = {{u"grdCallStack", u"Grid"},
                                             {u"grdData", u"Grid"},
                                             {u"grpPanelVariables", u"Group"},
                                             {u"txtError", u"Element"},
                                             {u"pbErrorCopy", u"Element"}};

}  // namespace

// Looks the elements up afresh on each call and skips those the form lacks. The old listener is
// removed even when listening starts, so repeated calls never make an element report twice.
void AppSession::ListenToPanels(bool listen) {
  Ref<Element> form = studio::MainForm();
  for (const auto& entry : kPanelElements) {
    Ref<Element> element = form ? form->FindTyped(String(entry[0]), entry[1]) : nullptr;
    if (!element)
      continue;
    element->RemoveListener(this, u"");
    if (listen)
      element->AddListener(this, u"", false);
  }
}

// Answers true for whatever event comes from a listened element, even one it does nothing with, so
// OnEvent looks no further. Without a main form it claims nothing.
bool AppSession::OnPanelEvent(EventRecord& record) {
  Ref<Element> form = studio::MainForm();
  if (!form)
    return false;
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  EventSource* source = record.GetSource();
  auto is = [&](const char16_t* element, const char16_t* kind) {
    Ref<Element> found = form->FindTyped(String(element), kind);
    return found && source == static_cast<EventSource*>(found.Get());
  };
  if (is(u"grdCallStack", u"Grid")) {
    // Row 0 selects no frame, so grid rows run one ahead of frame numbers: a click on row 3
    // selects frame 2.
    if (name.EqualsNoCase(u"CellClicked") && args.GetElementInt32(u"Row", 0) > 0)
      m_node->SelectFrame(args.GetElementInt32(u"Row", 0) - 1);
    return true;
  }
  if (is(u"grdData", u"Grid")) {
    // Only expanding and collapsing by the user reaches the node; the same events without ByUser
    // are consumed and have no effect.
    bool byUser = args.GetElementBool(u"ByUser", false);
    if (byUser && name.EqualsNoCase(u"RowExpanded"))
      m_node->OnVariableRowExpanded(args.GetElementInt32(u"Row", 0), true);
    else if (byUser && name.EqualsNoCase(u"RowCollapsed"))
      m_node->OnVariableRowExpanded(args.GetElementInt32(u"Row", 0), false);
    return true;
  }
  if (is(u"txtError", u"Element")) {
    if (name.EqualsNoCase(u"Clicked"))
      m_node->ShowErrorLocation();
    return true;
  }
  if (is(u"pbErrorCopy", u"Element")) {
    if (name.EqualsNoCase(u"Clicked"))
      m_node->CopyErrorDump();
    return true;
  }
  if (is(u"grpPanelVariables", u"Group")) {
    if (name.EqualsNoCase(u"TabClicked")) {
      // The bit has to be set before the update, which redraws the variables only when asked to.
      m_refreshBits |= RefreshVariables;
      m_node->UpdateDebugPanels();
    }
    return true;
  }
  return false;
}

// Made on first use and kept by the node from then on. Code that must not create a session, such
// as OnIpcBatch, tests m_session itself.
AppSession& AppNode::Session() {
  if (!m_session)
    m_session.reset(new AppSession(this));
  return *m_session;
}

void AppNode::StepSession(int32_t event) { Session().Step(event); }

// Keeps the machine from being entered twice. If a Stop arrives while the steps for Go show a box,
// it is only queued; the outer loop takes it once Go's steps have returned, starting from the
// state they left.
void AppSession::Step(int32_t event) {
  m_waiting.push_back(event);
  if (m_inStep)
    return;  // a nested event (a modal box, a wait) runs after this one
  m_inStep = true;
  while (!m_waiting.empty()) {
    int32_t next = m_waiting.front();
    m_waiting.pop_front();
    int32_t before = m_node->m_sessionState;
    // The host's StoreState already updates the state during the run; this assignment leaves the
    // node with the final answer.
    m_node->m_sessionState = RunSessionSteps(*this, before, next);
    DebugStream().PrintLineF(u"Session event %d: state %d -> %d", next, before, m_node->m_sessionState);
  }
  m_inStep = false;
}

// --- Commands ----------------------------------------------------------------------

void AppNode::Go(SocketClient* connection, bool force, int32_t processId) {
  // There are three ways in: a connection or a process id attaches to an application that is
  // already running, and with neither the node's own application is built and started. A
  // connection wins when both are given.
  AppSession& session = Session();
  // Only attach requests are refused while a session is under way; a plain Go is passed on as an
  // event for the machine to judge.
  if ((connection || processId) && !IsSessionIdle()) {
    // The requesting application would wait for an answer for ever.
    Var batch;
    batch[u"DebugAbort"].GetArray();
    if (connection)
      connection->PostVar(batch, String());
    else if (Ref<PlatformApp> app = GetPlatformApp(); app && !app->PostIPC(batch, uint32_t(processId), 1)) {
      DebugStream().PrintLineF(u"The refusal of the debug request of process %d was not sent: %s", processId,
                               Status::GetErrorText().GetWChars());
      // The failed refusal is logged and then forgotten, so that its error is not taken for one of
      // the running session's.
      Status::ClearError(true);
    }
    return;
  }
  // Read later by StartBuild, where it drops the option that skips an up-to-date package.
  session.m_force = force;
  if (connection) {
    session.m_connection = connection;
    connection->AddListener(&session, u"", false);
    StepSession(SessionEventAttach);
  } else if (processId) {
    session.m_targetPid = uint32_t(processId);
    // The flag and the process id are set before the Attach event, because its steps ask
    // HasDebugLink and send through the link. CleanUpSession clears both.
    SetFlags(kSessionIpcLink);
    // The studio relays the attached process's batches for the whole
    // session, whichever page is shown.
    if (StudioApp* studio = StudioOf(this)) {
      // Removed first, so attaching again leaves one listener and each batch is handled once.
      studio::Events(studio)->RemoveListener(&session, u"IPC");
      studio::Events(studio)->AddListener(&session, u"IPC", true);
    }
    StepSession(SessionEventAttach);
  } else {
    // A plain Go must not inherit a pending step kind: BuildCommandLine would turn a 1 into a
    // start in stepping mode.
    session.m_stepKind = 0;
    if (IsInDesign()) {
      // An application for a device runs there while the device is
      // connected; otherwise on the desktop.
      ClearFlags(kSessionDeviceTarget);
      if (!TargetsDesktop() && RapiConnect(nullptr, true))
        SetFlags(kSessionDeviceTarget);
      // A device that does not answer is no failure here: the flag stays clear and the run goes to
      // the desktop, so the error is dropped.
      Status::ClearError(true);
    }
    StepSession(SessionEventGo);
  }
}

void AppNode::Stop() { StepSession(SessionEventStop); }

// Acts on the application that owns the selection, else on the current one. Pause counts only
// while running and the step commands only while paused; a command that does not fit the state, or
// an unknown one, is ignored.
void RunSessionCommand(const String& what) {
  StudioApp* studio = studio::Controller();
  if (!studio)
    return;
  AppNode* app = studio::SelectionApp(studio);
  if (!app)
    app = studio::CurrentApp(studio);
  if (!app)
    return;
  if (what == u"Go" || what == u"GoForce")
    app->Go(nullptr, what == u"GoForce", 0);
  else if (what == u"Stop")
    app->Stop();
  else if (what == u"Pause" && app->IsRunning())
    app->Pause();
  else if (app->IsDebugPaused() && (what == u"Step" || what == u"StepOver" || what == u"StepOut"))
    app->Continue(what == u"Step" ? 1 : what == u"StepOver" ? 2 : 3);
}

// Takes batches from the attached process only. A target id of 0 means none is attached, so
// batches arriving before an attach or after CleanUpSession are dropped, as is data that is not an
// array.
void AppNode::OnIpcBatch(uint32_t sourcePid, const Var& data) {
  if (m_session && m_session->m_targetPid && sourcePid == m_session->m_targetPid && data.IsArray())
    OnDebugMessages(data);
}

// --- Worker events ---------------------------------------------------------------

void AppSession::OnEvent(EventRecord& record) {
  // Immediate panel and IPC events are sorted out by name first, then the panel and device
  // handlers may claim the event, and what remains is matched to a worker by its source. An event
  // from a worker that has since been replaced matches nothing.
  const String& name = record.GetName();
  EventSource* source = record.GetSource();
  if (name.EqualsNoCase(u"EvalImmediate") && source == static_cast<EventSource*>(GetImmediatePanel())) {
    m_node->EvalImmediate(record.GetArgs().GetElementStringW(u"code", u""));
    return;
  }
  if (name.EqualsNoCase(u"IPC")) {
    const Var& args = record.GetArgs();
    Var data = const_cast<Var&>(args).ElementByName(u"data");
    m_node->OnIpcBatch(uint32_t(args.GetElementInt32(u"sourceProcessId", 0)), data);
    return;
  }
  if (OnPanelEvent(record) || OnDeviceEvent(record))
    return;
  if (m_compiler && source == static_cast<EventSource*>(m_compiler.Get())) {
    if (name.EqualsNoCase(u"CompileMessage")) {
      if (OutputPanel* panel = GetOutputPanel())
        panel->Append(record.GetArgs().GetElementStringW(u"msgText", u"") + u"\n", false);
    } else if (name.EqualsNoCase(u"CompileFinished")) {
      OnBuildFinished();
    }
  } else if (m_process && source == static_cast<EventSource*>(m_process.Get())) {
    if (name.EqualsNoCase(u"ProcessTerminated")) {
      // What the application sent just before it ended (its last output)
      // may not have been read yet: it is queued first, and the session ends
      // once it has been shown.
      if (Ref<PlatformApp> app = GetPlatformApp())
        app->DrainIPC();
      // The posted event carries no arguments, so the process and its exit code are kept here
      // until it comes back.
      m_endedProcess = m_process;
      m_endedCode = record.GetArgs().GetElementInt32(u"ReturnCode", -1);
      // Built without a source, which is how the branch below tells it from a worker's event.
      // Being posted, it runs after the messages already queued.
      EventRecord ended(nullptr, String(u"SessionProcessEnded"), Var(), 0);
      ended.AddListener(this);
      PostEvent(ended, false);
    }
  } else if (!source && name.EqualsNoCase(u"SessionProcessEnded")) {
    // (A session stopped or started again meanwhile has another process.)
    const bool same = m_endedProcess && m_endedProcess == m_process;
    // Released whether or not it matched, so a late end event cannot be counted against a newer
    // process.
    m_endedProcess = nullptr;
    if (same) {
      // How the run ended stays in the Output panel with what it wrote.
      String ended;
      ended.Format(u"Application ended with code %d", m_endedCode);
      DebugStream().PrintLine(ended.GetWChars());
      if (OutputPanel* panel = GetOutputPanel())
        panel->Append(ended + u"\n", true);
      Step(SessionEventProcessEnded);
    }
  } else if (m_connection && source == static_cast<EventSource*>(m_connection.Get())) {
    // A lost connection and a transfer error are separate events for the machine; only the latter
    // leaves an error text. Received data goes straight to the node without passing through Step.
    if (name.EqualsNoCase(u"Disconnected")) {
      Step(SessionEventDisconnected);
    } else if (name.EqualsNoCase(u"TransferError")) {
      m_errorText = record.GetArgs().GetElementStringW(u"ErrorText", u"");
      Step(SessionEventFailure);
    } else if (name.EqualsNoCase(u"DataReceived")) {
      Var data = const_cast<Var&>(record.GetArgs()).ElementByName(u"Data");
      m_node->OnDebugMessages(data);
    }
  }
}

// Matches the launcher and the copier by source and the device connection by name. True means the
// event is used up, even if it changed nothing.
bool AppSession::OnDeviceEvent(EventRecord& record) {
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  EventSource* source = record.GetSource();
  if (m_launcher && source == &m_launcher->Events()) {
    if (name.EqualsNoCase(u"ProcessTerminated")) {
      Step(SessionEventProcessEnded);
    } else if (name.EqualsNoCase(u"RAPILaunchFailed")) {
      m_errorText = CutDebugText(args.GetElementStringW(u"ErrorText", u""));
      Step(SessionEventFailure);
    }
    return true;
  }
  if (m_copier && source == static_cast<EventSource*>(m_copier.Get())) {
    if (name.EqualsNoCase(u"BatchComplete")) {
      // One event for the whole batch, since StartUpload copies its files between BeginBatch and
      // EndBatch.
      Step(SessionEventUploadFinished);
    } else if (name.EqualsNoCase(u"FileCopyProgress")) {
      ShowProgressPosition(args.GetElementInt32(u"BatchPercent", 0));
    } else if (name.EqualsNoCase(u"FileCopyStateChanged") && m_copier->GetState() == 2) {
      // State 2 of the copier is taken as a failed copy; its text is fetched before Step, whose
      // steps may show it.
      m_errorText = m_copier->GetErrorText();
      Step(SessionEventFailure);
    }
    return true;
  }
  // The device connection's wait, while the session waits for it.
  if (m_node->m_sessionState == SessionConnectingDevice) {
    // These two answer a ConnectDevice that returned DeviceConnectWaiting; in other states they
    // must not move the session.
    if (name.EqualsNoCase(u"RAPIConnected")) {
      Step(SessionEventDeviceConnected);
      return true;
    }
    if (name.EqualsNoCase(u"RAPIFailed")) {
      m_errorText.Format(u"Device connection failed (%s)", args.GetElementStringW(u"ErrorText", u"").GetWChars());
      Step(SessionEventFailure);
      return true;
    }
  }
  // Other RAPI events, a late RAPIConnected among them, are consumed here without effect.
  return name.Left(4).EqualsNoCase(u"RAPI");
}

// --- Host answers ----------------------------------------------------------------

void AppSession::StoreState(int32_t state) { m_node->m_sessionState = state; }

uint32_t AppSession::SessionFlags() { return m_node->GetFlags(); }

// Replaces the whole flag word, so a caller has to start from SessionFlags() to keep the bits it
// does not mean to change.
void AppSession::SetSessionFlags(uint32_t flags) { m_node->m_flags = flags; }

// Idle gives the design panels and any other state the debug panels. The state is read from the
// node, so StoreState must have run before this. With no design shown, the type stays empty.
void AppSession::SwitchSessionPanelMode() {
  String type;
  if (NodeHandler* shown = GetCurrentDesignHandler(); shown && shown->GetNode())
    type = shown->GetNode()->GetType();
  SwitchPanelMode(m_node->m_sessionState == SessionIdle ? u"Design" : u"Debug", type, String());
}

void AppSession::RefreshSelectedScriptMarkers() {
  StudioApp* studio = StudioOf(m_node);
  ScriptNode* script = studio ? CastToScriptNode(studio::SelectedNodeHandler(studio)) : nullptr;
  if (script)
    m_node->UpdateScriptMarkers(script, true);
}

// Without a studio nothing can be saved, so only an unmodified application passes. After a save
// the modified flag is checked again, so a save that left changes behind counts as failed.
bool AppSession::SaveIfChanged() {
  StudioApp* studio = StudioOf(m_node);
  if (!studio)
    return !m_node->IsModified();
  // The same save as the File menu's: the editors' text goes in first, and
  // an application without a file asks for one.
  return studio::SaveApplicationOf(m_node, false, false, studio) && !m_node->IsModified();
}

// For an application file Shop in the folder Apps and the target WIN32, this gives
// debug_WIN32_Shop.exe in Apps. The target in the name keeps desktop and device builds apart.
String AppSession::DebugExecutablePath(const String& applicationPath, const String& target) {
  Path path(applicationPath);
  return Path::Join(Path(path.GetDrive() + path.GetDirectory()),
                    Path(String(u"debug_") + target + u"_" + path.GetBaseName() + u".exe"))
      .GetString();
}

// CleanUpSession leaves m_exePath in place, so the last run's executable is deleted here, before
// the path is worked out again: the target or the application's file may have changed since.
void AppSession::StartBuild() {
  if (!m_exePath.IsEmpty()) {
    std::string native;
    if (ToNativePath(m_exePath, &native))
      ::unlink(native.c_str());  // a missing file is no error
    m_exePath = String();
  }
  if (OutputPanel* panel = GetOutputPanel())
    panel->ClearEditorCaption(false);
  SetProgress(u"Compiling application...", false);
  ShowBusy();
  // A device run builds for the application's own target.
  bool device = (m_node->GetFlags() & kSessionDeviceTarget) != 0;
  m_exePath = DebugExecutablePath(m_node->GetPath(), device ? m_node->GetAttr(u"Target") : String(u"WIN32"));
  // The old compiler is unhooked before it is replaced, so its late events cannot end the new
  // build.
  if (m_compiler)
    m_compiler->RemoveListener(this, u"");
  // A normal desktop run sets all three options. A forced device run is left with COMPILE_PACKAGE
  // alone.
  uint32_t options =
      COMPILE_PACKAGE | (device ? 0 : COMPILE_DESKTOP) | (m_force ? 0 : COMPILE_SKIP_UP_TO_DATE);
  m_compiler = DT_NEW Compiler(m_exePath, m_node->GetNode(), GuidTextOf(m_node->GetNode()), options);
  m_compiler->AddListener(this, u"", false);
  // Emptied before the start because BuildErrorText prefers this text to the compiler's; an old
  // one would make a good build look failed.
  m_startFailure = String();
  m_compiler->Start();
  // A start that failed before the worker ran fires nothing and leaves its
  // reason in the status record only. (A worker that already ended, quickly
  // failing or finding the package up to date, is heard through its events.)
  if (!m_compiler->WorkerStarted()) {
    m_startFailure = Status::GetErrorText();
    // The text must not stay empty, since an empty build error means success.
    if (m_startFailure.IsEmpty())
      m_startFailure = u"The build could not be started.";
    Status::ClearError(true);
    if (OutputPanel* panel = GetOutputPanel())
      panel->Append(m_startFailure + u"\n", false);
    // No CompileFinished will come in this case, so the end is reported directly. Called from
    // within a step, the event waits in the queue until that step's run is over.
    OnBuildFinished();
  }
}

void AppSession::OnBuildFinished() {
  // The compiler's lines, its error last, stay in view in the Output panel
  // after the error box has gone.
  if (!BuildErrorText().IsEmpty())
    if (OutputPanel* panel = GetOutputPanel())
      panel->ShowTab(0);
  Step(SessionEventBuildFinished);
}

// The start failure comes first, as the compiler has no text for it. Having no compiler at all
// also yields a text, so it never passes for a good build.
String AppSession::BuildErrorText() {
  if (!m_startFailure.IsEmpty())
    return m_startFailure;
  return m_compiler ? m_compiler->GetErrorText() : String(u"No build");
}

// Begins with the command line stored for this application under its GUID and appends the debug
// arguments after it.
String AppSession::BuildCommandLine(const String& appFolder) {
  String line = Settings::Load(nullptr, String(u"DebCmdLine/") + GuidTextOf(m_node->GetNode()), Var())
                    .GetStringW();
  line += u" _debug_mode=clientwait";
  std::string folder = appFolder.ToUtf8().GetChars();
  line += u" _appdir=";
  // Quoted, so that a folder with spaces stays one argument.
  line += String::FromUtf8(plat::QuoteCommandLineArgument(folder, true).c_str());
  std::string version = m_node->GetAttr(u"runtimeVersion").ToUtf8().GetChars();
  if (plat::deploy::ParseVersion(version.c_str()).Less(plat::deploy::ParseVersion("1.0.0.15"))) {
    // The session server listens on the loopback address only.
    line += u" _debug_address=127.0.0.1";
  } else {
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", int(::getpid()));
    line += u" _debug_pid=";
    line += String::FromUtf8(pid);
  }
  // Used once: the request is cleared as soon as it is on the command line, so the next start does
  // not stop at its first step again. Other step kinds add nothing here.
  if (m_stepKind == 1) {
    line += u" _debug_step=1";
    m_stepKind = 0;
  }
  return line;
}

bool AppSession::StartApplication() {
  // Errors left from earlier work have to go first, because the desktop start below also fails on
  // a status that is not OK.
  Status::ClearError(true);
  if (m_node->GetFlags() & kSessionDeviceTarget) {
    // The application directory is the device program's folder.
    int32_t cut = m_deviceExePath.Length();
    // Stops just behind the last backslash, which stays in the folder: for \bin\Shop.exe cut ends
    // at 5 and Left gives \bin\. A path without a backslash gives an empty folder.
    while (cut > 0 && m_deviceExePath.GetAt(cut - 1) != u'\\')
      --cut;
    String line = BuildCommandLine(m_deviceExePath.Left(cut));
    SetProgress(u"Starting application remotely", false);
    ShowBusy();
    // Made and hooked up once, then reused until CleanUpSession drops it; adding the listener on
    // each start would double its events.
    if (!m_launcher) {
      m_launcher = DT_NEW DeviceLaunchThread();
      m_launcher->Events().AddListener(this, u"", false);
    }
    m_launcher->m_exePath = m_deviceExePath;
    m_launcher->m_commandLine = line;
    if (!m_launcher->Start()) {
      m_errorText = Status::GetErrorText();
      Status::ClearError(true);
      return false;
    }
    // True means only that the launch is under way. A launch that fails on the device is reported
    // later by RAPILaunchFailed.
    return true;
  }
  String line = BuildCommandLine(FolderOf(m_node->GetPath()));
  SetProgress(u"Starting application", false);
  ShowBusy();
  if (!m_process) {
    m_process = DT_NEW Process();
    m_process->AddListener(this, u"", false);
    // The studio's own input is not the application's: a console
    // application meets the end of its input at once and ends by itself,
    // whether the studio was started from a desktop or from a terminal
    // (where it would contend with the shell for the terminal, or stop).
    m_process->m_emptyInput = true;
  }
  if (!m_process->Start(m_exePath, line, FolderOf(m_node->GetPath()), false) || !Status::IsOK()) {
    m_errorText = Status::GetErrorText();
    // Makes sure the failure has some text to show when the status record holds none.
    if (m_errorText.IsEmpty())
      m_errorText = u"The application could not be started.";
    Status::ClearError(true);
    return false;
  }
  return true;
}

// Answers connected, waiting or failed. When waiting, the outcome arrives as RAPIConnected or
// RAPIFailed in OnDeviceEvent; on failure the reason is moved to m_errorText and the status
// cleared.
int32_t AppSession::ConnectDevice() {
  Status::ClearError(true);
  if (RapiConnect(this, false) && Status::IsOK())
    return RapiIsConnected() ? DeviceConnected : DeviceConnectWaiting;
  m_errorText = Status::GetErrorText();
  Status::ClearError(true);
  return DeviceConnectFailed;
}

// Queues the runtime library, its .md5 file, the launch library and the built program as one
// batch. True means the copying has begun; its end or failure arrives as a copier event.
bool AppSession::StartUpload() {
  if (!m_copier) {
    m_copier = DT_NEW FileCopy();
    m_copier->AddListener(this, u"", false);
  }
  String target = m_node->GetAttr(u"Target");
  // An empty version is handed to the locator as null, not as an empty string.
  std::string version = m_node->GetAttr(u"RuntimeVersion").ToUtf8().GetChars();
  std::string policy = m_node->GetAttr(u"RuntimePolicy").ToUtf8().GetChars();
  std::string runtime;
  // The locator checks no digest here: none is expected.
  if (!plat::deploy::FindRuntimeLibrary(target.ToUtf8().GetChars(), version.empty() ? nullptr : version.c_str(),
                                         policy.c_str(), nullptr, &runtime)) {
    m_errorText.Format(u"Missing runtime for target %s, cannot debug.", target.GetWChars());
    return false;
  }
  String deviceBin = kDeviceBinFolder;
  String runtimePath = String::FromUtf8(runtime.c_str());
  // Keeps what follows the last slash: lib/a.so gives a.so. Without a slash, rfind's npos plus 1
  // wraps to 0 and the whole name is kept.
  String runtimeName = String::FromUtf8(runtime.substr(runtime.rfind('/') + 1).c_str());
  // StartApplication launches this path and takes the application directory from it, so the upload
  // has to come before the start.
  m_deviceExePath = String(kDeviceStartMenuFolder) + u"\\" + m_node->GetAttr(u"Name") + u".exe";
  // The launch library, as the device finds "rapilaunch_ce.dll".
  String launcher = String::FromUtf8(plat::deploy::GetInstallBinFolder().c_str()) + u"/librapilaunch_ce.so";
  m_copier->BeginBatch();
  m_copier->Start(runtimePath, false, deviceBin + u"\\" + runtimeName, true, false);
  m_copier->Start(runtimePath + u".md5", false, deviceBin + u"\\" + runtimeName + u".md5", true, false);
  m_copier->Start(launcher, false, deviceBin + u"\\librapilaunch_ce.so", true, false);
  m_copier->Start(m_exePath, false, m_deviceExePath, true, false);
  m_copier->EndBatch();
  SetProgress(u"Uploading files to device...", false);
  ShowBusy();
  return true;
}

void AppSession::StopUpload() {
  if (m_copier)
    m_copier->Stop();
}

// Gives the session a new id and drops the last run's call stack, error and expanded rows. The
// listeners are in place before the start batch is queued last, so no answer to it finds the
// panels unheard.
void AppSession::StartDebugSession() {
  // Counts up before use, so the first session is 1; -1 marks a node without a session.
  m_sessionId = ++g_lastSessionId;
  m_callStack.SetUninit();
  m_appError.SetUninit();
  m_expanded.clear();
  m_selectedFrame = 0;
  if (OutputPanel* panel = GetOutputPanel()) {
    panel->ClearEditorCaption(true);
    panel->ShowTab(1);
  }
  // Added to the bits already waiting, so a redraw that is still due is not lost.
  m_refreshBits |= kSessionRefreshSet;
  if (ImmediatePanel* immediate = GetImmediatePanel()) {
    immediate->RemoveListener(this, u"EvalImmediate");
    immediate->AddListener(this, u"EvalImmediate", true);
  }
  ListenToPanels(true);
  m_node->QueueStartBatch(m_sessionId);
}

// Asking for the message puts it into the outgoing batch, with no content of its own; the flush
// sends it at once instead of leaving it for a later one.
void AppSession::SendAbort() {
  m_node->GetOutgoingMessage(u"DebugAbort");
  m_node->FlushMessages();
}

// Only disconnects: the object and its listener stay until CleanUpSession, so the Disconnected
// event can still reach the machine.
void AppSession::DisconnectLink(uint32_t waitMs) {
  if (m_connection)
    m_connection->Disconnect(waitMs);
}

// The listeners stay on, so that the end of the process is still heard as an event.
void AppSession::StopProcess(uint32_t waitMs) {
  if (m_process)
    m_process->Stop(waitMs);
  // The launcher kills the device program when stopped while it runs.
  if (m_launcher)
    m_launcher->Stop(waitMs);
}

// Returns the session to a state from which it can start again. Each worker is unhooked before it
// is stopped and released, so that stopping it cannot queue new events for a session that is
// already over. Workers that were never made are skipped.
void AppSession::CleanUpSession() {
  m_sessionId = -1;
  // Also disarms an end event still in the queue: with no ended process noted, OnEvent finds no
  // match and ignores it.
  m_endedProcess = nullptr;
  m_targetPid = 0;
  m_node->ClearFlags(kSessionIpcLink);
  if (StudioApp* studio = StudioOf(m_node))
    studio::Events(studio)->RemoveListener(this, u"IPC");
  if (m_process) {
    m_process->RemoveListener(this, u"");
    m_process->Stop(0);
    m_process = nullptr;
  }
  if (m_connection) {
    m_connection->RemoveListener(this, u"");
    // Waits without a limit, so the link is down before its last reference here is given up.
    m_connection->Disconnect(WAIT_FOREVER);
    m_connection = nullptr;
  }
  if (m_compiler) {
    m_compiler->RemoveListener(this, u"");
    m_compiler = nullptr;
  }
  if (m_launcher) {
    m_launcher->Events().RemoveListener(this, u"");
    m_launcher->Stop(5000);
    m_launcher = nullptr;
  }
  if (m_copier) {
    m_copier->RemoveListener(this, u"");
    m_copier->Stop();
    m_copier = nullptr;
  }
  // The device link goes after the launcher and the copier have been stopped, since both work over
  // it. Clearing the flag makes the next run choose its target again.
  if (m_node->GetFlags() & kSessionDeviceTarget) {
    RapiDisconnect();
    m_node->ClearFlags(kSessionDeviceTarget);
  }
  m_node->ClearFlags(kSessionLaunched);
  if (ImmediatePanel* immediate = GetImmediatePanel()) {
    immediate->RemoveListener(this, u"EvalImmediate");
    immediate->ResetContext();
  }
  ListenToPanels(false);
  // Messages not yet sent belong to the session that ended and must not go out with the next
  // one's.
  m_outgoing.SetUninit();
  ClearProgress();
}

void AppSession::ContinueApplication() { m_node->Continue(0); }

void AppSession::BringStudioToFront() {
  // A studio on its way out shows nothing again.
  if (studio::IsClosing())
    return;
  Ref<Element> form = studio::MainForm();
  if (!form || !form->IsKindOf(u"Window"))
    return;
  Window* main = static_cast<Window*>(form.Get());
  // Brought to the front, a minimised window would stay minimised: it is
  // restored first (maximised again when it was).
  if (main->GetWindowState() == 0)
    main->SetWindowState(2);
  main->BringToFront(false, 2);
}

void AppSession::ShowErrorBox(const String& text) {
  if (StudioApp* studio = StudioOf(m_node))
    studio::ShowError(text, studio);
}

void AppSession::ShowEndedBeforeLink() {
  if (OutputPanel* panel = GetOutputPanel())
    panel->ShowTab(1);
}

// --- Progress line -------------------------------------------------------------------

namespace {

// Null when there is no main form or it lacks the element; the progress methods then do nothing.
Ref<Element> MainFormElement(const char16_t* name) {
  Ref<Element> form = studio::MainForm();
  return form ? form->FindTyped(String(name), u"Element") : nullptr;
}

}  // namespace

void AppSession::SetProgress(const String& text, bool errorIcon) {
  if (Ref<Element> label = MainFormElement(u"txtAppProgress"))
    SetElementText(label.Get(), u"Text", text);
  if (Ref<Element> icon = MainFormElement(u"pctAppError"))
    icon->SetProperty(u"visible", Var::VarFromBool(errorIcon));
}

// An empty text with no error icon blanks the line, and the bar is hidden with it.
void AppSession::ClearProgress() {
  SetProgress(String(), false);
  HideProgressBar();
}

void AppSession::ShowBusy() { ShowProgressPosition(-1); }

// The position is set before the bar becomes visible, so it does not appear with the value of an
// earlier run. The kind is checked first because the cast itself checks nothing.
void AppSession::ShowProgressPosition(int32_t position) {
  Ref<Element> bar = MainFormElement(u"pbarAppProgress");
  if (!bar || !bar->IsKindOf(u"ProgressBar"))
    return;
  static_cast<ProgressBar*>(bar.Get())->SetPosition(position);
  bar->SetProperty(u"visible", Var::VarFromBool(true));
}

void AppSession::HideProgressBar() {
  if (Ref<Element> bar = MainFormElement(u"pbarAppProgress"))
    bar->SetProperty(u"visible", Var::VarFromBool(false));
}

void AppSession::RefreshPause() {
  if (StudioApp* studio = StudioOf(m_node))
    studio::PauseRefresh(studio);
}

void AppSession::RefreshResume() {
  if (StudioApp* studio = StudioOf(m_node))
    studio::ResumeRefresh(studio);
}

// Refresh leaves early for a node that is exiting; the panels are updated here even then.
void AppSession::RefreshNode() {
  m_node->Refresh();
  m_node->UpdateDebugPanels();
}

// Listeners hear of the change first, then the menus are brought up to date.
void AppSession::FireStateChanged() {
  m_node->Events().FireEvent(u"NodeStateChanged", Var(), 0, true);
  // The run commands follow the new state.
  studio::UpdateMenuStates();
}
