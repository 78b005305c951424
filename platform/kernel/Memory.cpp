// What the process's heap holds, from the C library allocator's own counts.
#include "platform/kernel/Kernel.h"

#include <malloc.h>

namespace plat {

size_t HeapBytesInUse() {
  // uordblks counts the blocks in use in the allocator's arenas; blocks too
  // large for an arena are mapped on their own and counted in hblkhd.
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace plat
