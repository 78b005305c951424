// The event system: immediate, queued and synchronous delivery across
// threads, detaching, suspension and waiters.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/DT_Event.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"

namespace {

struct Seen {
  std::string listener;
  std::string name;
  int32_t arg;
  uint32_t thread;
  EventSource* source;
  uint32_t flags;
};

std::mutex g_seenLock;
std::vector<Seen> g_seen;

void Note(const std::string& who, EventRecord& r) {
  std::lock_guard<std::mutex> lk(g_seenLock);
  g_seen.push_back({who, (const char*)r.GetName().ToUtf8().GetChars(), r.GetArgs().GetInt32(),
                    plat::CurrentThreadId(), r.GetSource(), r.GetFlags()});
}

std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> lk(g_seenLock);
  std::vector<Seen> out;
  out.swap(g_seen);
  return out;
}

std::string Names(const std::vector<Seen>& seen) {
  std::string s;
  for (const Seen& e : seen)
    s += (s.empty() ? "" : " ") + e.listener + ":" + e.name + (e.arg ? std::to_string(e.arg) : "");
  return s;
}

class Recorder : public EventListener {
public:
  explicit Recorder(std::string name) : m_name(std::move(name)) {}
  ~Recorder() override { DetachAll(); }
  void OnEvent(EventRecord& r) override { Note(m_name, r); }

private:
  std::string m_name;
};

class OwnSource : public EventSource {
public:
  void OnEvent(EventRecord& r) override { Note("own", r); }
};

class ServicesEvents : public testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    SetListenersSuspended(false);
    TakeSeen();
  }
  void TearDown() override {
    DispatchQueuedEvents();
    TermEvents();
  }
  static void OnWorker(const std::function<void()>& fn) {
    std::thread t(fn);
    t.join();
  }
};

TEST_F(ServicesEvents, ImmediateListenerRunsOnTheFiringWorker) {
  OwnSource src;
  Recorder imm("imm");
  src.AddListener(&imm, u"Tick", true);
  uint32_t worker = 0;
  size_t seenBeforeReturn = 0;
  OnWorker([&] {
    worker = plat::CurrentThreadId();
    src.FireEvent(u"Tick", Var::VarFromInt32(7));
    seenBeforeReturn = TakeSeen().size();
  });
  EXPECT_EQ(seenBeforeReturn, 1u);
  // The record still travels to the main thread, for its waiters, and calls
  // no listener there.
  EXPECT_EQ(GetQueuedEventCount(), 1u);
  DispatchQueuedEvents();
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(ServicesEvents, MainThreadDeliveryOrder) {
  OwnSource src;
  Recorder imm("imm"), def("def");
  src.AddListener(&imm, u"A", true);

  // Only immediate listeners: complete before FireEvent returns.
  src.FireEvent(u"A", Var::VarFromInt32(1));
  EXPECT_EQ(Names(TakeSeen()), "imm:A1");
  EXPECT_EQ(GetQueuedEventCount(), 0u);

  // A deferred listener makes the fire queue on the main thread too; the
  // immediate listener still runs at once.
  src.AddListener(&def, u"A", false);
  src.FireEvent(u"A", Var::VarFromInt32(2));
  src.FireEvent(u"A", Var::VarFromInt32(3));
  EXPECT_EQ(Names(TakeSeen()), "imm:A2 imm:A3");
  EXPECT_EQ(GetQueuedEventCount(), 2u);
  Ref<SysEvent> signal = GetEventQueueHandle();
  ASSERT_TRUE(signal.Exists());
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED);
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:A2 def:A3");
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT);

  // sync, or the flag 0x10, delivers at once.
  src.FireEvent(u"A", Var::VarFromInt32(4), 0, true);
  src.FireEvent(u"A", Var::VarFromInt32(5), EVENT_SYNC, false);
  EXPECT_EQ(Names(TakeSeen()), "imm:A4 def:A4 imm:A5 def:A5");
  EXPECT_EQ(GetQueuedEventCount(), 0u);
}

TEST_F(ServicesEvents, QueuedFromWorkersInOrderOnTheMainThread) {
  OwnSource src;
  Recorder def("def");
  src.AddListener(&def, u"", false);  // all events
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; w++) {
    workers.emplace_back([&src, w] {
      for (int i = 1; i <= 50; i++)
        src.FireEvent(u"W", Var::VarFromInt32(w * 1000 + i));
    });
  }
  for (auto& t : workers)
    t.join();
  EXPECT_TRUE(TakeSeen().empty());
  DispatchQueuedEvents();
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 200u);
  int last[4] = {0, 0, 0, 0};
  for (const Seen& s : seen) {
    EXPECT_EQ(s.thread, plat::CurrentThreadId());
    int w = s.arg / 1000, i = s.arg % 1000;
    EXPECT_EQ(i, last[w] + 1) << "events of one worker arrive in firing order";
    last[w] = i;
  }

  // A synchronous fire from a worker runs its listeners on the worker.
  uint32_t worker = 0;
  OnWorker([&] {
    worker = plat::CurrentThreadId();
    src.FireEvent(u"S", Var::VarFromInt32(9), 0, true);
  });
  seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, worker);
}

