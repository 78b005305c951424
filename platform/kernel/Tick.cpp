// Ticks, thread and process identities, sleeping.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Deadline.h"

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

uint32_t TickCount() {
  // Truncation to 32 bits is the wrap the callers expect.
  return uint32_t(detail::MonotonicNs() / 1000000ull);
}

uint32_t CurrentThreadId() {
  // The kernel's thread id: unique among live threads of the system, never 0.
  static thread_local uint32_t id = uint32_t(syscall(SYS_gettid));
  return id;
}

uint32_t CurrentProcessId() {
  return uint32_t(getpid());
}

void Sleep(uint32_t ms) {
  timespec req;
  req.tv_sec = time_t(ms / 1000);
  req.tv_nsec = long(ms % 1000) * 1000000L;
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR)
    req = rem;
}

}  // namespace plat
