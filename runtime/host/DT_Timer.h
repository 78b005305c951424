// The timer queue of the main loop and the sys-Timer script type.
//
// Timers are not operating-system timers: the wait step shortens its sleep to
// the time until the earliest timer is due (TimeToNextTimer) and fires at most
// one due timer per call (FireDueTimer), every second pass. A timer's "Timer"
// event (Int32 argument: the timer's value) is fired from the timer's own
// event source, to which its target listener is subscribed as deferred, so it
// reaches the target when the loop next delivers queued events.
//
// Invariants (TimerQueue):
//  - a slot is free, or used and scheduled, or used and not scheduled (a
//    one-shot timer that fired keeps its slot until it is removed);
//  - the schedule is sorted by due tick in wrap-aware order (signed 32-bit
//    difference), equal ticks in the order scheduled;
//  - the slot freed last is reused first, so ids stay small.
// All operations run on the main thread.
#pragma once

#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"

#include <cstdint>
#include <memory>
#include <vector>

using TimerClock = uint32_t (*)();

class TimerQueue {
public:
  explicit TimerQueue(TimerClock clock = nullptr);
  ~TimerQueue();

  // Adds and schedules a timer due firstDelay ms from now; interval 0 or -1
  // fires once. The target (may be null) receives the "Timer" events.
  int32_t Add(int32_t firstDelay, int32_t interval, EventListener* target, int32_t value);
  // Unschedules the timer, destroys its event source and frees the slot.
  void Remove(int32_t id);
  // Restarts the count: the timer is next due interval ms from now.
  void SetInterval(int32_t id, int32_t interval);
  bool IsUsed(int32_t id) const;
  bool IsScheduled(int32_t id) const;
  size_t UsedCount() const { return m_used; }
  // Milliseconds until the first scheduled timer is due (0 when overdue);
  // 0xFFFFFFFF when nothing is scheduled.
  uint32_t TimeToNextTimer() const;
  // Fires the first scheduled timer when it is due; answers its id, or -1.
  int32_t FireDueTimer();
  uint32_t Now() const { return m_clock(); }

private:
  struct Slot {
    bool used = false;
    bool scheduled = false;
    int32_t value = 0;
    uint32_t due = 0;
    int32_t interval = 0;
    std::unique_ptr<EventSource> source;
  };
  void Schedule(int32_t id, int32_t delay);
  void Unschedule(int32_t id);

  TimerClock m_clock;
  std::vector<Slot> m_slots;
  std::vector<int32_t> m_free;      // freed ids, the last freed on top
  std::vector<int32_t> m_schedule;  // scheduled ids in due order
  size_t m_used = 0;
};

// The process's timer service (main thread only).
void InitTimers();
void TermTimers();
bool TimersRunning();
// The service's queue; null when it is not running.
TimerQueue* GetTimerQueue();
// For tests: the clock of the queue made by the next InitTimers.
void SetTimerClock(TimerClock clock);

int32_t AddTimer(int32_t firstDelay, int32_t interval, EventListener* target, int32_t value);
void RemoveTimer(int32_t id);
void SetTimerInterval(int32_t id, int32_t interval);
uint32_t TimeToNextTimer();
int32_t FireDueTimer();

// sys-Timer: one queue entry for applications. It re-fires each "Timer" from
// its own event part; with Interval 0 it stops itself after one event.
class Timer : public ScriptObject, public EventListener {
  DT_OBJECT(Timer, ScriptObject)
  DT_SCRIPT_TYPE("sys-Timer", ScriptObject)

public:
  Timer() = default;
  ~Timer() override;

  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);
  void Start();
  void Stop();
  void OnEvent(EventRecord& record) override;

  // Whether the timer starts with the application (the AutoStart attribute).
  bool GetAutoStart() const { return m_autoStart; }
  void SetAutoStart(bool on) { m_autoStart = on; }
  uint32_t GetInitial() const { return m_initial; }
  void SetInitial(uint32_t ms) { m_initial = ms; }
  int32_t GetInterval() const { return m_interval; }
  void SetInterval(int32_t ms);
  int32_t GetId() const { return m_id; }

private:
  bool m_autoStart = false;
  uint32_t m_initial = 0;
  int32_t m_interval = 0;
  int32_t m_id = -1;
};
