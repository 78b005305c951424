// The runtime heap: every allocation of the runtime, the studio and the XML
// parser comes from here.
//
// Requests of up to 128 bytes are served from eight pools of fixed-size blocks
// (16, 32, 48, ..., 128 bytes: one per 16-byte step) carved from chunks of
// about 4 KB; larger requests go to the C library's allocator. Every block is preceded by one pointer-sized
// word: the chunk that holds a pool block, or 0 for a C-heap block. A byte
// counter tells how much is in use (the script host paces garbage collection
// with it). The heap initialises itself on its first request; any call after
// MemTerm is fatal.
//
// Blocks are aligned to 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocation entries. The source file and line name the caller; the heap does
// not keep them. Out of memory is fatal (a message box, then exit code 1), so
// these never return null.
void* MemAlloc(size_t size, const char* file, int line);
void* MemAllocNoFile(size_t size);
void* MemCalloc(size_t count, size_t size, const char* file, int line);
// A null pointer allocates. Inside one pool class the block stays where it is.
void* MemRealloc(void* p, size_t size, const char* file, int line);
void* MemReallocNoFile(void* p, size_t size);
// Null is ignored.
void MemFree(void* p);
// The bytes a block can hold (at least what was asked for): the class size of
// a pool block, what the C library grants a large one, less its header word.
size_t MemBlockSize(const void* p);

// Bytes in use: class sizes of pool blocks plus what the C library reports for
// large blocks (their header included), plus what other allocators of the
// runtime report through MemAddExternalBytes.
size_t MemGetUsedBytes();
// Another allocator of the runtime (the document's block slabs) reports the
// bytes it takes from the system for blocks (positive) or gives back (negative).
void MemAddExternalBytes(int64_t delta);

void MemInit();
void MemTerm();

#define DT_ALLOC(size) MemAlloc((size), __FILE__, __LINE__)
#define DT_REALLOC(p, size) MemRealloc((p), (size), __FILE__, __LINE__)

// --- Diagnostics for tests and benchmarks ------------------------------------

// Counts of one pool (index 0..7 for the classes 16..128).
struct MemPoolInfo {
  uint32_t classSize;
  uint32_t blockSize;       // class size plus the header word
  uint32_t blocksPerChunk;
  uint32_t blocksInUse;     // handed out, including blocks held by thread caches
  uint32_t blocksTotal;     // chunks times blocks per chunk
  uint32_t chunks;
};
bool MemGetPoolInfo(int index, MemPoolInfo& out);

// Each thread keeps a small cache of free blocks in front of the global lock,
// and whole batches move between threads through a small shared stack; blocks
// held there count as in use for their pool. Flushing gives this thread's
// cached blocks and the shared batches back to the pools; turning caching off
// for the thread makes its allocations and frees go straight to the pools.
void MemFlushThreadCache();
void MemSetThreadCaching(bool on);
