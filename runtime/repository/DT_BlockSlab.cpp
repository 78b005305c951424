// Blocks of one size in large aligned regions: the rules are in the header.
#include "repository/DT_BlockSlab.h"

#include <cstdint>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "platform/kernel/Invariant.h"
#include "platform/kernel/Pages.h"
#include "platform/kernel/PagesAhead.h"


struct BlockSlab::RegionHeader {
  BlockSlab* slab;
  void* freeList;   // freed blocks, linked through their first word
  char* next;       // where the next block is carved
  char* end;        // the last block ends at or before here
  size_t inUse;
  RegionHeader* roomPrev;  // the slab's list of regions with room
  RegionHeader* roomNext;
  RegionHeader* allPrev;   // every region of the slab
  RegionHeader* allNext;
  bool listed;       // on the list of regions with room

  char* FirstBlock() { return reinterpret_cast<char*>(this) + kHeaderBytes; }
  static constexpr size_t kHeaderBytes = 128;
};

namespace {
// Every slab of the process, for AllBytesInUse.
std::mutex g_slabsLock;
BlockSlab* g_slabs = nullptr;

// The regions given back and kept, linked through their first word.
std::mutex g_keptLock;
void* g_kept = nullptr;
size_t g_keptCount = 0;
}  // namespace

void* BlockSlab::TakeRegion() {
  {
    std::lock_guard<std::mutex> guard(g_keptLock);
    if (void* r = g_kept) {
      g_kept = *static_cast<void**>(r);
      --g_keptCount;
      return r;
    }
  }
  void* memory = Filler().TakeReady();
  if (!memory) memory = plat::MapRegion(kRegionBytes, kRegionBytes, true);
  DT_ASSERT_MSG(memory != nullptr, "out of memory: no region for a block slab");
  return memory;
}

// Never destroyed: slabs and large arrays may ask for regions until the
// process ends. Its thread is stopped and joined at the process's exit.
plat::PageFiller& BlockSlab::Filler() {
  static plat::PageFiller* filler = new plat::PageFiller(kRegionBytes, kReadyRegions);
  return *filler;
}

void BlockSlab::GiveRegion(void* region) {
  {
    std::lock_guard<std::mutex> guard(g_keptLock);
    if ((g_keptCount + 1) * kRegionBytes <= kKeptRegionBytes) {
      *static_cast<void**>(region) = g_kept;
      g_kept = region;
      ++g_keptCount;
      return;
    }
  }
  plat::UnmapRegion(region, kRegionBytes);
}

size_t BlockSlab::KeptRegionCount() {
  std::lock_guard<std::mutex> guard(g_keptLock);
  return g_keptCount;
}

size_t BlockSlab::GiveBackUnused() {
  size_t given = 0;
  {
    std::lock_guard<std::mutex> guard(g_slabsLock);
    for (BlockSlab* s = g_slabs; s; s = s->m_nextSlab) given += s->GiveBackEmptyRegions();
  }
  void* kept;
  {
    std::lock_guard<std::mutex> guard(g_keptLock);
    kept = g_kept;
    g_kept = nullptr;
    g_keptCount = 0;
  }
  while (kept) {
    void* next = *static_cast<void**>(kept);
    plat::UnmapRegion(kept, kRegionBytes);
    kept = next;
    ++given;
  }
  return given + Filler().GiveBackReady();
}

// The spare, and the current region when it is empty, unmapped.
size_t BlockSlab::GiveBackEmptyRegions() {
  std::lock_guard<std::mutex> guard(m_lock);
  size_t given = 0;
  if (RegionHeader* spare = m_spare) {
    m_spare = nullptr;
    Unmap(spare);
    ++given;
  }
  if (m_current && m_current->inUse == 0) {
    RegionHeader* current = m_current;
    m_current = nullptr;
    Unmap(current);
    ++given;
  }
  if (m_regions == 0) m_mappedOnce = false;
  MRV_ASSERT_CONSISTENT(CheckConsistencyLocked());
  return given;
}

