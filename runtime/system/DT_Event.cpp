// The event system.
//
// Locks. One mutex (Module::lock) guards every source's listener table,
// every listener's source list, the deferred-listener fields of records, the
// in-flight stack, the waiter list, the queue and its signal. A fire holds it
// to look at the listeners and to queue the record, a drain to take a record
// and to deliver it, so one mutex costs each record one hold where a lock of
// the queue's own would cost two. No listener, source handler or waiter is
// called while it is held.
//
// Keeping listeners alive. Each listener has a core, shared by everyone about
// to call it. A call counts itself in the core (activeCalls) under the global
// mutex, releases the mutex, calls, and uncounts. EventListener::DetachAll
// unhooks the listener everywhere, retires its core (so that calls already
// planned are skipped) and waits until no other thread is inside one of its
// calls. A listener that destroys itself inside its own call does not wait
// for itself, and its caller touches only the core afterwards.
//
// Records. A queued record is owned by the queue; the drain moves it to the
// in-flight stack in one hold of the mutex, so a detaching source or listener
// always finds every record it may be named in, queued or being delivered.
// A fire that only queues puts its record in the queue in the hold that
// found its listeners. A record fired with an arguments maker makes its map
// when first read, which may be under the mutex (a waiter's copy); makers
// therefore never call into this module.
//
// The signal. The queue's signal is a QueueSignal: set by a poster after it
// has let go of the mutex, reset by the drain once it finds the queue
// empty. A thread inside an EventQueueBatch queues its records without
// setting the signal and sets it once when the batch ends, so a worker that
// fires several events in one pass wakes the main thread once; records
// queued unsignalled belong to such a batch. Quiet records (progress) may
// stay unsignalled after their batch, for a bounded time, so that they ride
// on the wake of the thread's next records; as they are queued at once, the
// order of delivery is the order of the fires all the same.
//
// Closing. A termination request closes the queue (CloseEventQueue, from any
// thread): a drain under way stops before its next record, every drain from
// then on frees the queued records undelivered, and records posted to the
// queue are dropped, so a backlog (or a peer that keeps sending) cannot hold
// the application from its shut-down. Deliveries made at once on the firing
// thread go on as before.
#include "system/DT_Event.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "core/DT_Status.h"
#include "platform/kernel/Invariant.h"
#include "platform/kernel/Kernel.h"

// The module state and its records are plain C++ containers: they never leave
// this file.

struct EventListenerCore {
  EventListener* listener;  // null once retired by DetachAll
  int activeCalls = 0;
  explicit EventListenerCore(EventListener* l) : listener(l) {}
};

struct EventWaiter {
  std::vector<String> names;  // empty: any name
  bool received = false;
  EventSource* source = nullptr;  // compared only
  String name;
  Var args;
};

namespace {

struct Module {
  // Guards everything below (see the head of this file).
  std::mutex lock;
  std::condition_variable callEnded;  // waited on with `lock`
  int detachesWaiting = 0;            // DetachAll calls waiting on callEnded
  std::deque<EventRecord*> queue;
  // Delivered records, emptied, for the next records queued.
  std::vector<EventRecord*> spare;
  QueueSignal signal;  // its event made by InitEvents, released by TermEvents
  std::vector<EventRecord*> inFlight;
  std::vector<EventWaiter*> waiters;
};

// The queue's invariants, checked after each change in builds with
// consistency checks (the lock held), in constant time so that long queues
// cost no more to check than short ones: the signal's event is in the state
// its record says; a drain that found the queue empty leaves it unset unless a
// set is under way; a record queued outside a batch leaves it set (or being
// set); a record just queued is last in the queue and not in flight; a record
// just taken is in flight and no longer first in the queue.
[[maybe_unused]] const char* CheckEventQueue(const Module& m, const EventRecord* queued, const EventRecord* taken,
                                             bool batched = false) {
  if (const char* fault = m.signal.Check())
    return fault;
  if (queued && !batched && m.signal.GetEvent().Exists() && !m.signal.IsSet())
    return "a record was queued outside a batch without setting the signal";
  if (queued && (m.queue.empty() || m.queue.back() != queued || (!m.inFlight.empty() && m.inFlight.back() == queued)))
    return "a record just queued is not last in the queue, or is already being delivered";
  if (taken && (m.inFlight.empty() || m.inFlight.back() != taken || (!m.queue.empty() && m.queue.front() == taken)))
    return "a record taken from the queue is not being delivered, or is still queued";
  return nullptr;
}

// Lives to process exit: sources and listeners of static objects may still
// detach after everything else is gone.
Module& M() {
  static Module* m = new Module;
  return *m;
}

std::atomic<bool> g_running{false};
std::atomic<bool> g_queueClosed{false};
std::atomic<uint32_t> g_mainThread{0};
std::atomic<bool> g_suspended{false};

// Cores of the listeners this thread is calling right now, innermost last.
thread_local std::vector<EventListenerCore*> t_calling;

// The EventQueueBatch scopes this thread is in, and whether it has queued a
// record since the signal was last looked at.
thread_local int t_batchDepth = 0;
thread_local bool t_batchQueued = false;
// The EventQueueQuiet scopes this thread is in, whether it holds quiet
// records back (queued in a batch, not yet signalled) and since when.
thread_local int t_quietDepth = 0;
thread_local bool t_held = false;
thread_local uint32_t t_heldSince = 0;
// The clock reading the innermost EventQueueQuiet scope was given, if any.
thread_local bool t_hasQuietTick = false;
thread_local uint32_t t_quietTick = 0;

using Lock = std::unique_lock<std::mutex>;

// Calls one listener through its core. The global lock is held on entry and on
// return, and released during the call.
void CallCore(Lock& lk, const std::shared_ptr<EventListenerCore>& core, EventRecord& record) {
  EventListener* listener = core->listener;
  if (!listener)
    return;
  core->activeCalls++;
  t_calling.push_back(core.get());
  lk.unlock();
  listener->OnEvent(record);
  lk.lock();
  t_calling.pop_back();
  --core->activeCalls;
  // A detach waits until the calls left are its own thread's (a listener may
  // detach inside its own call while another thread calls it too), so every
  // call that ends is news to it, not only the last; with none waiting, a
  // call ends without a word.
  Module& m = M();
  if (m.detachesWaiting > 0)
    m.callEnded.notify_all();
}

bool SameName(const String& a, const String& b) { return a.EqualsNoCase(b); }

}  // namespace

