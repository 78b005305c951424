// The platform application: run phase, run loop and wait step.
#include "host/DT_App_Win32.h"

#include "core/DT_Status.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Watches.h"
#include "platform/ui/Display.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

struct HostState {
  WaitInputSource input;
  bool alternatePass = true;
  bool closingForms = false;
};

HostState& Host() {
  static HostState state;
  return state;
}

}  // namespace

void SetWaitInputSource(const WaitInputSource& source) { Host().input = source; }
const WaitInputSource& GetWaitInputSource() { return Host().input; }

Object* NewPlatformApp() { return DT_NEW PlatformApp(); }

uintptr_t NewTrayId();

PlatformApp::PlatformApp() : m_wake(Ref<SysEvent>(DT_NEW SysEvent(false))), m_trayId(NewTrayId()) {}

PlatformApp::~PlatformApp() = default;

void PlatformApp::Wake() {
  if (m_wake)
    m_wake->Set();
}

namespace {

std::atomic<SysEvent*> g_consoleStop{nullptr};
std::atomic<bool> g_stopSignalled{false};
struct sigaction g_oldInt, g_oldTerm, g_oldHup;

// Runs on whatever thread the signal interrupts: it only sets the stop
// event, which ends the run loop. A second signal, once the first is being
// carried out, ends the process the default way, so that shut-down handlers
// that wait (on a message box, say) cannot keep it alive.
void OnStopSignal(int sig) {
  int saved = errno;
  if (g_stopSignalled.exchange(true)) {
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as this handler returns
  }
  if (SysEvent* event = g_consoleStop.load())
    event->Set();
  errno = saved;
}

// The stop watch: once the stop event is set it asks running script to
// stop (which a signal handler cannot do safely), so that a script that never
// returns (an endless loop, a runaway regular expression) cannot keep the
// application from its normal shut-down. It acts once, on the process's watch
// thread.
std::atomic<plat::WatchId> g_stopWatch{0};
// The watched event's descriptor, and whether its steps were taken: they are
// taken once, by the watch or, when the watch ends before it came to an event
// already set, by the one who ends it.
std::atomic<int> g_stopFd{-1};
std::atomic<bool> g_stopActed{false};

bool IsSet(int fd) {
  struct pollfd item = {fd, POLLIN, 0};
  return poll(&item, 1, 0) == 1 && (item.revents & POLLIN);
}

bool OnStopEvent(void*) {
  if (g_stopActed.exchange(true))
    return false;
  // Queued events are not delivered any more: the drain under way stops
  // before its next record, however long the backlog.
  CloseEventQueue();
  RequestScriptStop();
  // A message box or any other window-system loop ends too, now and
  // during shut-down: nothing waits for the user any more.
  plat::EndAllMessageLoops(0);
  return false;
}

// The display's connection is gone (the platform has written why): the
// application ends as on a stop signal, with exit code 1.
void OnDisplayLost(const char*) {
  RequestExit(1, true);
  if (SysEvent* event = g_consoleStop.load())
    event->Set();
}

}  // namespace

void ConsoleReader::Run(Ref<SysEvent> stopEvent) {
  FireEvent(u"InputBegin", Var());
  std::string line;
  bool end = false;
  // Once the application is ending (the event queue is closed), lines would
  // be dropped unread: the reader stops taking them.
  while (!end && !EventQueueClosed()) {
    struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {stopEvent->GetHandle(), POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0 || (fds[1].revents & POLLIN))
      break;
    char buffer[4096];
    ssize_t n = read(m_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n && !end && !EventQueueClosed(); ++i) {
      unsigned char c = static_cast<unsigned char>(buffer[i]);
      if (c == 255) {
        end = true;
      } else if (c == '\n') {
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        Var args;
        args[u"line"].SetStringW(String::FromUtf8(line.c_str(), int(line.size())));
        FireEvent(u"Input", args);
        line.clear();
      } else {
        line += char(c);
      }
    }
  }
  if (!line.empty()) {
    if (line.back() == '\r')
      line.pop_back();
    Var args;
    args[u"line"].SetStringW(String::FromUtf8(line.c_str(), int(line.size())));
    FireEvent(u"Input", args);
  }
  FireEvent(u"InputEnd", Var());
}

void PlatformApp::WatchStopEvent(SysEvent* stop) {
  EndStopWatch();
  g_stopActed = false;
  g_stopFd = stop->GetHandle();
  g_stopWatch = plat::WatchReadable(stop->GetHandle(), &OnStopEvent, nullptr);
}

void PlatformApp::EndStopWatch() {
  plat::EndWatch(g_stopWatch.exchange(0));
  // The watch thread serves its watches in turn: a stop event set just
  // before the watch ended may not have been served yet. Its steps are taken
  // here then, before the caller goes on (the shut-down handlers run next,
  // and a message box of theirs must not wait for a user).
  const int fd = g_stopFd.exchange(-1);
  if (fd >= 0 && IsSet(fd))
    OnStopEvent(nullptr);
}