TEST_F(ServicesEvents, OwnHandlerOnlyOnTheMainThread) {
  OwnSource src;
  Recorder def("def");
  src.AddListener(&def, u"X", false);
  OnWorker([&] { src.FireEvent(u"X", Var::VarFromInt32(1), EVENT_OWN_HANDLER); });
  DispatchQueuedEvents();
  std::vector<Seen> seen = TakeSeen();
  EXPECT_EQ(Names(seen), "def:X1");
  EXPECT_EQ(seen[0].flags & EVENT_OWN_HANDLER, 0u);

  src.FireEvent(u"X", Var::VarFromInt32(2), EVENT_OWN_HANDLER | 0x100);
  DispatchQueuedEvents();
  seen = TakeSeen();
  EXPECT_EQ(Names(seen), "def:X2 own:X2");
  EXPECT_EQ(seen[0].flags, (uint32_t)(EVENT_OWN_HANDLER | 0x100));  // other bits pass through
}

TEST_F(ServicesEvents, NoListenersReachWaitersAndOwnHandler) {
  OwnSource src;
  String names[] = {String(u"done")};
  EventWaiter* w = AddEventWaiter(&src, names, 1);
  ASSERT_NE(w, nullptr);
  String name;
  Var args;
  EXPECT_FALSE(TakeEventWaiterResult(w, name, args));

  // On the main thread: at once, waiters and the own handler.
  src.FireEvent(u"DONE", Var::VarFromInt32(3), EVENT_OWN_HANDLER);
  EXPECT_EQ(Names(TakeSeen()), "own:DONE3");
  ASSERT_TRUE(TakeEventWaiterResult(w, name, args));
  EXPECT_EQ(name, u"DONE");
  EXPECT_EQ(args.GetInt32(), 3);

  // From a worker: queued, and only the waiters see it at the drain.
  src.FireEvent(u"other", Var::VarFromInt32(1));
  OnWorker([&] { src.FireEvent(u"Done", Var::VarFromInt32(4), EVENT_OWN_HANDLER); });
  EXPECT_EQ(GetQueuedEventCount(), 1u);
  DispatchQueuedEvents();
  EXPECT_TRUE(TakeSeen().empty());
  ASSERT_TRUE(TakeEventWaiterResult(w, name, args));
  EXPECT_EQ(args.GetInt32(), 4);
  RemoveEventWaiter(w);
  EXPECT_FALSE(TakeEventWaiterResult(w, name, args));
}

TEST_F(ServicesEvents, WaiterWakesOnAWorkerEvent) {
  OwnSource src;
  Recorder def("def");
  src.AddListener(&def, u"Ready", false);
  EventWaiter* w = AddEventWaiter(&src, nullptr, 0);  // any name
  std::thread worker([&] {
    plat::Sleep(20);
    src.FireEvent(u"Ready", Var::VarFromInt32(42));
  });
  String name;
  Var args;
  // The main thread's wait step: sleep on the queue's signal, then drain.
  bool got = false;
  for (int i = 0; i < 100 && !got; i++) {
    // Polled with everything else through its descriptor.
    plat::WaitItem item;
    item.fd = GetEventQueueHandle()->GetHandle();
    size_t index = 0;
    plat::WaitMany(&item, 1, false, 100, &index);
    DispatchQueuedEvents();
    got = TakeEventWaiterResult(w, name, args);
  }
  worker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(name, u"Ready");
  EXPECT_EQ(args.GetInt32(), 42);
  EXPECT_EQ(Names(TakeSeen()), "def:Ready42");
  RemoveEventWaiter(w);
}

