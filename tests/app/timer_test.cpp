// The timer queue with an injected clock.
#include "DT_Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

TEST(TimerQueue, FiresInDueOrderOnePerCall) {
  g_now = 1000;
  TimerQueue q(&FakeClock);
  std::vector<int32_t> fired;
  auto record = [&](int32_t id) { fired.push_back(id); };
  q.Schedule(1, 300, false, record);
  q.Schedule(2, 100, false, record);
  q.Schedule(3, 200, false, record);
  EXPECT_EQ(q.TimeToNextTimer(), 100u);
  EXPECT_EQ(q.FireNextTimer(), -1);  // nothing due yet
  g_now += 500;
  EXPECT_EQ(q.TimeToNextTimer(), 0u);
  EXPECT_EQ(q.FireNextTimer(), 2);
  EXPECT_EQ(q.FireNextTimer(), 3);
  EXPECT_EQ(q.FireNextTimer(), 1);
  EXPECT_EQ(q.FireNextTimer(), -1);
  EXPECT_EQ(fired, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(q.Count(), 0u);  // one-shots leave the queue
  EXPECT_EQ(q.TimeToNextTimer(), 0xFFFFFFFFu);
}

TEST(TimerQueue, IntervalRepeatsUntilRemoved) {
  g_now = 0;
  TimerQueue q(&FakeClock);
  int count = 0;
  q.Schedule(7, 50, true, [&](int32_t) { ++count; });
  for (int i = 0; i < 3; ++i) {
    g_now += 50;
    EXPECT_EQ(q.FireNextTimer(), 7);
    EXPECT_EQ(q.TimeToNextTimer(), 50u);
  }
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(q.Remove(7));
  g_now += 50;
  EXPECT_EQ(q.FireNextTimer(), -1);
  EXPECT_FALSE(q.Remove(7));
}

TEST(TimerQueue, CallbackMayRemoveItsOwnIntervalTimer) {
  g_now = 0;
  TimerQueue q(&FakeClock);
  q.Schedule(4, 10, true, [&](int32_t id) { q.Remove(id); });
  g_now = 10;
  EXPECT_EQ(q.FireNextTimer(), 4);
  EXPECT_FALSE(q.Contains(4));
}

TEST(TimerQueue, TickWrapKeepsDueOrder) {
  g_now = 0xFFFFFF00u;  // 256 ms before the tick wraps
  TimerQueue q(&FakeClock);
  std::vector<int32_t> fired;
  auto record = [&](int32_t id) { fired.push_back(id); };
  q.Schedule(1, 0x200, false, record);  // due after the wrap (0x100)
  q.Schedule(2, 0x80, false, record);   // due before it (0xFFFFFF80)
  EXPECT_EQ(q.TimeToNextTimer(), 0x80u);
  g_now = 0x10;  // past the wrap: the first is overdue, the second not yet due
  EXPECT_EQ(q.FireNextTimer(), 2);
  EXPECT_EQ(q.TimeToNextTimer(), 0xF0u);
  EXPECT_EQ(q.FireNextTimer(), -1);
  g_now = 0x100;
  EXPECT_EQ(q.FireNextTimer(), 1);
  EXPECT_EQ(fired, (std::vector<int32_t>{2, 1}));
}

TEST(TimerQueue, RescheduleReplacesAndIdsAreFresh) {
  g_now = 0;
  TimerQueue q(&FakeClock);
  int32_t a = q.NewId();
  q.Schedule(a, 100, false, nullptr);
  q.Schedule(a, 10, false, nullptr);
  EXPECT_EQ(q.Count(), 1u);
  EXPECT_EQ(q.TimeToNextTimer(), 10u);
  EXPECT_NE(q.NewId(), a);
}

}  // namespace
