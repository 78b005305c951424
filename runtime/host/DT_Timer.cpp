// The timer queue, the process's timer service and sys-Timer.
#include "host/DT_Timer.h"

#include "core/DT_KeepAlive.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <utility>

namespace {

// Whether tick a lies before tick b across a wrap.
bool TickBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// The clock is kept apart from the queue so that it can be set before InitTimers and survives
// TermTimers.
struct TimerService {
  std::unique_ptr<TimerQueue> queue;
  TimerClock clock = nullptr;
};

TimerService& Service() {
  static TimerService service;
  return service;
}

}  // namespace

// A null clock selects the platform tick count, which is also what InitTimers gets when no clock
// was set.
TimerQueue::TimerQueue(TimerClock clock) : m_clock(clock ? clock : &plat::TickCount) {}

// Remove takes the id out of the schedule, so the loop ends. One-shot slots that already fired are
// not in the schedule; their event sources go with m_slots.
TimerQueue::~TimerQueue() {
  while (!m_schedule.empty())
    Remove(m_schedule.front());
}

// Takes the last freed id or appends a slot. The reference is taken only after emplace_back, which
// may move the slots, and a reused slot is reset so that nothing of its former timer remains.
int32_t TimerQueue::Add(int32_t firstDelay, int32_t interval, EventListener* target, int32_t value) {
  int32_t id;
  if (!m_free.empty()) {
    id = m_free.back();
    m_free.pop_back();
  } else {
    id = int32_t(m_slots.size());
    m_slots.emplace_back();
  }
  Slot& slot = m_slots[size_t(id)];
  slot = Slot();
  slot.used = true;
  slot.value = value;
  slot.interval = interval;
  if (target) {
    slot.source = std::make_unique<EventSource>();
    slot.source->AddListener(target, u"", false);
  }
  ++m_used;
  Schedule(id, firstDelay);
  return id;
}

// An unknown or already freed id is ignored, so an id cannot enter m_free twice and be handed to
// two timers.
void TimerQueue::Remove(int32_t id) {
  if (!IsUsed(id))
    return;
  Unschedule(id);
  Slot& slot = m_slots[size_t(id)];
  slot.source.reset();
  slot.used = false;
  m_free.push_back(id);
  --m_used;
}

void TimerQueue::SetInterval(int32_t id, int32_t interval) {
  if (!IsUsed(id))
    return;
  Unschedule(id);
  m_slots[size_t(id)].interval = interval;
  Schedule(id, interval);
}

bool TimerQueue::IsUsed(int32_t id) const { return id >= 0 && size_t(id) < m_slots.size() && m_slots[size_t(id)].used; }

bool TimerQueue::IsScheduled(int32_t id) const { return IsUsed(id) && m_slots[size_t(id)].scheduled; }

// The sum may wrap: at tick 0xFFFFFFF0 a delay of 32 gives due tick 0x10, which TickBefore still
// places later. Delays must stay below 2^31 ms for that order to hold. The scan passes entries
// with an equal due tick, so they fire in the order they were scheduled.
void TimerQueue::Schedule(int32_t id, int32_t delay) {
  Slot& slot = m_slots[size_t(id)];
  slot.due = Now() + uint32_t(delay);
  auto pos = m_schedule.begin();
  while (pos != m_schedule.end() && !TickBefore(slot.due, m_slots[size_t(*pos)].due))
    ++pos;
  m_schedule.insert(pos, id);
  slot.scheduled = true;
}

void TimerQueue::Unschedule(int32_t id) {
  Slot& slot = m_slots[size_t(id)];
  if (!slot.scheduled)
    return;
  m_schedule.erase(std::find(m_schedule.begin(), m_schedule.end(), id));
  slot.scheduled = false;
}

// Only the front entry is examined, because the schedule is sorted. Infinite is kept for an empty
// schedule.
uint32_t TimerQueue::TimeToNextTimer() const {
  if (m_schedule.empty())
    return plat::Infinite;
  uint32_t now = Now();
  uint32_t due = m_slots[size_t(m_schedule.front())].due;
  if (!TickBefore(now, due))
    return 0;
  uint32_t left = due - now;
  return left == plat::Infinite ? plat::Infinite - 1 : left;
}

int32_t TimerQueue::FireDueTimer() {
  if (m_schedule.empty())
    return -1;
  const int32_t id = m_schedule.front();
  if (TickBefore(Now(), m_slots[size_t(id)].due))
    return -1;
  // The timer leaves the schedule before its event is fired, so a listener that calls SetInterval
  // schedules it afresh. The test after the event then finds it scheduled and does not insert it a
  // second time.
  Unschedule(id);
  // This reference serves only until the event is fired; a listener that adds a timer may make
  // m_slots grow and move, so the code below indexes again. The next due tick counts from the time
  // after firing: a 100 ms timer due at 1000 but fired at 1030 is next due at 1130, and missed
  // periods are not made up.
  Slot& slot = m_slots[size_t(id)];
  if (slot.source) {
    Var arg;
    arg.SetInt32(slot.value);
    slot.source->FireEvent(u"Timer", arg, 2, false);
  }
  // The slot may have been removed by an immediate listener.
  if (IsUsed(id) && !m_slots[size_t(id)].scheduled && m_slots[size_t(id)].interval != 0 &&
      m_slots[size_t(id)].interval != -1)
    Schedule(id, m_slots[size_t(id)].interval);
  return id;
}

void InitTimers() {
  TimerService& s = Service();
  s.queue = std::make_unique<TimerQueue>(s.clock);
}

