// Limits of the framed TCP connections (see the header).
#include "comm/DT_Sock_Limits.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_Status.h"

#include "platform/net/Socket.h"

#include <algorithm>
#include <cstdlib>

namespace socklimits {

namespace {

// 256 MiB, which stands when the environment gives no positive number.
constexpr int64_t kUnfinishedDefault = int64_t(256) << 20;
// The room a new frame's first buffer takes (DT_Sock_Wire).
constexpr int64_t kFirstBuffer = int64_t(1) << 20;
constexpr uint32_t kFrameIdleDefaultMs = 60000;
constexpr int64_t kQueuedDefault = int64_t(256) << 20;
constexpr int64_t kConnectionQueueDefault = int64_t(64) << 20;

// A positive number from the environment, or 0.
int64_t FromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text)
    return 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // The whole text must be the number: "4096" counts, while "64M", "0" and "-1" all give 0 and so
  // leave the caller's default in force.
  return end && *end == '\0' && value > 0 ? int64_t(value) : 0;
}

int32_t ComputeMaxConnections() {
  // A configured count replaces the estimate from descriptors altogether and is held to 1048576,
  // not to kConnectionCap.
  if (int64_t configured = FromEnvironment("MORVANE_SOCKET_MAX_CONNECTIONS"))
    return int32_t(std::min<int64_t>(configured, 1 << 20));
  const int limit = plat::net::DescriptorLimit();
  if (limit <= 0)
    return kConnectionCap;
  // The application keeps an eighth of its descriptors, at least 64, for its
  // files, databases and windows.
  const int reserve = std::max(64, limit / 8);
  // With 1024 descriptors 128 are reserved and 896 are shared out among connections; with 256 the
  // floor of 64 applies and leaves 192. A limit below 64 makes the difference negative, and the
  // clamp still grants one connection.
  return std::clamp((limit - reserve) / kDescriptorsPerConnection, 1, kConnectionCap);
}

std::atomic<int32_t> g_live{0};
std::atomic<int64_t> g_unfinished{0};
std::atomic<int64_t> g_queued{0};

String Decimal(int64_t n) { return String(std::to_string(n).c_str()); }

}  // namespace

int32_t MaxConnections() {
  // Computed at the first call and kept, so a later change of the environment or of the descriptor
  // limit has no effect.
  static const int32_t max = ComputeMaxConnections();
  return max;
}

int32_t LiveConnections() { return g_live.load(); }
void ConnectionStarted() { g_live.fetch_add(1); }
void ConnectionEnded() { g_live.fetch_sub(1); }

int64_t UnfinishedBound() {
  static const int64_t bound = [] {
    int64_t configured = FromEnvironment("MORVANE_SOCKET_UNFINISHED_BYTES");
    return configured ? configured : kUnfinishedDefault;
  }();
  return bound;
}

// Takes all the bytes or none; reaching the bound exactly is allowed. A failed exchange reloads
// `held`, so the bound is checked again against what other threads took meanwhile. Each success
// must be paired with a ReturnUnfinished of the same size.
bool TakeUnfinished(int64_t bytes) {
  const int64_t bound = UnfinishedBound();
  int64_t held = g_unfinished.load();
  do {
    if (held + bytes > bound)
      return false;
  } while (!g_unfinished.compare_exchange_weak(held, held + bytes));
  return true;
}

void ReturnUnfinished(int64_t bytes) { g_unfinished.fetch_sub(bytes); }

int64_t UnfinishedHeld() { return g_unfinished.load(); }

// Full means that one more first buffer would not fit: with the default bound, once more than 255
// MiB are held. The minimum keeps a bound configured below 1 MiB from reading as full while
// nothing is held.
bool UnfinishedFull() { return g_unfinished.load() + std::min(kFirstBuffer, UnfinishedBound()) > UnfinishedBound(); }

uint32_t FrameIdleMs() {
  static const uint32_t ms = [] {
    int64_t configured = FromEnvironment("MORVANE_SOCKET_FRAME_IDLE_MS");
    return configured ? uint32_t(std::min<int64_t>(configured, 0x7FFFFFFF)) : kFrameIdleDefaultMs;
  }();
  return ms;
}

// --- Send queues ----------------------------------------------------------------------

int64_t QueueConnectionBound() {
  static const int64_t bound = [] {
    int64_t configured = FromEnvironment("MORVANE_SOCKET_CONNECTION_QUEUE_BYTES");
    return configured ? configured : kConnectionQueueDefault;
  }();
  return bound;
}

int64_t QueueProcessBound() {
  static const int64_t bound = [] {
    int64_t configured = FromEnvironment("MORVANE_SOCKET_QUEUED_BYTES");
    return configured ? configured : kQueuedDefault;
  }();
  return bound;
}