TEST_F(ServicesEvents, SubscriptionsAndNames) {
  OwnSource src;
  Recorder r("r");
  src.AddListener(&r, u"clicked", true);
  src.AddListener(&r, u"CLICKED", false);  // already there: keeps its immediate node
  src.FireEvent(u"Clicked", Var::VarFromInt32(1));
  EXPECT_EQ(Names(TakeSeen()), "r:Clicked1");
  EXPECT_EQ(GetQueuedEventCount(), 0u);

  src.AddListener(&r, (const char16_t*)nullptr, true);  // all events too: called twice
  src.FireEvent(u"clicked", Var::VarFromInt32(2));
  EXPECT_EQ(Names(TakeSeen()), "r:clicked2 r:clicked2");
  src.FireEvent(u"Other", Var::VarFromInt32(3));
  EXPECT_EQ(Names(TakeSeen()), "r:Other3");

  // Removing one subscription keeps the others.
  EXPECT_TRUE(src.RemoveListener(&r, u"Clicked"));
  src.FireEvent(u"clicked", Var::VarFromInt32(4));
  EXPECT_EQ(Names(TakeSeen()), "r:clicked4");
  EXPECT_TRUE(src.HasEntries());

  // A path: the element, then its form.
  OwnSource form;
  Recorder f("form");
  form.AddListener(&f, u"clicked", true);
  EventSource* path[] = {&src, &form};
  EXPECT_TRUE(HasEventListeners(path, 2, String(u"CLICKED")));
  FireEventOnPath(path, 2, u"clicked", Var::VarFromInt32(5), 0, false);
  std::vector<Seen> seen = TakeSeen();
  EXPECT_EQ(Names(seen), "r:clicked5 form:clicked5");
  EXPECT_EQ(seen[1].source, &src);  // the first source of the path
}

TEST_F(ServicesEvents, DetachingCutsQueuedRecords) {
  auto src = std::make_unique<OwnSource>();
  auto gone = std::make_unique<Recorder>("gone");
  Recorder stays("stays");
  src->AddListener(gone.get(), u"E", false);
  src->AddListener(&stays, u"E", false);
  OnWorker([&] { src->FireEvent(u"E", Var::VarFromInt32(1)); });
  ASSERT_EQ(GetQueuedEventCount(), 1u);
  gone.reset();  // a destroyed listener is cut out of the queued record
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "stays:E1");

  // A destroyed source leaves its queued record deliverable, without source.
  OnWorker([&] { src->FireEvent(u"E", Var::VarFromInt32(2)); });
  src.reset();
  DispatchQueuedEvents();
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].source, nullptr);
}

// Removes another listener from the record while it is being delivered.
class Remover : public EventListener {
public:
  EventListener* victim = nullptr;
  ~Remover() override { DetachAll(); }
  void OnEvent(EventRecord& r) override {
    Note("remover", r);
    r.RemoveListener(victim);
  }
};

TEST_F(ServicesEvents, RemovalDuringDeliveryCallsTheRestOnce) {
  OwnSource src;
  Recorder a("a"), c("c"), d("d");
  Remover b;
  b.victim = &c;
  for (EventListener* l : std::vector<EventListener*>{&a, &b, &c, &d})
    src.AddListener(l, u"E", false);
  src.FireEvent(u"E", Var::VarFromInt32(1));
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "a:E1 remover:E1 d:E1");
}

// A source with an immediate and a deferred listener of "E", and a waiter,
// its listeners suspended.
struct SuspendedSource {
  OwnSource src;
  Recorder imm{"imm"}, def{"def"};
  EventWaiter* w;
  SuspendedSource() {
    src.AddListener(&imm, u"E", true);
    src.AddListener(&def, u"E", false);
    w = AddEventWaiter(&src, nullptr, 0);
    SetListenersSuspended(true);
  }
  ~SuspendedSource() { RemoveEventWaiter(w); }
};

TEST_F(ServicesEvents, SuspendedListeners) {
  SuspendedSource s;
  OwnSource& src = s.src;
  EventWaiter* w = s.w;
  src.FireEvent(u"E", Var::VarFromInt32(1), EVENT_OWN_HANDLER);
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "own:E1");
  String name;
  Var args;
  EXPECT_TRUE(TakeEventWaiterResult(w, name, args));
  SetListenersSuspended(false);
  src.FireEvent(u"E", Var::VarFromInt32(2));
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "imm:E2 def:E2");
}

// A worker's record goes to the main thread whether or not an immediate
// listener hears it: while listeners are suspended it calls nobody on the way
// and reaches the waiters; once they are back, the immediate listener runs on
// the worker and the deferred one on the main thread, with the same record.
TEST_F(ServicesEvents, SuspendedListenersOfAWorkersRecord) {
  SuspendedSource s;
  OwnSource& src = s.src;
  OnWorker([&] { src.FireEvent(u"E", Var::VarFromInt32(1)); });
  EXPECT_TRUE(TakeSeen().empty()) << "the immediate listener is suspended";
  EXPECT_EQ(GetQueuedEventCount(), 1u);
  DispatchQueuedEvents();
  EXPECT_TRUE(TakeSeen().empty());
  String name;
  Var args;
  ASSERT_TRUE(TakeEventWaiterResult(s.w, name, args));
  EXPECT_EQ(args.GetInt32(), 1);
  SetListenersSuspended(false);
  uint32_t worker = 0;
  OnWorker([&] {
    worker = plat::CurrentThreadId();
    src.FireEvent(u"E", Var::VarFromInt32(2));
  });
  std::vector<Seen> onWorker = TakeSeen();
  ASSERT_EQ(Names(onWorker), "imm:E2");
  EXPECT_EQ(onWorker[0].thread, worker);
  DispatchQueuedEvents();
  std::vector<Seen> onMain = TakeSeen();
  ASSERT_EQ(Names(onMain), "def:E2");
  EXPECT_EQ(onMain[0].thread, plat::CurrentThreadId());
}

