// Large arrays as regions of their own; the rule is in the header.
#include "repository/DT_LargeArray.h"

#include <atomic>

#include "core/DT_Fatal.h"
#include "repository/DT_BlockSlab.h"
#include "platform/kernel/Pages.h"

namespace {

// Regions are whole huge pages, so an array is backed with at most one huge
// page more than it needs.
std::atomic<size_t> g_bytesInUse{0};

size_t RegionBytes(size_t bytes) { return (bytes + plat::kHugePageBytes - 1) & ~(plat::kHugePageBytes - 1); }

}  // namespace

void* LargeArrayAlloc(size_t bytes) {
  if (bytes < kLargeArrayBytes) return ::operator new(bytes);
  // An array of one region's size (a chunk of a ChunkedList) takes a kept one.
  void* region = RegionBytes(bytes) == BlockSlab::kRegionBytes ? BlockSlab::TakeRegion()
                                                                : plat::MapRegion(RegionBytes(bytes), plat::kHugePageBytes, true);
  DT_ASSERT_MSG(region != nullptr, "out of memory: no region for a large array");
  g_bytesInUse.fetch_add(RegionBytes(bytes), std::memory_order_relaxed);
  return region;
}

void LargeArrayFree(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargeArrayBytes) {
    ::operator delete(p);
    return;
  }
  if (RegionBytes(bytes) == BlockSlab::kRegionBytes) BlockSlab::GiveRegion(p);
  else plat::UnmapRegion(p, RegionBytes(bytes));
  g_bytesInUse.fetch_sub(RegionBytes(bytes), std::memory_order_relaxed);
}

size_t LargeArrayBytesInUse() { return g_bytesInUse.load(std::memory_order_relaxed); }
