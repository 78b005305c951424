// Threads started as work arrives: every unit posted runs once, a unit that
// waits for a later one still sees it run, units posted from a unit run, and
// Stop waits for what was posted.
#include "platform/kernel/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestWait.h"

namespace {

std::atomic<int> g_runs{0};
void CountRun() { g_runs.fetch_add(1); }

struct PostCase {
  size_t maxThreads;
  int units;
  int posters;  // threads posting at once
};

TEST(WorkerPool, EveryUnitPostedRunsOnceBeforeStopReturns) {
  const PostCase cases[] = {
      {1, 1, 1},      // a single unit on the only thread
      {1, 500, 4},    // one thread takes a burst from several posters
      {8, 500, 1},    // a burst from one poster: the pool grows as it needs
      {8, 2000, 8},   // posters racing the pool's growth
      {3, 0, 1},      // nothing posted: Stop returns at once
  };
  for (const PostCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxThreads << " threads, " << c.units << " units, " << c.posters << " posters");
    g_runs = 0;
    plat::WorkerPool pool(CountRun, c.maxThreads, 256 << 10);
    std::vector<std::thread> posters;
    for (int p = 0; p < c.posters; ++p)
      posters.emplace_back([&, p] {
        for (int i = p; i < c.units; i += c.posters) pool.Post();
      });
    for (std::thread& t : posters) t.join();
    pool.Stop();
    EXPECT_EQ(g_runs.load(), c.units);
    EXPECT_LE(pool.ThreadCount(), c.maxThreads);
    if (c.units) EXPECT_GE(pool.ThreadCount(), 1u);
  }
}

// The first unit holds its thread until the second has run: the pool starts
// a thread for the second instead of leaving it behind the first.
std::atomic<int> g_order{0};
std::atomic<bool> g_secondRan{false};
std::atomic<bool> g_firstSawSecond{false};
void HoldUntilOtherRuns() {
  if (g_order.fetch_add(1) == 0) {
    g_firstSawSecond = testwait::Until([] { return g_secondRan.load(); });
    return;
  }
  g_secondRan = true;
}

TEST(WorkerPool, AUnitWaitingForALaterOneSeesItRun) {
  plat::WorkerPool pool(HoldUntilOtherRuns, 2, 256 << 10);
  ASSERT_TRUE(pool.StartOne());
  pool.Post();
  // The first unit is taken before the second is posted.
  ASSERT_TRUE(testwait::Until([] { return g_order.load() == 1; }));
  pool.Post();
  pool.Stop();
  EXPECT_TRUE(g_secondRan.load());
  EXPECT_TRUE(g_firstSawSecond.load());
}

// As the engine does when a task ends with more of them queued: a unit posts
// the next one from the pool's own thread.
plat::WorkerPool* g_chainPool = nullptr;
std::atomic<int> g_chainLeft{0};
void PostTheNext() {
  if (g_chainLeft.fetch_sub(1) > 1) g_chainPool->Post();
}

TEST(WorkerPool, UnitsPostedFromAUnitRun) {
  plat::WorkerPool pool(PostTheNext, 4, 256 << 10);
  g_chainPool = &pool;
  g_chainLeft = 100;
  pool.Post();
  ASSERT_TRUE(testwait::Until([] { return g_chainLeft.load() <= 0; }));
  pool.Stop();
  EXPECT_EQ(g_chainLeft.load(), 0);
}

// Stop waits for a unit still running; a unit posted after Stop is not run
// and starts no thread.
std::atomic<bool> g_release{false};
std::atomic<int> g_slowDone{0};
void RunUntilReleased() {
  testwait::Until([] { return g_release.load(); });
  g_slowDone.fetch_add(1);
}

TEST(WorkerPool, StopWaitsForTheRunningUnitAndLaterPostsAreNotRun) {
  plat::WorkerPool pool(RunUntilReleased, 2, 256 << 10);
  pool.Post();
  int doneWhenStopped = -1;
  std::thread stopper([&] {
    pool.Stop();
    doneWhenStopped = g_slowDone.load();
  });
  g_release = true;
  stopper.join();
  EXPECT_EQ(doneWhenStopped, 1);
  const size_t threads = pool.ThreadCount();
  pool.Post();
  pool.Stop();
  EXPECT_EQ(g_slowDone.load(), 1);
  EXPECT_EQ(pool.ThreadCount(), threads);
}

}  // namespace
