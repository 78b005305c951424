// Worker threads: their own status record, cooperative stop, time-outs and
// the object's lifetime while Run executes.
#include "core/DT_Status.h"
#include "system/DT_Thread.h"
#include "kernel_support.h"

#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include "TestWait.h"

namespace {

// Shared with a worker, outliving it in every test.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<int> destroyed{0};
  std::atomic<bool> sawStop{false};
  std::atomic<bool> runEnded{false};
  std::atomic<uint32_t> runThreadId{0};
  std::atomic<bool> ownStatusClean{false};
  std::atomic<bool> objectAliveAtEnd{false};
  // Has to stay set once set: a StubbornWorker restarted after a single Set must get past its wait
  // in the second Run too.
  plat::Event release{true, false};
};

// Polls its stop event the way worker loops do.
class PollingWorker : public Thread {
public:
  explicit PollingWorker(Probe& p) : m_probe(p) {}
  ~PollingWorker() override {
    m_alive = false;
    // The count lives in the probe, so a test can still read it when the worker is gone.
    m_probe.destroyed.fetch_add(1);
  }

protected:
  void Run(Ref<SysEvent> stop) override {
    m_probe.runs.fetch_add(1);
    m_probe.runThreadId = plat::CurrentThreadId();
    for (;;) {
      // A time-out just goes round again. This worker does not end by itself: a test has to call
      // Stop or drop the last reference.
      int r = stop->Wait(10);
      if (r == HANDLE_WAIT_SIGNALLED) {
        // Read right after the event fires, so it is true only if the request flag was set before
        // the event was signalled.
        m_probe.sawStop = IsStopRequested();
        break;
      }
    }
    m_probe.objectAliveAtEnd = m_alive;
    m_probe.runEnded = true;
  }

private:
  Probe& m_probe;
  bool m_alive = true;
};

// Ignores its stop event until the probe releases it.
class StubbornWorker : public Thread {
public:
  explicit StubbornWorker(Probe& p) : m_probe(p) {}
  ~StubbornWorker() override {
    m_alive = false;
    m_probe.destroyed.fetch_add(1);
  }

protected:
  void Run(Ref<SysEvent> stop) override {
    m_probe.runs.fetch_add(1);
    m_probe.release.Wait(plat::Infinite);
    // A wait of 0 only looks: it tells whether a stop was signalled while Run was held at the
    // release event.
    m_probe.sawStop = stop->Wait(0) == HANDLE_WAIT_SIGNALLED;
    m_probe.objectAliveAtEnd = m_alive;
    m_probe.runEnded = true;
  }

private:
  Probe& m_probe;
  bool m_alive = true;
};

// Records an error in its own status record and checks it started clean.
class StatusWorker : public Thread {
public:
  explicit StatusWorker(Probe& p) : m_probe(p) {}

protected:
  void Run(Ref<SysEvent>) override {
    // Must come before SetError, which would make IsOK false. The thread id shows that the record
    // belongs to this worker and not to the thread that started it.
    m_probe.ownStatusClean = Status::IsOK() && Status::GetThreadId() == plat::CurrentThreadId();
    Status::SetError(u"DT_ERR_INVALID_ARG", String(u"worker failure"), 3);
    m_probe.runThreadId = plat::CurrentThreadId();
    m_probe.runEnded = true;
  }

private:
  Probe& m_probe;
};

bool WaitFor(const std::atomic<bool>& flag, uint32_t ms = 5000) {
  uint32_t start = plat::TickCount();
  // The flag is tested before the deadline, so one that is already set answers true without a
  // sleep.
  while (!flag.load()) {
    if (plat::TickElapsed(start, plat::TickCount()) > ms)
      return false;
    plat::Sleep(2);
  }
  return true;
}

class KernelThread : public testing::Test {
protected:
  void SetUp() override { Status::ClearError(true); }
  void TearDown() override { Status::ClearError(true); }
};

}  // namespace

