// The runtime heap.
//
// Layout. A pool block is [chunk pointer][data]; a C-heap block is [0][data],
// one malloc of size + one word. A chunk is one malloc holding a five-word
// header (next unused position, blocks in use, older chunk, newer chunk, pool)
// and then the blocks. Free pool blocks keep their header and link through
// their first data word.
//
// Locking. Pools and chunk lists change only under g_heapLock. In front of it
// each thread keeps a cache of free blocks per class (lists of at most
// kCacheLimit blocks, refilled and drained kCacheBatch at a time); a block in a
// cache is "in use" as far as its pool knows, so the pool counts and the chunk
// give-back rule below only ever see the pool's own frees. Each thread keeps
// its share of the byte counter in its cache record; MemGetUsedBytes adds the
// shares up, so the counter is exact at every moment for the thread that asks.
//
// Invariants (under the lock):
//  1. pool.blocksTotal == number of chunks * pool.blocksPerChunk;
//  2. pool.blocksInUse == sum of chunk.blocksInUse over the pool's chunks;
//  3. every block on a pool free list belongs to a chunk of that pool and is
//     not counted in use;
//  4. a chunk whose count falls to 0 is given back only when the pool's free
//     blocks exceed a third of its blocks in use and more than one chunk's
//     worth of blocks is in use; its blocks are first removed from the free list.
#include "DT_Mem.h"
#include "DT_Fatal.h"

#include "platform/kernel/Kernel.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace {

constexpr size_t kHeaderSize = sizeof(void*);
constexpr int kClassCount = 4;
constexpr size_t kClassSizes[kClassCount] = {16, 32, 64, 128};
constexpr size_t kMaxPoolSize = 128;
// A chunk is about 4 KB: its five-word header and as many blocks as fit.
constexpr size_t kChunkBytes = 4096;
constexpr size_t kChunkHeaderWords = 5;

struct Pool;

struct Chunk {
  char* nextUnused;     // where the next block is carved
  uintptr_t blocksInUse;
  Chunk* older;
  Chunk* newer;
  Pool* pool;
  // the blocks follow
  char* FirstBlock() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(Chunk) == kChunkHeaderWords * sizeof(void*));

struct Pool {
  int classIndex;
  uint32_t classSize;
  uint32_t blockSize;
  uint32_t blocksPerChunk;
  uint32_t blocksInUse;
  uint32_t blocksTotal;
  uint32_t chunkCount;
  Chunk* newest;
  void* freeList;  // user pointers; first word links to the next
};

// The header word of a block given by its user pointer.
inline uintptr_t& HeaderOf(void* p) { return reinterpret_cast<uintptr_t*>(p)[-1]; }
inline void*& NextFree(void* p) { return *reinterpret_cast<void**>(p); }

inline int ClassOf(size_t n) {
  if (n <= 16) return 0;
  return std::bit_width(n - 1) - 4;  // 17..32 -> 1, 33..64 -> 2, 65..128 -> 3
}

// Per-thread cache of free blocks. Owned by the global registry; never freed
// while the process runs so that a stale pointer after MemTerm stays harmless.
constexpr uint32_t kCacheLimit[kClassCount] = {256, 192, 128, 64};
constexpr uint32_t kCacheBatch[kClassCount] = {64, 48, 32, 16};

struct ThreadCache {
  void* lists[kClassCount];
  uint32_t counts[kClassCount];
  // This thread's share of the byte counter. Written only by the owner (load
  // and store, no read-modify-write), read by MemGetUsedBytes under the lock.
  std::atomic<int64_t> bytes;
  bool enabled;
  bool live;
  ThreadCache* nextCache;
};

std::mutex g_heapLock;
Pool g_pools[kClassCount];
int64_t g_usedBytes = 0;  // global share (under the lock)
std::atomic<bool> g_initializing{false};
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_fTerm{false};
ThreadCache* g_caches = nullptr;  // every cache ever made (under the lock)

// A thread that has ended, or that runs after MemTerm, has this sentinel as its
// cache: it takes the locked path.
ThreadCache g_noCache{};
thread_local ThreadCache* t_cache __attribute__((tls_model("initial-exec"))) = nullptr;

[[noreturn]] void OutOfMemory() {
  plat::ShowMessageBox(nullptr,
      "Morvane has run out of memory on this system and can longer continue!\n"
      "The application will now be forced to exit to limit any possible data corruption.",
      "Morvane Error", plat::MbIconError | plat::MbOk | plat::MbTopmost | plat::MbTaskModal);
  ProcessExit(1);
}

