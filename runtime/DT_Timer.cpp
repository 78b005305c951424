// The timer queue and the process's timer service.
#include "DT_Timer.h"

#include "platform/kernel/Kernel.h"

#include <memory>
#include <utility>

namespace {

// Whether tick a lies before tick b across a wrap.
bool TickBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// A null queue means the service is stopped. The clock sits beside it, so it outlasts TermTimers
// and serves the next InitTimers.
struct TimerService {
  std::unique_ptr<TimerQueue> queue;
  TimerClock clock = nullptr;
};

TimerService& Service() {
  static TimerService service;
  return service;
}

}  // namespace

TimerQueue::TimerQueue(TimerClock clock) : m_clock(clock ? clock : &plat::TickCount) {}

uint32_t TimerQueue::Now() const { return m_clock(); }

void TimerQueue::Insert(TimerEntry&& entry) {
  auto pos = m_entries.begin();
  // Stepping past equal due ticks puts a new entry behind its ties. With dues 100, 200, 200,
  // another 200 goes last.
  while (pos != m_entries.end() && !TickBefore(entry.due, pos->due))
    ++pos;
  m_entries.insert(pos, std::move(entry));
}

int32_t TimerQueue::NewId() {
  for (;;) {
    int32_t id = m_nextId++;
    if (m_nextId <= 0)
      m_nextId = 1;
    // Callers may pass Schedule ids of their own, so the counter's value can already be queued.
    if (!Contains(id))
      return id;
  }
}

int32_t TimerQueue::Schedule(int32_t id, uint32_t delay, bool repeat, std::function<void(int32_t)> callback) {
  // Dropping any queued entry first keeps the id unique and makes a second call a re-schedule.
  Remove(id);
  TimerEntry entry;
  entry.id = id;
  entry.due = Now() + delay;
  // A repeat with delay 0 gets interval 0 and so fires only once.
  entry.interval = repeat ? delay : 0;
  entry.callback = std::move(callback);
  Insert(std::move(entry));
  return id;
}

bool TimerQueue::Remove(int32_t id) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->id == id) {
      m_entries.erase(it);
      return true;
    }
  }
  return false;
}

bool TimerQueue::Contains(int32_t id) const {
  for (const TimerEntry& e : m_entries)
    if (e.id == id)
      return true;
  return false;
}

void TimerQueue::Clear() { m_entries.clear(); }

size_t TimerQueue::Count() const { return m_entries.size(); }

uint32_t TimerQueue::TimeToNextTimer() const {
  if (m_entries.empty())
    return plat::Infinite;
  uint32_t now = Now();
  uint32_t due = m_entries.front().due;
  if (!TickBefore(now, due))
    return 0;
  // Unsigned subtraction stays right across the wrap: now 0xFFFFFFF0 and due 0x10 leave 32 ms.
  uint32_t left = due - now;
  return left == plat::Infinite ? plat::Infinite - 1 : left;
}

int32_t TimerQueue::FireNextTimer() {
  if (m_entries.empty() || TickBefore(Now(), m_entries.front().due))
    return -1;
  TimerEntry entry = std::move(m_entries.front());
  m_entries.erase(m_entries.begin());
  const int32_t id = entry.id;
  // Re-queue an interval timer before its callback runs, so that the callback
  // may remove or re-schedule it.
  std::function<void(int32_t)> callback = entry.callback;
  if (entry.interval) {
    // Counted from the firing, not the old due tick: interval 100, due at 1000 but fired at 1250,
    // is next due at 1350, with no catch-up calls.
    entry.due = Now() + entry.interval;
    Insert(std::move(entry));
  }
  // Only locals are used from here on, as the callback may change the queue.
  if (callback)
    callback(id);
  return id;
}

void InitTimers() {
  TimerService& s = Service();
  if (!s.queue)
    s.queue = std::make_unique<TimerQueue>(s.clock);
}

void TermTimers() { Service().queue.reset(); }

bool TimersRunning() { return Service().queue != nullptr; }

TimerQueue* GetTimerQueue() { return Service().queue.get(); }

void SetTimerClock(TimerClock clock) { Service().clock = clock; }
