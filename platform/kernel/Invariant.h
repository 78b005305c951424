// Debug-only consistency checks, the way a complex object states its
// invariants once and has them verified after every change.
//
// A checker is a function that answers null when every invariant of the
// object holds, or a sentence saying which one broke ("the caret lies past
// the end of the text"). MRV_ASSERT_CONSISTENT(checker call) runs it where
// the object has just changed and ends the process with that sentence and
// the place when it answers one. Builds configured with checks (the default
// for everything but release builds, so the test build has them) define
// MORVANE_CHECK_INVARIANTS; elsewhere the macro compiles to nothing and the
// checker is never called.
#pragma once

namespace plat {

// Writes "consistency check failed: <what> (file:line)" to stderr and aborts.
[[noreturn]] void ConsistencyCheckFailed(const char* what, const char* file, int line);

inline void AssertConsistent(const char* broken, const char* file, int line) {
  if (broken)
    ConsistencyCheckFailed(broken, file, line);
}

}  // namespace plat

#if defined(MORVANE_CHECK_INVARIANTS) && MORVANE_CHECK_INVARIANTS
#define MRV_ASSERT_CONSISTENT(checker) ::plat::AssertConsistent((checker), __FILE__, __LINE__)
#else
#define MRV_ASSERT_CONSISTENT(checker) ((void)0)
#endif
