// Fails in the way its argument names, for the trace-file tests:
//   assert   a failed assertion (exit code 1)
//   segv     a write through a null pointer
//   fpe      an integer division by zero
//   abort    abort()
#include "DT_Fatal.h"
#include "DT_Trace.h"

#include <cstdlib>
#include <cstring>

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
  if (std::strcmp(mode, "abort") == 0) std::abort();
  return 3;
}
