// Locking robust, recursive pthread mutexes with a time-out.
//
// Robust mutexes are what make "abandoned" observable: when the owning thread
// ends (or its process dies) the kernel marks the lock word, and the next
// locker gets EOWNERDEAD with the lock held. We mark it consistent right away,
// so the mutex stays usable and only that one acquisition reports the loss.
#include "platform/kernel/RobustLock.h"
#include "platform/kernel/Deadline.h"

#include <cerrno>

namespace plat::detail {

int InitRobustMutex(pthread_mutex_t* mutex, bool pshared) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0)
    return rc;
  rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0)
    rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0 && pshared)
    rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  if (rc == 0)
    rc = pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc;
}

WaitResult LockRobustMutex(pthread_mutex_t* mutex, uint32_t ms, bool* failed) {
  *failed = false;
  int rc;
  if (ms == Infinite) {
    rc = pthread_mutex_lock(mutex);
  } else if (ms == 0) {
    rc = pthread_mutex_trylock(mutex);
  } else {
    Deadline deadline(ms);
    timespec at = deadline.Absolute();
    rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &at);
  }
  switch (rc) {
  case 0:
    return WaitSignalled;
  case EOWNERDEAD:
    pthread_mutex_consistent(mutex);
    return WaitAbandoned;
  case EBUSY:
  case ETIMEDOUT:
    return WaitTimeout;
  default:
    // ENOTRECOVERABLE, EAGAIN (recursion limit) and the like: not acquired.
    *failed = true;
    errno = rc;
    return WaitAbandoned;
  }
}

}  // namespace plat::detail
