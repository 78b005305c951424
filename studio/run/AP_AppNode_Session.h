// The run and debug session of an application node as one state machine:
// numbered states and events, and the steps that act on the node through
// SessionHost. The node (AppNode) is the host; the machine itself holds no
// state of its own, so every (state, event) pair is one call of
// RunSessionStep.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

enum SessionState : int32_t {
  SessionIdle = 0,
  SessionCompiling = 1,
  SessionCompiled = 2,
  SessionConnectingDevice = 3,  // device runs only
  SessionUploading = 4,         // device runs only
  SessionStarting = 5,
  SessionAttaching = 6,
  SessionStopping = 7,
  SessionWaitingForStop = 8,
  SessionCleaningUp = 9,
  SessionRunning = 10,
  SessionPaused = 11,
  SessionFailed = 12,
};

enum SessionEvent : int32_t {
  SessionEventStep = 0,
  SessionEventGo = 1,
  SessionEventStop = 2,
  SessionEventAttach = 3,
  SessionEventDisconnected = 4,
  SessionEventProcessEnded = 5,
  SessionEventDeviceConnected = 6,  // device runs only
  SessionEventBuildFinished = 7,
  SessionEventUploadFinished = 8,   // device runs only
  SessionEventBreakReceived = 9,
  SessionEventFailure = 10,
  SessionEventUpdateView = 11,
};

// Bits of the node's flag word the session reads or writes.
constexpr uint32_t kSessionAlertChanged = 0x4;
// The application changed since its last build (the node's own flag, set by
// every edit; a good build clears it).
constexpr uint32_t kSessionChangedSinceBuild = 0x8000;

// What the debug panels redraw at their next update (AppSession's refresh
// bits); each is cleared once its panel has been redrawn.
enum RefreshBit : uint32_t {
  RefreshCallStack = 0x1,
  RefreshErrorText = 0x2,
  RefreshVariables = 0x10,
  RefreshDebugCaption = 0x20,
  RefreshAfterBreak = 0x40,  // show the error line or the top frame
  RefreshScriptMarkers = 0x80,
};
// What a new debug session redraws.
constexpr uint32_t kSessionRefreshSet = RefreshCallStack | RefreshErrorText | kSessionAlertChanged | RefreshScriptMarkers;
constexpr uint32_t kSessionLaunched = 0x400;
constexpr uint32_t kSessionPanelMask = 0x7800;
constexpr uint32_t kSessionAlertBar = 0x2000;
constexpr uint32_t kSessionRunningMask = 0x5800;
constexpr uint32_t kSessionIpcLink = 0x20000;
// The application runs on the connected device, not on the desktop.
constexpr uint32_t kSessionDeviceTarget = 0x200;

// How a device connection began.
enum DeviceConnectResult : int32_t { DeviceConnectFailed = -1, DeviceConnected = 0, DeviceConnectWaiting = 1 };

// What a step does to the world: the application node answers these.
class SessionHost {
public:
  virtual ~SessionHost() = default;
  // The state as each step leaves it.
  virtual void StoreState(int32_t state) = 0;
  virtual uint32_t SessionFlags() = 0;
  virtual void SetSessionFlags(uint32_t flags) = 0;
  virtual bool HasApplicationError() = 0;
  virtual void SetErrorText(const String& text) = 0;
  virtual const String& GetErrorText() = 0;

  virtual void SwitchSessionPanelMode() = 0;
  virtual void RefreshSelectedScriptMarkers() = 0;
  // A debug connection or a target process id is held.
  virtual bool HasDebugLink() = 0;
  // Saves the application when it changed; false when that failed.
  virtual bool SaveIfChanged() = 0;
  virtual void StartBuild() = 0;
  // The build's error text, empty after a good build.
  virtual String BuildErrorText() = 0;
  // Starts the built executable; false with the error in the status record.
  virtual bool StartApplication() = 0;
  // Device runs: connects the device (the error text set on failure);
  // starts the upload (false with the error text set); stops it.
  virtual int32_t ConnectDevice() = 0;
  virtual bool StartUpload() = 0;
  virtual void StopUpload() = 0;
  virtual void StartDebugSession() = 0;
  virtual void SendAbort() = 0;
  virtual void DisconnectLink(uint32_t waitMs) = 0;
  virtual void StopProcess(uint32_t waitMs) = 0;
  virtual void CleanUpSession() = 0;
  virtual void ContinueApplication() = 0;
  // The studio's main window shown again (restored when minimised while
  // the application ran), in front and with the keys: at a break, before a
  // failure's box, and whenever a session has ended.
  virtual void BringStudioToFront() = 0;
  virtual void ShowErrorBox(const String& text) = 0;
  // The desktop application ended before its debugger link came up: the
  // Output panel's Debug tab, which tells how it ended, is shown.
  virtual void ShowEndedBeforeLink() = 0;

  // The progress line of the main form.
  virtual void SetProgress(const String& text, bool errorIcon) = 0;
  virtual void ClearProgress() = 0;
  virtual void ShowBusy() = 0;
  virtual void HideProgressBar() = 0;

