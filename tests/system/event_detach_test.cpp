// Detaching a listener inside its own call while another thread calls it too.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "TestWait.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"

namespace {

// The scheduler's state letter of a thread of this process ('S': asleep).
char ThreadState(uint32_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state follows the command name, which is in parentheses.
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Heard at once on each firing thread. The first call (on the holding
// thread) stays inside until told to go; the second detaches the listener
// from within its own call, and so waits for the first to end.
class TwoCalls : public EventListener {
public:
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<uint32_t> detacher{0};

  void OnEvent(EventRecord& r) override {
    if (r.GetArgs().GetInt32() == 1) {
      holding = true;
      testwait::Until([&] { return release.load(); });
      return;
    }
    detacher = plat::CurrentThreadId();
    DetachAll();
  }
};

class EventDetach : public testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
  }
  void TearDown() override {
    DispatchQueuedEvents();
    TermEvents();
  }
};

TEST_F(EventDetach, DetachInsideACallWaitsForTheOtherThreadsCallAndNoLonger) {
  EventSource source;
  // Left to the process when the detach never returns: its destructor would
  // wait for the stuck call too.
  auto* listener = new TwoCalls;
  source.AddListener(listener, u"E", true);

  std::thread holder([&] { source.FireEvent(u"E", Var::VarFromInt32(1)); });
  ASSERT_TRUE(testwait::Until([&] { return listener->holding.load(); }));

  std::promise<void> detached;
  std::future<void> done = detached.get_future();
  std::thread second([&] {
    source.FireEvent(u"E", Var::VarFromInt32(2));
    detached.set_value();
  });
  // The detach is asleep, waiting for the holding call to end.
  ASSERT_TRUE(testwait::Until([&] {
    uint32_t tid = listener->detacher.load();
    return tid != 0 && ThreadState(tid) == 'S';
  }));
  EXPECT_NE(done.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);

  listener->release = true;
  holder.join();
  const bool returned = done.wait_for(std::chrono::seconds(int(testwait::kEventSeconds))) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the detach still waits after the other thread's call ended";
  if (!returned) {
    second.detach();
    return;
  }
  second.join();
  // Detached: the source no longer calls it (a call would mark it holding).
  listener->holding = false;
  source.FireEvent(u"E", Var::VarFromInt32(1));
  EXPECT_FALSE(listener->holding.load());
  delete listener;
}

}  // namespace
