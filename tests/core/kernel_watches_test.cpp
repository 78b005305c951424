// The process's watch thread: readable and ticking watches are served on one
// thread, EndWatch waits for a duty under way and nothing runs after it, a
// watch that ends itself is gone, and the thread starts with the first watch
// and is joined with the last.
#include "platform/kernel/Watches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestWait.h"

namespace {

struct Counter {
  std::atomic<int> calls{0};
  std::atomic<bool> goOn{true};
  int fd = -1;  // read (consumed) by the duty when set
};

bool Count(void* arg) {
  Counter& c = *static_cast<Counter*>(arg);
  if (c.fd >= 0) {
    uint64_t value;
    (void)!read(c.fd, &value, sizeof value);
  }
  c.calls.fetch_add(1);
  return c.goOn.load();
}

void Signal(int fd) {
  uint64_t one = 1;
  ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
}

TEST(Watches, TheThreadRunsFromTheFirstWatchToTheLastAndNeverWithout) {
  EXPECT_FALSE(plat::WatchThreadRunning());
  plat::EndWatch(0);  // nothing to end: the thread is not started for it
  EXPECT_FALSE(plat::WatchThreadRunning());

  Counter tick;
  const plat::WatchId first = plat::WatchEvery(5, Count, &tick);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(plat::WatchThreadRunning());
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  Counter readable;
  readable.fd = fd;
  const plat::WatchId second = plat::WatchReadable(fd, Count, &readable);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  plat::EndWatch(first);
  EXPECT_TRUE(plat::WatchThreadRunning()) << "one watch is left";
  plat::EndWatch(second);
  EXPECT_FALSE(plat::WatchThreadRunning()) << "the last watch ended: the thread is joined";
  close(fd);

  // Started again for the next watch.
  const plat::WatchId again = plat::WatchEvery(5, Count, &tick);
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(plat::WatchThreadRunning());
  plat::EndWatch(again);
  EXPECT_FALSE(plat::WatchThreadRunning());
}

// Each kind of watch does its duty while the others do theirs: a tick that
// keeps ticking, a descriptor made readable again and again, and one that
// stays readable (its duty takes nothing) and must starve neither.
TEST(Watches, TicksAndReadableDescriptorsAreServedTogether) {
  Counter tick, readable, busy;
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const int always = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
  readable.fd = fd;
  const plat::WatchId t = plat::WatchEvery(2, Count, &tick);
  const plat::WatchId r = plat::WatchReadable(fd, Count, &readable);
  const plat::WatchId b = plat::WatchReadable(always, Count, &busy);
  ASSERT_TRUE(t && r && b);
  for (int i = 1; i <= 5; ++i) {
    Signal(fd);
    EXPECT_TRUE(testwait::Until([&] { return readable.calls.load() >= i; })) << "signal " << i;
  }
  EXPECT_TRUE(testwait::Until([&] { return tick.calls.load() >= 5; }));
  EXPECT_GT(busy.calls.load(), 0);
  plat::EndWatch(b);
  plat::EndWatch(r);
  plat::EndWatch(t);
  // Nothing runs once EndWatch has returned.
  const int ticks = tick.calls.load(), reads = readable.calls.load(), busies = busy.calls.load();
  Signal(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(tick.calls.load(), ticks);
  EXPECT_EQ(readable.calls.load(), reads);
  EXPECT_EQ(busy.calls.load(), busies);
  EXPECT_FALSE(plat::WatchThreadRunning());
  close(fd);
  close(always);
}

// A tick is served no sooner than its period after it started, and after the
// end of its last duty.
TEST(Watches, ATickWaitsItsPeriod) {
  Counter tick;
  const auto start = std::chrono::steady_clock::now();
  const plat::WatchId t = plat::WatchEvery(50, Count, &tick);
  ASSERT_NE(t, 0u);
  ASSERT_TRUE(testwait::Until([&] { return tick.calls.load() >= 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  plat::EndWatch(t);
}

// A duty that answers false ends its watch: it is not called again, and the
// others go on. It holds the thread no longer; its owner's EndWatch, later,
// is harmless.
TEST(Watches, AWatchThatEndsItselfIsNotServedAgain) {
  Counter once, tick;
  once.goOn = false;  // the stop watch's way: it acts once
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // never consumed: stays readable
  const plat::WatchId o = plat::WatchReadable(fd, Count, &once);
  const plat::WatchId t = plat::WatchEvery(2, Count, &tick);
  ASSERT_TRUE(o && t);
  Signal(fd);
  ASSERT_TRUE(testwait::Until([&] { return once.calls.load() == 1; }));
  const int ticks = tick.calls.load();
  ASSERT_TRUE(testwait::Until([&] { return tick.calls.load() > ticks + 3; })) << "the others go on";
  EXPECT_EQ(once.calls.load(), 1);
  plat::EndWatch(t);
  EXPECT_FALSE(plat::WatchThreadRunning()) << "no watch is in use";
  plat::EndWatch(o);
  EXPECT_FALSE(plat::WatchThreadRunning());
  EXPECT_EQ(once.calls.load(), 1);
  close(fd);
}

// EndWatch called while the duty runs returns only once it has returned: its
// owner may free what the duty uses.
std::atomic<bool> g_inDuty{false}, g_release{false}, g_dutyDone{false};
bool Hold(void*) {
  g_inDuty = true;
  testwait::Until([] { return g_release.load(); });
  g_dutyDone = true;
  return true;
}

TEST(Watches, EndWatchWaitsForTheDutyUnderWay) {
  const int fd = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
  const plat::WatchId w = plat::WatchReadable(fd, Hold, nullptr);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(testwait::Until([] { return g_inDuty.load(); }));
  std::atomic<bool> ended{false};
  std::thread owner([&] {
    plat::EndWatch(w);
    ended = true;
    EXPECT_TRUE(g_dutyDone.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ended.load());
  g_release = true;
  owner.join();
  EXPECT_TRUE(ended.load());
  EXPECT_FALSE(plat::WatchThreadRunning());
  close(fd);
}

// A descriptor closed under its watch cannot become readable: the watch ends
// without its duty, and the thread does not spin on it.
TEST(Watches, ABrokenDescriptorEndsItsWatchWithoutTheDuty) {
  Counter broken, tick;
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const plat::WatchId b = plat::WatchReadable(fd, Count, &broken);
  const plat::WatchId t = plat::WatchEvery(2, Count, &tick);
  ASSERT_TRUE(b && t);
  close(fd);
  const int ticks = tick.calls.load();
  ASSERT_TRUE(testwait::Until([&] { return tick.calls.load() > ticks + 3; }));
  EXPECT_EQ(broken.calls.load(), 0);
  plat::EndWatch(b);
  plat::EndWatch(t);
  EXPECT_FALSE(plat::WatchThreadRunning());
}

// The table is fixed: past its size a watch is refused (EMFILE), and the
// refused one leaves nothing behind. Bad arguments are refused too.
TEST(Watches, WatchesPastTheTableAndBadArgumentsAreRefused) {
  Counter c;
  errno = 0;
  EXPECT_EQ(plat::WatchReadable(-1, Count, &c), 0u);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(plat::WatchEvery(5, nullptr, &c), 0u);
  EXPECT_FALSE(plat::WatchThreadRunning());
  std::vector<plat::WatchId> ids;
  for (;;) {
    const plat::WatchId id = plat::WatchEvery(1000, Count, &c);
    if (!id) {
      EXPECT_EQ(errno, EMFILE);
      break;
    }
    ids.push_back(id);
    ASSERT_LT(ids.size(), 1000u);
  }
  EXPECT_GE(ids.size(), 3u) << "the runtime's three watches fit";
  plat::EndWatch(ids.back());
  ids.pop_back();
  const plat::WatchId id = plat::WatchEvery(1000, Count, &c);
  EXPECT_NE(id, 0u) << "a slot given back is taken again";
  ids.push_back(id);
  for (plat::WatchId w : ids) plat::EndWatch(w);
  EXPECT_FALSE(plat::WatchThreadRunning());
}

}  // namespace
