// The platform application: run phase, run loop and wait step.
#include "DT_App_Win32.h"

#include "DT_EntryPoint.h"
#include "DT_Event.h"
#include "DT_ScriptEngine.h"
#include "DT_Status.h"
#include "DT_Timer.h"

#include "platform/kernel/Kernel.h"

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

Object* NewPlatformApp() { return DT_NEW PlatformApp(); }

PlatformApp::PlatformApp() : m_wake(Ref<SysEvent>(DT_NEW SysEvent(false))) {}

PlatformApp::~PlatformApp() = default;

void PlatformApp::Wake() {
  if (m_wake)
    m_wake->Set();
}

void PlatformApp::Run() { RunLoop(); }

void PlatformApp::RunLoop() {
  SetMainThreadId();
  Start();
  while (Wait(plat::Infinite, -1, nullptr) != WaitEnd) {
  }
  Term();
  DispatchQueuedEvents();
}

int PlatformApp::Wait(uint32_t timeoutMs, int32_t timerId, void* trackingWindow) {
  HostState& host = Host();
  Status::ClearError();
  int result = -1;

  if (host.input.isAppActive && !host.input.isAppActive() && trackingWindow)
    return WaitPopupEnd;

  // A deferred exit asks the open forms to close first. No form registry is
  // wired into this host yet, so there is no form to ask and the quit follows.
  if (IsExitRequested() && !host.closingForms)
    RequestExit(GetReturnCode(), true);

  if (timeoutMs != 0 && !IsQuitPosted()) {
    uint32_t timeout = timeoutMs;
    uint32_t next = TimeToNextTimer();
    if (next != plat::Infinite && (timeout == plat::Infinite || next < timeout))
      timeout = next;
    if (timeout != 0) {
      plat::WaitItem items[5];
      size_t count = 0;
      Ref<SysEvent> queue = GetEventQueueHandle();
      if (queue)
        items[count++].fd = queue->GetHandle();
      items[count++].fd = m_wake->GetHandle();
      size_t firstStop = count;
      if (m_serviceStop)
        items[count++].fd = m_serviceStop->GetHandle();
      if (m_consoleStop)
        items[count++].fd = m_consoleStop->GetHandle();
      size_t stopEnd = count;
      if (host.input.fd >= 0)
        items[count++].fd = host.input.fd;
      Status::SetWaiting(true);
      size_t index = 0;
      plat::WaitResult r = plat::WaitMany(items, count, false, timeout, &index);
      Status::SetWaiting(false);
      if (r == plat::WaitSignalled && index >= firstStop && index < stopEnd)
        return WaitEnd;
      // The wake event stays set while an exit request stands, so that each
      // pass closes the next form; any other wake-up is used up here, or a
      // lone Wake would keep every later pass from sleeping.
      if (!IsExitRequested())
        m_wake->Reset();
    }
  } else {
    Status::SetWaiting(false);
  }

  DispatchQueuedEvents();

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