TEST_F(ServicesEvents, PostToOneListenerAndForward) {
  Recorder target("target");
  EventRecord record(nullptr, String(u"IPC"), Var::VarFromInt32(8), 0);
  record.AddListener(&target);
  EXPECT_TRUE(record.HasListeners());
  OnWorker([&] { PostEvent(record, false); });
  EXPECT_TRUE(TakeSeen().empty());
  DispatchQueuedEvents();
  std::vector<Seen> seen = TakeSeen();
  EXPECT_EQ(Names(seen), "target:IPC8");
  EXPECT_EQ(seen[0].thread, plat::CurrentThreadId());

  OwnSource relay;
  Recorder r("relay");
  relay.AddListener(&r, u"IPC", false);
  EventRecord sync(nullptr, String(u"IPC"), Var::VarFromInt32(9), EVENT_SYNC);
  relay.ForwardEvent(sync);
  EXPECT_EQ(Names(TakeSeen()), "relay:IPC9");
}

// A listener whose call takes a while; its owner is destroyed meanwhile.
class Slow : public EventListener {
public:
  std::atomic<bool> inCall{false};
  std::atomic<bool> entered{false};
  ~Slow() override {
    DetachAll();  // waits for the call on the worker
    destroyedDuringCall = inCall.load();
  }
  void OnEvent(EventRecord&) override {
    inCall = true;
    entered = true;
    plat::Sleep(100);
    inCall = false;
  }
  static bool destroyedDuringCall;
};
bool Slow::destroyedDuringCall = true;

TEST_F(ServicesEvents, ListenerStaysAliveForItsCall) {
  OwnSource src;
  auto slow = std::make_unique<Slow>();
  src.AddListener(slow.get(), u"E", true);
  std::thread worker([&] { src.FireEvent(u"E", Var()); });
  while (!slow->entered)
    plat::Sleep(1);
  slow.reset();
  worker.join();
  EXPECT_FALSE(Slow::destroyedDuringCall);
  // The source no longer names it.
  src.FireEvent(u"E", Var());
}

// A listener that destroys itself inside its own call.
class SelfDestroying : public EventListener {
public:
  ~SelfDestroying() override { DetachAll(); }
  void OnEvent(EventRecord& r) override {
    Note("self", r);
    delete this;
  }
};

TEST_F(ServicesEvents, ListenerMayDestroyItselfInItsCall) {
  OwnSource src;
  Recorder after("after");
  src.AddListener(new SelfDestroying, u"E", false);
  src.AddListener(&after, u"E", false);
  src.FireEvent(u"E", Var::VarFromInt32(1));
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "self:E1 after:E1");
  src.FireEvent(u"E", Var::VarFromInt32(2));
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "after:E2");
}

TEST_F(ServicesEvents, NotRunning) {
  OwnSource src;
  Recorder r("r");
  TermEvents();
  EXPECT_FALSE(GetEventQueueHandle().Exists());
  src.AddListener(&r, u"E", true);  // still recorded, so the listener can detach later
  src.FireEvent(u"E", Var());
  EXPECT_FALSE(src.RemoveListener(&r, u"E"));
  EXPECT_EQ(AddEventWaiter(&src, nullptr, 0), nullptr);
  EXPECT_TRUE(TakeSeen().empty());
  InitEvents();
  src.FireEvent(u"E", Var::VarFromInt32(1));
  EXPECT_EQ(Names(TakeSeen()), "r:E1");

  // Records still queued at the end are freed undelivered.
  Recorder def("def");
  src.AddListener(&def, u"Q", false);
  OnWorker([&] { src.FireEvent(u"Q", Var()); });
  TermEvents();
  InitEvents();
  DispatchQueuedEvents();
  EXPECT_TRUE(TakeSeen().empty());
}

// --- Waking the main thread -----------------------------------------------------------

