// WorkerPool: threads started as work arrives (see WorkerPool.h for the rule
// and the invariants).
#include "platform/kernel/WorkerPool.h"

#include <csignal>
#include <errno.h>

namespace plat {

WorkerPool::WorkerPool(Work work, size_t maxThreads, size_t stackBytes)
    : m_work(work), m_maxThreads(maxThreads ? maxThreads : 1), m_stackBytes(stackBytes) {
  // Room for every thread's entry now: a thread that allocated to record
  // itself would have the C library make it a heap of its own (a large
  // mapping, trimmed), though the work it runs may never allocate.
  m_threads.reserve(m_maxThreads);
}

WorkerPool::~WorkerPool() { Stop(); }

size_t WorkerPool::ThreadCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

bool WorkerPool::WantsThreadLocked() const {
  return !m_stopping && !m_starting && m_count < m_maxThreads && m_pending > m_idle;
}

bool WorkerPool::StartOne() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_count > 0) return true;
    if (m_stopping || m_starting) {
      errno = EBUSY;
      return false;
    }
    m_starting = true;
    ++m_count;
  }
  return StartThread();
}

void WorkerPool::Post() {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_stopping) return;
  ++m_pending;
  if (m_idle) m_wake.notify_one();
  if (!WantsThreadLocked()) return;
  m_starting = true;
  ++m_count;
  lock.unlock();
  StartThread();
}

// The thread takes no signal (those the process handles go to its own
// threads) and has the stack the work asked for. On failure the reservation
// made by the caller is given back; the threads already there go on taking
// the units, and a later post tries again.
bool WorkerPool::StartThread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (m_stackBytes) pthread_attr_setstacksize(&attr, m_stackBytes);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, RunThread, this);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (rc == 0) {
    pthread_setname_np(thread, "mrv-worker");
    return true;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  --m_count;
  m_starting = false;
  m_drained.notify_all();
  errno = rc;
  return false;
}

void* WorkerPool::RunThread(void* self) {
  static_cast<WorkerPool*>(self)->Run();
  return nullptr;
}

void WorkerPool::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_threads.push_back(pthread_self());
  m_starting = false;
  m_drained.notify_all();
  for (;;) {
    while (!m_pending && !m_stopping) {
      ++m_idle;
      m_wake.wait(lock);
      --m_idle;
    }
    if (!m_pending) return;
    --m_pending;
    ++m_running;
    lock.unlock();
    m_work();
    lock.lock();
    --m_running;
    if (!m_pending && !m_running) m_drained.notify_all();
  }
}

void WorkerPool::Stop() {
  std::vector<pthread_t> threads;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_stopping) return;
    // With no thread there is nobody to run what is posted; Post starts one
    // whenever a unit waits, so this holds only when every start failed.
    m_drained.wait(lock, [&] { return m_starting ? false : (!m_count || (!m_pending && !m_running)); });
    m_stopping = true;
    m_wake.notify_all();
    threads.swap(m_threads);
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

}  // namespace plat
