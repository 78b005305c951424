// The platform application object: the run phase and the wait step that is
// the heartbeat of the main loop and of every nested loop (modal forms, button
// tracking, waitUntil).
//
// One pass of the wait step: carry out a pending deferred exit, sleep in one
// poll over the event queue's signal, the wake event, the stop events, the
// window system's input descriptor and the next timer, deliver the events
// kept from before the logic started, then the queued events,
// fire at most one due timer every second pass, pump window input and pace
// script garbage collection.
#pragma once

#include "core/DT_Handle.h"
#include "host/DT_App.h"
#include "host/DT_IPCQueue.h"
#include "system/DT_Thread.h"

#include "platform/kernel/Kernel.h"

#include <cstdint>
#include <string>

// Result codes of PlatformApp::Wait and PlatformApp::Pump.
enum WaitCode : int {
  WaitEnd = 0,            // quit requested, stop event, or the pump failed
  WaitCaptureCancelled = 1,
  WaitLButtonUp = 2,
  WaitLButtonDown = 3,
  WaitRButtonUp = 4,
  WaitRButtonDown = 5,
  WaitMouseMove = 6,
  WaitTimerFired = 7,
  WaitPopupEnd = 9,
  WaitIdle = 10,
};

// What the window system plugs into the wait step: the descriptor that becomes
// readable when display input is pending, and the pump that drains it.
struct WaitInputSource {
  int fd = -1;
  int (*pump)(void* trackingWindow) = nullptr;  // answers a WaitCode
  bool (*isAppActive)() = nullptr;
  // The window system's second descriptor (the display connection's).
  int fd2 = -1;
  // While the application is not active: the WaitCode that ends the pass, or
  // -1 to go on.
  int (*onInactive)(void* trackingWindow) = nullptr;
  // A deferred exit asks the next form to close: 0 when no form is left to
  // ask, 1 when the form closes, 2 when it refused.
  int (*closeNextForm)() = nullptr;
  // Sleeps on the items and the window input together (timers and hover of
  // the window system included); null: the items and the descriptors only.
  plat::WaitResult (*waitMany)(const plat::WaitItem* items, size_t count, uint32_t ms, size_t* index) = nullptr;
};
void SetWaitInputSource(const WaitInputSource& source);
const WaitInputSource& GetWaitInputSource();

// Reads standard input line by line on its own thread and fires "InputBegin",
// "Input" (argument map {line}) and "InputEnd" from its event part; the
// application object listens as deferred, so the events reach the main thread
// through the event queue. A line ends at LF (a CR before it is dropped); the
// end of input, or byte 255, ends the reading.
class ConsoleReader : public Thread, public EventSource {
  DT_OBJECT(ConsoleReader, Thread)
public:
  explicit ConsoleReader(int fd = 0) : m_fd(fd) {}
protected:
  void Run(Ref<SysEvent> stopEvent) override;
private:
  int m_fd;
};

class Document;

// True while the application runs as a service.
bool IsRunningAsService();
// The systemd unit name of an application and one ExecStart word, escaped
// by systemd's rules.
std::string ServiceUnitName(const String& appName);
std::string ServiceCommandWord(const std::string& word);

class PlatformApp : public App {
  DT_OBJECT(PlatformApp, App)

public:
  PlatformApp();
  ~PlatformApp() override;

