// Blocks of one size in large aligned regions: the rules are in the header.
#include "repository/DT_BlockSlab.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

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

// A thread's run of one slab: blocks [next, end) taken and not handed out.
struct BlockSlab::ThreadRun {
  char* next;
  char* end;
};

namespace {
// Every slab of the process, for AllBytesInUse.
std::mutex g_slabsLock;
BlockSlab* g_slabs = nullptr;

// The slabs with thread runs, by their index in each thread's table; an
// entry is written once, under g_slabsLock, before the count is raised.
constexpr int kMaxRunSlabs = 32;
BlockSlab* g_runSlabs[kMaxRunSlabs];
std::atomic<int> g_runSlabCount{0};
// The thread's table of runs, made by its first run (a word of static TLS:
// the runtime is also loaded as a shared library, where static TLS is
// scarce). A thread that has ended holds g_endedRuns, whose runs are all
// empty: what it still asks for is handed out under the lock.
thread_local BlockSlab::ThreadRun* t_runs __attribute__((tls_model("initial-exec"))) = nullptr;
BlockSlab::ThreadRun g_endedRuns[kMaxRunSlabs];
// Gives the thread's runs back when it ends; armed with its table.
struct RunsGiver {
  bool armed = false;
  ~RunsGiver() {
    if (!armed) return;
    BlockSlab::GiveBackThreadRuns();
    std::free(t_runs);
    t_runs = g_endedRuns;
  }
};
thread_local RunsGiver t_runsGiver;

// The regions given back and kept, linked through their first word.
std::mutex g_keptLock;
void* g_kept = nullptr;
size_t g_keptCount = 0;
// The buffer region kept for the next parse (TakeBufferRegion), and its size.
void* g_keptBuffer = nullptr;
size_t g_keptBufferBytes = 0;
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

void* BlockSlab::TakeBufferRegion(size_t size) {
  void* stale = nullptr;
  size_t staleBytes = 0;
  {
    std::lock_guard<std::mutex> guard(g_keptLock);
    if (g_keptBuffer && g_keptBufferBytes == size) {
      void* r = g_keptBuffer;
      g_keptBuffer = nullptr;
      g_keptBufferBytes = 0;
      return r;
    }
    std::swap(stale, g_keptBuffer);
    std::swap(staleBytes, g_keptBufferBytes);
  }
  if (stale) plat::UnmapRegion(stale, staleBytes);
  return plat::MapRegionBackedOnTouch(size, plat::kHugePageBytes);
}

void BlockSlab::GiveBufferRegion(void* region, size_t size) {
  if (size <= kKeptRegionBytes) {
    std::lock_guard<std::mutex> guard(g_keptLock);
    std::swap(region, g_keptBuffer);
    std::swap(size, g_keptBufferBytes);
  }
  if (region) plat::UnmapRegion(region, size);
}

size_t BlockSlab::KeptBufferBytes() {
  std::lock_guard<std::mutex> guard(g_keptLock);
  return g_keptBufferBytes;
}

void BlockSlab::GiveBackThreadRuns() {
  ThreadRun* runs = t_runs;
  if (!runs || runs == g_endedRuns) return;
  int slabs = g_runSlabCount.load(std::memory_order_acquire);
  for (int i = 0; i < slabs; ++i) {
    ThreadRun& run = runs[i];
    BlockSlab* slab = g_runSlabs[i];
    while (run.next != run.end) {
      char* block = run.next;
      run.next += slab->m_blockSize;
      slab->Free(block);
    }
  }
}

size_t BlockSlab::GiveBackUnused() {
  GiveBackThreadRuns();
  size_t given = 0;
  {
    std::lock_guard<std::mutex> guard(g_slabsLock);
    for (BlockSlab* s = g_slabs; s; s = s->m_nextSlab) given += s->GiveBackEmptyRegions();
  }
  void* kept;
  void* buffer;
  size_t bufferBytes;
  {
    std::lock_guard<std::mutex> guard(g_keptLock);
    kept = g_kept;
    g_kept = nullptr;
    g_keptCount = 0;
    buffer = g_keptBuffer;
    bufferBytes = g_keptBufferBytes;
    g_keptBuffer = nullptr;
    g_keptBufferBytes = 0;
  }
  if (buffer) {
    plat::UnmapRegion(buffer, bufferBytes);
    ++given;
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

BlockSlab::BlockSlab(size_t blockSize, bool threadRuns) : m_blockSize((blockSize + 7) & ~size_t(7)) {
  static_assert(sizeof(RegionHeader) <= RegionHeader::kHeaderBytes);
  DT_ASSERT_MSG(m_blockSize >= sizeof(void*) && m_blockSize <= kRegionBytes / 16, "slab block size out of range");
  std::lock_guard<std::mutex> guard(g_slabsLock);
  m_nextSlab = g_slabs;
  g_slabs = this;
  if (threadRuns && !DT_SLAB_USES_HEAP) {
    int index = g_runSlabCount.load(std::memory_order_relaxed);
    DT_ASSERT_MSG(index < kMaxRunSlabs, "too many slabs with thread runs");
    g_runSlabs[index] = this;
    m_runIndex = index;
    g_runSlabCount.store(index + 1, std::memory_order_release);
  }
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
  DT_ASSERT_MSG(m_runIndex < 0, "a slab with thread runs is never destroyed");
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
  if (m_runIndex >= 0) {
    ThreadRun* runs = t_runs;
    if (!runs) [[unlikely]] return AllocToRun();
    ThreadRun& run = runs[m_runIndex];
    if (run.next != run.end) {
      void* block = run.next;
      run.next += m_blockSize;
      // A run's blocks are fresh memory: the block after the next is asked
      // for ahead (both lines of a node), so that it is at hand when made.
      __builtin_prefetch(run.next + m_blockSize, 1);
      __builtin_prefetch(run.next + m_blockSize + 64, 1);
      return block;
    }
    return AllocToRun();
  }
  std::lock_guard<std::mutex> guard(m_lock);
  RegionHeader* r = CurrentWithRoom();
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

BlockSlab::RegionHeader* BlockSlab::CurrentWithRoom() {
  RegionHeader* r = m_current;
  if (!r || Full(r)) {
    r = m_withRoom;
    if (r) Unlist(r);
    else r = NewRegion();
    m_current = r;
    MRV_ASSERT_CONSISTENT(CheckConsistencyLocked());
  }
  return r;
}

// The calling thread's run is empty: a freed block when the current region
// has one, else a new run carved from it (a single block for a thread that
// has ended).
void* BlockSlab::AllocToRun() {
  ThreadRun* runs = t_runs;
  if (!runs) {
    runs = static_cast<ThreadRun*>(std::calloc(kMaxRunSlabs, sizeof(ThreadRun)));
    DT_ASSERT_MSG(runs != nullptr, "out of memory: no table of slab runs");
    t_runs = runs;
    t_runsGiver.armed = true;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  RegionHeader* r = CurrentWithRoom();
  if (void* block = r->freeList) {
    r->freeList = *static_cast<void**>(block);
    ++r->inUse;
    ++m_inUse;
    return block;
  }
  size_t blocks = runs == g_endedRuns ? 1 : std::min(kRunBlocks, size_t(r->end - r->next) / m_blockSize);
  ThreadRun& run = runs[m_runIndex];
  char* first = r->next;
  r->next += blocks * m_blockSize;
  r->inUse += blocks;
  m_inUse += blocks;
  if (runs != g_endedRuns) {
    run.next = first + m_blockSize;
    run.end = first + blocks * m_blockSize;
  }
  return first;
}

size_t BlockSlab::CallersRunBlocks() const {
  if (m_runIndex < 0 || !t_runs) return 0;
  const ThreadRun& run = t_runs[m_runIndex];
  return size_t(run.end - run.next) / m_blockSize;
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
  return {m_inUse - CallersRunBlocks(), m_regions};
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