void PlatformApp::CatchStopSignals() {
  if (m_consoleStop)
    return;
  m_consoleStop = Ref<SysEvent>(DT_NEW SysEvent(false));
  g_consoleStop = m_consoleStop.Get();
  g_stopSignalled = false;
  struct sigaction action = {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
  sigaction(SIGHUP, &action, &g_oldHup);
  WatchStopEvent(m_consoleStop.Get());
  plat::SetDisplayLostHandler(&OnDisplayLost);
}

void PlatformApp::ReleaseStopSignals() {
  if (!m_consoleStop)
    return;
  plat::SetDisplayLostHandler(nullptr);
  EndStopWatch();
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  sigaction(SIGHUP, &g_oldHup, nullptr);
  g_consoleStop = nullptr;
  m_consoleStop = nullptr;
}

bool PlatformApp::EnterConsoleMode() {
  // Once per process: the standard input can be read by one reader only.
  static bool entered = false;
  if (m_reader || entered)
    return true;
  entered = true;
  CatchStopSignals();
  m_reader = Ref<ConsoleReader>(DT_NEW ConsoleReader(0));
  m_reader->AddListener(this, u"", false);
  return m_reader->Start();
}

void PlatformApp::OnLogicStarting() {
  if (m_consoleMode)
    EnterConsoleMode();
}

void PlatformApp::LeaveConsoleMode() {
  if (!m_reader)
    return;
  m_reader->Stop(5000);
  m_reader->RemoveListener(this, u"");
  m_reader = nullptr;
}

void PlatformApp::Run() {
  if (!HandleServiceCommand())
    return;
  CatchStopSignals();
  // The input reader starts with the logic (OnLogicStarting): a debugger may
  // hold the logic for a while, and input that has already ended must still
  // reach it.
  m_consoleMode = GetRunMode().EqualsNoCase(u"console");
  RefreshTrayIcon();
  RunLoop();
  RemoveTrayIcon();
  LeaveConsoleMode();
  // The shut-down handlers run as scripts again; a second signal stops them
  // the default way.
  ReleaseStopSignals();
}

void PlatformApp::RunLoop() {
  SetMainThreadId();
  StartDebugHandler();
  if (MayStartLogic())
    Start();
  CloseSplash();
  while (Wait(plat::Infinite, -1, nullptr) != WaitEnd) {
  }
  // The loop has ended; the shut-down handlers run. When a stop request
  // ended it (the queue is closed then), they run once the stop watcher is
  // done, so that its stop request cannot land on them; otherwise the
  // watcher stays, and a stop signal still ends a handler that never returns.
  if (EventQueueClosed())
    EndStopWatch();
  ClearScriptStop();
  Term();
  DispatchQueuedEvents();
}

int PlatformApp::Wait(uint32_t timeoutMs, int32_t timerId, void* trackingWindow) {
  HostState& host = Host();
  Status::ClearError();
  int result = -1;

  if (host.input.isAppActive && !host.input.isAppActive()) {
    if (host.input.onInactive) {
      int code = host.input.onInactive(trackingWindow);
      if (code >= 0)
        return code;
    } else if (trackingWindow) {
      return WaitPopupEnd;
    }
  }

  // A deferred exit asks the open forms to close first, one per pass; the
  // wake event stays set meanwhile, so the passes follow one another.
  if (IsExitRequested() && !host.closingForms) {
    int asked = host.input.closeNextForm ? (host.closingForms = true, host.input.closeNextForm()) : 0;
    host.closingForms = false;
    if (asked == 0) {
      RequestExit(GetReturnCode(), true);
    } else if (asked == 2) {
      m_wake->Reset();
      ClearExitRequest();
    }
  }

  if (timeoutMs != 0 && !IsQuitPosted()) {
    uint32_t timeout = timeoutMs;
    uint32_t next = TimeToNextTimer();
    if (next != plat::Infinite && (timeout == plat::Infinite || next < timeout))
      timeout = next;
    if (timeout != 0) {
      // The stop events come first: a wait answers the first item that is
      // signalled, and the queue's signal stays set while events keep coming.
      plat::WaitItem items[6];
      size_t count = 0;
      if (m_serviceStop)
        items[count++].fd = m_serviceStop->GetHandle();
      if (m_consoleStop)
        items[count++].fd = m_consoleStop->GetHandle();
      size_t stopEnd = count;
      Ref<SysEvent> queue = GetEventQueueHandle();
      if (queue)
        items[count++].fd = queue->GetHandle();
      items[count++].fd = m_wake->GetHandle();
      if (!host.input.waitMany && host.input.fd >= 0)
        items[count++].fd = host.input.fd;
      if (!host.input.waitMany && host.input.fd2 >= 0)
        items[count++].fd = host.input.fd2;
      Status::SetWaiting(true);
      size_t index = 0;
      plat::WaitResult r = host.input.waitMany ? host.input.waitMany(items, count, timeout, &index)
                                               : plat::WaitMany(items, count, false, timeout, &index);
      Status::SetWaiting(false);
      if (r == plat::WaitSignalled && index < stopEnd) {
        CloseEventQueue();
        return WaitEnd;
      }
      // The wake event stays set while an exit request stands, so that each
      // pass closes the next form; any other wake-up is used up here, or a
      // lone Wake would keep every later pass from sleeping.
      if (!IsExitRequested())
        m_wake->Reset();
    }
  } else {
    Status::SetWaiting(false);
  }

  // The events kept from before the logic started come first; the drain may
  // itself start the logic (the debugger's start), and what it kept then
  // goes out before the next sleep.
  DeliverEarlyEvents();
  DispatchQueuedEvents();
  DeliverEarlyEvents();

  if (host.alternatePass) {
    int32_t fired = FireDueTimer();
    if (fired >= 0 && fired == timerId)
      result = WaitTimerFired;
  }
  host.alternatePass = !host.alternatePass;

  if (result < 0)
    result = Pump(trackingWindow);

  if (ScriptEngine* engine = GetScriptEngine())
    engine->MaybeCollectGarbage(false);
  Status::SetWaiting(false);
  return IsQuitPosted() ? int(WaitEnd) : result;
}

int PlatformApp::Pump(void* trackingWindow) {
  HostState& host = Host();
  if (host.input.pump)
    return host.input.pump(trackingWindow);
  return WaitIdle;
}
