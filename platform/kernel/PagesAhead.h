// PageFiller: fresh memory made ready on a thread of its own, so that the
// thread that asks for it does not wait while the system zeroes its pages.
//
// A large load asks for one region after another (block slabs, chunks of
// lists) and for a few large arrays (indexes). Backing a fresh page means
// zeroing it, and on a virtual machine that first touch costs more than the
// work the load does in the page. The filler takes that cost to its thread:
//  - it keeps a few filled regions ready once they are asked for (TakeReady
//    answers one of them and asks for more);
//  - it fills a region given to FillLater from its end backwards, a step of
//    kHugePageBytes at a time, while its owner uses it from its start.
// Filling only backs pages; it never writes what they hold, so a page the
// owner has written already keeps its bytes.
//
// Regions are carved from a stock: address space mapped kStockRegions at a
// time, not backed. Mapping changes the process's mappings, which waits for
// every fill under way; carving does not. When none is ready, TakeReady
// carves one and fills it on the caller's thread, beside the filler's own
// filling: nobody waits for the thread to catch up.
//
// Life: the thread starts on the first request and is stopped and joined by
// Stop, by the destructor, or at the process's exit. Once stopped (and in a
// child the process forked, which has no such thread), nothing is made
// ahead: TakeReady fills on the caller's thread and FillLater does nothing.
// A caller waits for the thread only for one step of at most
// kHugePageBytes (Forget) or one region being made (GiveBackReady).
//
// Invariants (under the lock):
//  - the ready regions are filled, mapped, and owned by nobody else;
//  - [m_stockNext, m_stockEnd) is mapped, owned by nobody, and a whole
//    number of regions;
//  - a region being filled (m_filling) is one still queued or one whose
//    queue entry was taken for its last step: Forget waits for it to end
//    before its owner unmaps it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace plat {

class PageFiller {
public:
  // Regions of regionBytes, aligned to their size, kept ready up to `ready`.
  PageFiller(size_t regionBytes, size_t ready);
  // Stops the thread and unmaps the ready regions.
  ~PageFiller();
  PageFiller(const PageFiller&) = delete;
  PageFiller& operator=(const PageFiller&) = delete;

  // A filled region (aligned to its size), made ahead or, when none is
  // ready, on the spot. Null only when the system refuses the memory. Asks
  // the thread to make ready regions: as many as were taken (since
  // GiveBackReady), up to the count.
  void* TakeReady();
  // Fills [region, region + bytes) later (a region MapRegion answered, not
  // filled); the latest region given is filled first.
  void FillLater(void* region, size_t bytes);
  // Before a region given to FillLater is unmapped: drops what is left of
  // its filling, and waits while a step of it runs.
  void Forget(void* region);
  // Unmaps the ready regions and the stock, and stops making more until
  // asked again (waits for a region being made). Answers how many ready
  // regions were unmapped.
  size_t GiveBackReady();
  // Stops and joins the thread; the filler then makes nothing ahead.
  void Stop();

  size_t ReadyCount() const;
  bool IsRunning() const;

private:
  struct Pending {
    char* start;
    char* end;  // what is left to fill is [start, end)
  };

  static constexpr size_t kStockRegions = 16;

  size_t ReadyTarget() const;
  char* CarveLocked();
  void DropStockLocked();
  void Run();
  static void* RunThread(void* self);
  void StartLocked();
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();
  static void StopAllAtExit();

  const size_t m_regionBytes;
  const size_t m_readyTarget;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;  // the thread waits here for work
  std::condition_variable m_done;  // callers wait here for a step to end
  std::vector<void*> m_ready;
  std::vector<Pending> m_pending;
  const void* m_filling = nullptr;  // the region a step is filling now
  bool m_wanted = false;            // ready regions are being taken: make more
  size_t m_taken = 0;               // regions taken since the ready ones were last given back
  bool m_making = false;            // a ready region is being made
  char* m_stockNext = nullptr;      // regions mapped, not yet carved
  char* m_stockEnd = nullptr;
  bool m_started = false;
  bool m_stopped = false;
  pthread_t m_thread{};
  PageFiller* m_next = nullptr;  // every filler of the process, for fork and exit
};

}  // namespace plat
