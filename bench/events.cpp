// Event throughput: a worker posts events that the main thread drains,
// through the event system's queue and, for comparison, through a plain
// mutex-guarded deque with a condition variable.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "system/DT_Event.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"

namespace {

// Each iteration starts a fresh worker that sends a batch of ones, while the main thread adds them
// up until its sum has grown by the batch size. The sum thus doubles as a delivery count, and a
// lost item would keep the loop from ending. Starting and joining the worker is timed in both
// benchmarks.
class Counter : public EventListener {
public:
  ~Counter() override { DetachAll(); }
  void OnEvent(EventRecord& r) override { m_sum += r.GetArgs().GetInt32(); }
  int64_t m_sum = 0;
};

void BM_EventQueue(benchmark::State& state) {
  const int perBatch = (int)state.range(0);
  InitEvents();
  SetMainThreadId();
  EventSource source;
  Counter counter;
  source.AddListener(&counter, u"Tick", false);
  for (auto _ : state) {
    std::thread worker([&] {
      for (int i = 0; i < perBatch; i++)
        source.FireEvent(u"Tick", Var::VarFromInt32(1));
    });
    // The sum is not reset between iterations, so the target moves: with batches of 10,000 the
    // second iteration waits for 20,000.
    int64_t target = counter.m_sum + perBatch;
    while (counter.m_sum < target) {
      GetEventQueueHandle()->Wait(100);
      DispatchQueuedEvents();
    }
    worker.join();
  }
  state.SetItemsProcessed(state.iterations() * perBatch);
  TermEvents();
}
// Wall time is used because the main thread's CPU time would leave out the worker's share and the
// waiting.
BENCHMARK(BM_EventQueue)->Arg(10000)->UseRealTime();

void BM_PlainDeque(benchmark::State& state) {
  const int perBatch = (int)state.range(0);
  std::mutex lock;
  std::condition_variable ready;
  std::deque<int> queue;
  int64_t sum = 0;
  for (auto _ : state) {
    std::thread worker([&] {
      for (int i = 0; i < perBatch; i++) {
        {
          std::lock_guard<std::mutex> lk(lock);
          queue.push_back(1);
        }
        ready.notify_one();
      }
    });
    int64_t target = sum + perBatch;
    while (sum < target) {
      std::unique_lock<std::mutex> lk(lock);
      // The predicate covers items pushed before this wait began, whose notification is already
      // gone.
      ready.wait(lk, [&] { return !queue.empty(); });
      while (!queue.empty()) {
        int v = queue.front();
        queue.pop_front();
        // The lock is dropped for each item so the worker can push in between, and retaken before
        // the queue is examined again.
        lk.unlock();
        sum += v;
        lk.lock();
      }
    }
    worker.join();
  }
  state.SetItemsProcessed(state.iterations() * perBatch);
}
BENCHMARK(BM_PlainDeque)->Arg(10000)->UseRealTime();

}  // namespace
