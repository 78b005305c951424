// Process-private mutexes: recursive, robust pthread mutexes.
//
// Besides the pthread mutex we keep the owner's thread id and the recursion
// count, so that OwnedByCaller can answer without touching the lock. Both are
// written only by the thread that holds the lock; the owner is atomic because
// other threads read it.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/RobustLock.h"

#include <atomic>
#include <cassert>
#include <cstdlib>

namespace plat {

struct Mutex::Impl {
  pthread_mutex_t mutex;
  std::atomic<uint32_t> owner{0};
  uint32_t count = 0;
};

Mutex::Mutex() : m_impl(new Impl) {
  if (detail::InitRobustMutex(&m_impl->mutex, false) != 0)
    abort();  // only fails for lack of resources, which is fatal here
}

Mutex::~Mutex() {
  pthread_mutex_destroy(&m_impl->mutex);
  delete m_impl;
}

WaitResult Mutex::Lock(uint32_t ms) {
  bool failed;
  WaitResult r = detail::LockRobustMutex(&m_impl->mutex, ms, &failed);
  if (r == WaitTimeout || failed)
    return r;
  uint32_t me = CurrentThreadId();
  // A dead owner's id may have been reused by the caller: an abandoned lock
  // always starts a fresh count.
  if (r == WaitSignalled && m_impl->owner.load(std::memory_order_relaxed) == me) {
    ++m_impl->count;
  } else {
    m_impl->owner.store(me, std::memory_order_relaxed);
    m_impl->count = 1;
  }
  return r;
}

void Mutex::Unlock() {
  if (m_impl->owner.load(std::memory_order_relaxed) != CurrentThreadId()) {
    assert(!"a mutex was unlocked by a thread that does not own it");
    return;
  }
  if (--m_impl->count == 0)
    m_impl->owner.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&m_impl->mutex);
}

bool Mutex::OwnedByCaller() const {
  return m_impl->owner.load(std::memory_order_relaxed) == CurrentThreadId();
}

}  // namespace plat
