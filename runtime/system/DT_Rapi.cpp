// The device connection over the device library's initialisation functions.
//
// Invariants: g_conn.wait is set from the first connect until RapiDisconnect;
// the initialisation record the library fills lives in the module (not in the
// wait object), so it outlives the wait thread until CeRapiUninit. Connect and
// disconnect run on the main thread; the connected flag is written by the
// wait thread and read anywhere.
#include "system/DT_Rapi.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "system/DT_Library.h"
#include "system/DT_SysError.h"
#include "system/DT_Thread.h"

#include "platform/deploy/Locator.h"

namespace {

// One wait for the asynchronous initialisation, with the events it fires.
class RapiWait : public Thread, public EventSource {
  DT_OBJECT(RapiWait, Thread)
protected:
  void Run(Ref<SysEvent> stopEvent) override;
};

struct Connection {
  std::atomic<bool> connected{false};
  Ref<RapiWait> wait;
  // Wait objects let go of by a thread other than the main thread: their
  // events may be in delivery on the main thread, which may itself be
  // waiting for that thread, so they are released by the main thread later.
  std::mutex retiredLock;
  std::vector<Ref<RapiWait>> retired;
  RAPIINIT init{12, -1, 0};
  std::atomic<bool> initStarted{false};
};
Connection g_conn;

std::mutex g_functionLock;
std::vector<std::pair<String, void*>> g_functions;

uint32_t StepMs() {
  const char* env = getenv("MORVANE_DEVICE_POLL_MS");
  long ms = env ? strtol(env, nullptr, 10) : 0;
  return ms > 0 && ms < 60000 ? uint32_t(ms) : 500;
}

void RapiWait::Run(Ref<SysEvent> stopEvent) {
  FireEvent(u"RAPIWaitStarted", Var());
  int32_t percent = 0;
  const int initFd = g_conn.initStarted ? g_conn.init.heRapiInit : -1;
  for (;;) {
    struct pollfd fds[2] = {{stopEvent->GetHandle(), POLLIN, 0}, {initFd, POLLIN, 0}};
    int r = initFd >= 0 ? poll(fds, 2, int(StepMs())) : -1;
    if (r < 0 || (fds[0].revents & POLLIN)) {
      FireEvent(u"RAPIWaitAbort", Var());
      return;
    }
    if (r == 0) {
      percent = percent >= 100 ? 0 : percent + 10;
      Var args;
      args[u"Percent"].SetInt32(percent);
      FireEvent(u"RAPIProgress", args);
      continue;
    }
    break;
  }
  if (g_conn.init.hrRapiInit < 0) {
    ReportComMethodFailed(u"CeRapiInitEx", g_conn.init.hrRapiInit);
    Var args;
    args[u"ErrorText"].SetStringW(Status::GetErrorText());
    FireEvent(u"RAPIFailed", args);
    return;
  }
  g_conn.connected = true;
  FireEvent(u"RAPIConnected", Var());
}

void ReleaseRetiredWaits(bool always);

// The device's remote API library: beside the program (or where the
// system's loader looks), else in the install folder's bin/, where a studio
// started from the build tree or installed in its own folder finds it. A
// library found nowhere leaves the error of the first look.
void* LoadRapiFunction(const char16_t* name) {
  if (void* address = LoadDllFunction(u"rapi.dll", name))
    return address;
  String installed = String::FromUtf8((plat::deploy::GetInstallBinFolder() + "/rapi.dll").c_str());
  if (void* address = LoadDllFunction(installed.GetWChars(), name))
    return address;
  return LoadDllFunction(u"rapi.dll", name);
}

}  // namespace

void* RapiLookup(const char16_t* name) {
  Status::ClearError(true);
  {
    std::lock_guard<std::mutex> guard(g_functionLock);
    for (auto& [known, address] : g_functions)
      if (CompareText(known.GetWChars(), name) == 0)
        return address;
  }
  void* address = LoadRapiFunction(name);
  if (address) {
    std::lock_guard<std::mutex> guard(g_functionLock);
    g_functions.emplace_back(String(name), address);
  }
  return address;
}

bool RapiIsConnected() { return g_conn.connected; }

bool RapiConnect(EventListener* listener, bool synchronous) {
  ReleaseRetiredWaits(false);
  if (g_conn.connected) {
    auto getError = RAPI_CALL(CeRapiGetError);
    if (getError && getError() != 0)
      RapiDisconnect();
    Status::ClearError(true);
  }
  bool createdNow = false;
  if (!g_conn.wait) {
    g_conn.wait = Ref<RapiWait>(DT_NEW RapiWait());
    createdNow = true;
  }
  if (listener)
    g_conn.wait->AddListener(listener, u"", false);

  if (synchronous) {
    auto init = RAPI_CALL(CeRapiInit);
    // Without the library the device is not connected: the loader's error
    // stays in the status.
    if (!init)
      return false;
    int32_t hr = init();
    if (hr < 0) {
      ReportComMethodFailed(u"CeRapiInit", hr);
      return false;
    }
    g_conn.connected = true;
    return true;
  }
  if (!createdNow)
    return true;
  auto initEx = RAPI_CALL(CeRapiInitEx);
  if (initEx) {
    g_conn.init = RAPIINIT{12, -1, 0};
    int32_t hr = initEx(&g_conn.init);
    if (hr < 0) {
      ReportComMethodFailed(u"CeRapiInitEx", hr);
      return false;
    }
    g_conn.initStarted = true;
  }
  // Without the library the wait ends at once with "RAPIWaitAbort"; the
  // loader's error stays in the status for the caller.
  Status::Push();
  g_conn.wait->Start();
  Status::Pop();
  return true;
}

namespace {

void ReleaseRetiredWaits(bool always) {
  if (!always && !IsMainThread())
    return;
  std::vector<Ref<RapiWait>> retired;
  {
    std::lock_guard<std::mutex> guard(g_conn.retiredLock);
    retired.swap(g_conn.retired);
  }
}

}  // namespace

int32_t RapiDisconnect() {
  ReleaseRetiredWaits(false);
  if (!g_conn.wait)
    return 0;
  g_conn.wait->Stop(5000);
  if (!IsMainThread()) {
    std::lock_guard<std::mutex> guard(g_conn.retiredLock);
    g_conn.retired.push_back(g_conn.wait);
  }
  g_conn.wait = nullptr;
  int32_t result = 0;
  auto uninit = RAPI_CALL(CeRapiUninit);
  if (uninit)
    result = uninit();
  Status::ClearError(true);
  g_conn.initStarted = false;
  g_conn.connected = false;
  return result;
}

void RapiTerm() {
  RapiDisconnect();
  ReleaseRetiredWaits(true);
}