// Records the delivery in the waiters of its source and name; the global lock
// is held.
static void NotifyWaitersLocked(const EventRecord& record);

// --- EventRecord ---------------------------------------------------------------

EventRecord::EventRecord(EventSource* source, const String& name, const Var& args, uint32_t flags)
    : mSource(source), mName(name), mFlags(flags), mArgs(args) {}

EventRecord::EventRecord(const EventRecord& other)
    : mSource(other.mSource), mFirst(other.mFirst), mListeners(other.mListeners), mName(other.mName),
      mFlags(other.mFlags), mArgs(other.mArgs), mMaker(other.mMaker) {}

EventRecord& EventRecord::operator=(const EventRecord& other) {
  if (this != &other) {
    mSource = other.mSource;
    mFirst = other.mFirst;
    mListeners = other.mListeners;
    mName = other.mName;
    mFlags = other.mFlags;
    mArgs = other.mArgs;
    mMaker = other.mMaker;
  }
  return *this;
}

void EventRecord::MakeArgs() const {
  // The maker goes only after the map holds what it held.
  Ref<EventArgsMaker> maker = mMaker;
  mMaker = nullptr;
  maker->MakeArgs(mArgs);
}

// The module's internals, with access to the private parts of the classes.
struct EventSystem {
  static void AddListenerLocked(EventRecord& r, EventListener* listener) {
    if (!r.mFirst && r.mListeners.empty())
      r.mFirst = listener;
    else
      r.mListeners.push_back(listener);
  }
  // Delivers a record that is on the in-flight stack. The lock is held on
  // entry and on return (a drain takes the next record in the same hold),
  // and let go of around each call.
  static void DeliverInFlightLocked(Lock& lk, EventRecord& record);
  static void PopInFlight(EventRecord* record);
  static void PopInFlightLocked(EventRecord* record);
  static bool HasDeferredLocked(const EventRecord& r) {
    return r.mFirst || std::any_of(r.mListeners.begin(), r.mListeners.end(), [](EventListener* l) { return l; });
  }
  static bool HasListenersLocked(EventSource* const* path, size_t count, const String& name);
  // The source's entry of the name and its all-events entry, in one look at
  // its table; null when missing (a missing entry has no listeners).
  static void FindEntriesLocked(const EventSource* source, const String& name, const EventSource::Entry*& named,
                                const EventSource::Entry*& all);
  static bool HasImmediate(const EventSource::Entry* entry) {
    return entry && std::any_of(entry->listeners.begin(), entry->listeners.end(),
                                [](const EventSource::Node& n) { return n.immediate; });
  }
  // Queues the record (a copy, or its contents when `take`); the global lock
  // is held. Answers the signal's event to raise once the lock is let go of.
  static Ref<SysEvent> QueueLocked(EventRecord& record, bool take);
  // The parts of it: whether records may be queued; an empty record to fill
  // (a spare one when there is one); the filled record queued, answering
  // the event to raise.
  static bool QueueOpenLocked();
  static EventRecord* NewQueuedLocked();
  static Ref<SysEvent> PushQueuedLocked(EventRecord* queued);
  // Signals what the thread's batches queued unsignalled; `held`: quiet
  // records too, even when not yet due.
  static void SignalBatch(bool held);
  // Whether the thread's batches left records to signal (see SignalBatch);
  // they count as signalled from then on.
  static bool TakeBatchDue(bool held);
  // The signal's event to raise for the queued records once the lock is let
  // go of, or null; the lock is held.
  static Ref<SysEvent> SignalQueuedLocked();
  // Lets go of what the record holds (outside the lock: its arguments may
  // hold objects whose destruction detaches) and leaves it as new.
  static void Empty(EventRecord& record);
  static bool HasListeners(EventSource* const* path, size_t count, const String& name);
  // take: the arguments to take over instead of copying `args`, or null;
  // maker: what makes the arguments when first read, or null.
  static void Fire(EventSource* const* path, size_t count, const String& name, const Var& args, Var* take,
                   uint32_t flags, bool sync, EventArgsMaker* maker = nullptr);
};

