// Fresh memory made ready on a thread of its own: the rules are in the header.
#include "platform/kernel/PagesAhead.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "platform/kernel/Pages.h"

namespace plat {

namespace {
// Every filler of the process: a fork leaves the child without their
// threads, and the process's exit stops them.
std::mutex g_fillersLock;
PageFiller* g_fillers = nullptr;
bool g_atForkSet = false;
std::once_flag g_atExitOnce;
}  // namespace

PageFiller::PageFiller(size_t regionBytes, size_t ready) : m_regionBytes(regionBytes), m_readyTarget(ready) {
  m_ready.reserve(ready);
  std::lock_guard<std::mutex> guard(g_fillersLock);
  if (!g_atForkSet) g_atForkSet = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
  m_next = g_fillers;
  g_fillers = this;
}

PageFiller::~PageFiller() {
  Stop();
  for (void* r : m_ready) UnmapRegion(r, m_regionBytes);
  DropStockLocked();  // the thread is gone: nobody else holds the lock
  std::lock_guard<std::mutex> guard(g_fillersLock);
  for (PageFiller** link = &g_fillers; *link; link = &(*link)->m_next) {
    if (*link == this) {
      *link = m_next;
      break;
    }
  }
}

void* PageFiller::TakeReady() {
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_stopped) {
    StartLocked();
    ++m_taken;
    m_wanted = true;  // one more made ahead in place of this one
    m_wake.notify_one();
  }
  if (!m_ready.empty()) {
    void* region = m_ready.back();
    m_ready.pop_back();
    return region;
  }
  // None ready: this one is filled here, beside whatever the thread fills.
  char* region = CarveLocked();
  lock.unlock();
  if (region) FillRegion(region, m_regionBytes);
  return region;
}

void PageFiller::FillLater(void* region, size_t bytes) {
  if (!region || bytes == 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_stopped) return;
  StartLocked();
  auto* start = static_cast<char*>(region);
  m_pending.push_back({start, start + bytes});
  m_wake.notify_one();
}

void PageFiller::Forget(void* region) {
  std::unique_lock<std::mutex> lock(m_lock);
  std::erase_if(m_pending, [region](const Pending& p) { return p.start == region; });
  m_done.wait(lock, [&] { return m_filling != region; });
}

size_t PageFiller::GiveBackReady() {
  std::vector<void*> ready;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wanted = false;
    m_taken = 0;
    m_done.wait(lock, [&] { return !m_making; });
    ready.swap(m_ready);
    m_ready.reserve(m_readyTarget);
    DropStockLocked();
  }
  for (void* r : ready) UnmapRegion(r, m_regionBytes);
  return ready.size();
}

void PageFiller::Stop() {
  bool join;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopped = true;
    join = m_started;
    m_started = false;
    m_wake.notify_one();
  }
  if (join) pthread_join(m_thread, nullptr);
}

// The next region of the stock; a new stock is mapped when it is used up.
char* PageFiller::CarveLocked() {
  if (m_stockNext == m_stockEnd) {
    size_t bytes = kStockRegions * m_regionBytes;
    auto* stock = static_cast<char*>(MapRegion(bytes, m_regionBytes, false));
    if (!stock) return nullptr;
    if (m_regionBytes % kHugePageBytes == 0) AdviseHugePages(stock, bytes);
    m_stockNext = stock;
    m_stockEnd = stock + bytes;
  }
  char* region = m_stockNext;
  m_stockNext += m_regionBytes;
  return region;
}

void PageFiller::DropStockLocked() {
  if (m_stockNext != m_stockEnd) UnmapRegion(m_stockNext, size_t(m_stockEnd - m_stockNext));
  m_stockNext = m_stockEnd = nullptr;
}

// As many ahead as were taken, up to the count: an application that takes
// one region is not given four more to hold.
size_t PageFiller::ReadyTarget() const { return m_taken < m_readyTarget ? m_taken : m_readyTarget; }

size_t PageFiller::ReadyCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ready.size();
}

bool PageFiller::IsRunning() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_started && !m_stopped;
}

// The thread takes no signal: those the process handles go to its own
// threads.
void PageFiller::StartLocked() {
  if (m_started || m_stopped) return;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  m_started = pthread_create(&m_thread, nullptr, RunThread, this) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!m_started) {
    m_stopped = true;  // no thread: every caller backs its own memory
    return;
  }
  pthread_setname_np(m_thread, "mrv-pages");
  std::call_once(g_atExitOnce, [] { std::atexit(StopAllAtExit); });
}

void* PageFiller::RunThread(void* self) {
  static_cast<PageFiller*>(self)->Run();
  return nullptr;
}

// Regions to fill come first (the latest given first, a step at a time, so
// that Forget never waits long), then ready regions while they are wanted:
// a taker that finds none ready fills its own meanwhile.
void PageFiller::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stopped || !m_pending.empty() || (m_wanted && m_ready.size() < ReadyTarget()); });
    if (m_stopped) return;
    if (!m_pending.empty()) {
      Pending& p = m_pending.back();
      size_t step = std::min(kHugePageBytes, size_t(p.end - p.start));
      char* from = p.end - step;
      m_filling = p.start;
      p.end = from;
      if (p.end == p.start) m_pending.pop_back();
      lock.unlock();
      FillRegion(from, step);
      lock.lock();
      m_filling = nullptr;
      m_done.notify_all();
      continue;
    }
    char* region = CarveLocked();
    if (!region) {
      m_wanted = false;  // the system refuses: callers map their own
      continue;
    }
    m_making = true;
    lock.unlock();
    FillRegion(region, m_regionBytes);
    lock.lock();
    m_making = false;
    if (!m_wanted || m_stopped) {
      lock.unlock();  // given back meanwhile
      UnmapRegion(region, m_regionBytes);
      lock.lock();
    } else {
      m_ready.push_back(region);
      if (m_ready.size() >= ReadyTarget()) m_wanted = false;
    }
    m_done.notify_all();
  }
}

void PageFiller::StopAllAtExit() {
  std::lock_guard<std::mutex> guard(g_fillersLock);
  for (PageFiller* f = g_fillers; f; f = f->m_next) f->Stop();
}

// A forked child has only the thread that forked: its fillers are stopped
// without a thread to join, and drop what they were to fill (the owners'
// pages are then faulted in as they are touched). The locks are held across
// the fork so that no filler is copied halfway through a change.
void PageFiller::BeforeFork() {
  g_fillersLock.lock();
  for (PageFiller* f = g_fillers; f; f = f->m_next) f->m_lock.lock();
}

void PageFiller::AfterForkInParent() {
  for (PageFiller* f = g_fillers; f; f = f->m_next) f->m_lock.unlock();
  g_fillersLock.unlock();
}

void PageFiller::AfterForkInChild() {
  for (PageFiller* f = g_fillers; f; f = f->m_next) {
    f->m_stopped = true;
    f->m_started = false;
    f->m_pending.clear();
    f->m_filling = nullptr;
    f->m_making = false;
    f->m_wanted = false;
    f->m_lock.unlock();
  }
  g_fillersLock.unlock();
}

}  // namespace plat
