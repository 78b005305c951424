// The event system: named events raised by sources and delivered to
// listeners, at once on the firing thread or through one cross-thread queue
// that the main loop drains.
//
// A listener subscribes to one event name of a source (or to all of them,
// with a null or empty name) and says whether it wants immediate delivery.
// Immediate listeners run on the firing thread; the others run on the main
// thread, unless the fire is synchronous (sync or EVENT_SYNC) or happens on
// the main thread with no deferred listener, in which case they too run at
// once. Event names compare without regard to case.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/DT_Handle.h"
#include "core/DT_String.h"
#include "values/DT_Var.h"

class EventSource;
class EventListener;
struct EventListenerCore;
struct EventSystem;

// Record flags. Other bits are carried to the listeners unchanged.
constexpr uint32_t EVENT_OWN_HANDLER = 0x8;  // also call the source's own OnEvent (main thread only)
constexpr uint32_t EVENT_SYNC = 0x10;        // deliver synchronously

// Arguments made when they are first read. Most listeners of a busy source
// look at the names of some of its events only: a script's handler is
// looked up by the event's name before the arguments are turned into script
// values, and a native listener reads what it needs. So a source may fire
// what an event's arguments are made of instead of the arguments; the record
// makes them the first time anyone reads them (a listener, a waiter, a
// forward), on that thread, and every reader sees the same map. A record that
// nobody reads is freed without the map ever being made. The maker is shared
// by the copies of its record, so MakeArgs gives the same arguments each
// time; it may run with the event system's lock held, so it must not fire,
// subscribe or detach, and what it holds must also be held by the map it makes
// (letting go of the maker then ends nothing).
class EventArgsMaker : public Object {
public:
  virtual void MakeArgs(Var& args) const = 0;
};

// One event on its way.
class EventRecord {
public:
  EventRecord() = default;
  EventRecord(EventSource* source, const String& name, const Var& args, uint32_t flags);
  EventRecord(const EventRecord& other);
  EventRecord& operator=(const EventRecord& other);

  EventSource* GetSource() const { return mSource; }
  const String& GetName() const { return mName; }
  const Var& GetArgs() const {
    if (mMaker.Exists())
      MakeArgs();
    return mArgs;
  }
  uint32_t GetFlags() const { return mFlags; }

  // Deferred listeners. AddListener has no duplicate test; RemoveListener
  // takes out every occurrence (an entry being delivered keeps its place, so
  // the others are still called once each).
  void AddListener(EventListener* listener);
  bool HasListeners() const;
  void RemoveListener(EventListener* listener);

  // Delivers on the calling thread: the deferred listeners, the source's own
  // handler when EVENT_OWN_HANDLER is set, then the waiters.
  void Deliver();

private:
  friend class EventSource;
  friend class EventListener;
  friend struct EventSystem;
  void MakeArgs() const;

  EventSource* mSource = nullptr;  // not counted; cleared when the source goes
  EventListener* mFirst = nullptr;
  std::vector<EventListener*> mListeners;  // null entries were removed
  String mName;
  uint32_t mFlags = 0;
  mutable Var mArgs;
  mutable Ref<EventArgsMaker> mMaker;  // set until the arguments are made
};

// The event part of an object that raises events.
class EventSource {
public:
  EventSource();
  virtual ~EventSource();
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // The source's own handler, for records that carry EVENT_OWN_HANDLER.
  virtual void OnEvent(EventRecord& record);

  // Subscribes the listener to the name (null or empty: all events). A
  // listener already in that entry keeps its node, immediate flag included.
  void AddListener(EventListener* listener, const String& name, bool immediate);
  void AddListener(EventListener* listener, const char16_t* name, bool immediate);
  // Removes one subscription; false when the event system is not running.
  bool RemoveListener(EventListener* listener, const String& name);
  bool RemoveListener(EventListener* listener, const char16_t* name);

  void FireEvent(const String& name, const Var& args, uint32_t flags = 0, bool sync = false);
  // The same, taking the arguments over instead of copying them (args is
  // left empty).
  void FireEvent(const String& name, Var&& args, uint32_t flags = 0, bool sync = false);
  // The same, with arguments made when first read (see EventArgsMaker).
  void FireEvent(const String& name, Ref<EventArgsMaker> maker, uint32_t flags = 0);
  void FireEventNoArgs(const String& name);
  // Fires the record's name and args again from this source (arguments not
  // made yet are forwarded unmade).
  void ForwardEvent(const EventRecord& record);

  // True once anything subscribed to, or was looked up on, this source.
  bool HasEntries() const;

  // Tells every listener that this source is gone and cuts the source out of
  // queued and in-flight records. The destructor runs it.
  void DetachAll();

private:
  friend class EventListener;
  friend struct EventSystem;

  struct Node {
    bool immediate;
    EventListener* listener;
  };
  struct Entry {
    String name;
    std::vector<Node> listeners;
  };
  Entry* FindEntry(const String& name);  // appends an empty entry when missing; global lock held
  void RemoveListenerEverywhere(EventListener* listener);  // global lock held
  bool Subscribed(EventListener* listener) const;          // global lock held

  std::vector<Entry> mTable;
};

// The listener part of an object that receives events. An owner that may be
// destroyed while another thread delivers to it calls DetachAll first thing
// in its own destructor: DetachAll waits for calls in progress on other
// threads, so the owner's members stay intact for them.
class EventListener {
public:
  EventListener();
  virtual ~EventListener();
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  virtual void OnEvent(EventRecord& record);

