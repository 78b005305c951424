// The timer queue of the main loop.
//
// Timers are kept in due order. The wait step asks how long it may sleep
// (TimeToNextTimer) and fires at most one due timer per call (FireNextTimer).
// An interval timer is scheduled again one interval after it fired; a one-shot
// timer leaves the queue when it fires. Due times are 32-bit millisecond ticks
// that wrap after about 49.7 days, so they are compared by signed difference,
// never by "<". The clock can be replaced for tests.
//
// Invariants: the queue is sorted by due tick (in wrap-aware order, ties in the
// order scheduled); a timer id is in the queue at most once.
#pragma once

#include "DT_Ref.h"

#include <cstdint>
#include <functional>
#include <vector>

using TimerClock = uint32_t (*)();

// One scheduled callback. The callback runs on the main thread with the id.
struct TimerEntry {
  int32_t id = 0;
  uint32_t due = 0;
  uint32_t interval = 0;  // 0: one-shot
  std::function<void(int32_t id)> callback;
};

class TimerQueue {
public:
  explicit TimerQueue(TimerClock clock = nullptr);

  // Schedules (or re-schedules) the timer: due delay ms from now; with repeat,
  // every delay ms after each firing. Answers the id.
  int32_t Schedule(int32_t id, uint32_t delay, bool repeat, std::function<void(int32_t)> callback);
  // A fresh id that no timer of this queue uses.
  int32_t NewId();
  bool Remove(int32_t id);
  bool Contains(int32_t id) const;
  void Clear();
  size_t Count() const;
  // Milliseconds until the earliest timer is due (0 when overdue), or
  // 0xFFFFFFFF when the queue is empty.
  uint32_t TimeToNextTimer() const;
  // Fires the earliest timer when it is due; answers its id, or -1.
  int32_t FireNextTimer();
  uint32_t Now() const;

private:
  void Insert(TimerEntry&& entry);
  TimerClock m_clock;
  std::vector<TimerEntry> m_entries;  // sorted by due tick
  int32_t m_nextId = 1;
};

// The process's timer service (main thread only).
void InitTimers();
void TermTimers();
bool TimersRunning();
// The service's queue; null when it is not running.
TimerQueue* GetTimerQueue();
// For tests: the clock of the queue made by the next InitTimers.
void SetTimerClock(TimerClock clock);
