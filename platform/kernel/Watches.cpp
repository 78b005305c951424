// The watch thread (see Watches.h): a fixed table of watches under a lock, and
// one thread that polls their descriptors, its stop event and a wake-up event
// (set when the table changes), with the nearest tick as its time-out.
//
// The thread never allocates: the table is static and the poll list is on its
// stack, so the C library makes no heap of its own for it.
#include "platform/kernel/Watches.h"

#include "platform/kernel/Kernel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <pthread.h>

namespace plat {

namespace {

// The runtime uses three; tests a few more.
constexpr size_t kSlots = 16;

using Clock = std::chrono::steady_clock;

struct Slot {
  WatchId id = 0;  // 0: free
  int fd = -1;     // a readable watch; -1 for a tick
  uint32_t everyMs = 0;
  Clock::time_point due{};
  WatchDuty duty = nullptr;
  void* arg = nullptr;
};

struct State {
  // Held by WatchX and EndWatch (never by the thread) across a start and a
  // join of the thread, so that one never overtakes the other.
  std::mutex life;
  bool started = false;  // under life: the thread was started and not yet stopped
  NativeThread thread;
  std::atomic<uint32_t> threadId{0};
  Event wake{false, false};

  std::mutex lock;
  std::condition_variable dutyEnded;
  Slot slots[kSlots];
  WatchId lastId = 0;
  WatchId running = 0;  // the watch whose duty runs now
};

// Lives as long as the process: a watch may be ended from an exit handler.
// A child made by fork has no watch thread and none of its parent's watches:
// it starts from a table of its own (its parent's may have been locked by a
// thread that the child does not have).
State* g_state = nullptr;

void ForgetParentsWatches() { g_state = new State; }

State& Watches() {
  static const bool made = [] {
    g_state = new State;
    pthread_atfork(nullptr, nullptr, &ForgetParentsWatches);
    return true;
  }();
  (void)made;
  return *g_state;
}

Slot* FindLocked(State& s, WatchId id) {
  for (Slot& slot : s.slots)
    if (slot.id == id)
      return &slot;
  return nullptr;
}

bool AnyLocked(const State& s) {
  for (const Slot& slot : s.slots)
    if (slot.id)
      return true;
  return false;
}

// Runs one watch's duty, if it is still there.
void Serve(State& s, WatchId id) {
  WatchDuty duty;
  void* arg;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Slot* slot = FindLocked(s, id);
    if (!slot)
      return;
    duty = slot->duty;
    arg = slot->arg;
    s.running = id;
  }
  const bool goOn = duty(arg);
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.running = 0;
    if (Slot* slot = FindLocked(s, id)) {
      if (!goOn)
        *slot = Slot();
      else if (slot->fd < 0)
        slot->due = Clock::now() + std::chrono::milliseconds(slot->everyMs);
    }
  }
  s.dutyEnded.notify_all();
}