// A worker's batch queues its records at once and wakes the main thread once,
// when the batch ends; an immediate listener inside a batch finds the records
// before it already signalled.
TEST_F(ServicesEvents, BatchWakesTheMainThreadWhenItEnds) {
  OwnSource src;
  Recorder def("def");
  src.AddListener(&def, u"", false);
  Ref<SysEvent> signal = GetEventQueueHandle();
  std::promise<void> queued, leave;
  std::thread worker([&] {
    EventQueueBatch batch;
    for (int i = 1; i <= 3; i++)
      src.FireEvent(u"P", Var::VarFromInt32(i));
    queued.set_value();
    leave.get_future().wait();
  });
  queued.get_future().wait();
  EXPECT_EQ(GetQueuedEventCount(), 3u);
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT) << "held back while the batch lasts";
  leave.set_value();
  worker.join();
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED);
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:P1 def:P2 def:P3");
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT);

  class Probe : public EventListener {
  public:
    ~Probe() override { DetachAll(); }
    void OnEvent(EventRecord&) override { signalled = GetEventQueueHandle()->Wait(0) == HANDLE_WAIT_SIGNALLED; }
    bool signalled = false;
  } probe;
  src.AddListener(&probe, u"Now", true);
  OnWorker([&] {
    EventQueueBatch batch;
    src.FireEvent(u"P", Var::VarFromInt32(4));
    src.FireEvent(u"Now", Var());
  });
  EXPECT_TRUE(probe.signalled);
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:P4 def:Now");
}

// Quiet records (progress) wake nobody: they stay queued, in order, until the
// thread's next signalled record takes them along, until the thread signals
// them, or until their hold time has passed.
TEST_F(ServicesEvents, QuietRecordsRideOnTheNextWake) {
  OwnSource src;
  Recorder def("def");
  src.AddListener(&def, u"", false);
  Ref<SysEvent> signal = GetEventQueueHandle();
  auto quietBatch = [&](int from, int to) {
    EventQueueBatch batch;
    EventQueueQuiet quiet;
    for (int i = from; i <= to; i++)
      src.FireEvent(u"P", Var::VarFromInt32(i));
  };
  std::thread([&] {
    quietBatch(1, 2);
    EXPECT_EQ(GetQueuedEventCount(), 2u);
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT) << "held after the batch";
    const uint32_t limit = EventQueueBatch::WaitLimit(200);
    EXPECT_GT(limit, 0u);
    EXPECT_LE(limit, kEventQuietHoldMs);
    {
      EventQueueBatch batch;
      src.FireEvent(u"D", Var::VarFromInt32(3));
    }
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED) << "a plain record takes them along";
    EXPECT_EQ(EventQueueBatch::WaitLimit(200), 200u) << "nothing held any more";
  }).join();
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:P1 def:P2 def:D3");

  // Signalled on request, or by a plain fire outside a batch.
  std::thread([&] {
    quietBatch(4, 4);
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT);
    EventQueueBatch::SignalHeld();
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED);
  }).join();
  DispatchQueuedEvents();
  std::thread([&] {
    quietBatch(5, 5);
    src.FireEvent(u"D", Var::VarFromInt32(6));
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED);
  }).join();
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:P4 def:P5 def:D6");

  // Once due, the thread's next wait limit or batch end signals them.
  std::thread([&] {
    quietBatch(7, 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(kEventQuietHoldMs + 5));
    EXPECT_EQ(EventQueueBatch::WaitLimit(200), 200u);
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED) << "due: signalled by the wait limit";
  }).join();
  DispatchQueuedEvents();
  std::thread([&] {
    quietBatch(8, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(kEventQuietHoldMs + 5));
    { EventQueueBatch batch; }
    EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_SIGNALLED) << "due: signalled by the batch end";
  }).join();
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:P7 def:P8");
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT);
}

// A set decided before the drainer's reset and made after it wakes the
// drainer once more, and the next empty queue resets it: the signal never
// stays set over an empty queue, and a waiting item is never left unsignalled.
TEST(QueueSignal, LateSetIsResetAtTheNextEmptyQueue) {
  Ref<SysEvent> event = DT_NEW SysEvent(false);
  QueueSignal signal;
  signal.Open(event);
  signal.Drained();  // nothing set: nothing to do
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_TIMEOUT);

  // The plain case: one set for any number of items, reset once drained.
  Ref<SysEvent> raise = signal.Added();
  ASSERT_TRUE(raise.Exists());
  EXPECT_FALSE(signal.Added().Exists()) << "already being set";
  signal.Raise(raise);
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_SIGNALLED);
  EXPECT_EQ(signal.Check(), nullptr);
  signal.Drained();
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_TIMEOUT);
  EXPECT_EQ(signal.Check(), nullptr);

  // The late set: the item is drained before the filler gets to set.
  raise = signal.Added();
  ASSERT_TRUE(raise.Exists());
  signal.Drained();
  EXPECT_EQ(signal.Check(), nullptr);
  signal.Raise(raise);
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_SIGNALLED) << "one spurious wake-up";
  EXPECT_EQ(signal.Check(), nullptr);
  signal.Drained();
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_TIMEOUT);
  // A new item after that is signalled again.
  raise = signal.Added();
  ASSERT_TRUE(raise.Exists());
  signal.Raise(raise);
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_SIGNALLED);
  EXPECT_EQ(signal.Close(), event);
  EXPECT_FALSE(signal.Added().Exists());
}

