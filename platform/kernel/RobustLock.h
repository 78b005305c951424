// Private helpers of the kernel sources: locking a robust, recursive pthread
// mutex with a time-out, shared by the process-private and the shared mutex.
#pragma once

#include "platform/kernel/Kernel.h"

#include <pthread.h>

namespace plat::detail {

// Initialises a recursive, robust mutex; pshared puts it in shared memory.
// Answers 0 or an errno value.
int InitRobustMutex(pthread_mutex_t* mutex, bool pshared);

// Locks within ms. A mutex found abandoned by a dead owner is made consistent
// and handed over, answering WaitAbandoned; an unrecoverable one or another
// failure also answers WaitAbandoned (the failure value of every wait), with
// *failed set so the caller knows it does not hold the lock.
WaitResult LockRobustMutex(pthread_mutex_t* mutex, uint32_t ms, bool* failed);

}  // namespace plat::detail
