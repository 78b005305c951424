// Messages between applications reach their receiver when the sender ends
// right after posting them: a post that returned has written its message
// into the receiver's queue, and the sender's end takes nothing back.
#include "Harness.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestWait.h"

using namespace harness;

namespace {

// A console receiver: "ready" once started, then one line per message it
// hears, "ipc <sender> <data>".
const char kReceiver[] = R"JS(
function onInit() { cout.printLine('ready'); }
function onIPC(data, sourceProcessID) { cout.printLine('ipc ' + sourceProcessID + ' ' + data); }
function onInput(line) { if (line == 'quit') shutdown(0); }
)JS";

// A sender that posts the numbers 0 .. count-1 and then a request to come
// forward, and ends at once; it prints its process id first.
std::string SenderScript(int receiverPid, int count) {
  return "function onInit() {\n"
         "  cout.printLine(processID);\n"
         "  for (var k = 0; k < " + std::to_string(count) + "; k++) postIPC(" + std::to_string(receiverPid) + ", k);\n"
         "  postSystemIPC('bringToFront', " + std::to_string(receiverPid) + ");\n"
         "  shutdown(0);\n"
         "}\n";
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// 200 senders, four at a time (the machine loaded by them as well), each
// posting 20 messages and a system message and ending at once: every message
// arrives, each sender's in the order it posted them, and every system
// message is heard (the receiver's trace of system messages is on).
TEST(Delivery, EveryMessageOfASenderThatEndsAtOnceArrivesInOrder) {
  constexpr int kRuns = 200, kSendersAtOnce = 4, kMessages = 20;
  const std::string dir = TempDir();
  const std::string receiverApp = WriteFile(
      dir, "receiver.xml",
      AppXml("Receiver", "E3000000000000000000000000000001", "runMode=\"console\" multipleInstancePolicy=\"Ignore\"",
             "", kReceiver));
  Background receiver({"_file=" + receiverApp}, {"MORVANE_TRACE_IPC=1"});
  ASSERT_TRUE(receiver.WaitForOutput("ready\n")) << receiver.Out() << receiver.Err();
  const std::string senderApp = WriteFile(
      dir, "sender.xml",
      AppXml("Sender", "E3000000000000000000000000000002", "runMode=\"console\" multipleInstancePolicy=\"Ignore\"", "",
             SenderScript(receiver.Pid(), kMessages)));

  std::mutex lock;
  std::vector<std::string> senders, failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kSendersAtOnce; ++t)
    threads.emplace_back([&] {
      for (int run = 0; run < kRuns / kSendersAtOnce; ++run) {
        Result r = RunMorvane({"_file=" + senderApp}, "", {}, 120000);
        std::lock_guard<std::mutex> hold(lock);
        if (r.code != 0 || r.out.empty() || r.out.back() != '\n')
          failures.push_back("exit " + std::to_string(r.code) + ": " + r.out + r.err);
        else
          senders.push_back(r.out.substr(0, r.out.size() - 1));
      }
    });
  for (std::thread& t : threads)
    t.join();
  ASSERT_TRUE(failures.empty()) << failures.size() << " senders failed, the first: " << failures.front();
  ASSERT_EQ(senders.size(), size_t(kRuns));

  const size_t expected = size_t(kRuns) * kMessages;
  const bool all = testwait::Until(
      [&] {
        return CountOf(receiver.Out(), "\nipc ") >= expected &&
               CountOf(receiver.Err(), ": bring to front (flags 9)") >= size_t(kRuns);
      },
      testwait::kEventSeconds, 20);
  receiver.Send("quit\n");
  Result end = receiver.Wait();
  EXPECT_EQ(end.code, 0);
  ASSERT_TRUE(all) << CountOf(end.out, "\nipc ") << " of " << expected << " messages arrived";

  // What each sender's messages were, in arrival order.
  std::map<std::string, std::vector<std::string>> heard;
  std::istringstream lines(end.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, source, data;
    if (words >> word >> source >> data && word == "ipc")
      heard[source].push_back(data);
  }
  std::vector<std::string> inOrder;
  for (int k = 0; k < kMessages; ++k)
    inOrder.push_back(std::to_string(k));
  EXPECT_EQ(heard.size(), std::set<std::string>(senders.begin(), senders.end()).size());
  for (const std::string& sender : senders) {
    EXPECT_EQ(heard[sender], inOrder) << "sender " << sender;
    EXPECT_NE(end.err.find("IPC system message from process " + sender + ": bring to front (flags 9)"),
              std::string::npos)
        << "sender " << sender;
  }
}

}  // namespace
