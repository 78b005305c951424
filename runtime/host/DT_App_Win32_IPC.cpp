// The inter-process queue: opening, posting, draining (see DT_IPCQueue.h).
#include "host/DT_IPCQueue.h"

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Event.h"
#include "system/DT_SysError.h"
#include "values/DT_Buffer.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Shared.h"
#include "platform/kernel/Watches.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

const char kSharedNameRoot[] = "7FE33799636C413fBA81543F3A91A4AA";

namespace {

constexpr uint32_t kHeaderBytes = 8;
// How long a post waits for the target's queue: for its lock (a holder that
// died or hangs must not hang the sender) and for room in it (the receiver
// empties a full queue as soon as it runs). Past it the post fails.
constexpr uint32_t kPostWaitMs = 5000;

IPCHooks g_hooks;

// Hears the bring-to-front requests the receiver queues, on the main thread.
class FrontRequestListener : public EventListener {
public:
  void OnEvent(EventRecord&) override {
    if (g_hooks.bringToFront)
      g_hooks.bringToFront();
  }
};

// Lives as long as the process: a request may still be queued at the end.
FrontRequestListener& FrontRequests() {
  static FrontRequestListener* listener = new FrontRequestListener();
  return *listener;
}

// The queues this process posted to last, kept open: mapping a queue for
// every post costs more than the post. An entry is used only while its
// section is still the file under the target's name (a queue of a process
// that ended is removed, and a new process may take its id) and its owner
// still holds the signal open (the signal is kept open too). A post holds
// its target while it waits, so that the list's lock is not held meanwhile.
struct Target {
  uint32_t pid = 0;
  plat::SharedSection section;
  std::unique_ptr<plat::SharedMutex> mutex;
  plat::QueueSignalPeer signal;
};
constexpr size_t kKeptTargets = 4;
std::mutex g_targetsLock;
std::deque<std::shared_ptr<Target>> g_targets;  // most recent first

std::string QueueName(uint32_t pid, const char* object);

// Under g_targetsLock.
std::shared_ptr<Target> FindTarget(uint32_t pid) {
  const std::string sectionName = QueueName(pid, "mem");
  for (auto it = g_targets.begin(); it != g_targets.end(); ++it) {
    if ((*it)->pid != pid)
      continue;
    // A process that took the id of one that ended takes over its section
    // file, but not its signal.
    if ((*it)->section.SameFileAs(sectionName.c_str()) && (*it)->signal.OwnerPresent())
      return *it;
    g_targets.erase(it);
    break;
  }
  auto target = std::make_shared<Target>();
  bool created = false;
  if (!target->section.Open(sectionName.c_str(), 0, false, &created))
    return nullptr;
  // Its signal opens only while its owner is there.
  if (!target->signal.Open(QueueName(pid, "evt").c_str()))
    return nullptr;
  target->mutex.reset(plat::SharedMutex::Open(QueueName(pid, "mtx").c_str(), &created));
  if (!target->mutex)
    return nullptr;
  target->pid = pid;
  g_targets.push_front(target);
  if (g_targets.size() > kKeptTargets)
    g_targets.pop_back();
  return target;
}

// A target whose owner is gone is dropped from the list at once: its
// mapping is the size of a whole queue.
void ForgetTarget(const std::shared_ptr<Target>& target) {
  std::lock_guard<std::mutex> guard(g_targetsLock);
  for (auto it = g_targets.begin(); it != g_targets.end(); ++it)
    if (*it == target) {
      g_targets.erase(it);
      return;
    }
}

std::string QueueName(uint32_t pid, const char* object) {
  return std::string(kSharedNameRoot) + "/" + std::to_string(pid) + "/Q/" + object;
}

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
void StoreU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

const char16_t* FlagsName(uint32_t flags) {
  if (!(flags & IPCFlagSystem))
    return u"application message";
  if (flags & IPCFlagQuit)
    return (flags & IPCFlagQuitNow) ? u"quit at once" : u"quit";
  if (flags & IPCFlagFront)
    return u"bring to front";
  return u"debugger link message";
}

// Whether system messages are traced on the debug stream: only when the
// person running the program asks for it with MORVANE_TRACE_IPC. A debugged
// application's debug stream is its developer's output, and every exchange
// with the debugger is such a message.
bool TraceSystemMessages() {
  static const bool on = [] {
    const char* value = getenv("MORVANE_TRACE_IPC");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  return on;
}

}  // namespace

void SetIPCHooks(const IPCHooks& hooks) { g_hooks = hooks; }
const IPCHooks& GetIPCHooks() { return g_hooks; }

void MakeOutsideValue(Var& value) {
  if (value.GetType() == VarTypeJSFunction) {
    StringA text = value.GetStringA();
    value.SetStringA(text);
    return;
  }
  if (!value.IsArray())
    return;
  Ref<VarArray> array = value.AsArray();
  for (int32_t i = 0; array && i < value.GetValueCount(); ++i)
    MakeOutsideValue(value.ElementAt(i));
}

IPCQueue::IPCQueue() = default;

IPCQueue::~IPCQueue() {
  StopReceiving();
  CloseQueue();
}

void IPCQueue::StopReceiving() {
  // The watch first: once it has ended it cannot start the receiver again.
  plat::EndWatch(m_watch);
  m_watch = 0;
  Stop(5000);
}

bool IPCQueue::OnFirstSignal(void* self) {
  IPCQueue* queue = static_cast<IPCQueue*>(self);
  if (queue->Start())
    return false;
  // Without a thread of its own the queue is drained here, each time.
  queue->Drain();
  return true;
}

void IPCQueue::CloseQueue() {
  // Nothing may read the queue's objects once they are closed.
  StopReceiving();
  if (m_section) {
    m_section->Unlink();
    delete m_section;
  }
  delete m_signal;
  if (m_mutex)
    plat::RemoveSharedObject(QueueName(plat::CurrentProcessId(), "mtx").c_str(), ".mutex");
  delete m_mutex;
  m_section = nullptr;
  m_signal = nullptr;
  m_mutex = nullptr;
}

bool IPCQueue::Open() {
  const uint32_t pid = plat::CurrentProcessId();
  m_signal = new plat::QueueSignal;
  bool ok = m_signal->Create(QueueName(pid, "evt").c_str());
  bool created = false;
  if (ok) {
    m_mutex = plat::SharedMutex::Open(QueueName(pid, "mtx").c_str(), &created);
    ok = m_mutex && m_mutex->Acquire(plat::Infinite);
  }
  if (ok) {
    m_section = new plat::SharedSection;
    // A section left by a process that had this id before is taken over.
    ok = m_section->Open(QueueName(pid, "mem").c_str(), IPCQueueMaxBytes, true, &created) &&
         m_section->Grow(IPCQueueMaxBytes);
  }
  if (ok) {
    StoreU32(m_section->Data(), 0);
    StoreU32(m_section->Data() + 4, 0);
    // The queue is watched on the process's watch thread; its first message
    // starts the receiver.
    m_watch = plat::WatchReadable(m_signal->Fd(), &IPCQueue::OnFirstSignal, this);
    ok = m_watch != 0;
  }
  int err = errno;
  if (m_mutex)
    m_mutex->Unlock();
  if (!ok) {
    ReportErrorCode(u"StartIPC", ErrnoToSystemCode(err ? err : EINVAL));
    CloseQueue();
  }
  return ok;
}

void IPCQueue::Run(Ref<SysEvent> stopEvent) {
  for (;;) {
    struct pollfd fds[2] = {{stopEvent->GetHandle(), POLLIN, 0}, {m_signal->Fd(), POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0 || (fds[0].revents & POLLIN))
      return;
    if (fds[1].revents & POLLIN)
      Drain();
  }
}

void IPCQueue::Drain() {
  std::lock_guard<std::mutex> draining(m_draining);
  std::vector<uint8_t> copy;
  uint32_t count = 0;
  if (!m_mutex->Acquire(plat::Infinite))
    return;
  m_section->Remap();
  uint8_t* base = m_section->Data();
  const size_t size = m_section->Size();
  if (base && size >= kHeaderBytes) {
    count = LoadU32(base);
    uint32_t used = LoadU32(base + 4);
    if (used > size - kHeaderBytes) {
      DebugStream().PrintLineF(u"IPC queue holds a damaged header (%u bytes used); emptied", used);
      used = 0;
      count = 0;
    }
    copy.assign(base + kHeaderBytes, base + kHeaderBytes + used);
    StoreU32(base, 0);
    StoreU32(base + 4, 0);
  }
  m_signal->Reset();
  m_mutex->Unlock();

  // The messages are acted on outside the lock, in arrival order.
  std::vector<IPCMessage> messages;
  ReadIPCMessages(copy.data(), copy.size(), count, messages);
  for (IPCMessage& m : messages) {
    const uint32_t flags = m.flags;
    if ((flags & IPCFlagSystem) && TraceSystemMessages())
      DebugStream().PrintLineF(u"IPC system message from process %u: %s (flags %u)", m.source, FlagsName(flags), flags);
    if (!(flags & IPCFlagSystem)) {
      Ref<PlatformApp> app = GetPlatformApp();
      if (!app) {
        if (g_hooks.appMessage)
          g_hooks.appMessage(m.value, m.source);
        continue;
      }
      Var args;
      args[u"sourceProcessId"].SetInt32(int32_t(m.source));
      args[u"data"] = m.value;
      EventRecord record(nullptr, String(u"IPC"), args, 0);
      record.AddListener(app.Get());
      PostEvent(record, false);
    } else if (flags & IPCFlagQuit) {
      RequestExit(0, (flags & IPCFlagQuitNow) != 0);
    } else if (flags & IPCFlagFront) {
      // Windows are the main thread's: the request waits for it there.
      EventRecord record(nullptr, String(u"BringToFront"), Var(), 0);
      record.AddListener(&FrontRequests());
      PostEvent(record, false);
    } else if (g_hooks.debugLink) {
      g_hooks.debugLink(m.value, m.source);
    }
  }
}

bool ReadIPCMessages(const uint8_t* data, size_t size, uint32_t count, std::vector<IPCMessage>& out) {
  Buffer in;
  in.Associate(const_cast<uint8_t*>(data), int32_t(size));
  in.SetInputMode(StreamNetworkOrder);
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - size_t(in.Tell()) < kHeaderBytes) {
      DebugStream().PrintLineF(u"IPC queue: message %u of %u is cut short; the rest is dropped", i + 1, count);
      ok = false;
      break;
    }
    IPCMessage m;
    in.ReadUInt32(m.source).ReadUInt32(m.flags);
    if (!m.value.Deserialize(in)) {
      DebugStream().PrintLineF(u"IPC queue: message %u of %u is damaged (%s); the rest is dropped", i + 1, count,
                               Status::GetErrorText().GetWChars());
      Status::ClearError(true);
      ok = false;
      break;
    }
    MakeOutsideValue(m.value);
    out.push_back(std::move(m));
  }
  in.Associate(nullptr, 0);
  return ok;
}