void EventRecord::AddListener(EventListener* listener) {
  if (!listener)
    return;
  Lock lk(M().lock);
  EventSystem::AddListenerLocked(*this, listener);
}

bool EventRecord::HasListeners() const {
  Lock lk(M().lock);
  if (mFirst)
    return true;
  return std::any_of(mListeners.begin(), mListeners.end(), [](EventListener* l) { return l != nullptr; });
}

void EventRecord::RemoveListener(EventListener* listener) {
  if (!listener)
    return;
  Lock lk(M().lock);
  if (mFirst == listener)
    mFirst = nullptr;
  std::replace(mListeners.begin(), mListeners.end(), listener, static_cast<EventListener*>(nullptr));
}

void EventSystem::DeliverInFlightLocked(Lock& lk, EventRecord& record) {
  EventListener*& first = record.mFirst;
  std::vector<EventListener*>& rest = record.mListeners;
  // Deferred listeners: the first, then the array, read afresh at each step.
  for (size_t i = 0;; i++) {
    EventListener* listener = nullptr;
    if (i == 0) {
      listener = first;
    } else {
      if (i - 1 >= rest.size())
        break;
      listener = rest[i - 1];
    }
    if (!listener || g_suspended.load())
      continue;
    std::shared_ptr<EventListenerCore> core = listener->mCore;
    CallCore(lk, core, record);
  }
  if (EventSource* own = (record.mFlags & EVENT_OWN_HANDLER) ? record.mSource : nullptr) {
    lk.unlock();
    own->OnEvent(record);
    lk.lock();
  }
  if (g_running.load())
    NotifyWaitersLocked(record);
}

void EventSystem::PopInFlight(EventRecord* record) {
  Lock lk(M().lock);
  PopInFlightLocked(record);
}

void EventSystem::PopInFlightLocked(EventRecord* record) {
  auto& stack = M().inFlight;
  for (size_t i = stack.size(); i-- > 0;) {
    if (stack[i] == record) {
      stack.erase(stack.begin() + i);
      break;
    }
  }
}

bool EventSystem::QueueOpenLocked() { return g_running.load() && !g_queueClosed.load(); }

EventRecord* EventSystem::NewQueuedLocked() {
  Module& m = M();
  if (m.spare.empty())
    return new EventRecord;
  EventRecord* record = m.spare.back();
  m.spare.pop_back();
  return record;
}

Ref<SysEvent> EventSystem::QueueLocked(EventRecord& record, bool take) {
  if (!QueueOpenLocked())
    return nullptr;
  EventRecord* queued = NewQueuedLocked();
  if (take) {
    queued->mSource = record.mSource;
    queued->mFirst = record.mFirst;
    queued->mListeners.swap(record.mListeners);
    queued->mName = std::move(record.mName);
    queued->mFlags = record.mFlags;
    queued->mArgs.Swap(record.mArgs);
    queued->mMaker = std::move(record.mMaker);
    record.mFirst = nullptr;
  } else {
    *queued = record;
  }
  return PushQueuedLocked(queued);
}

Ref<SysEvent> EventSystem::PushQueuedLocked(EventRecord* queued) {
  Module& m = M();
  m.queue.push_back(queued);
  const bool batched = t_batchDepth > 0;
  Ref<SysEvent> raise;
  if (!batched) {
    raise = m.signal.Added();
    // The drain this signal starts takes every record queued before.
    t_held = false;
  } else if (m.signal.IsSet()) {
    t_held = false;
  } else if (t_quietDepth > 0) {
    if (!t_held) {
      t_held = true;
      t_heldSince = t_hasQuietTick ? t_quietTick : plat::TickCount();
    }
  } else {
    t_batchQueued = true;
  }
  MRV_ASSERT_CONSISTENT(CheckEventQueue(m, queued, nullptr, batched));
  return raise;
}

