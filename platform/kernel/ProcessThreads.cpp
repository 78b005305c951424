// The threads of the calling process (see ProcessThreads.h).
#include "platform/kernel/ProcessThreads.h"

#include <sys/stat.h>

namespace plat {

// The kernel counts a process's threads in the links of its task folder: two
// beyond one per thread.
bool OnlyThreadOfProcess() {
  struct stat st;
  return stat("/proc/self/task", &st) == 0 && st.st_nlink == 3;
}

}  // namespace plat
