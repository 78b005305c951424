// Events: auto-reset wakes exactly one waiter per Set, manual reset wakes all.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "TestWait.h"

using namespace plat;

namespace {

// Starts `count` threads that each wait for ever on the event and count their wake-ups.
struct Waiters {
  // The threads keep a pointer to this object and a reference to the event, so the object must
  // stay where it is and the event must outlive it. Each thread reports ready just before it
  // waits, which is why a pause follows the count.
  Waiters(Event& event, int count) {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&event, this] {
        ready.fetch_add(1);
        if (event.Wait(Infinite) == WaitSignalled)
          woken.fetch_add(1);
      });
    }
    while (ready.load() < count)
      Sleep(1);
    Sleep(50);  // let every waiter reach poll()
  }
  // The waits have no time limit, so a test must signal often enough to release every waiter, or
  // the join here never returns.
  ~Waiters() {
    for (auto& t : threads)
      t.join();
  }
  // Waits until `n` wake-ups were counted (bounded for one that never comes).
  int WaitFor(int n) {
    // The count returned may exceed n, so a caller comparing for equality also catches a wake-up
    // too many.
    testwait::Until([&] { return woken.load() >= n; });
    return woken.load();
  }
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  std::atomic<int> woken{0};
};

}  // namespace

TEST(KernelEvent, AutoResetWakesExactlyOneWaiterPerSet) {
  Event event(false, false);
  ASSERT_TRUE(event.Valid());
  Waiters waiters(event, 4);
  event.Set();
  EXPECT_EQ(waiters.WaitFor(1), 1);
  // Gives a wrongly woken second waiter time to show up in the count.
  Sleep(100);
  EXPECT_EQ(waiters.woken.load(), 1) << "one Set woke more than one waiter";
  // Each Set is awaited before the next, because two quick ones could merge into one signal. The
  // rounds for 2, 3 and 4 also release the remaining threads for the join.
  for (int i = 2; i <= 4; ++i) {
    event.Set();
    EXPECT_EQ(waiters.WaitFor(i), i);
  }
  EXPECT_EQ(event.Wait(0), WaitTimeout) << "the signal was consumed by the waiters";
}

TEST(KernelEvent, ManualResetWakesAllAndStaysSet) {
  Event event(true, false);
  Waiters waiters(event, 4);
  EXPECT_EQ(waiters.woken.load(), 0);
  event.Set();
  EXPECT_EQ(waiters.WaitFor(4), 4);
  EXPECT_EQ(event.Wait(0), WaitSignalled);
  EXPECT_EQ(event.Wait(0), WaitSignalled);
  // Reset comes only after all four have woken, as a waiter that came late would otherwise block
  // for ever.
  event.Reset();
  EXPECT_EQ(event.Wait(0), WaitTimeout);
}

TEST(KernelEvent, AutoResetIsAFlagNotACount) {
  Event event(false, false);
  event.Set();
  event.Set();
  EXPECT_EQ(event.Wait(0), WaitSignalled);
  EXPECT_EQ(event.Wait(0), WaitTimeout);
}

TEST(KernelEvent, InitialStateAndReset) {
  Event autoSet(false, true);
  EXPECT_TRUE(autoSet.TryConsume());
  EXPECT_FALSE(autoSet.TryConsume());
  Event manualSet(true, true);
  EXPECT_TRUE(manualSet.TryConsume());
  EXPECT_TRUE(manualSet.TryConsume());
  autoSet.Set();
  autoSet.Reset();
  EXPECT_EQ(autoSet.Wait(0), WaitTimeout);
}

TEST(KernelEvent, TimeOutAnswersZeroAfterTheTime) {
  Event event(false, false);
  uint32_t start = TickCount();
  EXPECT_EQ(event.Wait(60), WaitTimeout);
  // One millisecond less than the 60 asked for, to allow for the rounding of the tick count.
  EXPECT_GE(TickElapsed(start, TickCount()), 59u);
}

TEST(KernelEvent, SetFromAnotherThreadEndsATimedWait) {
  Event event(false, false);
  std::thread setter([&] {
    Sleep(30);
    event.Set();
  });
  EXPECT_EQ(event.Wait(5000), WaitSignalled);
  setter.join();
}
