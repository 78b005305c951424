// Aligned regions: the mapping is made larger by the alignment and trimmed at
// both ends, so no bytes outside the region stay mapped.
#include "platform/kernel/Pages.h"

#include <sys/mman.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace plat {

void* MapRegion(size_t size, size_t align, bool filled) {
  size_t span = size + align;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t end = aligned + size;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  auto* region = reinterpret_cast<void*>(aligned);
  if (filled) {
    // Both requests are hints: a kernel without them (or without free huge
    // pages) leaves the region to be faulted in page by page.
    if (size % kHugePageBytes == 0 && align % kHugePageBytes == 0) AdviseHugePages(region, size);
    FillRegion(region, size);
  }
  return region;
}

void AdviseHugePages(void* region, size_t size) { (void)madvise(region, size, MADV_HUGEPAGE); }

void FillRegion(void* region, size_t size) { (void)madvise(region, size, MADV_POPULATE_WRITE); }

void UnmapRegion(void* region, size_t size) {
  if (region) munmap(region, size);
}

void* MapRegionBackedOnTouch(size_t size, size_t align) {
  void* region = MapRegion(size, align, false);
  // A hint: without huge pages the region is faulted in page by page.
  if (region) AdviseHugePages(region, size);
  return region;
}

}  // namespace plat
