// What the process holds in memory and how far it may grow, from the
// kernel's own counters and limits.
//
// The counters come from /proc/self/statm, which the kernel answers from
// per-process totals in constant time, without walking anything and without
// the allocator's locks: a watch may read them often, however large the heap.
#include "platform/kernel/Kernel.h"

#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace plat {

namespace {

constexpr uint64_t kNoLimit = UINT64_MAX;

// Kept open for the life of the process: one pread per reading.
int StatmFd() {
  static std::atomic<int> fd{-1};
  int f = fd.load();
  if (f >= 0)
    return f;
  int opened = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (opened < 0)
    return -1;
  int expected = -1;
  if (!fd.compare_exchange_strong(expected, opened)) {
    close(opened);
    return expected;
  }
  return opened;
}

uint64_t SoftLimit(int resource) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kNoLimit;
  return uint64_t(limit.rlim_cur);
}

// The memory.max of the process's own control group (cgroup v2), read once
// at the time of asking; "max" or no such file means none.
uint64_t GroupLimit() {
  FILE* f = fopen("/proc/self/cgroup", "re");
  if (!f)
    return kNoLimit;
  char line[4096];
  char path[4096] = "";
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "0::", 3) == 0) {
      snprintf(path, sizeof path, "%s", line + 3);
      path[strcspn(path, "\n")] = 0;
      break;
    }
  }
  fclose(f);
  if (!path[0])
    return kNoLimit;
  char file[4200];
  snprintf(file, sizeof file, "/sys/fs/cgroup%s/memory.max", strcmp(path, "/") == 0 ? "" : path);
  f = fopen(file, "re");
  if (!f)
    return kNoLimit;
  char text[64] = "";
  uint64_t limit = kNoLimit;
  if (fgets(text, sizeof text, f)) {
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (end != text)
      limit = value;
  }
  fclose(f);
  return limit;
}

uint64_t Smaller(uint64_t a, uint64_t b) { return a < b ? a : b; }

}  // namespace

bool ReadMemoryUse(MemoryUse& out) {
  out = MemoryUse();
  int fd = StatmFd();
  if (fd < 0)
    return false;
  char text[256];
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0)
    return false;
  text[n] = 0;
  // size resident shared text lib data dirty, in pages
  unsigned long long size = 0, resident = 0, shared = 0, code = 0, lib = 0, data = 0;
  if (sscanf(text, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &code, &lib, &data) != 6)
    return false;
  static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  out.addressSpace = size * page;
  out.data = data * page;
  out.anonResident = (resident > shared ? resident - shared : 0) * page;
  return true;
}

MemoryLimits ReadMemoryLimits() {
  MemoryLimits limits;
  limits.addressSpace = SoftLimit(RLIMIT_AS);
  limits.data = SoftLimit(RLIMIT_DATA);
  uint64_t physical = kNoLimit;
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    physical = uint64_t(pages) * uint64_t(pageSize);
  limits.resident = Smaller(physical, GroupLimit());
  return limits;
}

void ReturnFreeMemory() {
#if !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
#endif
}

size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer the resident set holds its shadow memory as
  // well: ask its allocator, which keeps a running count.
  return __sanitizer_get_current_allocated_bytes();
#else
  MemoryUse use;
  return ReadMemoryUse(use) ? size_t(use.anonResident) : 0;
#endif
}

}  // namespace plat
