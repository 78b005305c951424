// Native threads: cooperative stop, and detach on time-out of a body that
// ignores its stop event.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include "TestWait.h"

using namespace plat;

namespace {

uint32_t UntilStopped(void* arg, Event& stop) {
  static_cast<std::atomic<uint32_t>*>(arg)->store(CurrentThreadId());
  stop.Wait(Infinite);
  return 42;
}

// Ignores its stop event until the test releases it, then checks that the
// stop event it was given is still usable (its owner may be gone by then).
struct Stubborn {
  Event release{true, false};
  std::atomic<bool> sawStop{false};
  std::atomic<bool> finished{false};
};

uint32_t IgnoresStop(void* arg, Event& stop) {
  auto* s = static_cast<Stubborn*>(arg);
  s->release.Wait(Infinite);
  s->sawStop = stop.Wait(0) == WaitSignalled;
  s->finished = true;
  return 7;
}

uint32_t ReturnsArg(void* arg, Event&) {
  return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

}  // namespace

TEST(KernelThread, CooperativeStopEndsTheBody) {
  std::atomic<uint32_t> seen{0};
  NativeThread t;
  ASSERT_TRUE(t.Start(UntilStopped, &seen));
  EXPECT_TRUE(t.Running());
  EXPECT_NE(t.ThreadId(), 0u);
  EXPECT_NE(t.ThreadId(), CurrentThreadId());
  EXPECT_EQ(t.Join(30), WaitTimeout);
  EXPECT_EQ(t.Stop(5000), WaitSignalled);
  EXPECT_FALSE(t.Running());
  EXPECT_FALSE(t.Detached());
  EXPECT_EQ(t.ExitCode(), 42u);
  EXPECT_EQ(seen.load(), t.ThreadId());
}

TEST(KernelThread, StopTimesOutAndDetachesABodyThatIgnoresIt) {
  Stubborn s;
  {
    NativeThread t;
    ASSERT_TRUE(t.Start(IgnoresStop, &s));
    uint32_t start = TickCount();
    EXPECT_EQ(t.Stop(50), WaitTimeout);
    EXPECT_GE(TickElapsed(start, TickCount()), 49u);
    EXPECT_TRUE(t.Detached());
    EXPECT_TRUE(t.Running()) << "the thread is not killed";
    EXPECT_FALSE(s.finished.load());
  }
  // The owner is gone; the detached body goes on and still reads its stop event.
  s.release.Set();
  EXPECT_TRUE(testwait::Until([&] { return s.finished.load(); }));
  EXPECT_TRUE(s.sawStop.load());
}

TEST(KernelThread, DoneDescriptorJoinsAMultiWaitAndRestart) {
  NativeThread t;
  EXPECT_EQ(t.Join(0), WaitSignalled) << "nothing started, nothing to wait for";
  ASSERT_TRUE(t.Start(ReturnsArg, reinterpret_cast<void*>(uintptr_t(5))));
  WaitItem item{t.DoneFd(), nullptr};
  EXPECT_EQ(WaitMany(&item, 1, false, 5000, nullptr), WaitSignalled);
  EXPECT_EQ(t.Join(5000), WaitSignalled);
  EXPECT_EQ(t.ExitCode(), 5u);

  t.StopEvent().Set();
  ASSERT_TRUE(t.Start(ReturnsArg, reinterpret_cast<void*>(uintptr_t(9))));
  EXPECT_EQ(t.StopEvent().Wait(0), WaitTimeout) << "a new run starts with the stop event clear";
  EXPECT_EQ(t.Join(5000), WaitSignalled);
  EXPECT_EQ(t.ExitCode(), 9u);
}

TEST(KernelThread, StartRefusesWhileRunning) {
  std::atomic<uint32_t> seen{0};
  NativeThread t;
  ASSERT_TRUE(t.Start(UntilStopped, &seen));
  EXPECT_FALSE(t.Start(UntilStopped, &seen));
  EXPECT_FALSE(NativeThread().Start(nullptr, nullptr));
  EXPECT_EQ(t.Stop(5000), WaitSignalled);
}

TEST(KernelThread, DestroyingARunningThreadAsksItToStop) {
  Event ended(true, false);
  struct Ctx {
    Event* ended;
  } ctx{&ended};
  {
    NativeThread t;
    ASSERT_TRUE(t.Start(
        [](void* arg, Event& stop) -> uint32_t {
          stop.Wait(Infinite);
          static_cast<Ctx*>(arg)->ended->Set();
          return 0;
        },
        &ctx));
  }
  EXPECT_EQ(ended.Wait(5000), WaitSignalled);
  Sleep(20);  // let the detached thread finish before ctx leaves scope
}
