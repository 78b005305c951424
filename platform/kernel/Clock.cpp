/*
 * Sets the system time through an atomic function pointer that is never null, so a swap and a call
 * may run on different threads.
 */
#include "platform/kernel/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace plat {
namespace {

int SetRealClock(int64_t unixSeconds) {
  timespec when{time_t(unixSeconds), 0};
  return clock_settime(CLOCK_REALTIME, &when) == 0 ? 0 : errno;
}

std::atomic<SetClockFn> g_hook{&SetRealClock};

}  // namespace

int SetSystemClock(int64_t unixSeconds) { return g_hook.load()(unixSeconds); }

SetClockFn SetClockHook(SetClockFn hook) { return g_hook.exchange(hook ? hook : &SetRealClock); }

}  // namespace plat