void EventSystem::Empty(EventRecord& record) {
  record.mSource = nullptr;
  record.mFirst = nullptr;
  record.mListeners.clear();
  record.mName = String();
  record.mFlags = 0;
  record.mArgs.Clear();
  record.mMaker = nullptr;
}

bool EventSystem::TakeBatchDue(bool held) {
  // The clock is read only when quiet records alone decide it.
  if (!t_batchQueued &&
      (!t_held || (!held && plat::TickElapsed(t_heldSince, plat::TickCount()) < kEventQuietHoldMs)))
    return false;
  t_batchQueued = false;
  t_held = false;
  return true;
}

Ref<SysEvent> EventSystem::SignalQueuedLocked() {
  // The main thread may have drained the records meanwhile.
  Module& m = M();
  return m.queue.empty() ? nullptr : m.signal.Added();
}

void EventSystem::SignalBatch(bool held) {
  if (!TakeBatchDue(held))
    return;
  Module& m = M();
  Ref<SysEvent> raise;
  {
    Lock lk(m.lock);
    raise = SignalQueuedLocked();
  }
  m.signal.Raise(raise);
}

// --- QueueSignal -------------------------------------------------------------------

void QueueSignal::Open(Ref<SysEvent> event) {
  m_event = std::move(event);
  m_set = m_late = false;
}

Ref<SysEvent> QueueSignal::Close() {
  Ref<SysEvent> event = std::move(m_event);
  m_event = nullptr;
  m_set = m_late = false;
  return event;
}

Ref<SysEvent> QueueSignal::Added() {
  if (m_set || !m_event.Exists())
    return nullptr;
  m_set = true;
  m_raising.fetch_add(1, std::memory_order_relaxed);
  return m_event;
}

void QueueSignal::Raise(const Ref<SysEvent>& event) {
  if (!event.Exists())
    return;
  event->Set();
  m_raising.fetch_sub(1, std::memory_order_release);
}

void QueueSignal::Drained() {
  if ((!m_set && !m_late) || !m_event.Exists())
    return;
  // The sets under way are counted before the reset: one that ends between
  // the reset and a later count would have landed after the reset unseen,
  // leaving the event set over an empty queue that no drain resets again.
  // A set decided before this reset and not yet made lands after it: the
  // next empty queue resets again.
  m_late = m_raising.load(std::memory_order_acquire) != 0;
  m_set = false;
  m_event->Reset();
}

const char* QueueSignal::Check() const {
  if (!m_event.Exists())
    return m_set ? "a queue signal without an event is set" : nullptr;
  // The sets under way are counted before the event is looked at: a set
  // made between the two looks would otherwise show as missing. No set can
  // be decided meanwhile, as the queue's lock is held.
  const bool raising = m_raising.load(std::memory_order_acquire) != 0;
  const bool set = m_event->Wait(0) == 2;
  if (set && !m_set && !m_late)
    return "a queue signal's event is set while the queue thinks it is not";
  if (!set && m_set && !raising)
    return "a queue signal's event is not set while the queue thinks it is";
  return nullptr;
}

EventQueueBatch::EventQueueBatch() { ++t_batchDepth; }

EventQueueBatch::~EventQueueBatch() {
  if (--t_batchDepth == 0)
    EventSystem::SignalBatch(false);
}

uint32_t EventQueueBatch::WaitLimit(uint32_t wait) {
  if (!t_held)
    return wait;
  const uint32_t spent = plat::TickElapsed(t_heldSince, plat::TickCount());
  if (spent >= kEventQuietHoldMs) {
    EventSystem::SignalBatch(true);
    return wait;
  }
  return std::min(wait, kEventQuietHoldMs - spent);
}

void EventQueueBatch::SignalHeld() { EventSystem::SignalBatch(true); }

EventQueueQuiet::EventQueueQuiet() : m_hadTick(t_hasQuietTick), m_tick(t_quietTick) {
  ++t_quietDepth;
  t_hasQuietTick = false;
}

EventQueueQuiet::EventQueueQuiet(uint32_t now) : m_hadTick(t_hasQuietTick), m_tick(t_quietTick) {
  ++t_quietDepth;
  t_hasQuietTick = true;
  t_quietTick = now;
}

EventQueueQuiet::~EventQueueQuiet() {
  --t_quietDepth;
  t_hasQuietTick = m_hadTick;
  t_quietTick = m_tick;
}

void EventRecord::Deliver() {
  if (!g_running.load())
    return;
  Status::ClearError(true);
  Lock lk(M().lock);
  M().inFlight.push_back(this);
  EventSystem::DeliverInFlightLocked(lk, *this);
  EventSystem::PopInFlightLocked(this);
}

