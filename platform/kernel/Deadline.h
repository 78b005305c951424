// Private helpers of the kernel sources: monotonic time and deadlines for the
// waits that take a time-out in milliseconds.
#pragma once

#include "platform/kernel/Kernel.h"

#include <climits>
#include <cstdint>
#include <ctime>

namespace plat::detail {

// Monotonic time in nanoseconds.
inline uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// A point in time ms milliseconds from construction, or never for Infinite.
class Deadline {
public:
  explicit Deadline(uint32_t ms) : m_infinite(ms == plat::Infinite), m_end(MonotonicNs() + uint64_t(ms) * 1000000ull) {}

  bool Forever() const { return m_infinite; }

  // Time left as a poll() time-out: -1 for ever, 0 once passed. Rounded up so
  // that a wait never ends a little before its deadline.
  int PollTimeout() const {
    if (m_infinite)
      return -1;
    uint64_t now = MonotonicNs();
    if (now >= m_end)
      return 0;
    uint64_t ms = (m_end - now + 999999ull) / 1000000ull;
    return ms > uint64_t(INT_MAX) ? INT_MAX : int(ms);
  }

  bool Passed() const { return !m_infinite && MonotonicNs() >= m_end; }

  // The deadline as an absolute CLOCK_MONOTONIC time (for pthread_*_clocklock).
  timespec Absolute() const {
    timespec ts;
    ts.tv_sec = time_t(m_end / 1000000000ull);
    ts.tv_nsec = long(m_end % 1000000000ull);
    return ts;
  }

private:
  bool m_infinite;
  uint64_t m_end;
};

}  // namespace plat::detail