namespace {

enum class Append { Done, Full, Damaged };

// Appends the message under the target's lock when it fits; wake tells
// whether the receiver must be woken (a queue that held messages already has
// its wake-up pending: the receiver resets it only when it empties the queue).
Append AppendMessage(Target& target, const Buffer& message, bool* wake) {
  const uint32_t bytes = uint32_t(message.GetUsedSize());
  uint8_t* base = target.section.Data();
  const size_t size = target.section.Size();
  if (!base || size < kHeaderBytes)
    return Append::Damaged;
  const uint32_t count = LoadU32(base), used = LoadU32(base + 4);
  if (used > size - kHeaderBytes)
    return Append::Damaged;
  if (bytes >= size - kHeaderBytes - used)
    return Append::Full;
  memcpy(base + kHeaderBytes + used, message.GetData(), bytes);
  StoreU32(base, count + 1);
  StoreU32(base + 4, used + bytes);
  *wake = count == 0;
  return Append::Done;
}

}  // namespace

IPCQueue::PostOutcome IPCQueue::TryPost(const Var& value, uint32_t targetPid, uint32_t flags) {
  Buffer message;
  message.SetOutputMode(StreamNetworkOrder);
  message.WriteUInt32(plat::CurrentProcessId()).WriteUInt32(flags);
  if (!value.Serialize(message))
    return PostOutcome::Refused;
  if (uint32_t(message.GetUsedSize()) >= IPCQueueMaxBytes - kHeaderBytes) {
    DT_SET_ERROR(DT_ERR_GENERAL, {u"err", u"IPC Transfer stream too large"});
    return PostOutcome::Refused;
  }

  std::shared_ptr<Target> target;
  {
    std::lock_guard<std::mutex> guard(g_targetsLock);
    target = FindTarget(targetPid);
  }
  // No section, or no owner to read it: the target has no queue, and the
  // post is dropped.
  if (!target)
    return PostOutcome::NoQueue;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPostWaitMs);
  auto msLeft = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return uint32_t(left > 0 ? left : 0);
  };
  auto busy = [&](const char16_t* state) {
    String why;
    why.Format(u"its queue stayed %s for %u ms", state, kPostWaitMs);
    DebugStream().PrintLineF(u"IPC post to process %u failed: %s", targetPid, why.GetWChars());
    String text;
    text.Format(u"IPC message to process %u not sent: %s", targetPid, why.GetWChars());
    DT_SET_ERROR(DT_ERR_GENERAL, {u"err", text});
    return PostOutcome::Busy;
  };
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (!target->mutex->Acquire(msLeft()))
      return busy(u"locked");
    // A queue takes the message only while its owner is there to read it:
    // the files of a process that was killed stay until the next start
    // sweeps them, and a message written there would be reported sent and
    // never read (and would fill the queue, so that later posts wait for a
    // receiver that will never come). Such a target has no queue.
    if (!target->signal.OwnerPresent()) {
      target->mutex->Unlock();
      ForgetTarget(target);
      return PostOutcome::NoQueue;
    }
    bool wake = false;
    const Append appended = AppendMessage(*target, message, &wake);
    target->mutex->Unlock();
    if (appended == Append::Done) {
      if (wake)
        (void)target->signal.Post();
      return PostOutcome::Sent;
    }
    // Full (or its header damaged): the receiver empties the queue when it
    // next runs. It was woken by the first message in it; it is woken
    // again in case that was lost. A target that ended meanwhile has no
    // queue any more: the post is dropped as for any such target.
    if (!target->section.SameFileAs(QueueName(targetPid, "mem").c_str()))
      return PostOutcome::NoQueue;
    (void)target->signal.Post();
    const uint32_t left = msLeft();
    if (left == 0)
      return busy(appended == Append::Full ? u"full" : u"damaged");
    std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(left)));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool IPCQueue::Post(const Var& value, uint32_t targetPid, uint32_t flags) {
  const PostOutcome outcome = TryPost(value, targetPid, flags);
  return outcome == PostOutcome::Sent || outcome == PostOutcome::NoQueue;
}