// An event that runs a step right after each zero-time look at its state:
// what another thread does between the drainer's steps, made to happen there.
class EventWithStepAfterLook : public SysEvent {
public:
  std::function<void()> afterLook;
  int Wait(uint32_t ms) override {
    const int r = SysEvent::Wait(ms);
    if (ms == 0 && afterLook) {
      std::function<void()> step = std::move(afterLook);
      afterLook = nullptr;
      step();
    }
    return r;
  }
};

// A filler's set that ends while the drainer checks the signal (after its
// look at the event) is a set under way, not a missing one.
TEST(QueueSignal, SetEndingDuringTheCheckIsNoFault) {
  Ref<EventWithStepAfterLook> event = DT_NEW EventWithStepAfterLook;
  QueueSignal signal;
  signal.Open(event.Get());
  Ref<SysEvent> raise = signal.Added();
  ASSERT_TRUE(raise.Exists());
  event->afterLook = [&] { signal.Raise(raise); };
  EXPECT_EQ(signal.Check(), nullptr);
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_SIGNALLED);
  EXPECT_EQ(signal.Check(), nullptr);
  signal.Close();
}

// Fillers adding and setting while the drainer takes items, checks the
// signal's state and resets it: a set made between the drainer's look at the
// event and its look at the sets under way, or between its reset and that
// look, must never make the signal's record disagree with its event. Runs
// for a wall-clock while, ending early at the first disagreement.
TEST(QueueSignal, RecordAgreesWithTheEventWhileFillersSet) {
  Ref<SysEvent> event = DT_NEW SysEvent(false);
  QueueSignal signal;
  signal.Open(event);
  std::mutex lock;
  int items = 0;  // lock
  std::atomic<bool> stop{false};
  std::vector<std::thread> fillers;
  for (int f = 0; f < 3; f++) {
    fillers.emplace_back([&] {
      while (!stop.load()) {
        Ref<SysEvent> raise;
        {
          std::lock_guard<std::mutex> lk(lock);
          items++;
          raise = signal.Added();
        }
        signal.Raise(raise);
      }
    });
  }
  std::string fault;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (fault.empty() && std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard<std::mutex> lk(lock);
      if (items > 0)
        items--;
      else
        signal.Drained();
      if (const char* broken = signal.Check())
        fault = broken;
    }
    // Delivering the item takes a while, outside the lock.
    std::this_thread::yield();
  }
  stop = true;
  for (auto& t : fillers)
    t.join();
  EXPECT_EQ(fault, "");
  // Once the fillers are gone, two empty queues leave the event unset.
  std::lock_guard<std::mutex> lk(lock);
  signal.Drained();
  signal.Drained();
  EXPECT_EQ(signal.Check(), nullptr);
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_TIMEOUT);
}

// Workers firing alone and in batches while the main thread sleeps on the
// queue's signal and drains: every record arrives, in each worker's order,
// the main thread never spins on a signal left set, and the signal ends unset.
TEST_F(ServicesEvents, MainThreadSleepsUntilWorkersPost) {
  OwnSource src;
  std::atomic<int> delivered{0};
  class Counter : public EventListener {
  public:
    explicit Counter(std::atomic<int>& n) : m_n(n) {}
    ~Counter() override { DetachAll(); }
    void OnEvent(EventRecord& r) override {
      const int w = r.GetArgs().GetInt32() / 100000, i = r.GetArgs().GetInt32() % 100000;
      EXPECT_EQ(i, last[w] + 1);
      last[w] = i;
      m_n++;
    }
    int last[4] = {0, 0, 0, 0};

  private:
    std::atomic<int>& m_n;
  } counter(delivered);
  src.AddListener(&counter, u"W", false);
  constexpr int kPerWorker = 2000;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; w++) {
    workers.emplace_back([&src, w] {
      for (int i = 1; i <= kPerWorker;) {
        if (w % 2 == 0) {
          EventQueueBatch batch;
          for (int k = 0; k < 3 && i <= kPerWorker; k++, i++)
            src.FireEvent(u"W", Var::VarFromInt32(w * 100000 + i));
        } else {
          src.FireEvent(u"W", Var::VarFromInt32(w * 100000 + i++));
        }
      }
    });
  }
  Ref<SysEvent> signal = GetEventQueueHandle();
  int wakes = 0;
  bool unsignalled = false;
  while (delivered.load() < 4 * kPerWorker) {
    if (signal->Wait(10000) != HANDLE_WAIT_SIGNALLED) {
      unsignalled = true;
      break;
    }
    wakes++;
    DispatchQueuedEvents();
  }
  for (auto& t : workers)
    t.join();
  EXPECT_FALSE(unsignalled) << "a queued record was left unsignalled";
  DispatchQueuedEvents();
  EXPECT_EQ(delivered.load(), 4 * kPerWorker);
  // Each wake-up answers a set, and each set at most one spurious wake-up.
  EXPECT_LE(wakes, 2 * 4 * kPerWorker);
  EXPECT_EQ(signal->Wait(0), HANDLE_WAIT_TIMEOUT);
}

}  // namespace

