// WorkerPool: threads started as work arrives, for a caller that hands out
// units of work one at a time and counts on every unit being run.
//
// Each Post is one unit: some thread of the pool calls the pool's work
// function once for it. A unit posted when more units wait than threads are
// idle starts a new thread, one start at a time, up to maxThreads: a burst of
// units posted at once is taken by the threads already there and the one
// starting, not by a thread each. A unit that holds its thread while it waits for units posted
// after it still gets a thread for them: those find no idle thread and start
// one (or are taken by the one starting).
//
// Invariants (under the lock):
//  - m_pending units are posted and not yet taken; a thread sleeps only
//    while none is, so with one thread running every posted unit is run;
//  - m_idle threads sleep on m_wake; m_starting is true while a started
//    thread has not yet reached its loop (no second start meanwhile);
//  - m_count counts the threads started or being started; m_threads holds
//    every thread that reached its loop, joined only by Stop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace plat {

class WorkerPool {
public:
  using Work = void (*)();

  // Threads of stackBytes each, at most maxThreads of them (at least one).
  WorkerPool(Work work, size_t maxThreads, size_t stackBytes);
  // Stop.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts the first thread now, so that units posted later never wait for
  // a start that may fail. False when it cannot be started (errno kept).
  bool StartOne();
  // One unit more. Never runs the work on the caller's thread, which may
  // hold locks the work takes.
  void Post();
  // Waits until every unit posted has run, then ends and joins the threads.
  // Units posted afterwards are not run.
  void Stop();

  // Threads started so far.
  size_t ThreadCount() const;

private:
  static void* RunThread(void* self);
  void Run();
  // Starts a thread; called without the lock, with m_starting set.
  bool StartThread();
  bool WantsThreadLocked() const;

  const Work m_work;
  const size_t m_maxThreads;
  const size_t m_stackBytes;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_drained;
  std::vector<pthread_t> m_threads;
  size_t m_count = 0;  // threads started or being started
  size_t m_pending = 0;
  size_t m_running = 0;
  size_t m_idle = 0;
  bool m_starting = false;
  bool m_stopping = false;
};

}  // namespace plat