inline void CheckNotTerminated(int line) {
  if (g_fTerm.load(std::memory_order_relaxed)) [[unlikely]]
    AssertFailedGeneral(u"!g_fTerm", u"DT_Mem", line);
}

// --- Pools (caller holds the lock) -------------------------------------------

void* PoolAllocLocked(Pool& pool) {
  void* p = pool.freeList;
  Chunk* chunk;
  if (p) {
    pool.freeList = NextFree(p);
    chunk = reinterpret_cast<Chunk*>(HeaderOf(p));
  } else {
    chunk = pool.newest;
    char* end = chunk ? chunk->FirstBlock() + size_t(pool.blocksPerChunk) * pool.blockSize : nullptr;
    if (!chunk || chunk->nextUnused >= end) {
      chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + size_t(pool.blocksPerChunk) * pool.blockSize));
      if (!chunk) OutOfMemory();
      chunk->nextUnused = chunk->FirstBlock();
      chunk->blocksInUse = 0;
      chunk->older = pool.newest;
      chunk->newer = nullptr;
      chunk->pool = &pool;
      if (pool.newest) pool.newest->newer = chunk;
      pool.newest = chunk;
      pool.blocksTotal += pool.blocksPerChunk;
      pool.chunkCount++;
    }
    char* block = chunk->nextUnused;
    chunk->nextUnused += pool.blockSize;
    *reinterpret_cast<uintptr_t*>(block) = reinterpret_cast<uintptr_t>(chunk);
    p = block + kHeaderSize;
  }
  chunk->blocksInUse++;
  pool.blocksInUse++;
  return p;
}

void GiveBackChunkLocked(Pool& pool, Chunk* chunk) {
  if (chunk->older) chunk->older->newer = chunk->newer;
  if (chunk->newer) chunk->newer->older = chunk->older;
  else pool.newest = chunk->older;
  // Remove the chunk's blocks (all of them free) from the free list.
  uintptr_t carved = uintptr_t(chunk->nextUnused - chunk->FirstBlock()) / pool.blockSize;
  void** link = &pool.freeList;
  while (*link && carved) {
    void* p = *link;
    if (HeaderOf(p) == reinterpret_cast<uintptr_t>(chunk)) {
      *link = NextFree(p);
      carved--;
    } else {
      link = &NextFree(p);
    }
  }
  pool.blocksTotal -= pool.blocksPerChunk;
  pool.chunkCount--;
  std::free(chunk);
}

void PoolFreeLocked(void* p) {
  Chunk* chunk = reinterpret_cast<Chunk*>(HeaderOf(p));
  Pool& pool = *chunk->pool;
  NextFree(p) = pool.freeList;
  pool.freeList = p;
  chunk->blocksInUse--;
  pool.blocksInUse--;
  if (chunk->blocksInUse == 0) {
    uint32_t freeBlocks = pool.blocksTotal - pool.blocksInUse;
    if (freeBlocks > pool.blocksInUse / 3 && pool.blocksInUse > pool.blocksPerChunk)
      GiveBackChunkLocked(pool, chunk);
  }
}

// --- Thread caches -------------------------------------------------------------

void FlushCacheLocked(ThreadCache* c) {
  for (int k = 0; k < kClassCount; ++k) {
    void* p = c->lists[k];
    while (p) {
      void* next = NextFree(p);
      PoolFreeLocked(p);
      p = next;
    }
    c->lists[k] = nullptr;
    c->counts[k] = 0;
  }
}

void ThreadCacheExit(void* value) {
  auto* c = static_cast<ThreadCache*>(value);
  if (c && c != &g_noCache) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    if (!g_fTerm.load(std::memory_order_relaxed)) FlushCacheLocked(c);
    g_usedBytes += c->bytes.load(std::memory_order_relaxed);
    c->bytes.store(0, std::memory_order_relaxed);
    c->live = false;
  }
  t_cache = &g_noCache;
}

plat::TlsSlot& CacheSlot() {
  // Its destructor runs when a thread that made a cache ends.
  static plat::TlsSlot slot(&ThreadCacheExit);
  return slot;
}

// Makes the calling thread's cache (caller does not hold the lock).
ThreadCache* MakeThreadCache() {
  plat::TlsSlot& slot = CacheSlot();
  std::lock_guard<std::mutex> lock(g_heapLock);
  // Reuse a record of a thread that has ended.
  ThreadCache* c = g_caches;
  while (c && c->live) c = c->nextCache;
  if (!c) {
    c = static_cast<ThreadCache*>(std::calloc(1, sizeof(ThreadCache)));
    if (!c) OutOfMemory();
    new (&c->bytes) std::atomic<int64_t>(0);
    c->nextCache = g_caches;
    g_caches = c;
  }
  c->enabled = true;
  c->live = true;
  t_cache = c;
  slot.Set(c);
  return c;
}

