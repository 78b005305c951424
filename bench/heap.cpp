// Small-block allocation: the runtime heap against the C library's malloc in
// the same run, on one thread and on four.
//
//   Churn:  allocate and free one block at a time (sizes 8..128 cycling).
//   Batch:  allocate 512 or 8192 blocks, then free them all (beyond the
//           thread caches: exercises the pools and the global lock).
//   UsedBytes: read the byte counter (as the script engine does on each
//           event) while 0 or 1,000 other threads hold caches of their own.
#include "core/DT_Mem.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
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

namespace {

// Threads that made a cache (one block taken and given back) and wait.
class IdleThreads {
public:
  explicit IdleThreads(int count) {
    for (int i = 0; i < count; ++i)
      m_threads.emplace_back([this] {
        MemFree(MemAlloc(32, __FILE__, __LINE__));
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_stop; });
      });
  }
  ~IdleThreads() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }

private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

void UsedBytes(benchmark::State& state) {
  IdleThreads others(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MemGetUsedBytes());
}

}  // namespace

BENCHMARK(UsedBytes)->Name("UsedBytes/OtherThreads")->Arg(0)->Arg(1000);