  virtual void RefreshPause() = 0;
  virtual void RefreshResume() = 0;
  virtual void RefreshNode() = 0;
  virtual void FireStateChanged() = 0;
};

// One step: the next state for the event in that state (the same state for
// a pair the state does not list).
int32_t RunSessionStep(SessionHost& host, int32_t state, int32_t event);

// A run of steps for one event: the event, then Step while the state moves,
// then UpdateView; the node refreshed, "NodeStateChanged" when the run ends
// elsewhere than it began. A run that ends a session (back in Idle from any
// other state) brings the studio back to the front, however the session
// ended. Answers the new state.
int32_t RunSessionSteps(SessionHost& host, int32_t state, int32_t event);

// ---------------------------------------------------------------------------
// The node's session: its worker objects, the link to the application and
// the debugger client's stores. One per application node, made with it.

class AppNode;
class Compiler;
class DeviceLaunchThread;
class FileCopy;
class Process;
class SocketClient;

class AppSession : public SessionHost, public EventListener {
public:
  explicit AppSession(AppNode* node);
  ~AppSession() override;

  // Runs the machine for the event; an event raised while a run is under
  // way waits for it and runs next.
  void Step(int32_t event);
  // The worker objects' events (queued to the main thread).
  void OnEvent(EventRecord& record) override;

  // SessionHost.
  void StoreState(int32_t state) override;
  uint32_t SessionFlags() override;
  void SetSessionFlags(uint32_t flags) override;
  bool HasApplicationError() override { return m_appError.GetValueCount() > 0; }
  void SetErrorText(const String& text) override { m_errorText = text; }
  const String& GetErrorText() override { return m_errorText; }
  void SwitchSessionPanelMode() override;
  void RefreshSelectedScriptMarkers() override;
  bool HasDebugLink() override { return m_connection || m_targetPid; }
  // Whether that process id is the one the session started and is attached
  // to: until the session ends, what the process sent is its own, even what
  // is read after the process has ended.
  bool IsOwnProcess(uint32_t pid) const { return m_process && m_targetPid == pid; }
  bool SaveIfChanged() override;
  void StartBuild() override;
  String BuildErrorText() override;
  bool StartApplication() override;
  int32_t ConnectDevice() override;
  bool StartUpload() override;
  void StopUpload() override;
  void StartDebugSession() override;
  void SendAbort() override;
  void DisconnectLink(uint32_t waitMs) override;
  void StopProcess(uint32_t waitMs) override;
  void CleanUpSession() override;
  void ContinueApplication() override;
  void BringStudioToFront() override;
  void ShowErrorBox(const String& text) override;
  void ShowEndedBeforeLink() override;
  void SetProgress(const String& text, bool errorIcon) override;
  void ClearProgress() override;
  void ShowBusy() override;
  void HideProgressBar() override;
  void RefreshPause() override;
  void RefreshResume() override;
  void RefreshNode() override;
  void FireStateChanged() override;

  // Hears (or stops hearing) the debug panels' elements; true for an event
  // of one of them.
  void ListenToPanels(bool listen);
  bool OnPanelEvent(EventRecord& record);

  // The command line after the program, for a run in that folder.
  String BuildCommandLine(const String& folder);
  // "debug_<target>_<base>.exe" in the application file's folder.
  static String DebugExecutablePath(const String& applicationPath, const String& target = u"WIN32");
  bool OnDeviceEvent(EventRecord& record);
  // The build ended: a failed one shows the Output panel's Compile tab,
  // then the session hears it.
  void OnBuildFinished();
  // Shows the progress line's bar at a percentage, or busy for -1.
  void ShowProgressPosition(int32_t position);

  AppNode* m_node;
  int32_t m_sessionId = -1;
  int32_t m_stepKind = 0;
  bool m_force = false;
  uint32_t m_targetPid = 0;
  Ref<SocketClient> m_connection;
  Ref<Compiler> m_compiler;
  // Why the last build could not even start (the compiler holds no text then).
  String m_startFailure;
  Ref<Process> m_process;
  // The process whose end waits behind the messages it sent before it ended.
  Ref<Process> m_endedProcess;
  int32_t m_endedCode = 0;
  String m_exePath;
  // Device runs: the file copier and the launcher (made once per session)
  // and where the program goes on the device.
  Ref<FileCopy> m_copier;
  Ref<DeviceLaunchThread> m_launcher;
  String m_deviceExePath;
  String m_errorText;
  bool m_inStep = false;
  std::deque<int32_t> m_waiting;

  // The debugger client's stores.
  Var m_outgoing;
  Var m_callStack;
  Var m_appError;
  std::map<String, Var> m_properties;
  std::map<uint32_t, bool> m_expanded;
  int32_t m_selectedFrame = 0;
  int32_t m_shownFrame = -1;
  std::map<int32_t, uint32_t> m_rowObjects;
  uint32_t m_refreshBits = 0;
};

// The run commands' work on the current application: "Go", "GoForce",
// "Stop", "Pause", "Step", "StepOver", "StepOut".
void RunSessionCommand(const String& what);
