// BlockSlab: blocks of one size, carved from large aligned regions, for the
// objects a loaded document holds one of per element (its nodes, their
// attribute blocks, the identities kept as bytes).
//
// A large application is a million such objects. From the runtime heap each
// would cost a header word and a share of a small chunk, and every fresh page
// of those chunks a fault of its own; here a block costs its size, and every
// region after the first is backed in one request, in huge pages where the
// system offers them (the first region is faulted in page by page, so a small
// application holds no more than it touches).
//
// Layout. A region is kRegionBytes, aligned to its size, so the region of a
// block is its address with the low bits cleared. A region starts with its
// header; the blocks follow. A region carves blocks at its `next` position
// until it reaches the end; freed blocks go on the region's own free list
// (linked through their first word), and a region hands them out before it
// carves new ones. When the current region is full, a region with freed
// blocks becomes current, and only when none has one is a region added.
//
// Invariants (under the slab's lock; CheckConsistency checks them):
//  1. a region's inUse == blocks carved - blocks on its free list;
//  2. a region is on the slab's list of regions with room exactly when it is
//     not the current region and has a free block;
//  3. no region but the current one and the spare is empty: a region whose
//     last block is freed becomes the slab's spare, or goes back to the
//     kept regions (TakeRegion below);
//  4. the slab's inUse is the sum of its regions' inUse.
//
// Runs. A slab made with thread runs (the runtime's own slabs for what a
// load makes one of per element; such a slab is never destroyed) hands its
// blocks out without its lock: a thread takes up to kRunBlocks uncarved
// blocks of the current region at once, under the lock, and then hands them
// out one by one from its own run. The blocks of a run count as in use for
// the invariants above from the moment the run is taken; the counts a slab
// answers (GetCounts, AllBytesInUse) leave out the calling thread's own
// runs, not other threads'. A thread gives its runs back when it ends, and
// GiveBackUnused gives back the calling thread's. Freeing takes the lock as
// before, and a freed block is handed out again under the lock.
//
// Out of memory is fatal, as for the runtime heap. Under the address
// sanitizer blocks come from the runtime heap, so that it sees every block.
// The regions a slab holds (its spare included, kept regions not) count in the
// runtime heap's byte counter (MemGetUsedBytes) through MemAddExternalBytes;
// AllBytesInUse tells what the slabs' blocks hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define DT_SLAB_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DT_SLAB_USES_HEAP 1
#endif
#endif
#ifndef DT_SLAB_USES_HEAP
#define DT_SLAB_USES_HEAP 0
#endif

namespace plat {
class PageFiller;
}

class BlockSlab {
public:
  static constexpr size_t kRegionBytes = size_t(2) << 20;
  // True under the address sanitizer: blocks then come from the runtime heap
  // and no region is made.
  static constexpr bool kBlocksFromHeap = DT_SLAB_USES_HEAP;

  // The block size is rounded up to 8 bytes. `threadRuns`: see Runs above.
  explicit BlockSlab(size_t blockSize, bool threadRuns = false);
  // Gives back every region; no block may be in use. The slabs of the
  // runtime's own objects are never destroyed.
  ~BlockSlab();
  BlockSlab(const BlockSlab&) = delete;
  BlockSlab& operator=(const BlockSlab&) = delete;

  // Never null.
  void* Alloc();
  // Null is ignored. The block must come from this slab's Alloc.
  void Free(void* block);

  size_t BlockSize() const { return m_blockSize; }
  static constexpr size_t kRunBlocks = 32;
  // Gives back the calling thread's runs of every slab.
  static void GiveBackThreadRuns();
  struct ThreadRun;  // a thread's run of one slab (in the source)

  struct Counts {
    size_t blocksInUse = 0;
    size_t regions = 0;  // the spare among them
  };
  Counts GetCounts() const;
  // Bytes of blocks in use in every slab of the process (for benchmarks and
  // tests that weigh what a load holds).
  static size_t AllBytesInUse();

  // Regions of kRegionBytes for the slabs and for large arrays of that size:
  // one given back is kept (filled) for the next request while the kept ones
  // stay within kKeptRegionBytes, so that a document loaded after another
  // does not fault its memory in again; beyond that it is unmapped.
  // When none is kept, a region comes filled from the page filler's thread
  // (platform/kernel/PagesAhead.h), which then makes kReadyRegions more
  // ahead, or is mapped and filled on the spot while none is ready.
  // TakeRegion never answers null (out of memory is fatal).
  static constexpr size_t kKeptRegionBytes = size_t(64) << 20;
  static constexpr size_t kReadyRegions = 2;
  static void* TakeRegion();
  static void GiveRegion(void* region);
  static size_t KeptRegionCount();
  // A parser's buffer for a document's text (expat's, DT_XMLParse.cpp): a
  // region of `size` bytes (a multiple of plat::kHugePageBytes), each huge
  // page backed when first touched. The one given back last is kept, when
  // it is at most kKeptRegionBytes, for the next request of the same size,
  // so that a document loaded after another copies its text into pages
  // backed already, as the kept regions above do for its nodes. A request
  // of another size gives the kept one back and maps a new one. Null when
  // the system refuses the memory. GiveBackUnused gives the kept one back.
  static void* TakeBufferRegion(size_t size);
  static void GiveBufferRegion(void* region, size_t size);
  // The size of the kept buffer region, 0 when none is kept.
  static size_t KeptBufferBytes();
  // The thread that makes regions ready ahead, and fills large arrays
  // (DT_LargeArray.h) while they are used.
  static plat::PageFiller& Filler();
  // Gives back to the system what the slabs hold without using: the kept
  // regions, the ready ones, each slab's spare, and a current region with
  // no block in use, and the kept buffer region.
  // A slab left with no region starts over as a new one (its next first
  // region is faulted in as it is used). For after an unload, when no
  // further load is expected soon; a benchmark calls it to load as a fresh
  // process does. Answers how many regions were given back.
  static size_t GiveBackUnused();

  // Null when the invariants above hold, else what broke. Walks every region.
  const char* CheckConsistency() const;

private:
  struct RegionHeader;

  RegionHeader* NewRegion();
  // The region blocks are handed out from, with room (under the lock).
  RegionHeader* CurrentWithRoom();
  void* AllocToRun();
  size_t CallersRunBlocks() const;
  void Unlist(RegionHeader* r);
  void List(RegionHeader* r);
  void Retire(RegionHeader* r);
  bool Full(const RegionHeader* r) const;
  void Drop(RegionHeader* r);
  void Unmap(RegionHeader* r);
  size_t GiveBackEmptyRegions();
  const char* CheckConsistencyLocked() const;

  const size_t m_blockSize;
  mutable std::mutex m_lock;
  RegionHeader* m_current = nullptr;  // where blocks are handed out from
  RegionHeader* m_withRoom = nullptr; // other regions with a free block, doubly linked
  RegionHeader* m_spare = nullptr;    // an empty region kept for the next growth
  RegionHeader* m_all = nullptr;      // every region, for the checker
  size_t m_inUse = 0;
  size_t m_regions = 0;
  bool m_mappedOnce = false;    // the first region is not backed in advance
  BlockSlab* m_nextSlab = nullptr;
  int m_runIndex = -1;  // the slab's runs in each thread's table, -1 for none
};
