// The runtime heap.
//
// Layout. A pool block is [chunk pointer][data]; a C-heap block is [0][data],
// one malloc of size + one word. A chunk is one malloc holding a five-word
// header (next unused position, blocks in use, older chunk, newer chunk, pool)
// and then the blocks. Free pool blocks keep their header and link through
// their first two data words (next, previous): the pool's free list is doubly
// linked so that a chunk given back takes its blocks off the list one by one,
// without walking the list.
//
// Locking. Pools and chunk lists change only under g_heapLock. In front of it
// each thread keeps a cache of free blocks per class (lists of at most
// kCacheLimit blocks, refilled and drained kCacheBatch at a time), and between
// the thread caches and the pools a small transfer stack per class holds whole
// batches, so that a thread that frees what another allocates moves a batch in
// one step under a short lock. A block in a cache or a transfer batch is "in
// use" as far as its pool knows, so the pool counts and the chunk give-back
// rule below only ever see the pool's own frees.
//
// The byte counter. The fast paths touch nothing but the cache's list and
// count: each cache records how many blocks of each class it took from the
// pools and transfer stacks (net of what it gave back) and the bytes of its
// large blocks; the thread's share is sum(class size * (net taken - cached)) +
// large bytes. Whenever a share moves on a slow path (a batch taken or given
// back, a large block, a flush) the cache folds it into a running total, so
// MemGetUsedBytes reads that total and the asking thread's own unfolded part
// and walks no list and takes no lock. The counter is exact at every moment
// for the thread that asks; another live thread's blocks handed out from or
// freed into its cache since its last slow path (at most its cache limits)
// show once it next folds, or when it ends.
//
// Invariants (under the lock):
//  1. pool.blocksTotal == number of chunks * pool.blocksPerChunk;
//  2. pool.blocksInUse == sum of chunk.blocksInUse over the pool's chunks;
//  3. every block on a pool free list belongs to a chunk of that pool and is
//     not counted in use;
//  4. a chunk whose count falls to 0 is given back only when the pool's free
//     blocks exceed a third of its blocks in use and more than one chunk's
//     worth of blocks is in use; its blocks are first removed from the free list.
#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"

#include "platform/kernel/Kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace {

constexpr size_t kHeaderSize = sizeof(void*);
constexpr int kClassCount = 8;
constexpr size_t kClassSizes[kClassCount] = {16, 32, 48, 64, 80, 96, 112, 128};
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

