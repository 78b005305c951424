// Worker threads.
//
// Every thread the runtime starts besides the main thread is a Thread: a
// worker class derives from it and overrides Run, which receives the stop
// event and returns once that event is signalled. While Run executes, the
// thread has its own status record.
//
// Stopping is cooperative: Stop signals the stop event and waits the time it
// is given. A worker that has not returned by then is never killed (it could
// hold a lock or be half-way through a write): Stop logs it to the debug
// stream, lets it go on by itself and answers false.
//
// States: not started (no stop event) -> Start -> running (stop event held,
// Run executing) -> Run returns -> finished (the handle is signalled; the stop
// event is held until Stop) -> Stop -> not started; a stopped object can be
// started again, once its previous Run has returned.
//
// Lifetime. The object is not kept alive by its own thread: its owner holds it.
// When the last reference goes while Run executes, the worker is stopped (up
// to 5000 ms) before any part of the object is destroyed; a worker that still
// runs then is left the object, which it destroys when Run returns. So Run
// never runs on a destroyed object. An uncounted Thread (an embedded member)
// has no last reference: its owner must stop it before destroying it, since its
// destructor waits for Run without limit if Stop's grace runs out.
#pragma once

#include "core/DT_Handle.h"

#include <atomic>
#include <cstdint>

namespace plat {
class Event;
class NativeThread;
}  // namespace plat

class Thread : public Handle {
  DT_OBJECT(Thread, Handle)

public:
  // The grace the last release and the destructor give a running worker.
  static constexpr uint32_t kDestroyGraceMs = 5000;

  Thread();
  ~Thread() override;

  void AddRef() override;
  void Release() override;

  // Starts the worker: nothing when it is started and not stopped (answering
  // whether that start succeeded). On failure records DT_ERR_WIN32_GENERAL
  // with func "CreateThread" and answers false; the stop event is kept, so
  // Start does nothing until Stop. A previous Run that Stop left running and
  // that has not returned yet also makes Start fail.
  bool Start();
  // Sets stop requested, signals the stop event, waits up to ms for Run to
  // return and releases the stop event. Nothing when never started or already
  // stopped. True when no Run is left executing; false when it was left to
  // finish by itself (also when a worker stops itself: it cannot wait for its
  // own end).
  bool Stop(uint32_t ms);
  // Set by Stop, cleared by Start; worker loops poll it.
  bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
  // The thread id of the current or last run; 0xFFFFFFFF before the first.
  uint32_t GetThreadId() const { return m_threadId; }

  // The handle is signalled once Run has returned.
  void Close() override;

protected:
  // The worker's body: returns once stopEvent is signalled. The base returns.
  virtual void Run(Ref<SysEvent> stopEvent);

private:
  enum Fate : int { kIdle, kRunning, kEnded, kOrphaned };

  static uint32_t Entry(void* self, plat::Event& unused);
  // The last reference went (counted objects only).
  void FinalRelease();

  plat::NativeThread* m_native;
  Ref<SysEvent> m_stopEvent;
  // The stop event's reference handed to the starting thread.
  SysEvent* m_handoff = nullptr;
  uint32_t m_threadId = 0xFFFFFFFFu;
  std::atomic<bool> m_stopRequested{false};
  // Who ends the object's life when Run may still execute: kOrphaned once
  // the owner let go of a running worker, kEnded once Run has returned. The
  // one of the two that comes second releases the object.
  std::atomic<int> m_fate{kIdle};
  // References counted here as well as in Object, so that exactly one release
  // sees the last one go and can stop the worker before destruction begins.
  std::atomic<int32_t> m_refs{0};
};