inline void AddBytes(ThreadCache* c, int64_t delta) {
  c->bytes.store(c->bytes.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// The locked paths (no cache, or cache empty or full).
void* SlowAlloc(size_t size, int line) {
  CheckNotTerminated(line);
  if (!g_initialized.load(std::memory_order_acquire)) MemInit();
  ThreadCache* c = t_cache;
  if (!c) c = MakeThreadCache();
  if (size > kMaxPoolSize) {
    void* raw = std::malloc(size + kHeaderSize);
    if (!raw) OutOfMemory();
    *static_cast<uintptr_t*>(raw) = 0;
    int64_t bytes = int64_t(malloc_usable_size(raw));
    if (c == &g_noCache) {
      std::lock_guard<std::mutex> lock(g_heapLock);
      g_usedBytes += bytes;
    } else {
      AddBytes(c, bytes);
    }
    return static_cast<char*>(raw) + kHeaderSize;
  }
  int k = ClassOf(size);
  Pool& pool = g_pools[k];
  std::lock_guard<std::mutex> lock(g_heapLock);
  void* p = PoolAllocLocked(pool);
  if (c == &g_noCache || !c->enabled) {
    g_usedBytes += pool.classSize;
    return p;
  }
  // Refill the cache with one batch.
  for (uint32_t i = 1; i < kCacheBatch[k]; ++i) {
    void* q = PoolAllocLocked(pool);
    NextFree(q) = c->lists[k];
    c->lists[k] = q;
    c->counts[k]++;
  }
  AddBytes(c, pool.classSize);
  return p;
}

void SlowFreePool(ThreadCache* c, void* p) {
  Chunk* chunk = reinterpret_cast<Chunk*>(HeaderOf(p));
  int k = chunk->pool->classIndex;
  std::lock_guard<std::mutex> lock(g_heapLock);
  if (c == &g_noCache || !c->enabled) {
    g_usedBytes -= chunk->pool->classSize;
    PoolFreeLocked(p);
    return;
  }
  // The cache is full: this block and one batch go back to the pool.
  AddBytes(c, -int64_t(chunk->pool->classSize));
  PoolFreeLocked(p);
  for (uint32_t i = 0; i < kCacheBatch[k] && c->lists[k]; ++i) {
    void* q = c->lists[k];
    c->lists[k] = NextFree(q);
    c->counts[k]--;
    PoolFreeLocked(q);
  }
}

void FreeLarge(ThreadCache* c, void* p) {
  void* raw = static_cast<char*>(p) - kHeaderSize;
  int64_t bytes = int64_t(malloc_usable_size(raw));
  if (!c || c == &g_noCache) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    g_usedBytes -= bytes;
  } else {
    AddBytes(c, -bytes);
  }
  std::free(raw);
}

inline size_t UsableSize(void* p) {
  uintptr_t h = HeaderOf(p);
  if (h == 0) return malloc_usable_size(static_cast<char*>(p) - kHeaderSize) - kHeaderSize;
  return reinterpret_cast<Chunk*>(h)->pool->classSize;
}

}  // namespace

// --- Public entries -------------------------------------------------------------

void MemInit() {
  if (g_initialized.load(std::memory_order_acquire) || g_initializing.load()) return;
  g_initializing = true;
  std::lock_guard<std::mutex> lock(g_heapLock);
  g_usedBytes = 0;
  for (int k = 0; k < kClassCount; ++k) {
    Pool& pool = g_pools[k];
    pool = Pool{};
    pool.classIndex = k;
    pool.classSize = uint32_t(kClassSizes[k]);
    pool.blockSize = uint32_t(kClassSizes[k] + kHeaderSize);
    pool.blocksPerChunk = uint32_t((kChunkBytes - sizeof(Chunk)) / pool.blockSize);
  }
  g_initialized.store(true, std::memory_order_release);
  g_initializing = false;
}

void* MemAlloc(size_t size, const char* /*file*/, int /*line*/) {
  ThreadCache* c = t_cache;
  if (c && size <= kMaxPoolSize && !g_fTerm.load(std::memory_order_relaxed)) [[likely]] {
    int k = ClassOf(size);
    void* p = c->lists[k];
    if (p) {
      c->lists[k] = NextFree(p);
      c->counts[k]--;
      AddBytes(c, int64_t(kClassSizes[k]));
      return p;
    }
  }
  return SlowAlloc(size, 796);
}

void* MemAllocNoFile(size_t size) { return MemAlloc(size, "<unknown file>", 0); }

