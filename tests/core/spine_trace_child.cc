// Fails in the way its argument names, for the trace-file tests:
//   assert   a failed assertion (exit code 1)
//   segv     a write through a null pointer
//   fpe      an integer division by zero
//   abort    abort()
#include "core/DT_Fatal.h"
#include "core/DT_Trace.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

// The script engine's library, which the runtime links, exports an abort() of
// its own that crashes with SIGSEGV, and the link editor binds a plain call to
// it. The C library's abort() is the one whose SIGABRT the trace must name.
static void CLibraryAbort() {
  using AbortFn = void (*)();
  if (auto fn = reinterpret_cast<AbortFn>(dlvsym(RTLD_DEFAULT, "abort", "GLIBC_2.2.5")))
    fn();
  std::abort();
}

int main(int argc, char** argv) {
  InstallExceptionFilter();
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "assert") == 0) DT_ASSERT_MSG(argc < 0, "Child <assertion> & \"quotes\" caf\u00E9");
  if (std::strcmp(mode, "segv") == 0) {
    volatile int* p = nullptr;
    *p = 1;
  }
  if (std::strcmp(mode, "fpe") == 0) {
    volatile int seven = 7, zero = 0;
    volatile int r = seven / zero;
    (void)r;
  }
  if (std::strcmp(mode, "abort") == 0) CLibraryAbort();
  return 3;
}
