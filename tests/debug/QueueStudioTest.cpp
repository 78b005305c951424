// A debug session over the inter-process queue: this program stands in for
// the studio with a queue of its own. It receives the application's batches
// (posted with flags 0) and sends its own with flags 1, as the studio does.
#include <gtest/gtest.h>

#include "Child.h"
#include "../TestWait.h"

#include "host/DT_IPCQueue.h"
#include "platform/kernel/Kernel.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "Shell.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char16_t kModule[] = u"D0000000000000000000000000000002";

std::string Utf8Of(const String& text) { return text.ToUtf8().GetChars(); }

struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::pair<uint32_t, Var>> batches;
};
Inbox g_inbox;

void OnMessage(const Var& value, uint32_t sourcePid) {
  std::lock_guard<std::mutex> lock(g_inbox.mutex);
  Var copy;
  copy.CopyFrom(value);
  g_inbox.batches.emplace_back(sourcePid, copy);
  g_inbox.arrived.notify_all();
}

class QueueStudio : public ::testing::Test {
protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_inbox.mutex);
      g_inbox.batches.clear();
    }
    IPCHooks hooks = GetIPCHooks();
    hooks.appMessage = OnMessage;
    SetIPCHooks(hooks);
    queue = Ref<IPCQueue>(DT_NEW IPCQueue());
    ASSERT_TRUE(queue->Open());
  }
  void TearDown() override {
    if (app.pid > 0)
      debugtest::Finish(app, 1);
    queue->Stop(2000);
    queue->CloseQueue();
    IPCHooks hooks = GetIPCHooks();
    hooks.appMessage = nullptr;
    SetIPCHooks(hooks);
  }

  // The application of apps/ under the debugger link; its standard input
  // is the file named (through the shell), or empty.
  void StartApp(const std::vector<std::string>& extra, const std::string& document = "steps.xml",
                const std::string& input = "") {
    std::vector<std::string> argv{MORVANE_LOADER, std::string("_file=") + DEBUG_TEST_DIR + "/apps/" + document,
                                  "_debug_mode=clientwait", "_debug_pid=" + std::to_string(getpid())};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!input.empty())
      argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" <\"$0\"", input});
    app = debugtest::Spawn(argv);
    ASSERT_GT(app.pid, 0);
    appPid = uint32_t(app.pid);
  }

  // The next batch from the application that holds the message (skipping
  // others, which are kept in seen); empty after the time-out.
  Var WaitFor(const char16_t* name, int seconds = 60) {
    std::unique_lock<std::mutex> lock(g_inbox.mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      while (!g_inbox.batches.empty()) {
        auto [source, batch] = g_inbox.batches.front();
        g_inbox.batches.pop_front();
        EXPECT_EQ(source, appPid) << "a batch from another process";
        seen.push_back(batch);
        if (batch.HasElement(name))
          return batch;
      }
      if (g_inbox.arrived.wait_until(lock, deadline) == std::cv_status::timeout)
        return Var();
    }
  }

  static void Send(const Var& batch, uint32_t pid) { ASSERT_TRUE(IPCQueue::Post(batch, pid, IPCFlagSystem)); }

  std::string DebugOutput() {
    std::string text;
    for (Var& batch : seen) {
      if (!batch.HasElement(u"DebugOut"))
        continue;
      EXPECT_EQ(batch.GetValueCount(), 1) << "debug output shares its batch";
      Ref<Buffer> blob = batch[u"DebugOut"].GetBlob();
      if (blob)
        text.append(reinterpret_cast<const char*>(blob->GetData()), size_t(blob->GetUsedSize()));
    }
    return text;
  }

  // The debug output received, its lines ended by LF alone.
  std::string DebugLines() {
    std::string text = DebugOutput();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
  // Waits (generously) until the debug lines received hold the text.
  bool AwaitDebugLines(const std::string& text, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (DebugLines().find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !WaitFor(u"DebugOut", int(left.count())).IsArray())
        return false;
    }
    return true;
  }

  Ref<IPCQueue> queue;
  debugtest::Child app;
  uint32_t appPid = 0;
  std::vector<Var> seen;
};

Var StartBatch(int32_t line) {
  Var batch;
  batch[u"DebugBreakClearAll"];
  Var& point = batch[u"DebugBreakSet"][0];
  point[0].SetString(kModule);
  point[1].SetInt32(line);
  batch[u"DebugStart"][u"SessionId"].SetInt32(3);
  return batch;
}