TEST_F(KernelThread, RunHasItsOwnStatusRecord) {
  Probe probe;
  Ref<StatusWorker> worker = DT_NEW StatusWorker(probe);
  EXPECT_EQ(worker->GetThreadId(), 0xFFFFFFFFu);
  // Gives the caller's record an error to lose: the IsOK check further down holds only if Start
  // cleared it and the worker's own error did not land here.
  Status::SetError(u"DT_ERR_FILE_OPEN", String(u"main thread's own"), 1);
  ASSERT_TRUE(worker->Start());
  // Run has returned once this is signalled, so the probe values read below are final.
  EXPECT_EQ(worker->Wait(5000), HANDLE_WAIT_SIGNALLED);
  EXPECT_TRUE(probe.ownStatusClean.load()) << "the worker starts with a record of its own";
  EXPECT_EQ(probe.runThreadId.load(), worker->GetThreadId());
  EXPECT_NE(worker->GetThreadId(), plat::CurrentThreadId());
  // Start clears the caller's record; the worker's error stayed on its side.
  EXPECT_TRUE(Status::IsOK());
  EXPECT_TRUE(worker->Stop(1000));
}

TEST_F(KernelThread, StopSignalsTheEventRunReceived) {
  Probe probe;
  Ref<PollingWorker> worker = DT_NEW PollingWorker(probe);
  EXPECT_TRUE(worker->IsKindOf(u"Handle"));
  EXPECT_TRUE(worker->IsKindOf(u"thread"));
  ASSERT_TRUE(worker->Start());
  EXPECT_TRUE(worker->Start()) << "a second Start does nothing";
  // Waiting does not ask the worker to stop; it is still polling after 30 ms, hence the time-out.
  EXPECT_EQ(worker->Wait(30), HANDLE_WAIT_TIMEOUT);
  EXPECT_TRUE(worker->Stop(5000));
  EXPECT_TRUE(probe.runEnded.load());
  EXPECT_TRUE(probe.sawStop.load()) << "stop requested is set before the event";
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(worker->Wait(0), HANDLE_WAIT_SIGNALLED);
}

