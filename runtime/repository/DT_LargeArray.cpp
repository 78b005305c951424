// Large arrays as regions of their own; the rule is in the header.
#include "repository/DT_LargeArray.h"

#include <atomic>
#include <cstring>

#include "core/DT_Fatal.h"
#include "repository/DT_BlockSlab.h"
#include "platform/kernel/Pages.h"
#include "platform/kernel/PagesAhead.h"

namespace {

// Regions are whole huge pages, so an array is backed with at most one huge
// page more than it needs.
std::atomic<size_t> g_bytesInUse{0};

size_t RegionBytes(size_t bytes) { return (bytes + plat::kHugePageBytes - 1) & ~(plat::kHugePageBytes - 1); }

}  // namespace

namespace {

// A region of its own for an array of at least kLargeArrayBytes; `fresh`
// tells whether it came straight from the system, zeroed.
void* TakeLargeRegion(size_t bytes, bool& fresh) {
  // An array of one region's size (a chunk of a ChunkedList) takes a kept
  // or ready one. A larger one is filled by the page filler's thread from
  // its end while its owner uses it from its start (an index's entries are
  // written one after the other).
  void* region;
  fresh = RegionBytes(bytes) != BlockSlab::kRegionBytes;
  if (!fresh) {
    region = BlockSlab::TakeRegion();
  } else {
    region = plat::MapRegion(RegionBytes(bytes), plat::kHugePageBytes, false);
    DT_ASSERT_MSG(region != nullptr, "out of memory: no region for a large array");
    plat::AdviseHugePages(region, RegionBytes(bytes));
    BlockSlab::Filler().FillLater(region, RegionBytes(bytes));
  }
  g_bytesInUse.fetch_add(RegionBytes(bytes), std::memory_order_relaxed);
  return region;
}

}  // namespace

void* LargeArrayAlloc(size_t bytes) {
  if (bytes < kLargeArrayBytes) return ::operator new(bytes);
  bool fresh;
  return TakeLargeRegion(bytes, fresh);
}

void* LargeArrayAllocZeroed(size_t bytes) {
  if (bytes < kLargeArrayBytes) return std::memset(::operator new(bytes), 0, bytes);
  bool fresh;
  void* region = TakeLargeRegion(bytes, fresh);
  if (!fresh) std::memset(region, 0, bytes);  // a kept region holds what its last user wrote
  return region;
}

void LargeArrayFree(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargeArrayBytes) {
    ::operator delete(p);
    return;
  }
  if (RegionBytes(bytes) == BlockSlab::kRegionBytes) {
    BlockSlab::GiveRegion(p);
  } else {
    BlockSlab::Filler().Forget(p);
    plat::UnmapRegion(p, RegionBytes(bytes));
  }
  g_bytesInUse.fetch_sub(RegionBytes(bytes), std::memory_order_relaxed);
}

size_t LargeArrayBytesInUse() { return g_bytesInUse.load(std::memory_order_relaxed); }