// `held` is what the caller says already waits on this connection; only the process total is
// counted here. ReturnQueued gives the bytes back.
bool TakeQueued(int64_t held, int64_t bytes, const char16_t* what) {
  const int64_t connection = QueueConnectionBound();
  const int64_t process = QueueProcessBound();
  int64_t total = g_queued.load();
  for (;;) {
    const bool connectionFull = held + bytes > connection;
    const bool processFull = total + bytes > process;
    // A connection with nothing waiting is never refused, so a single message larger than either
    // bound can still go out. With the default 64 MiB, 100 MiB pass when `held` is 0, and the next
    // byte is refused while they wait. The process total can therefore exceed its bound.
    if (held > 0 && (connectionFull || processFull)) {
      const int32_t code = plat::net::kWsaEnobufs;
      String action;
      if (connectionFull)
        action.Format(u"queue %s bytes to send on %s: %s bytes wait for its peer (at most %s a connection)",
                      Decimal(bytes).GetWChars(), what, Decimal(held).GetWChars(), Decimal(connection).GetWChars());
      else
        action.Format(u"queue %s bytes to send on %s: %s bytes wait in the process's connections (at most %s in all)",
                      Decimal(bytes).GetWChars(), what, Decimal(total).GetWChars(), Decimal(process).GetWChars());
      DT_FAIL(false, DT_ERR_SOCKET, {u"code", code}, {u"txt", WSAErrorName(code)}, {u"action", action});
    }
    // A failed exchange reloads `total`, and the next round judges the process bound anew.
    if (g_queued.compare_exchange_weak(total, total + bytes))
      return true;
  }
}

void ReturnQueued(int64_t bytes) { g_queued.fetch_sub(bytes); }

int64_t QueuedHeld() { return g_queued.load(); }

// --- Delivery backlog ----------------------------------------------------------------

DeliveryBacklog::DeliveryBacklog(Ref<SysEvent> sharedResume, Resume resume)
    : m_resume(std::move(sharedResume)),
      m_shared(m_resume.Exists()),
      m_resumeBytes(resume == Resume::AtHalf ? kBacklogBytes / 2 : kBacklogBytes - kBacklogBytes / 16),
      m_resumeEvents(resume == Resume::AtHalf ? kBacklogEvents / 2 : kBacklogEvents - kBacklogEvents / 16) {}
DeliveryBacklog::~DeliveryBacklog() = default;

bool DeliveryBacklog::Over() const { return m_bytes.load() >= kBacklogBytes || m_events.load() >= kBacklogEvents; }

// Both counts must have dropped to the resume marks, which lie below the bounds that Over tests,
// so that a reader does not stop and start at every event.
bool DeliveryBacklog::BelowResume() const {
  return m_bytes.load() <= m_resumeBytes && m_events.load() <= m_resumeEvents;
}

void DeliveryBacklog::Added(int64_t bytes) {
  m_bytes.fetch_add(bytes);
  m_events.fetch_add(1);
}

// Several threads may deliver at once; the exchange lets just one of them take the flag down and
// signal.
void DeliveryBacklog::Delivered(int64_t bytes) {
  m_bytes.fetch_sub(bytes);
  m_events.fetch_sub(1);
  // The reader raised the flag before it looked at the counts a last time,
  // so either it saw these counts or the flag is seen here.
  if (m_paused.load() && BelowResume() && m_paused.exchange(false) && m_resume)
    m_resume->Set();
}

// True tells the reader to stop until Delivered signals the resume event. An event that was not
// passed in is made at the first pause.
bool DeliveryBacklog::ShouldPause() {
  if (!Over())
    return false;
  if (!m_resume) {
    Ref<SysEvent> made = DT_NEW SysEvent(false);
    // Without a usable handle the event is not kept, and ResumeHandle answers -1 although the
    // pause is still reported.
    if (made->GetHandle() >= 0)
      m_resume = made;
  }
  // Clears a signal left from an earlier pause. This must come before the flag is raised, or it
  // could wipe out the signal of a delivery that has just seen the flag. A shared event is left
  // alone, since its signal may be meant for another holder.
  if (m_resume && !m_shared)
    m_resume->Reset();
  m_paused.store(true);
  // Deliveries may have drained the backlog after Over was tested but before the flag went up;
  // they saw no flag and sent no signal, so waiting now could last forever.
  if (BelowResume()) {
    m_paused.store(false);
    return false;
  }
  return true;
}

// A second, higher mark: false as soon as either count reaches double its bound.
bool DeliveryBacklog::BelowTwiceTheBound() const {
  return m_bytes.load() < 2 * kBacklogBytes && m_events.load() < 2 * kBacklogEvents;
}

int DeliveryBacklog::ResumeHandle() const { return m_resume ? m_resume->GetHandle() : -1; }

DeliveryArgs::DeliveryArgs(Ref<DeliveryBacklog> backlog, int64_t bytes) : m_backlog(std::move(backlog)), m_bytes(bytes) {
  // The charge lasts as long as this object, and the destructor returns the same amount. It goes
  // through the member because the parameter has been moved from.
  m_backlog->Added(m_bytes);
}

DeliveryArgs::~DeliveryArgs() { m_backlog->Delivered(m_bytes); }

void DeliveryArgs::MakeArgs(Var& args) const {
  // Held by nobody else (the record that reads it holds the one other
  // reference), the map moves; else each reader gets a copy.
  if (GetRefCount() <= 1) {
    // After the last other holder's copy, whose release this count shows.
    std::atomic_thread_fence(std::memory_order_acquire);
    // After the swap this object holds whatever `args` held before, so the arguments can be taken
    // this way only once.
    args.Swap(m_args);
  } else {
    args = m_args;
  }
}

}  // namespace socklimits