uint32_t Run(void*, Event& stop) {
  State& s = Watches();
  s.threadId.store(CurrentThreadId());
  for (;;) {
    pollfd fds[2 + kSlots];
    WatchId ids[kSlots];
    size_t count = 0;
    fds[0] = pollfd{stop.Fd(), POLLIN, 0};
    fds[1] = pollfd{s.wake.Fd(), POLLIN, 0};
    int timeout = -1;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      const Clock::time_point now = Clock::now();
      for (const Slot& slot : s.slots) {
        if (!slot.id)
          continue;
        if (slot.fd >= 0) {
          fds[2 + count] = pollfd{slot.fd, POLLIN, 0};
          ids[count++] = slot.id;
        } else {
          // Rounded up: a tick is never served before it is due.
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(slot.due - now).count();
          const int ms = left > 0 ? int(left) : 0;
          if (timeout < 0 || ms < timeout)
            timeout = ms;
        }
      }
    }
    const int n = poll(fds, 2 + count, timeout);
    if (n < 0 && errno != EINTR)
      return 1;
    if (fds[0].revents)
      return 0;
    if (fds[1].revents & POLLIN)
      (void)s.wake.TryConsume();
    for (size_t i = 0; n > 0 && i < count; ++i) {
      const short got = fds[2 + i].revents;
      if (got & (POLLERR | POLLNVAL)) {
        // A descriptor that broke under its watch cannot become readable:
        // the watch ends without its duty.
        std::lock_guard<std::mutex> guard(s.lock);
        if (Slot* slot = FindLocked(s, ids[i]))
          *slot = Slot();
      } else if (got & (POLLIN | POLLHUP)) {
        Serve(s, ids[i]);
      }
    }
    // The ticks that are due, in table order.
    for (size_t i = 0; i < kSlots; ++i) {
      WatchId due = 0;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        const Slot& slot = s.slots[i];
        if (slot.id && slot.fd < 0 && slot.due <= Clock::now())
          due = slot.id;
      }
      if (due)
        Serve(s, due);
    }
  }
}

WatchId Add(const Slot& watch) {
  State& s = Watches();
  std::lock_guard<std::mutex> life(s.life);
  WatchId id = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (Slot& slot : s.slots) {
      if (slot.id)
        continue;
      id = ++s.lastId;
      if (id == 0)
        id = ++s.lastId;
      slot = watch;
      slot.id = id;
      break;
    }
  }
  if (!id) {
    errno = EMFILE;
    return 0;
  }
  if (s.started) {
    s.wake.Set();
    return id;
  }
  if (!s.wake.Valid() || !s.thread.Start(Run, nullptr)) {
    const int err = s.wake.Valid() ? errno : EMFILE;
    std::lock_guard<std::mutex> guard(s.lock);
    *FindLocked(s, id) = Slot();
    errno = err;
    return 0;
  }
  s.started = true;
  return id;
}

}  // namespace

WatchId WatchReadable(int fd, WatchDuty duty, void* arg) {
  if (fd < 0 || !duty) {
    errno = EINVAL;
    return 0;
  }
  Slot watch;
  watch.fd = fd;
  watch.duty = duty;
  watch.arg = arg;
  return Add(watch);
}

WatchId WatchEvery(uint32_t ms, WatchDuty duty, void* arg) {
  if (!duty) {
    errno = EINVAL;
    return 0;
  }
  Slot watch;
  watch.everyMs = ms;
  watch.due = Clock::now() + std::chrono::milliseconds(ms);
  watch.duty = duty;
  watch.arg = arg;
  return Add(watch);
}

void EndWatch(WatchId id) {
  if (!id)
    return;
  State& s = Watches();
  if (s.threadId.load() == CurrentThreadId()) {
    // From a duty: the thread cannot wait for itself, nor join itself.
    std::lock_guard<std::mutex> guard(s.lock);
    if (Slot* slot = FindLocked(s, id))
      *slot = Slot();
    return;
  }
  std::lock_guard<std::mutex> life(s.life);
  bool any;
  {
    std::unique_lock<std::mutex> guard(s.lock);
    if (Slot* slot = FindLocked(s, id))
      *slot = Slot();
    s.dutyEnded.wait(guard, [&] { return s.running != id; });
    any = AnyLocked(s);
  }
  if (any || !s.started) {
    if (s.started)
      s.wake.Set();
    return;
  }
  // No watch is left: the thread ends on its stop event. No duty runs any
  // more, so it ends at once; should it not, it is let go and said so.
  if (s.thread.Stop(5000) != WaitSignalled)
    fprintf(stderr, "The watch thread did not end within 5 s; it is left to end alone\n");
  s.threadId.store(0);
  s.started = false;
}

bool WatchThreadRunning() {
  State& s = Watches();
  std::lock_guard<std::mutex> life(s.life);
  return s.started && s.thread.Running();
}

}  // namespace plat