namespace {

// Arguments made on demand: counts how often they are made and whether the
// maker is gone.
std::atomic<int> g_made{0}, g_makersAlive{0};

class CountingMaker : public EventArgsMaker {
public:
  explicit CountingMaker(int32_t value) : m_value(value) { ++g_makersAlive; }
  ~CountingMaker() override { --g_makersAlive; }
  void MakeArgs(Var& args) const override {
    ++g_made;
    args.GetArray()->Append(String(u"value")).SetInt32(m_value);
  }

private:
  int32_t m_value;
};

// Notes each event it hears, with its "value" argument when it reads them.
class ArgsReader : public EventListener {
public:
  explicit ArgsReader(bool reads) : m_reads(reads) {}
  ~ArgsReader() override { DetachAll(); }
  void OnEvent(EventRecord& r) override {
    std::lock_guard<std::mutex> lk(g_seenLock);
    m_heard.push_back(m_reads ? r.GetArgs().GetElementInt32(u"value", -2) : -1);
  }
  std::vector<int32_t> Heard() {
    std::lock_guard<std::mutex> lk(g_seenLock);
    return m_heard;
  }

private:
  bool m_reads;
  std::vector<int32_t> m_heard;
};

}  // namespace

TEST_F(ServicesEvents, ArgumentsAreMadeWhenFirstReadAndOnlyThen) {
  struct Case {
    const char* what;
    int readers;          // deferred listeners that read the arguments
    int lookers;          // deferred listeners that look at the name only
    int immediate;        // a listener on the firing worker: 0 none, 1 looks at the name, 2 reads
    bool waiter;          // a waiter for the name
    bool forwarded;       // a listener of a second source forwards the event there
    int made;             // times the arguments are made
  };
  const Case cases[] = {
      {"nobody reads them", 0, 2, 0, false, false, 0},
      {"one reader", 1, 1, 0, false, false, 1},
      {"readers share one map", 3, 0, 0, false, false, 1},
      {"a waiter reads them", 0, 1, 0, true, false, 1},
      {"made on the worker, carried to the main thread", 1, 0, 2, false, false, 1},
      {"carried unmade past a listener on the worker", 1, 0, 1, false, false, 1},
      {"forwarded unmade, made by the forward's reader", 0, 0, 0, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_made = 0;
    OwnSource src, relay;
    std::vector<std::unique_ptr<ArgsReader>> listeners;
    for (int i = 0; i < c.readers + c.lookers; ++i) {
      listeners.push_back(std::make_unique<ArgsReader>(i < c.readers));
      src.AddListener(listeners.back().get(), u"Progress", false);
    }
    ArgsReader immediate(c.immediate == 2);
    if (c.immediate)
      src.AddListener(&immediate, u"Progress", true);
    class Forwarder : public EventListener {
    public:
      explicit Forwarder(EventSource* to) : m_to(to) {}
      ~Forwarder() override { DetachAll(); }
      void OnEvent(EventRecord& r) override { m_to->ForwardEvent(r); }
      EventSource* m_to;
    } forwarder(&relay);
    ArgsReader relayed(true);
    if (c.forwarded) {
      src.AddListener(&forwarder, u"Progress", false);
      relay.AddListener(&relayed, u"Progress", false);
    }
    String names[] = {String(u"progress")};
    EventWaiter* waiter = c.waiter ? AddEventWaiter(&src, names, 1) : nullptr;

    OnWorker([&] { src.FireEvent(String(u"Progress"), Ref<EventArgsMaker>(DT_NEW CountingMaker(42))); });
    EXPECT_EQ(g_made.load(), c.immediate == 2 ? 1 : 0);
    DispatchQueuedEvents();
    DispatchQueuedEvents();  // the forwarded record

    EXPECT_EQ(g_made.load(), c.made);
    EXPECT_EQ(g_makersAlive.load(), 0) << "a delivered record keeps no maker";
    for (int i = 0; i < c.readers + c.lookers; ++i)
      EXPECT_EQ(listeners[size_t(i)]->Heard(), std::vector<int32_t>{i < c.readers ? 42 : -1});
    if (c.immediate)
      EXPECT_EQ(immediate.Heard(), std::vector<int32_t>{c.immediate == 2 ? 42 : -1});
    if (c.forwarded)
      EXPECT_EQ(relayed.Heard(), std::vector<int32_t>{42});
    if (waiter) {
      String name;
      Var args;
      ASSERT_TRUE(TakeEventWaiterResult(waiter, name, args));
      EXPECT_EQ(args.GetElementInt32(u"value", -2), 42);
      RemoveEventWaiter(waiter);
    }
  }
}

// An object an event's arguments hold, counted while alive.
std::atomic<int> g_heldAlive{0};
class Held : public Object {
public:
  Held() { ++g_heldAlive; }
  ~Held() override { --g_heldAlive; }
};

// Delivered records are emptied and taken again for later events: a record
// that comes back carries nothing of its last event, whatever it was (queued
// with its arguments taken over, copied after a listener on the worker, made
// by a maker, or bound for no listener at all), round after round, and a
// delivered record holds nothing of its arguments while it waits.
TEST_F(ServicesEvents, RecordsTakenAgainCarryNothingOfTheirLastEvent) {
  OwnSource pings, pongs, holds, ticks;
  Recorder named("named"), holder("holder"), onWorker("worker"), afterWorker("after");
  ArgsReader reader(true);
  pings.AddListener(&named, u"Ping", false);  // not "Bare"
  pongs.AddListener(&reader, u"", false);
  holds.AddListener(&holder, u"", false);
  ticks.AddListener(&onWorker, u"Tick", true);
  ticks.AddListener(&afterWorker, u"Tick", false);
  String bare[] = {String(u"Bare")};
  std::vector<int32_t> pongsMade;
  for (int32_t round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    EventWaiter* waiter = AddEventWaiter(&pings, bare, 1);
    OnWorker([&] {
      pings.FireEvent(u"Ping", Var::VarFromInt32(round * 10 + 1));
      pongs.FireEvent(String(u"Pong"), Ref<EventArgsMaker>(DT_NEW CountingMaker(round * 10 + 2)));
      Var held;
      held.SetObject(DT_NEW Held());
      holds.FireEvent(u"Hold", std::move(held));
      ticks.FireEvent(u"Tick", Var::VarFromInt32(round * 10 + 3));
      pings.FireEvent(u"Bare", Var());
    });
    TakeSeen();  // the worker's own listener
    DispatchQueuedEvents();
    std::vector<Seen> seen = TakeSeen();
    EXPECT_EQ(Names(seen), "named:Ping" + std::to_string(round * 10 + 1) + " holder:Hold after:Tick" +
                               std::to_string(round * 10 + 3));
    for (const Seen& s : seen) {
      EventSource* from = s.name == "Ping" ? static_cast<EventSource*>(&pings) : s.name == "Hold" ? &holds : &ticks;
      EXPECT_EQ(s.source, from) << s.name;
      EXPECT_EQ(s.flags, 0u) << s.name;
    }
    EXPECT_EQ(g_heldAlive.load(), 0) << "a delivered record lets go of its arguments";
    pongsMade.push_back(round * 10 + 2);
    EXPECT_EQ(reader.Heard(), pongsMade);
    EXPECT_EQ(g_makersAlive.load(), 0);
    String name;
    Var args;
    ASSERT_TRUE(TakeEventWaiterResult(waiter, name, args));
    EXPECT_EQ(std::string(name.ToUtf8().GetChars()), "Bare");
    EXPECT_EQ(args.GetType(), VarTypeUninit) << "no arguments of an earlier event";
    RemoveEventWaiter(waiter);
  }
}

// A closed queue: the next drain frees what waits undelivered (letting go of
// its arguments), records posted after the close are dropped, and the queue
// opened again delivers as before.
TEST_F(ServicesEvents, AClosedQueueFreesItsRecordsUndeliveredUntilOpenedAgain) {
  OwnSource src;
  Recorder def("def");
  src.AddListener(&def, u"", false);
  auto fireHeld = [&](const char16_t* name) {
    OnWorker([&] {
      Var held;
      held.SetObject(DT_NEW Held());
      src.FireEvent(name, std::move(held));
    });
  };
  fireHeld(u"Before");
  fireHeld(u"Before");
  EXPECT_EQ(GetQueuedEventCount(), 2u);
  CloseEventQueue();
  fireHeld(u"After");
  DispatchQueuedEvents();
  EXPECT_TRUE(TakeSeen().empty());
  EXPECT_EQ(GetQueuedEventCount(), 0u);
  EXPECT_EQ(g_heldAlive.load(), 0);
  InitEvents();
  OnWorker([&] { src.FireEvent(u"Again", Var::VarFromInt32(5)); });
  DispatchQueuedEvents();
  EXPECT_EQ(Names(TakeSeen()), "def:Again5");
}