  // Unsubscribes everywhere and removes this listener from queued and
  // in-flight records.
  void DetachAll();

private:
  friend class EventSource;
  friend class EventRecord;
  friend struct EventSystem;
  bool AddSource(EventSource* source);
  void RemoveSource(EventSource* source);

  // Not counted. A set: a listener such as a controller may hear tens of
  // thousands of sources, each added and removed on its own.
  std::unordered_set<EventSource*> mSources;
  std::shared_ptr<EventListenerCore> mCore;
};

// A waiter learns that a named event of one source has been delivered.
struct EventWaiter;

// --- Module operations -------------------------------------------------------------

void FireEventOnPath(EventSource* const* path, size_t count, const String& name, const Var& args,
                     uint32_t flags, bool sync);
bool HasEventListeners(EventSource* const* path, size_t count, const String& name);
// Delivers the record at once or queues a copy for the main thread.
void PostEvent(EventRecord& record, bool sync);
// Delivers every queued record on the calling thread, also those queued while
// it runs; once the queue is closed, frees them undelivered instead.
void DispatchQueuedEvents();
// A termination request: from any thread, at once, the drain under way stops
// before its next record, queued records are freed undelivered by the next
// drain and records posted to the queue from then on are dropped. InitEvents
// opens the queue again.
void CloseEventQueue();
bool EventQueueClosed();
// The queue's signal (a manual-reset event whose handle a wait step can poll
// with everything else), set while records are queued; empty when not running.
Ref<SysEvent> GetEventQueueHandle();
size_t GetQueuedEventCount();

// Within this scope the calling thread's queued records wake the main thread
// once, when the outermost scope ends, instead of one by one: a worker that
// fires several events in one pass (progress, then the data) wakes the main
// thread once per pass. The records are queued at once and in order; only the
// signal waits. A thread must leave the scope before it waits for anything;
// before it calls an immediate listener, the records held back are signalled.
//
// Records queued in a batch inside an EventQueueQuiet scope (progress
// reports) need no wake of their own: when a batch ends with only such
// records to signal, they stay queued unsignalled until the thread signals
// something else, until a batch of the thread ends kEventQuietHoldMs or more
// after the first of them, or until the thread calls SignalHeld. A thread
// that may hold records asks WaitLimit how long it may wait for anything.
class EventQueueBatch {
public:
  EventQueueBatch();
  ~EventQueueBatch();
  EventQueueBatch(const EventQueueBatch&) = delete;
  EventQueueBatch& operator=(const EventQueueBatch&) = delete;

  // At most `wait` ms, less when the calling thread holds quiet records:
  // the time left until they are due. Records already due are signalled now.
  static uint32_t WaitLimit(uint32_t wait);
  // Signals the quiet records the calling thread holds back.
  static void SignalHeld();
};

constexpr uint32_t kEventQuietHoldMs = 20;

class EventQueueQuiet {
public:
  EventQueueQuiet();
  // `now`: the caller's own reading of plat::TickCount, taken as the time the
  // records of this scope are held from, so that holding them reads no clock.
  explicit EventQueueQuiet(uint32_t now);
  ~EventQueueQuiet();
  EventQueueQuiet(const EventQueueQuiet&) = delete;
  EventQueueQuiet& operator=(const EventQueueQuiet&) = delete;

private:
  bool m_hadTick;
  uint32_t m_tick;
};

// The signal of a queue that threads fill and one thread drains: a
// manual-reset event that is set while items wait. A filler sets it after it
// has let go of the queue's lock, so that the drainer, woken at once, does not
// find the lock still held; the drainer resets it, under the lock, once it
// finds the queue empty. A set decided before that reset may land after it:
// the drainer then resets once more at its next empty queue, so such a set
// costs one spurious wake-up and never leaves the event set over an empty
// queue. Every member but Raise is called with the queue's lock held.
class QueueSignal {
public:
  QueueSignal() = default;
  QueueSignal(const QueueSignal&) = delete;
  QueueSignal& operator=(const QueueSignal&) = delete;

  void Open(Ref<SysEvent> event);
  // Lets go of the event (returned, reset) and forgets its state.
  Ref<SysEvent> Close();
  const Ref<SysEvent>& GetEvent() const { return m_event; }
  // After an item was added: the event to Raise once the lock is let go, or
  // null when it is set already.
  Ref<SysEvent> Added();
  void Raise(const Ref<SysEvent>& event);
  // The drainer found the queue empty.
  void Drained();
  // Whether the event is set or being set.
  bool IsSet() const { return m_set; }
  // Null when the event's state agrees with IsSet (for consistency checks).
  const char* Check() const;

private:
  Ref<SysEvent> m_event;
  bool m_set = false;             // a set was decided since the last reset
  bool m_late = false;            // a set decided before the last reset may land after it
  std::atomic<int> m_raising{0};  // sets decided and not yet made
};

// names: the event names to wait for (none: any name).
EventWaiter* AddEventWaiter(EventSource* source, const String* names, size_t count);
void RemoveEventWaiter(EventWaiter* waiter);
bool TakeEventWaiterResult(EventWaiter* waiter, String& name, Var& args);
void NotifyEventWaiters(const EventRecord& record);

void InitEvents();
void TermEvents();
bool EventsRunning();
void SetMainThreadId();
bool IsMainThread();
void SetListenersSuspended(bool suspended);
bool ListenersSuspended();
