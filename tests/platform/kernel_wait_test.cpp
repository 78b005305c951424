// Waiting on several handles at once.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace plat;

TEST(KernelWaitMany, AnyAnswersTheFirstSignalledEntry) {
  // The first flag selects manual reset and the second the initial state, so only c stays set
  // after a wait has answered it.
  Event a(false, false), b(false, false), c(true, false);
  WaitItem items[3] = {{-1, &a}, {-1, &b}, {-1, &c}};
  size_t index = 99;
  EXPECT_EQ(WaitMany(items, 3, false, 0, &index), WaitTimeout);

  b.Set();
  c.Set();
  // With b and c both set, the lower index wins. This wait consumes b but leaves c alone, so the
  // same call then answers 2.
  ASSERT_EQ(WaitMany(items, 3, false, 0, &index), WaitSignalled);
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(b.TryConsume()) << "the winning auto-reset event is consumed";
  ASSERT_EQ(WaitMany(items, 3, false, 0, &index), WaitSignalled);
  EXPECT_EQ(index, 2u);
  EXPECT_TRUE(c.TryConsume()) << "a manual-reset event stays set";
}

// Few entries are polled from the stack, many from the heap: the answer is
// the same on both sides of the line, for the first, a middle and the last
// entry.
TEST(KernelWaitMany, AnyAnswersTheSameForFewAndManyEntries) {
  for (size_t count : {1u, 2u, 8u, 9u, 20u}) {
    std::vector<std::unique_ptr<Event>> events;
    std::vector<WaitItem> items;
    for (size_t i = 0; i < count; ++i) {
      events.push_back(std::make_unique<Event>(false, false));
      items.push_back(WaitItem{-1, events.back().get()});
    }
    size_t index = 99;
    EXPECT_EQ(WaitMany(items.data(), count, false, 0, &index), WaitTimeout) << count;
    // For 9 entries this sets 8, 4 and 0 in turn; for a single entry it is index 0 three times,
    // set and consumed anew each round.
    for (size_t set : {count - 1, count / 2, size_t(0)}) {
      events[set]->Set();
      ASSERT_EQ(WaitMany(items.data(), count, false, 0, &index), WaitSignalled) << count << " " << set;
      EXPECT_EQ(index, set) << count;
      EXPECT_FALSE(events[set]->TryConsume()) << "the winning auto-reset event is consumed";
    }
  }
}

TEST(KernelWaitMany, AnyWakesWhenAnotherThreadSets) {
  Event a(false, false), b(false, false);
  WaitItem items[2] = {{-1, &a}, {-1, &b}};
  std::thread setter([&] {
    // Gives the main thread time to block first. If the set came earlier the wait would still
    // succeed, since the signal holds until consumed.
    Sleep(30);
    b.Set();
  });
  size_t index = 99;
  EXPECT_EQ(WaitMany(items, 2, false, 5000, &index), WaitSignalled);
  EXPECT_EQ(index, 1u);
  setter.join();
}

TEST(KernelWaitMany, AllNeedsEveryEntryAndConsumesOnlyThen) {
  Event a(false, false), b(false, false);
  WaitItem items[2] = {{-1, &a}, {-1, &b}};
  // Only a is set, so the wait-all must run its full 40 ms; 39 allows for tick rounding.
  a.Set();
  uint32_t start = TickCount();
  EXPECT_EQ(WaitMany(items, 2, true, 40, nullptr), WaitTimeout);
  EXPECT_GE(TickElapsed(start, TickCount()), 39u);
  EXPECT_TRUE(a.TryConsume()) << "a timed-out wait-all leaves the signal in place";

  // The TryConsume above cleared a, so it is set again; b follows 30 ms later and completes the
  // pair.
  a.Set();
  std::thread setter([&] {
    Sleep(30);
    b.Set();
  });
  EXPECT_EQ(WaitMany(items, 2, true, 5000, nullptr), WaitSignalled);
  setter.join();
  EXPECT_FALSE(a.TryConsume());
  EXPECT_FALSE(b.TryConsume());
}

TEST(KernelWaitMany, PlainDescriptorsAndBadInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Event e(false, false);
  // An entry carries either a descriptor or an event: -1 stands for no descriptor, nullptr for no
  // event.
  WaitItem items[2] = {{fds[0], nullptr}, {-1, &e}};
  size_t index = 99;
  EXPECT_EQ(WaitMany(items, 2, false, 0, &index), WaitTimeout);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(WaitMany(items, 2, false, 0, &index), WaitSignalled);
  EXPECT_EQ(index, 0u);

  // An entry with neither, like an empty list, is answered with WaitAbandoned at once and not as a
  // time-out.
  WaitItem bad[1] = {{-1, nullptr}};
  EXPECT_EQ(WaitMany(bad, 1, false, 0, &index), WaitAbandoned);
  EXPECT_EQ(WaitMany(items, 0, false, 0, &index), WaitAbandoned);
  close(fds[0]);
  close(fds[1]);
  // The array still holds the closed descriptor's number, and nothing has been opened since that
  // could reuse it.
  WaitItem closed[1] = {{fds[0], nullptr}};
  EXPECT_EQ(WaitMany(closed, 1, false, 0, &index), WaitAbandoned);
}