void* MemCalloc(size_t count, size_t size, const char* file, int line) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) OutOfMemory();
  void* p = MemAlloc(total, file, line);
  std::memset(p, 0, total);
  return p;
}

void MemFree(void* p) {
  CheckNotTerminated(1125);
  if (!p) return;
  ThreadCache* c = t_cache;
  uintptr_t h = HeaderOf(p);
  if (h == 0) {
    FreeLarge(c, p);
    return;
  }
  if (c && c != &g_noCache && c->enabled) [[likely]] {
    int k = reinterpret_cast<Chunk*>(h)->pool->classIndex;
    if (c->counts[k] < kCacheLimit[k]) {
      NextFree(p) = c->lists[k];
      c->lists[k] = p;
      c->counts[k]++;
      AddBytes(c, -int64_t(kClassSizes[k]));
      return;
    }
  }
  if (!c) c = MakeThreadCache();
  SlowFreePool(c, p);
}

void* MemRealloc(void* p, size_t size, const char* file, int line) {
  CheckNotTerminated(908);
  if (!p) return MemAlloc(size, file, line);
  uintptr_t h = HeaderOf(p);
  if (h != 0) {
    if (size <= kMaxPoolSize && reinterpret_cast<Chunk*>(h)->pool->classIndex == ClassOf(size)) return p;
  } else if (size > kMaxPoolSize) {
    // Both in the C heap: resize there and move the counter by the difference.
    void* raw = static_cast<char*>(p) - kHeaderSize;
    int64_t before = int64_t(malloc_usable_size(raw));
    void* moved = std::realloc(raw, size + kHeaderSize);
    if (!moved) OutOfMemory();
    int64_t delta = int64_t(malloc_usable_size(moved)) - before;
    ThreadCache* c = t_cache;
    if (!c || c == &g_noCache) {
      std::lock_guard<std::mutex> lock(g_heapLock);
      g_usedBytes += delta;
    } else {
      AddBytes(c, delta);
    }
    return static_cast<char*>(moved) + kHeaderSize;
  }
  // Across classes: a new block, the common part copied, the old one given back.
  void* q = MemAlloc(size, file, line);
  size_t keep = UsableSize(p);
  std::memcpy(q, p, keep < size ? keep : size);
  MemFree(p);
  return q;
}

void* MemReallocNoFile(void* p, size_t size) { return MemRealloc(p, size, "<unknown file>", 0); }

size_t MemGetUsedBytes() {
  std::lock_guard<std::mutex> lock(g_heapLock);
  int64_t total = g_usedBytes;
  for (ThreadCache* c = g_caches; c; c = c->nextCache) total += c->bytes.load(std::memory_order_relaxed);
  return total < 0 ? 0 : size_t(total);
}

void MemTerm() {
  std::lock_guard<std::mutex> lock(g_heapLock);
  if (g_fTerm.load()) return;
  // Cached blocks live in the chunks freed below: forget them.
  for (ThreadCache* c = g_caches; c; c = c->nextCache) {
    for (int k = 0; k < kClassCount; ++k) {
      c->lists[k] = nullptr;
      c->counts[k] = 0;
    }
    c->enabled = false;
  }
  for (Pool& pool : g_pools) {
    Chunk* chunk = pool.newest;
    while (chunk) {
      Chunk* older = chunk->older;
      std::free(chunk);
      chunk = older;
    }
    pool.newest = nullptr;
    pool.freeList = nullptr;
    pool.blocksInUse = pool.blocksTotal = pool.chunkCount = 0;
  }
  g_fTerm.store(true);
}

bool MemGetPoolInfo(int index, MemPoolInfo& out) {
  if (index < 0 || index >= kClassCount) return false;
  if (!g_initialized.load(std::memory_order_acquire)) MemInit();
  std::lock_guard<std::mutex> lock(g_heapLock);
  const Pool& pool = g_pools[index];
  out = MemPoolInfo{pool.classSize, pool.blockSize, pool.blocksPerChunk, pool.blocksInUse, pool.blocksTotal,
                    pool.chunkCount};
  return true;
}

void MemFlushThreadCache() {
  ThreadCache* c = t_cache;
  if (!c || c == &g_noCache) return;
  std::lock_guard<std::mutex> lock(g_heapLock);
  if (!g_fTerm.load()) FlushCacheLocked(c);
}

void MemSetThreadCaching(bool on) {
  ThreadCache* c = t_cache;
  if (!c) c = MakeThreadCache();
  if (c == &g_noCache) return;
  if (!on) MemFlushThreadCache();
  std::lock_guard<std::mutex> lock(g_heapLock);
  c->enabled = on;
}