// --- EventSource ------------------------------------------------------------------

EventSource::EventSource() = default;

EventSource::~EventSource() { DetachAll(); }

void EventSource::OnEvent(EventRecord&) {}

EventSource::Entry* EventSource::FindEntry(const String& name) {
  for (Entry& e : mTable)
    if (SameName(e.name, name))
      return &e;
  mTable.push_back(Entry{name, {}});
  return &mTable.back();
}

bool EventSource::Subscribed(EventListener* listener) const {
  for (const Entry& e : mTable)
    for (const Node& n : e.listeners)
      if (n.listener == listener)
        return true;
  return false;
}

void EventSource::AddListener(EventListener* listener, const String& name, bool immediate) {
  if (!listener)
    return;
  Lock lk(M().lock);
  Entry* entry = FindEntry(name);
  for (const Node& n : entry->listeners)
    if (n.listener == listener)
      return;
  entry->listeners.push_back(Node{immediate, listener});
  listener->AddSource(this);
}

void EventSource::AddListener(EventListener* listener, const char16_t* name, bool immediate) {
  AddListener(listener, String(name), immediate);
}

bool EventSource::RemoveListener(EventListener* listener, const String& name) {
  if (!g_running.load())
    return false;
  Lock lk(M().lock);
  Entry* entry = FindEntry(name);
  for (size_t i = 0; i < entry->listeners.size(); i++) {
    if (entry->listeners[i].listener == listener) {
      entry->listeners.erase(entry->listeners.begin() + i);
      break;
    }
  }
  // The listener forgets this source only when no other subscription on it
  // remains, so that it still unsubscribes from the rest when destroyed.
  if (listener && !Subscribed(listener))
    listener->RemoveSource(this);
  return true;
}

bool EventSource::RemoveListener(EventListener* listener, const char16_t* name) {
  return RemoveListener(listener, String(name));
}

void EventSource::RemoveListenerEverywhere(EventListener* listener) {
  for (Entry& e : mTable) {
    e.listeners.erase(std::remove_if(e.listeners.begin(), e.listeners.end(),
                                     [&](const Node& n) { return n.listener == listener; }),
                      e.listeners.end());
  }
}

void EventSource::FireEvent(const String& name, const Var& args, uint32_t flags, bool sync) {
  if (!g_running.load())
    return;
  EventSource* path[1] = {this};
  FireEventOnPath(path, 1, name, args, flags, sync);
}

void EventSource::FireEvent(const String& name, Var&& args, uint32_t flags, bool sync) {
  if (!g_running.load())
    return;
  EventSource* path[1] = {this};
  EventSystem::Fire(path, 1, name, args, &args, flags, sync);
}

void EventSource::FireEvent(const String& name, Ref<EventArgsMaker> maker, uint32_t flags) {
  if (!g_running.load())
    return;
  EventSource* path[1] = {this};
  EventSystem::Fire(path, 1, name, Var(), nullptr, flags, false, maker.Get());
}

void EventSource::FireEventNoArgs(const String& name) { FireEvent(name, Var(), 0, false); }

void EventSource::ForwardEvent(const EventRecord& record) {
  const bool sync = (record.GetFlags() & EVENT_SYNC) != 0;
  if (record.mMaker.Exists()) {
    EventSource* path[1] = {this};
    if (g_running.load())
      EventSystem::Fire(path, 1, record.GetName(), Var(), nullptr, record.GetFlags(), sync, record.mMaker.Get());
    return;
  }
  FireEvent(record.GetName(), record.GetArgs(), record.GetFlags(), sync);
}

bool EventSource::HasEntries() const {
  Lock lk(M().lock);
  return !mTable.empty();
}

void EventSource::DetachAll() {
  Module& m = M();
  Lock lk(m.lock);
  for (Entry& e : mTable)
    for (Node& n : e.listeners)
      n.listener->RemoveSource(this);
  for (EventRecord* r : m.queue)
    if (r->mSource == this)
      r->mSource = nullptr;
  for (EventRecord* r : m.inFlight)
    if (r->mSource == this)
      r->mSource = nullptr;
  for (EventWaiter* w : m.waiters)
    if (w->source == this)
      w->source = nullptr;
  mTable.clear();
}

// --- EventListener ---------------------------------------------------------------------

EventListener::EventListener() : mCore(std::make_shared<EventListenerCore>(this)) {}

EventListener::~EventListener() {
  DetachAll();
  std::lock_guard<std::mutex> lk(M().lock);
  mCore->listener = nullptr;
}

void EventListener::OnEvent(EventRecord&) {}

bool EventListener::AddSource(EventSource* source) {
  mSources.insert(source);
  return true;
}

void EventListener::RemoveSource(EventSource* source) { mSources.erase(source); }

