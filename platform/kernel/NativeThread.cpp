// Native threads on pthreads, stopped cooperatively.
//
// A run's state (stop and done events, exit code, thread id) sits in a block
// counted by its two holders: the NativeThread and the running thread. Whoever
// lets go last frees it, so a thread detached after a stop time-out can keep
// using its stop event after its owner is gone.
//
// States of the owner: idle (no thread, or the last one joined), running
// (joinable), detached (the thread goes on alone; the owner only watches the
// done event until it starts another run with a fresh block).
#include "platform/kernel/Kernel.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>

namespace plat {

namespace {

struct Run {
  std::atomic<int> refs{1};
  Event stop{true, false};
  Event done{true, false};
  NativeThread::Body body = nullptr;
  void* arg = nullptr;
  std::atomic<uint32_t> tid{0};
  std::atomic<uint32_t> exitCode{0};
  std::atomic<bool> ended{false};
};

void Release(Run* run) {
  if (run->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete run;
}

void* ThreadMain(void* p) {
  Run* run = static_cast<Run*>(p);
  run->tid.store(CurrentThreadId(), std::memory_order_release);
  run->tid.notify_all();
  uint32_t code = run->body(run->arg, run->stop);
  run->exitCode.store(code, std::memory_order_relaxed);
  run->ended.store(true, std::memory_order_release);
  run->done.Set();
  Release(run);
  return nullptr;
}

}  // namespace

struct NativeThread::Impl {
  Run* run = new Run;
  pthread_t thread{};
  bool joinable = false;   // a thread was started and neither joined nor detached
  bool started = false;    // the current block has seen a Start
  bool detached = false;
};

NativeThread::NativeThread() : m_impl(new Impl) {}

NativeThread::~NativeThread() {
  if (m_impl->joinable) {
    if (m_impl->run->ended.load(std::memory_order_acquire)) {
      pthread_join(m_impl->thread, nullptr);
    } else {
      // Nobody can stop it after us: ask it to end, and let it go.
      m_impl->run->stop.Set();
      pthread_detach(m_impl->thread);
    }
  }
  Release(m_impl->run);
  delete m_impl;
}

bool NativeThread::Start(Body body, void* arg) {
  if (!body) {
    errno = EINVAL;
    return false;
  }
  if (Running()) {
    errno = EBUSY;
    return false;
  }
  if (m_impl->joinable) {
    pthread_join(m_impl->thread, nullptr);
    m_impl->joinable = false;
  }
  Run* run = m_impl->run;
  if (m_impl->started) {
    // A block still held by a detached thread is left to it; else reuse it.
    if (run->refs.load(std::memory_order_acquire) > 1) {
      Release(run);
      run = m_impl->run = new Run;
    } else {
      run->stop.Reset();
      run->done.Reset();
      run->ended.store(false, std::memory_order_relaxed);
      run->exitCode.store(0, std::memory_order_relaxed);
      run->tid.store(0, std::memory_order_relaxed);
    }
  }
  if (!run->stop.Valid() || !run->done.Valid()) {
    errno = EMFILE;
    return false;
  }
  run->body = body;
  run->arg = arg;
  run->refs.fetch_add(1, std::memory_order_acq_rel);
  int rc = pthread_create(&m_impl->thread, nullptr, ThreadMain, run);
  if (rc != 0) {
    run->refs.fetch_sub(1, std::memory_order_acq_rel);
    errno = rc;
    return false;
  }
  m_impl->joinable = true;
  m_impl->started = true;
  m_impl->detached = false;
  // Wait for the thread to publish its id, so ThreadId is right on return.
  run->tid.wait(0, std::memory_order_acquire);
  return true;
}

bool NativeThread::Running() const {
  return m_impl->started && !m_impl->run->ended.load(std::memory_order_acquire);
}

uint32_t NativeThread::ThreadId() const {
  return m_impl->run->tid.load(std::memory_order_acquire);
}

Event& NativeThread::StopEvent() {
  return m_impl->run->stop;
}

int NativeThread::DoneFd() const {
  return m_impl->run->done.Fd();
}

WaitResult NativeThread::Join(uint32_t ms) {
  if (!m_impl->started)
    return WaitSignalled;
  WaitResult r = m_impl->run->done.Wait(ms);
  if (r != WaitSignalled)
    return r;
  if (m_impl->joinable) {
    pthread_join(m_impl->thread, nullptr);
    m_impl->joinable = false;
  }
  return WaitSignalled;
}

WaitResult NativeThread::Stop(uint32_t ms) {
  if (!m_impl->started)
    return WaitSignalled;
  m_impl->run->stop.Set();
  WaitResult r = Join(ms);
  if (r == WaitTimeout)
    Detach();
  return r;
}

void NativeThread::Detach() {
  if (!m_impl->joinable)
    return;
  if (m_impl->run->ended.load(std::memory_order_acquire)) {
    pthread_join(m_impl->thread, nullptr);
  } else {
    pthread_detach(m_impl->thread);
    m_impl->detached = true;
  }
  m_impl->joinable = false;
}

bool NativeThread::Detached() const {
  return m_impl->detached;
}

uint32_t NativeThread::ExitCode() const {
  return m_impl->run->exitCode.load(std::memory_order_relaxed);
}

}  // namespace plat