// Takes an empty, unlisted region out of the slab's list of regions.
void BlockSlab::Drop(RegionHeader* r) {
  if (r->allPrev) r->allPrev->allNext = r->allNext;
  else m_all = r->allNext;
  if (r->allNext) r->allNext->allPrev = r->allPrev;
  --m_regions;
  MemAddExternalBytes(-int64_t(kRegionBytes));
}

void BlockSlab::Unmap(RegionHeader* r) {
  Drop(r);
  plat::UnmapRegion(r, kRegionBytes);
}

BlockSlab::BlockSlab(size_t blockSize) : m_blockSize((blockSize + 7) & ~size_t(7)) {
  static_assert(sizeof(RegionHeader) <= RegionHeader::kHeaderBytes);
  DT_ASSERT_MSG(m_blockSize >= sizeof(void*) && m_blockSize <= kRegionBytes / 16, "slab block size out of range");
  std::lock_guard<std::mutex> guard(g_slabsLock);
  m_nextSlab = g_slabs;
  g_slabs = this;
}

BlockSlab::~BlockSlab() {
  {
    std::lock_guard<std::mutex> guard(g_slabsLock);
    for (BlockSlab** link = &g_slabs; *link; link = &(*link)->m_nextSlab) {
      if (*link == this) {
        *link = m_nextSlab;
        break;
      }
    }
  }
  DT_ASSERT_MSG(m_inUse == 0, "a block slab was destroyed with blocks in use");
  for (RegionHeader* r = m_all; r;) {
    RegionHeader* next = r->allNext;
    MemAddExternalBytes(-int64_t(kRegionBytes));
    plat::UnmapRegion(r, kRegionBytes);
    r = next;
  }
}

bool BlockSlab::Full(const RegionHeader* r) const {
  return !r->freeList && size_t(r->end - r->next) < m_blockSize;
}

BlockSlab::RegionHeader* BlockSlab::NewRegion() {
  if (RegionHeader* spare = m_spare) {
    m_spare = nullptr;
    return spare;
  }
  // A small application never leaves its first region: it is faulted in as
  // it is used. A second region means a large document, whose regions are
  // backed at once.
  void* memory = m_mappedOnce ? TakeRegion() : plat::MapRegion(kRegionBytes, kRegionBytes, false);
  DT_ASSERT_MSG(memory != nullptr, "out of memory: no region for a block slab");
  MemAddExternalBytes(int64_t(kRegionBytes));
  m_mappedOnce = true;
  auto* r = static_cast<RegionHeader*>(memory);
  r->slab = this;
  r->freeList = nullptr;
  r->next = r->FirstBlock();
  r->end = reinterpret_cast<char*>(r) + kRegionBytes;
  r->inUse = 0;
  r->roomPrev = r->roomNext = nullptr;
  r->listed = false;
  r->allPrev = nullptr;
  r->allNext = m_all;
  if (m_all) m_all->allPrev = r;
  m_all = r;
  ++m_regions;
  return r;
}

void BlockSlab::List(RegionHeader* r) {
  r->listed = true;
  r->roomPrev = nullptr;
  r->roomNext = m_withRoom;
  if (m_withRoom) m_withRoom->roomPrev = r;
  m_withRoom = r;
}

void BlockSlab::Unlist(RegionHeader* r) {
  if (!r->listed) return;
  if (r->roomPrev) r->roomPrev->roomNext = r->roomNext;
  else m_withRoom = r->roomNext;
  if (r->roomNext) r->roomNext->roomPrev = r->roomPrev;
  r->listed = false;
  r->roomPrev = r->roomNext = nullptr;
}

// An empty region other than the current one: kept as the spare, or given
// back. The spare starts over, so it carves from its start again.
void BlockSlab::Retire(RegionHeader* r) {
  Unlist(r);
  if (!m_spare) {
    r->freeList = nullptr;
    r->next = r->FirstBlock();
    m_spare = r;
    return;
  }
  Drop(r);
  GiveRegion(r);
}