void EventListener::DetachAll() {
  Module& m = M();
  Lock lk(m.lock);
  for (EventSource* s : mSources)
    s->RemoveListenerEverywhere(this);
  mSources.clear();
  auto cut = [this](EventRecord* r) {
    if (r->mFirst == this)
      r->mFirst = nullptr;
    std::replace(r->mListeners.begin(), r->mListeners.end(), this, static_cast<EventListener*>(nullptr));
  };
  for (EventRecord* r : m.queue)
    cut(r);
  for (EventRecord* r : m.inFlight)
    cut(r);

  // Retire the core: calls planned before this point are skipped. Then wait
  // for the calls other threads are making right now.
  std::shared_ptr<EventListenerCore> old = mCore;
  old->listener = nullptr;
  mCore = std::make_shared<EventListenerCore>(this);
  int mine = (int)std::count(t_calling.begin(), t_calling.end(), old.get());
  if (old->activeCalls > mine) {
    m.detachesWaiting++;
    m.callEnded.wait(lk, [&] { return old->activeCalls <= mine; });
    m.detachesWaiting--;
  }
}

// --- Module operations -------------------------------------------------------------------

bool HasEventListeners(EventSource* const* path, size_t count, const String& name) {
  return EventSystem::HasListeners(path, count, name);
}

bool EventSystem::HasListeners(EventSource* const* path, size_t count, const String& name) {
  if (!g_running.load())
    return false;
  Lock lk(M().lock);
  return HasListenersLocked(path, count, name);
}

bool EventSystem::HasListenersLocked(EventSource* const* path, size_t count, const String& name) {
  for (size_t i = 0; i < count; i++) {
    EventSource* s = path[i];
    if (!s)
      continue;
    for (const EventSource::Entry& e : s->mTable) {
      if (e.listeners.empty())
        continue;
      if (e.name.IsEmpty() || (!name.IsEmpty() && SameName(e.name, name)))
        return true;
    }
  }
  return false;
}

void EventSystem::FindEntriesLocked(const EventSource* source, const String& name, const EventSource::Entry*& named,
                                    const EventSource::Entry*& all) {
  for (const EventSource::Entry& e : source->mTable) {
    if (e.name.IsEmpty()) {
      if (!all)
        all = &e;
    } else if (!named && !name.IsEmpty() && SameName(e.name, name)) {
      named = &e;
    }
  }
}

void FireEventOnPath(EventSource* const* path, size_t count, const String& name, const Var& args,
                     uint32_t flags, bool sync) {
  EventSystem::Fire(path, count, name, args, nullptr, flags, sync);
}

