// The platform kernel: the operating-system services the runtime is written
// against, built on Linux primitives.
//
// Waitable handles are file descriptors (eventfd for events, pidfd for
// processes, the display connection for window input) so that one poll() can
// wait on several of them, on timers and on display input together. A wait
// answers the three values below; nothing here throws or kills a thread.
//
// Invariants:
//  - An auto-reset event wakes exactly one waiter per Set (a waiter that loses
//    the race to consume the signal goes back to waiting).
//  - A manual-reset event stays signalled until Reset.
//  - A mutex may be re-entered by its owner; each Lock needs one Unlock. A
//    mutex whose owner died (thread or process) is handed to the next waiter,
//    and that wait answers WaitAbandoned.
#pragma once

#include <cstdint>
#include <cstddef>

namespace plat {

// Answers of every wait.
enum WaitResult : int {
  WaitTimeout = 0,    // nothing was signalled before the time-out
  WaitAbandoned = 1,  // failure, or a mutex whose owner died without unlocking
  WaitSignalled = 2,
};

constexpr uint32_t Infinite = 0xFFFFFFFFu;

// Milliseconds from a monotonic clock, as a 32-bit count that wraps after
// about 49.7 days. Compare ticks by unsigned difference, never by <.
uint32_t TickCount();
// Milliseconds from tick `since` to tick `now`, across a wrap.
inline uint32_t TickElapsed(uint32_t since, uint32_t now) { return now - since; }
// Whether tick a lies after tick b (valid while they are less than ~24.8 days apart).
inline bool TickAfter(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// Bytes the process's heap holds: the anonymous memory resident in the
// process (heaps, stacks, the script engine's own heap), from the kernel's
// running totals, so reading it costs the same however large the heap.
size_t HeapBytesInUse();
// Hands the heap's free pages back to the system. The allocator keeps freed
// memory for reuse; after a burst that is over (a queue let go of), asking
// keeps the process from holding what it no longer needs.
void ReturnFreeMemory();

// The process's use of memory, from the kernel's running totals (constant
// time, no allocator lock): its address space, its private writable data
// (what the data limit counts) and its anonymous resident memory.
struct MemoryUse {
  uint64_t addressSpace = 0;
  uint64_t data = 0;
  uint64_t anonResident = 0;
};
bool ReadMemoryUse(MemoryUse& out);

// The limits the process runs under; UINT64_MAX where there is none: the
// address-space and data limits (ulimit -v, -d) and the smaller of the
// machine's memory and the control group's memory.max.
struct MemoryLimits {
  uint64_t addressSpace = UINT64_MAX;
  uint64_t data = UINT64_MAX;
  uint64_t resident = UINT64_MAX;
};
MemoryLimits ReadMemoryLimits();

// Identity of the calling thread (stable for the thread's life, never 0).
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

// Sleep for ms milliseconds.
void Sleep(uint32_t ms);

// --- Events -----------------------------------------------------------------

// A kernel event on an eventfd. Owns the descriptor.
class Event {
public:
  // manualReset: stays signalled until Reset; otherwise one waiter consumes it.
  Event(bool manualReset, bool initialState);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Valid() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  bool ManualReset() const { return m_manual; }

  void Set();
  void Reset();
  // Waits up to ms milliseconds (Infinite for ever).
  WaitResult Wait(uint32_t ms);
  // For an auto-reset event, consume the signal if it is there (used by the
  // multi-wait after poll() reported the descriptor readable). A manual-reset
  // event answers whether it is signalled and stays so.
  bool TryConsume();

private:
  int m_fd = -1;
  bool m_manual = false;
};

// --- Mutexes ----------------------------------------------------------------

// A recursive, robust mutex. Process-shared mutexes are placed in shared
// memory by SharedMutex below; this one lives in the process.
class Mutex {
public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // WaitSignalled when acquired, WaitAbandoned when acquired from an owner that
  // died (the protected state may be inconsistent), WaitTimeout on time-out.
  WaitResult Lock(uint32_t ms = Infinite);
  void Unlock();
  bool OwnedByCaller() const;

private:
  struct Impl;
  Impl* m_impl;
};

// RAII lock on a Mutex.
class MutexLock {
public:
  explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
  ~MutexLock() { m_mutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
private:
  Mutex& m_mutex;
};

// A mutex shared between processes of the same user, named under
// $XDG_RUNTIME_DIR/morvane (or /dev/shm with the user id in the name), mode 0600.
class SharedMutex {
public:
  // Opens or creates the named mutex; created tells which. Null on failure (errno kept).
  static SharedMutex* Open(const char* name, bool* created);
  ~SharedMutex();
  WaitResult Lock(uint32_t ms = Infinite);
  // Locks within ms and answers whether the caller now holds the mutex: also
  // when its owner died holding it (*abandoned set, when given).
  bool Acquire(uint32_t ms, bool* abandoned = nullptr);
  // False when the caller does not own it.
  bool Unlock();
private:
  SharedMutex() = default;
  struct Impl;
  Impl* m_impl = nullptr;
};

// --- Waiting on several handles -----------------------------------------------

// Waits until one of the descriptors is readable (any) or all are (waitAll), up
// to ms. Each entry names an fd and, for events, the Event so that auto-reset
// events are consumed by the waiter that wins. On WaitSignalled, *index is the
// first signalled entry (for waitAll, 0).
struct WaitItem {
  int fd = -1;
  Event* event = nullptr;  // optional; when set, fd is event->Fd()
};
WaitResult WaitMany(const WaitItem* items, size_t count, bool waitAll, uint32_t ms, size_t* index);

// --- Thread-local storage ---------------------------------------------------

// A slot per thread holding one pointer, with an optional destructor that runs
// when a thread that stored a non-null value ends.
class TlsSlot {
public:
  explicit TlsSlot(void (*destructor)(void*) = nullptr);
  ~TlsSlot();
  void* Get() const;
  void Set(void* value);
private:
  unsigned m_key;
  bool m_valid;
};

// --- Threads ----------------------------------------------------------------

// A native thread. Stopping is cooperative: the body receives the stop event
// and must return once it is set. Join waits for the end; Detach lets a thread
// that did not stop in time go on by itself (it is never killed).
//
// The stop and done events and the exit code live in a block that the thread
// shares with this object, so a detached body may outlive the NativeThread
// without touching freed memory.
class NativeThread {
public:
  using Body = uint32_t (*)(void* arg, Event& stop);

  NativeThread();
  ~NativeThread();  // sets the stop event and detaches a thread still running
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  // Starts body(arg, stopEvent); false on failure (errno kept), or EBUSY when
  // a body started here is still running. A new start after the previous run
  // ended clears the stop event.
  bool Start(Body body, void* arg);
  bool Running() const;
  // The thread id of the current or last run (0 before the first Start).
  uint32_t ThreadId() const;
  Event& StopEvent();
  // Sets the stop event and waits up to ms for the body to return. WaitSignalled
  // when it ended, WaitTimeout when it did not (the thread is then detached).
  WaitResult Stop(uint32_t ms);
  // Waits up to ms for the body to return.
  WaitResult Join(uint32_t ms);
  // Lets a running thread go on by itself; this object no longer waits for it.
  void Detach();
  // Whether the last run was detached before it ended.
  bool Detached() const;
  // The body's return value once it has ended.
  uint32_t ExitCode() const;
  // A waitable descriptor that becomes readable when the body has returned.
  int DoneFd() const;

private:
  struct Impl;
  Impl* m_impl;
};

// --- Message boxes ----------------------------------------------------------

// Icon kinds and button sets as the runtime names them.
enum MessageBoxFlags : uint32_t {
  MbOk = 0x0, MbOkCancel = 0x1, MbAbortRetryIgnore = 0x2, MbYesNoCancel = 0x3,
  MbYesNo = 0x4, MbRetryCancel = 0x5,
  MbIconError = 0x10, MbIconQuestion = 0x20, MbIconWarning = 0x30, MbIconInformation = 0x40,
  MbTopmost = 0x40000, MbSetForeground = 0x10000, MbSystemModal = 0x1000, MbTaskModal = 0x2000,
};
enum MessageBoxAnswer : int {
  IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7,
};

// Text is UTF-8. The test hook, when installed, answers every box. Otherwise
// the box is shown through the installed presenter (the window system's). With
// no presenter, when headless (MORVANE_DISPLAY=headless), or when the
// presenter declines (answers 0: no one could see the box), nothing is shown:
// the answer is the default button (the first of the set) and
// "caption: text" goes to stderr.
using MessageBoxPresenter = int (*)(void* owner, const char* text, const char* caption, uint32_t flags);
int ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t flags);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// While a service runs nobody sits in front of its screen: with this mode on,
// every box goes to stderr and answers its default button.
void SetServiceNotificationMode(bool on);
// Test hook: answers every message box instead of the presenter; null removes it.
using MessageBoxHook = int (*)(const char* text, const char* caption, uint32_t flags, void* context);
void SetMessageBoxHook(MessageBoxHook hook, void* context);

}  // namespace plat