  // The run phase: runs the loop and returns when it ends.
  void Run();
  void RunLoop();
  int Wait(uint32_t timeoutMs, int32_t timerId = -1, void* trackingWindow = nullptr);
  int Pump(void* trackingWindow);
  // Ends a blocked wait step's sleep.
  void Wake();
  SysEvent* GetWakeEvent() const { return m_wake.Get(); }
  // SIGINT and SIGTERM set the stop event (which ends the run loop) and stop
  // running script, in every run mode, while Run runs.
  void CatchStopSignals();
  void ReleaseStopSignals();
  // Once the stop event is set, a watcher thread closes the event queue and
  // stops running script, so that neither a backlog of events nor a script
  // that never returns keeps the application from its shut-down.
  void WatchStopEvent(SysEvent* stop);
  void EndStopWatch();
  // The console stop event (set by SIGINT and SIGTERM).
  void SetConsoleStopEvent(SysEvent* event) { m_consoleStop = event; }
  void SetServiceStopEvent(SysEvent* event) { m_serviceStop = event; }
  // Console mode: the input reader runs and SIGINT or SIGTERM set the console
  // stop event, which ends the run loop. In the console run mode the reader
  // starts as the logic starts (from the run loop, or when the debugger lets
  // it start), so that the logic hears all the input, however early it ended.
  bool EnterConsoleMode();
  void LeaveConsoleMode();
  void OnLogicStarting() override;

  // --- Single instance (DT_App_Win32_Instance.cpp) ---------------------------
  // The start-up step: opens the queue, then applies the instance policy
  // against the running-application table. False: end without a message.
  bool CheckInstancePolicy();
  Ref<Document> ReadInstanceTable();
  void WriteInstanceTable(Document* doc);
  int32_t GetStrictestPolicy(Document* doc);
  bool IsStartAllowed(Document* doc, int32_t policy);
  void AddInstanceEntry(Document* doc);
  // Appends the process ids of the running instances of the application
  // (guidText empty: this one).
  void ListInstancePids(Var& out, const String& guidText, bool excludeSelf);
  // One plain script object per registered process: name, guid,
  // multipleInstancePolicy, version, processID.
  void GetRunningApplications(Var& out, bool excludeSelf);
  bool IsOtherInstanceRunning(bool sameVersion);
  // Posts the value to every other running instance. False when a post
  // could not be delivered (the first such failure is the status); the
  // others are still tried.
  bool BringInstancesToFront(const Var& value, uint32_t flags);

  // --- Service run mode (DT_App_Win32_Service.cpp) ----------------------------
  // True when the normal run is to continue; false when the run was handled
  // (installed, removed, or run as a service) or failed.
  bool HandleServiceCommand();
  bool InstallService();
  bool UninstallService();
  // Runs the loop under the service manager; false when it cannot be told.
  bool RunService();

  // --- Inter-process queue (DT_App_Win32_IPC.cpp) -----------------------------
  bool OpenIPC();
  void CloseIPC();
  // Posts through the application's queue; nothing when it has none.
  bool PostIPC(const Var& value, uint32_t targetPid, uint32_t flags);
  // Acts now on what other processes have put in this process's queue: the
  // events of its messages are queued before any event posted after this.
  void DrainIPC();

  // --- Tray icon (DT_App_Win32_Tray.cpp) ---------------------------------------
  // Brings the notification area in line with trayIcon and trayTooltip (with
  // remove: takes the icon away); failures go to the status.
  void UpdateTrayIcon(bool remove);
  void RefreshTrayIcon() { UpdateTrayIcon(false); }
  // Takes the icon away and destroys the tray window.
  void RemoveTrayIcon();
  void OnTrayIconChanged() override { RefreshTrayIcon(); }
  // The identifier the notification area hands back with each click.
  uintptr_t GetTrayId() const { return m_trayId; }
  void* GetTrayWindow() const { return m_trayWindow; }

private:
  Ref<IPCQueue> m_ipc;
  Ref<SysEvent> m_wake;
  Ref<SysEvent> m_serviceStop;
  Ref<SysEvent> m_consoleStop;
  Ref<ConsoleReader> m_reader;
  bool m_consoleMode = false;
  // The tray: its hidden window, whether an entry is shown, and the image
  // whose pixels it shows (null for one it cannot show).
  void* m_trayWindow = nullptr;
  bool m_trayShown = false;
  Ref<Object> m_trayImage;
  uintptr_t m_trayId;
};

// The tip as the notification area takes it: at most 63 UTF-16 units, never
// ending inside a surrogate pair.
String CutTrayTip(const String& tip);