void EventSystem::Fire(EventSource* const* path, size_t count, const String& name, const Var& args, Var* take,
                       uint32_t flags, bool sync, EventArgsMaker* maker) {
  if (!g_running.load() || count == 0 || !path[0])
    return;
  bool mainThread = IsMainThread();
  if (!mainThread)
    flags &= ~EVENT_OWN_HANDLER;
  const uint32_t recordFlags = flags | (sync ? EVENT_SYNC : 0);
  const bool suspended = g_suspended.load();
  if (count == 1 && !mainThread && !sync && !(flags & EVENT_SYNC)) {
    // A worker's record bound for the main thread: unless an immediate
    // listener hears it, it is made in its place in the queue, in one look
    // at the listener table.
    Lock lk(M().lock);
    const EventSource::Entry* named = nullptr;
    const EventSource::Entry* all = nullptr;
    FindEntriesLocked(path[0], name, named, all);
    if (suspended || (!HasImmediate(named) && !HasImmediate(all))) {
      Ref<SysEvent> raise;
      const bool queued = QueueOpenLocked();
      if (queued) {
        EventRecord* record = NewQueuedLocked();
        record->mSource = path[0];
        record->mName = name;
        record->mFlags = recordFlags;
        if (take)
          record->mArgs.Swap(*take);
        else
          record->mArgs = args;
        record->mMaker = maker;
        for (const EventSource::Entry* e : {named, all})
          if (e)
            for (const EventSource::Node& n : e->listeners)
              AddListenerLocked(*record, n.listener);
        raise = PushQueuedLocked(record);
      }
      lk.unlock();
      M().signal.Raise(raise);
      // Arguments taken over by a record that could not be queued go
      // outside the lock, as a dropped record's do.
      if (!queued && take)
        Var().Swap(*take);
      return;
    }
  }
  EventRecord record = take ? EventRecord(path[0], name, Var(), recordFlags) : EventRecord(path[0], name, args, recordFlags);
  if (take)
    record.mArgs.Swap(*take);
  record.mMaker = maker;

  Lock lk(M().lock);
  if (!HasListenersLocked(path, count, name)) {
    if ((flags & EVENT_SYNC) || mainThread) {
      lk.unlock();
      NotifyEventWaiters(record);
      if (record.mFlags & EVENT_OWN_HANDLER)
        path[0]->OnEvent(record);
      return;
    }
    // From another thread the record travels to the main thread's waiters.
    if (!sync) {
      Ref<SysEvent> raise = QueueLocked(record, true);
      lk.unlock();
      M().signal.Raise(raise);
      return;
    }
    lk.unlock();
    PostEvent(record, sync);
    return;
  }

  // Walk the path: per source the named entry, then the all-events entry.
  // Deferred listeners are collected; immediate ones are called after the
  // walk, in order, unless suspended. From the first time the lock is let go
  // of until it is delivered, the record is on the in-flight stack, so that
  // detaching reaches it; one that goes straight to the queue in this hold
  // never needs to be there.
  std::vector<std::shared_ptr<EventListenerCore>> immediate;
  for (size_t i = 0; i < count; i++) {
    EventSource* s = path[i];
    if (!s)
      continue;
    auto visit = [&](const EventSource::Entry& e) {
      for (const EventSource::Node& n : e.listeners) {
        if (n.immediate) {
          if (!suspended)
            immediate.push_back(n.listener->mCore);
        } else {
          AddListenerLocked(record, n.listener);
        }
      }
    };
    const EventSource::Entry* named = nullptr;
    const EventSource::Entry* all = nullptr;
    FindEntriesLocked(s, name, named, all);
    if (named)
      visit(*named);
    if (all)
      visit(*all);
  }
  if (immediate.empty()) {
    // Nothing runs here: a record bound for the main thread goes straight
    // to the queue.
    const bool here = sync || (record.mFlags & EVENT_SYNC) || (mainThread && !HasDeferredLocked(record));
    if (!here) {
      Ref<SysEvent> raise = QueueLocked(record, true);
      lk.unlock();
      M().signal.Raise(raise);
      return;
    }
    M().inFlight.push_back(&record);
  } else {
    M().inFlight.push_back(&record);
    // An immediate listener may wait for the main thread: records held back
    // by a batch must not wait for it. The record is in flight before the
    // lock is let go of, so that detaching reaches it.
    if (TakeBatchDue(true)) {
      Ref<SysEvent> raise = SignalQueuedLocked();
      if (raise.Exists()) {
        lk.unlock();
        M().signal.Raise(raise);
        lk.lock();
      }
    }
  }
  for (const auto& core : immediate)
    CallCore(lk, core, record);
  lk.unlock();
  PostEvent(record, sync);
  PopInFlight(&record);
}

void PostEvent(EventRecord& record, bool sync) {
  if (!g_running.load())
    return;
  if (sync || (record.GetFlags() & EVENT_SYNC) || (!record.HasListeners() && IsMainThread())) {
    record.Deliver();
    return;
  }
  Lock lk(M().lock);
  Ref<SysEvent> raise = EventSystem::QueueLocked(record, false);
  lk.unlock();
  M().signal.Raise(raise);
}

void DispatchQueuedEvents() {
  Module& m = M();
  // One hold of the lock takes a record and goes on into its delivery, and
  // the hold that ends the delivery goes on to let the record leave the
  // in-flight stack and to take the next one. Delivered records are freed
  // outside the lock, as their arguments may hold objects whose destruction
  // detaches, and after the drain (or eight at a time), so that a record's
  // listeners do not wait while the records before it are taken apart.
  // Emptied records go back to the spare list in the next hold of the lock,
  // so a busy queue allocates no record per event.
  constexpr int kSpentMax = 8;
  constexpr size_t kSpareMax = 64;
  EventRecord* spent[kSpentMax];
  int spentCount = 0;
  EventRecord* emptied[kSpentMax];
  int emptiedCount = 0;
  EventRecord* done = nullptr;
  // Made only once the queue is closed: an empty deque allocates.
  std::unique_ptr<std::deque<EventRecord*>> dropped;
  auto keepEmptied = [&]() {
    while (emptiedCount > 0 && m.spare.size() < kSpareMax)
      m.spare.push_back(emptied[--emptiedCount]);
  };
  Lock lk(m.lock);
  for (;;) {
    EventRecord* record = nullptr;
    if (done)
      EventSystem::PopInFlightLocked(done);
    keepEmptied();
    if (g_queueClosed.load()) {
      if (!dropped)
        dropped = std::make_unique<std::deque<EventRecord*>>();
      dropped->swap(m.queue);
    } else if (g_running.load() && !m.queue.empty()) {
      record = m.queue.front();
      m.queue.pop_front();
      m.inFlight.push_back(record);
    }
    // The signal is reset once the drain finds the queue empty, not when
    // it takes the last record: the reset then costs the last record's
    // listeners no time, and a record queued meanwhile finds it still set.
    if (!record)
      m.signal.Drained();
    MRV_ASSERT_CONSISTENT(CheckEventQueue(m, nullptr, record));
    if (done)
      spent[spentCount++] = done;
    done = record;
    if (!record || spentCount == kSpentMax) {
      lk.unlock();
      // Records the spare list had no room for are freed.
      for (int i = 0; i < emptiedCount; i++)
        delete emptied[i];
      emptiedCount = 0;
      for (int i = 0; i < spentCount; i++) {
        EventSystem::Empty(*spent[i]);
        emptied[emptiedCount++] = spent[i];
      }
      spentCount = 0;
      if (!record) {
        // Freed outside the lock, like delivered ones.
        if (dropped)
          for (EventRecord* r : *dropped)
            delete r;
        if (emptiedCount > 0) {
          lk.lock();
          keepEmptied();
          lk.unlock();
        }
        for (int i = 0; i < emptiedCount; i++)
          delete emptied[i];
        return;
      }
      lk.lock();
    }
    // The status record is the calling thread's own: clearing it takes no
    // lock of this module.
    Status::ClearError(true);
    EventSystem::DeliverInFlightLocked(lk, *record);
  }
}

