// What the process's heap holds, from the allocator's own counts.
#include "platform/kernel/Kernel.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace plat {

size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer replaces the C library's allocator, whose counts
  // then stay empty: ask the replacement.
  return __sanitizer_get_current_allocated_bytes();
#else
  // uordblks counts the blocks in use in the allocator's arenas; blocks too
  // large for an arena are mapped on their own and counted in hblkhd.
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace plat