// Aligned to a cache line: pools do not share lines, and the class index of a
// block is found from its pool's address with a shift.
struct alignas(64) Pool {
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
inline void*& NextFree(void* p) { return reinterpret_cast<void**>(p)[0]; }
inline void*& PrevFree(void* p) { return reinterpret_cast<void**>(p)[1]; }

// The pool's free list: last freed first.
inline void PushFree(Pool& pool, void* p) {
  NextFree(p) = pool.freeList;
  PrevFree(p) = nullptr;
  if (pool.freeList) PrevFree(pool.freeList) = p;
  pool.freeList = p;
}
inline void* PopFree(Pool& pool) {
  void* p = pool.freeList;
  if (p) {
    pool.freeList = NextFree(p);
    if (pool.freeList) PrevFree(pool.freeList) = nullptr;
  }
  return p;
}
inline void UnlinkFree(Pool& pool, void* p) {
  void* next = NextFree(p);
  void* prev = PrevFree(p);
  if (prev) NextFree(prev) = next;
  else pool.freeList = next;
  if (next) PrevFree(next) = prev;
}

// The size class of a request of at most 128 bytes: one class per 16-byte
// step, so a block wastes less than 16 bytes (0..16 -> 0, 17..32 -> 1, ...,
// 113..128 -> 7).
inline int ClassOf(size_t n) { return n <= 16 ? 0 : int((n - 1) >> 4); }

// Per-thread cache of free blocks. Records are never freed while the process
// runs (a record of an ended thread is reused), so a stale pointer stays
// harmless.
constexpr uint32_t kCacheLimit[kClassCount] = {256, 192, 160, 128, 96, 80, 64, 64};
constexpr uint32_t kCacheBatch[kClassCount] = {64, 48, 40, 32, 24, 20, 16, 16};

struct ThreadCache {
  // Fields read by other threads (MemGetUsedBytes) are atomics written only by
  // the owner with plain loads and stores.
  void* lists[kClassCount];
  std::atomic<uint32_t> counts[kClassCount];
  uint32_t limits[kClassCount];  // 0 sends every free to the slow path
  std::atomic<int64_t> netTaken[kClassCount];
  std::atomic<int64_t> largeBytes;
  int64_t folded;  // the share last added to g_foldedBytes (owner only)
  bool enabled;
  bool live;
  ThreadCache* nextCache;
};

// A batch of free blocks linked through their first data word.
struct Batch {
  void* head;
  uint32_t count;
};
constexpr int kTransferSlots = 32;
struct TransferStack {
  std::mutex lock;
  Batch batches[kTransferSlots];
  int count = 0;
};
TransferStack g_transfer[kClassCount];

std::mutex g_heapLock;
Pool g_pools[kClassCount];
std::atomic<int64_t> g_usedBytes{0};  // bytes of ended threads and of cacheless calls (written under the lock)
std::atomic<int64_t> g_foldedBytes{0};  // the folded shares of the live caches
std::atomic<bool> g_initializing{false};
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_fTerm{false};
ThreadCache* g_caches = nullptr;  // every record ever made (under the lock)

// Sentinels with empty lists and zero limits, so the fast paths fall through
// to the slow ones: a thread that has no cache yet, and one that has ended.
ThreadCache g_noCacheYet{};
ThreadCache g_threadEnded{};
thread_local ThreadCache* t_cache __attribute__((tls_model("initial-exec"))) = &g_noCacheYet;

inline bool IsSentinel(const ThreadCache* c) { return c == &g_noCacheYet || c == &g_threadEnded; }

inline void Bump(std::atomic<uint32_t>& v, int delta) {
  v.store(uint32_t(int(v.load(std::memory_order_relaxed)) + delta), std::memory_order_relaxed);
}
inline void Bump(std::atomic<int64_t>& v, int64_t delta) {
  v.store(v.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// The thread's share of the byte counter.
int64_t CacheBytes(const ThreadCache* c) {
  int64_t total = c->largeBytes.load(std::memory_order_relaxed);
  for (int k = 0; k < kClassCount; ++k)
    total += int64_t(kClassSizes[k]) *
             (c->netTaken[k].load(std::memory_order_relaxed) - int64_t(c->counts[k].load(std::memory_order_relaxed)));
  return total;
}

// Brings the cache's share in the running total up to date (its owner only).
inline void Fold(ThreadCache* c) {
  const int64_t now = CacheBytes(c);
  g_foldedBytes.fetch_add(now - c->folded, std::memory_order_relaxed);
  c->folded = now;
}

[[noreturn]] void OutOfMemory() {
  plat::ShowMessageBox(nullptr,
      "Morvane has run out of memory on this system and can longer continue!\n"
      "The application will now be forced to exit to limit any possible data corruption.",
      "Morvane Error", plat::MbIconError | plat::MbOk | plat::MbTopmost | plat::MbTaskModal);
  ProcessExit(1);
}

[[noreturn, gnu::noinline, gnu::cold]] void UsedAfterTerm(int line) {
  AssertFailedGeneral(u"!g_fTerm", u"DT_Mem", line);
}

inline void CheckNotTerminated(int line) {
  if (g_fTerm.load(std::memory_order_relaxed)) [[unlikely]]
    UsedAfterTerm(line);
}

// --- Pools (caller holds the lock) -------------------------------------------

void* PoolAllocLocked(Pool& pool) {
  void* p = PopFree(pool);
  Chunk* chunk;
  if (p) {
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
  // Take the chunk's carved blocks (all of them free) off the free list.
  for (char* block = chunk->FirstBlock(); block < chunk->nextUnused; block += pool.blockSize)
    UnlinkFree(pool, block + kHeaderSize);
  pool.blocksTotal -= pool.blocksPerChunk;
  pool.chunkCount--;
  std::free(chunk);
}

void PoolFreeLocked(void* p) {
  Chunk* chunk = reinterpret_cast<Chunk*>(HeaderOf(p));
  Pool& pool = *chunk->pool;
  PushFree(pool, p);
  chunk->blocksInUse--;
  pool.blocksInUse--;
  if (chunk->blocksInUse == 0) {
    uint32_t freeBlocks = pool.blocksTotal - pool.blocksInUse;
    if (freeBlocks > pool.blocksInUse / 3 && pool.blocksInUse > pool.blocksPerChunk)
      GiveBackChunkLocked(pool, chunk);
  }
}

// --- Thread caches -------------------------------------------------------------

// Gives every cached block of c back to its pool (caller holds the lock).
void FlushCacheLocked(ThreadCache* c) {
  for (int k = 0; k < kClassCount; ++k) {
    void* p = c->lists[k];
    while (p) {
      void* next = NextFree(p);
      PoolFreeLocked(p);
      p = next;
    }
    Bump(c->netTaken[k], -int64_t(c->counts[k].load(std::memory_order_relaxed)));
    c->lists[k] = nullptr;
    c->counts[k].store(0, std::memory_order_relaxed);
  }
  Fold(c);
}

// Folds a record's share into the global counter and empties it (under the lock).
void RetireCacheLocked(ThreadCache* c) {
  Fold(c);
  g_foldedBytes.fetch_sub(c->folded, std::memory_order_relaxed);
  g_usedBytes += c->folded;
  for (int k = 0; k < kClassCount; ++k) c->netTaken[k].store(0, std::memory_order_relaxed);
  c->largeBytes.store(0, std::memory_order_relaxed);
  c->folded = 0;
}

void ThreadCacheExit(void* value) {
  auto* c = static_cast<ThreadCache*>(value);
  if (c && !IsSentinel(c)) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    if (!g_fTerm.load(std::memory_order_relaxed)) FlushCacheLocked(c);
    RetireCacheLocked(c);
    c->live = false;
  }
  t_cache = &g_threadEnded;
}

plat::TlsSlot& CacheSlot() {
  // Its destructor runs when a thread that made a cache ends.
  static plat::TlsSlot slot(&ThreadCacheExit);
  return slot;
}

// The calling thread's cache, made on first use; a sentinel once the thread's
// cache has been retired (caller does not hold the lock).
[[gnu::noinline]] ThreadCache* CacheForSlowPath() {
  ThreadCache* c = t_cache;
  if (c != &g_noCacheYet) return c;
  plat::TlsSlot& slot = CacheSlot();
  std::lock_guard<std::mutex> lock(g_heapLock);
  // Reuse the record of a thread that has ended.
  c = g_caches;
  while (c && c->live) c = c->nextCache;
  if (!c) {
    void* memory = std::calloc(1, sizeof(ThreadCache));
    if (!memory) OutOfMemory();
    c = new (memory) ThreadCache{};
    c->nextCache = g_caches;
    g_caches = c;
  }
  bool caching = !g_fTerm.load(std::memory_order_relaxed);
  for (int k = 0; k < kClassCount; ++k) c->limits[k] = caching ? kCacheLimit[k] : 0;
  c->enabled = caching;
  c->live = true;
  t_cache = c;
  slot.Set(c);
  return c;
}

void* AllocLarge(ThreadCache* c, size_t size) {
  void* raw = std::malloc(size + kHeaderSize);
  if (!raw) OutOfMemory();
  *static_cast<uintptr_t*>(raw) = 0;
  int64_t bytes = int64_t(malloc_usable_size(raw));
  if (IsSentinel(c)) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    g_usedBytes += bytes;
  } else {
    Bump(c->largeBytes, bytes);
    Fold(c);
  }
  return static_cast<char*>(raw) + kHeaderSize;
}

[[gnu::noinline]] void FreeLarge(ThreadCache* c, void* p) {
  void* raw = static_cast<char*>(p) - kHeaderSize;
  int64_t bytes = int64_t(malloc_usable_size(raw));
  if (IsSentinel(c)) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    g_usedBytes -= bytes;
  } else {
    Bump(c->largeBytes, -bytes);
    Fold(c);
  }
  std::free(raw);
}

// The cache of the request's class is empty (or the thread has none yet).
[[gnu::noinline]] void* SlowAlloc(size_t size) {
  CheckNotTerminated(796);
  if (!g_initialized.load(std::memory_order_acquire)) MemInit();
  ThreadCache* c = CacheForSlowPath();
  if (size > kMaxPoolSize) return AllocLarge(c, size);
  int k = ClassOf(size);
  Pool& pool = g_pools[k];
  if (IsSentinel(c) || !c->enabled) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    g_usedBytes += pool.classSize;
    return PoolAllocLocked(pool);
  }
  // Refill: a batch another thread gave up, else one carved from the pool.
  Batch batch{nullptr, 0};
  {
    TransferStack& t = g_transfer[k];
    std::lock_guard<std::mutex> lock(t.lock);
    if (t.count > 0) batch = t.batches[--t.count];
  }
  if (!batch.head) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    for (uint32_t i = 0; i < kCacheBatch[k]; ++i) {
      void* q = PoolAllocLocked(pool);
      NextFree(q) = batch.head;
      batch.head = q;
    }
    batch.count = kCacheBatch[k];
  }
  // The cache may still hold blocks when it was made just now.
  void* tail = batch.head;
  while (NextFree(tail)) tail = NextFree(tail);
  NextFree(tail) = c->lists[k];
  Bump(c->netTaken[k], int64_t(batch.count));
  void* p = batch.head;
  c->lists[k] = NextFree(p);
  Bump(c->counts[k], int(batch.count) - 1);
  Fold(c);
  return p;
}

