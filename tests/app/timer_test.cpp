// The timer queue with an injected clock, and its "Timer" events.
#include "host/DT_Timer.h"
#include "system/DT_Event.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

// Collects the values of delivered "Timer" events.
struct Collector : EventListener {
  std::vector<int32_t> values;
  void OnEvent(EventRecord& record) override {
    if (record.GetName() == u"Timer")
      values.push_back(record.GetArgs().GetInt32());
  }
};

class TimerQueueTest : public testing::Test {
protected:
  void SetUp() override { InitEvents(); }
  void TearDown() override {
    DispatchQueuedEvents();
    TermEvents();
  }
};

TEST_F(TimerQueueTest, FiresInDueOrderOnePerCall) {
  g_now = 1000;
  TimerQueue q(&FakeClock);
  Collector c;
  q.Add(300, 0, &c, 1);
  q.Add(100, 0, &c, 2);
  q.Add(200, 0, &c, 3);
  q.Add(100, 0, &c, 4);  // same due tick as 2: fires after it
  EXPECT_EQ(q.TimeToNextTimer(), 100u);
  EXPECT_EQ(q.FireDueTimer(), -1);
  g_now += 500;
  EXPECT_EQ(q.TimeToNextTimer(), 0u);
  for (int i = 0; i < 4; ++i)
    EXPECT_GE(q.FireDueTimer(), 0);
  EXPECT_EQ(q.FireDueTimer(), -1);
  DispatchQueuedEvents();  // the events are deferred to the loop
  EXPECT_EQ(c.values, (std::vector<int32_t>{2, 4, 3, 1}));
  // One-shots keep their slots until removed; nothing is scheduled any more.
  EXPECT_EQ(q.UsedCount(), 4u);
  EXPECT_EQ(q.TimeToNextTimer(), 0xFFFFFFFFu);
}

TEST_F(TimerQueueTest, IntervalRepeatsAndMinusOneFiresOnce) {
  g_now = 0;
  TimerQueue q(&FakeClock);
  int32_t repeating = q.Add(50, 50, nullptr, 0);
  int32_t once = q.Add(50, -1, nullptr, 0);
  g_now = 50;
  EXPECT_EQ(q.FireDueTimer(), repeating);
  EXPECT_EQ(q.FireDueTimer(), once);
  EXPECT_TRUE(q.IsScheduled(repeating));
  EXPECT_FALSE(q.IsScheduled(once));
  EXPECT_TRUE(q.IsUsed(once));
  // Missed periods are not made up: the next is one interval after firing.
  g_now = 500;
  EXPECT_EQ(q.FireDueTimer(), repeating);
  EXPECT_EQ(q.TimeToNextTimer(), 50u);
  q.Remove(repeating);
  g_now = 1000;
  EXPECT_EQ(q.FireDueTimer(), -1);
}

TEST_F(TimerQueueTest, RemovedIdIsReusedFirst) {
  g_now = 0;
  TimerQueue q(&FakeClock);
  int32_t a = q.Add(10, 0, nullptr, 0);
  int32_t b = q.Add(10, 0, nullptr, 0);
  q.Remove(a);
  EXPECT_EQ(q.Add(10, 0, nullptr, 0), a);
  EXPECT_NE(a, b);
  q.Remove(-1);  // no timer: nothing happens
  EXPECT_EQ(q.UsedCount(), 2u);
}

TEST_F(TimerQueueTest, SetIntervalRestartsTheCount) {
  g_now = 0;
  TimerQueue q(&FakeClock);
  int32_t id = q.Add(100, 100, nullptr, 0);
  g_now = 90;
  q.SetInterval(id, 30);
  EXPECT_EQ(q.TimeToNextTimer(), 30u);
}

TEST_F(TimerQueueTest, TickWrapKeepsDueOrder) {
  g_now = 0xFFFFFF00u;  // 256 ms before the tick wraps
  TimerQueue q(&FakeClock);
  int32_t after = q.Add(0x200, 0, nullptr, 0);   // due after the wrap (0x100)
  int32_t before = q.Add(0x80, 0, nullptr, 0);   // due before it (0xFFFFFF80)
  EXPECT_EQ(q.TimeToNextTimer(), 0x80u);
  g_now = 0x10;  // past the wrap: the first is overdue, the second not yet due
  EXPECT_EQ(q.FireDueTimer(), before);
  EXPECT_EQ(q.TimeToNextTimer(), 0xF0u);
  EXPECT_EQ(q.FireDueTimer(), -1);
  g_now = 0x100;
  EXPECT_EQ(q.FireDueTimer(), after);
}

}  // namespace
