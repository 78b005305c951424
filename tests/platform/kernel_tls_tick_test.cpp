// Thread-local slots and tick arithmetic.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plat;

namespace {
std::atomic<int> g_destroyed{0};
// Adds the int the stored pointer refers to rather than 1, so the total tells which value was
// destroyed: 7 means one call, for the worker's value and not the main thread's 100.
void CountDestroy(void* p) {
  g_destroyed.fetch_add(*static_cast<int*>(p));
}
}  // namespace

TEST(KernelTls, ValuesArePerThreadAndDestroyedAtThreadEnd) {
  TlsSlot slot(CountDestroy);
  static int mainValue = 100;
  slot.Set(&mainValue);
  g_destroyed = 0;
  static int seven = 7;
  std::thread t([&] {
    EXPECT_EQ(slot.Get(), nullptr);
    slot.Set(&seven);
    EXPECT_EQ(slot.Get(), &seven);
  });
  t.join();
  EXPECT_EQ(g_destroyed.load(), 7);
  EXPECT_EQ(slot.Get(), &mainValue);

  std::thread empty([&] { EXPECT_EQ(slot.Get(), nullptr); });
  empty.join();
  EXPECT_EQ(g_destroyed.load(), 7) << "no destructor for a thread that stored nothing";
  slot.Set(nullptr);
}

// Elapsed time is the difference modulo 2^32: from 0xFFFFFFF0 to 0x10 is 0x20. The last row
// crosses the sign bit instead of the wrap.
TEST(KernelTick, ComparisonsHoldAcrossTheWrap) {
  struct Case {
    uint32_t earlier, later, elapsed;
  } cases[] = {
      {0u, 10u, 10u},
      {0xFFFFFFF0u, 0x00000010u, 0x20u},
      {0xFFFFFFFFu, 0u, 1u},
      {0x7FFFFFF0u, 0x80000010u, 0x20u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickElapsed(c.earlier, c.later), c.elapsed) << c.earlier;
    EXPECT_TRUE(TickAfter(c.later, c.earlier)) << c.earlier;
    EXPECT_FALSE(TickAfter(c.earlier, c.later)) << c.earlier;
  }
  EXPECT_FALSE(TickAfter(5u, 5u));
}

TEST(KernelTick, TickAdvancesWithSleep) {
  uint32_t start = TickCount();
  Sleep(20);
  uint32_t elapsed = TickElapsed(start, TickCount());
  // One below the 20 slept, to allow for tick rounding; the upper bound is loose so a loaded
  // machine still passes.
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(KernelIds, ThreadIdsAreDistinctAndNonZero) {
  uint32_t mine = CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, CurrentThreadId());
  // Needs no atomic, because it is read only after join, which orders the worker's write before
  // the read.
  uint32_t other = 0;
  std::thread t([&] { other = CurrentThreadId(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  EXPECT_NE(CurrentProcessId(), 0u);
}