// The cache of the block's class is full (or caching is off): p joins the
// cache and one batch leaves it, to the transfer stack when that has room,
// else to the pool.
[[gnu::noinline]] void SlowFreePool(ThreadCache* c, void* p) {
  Chunk* chunk = reinterpret_cast<Chunk*>(HeaderOf(p));
  int k = int(chunk->pool - g_pools);
  if (IsSentinel(c) || !c->enabled) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    g_usedBytes -= chunk->pool->classSize;
    PoolFreeLocked(p);
    return;
  }
  Batch batch{p, 1};
  void* tail = p;
  while (batch.count < kCacheBatch[k] && c->lists[k]) {
    void* q = c->lists[k];
    c->lists[k] = NextFree(q);
    Bump(c->counts[k], -1);
    NextFree(tail) = q;
    tail = q;
    batch.count++;
  }
  NextFree(tail) = nullptr;
  Bump(c->netTaken[k], -int64_t(batch.count));
  Fold(c);
  {
    TransferStack& t = g_transfer[k];
    std::lock_guard<std::mutex> lock(t.lock);
    if (t.count < kTransferSlots) {
      t.batches[t.count++] = batch;
      return;
    }
  }
  std::lock_guard<std::mutex> lock(g_heapLock);
  for (void* q = batch.head; q;) {
    void* next = NextFree(q);
    PoolFreeLocked(q);
    q = next;
  }
}