TEST_F(KernelThread, FailedCreationIsReportedAndKeepsTheStopEvent) {
  Probe probe;
  Ref<PollingWorker> worker = DT_NEW PollingWorker(probe);
  {
    // Start cannot get the descriptor it needs while this object lives. The closing brace restores
    // the limit, so the later failure does not come from a lack of descriptors.
    NoMoreDescriptors limit;
    EXPECT_FALSE(worker->Start());
    EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
    EXPECT_TRUE(Status::GetErrorText().Find(u"CreateThread")) << Status::GetErrorText().ToUtf8().GetChars();
  }
  // Until Stop, a second Start does nothing (and still answers the failure).
  EXPECT_FALSE(worker->Start());
  EXPECT_EQ(probe.runs.load(), 0);
  // Succeeds although no thread was ever made, and clears the failed attempt so that the next
  // Start really tries again.
  EXPECT_TRUE(worker->Stop(100));
  ASSERT_TRUE(worker->Start());
  EXPECT_TRUE(worker->Stop(5000));
  EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(KernelThread, StopOfANeverStartedThreadReturnsAtOnce) {
  Probe probe;
  Ref<PollingWorker> worker = DT_NEW PollingWorker(probe);
  uint32_t start = plat::TickCount();
  EXPECT_TRUE(worker->Stop(5000));
  // Far below the 5000 ms allowed, so Stop did not sit out its time-out.
  EXPECT_LT(plat::TickElapsed(start, plat::TickCount()), 100u);
  EXPECT_FALSE(worker->IsStopRequested());
  EXPECT_EQ(worker->Wait(0), HANDLE_WAIT_FAILED) << "no thread, no handle";
}

TEST_F(KernelThread, RestartAfterStopRunsAgain) {
  Probe probe;
  Ref<PollingWorker> worker = DT_NEW PollingWorker(probe);
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(worker->Stop(5000));
  ASSERT_TRUE(worker->Start());
  EXPECT_FALSE(worker->IsStopRequested()) << "Start clears stop requested";
  EXPECT_TRUE(worker->Stop(5000));
  // Stop follows each Start at once, yet both runs count: Run adds to the counter before it first
  // looks at its stop event.
  EXPECT_EQ(probe.runs.load(), 2);
}

TEST_F(KernelThread, StopTimesOutWithoutKillingAndLogs) {
  Probe probe;
  Ref<StubbornWorker> worker = DT_NEW StubbornWorker(probe);
  ASSERT_TRUE(worker->Start());
  // Capture begins before Stop because the time-out is reported on stderr, not in a return value
  // beyond false.
  testing::internal::CaptureStderr();
  uint32_t start = plat::TickCount();
  EXPECT_FALSE(worker->Stop(50));
  std::string log = testing::internal::GetCapturedStderr();
  // 49 rather than 50 leaves one millisecond for rounding in the tick counts.
  EXPECT_GE(plat::TickElapsed(start, plat::TickCount()), 49u);
  EXPECT_NE(log.find("did not stop within 50 ms"), std::string::npos) << log;
  EXPECT_EQ(worker->Wait(0), HANDLE_WAIT_TIMEOUT) << "the worker still runs";

  // While the left-behind Run executes, a new Start is refused.
  EXPECT_FALSE(worker->Start());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
  EXPECT_TRUE(Status::GetErrorText().Find(u"CreateThread")) << "the refusal names CreateThread";

  probe.release.Set();
  EXPECT_EQ(worker->Wait(5000), HANDLE_WAIT_SIGNALLED);
  // The Stop that timed out left its signal standing, and Run finds it when it is finally
  // released.
  EXPECT_TRUE(probe.sawStop.load());
  ASSERT_TRUE(worker->Start()) << "allowed once the old Run returned";
  EXPECT_TRUE(worker->Stop(5000));
  EXPECT_EQ(probe.runs.load(), 2);
}

TEST_F(KernelThread, LastReleaseStopsTheWorkerBeforeDestruction) {
  Probe probe;
  {
    // This is the only reference, so the closing brace is the last release. The probe is declared
    // outside the block and can be read after the worker is destroyed.
    Ref<PollingWorker> worker = DT_NEW PollingWorker(probe);
    ASSERT_TRUE(worker->Start());
  }
  EXPECT_TRUE(probe.runEnded.load()) << "the release waited for Run";
  EXPECT_TRUE(probe.objectAliveAtEnd.load()) << "Run ended before the object was destroyed";
  EXPECT_EQ(probe.destroyed.load(), 1);
}

TEST_F(KernelThread, LastReleaseLeavesAStubbornWorkerItsObject) {
  // Slow by nature: the release gives the worker its full grace of 5000 ms.
  Probe probe;
  testing::internal::CaptureStderr();
  {
    // The release event is set only after the block, so the worker cannot end within the grace
    // period and the last release has to give up on it.
    Ref<StubbornWorker> worker = DT_NEW StubbornWorker(probe);
    ASSERT_TRUE(worker->Start());
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("did not stop within 5000 ms"), std::string::npos) << log;
  EXPECT_EQ(probe.destroyed.load(), 0) << "the object stays while Run executes";
  probe.release.Set();
  ASSERT_TRUE(WaitFor(probe.runEnded));
  // runEnded is set inside Run, but the object goes only after Run returns, so the destructor
  // needs a wait of its own.
  testwait::Until([&] { return probe.destroyed.load() != 0; });
  EXPECT_EQ(probe.destroyed.load(), 1) << "the worker frees the object when Run returns";
  EXPECT_TRUE(probe.objectAliveAtEnd.load());
  EXPECT_TRUE(probe.sawStop.load());
}

TEST_F(KernelThread, AWorkerThatDropsTheLastReferenceFreesItselfAfterRun) {
  struct SelfOwned : Thread {
    explicit SelfOwned(Probe& p) : probe(p) {}
    ~SelfOwned() override { probe.destroyed.fetch_add(1); }
    void Run(Ref<SysEvent> stop) override {
      probe.release.Wait(plat::Infinite);
      // The lines below still reach the probe through this object, so it must survive its own last
      // release until Run returns; a destroyed count of 0 confirms that it does.
      self.Release();  // the last reference goes on the worker itself
      probe.sawStop = stop->Wait(0) == HANDLE_WAIT_SIGNALLED;
      probe.objectAliveAtEnd = probe.destroyed.load() == 0;
      probe.runEnded = true;
    }
    Probe& probe;
    Ref<SelfOwned> self;
  };
  Probe probe;
  {
    Ref<SelfOwned> worker = DT_NEW SelfOwned(probe);
    // The worker now holds itself, so the end of the block drops one of two references and neither
    // stops nor waits for it. Set before Start, since Run releases this reference.
    worker->self = worker;
    ASSERT_TRUE(worker->Start());
  }
  // Comes after the block so that the test's reference is already gone and the one dropped in Run
  // is the last.
  probe.release.Set();
  ASSERT_TRUE(WaitFor(probe.runEnded));
  testwait::Until([&] { return probe.destroyed.load() != 0; });
  EXPECT_EQ(probe.destroyed.load(), 1);
  EXPECT_TRUE(probe.objectAliveAtEnd.load());
  // The test never calls Stop here, so the signal can only come from the release made inside Run.
  EXPECT_TRUE(probe.sawStop.load()) << "dropping the last reference asks the worker to stop";
}
