// Progress pacing of sys-FileCopy, on a clock the test drives.
#include "Harness.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "host/DT_FileCopy.h"
#include "system/DT_Event.h"

using namespace harness;

namespace {

uint32_t g_now = 0;
uint32_t g_step = 0;
uint32_t TestClock() { return g_now += g_step; }

// Collects BytesCurrent of each progress event, on the worker's thread.
class Progress : public EventListener {
public:
  ~Progress() override { DetachAll(); }
  void OnEvent(EventRecord& record) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (record.GetName().EqualsNoCase(u"FileCopyProgress"))
      m_current.push_back(int64_t(Var(record.GetArgs()).ElementByName(u"BytesCurrent").GetDouble()));
    if (record.GetName().EqualsNoCase(u"BatchComplete")) {
      m_done = true;
      m_cv.notify_all();
    }
  }
  std::vector<int64_t> Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_cv.wait_for(guard, std::chrono::seconds(20), [&] { return m_done; });
    m_done = false;
    std::vector<int64_t> out;
    out.swap(m_current);
    return out;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<int64_t> m_current;
  bool m_done = false;
};

TEST(FileCopyPacing, ProgressIsPacedHalfASecondApartButTheCompletingStepAlwaysReports) {
  InitEvents();
  std::string dir = TempDir();
  std::string text(100000, 'p');
  String source = String::FromUtf8(WriteFile(dir, "source", text).c_str());
  String destination = String::FromUtf8((dir + "/copy").c_str());
  FileCopy::SetClock(&TestClock);
  Ref<FileCopy> copy(DT_NEW FileCopy());
  Progress progress;
  copy->AddListener(&progress, u"", true);

  struct Case {
    uint32_t step;  // milliseconds that pass between two reads of the clock
    std::vector<int64_t> reported;
  } cases[] = {
      {600, {32768, 65536, 98304, 100000}},  // every read of 32768 bytes reports
      {0, {100000}},                         // no time passes: only the completion
      {200, {98304, 100000}},                // the third read is the first 600 ms after the last event
  };
  for (const Case& c : cases) {
    g_now = 1000;
    g_step = 0;
    copy->Start(source, false, destination, false, true);  // the pacing clock starts at the last event
    progress.Wait();
    g_step = c.step;
    copy->Start(source, false, destination, false, true);
    EXPECT_EQ(progress.Wait(), c.reported) << c.step;
  }
  FileCopy::SetClock(nullptr);
  copy = nullptr;
  TermEvents();
}

}  // namespace