void* BlockSlab::Alloc() {
#if DT_SLAB_USES_HEAP
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_inUse;
  return MemAllocNoFile(m_blockSize);
#else
  std::lock_guard<std::mutex> guard(m_lock);
  RegionHeader* r = m_current;
  if (!r || Full(r)) {
    r = m_withRoom;
    if (r) Unlist(r);
    else r = NewRegion();
    m_current = r;
    MRV_ASSERT_CONSISTENT(CheckConsistencyLocked());
  }
  void* block;
  if (r->freeList) {
    block = r->freeList;
    r->freeList = *static_cast<void**>(block);
  } else {
    block = r->next;
    r->next += m_blockSize;
  }
  ++r->inUse;
  ++m_inUse;
  return block;
#endif
}

void BlockSlab::Free(void* block) {
  if (!block) return;
#if DT_SLAB_USES_HEAP
  std::lock_guard<std::mutex> guard(m_lock);
  --m_inUse;
  MemFree(block);
#else
  auto* r = reinterpret_cast<RegionHeader*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kRegionBytes - 1));
  DT_ASSERT_MSG(r->slab == this, "a block was freed to a slab that did not hand it out");
  std::lock_guard<std::mutex> guard(m_lock);
  *static_cast<void**>(block) = r->freeList;
  r->freeList = block;
  --r->inUse;
  --m_inUse;
  if (r != m_current) {
    if (r->inUse == 0) {
      Retire(r);
      MRV_ASSERT_CONSISTENT(CheckConsistencyLocked());
    } else if (!r->listed) {
      List(r);
    }
  }
#endif
}

BlockSlab::Counts BlockSlab::GetCounts() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return {m_inUse, m_regions};
}

size_t BlockSlab::AllBytesInUse() {
  size_t bytes = 0;
  std::lock_guard<std::mutex> guard(g_slabsLock);
  for (BlockSlab* s = g_slabs; s; s = s->m_nextSlab)
    bytes += s->GetCounts().blocksInUse * s->m_blockSize;
  return bytes;
}

const char* BlockSlab::CheckConsistency() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return CheckConsistencyLocked();
}

const char* BlockSlab::CheckConsistencyLocked() const {
  if (DT_SLAB_USES_HEAP) return nullptr;  // blocks come from the heap: no regions to check
  size_t total = 0, regions = 0, marked = 0;
  for (RegionHeader* r = m_all; r; r = r->allNext) {
    ++regions;
    marked += r->listed;
    size_t carved = size_t(r->next - r->FirstBlock()) / m_blockSize;
    size_t free = 0;
    for (void* b = r->freeList; b; b = *static_cast<void**>(b)) {
      if (b < static_cast<void*>(r->FirstBlock()) || b >= static_cast<void*>(r->next))
        return "a slab free list holds a block outside its region's carved blocks";
      if (++free > carved) return "a slab region's free list is longer than its carved blocks";
    }
    if (r->inUse != carved - free) return "a slab region's count differs from its carved blocks less its free ones";
    bool room = r->freeList != nullptr;
    if (r->listed != (r != m_current && room)) return "a slab region is listed with room when it has none, or not listed when it has";
    if (r->inUse == 0 && r != m_current && r != m_spare) return "an empty slab region is neither current nor the spare";
    total += r->inUse;
  }
  size_t listed = 0;
  for (RegionHeader* r = m_withRoom; r; r = r->roomNext) {
    if (!r->listed) return "the slab's list of regions with room holds one marked unlisted";
    ++listed;
  }
  if (listed != marked) return "the slab's list of regions with room misses a region marked listed";
  if (regions != m_regions) return "the slab's region count differs from its regions";
  if (total != m_inUse) return "the slab's count differs from the sum of its regions' counts";
  return nullptr;
}
