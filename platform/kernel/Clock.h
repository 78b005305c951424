// Setting the system clock. The one call goes through a replaceable hook so
// that tests can see what would be set without touching the real clock
// (which a test running as the superuser could otherwise change).
#pragma once

#include <cstdint>

namespace plat {

// Sets the clock to the moment (seconds since 1970, UTC); answers 0 or an
// errno value.
using SetClockFn = int (*)(int64_t unixSeconds);

// Sets the system clock through the hook in place (clock_settime by default).
int SetSystemClock(int64_t unixSeconds);
// Puts a hook in place (null restores the default); answers the one replaced.
SetClockFn SetClockHook(SetClockFn hook);

}  // namespace plat
