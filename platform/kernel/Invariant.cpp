// The end of a failed consistency check: what broke and where, then abort,
// so a debugger or a core file holds the state that broke it.
#include "platform/kernel/Invariant.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

void ConsistencyCheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "consistency check failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace plat