TEST_F(QueueStudio, TheQueueCarriesAWholeSessionAndOnlyTheDebuggersMessagesCount) {
  // An address as well: the queue wins.
  StartApp({"_debug_address=127.0.0.1"});
  Var request = WaitFor(u"DebugSessionRequest");
  ASSERT_TRUE(request.IsArray()) << "no session request";
  EXPECT_EQ(Utf8Of(request[u"DebugSessionRequest"].GetElementString(u"AppId", u"")),
            "D0000000000000000000000000000001");

  // Another process of the user sends a start: it changes nothing.
  pid_t other = fork();
  if (other == 0) {
    Var forged = StartBatch(12);
    _exit(IPCQueue::Post(forged, uint32_t(app.pid), IPCFlagSystem) ? 0 : 1);
  }
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(other, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forged start was not posted";
  // It is in the queue ahead of the start below: had it been taken, the
  // application would not say that it ignored it, before its logic ran
  // (both are checked at the end).

  Send(StartBatch(12), uint32_t(app.pid));
  Var brk = WaitFor(u"DebugBreak");
  ASSERT_TRUE(brk.IsArray()) << "no break";
  Var& top = brk[u"DebugCallStack"][0];
  EXPECT_EQ(top[1].GetString(), String(u"onInit"));
  EXPECT_EQ(top[2].GetInt32(), 12);

  Var resume;
  resume[u"DebugContinue"].Coerce(VarTypeArray);
  Send(resume, uint32_t(app.pid));
  EXPECT_EQ(debugtest::Finish(app, 30), 0) << app.output;
  // The output comes after the start, the ignored message's line first.
  WaitFor(u"never", 2);
  std::string output = DebugOutput();
  size_t ignored = output.find("ignored"), top_level = output.find("top level runs");
  EXPECT_NE(ignored, std::string::npos) << output;
  EXPECT_NE(top_level, std::string::npos) << output;
  EXPECT_LT(ignored, top_level) << output;
  // What the application writes to its console reaches the studio too, in
  // its place among the debug lines.
  size_t result = output.find("result 10"), done = output.find("done 10");
  EXPECT_NE(done, std::string::npos) << output;
  EXPECT_LT(result, done) << output;
}

TEST_F(QueueStudio, AbortAtABreakEndsTheApplicationWithOne) {
  StartApp({});
  ASSERT_TRUE(WaitFor(u"DebugSessionRequest").IsArray());
  Send(StartBatch(6), uint32_t(app.pid));
  ASSERT_TRUE(WaitFor(u"DebugBreak").IsArray());
  Var abort;
  abort[u"DebugAbort"];
  Send(abort, uint32_t(app.pid));
  EXPECT_EQ(debugtest::Finish(app, 30), 1) << app.output;
  EXPECT_EQ(app.output.find("done"), std::string::npos) << app.output;
}

// A console application whose standard input has already ended (empty, or
// a few lines) when the debugger lets its logic start, as a run from the
// studio meets it: once started it hears the input's begin, every line and
// the end, in order and after its start, just as a run from a shell with
// the same input, and the end of the input ends it.
TEST_F(QueueStudio, InputThatEndedBeforeTheStartReachesTheLogicOnceItStarts) {
  struct Case {
    const char* name;
    const char* input;  // null: empty
    const char* heard;
  } cases[] = {
      {"empty", nullptr, "init\nbegin\nend 0\n"},
      {"lines", "first\r\nsecond\n\nlast", "init\nbegin\n[first]\n[second]\n[]\n[last]\nend 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input;
    if (c.input) {
      input = testing::TempDir() + "/queue_studio_input.txt";
      std::ofstream(input, std::ios::binary) << c.input;
    }
    StartApp({}, "input.xml", input);
    ASSERT_TRUE(WaitFor(u"DebugSessionRequest").IsArray()) << "no session request";
    Var start;
    start[u"DebugBreakClearAll"];
    start[u"DebugStart"][u"SessionId"].SetInt32(3);
    Send(start, appPid);
    EXPECT_EQ(debugtest::Finish(app, 30), 0) << app.output;
    EXPECT_TRUE(AwaitDebugLines(c.heard)) << DebugLines();
    seen.clear();
  }
}

// The debugger's queue stays locked while the application starts (its
// holder is hung): the session request cannot go. The application says so
// and sends it again, in its place, once the queue takes messages.
TEST_F(QueueStudio, ARequestTheDebuggersLockedQueueRefusedIsSentOnceItFrees) {
  bool created = false;
  std::unique_ptr<plat::SharedMutex> lock(plat::SharedMutex::Open(
      (std::string(kSharedNameRoot) + "/" + std::to_string(getpid()) + "/Q/mtx").c_str(), &created));
  ASSERT_TRUE(lock && !created);
  ASSERT_TRUE(lock->Acquire(10000));
  StartApp({});
  const std::string failed =
      "IPC post to process " + std::to_string(getpid()) + " failed: its queue stayed locked for 5000 ms";
  const bool said = testwait::Until([&] {
    debugtest::Collect(app);
    return app.output.find(failed) != std::string::npos;
  });
  ASSERT_TRUE(lock->Unlock());
  ASSERT_TRUE(said) << app.output;
  ASSERT_TRUE(WaitFor(u"DebugSessionRequest").IsArray()) << "the request was lost";
  Send(StartBatch(6), appPid);
  ASSERT_TRUE(WaitFor(u"DebugBreak").IsArray());
  Var abort;
  abort[u"DebugAbort"];
  Send(abort, appPid);
  EXPECT_EQ(debugtest::Finish(app, 30), 1) << app.output;
  // The failure reached the debugger too, with the output.
  EXPECT_TRUE(AwaitDebugLines(failed)) << DebugLines();
}

// Messages of other processes that arrive while the debugger holds the
// logic reach it once it starts, in their order and before its input.
TEST_F(QueueStudio, MessagesThatArriveBeforeTheStartReachTheLogicOnceItStarts) {
  StartApp({}, "input.xml");
  ASSERT_TRUE(WaitFor(u"DebugSessionRequest").IsArray()) << "no session request";
  for (const char16_t* text : {u"one", u"two"}) {
    Var message;
    message.SetString(text);
    ASSERT_TRUE(IPCQueue::Post(message, appPid, 0));
  }
  Var start;
  start[u"DebugBreakClearAll"];
  start[u"DebugStart"][u"SessionId"].SetInt32(3);
  Send(start, appPid);
  EXPECT_EQ(debugtest::Finish(app, 30), 0) << app.output;
  EXPECT_TRUE(AwaitDebugLines("init\nipc one\nipc two\nbegin\nend 0\n")) << DebugLines();
}

}  // namespace