// Gives every transfer batch back to the pools.
void FlushTransfer() {
  for (int k = 0; k < kClassCount; ++k) {
    TransferStack& t = g_transfer[k];
    std::lock_guard<std::mutex> tl(t.lock);
    std::lock_guard<std::mutex> lock(g_heapLock);
    while (t.count > 0) {
      for (void* q = t.batches[--t.count].head; q;) {
        void* next = NextFree(q);
        PoolFreeLocked(q);
        q = next;
      }
    }
  }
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

// The fast paths touch only the calling thread's cache. After MemTerm every
// cache is empty with zero limits, so they fall through to the slow paths,
// which end the process.
void* MemAlloc(size_t size, const char* /*file*/, int /*line*/) {
  if (size <= kMaxPoolSize) [[likely]] {
    ThreadCache* c = t_cache;
    int k = ClassOf(size);
    if (void* p = c->lists[k]) [[likely]] {
      c->lists[k] = NextFree(p);
      Bump(c->counts[k], -1);
      return p;
    }
  }
  return SlowAlloc(size);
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
  uintptr_t h = HeaderOf(p);
  if (h == 0) return FreeLarge(CacheForSlowPath(), p);
  ThreadCache* c = t_cache;
  int k = int(reinterpret_cast<Chunk*>(h)->pool - g_pools);
  uint32_t n = c->counts[k].load(std::memory_order_relaxed);
  if (n < c->limits[k]) [[likely]] {
    NextFree(p) = c->lists[k];
    c->lists[k] = p;
    c->counts[k].store(n + 1, std::memory_order_relaxed);
    return;
  }
  return SlowFreePool(CacheForSlowPath(), p);
}

size_t MemBlockSize(const void* p) {
  void* block = const_cast<void*>(p);
  uintptr_t h = HeaderOf(block);
  if (h == 0) return malloc_usable_size(static_cast<char*>(block) - kHeaderSize) - kHeaderSize;
  return reinterpret_cast<Chunk*>(h)->pool->classSize;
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
    ThreadCache* c = CacheForSlowPath();
    if (IsSentinel(c)) {
      std::lock_guard<std::mutex> lock(g_heapLock);
      g_usedBytes += delta;
    } else {
      Bump(c->largeBytes, delta);
      Fold(c);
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

namespace {
std::atomic<int64_t> g_externalBytes{0};  // reported by other allocators
}  // namespace

void MemAddExternalBytes(int64_t delta) { g_externalBytes.fetch_add(delta, std::memory_order_relaxed); }

size_t MemGetUsedBytes() {
  int64_t total = g_usedBytes.load(std::memory_order_relaxed) + g_externalBytes.load(std::memory_order_relaxed) +
                  g_foldedBytes.load(std::memory_order_relaxed);
  // The asking thread's blocks since its last fold.
  const ThreadCache* c = t_cache;
  if (!IsSentinel(c))
    total += CacheBytes(c) - c->folded;
  return total < 0 ? 0 : size_t(total);
}

void MemTerm() {
  std::lock_guard<std::mutex> lock(g_heapLock);
  if (g_fTerm.load()) return;
  // Cached blocks live in the chunks freed below: forget them, and close every
  // cache so that later calls reach the slow paths and their fatal check.
  for (ThreadCache* c = g_caches; c; c = c->nextCache) {
    for (int k = 0; k < kClassCount; ++k) {
      c->lists[k] = nullptr;
      c->counts[k].store(0, std::memory_order_relaxed);
      c->limits[k] = 0;
    }
    c->enabled = false;
  }
  for (TransferStack& t : g_transfer) t.count = 0;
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
  if (g_fTerm.load()) return;
  ThreadCache* c = t_cache;
  if (!IsSentinel(c)) {
    std::lock_guard<std::mutex> lock(g_heapLock);
    FlushCacheLocked(c);
  }
  FlushTransfer();
}

void MemSetThreadCaching(bool on) {
  if (g_fTerm.load()) return;
  ThreadCache* c = CacheForSlowPath();
  if (IsSentinel(c)) return;
  if (!on) MemFlushThreadCache();
  std::lock_guard<std::mutex> lock(g_heapLock);
  c->enabled = on;
  for (int k = 0; k < kClassCount; ++k) c->limits[k] = on ? kCacheLimit[k] : 0;
}
