// Small-block allocation: the runtime heap against the C library's malloc in
// the same run, on one thread and on four.
//
//   Churn:  allocate and free one block at a time (sizes 8..128 cycling).
//   Batch:  allocate 512 or 8192 blocks, then free them all (beyond the
//           thread caches: exercises the pools and the global lock).
#include "core/DT_Mem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

struct RuntimeHeap {
  static void* Alloc(size_t n) { return MemAlloc(n, __FILE__, __LINE__); }
  static void Free(void* p) { MemFree(p); }
};

struct CHeap {
  static void* Alloc(size_t n) { return std::malloc(n); }
  static void Free(void* p) { std::free(p); }
};

constexpr size_t kSizes[] = {8, 16, 24, 32, 40, 64, 96, 128};

template <class Heap>
void Churn(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    void* p = Heap::Alloc(kSizes[i++ & 7]);
    benchmark::DoNotOptimize(p);
    Heap::Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Heap>
void Batch(benchmark::State& state) {
  std::vector<void*> blocks(size_t(state.range(0)));
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = Heap::Alloc(kSizes[i & 7]);
    benchmark::ClobberMemory();
    for (void* p : blocks) Heap::Free(p);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()));
}

BENCHMARK(Churn<RuntimeHeap>)->Name("Churn/RuntimeHeap")->Threads(1)->Threads(4);
BENCHMARK(Churn<CHeap>)->Name("Churn/malloc")->Threads(1)->Threads(4);
BENCHMARK(Batch<RuntimeHeap>)->Name("Batch/RuntimeHeap")->Arg(512)->Arg(8192)->Threads(1)->Threads(4);
BENCHMARK(Batch<CHeap>)->Name("Batch/malloc")->Arg(512)->Arg(8192)->Threads(1)->Threads(4);

}  // namespace
