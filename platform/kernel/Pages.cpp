// Aligned regions. The kernel places a new mapping just below the last one
// when that room is free, so a region asked for right below the last region
// (whose start is aligned when the size is a multiple of the alignment)
// usually comes back aligned in one request. Otherwise the mapping is made
// larger by the alignment and trimmed at both ends, so no bytes outside the
// region stay mapped. Each trim is a munmap, which in a process with several
// threads interrupts the processors they run on.
#include "platform/kernel/Pages.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace plat {

namespace {

// The start of the last region placed (0 before the first): the next region
// is first asked for right below it, at its own alignment. Only a hint: the
// kernel takes it when the room is free, and the answer is refused unless it
// came back aligned.
std::atomic<uintptr_t> g_lastStart{0};

uintptr_t RoomBelowLast(size_t size, size_t align) {
  const uintptr_t last = g_lastStart.load(std::memory_order_relaxed);
  return last > size ? (last - size) & ~uintptr_t(align - 1) : 0;
}

void* MapAt(uintptr_t hint, size_t size) {
  return mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

void* MapAligned(size_t size, size_t align) {
  if (const uintptr_t hint = RoomBelowLast(size, align)) {
    void* raw = MapAt(hint, size);
    if (raw != MAP_FAILED) {
      const auto start = reinterpret_cast<uintptr_t>(raw);
      if ((start & (align - 1)) == 0) {
        g_lastStart.store(start, std::memory_order_relaxed);
        return raw;
      }
      munmap(raw, size);
    }
  }
  const size_t span = size + align;
  void* raw = MapAt(0, span);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t end = aligned + size;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  g_lastStart.store(aligned, std::memory_order_relaxed);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* MapRegion(size_t size, size_t align, bool filled) {
  void* region = MapAligned(size, align);
  if (region && filled) {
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
