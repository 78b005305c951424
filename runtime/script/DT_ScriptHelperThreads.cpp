// The engine's helper threads. Left to itself the engine starts one thread
// per processor (up to eight) when its first context is made, although a
// short run hands it little work: a console application's only tasks come
// from the collections at its end, most of which the main thread takes back
// and runs itself when it finds them not started. The engine instead hands
// each task to plat::WorkerPool, which starts a thread only when a task waits
// and no thread is idle. The engine is told the count it would have used, so
// it splits its parallel work as before and the pool may grow to that count
// when the work needs it (a task that waits on others holds its thread).
#include "script/DT_ScriptHelperThreads.h"

#include <jstypes.h>
#include <js/HelperThreadAPI.h>

#include <algorithm>
#include <thread>

#include "platform/kernel/WorkerPool.h"

namespace {

// The engine's own choice: one per processor, at least two (a task may hold
// its thread while others run), at most eight.
size_t EngineThreadCount() {
  const size_t processors = std::thread::hardware_concurrency();
  return std::clamp<size_t>(processors, 2, 8);
}

// The stack the engine gives its own helper threads; it sets their stack
// quota from it.
constexpr size_t kHelperStackBytes = 2u << 20;

void RunEngineTask() { JS::RunHelperThreadTask(); }

// Made once and never destroyed: the engine library is shut down at the
// process's exit, after static objects may already be gone.
plat::WorkerPool& Pool() {
  static plat::WorkerPool* pool = new plat::WorkerPool(RunEngineTask, EngineThreadCount(), kHelperStackBytes);
  return *pool;
}

// Called by the engine with its own lock held, on any thread: only counts
// the task and wakes or starts a thread.
void DispatchEngineTask(JS::DispatchReason) { Pool().Post(); }

}  // namespace

bool StartScriptHelperThreads() {
  if (!Pool().StartOne()) return false;
  JS::SetHelperThreadTaskCallback(DispatchEngineTask, EngineThreadCount(), kHelperStackBytes);
  return true;
}

void StopScriptHelperThreads() { Pool().Stop(); }

unsigned ScriptHelperThreadCount() { return unsigned(Pool().ThreadCount()); }