void TermTimers() { Service().queue.reset(); }

bool TimersRunning() { return Service().queue != nullptr; }

TimerQueue* GetTimerQueue() { return Service().queue.get(); }

void SetTimerClock(TimerClock clock) { Service().clock = clock; }

// Without a running service the answer is -1, the same value Timer holds in m_id while it has no
// queue entry.
int32_t AddTimer(int32_t firstDelay, int32_t interval, EventListener* target, int32_t value) {
  TimerQueue* q = GetTimerQueue();
  return q ? q->Add(firstDelay, interval, target, value) : -1;
}

// Does nothing once the service has ended, so a Timer may be destroyed after TermTimers.
void RemoveTimer(int32_t id) {
  if (TimerQueue* q = GetTimerQueue())
    q->Remove(id);
}

void SetTimerInterval(int32_t id, int32_t interval) {
  if (TimerQueue* q = GetTimerQueue())
    q->SetInterval(id, interval);
}

uint32_t TimeToNextTimer() {
  TimerQueue* q = GetTimerQueue();
  return q ? q->TimeToNextTimer() : plat::Infinite;
}

int32_t FireDueTimer() {
  TimerQueue* q = GetTimerQueue();
  return q ? q->FireDueTimer() : -1;
}

// --- sys-Timer ------------------------------------------------------------------------

Timer::~Timer() {
  // The listener part leaves the slot's event source; the slot itself is freed
  // so that a destroyed timer leaves nothing scheduled.
  if (m_id != -1)
    RemoveTimer(m_id);
}

bool Timer::InitFromAttributes(AttributeSet* attributes, NodeId* node) {
  if (!attributes)
    return true;
  // The attributes are read before Start, which hands the initial delay and the interval to the
  // queue.
  m_initial = uint32_t(attributes->GetInt32(u"Initial", 0));
  m_interval = attributes->GetInt32(u"Interval", 0);
  m_autoStart = attributes->GetBool(u"AutoStart", false);
  if (IsRunningApplicationNode(node) && m_autoStart)
    Start();
  return true;
}

// A timer that already has an id is left as it is, so a changed initial delay counts only from the
// next start. If the service is not running, m_id stays -1 and Start can be tried again.
void Timer::Start() {
  if (m_id == -1)
    m_id = AddTimer(int32_t(m_initial), m_interval, this, -1);
}

void Timer::Stop() {
  if (m_id == -1)
    return;
  RemoveTimer(m_id);
  m_id = -1;
}

// Without a queue entry the value is only stored for the next Start; otherwise the current count
// restarts with it.
void Timer::SetInterval(int32_t ms) {
  m_interval = ms;
  if (m_id != -1)
    SetTimerInterval(m_id, ms);
}

void Timer::OnEvent(EventRecord& record) {
  // The timer's handlers may stop and release it.
  KeepAlive<Timer> keep(this);
  // The interval is tested after the handlers have run, so a handler that sets a non-zero interval
  // turns a one-shot timer into a repeating one. If it is still 0, Stop frees the slot and clears
  // m_id, which lets Start work again.
  FireEvent(record.GetName(), record.GetArgs(), record.GetFlags(), false);
  if (m_interval == 0)
    Stop();
}

namespace {

// The pointer goes through Object first because Timer has two bases, and the second cast can then
// adjust the address.
Timer* Self(void* self) { return static_cast<Timer*>(static_cast<Object*>(self)); }

Object* TimerCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Timer(); }
bool TimerInit(void* self, AttributeSet* attributes, NodeId* node) {
  return Self(self)->InitFromAttributes(attributes, node);
}
void GetAutoStart(void* self, Var& out) { out.SetBool(Self(self)->GetAutoStart()); }
void PutAutoStart(void* self, const Var& in) { Self(self)->SetAutoStart(in.GetBool()); }
void GetInitial(void* self, Var& out) { out.SetUInt32(Self(self)->GetInitial()); }
void PutInitial(void* self, const Var& in) { Self(self)->SetInitial(in.GetUInt32()); }
void GetInterval(void* self, Var& out) { out.SetInt32(Self(self)->GetInterval()); }
// The unsigned value is reinterpreted as signed, so 4294967295 becomes -1, which the queue fires
// only once.
void PutInterval(void* self, const Var& in) { Self(self)->SetInterval(int32_t(in.GetUInt32())); }
void StartM(void* self, Var&, Var&, Var&) { Self(self)->Start(); }
void StopM(void* self, Var&, Var&, Var&) { Self(self)->Stop(); }

}  // namespace

DT_NATIVE_BEGIN(SysTimer)
  DT_NATIVE(u"sys-Timer", u"~ctor", TimerCtor);
  DT_NATIVE(u"sys-Timer", u"~init", TimerInit);
  DT_NATIVE(u"sys-Timer", u"autoStart-~get", GetAutoStart);
  DT_NATIVE(u"sys-Timer", u"autoStart-~put", PutAutoStart);
  DT_NATIVE(u"sys-Timer", u"initial-~get", GetInitial);
  DT_NATIVE(u"sys-Timer", u"initial-~put", PutInitial);
  DT_NATIVE(u"sys-Timer", u"interval-~get", GetInterval);
  DT_NATIVE(u"sys-Timer", u"interval-~put", PutInterval);
  DT_NATIVE(u"sys-Timer", u"start", StartM);
  DT_NATIVE(u"sys-Timer", u"stop", StopM);
DT_NATIVE_END(SysTimer)