// --- The application's side ----------------------------------------------------------

bool PlatformApp::OpenIPC() {
  if (m_ipc)
    return true;
  m_ipc = Ref<IPCQueue>(DT_NEW IPCQueue());
  if (m_ipc->Open())
    return true;
  m_ipc = nullptr;
  return false;
}

void PlatformApp::CloseIPC() {
  if (!m_ipc)
    return;
  m_ipc->StopReceiving();
  m_ipc->CloseQueue();
  m_ipc = nullptr;
}

void PlatformApp::DrainIPC() {
  if (m_ipc)
    m_ipc->Drain();
}

bool PlatformApp::PostIPC(const Var& value, uint32_t targetPid, uint32_t flags) {
  if (!m_ipc)
    return true;
  return IPCQueue::Post(value, targetPid, flags);
}

// --- Script members of the application ------------------------------------------------

namespace {

PlatformApp* AppSelf(void* self) {
  Object* object = static_cast<Object*>(self);
  return object->IsKindOf(u"PlatformApp") ? static_cast<PlatformApp*>(object) : nullptr;
}

void PostIPCM(void* self, Var& named, Var&, Var&) {
  PlatformApp* app = AppSelf(self);
  if (!app)
    return;
  uint32_t pid = named.GetElementInt32(u"processID", 0);
  Var message;
  if (named.IsArray() && named.HasElement(u"message"))
    message = named.ElementByNameChecked(u"message");
  app->PostIPC(message, pid, 0);
}

void PostSystemIPCM(void* self, Var& named, Var&, Var&) {
  PlatformApp* app = AppSelf(self);
  if (!app)
    return;
  String method = named.GetElementStringW(u"methodType", u"");
  uint32_t pid = uint32_t(named.GetElementInt32(u"processID", 0));
  uint32_t flags = 0;
  if (method.EqualsNoCase(u"shutdown"))
    flags = IPCFlagSystem | IPCFlagQuit;
  else if (method.EqualsNoCase(u"shutdownForce"))
    flags = IPCFlagSystem | IPCFlagQuit | IPCFlagQuitNow;
  else if (method.EqualsNoCase(u"bringToFront"))
    flags = IPCFlagSystem | IPCFlagFront;
  if (flags)
    app->PostIPC(Var(), pid, flags);
}

void GetIPCInformationM(void* self, Var& named, Var&, Var& result) {
  PlatformApp* app = AppSelf(self);
  if (!app)
    return;
  app->GetRunningApplications(result, named.GetElementBool(u"excludeCurrent", false));
}

}  // namespace

DT_NATIVE_BEGIN(AppIPC)
  DT_NATIVE(u"app-Application", u"postIPC", PostIPCM);
  DT_NATIVE(u"app-Application", u"postSystemIPC", PostSystemIPCM);
  DT_NATIVE(u"app-Application", u"getIPCInformation", GetIPCInformationM);
DT_NATIVE_END(AppIPC)