Ref<SysEvent> GetEventQueueHandle() {
  if (!g_running.load())
    return Ref<SysEvent>();
  Lock lk(M().lock);
  return M().signal.GetEvent();
}

size_t GetQueuedEventCount() {
  Lock lk(M().lock);
  return M().queue.size();
}

EventWaiter* AddEventWaiter(EventSource* source, const String* names, size_t count) {
  if (!g_running.load())
    return nullptr;
  auto* w = new EventWaiter;
  w->source = source;
  for (size_t i = 0; i < count; i++)
    w->names.push_back(names[i]);
  Lock lk(M().lock);
  M().waiters.push_back(w);
  return w;
}

void RemoveEventWaiter(EventWaiter* waiter) {
  if (!waiter || !g_running.load())
    return;
  Lock lk(M().lock);
  auto& list = M().waiters;
  auto it = std::find(list.begin(), list.end(), waiter);
  if (it == list.end())
    return;
  list.erase(it);
  lk.unlock();
  delete waiter;
}

bool TakeEventWaiterResult(EventWaiter* waiter, String& name, Var& args) {
  if (!waiter || !g_running.load())
    return false;
  Lock lk(M().lock);
  auto& list = M().waiters;
  if (std::find(list.begin(), list.end(), waiter) == list.end() || !waiter->received)
    return false;
  name = waiter->name;
  args = waiter->args;
  return true;
}

void NotifyEventWaiters(const EventRecord& record) {
  if (!g_running.load())
    return;
  Lock lk(M().lock);
  NotifyWaitersLocked(record);
}

static void NotifyWaitersLocked(const EventRecord& record) {
  EventSource* source = record.GetSource();
  for (EventWaiter* w : M().waiters) {
    if (w->source != source || !source)
      continue;
    bool match = w->names.empty();
    for (const String& n : w->names)
      if (SameName(n, record.GetName()))
        match = true;
    if (!match)
      continue;
    w->name = record.GetName();
    w->args = record.GetArgs();
    w->received = true;
  }
}

void InitEvents() {
  Module& m = M();
  {
    Lock lk(m.lock);
    if (!m.signal.GetEvent().Exists())
      m.signal.Open(new SysEvent(false));
  }
  g_queueClosed.store(false);
  g_running.store(true);
}

void CloseEventQueue() { g_queueClosed.store(true); }

bool EventQueueClosed() { return g_queueClosed.load(); }

void TermEvents() {
  Module& m = M();
  g_running.store(false);
  std::deque<EventRecord*> queued;
  std::vector<EventRecord*> spare;
  std::vector<EventWaiter*> waiters;
  Ref<SysEvent> signal;
  {
    Lock lk(m.lock);
    queued.swap(m.queue);
    spare.swap(m.spare);
    signal = m.signal.Close();
    waiters.swap(m.waiters);
  }
  if (signal.Exists())
    signal->Reset();
  // Freed outside the lock: a record's arguments may hold objects whose
  // destruction detaches sources and listeners.
  for (EventRecord* r : queued)
    delete r;
  for (EventRecord* r : spare)
    delete r;
  for (EventWaiter* w : waiters)
    delete w;
}

bool EventsRunning() { return g_running.load(); }

void SetMainThreadId() { g_mainThread.store(plat::CurrentThreadId()); }

bool IsMainThread() {
  uint32_t id = g_mainThread.load();
  return id != 0 && id == plat::CurrentThreadId();
}

void SetListenersSuspended(bool suspended) { g_suspended.store(suspended); }

bool ListenersSuspended() { return g_suspended.load(); }
