// The single-instance policy and the inter-process queue, between real
// morvane processes.
#include "Harness.h"

#include "host/DT_IPCQueue.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Shared.h"
#include "values/DT_Var.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include "TestWait.h"

#include "Shell.h"
using namespace harness;

namespace {

const char kGuid[] = "E1000000000000000000000000000001";

// A console application that prints "ready <pid>" once started, what reaches
// onIPC, and runs commands read from its input: "post <pid> <json>",
// "system <method> <pid>", "list", "busy <ms>" (a script that runs that
// long), "quit".
const char kScript[] = R"JS(
function onInit() { cout.printLine('ready'); }
function onIPC(data, sourceProcessID) {
  cout.printLine('ipc ' + sourceProcessID + ' ' + (typeof data == 'object' ? JSON.stringify(data) : typeof data + ' ' + data));
  if (data && typeof data == 'object' && 'f' in data) cout.printLine('f is ' + typeof data.f);
}
function onInput(line) {
  var words = line.split(' ');
  try {
    if (words[0] == 'post') postIPC(parseInt(words[1]), JSON.parse(words.slice(2).join(' ')));
    if (words[0] == 'postbig') postIPC(parseInt(words[1]), new Array(11 * 1024 * 1024).join('x'));
    if (words[0] == 'postsize') {
      cout.printLine('posting ' + words[2]);
      postIPC(parseInt(words[1]), new Array(parseInt(words[2]) * 1024 + 1).join('x'));
    }
    if (words[0] == 'system') postSystemIPC(words[1], parseInt(words[2]));
    if (words[0] == 'list') {
      var list = getIPCInformation(true);
      for (var i = 0; i < list.length; i++)
        cout.printLine('app ' + list[i].name + ' ' + list[i].guid + ' ' + list[i].multipleInstancePolicy + ' ' +
                       list[i].version + ' ' + list[i].processID);
      cout.printLine('listed ' + list.length);
    }
    if (words[0] == 'quit') shutdown(0);
    if (words[0] == 'busy') {
      cout.printLine('busy');
      for (var end = Date.now() + parseInt(words[1]); Date.now() < end;) {}
      cout.printLine('idle');
    }
    cout.printLine('done ' + words[0]);
  } catch (e) { cout.printLine('error ' + e.message); }
}
function onTerm() { cout.printLine('term'); }
)JS";

std::string App(const std::string& dir, const std::string& guid, const std::string& policy,
                const std::string& version, const std::string& name = "Inst") {
  std::string file = name + "-" + policy + "-" + version + ".xml";
  return WriteFile(dir, file,
                   AppXml(name, guid, "runMode=\"console\" multipleInstancePolicy=\"" + policy + "\" version=\"" +
                                          version + "\"",
                          "", kScript));
}

class Instances : public ::testing::Test {
protected:
  void SetUp() override { dir = TempDir(); }
  std::unique_ptr<Background> Start(const std::string& app) {
    auto b = std::make_unique<Background>(std::vector<std::string>{"_file=" + app});
    EXPECT_TRUE(b->WaitForOutput("ready\n")) << b->Out() << b->Err();
    return b;
  }
  // A second process that is expected to be refused: exit 0, nothing written.
  void ExpectRefused(const std::string& app) {
    Result r = RunMorvane({"_file=" + app});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "") << "the refused process ran its application";
  }
  static void Quit(Background& b) {
    b.Send("quit\n");
    EXPECT_EQ(b.Wait().code, 0);
  }
  std::string dir;
};

// The first instance, headless here, has no window to raise: the request it
// heard is read from its trace of system messages, which this run turns on.
TEST_F(Instances, DisallowRefusesTheSecondAndBringsTheFirstForward) {
  auto first = std::make_unique<Background>(std::vector<std::string>{"_file=" + App(dir, kGuid, "Disallow", "1.0")},
                                            std::vector<std::string>{"MORVANE_TRACE_IPC=1"});
  ASSERT_TRUE(first->WaitForOutput("ready\n")) << first->Out() << first->Err();
  Background second({"_file=" + App(dir, kGuid, "Disallow", "1.0")});
  second.CloseInput();
  Result r = second.Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  std::string expected = "IPC system message from process " + std::to_string(second.Pid()) + ": bring to front (flags 9)";
  EXPECT_TRUE(first->WaitForOutput("ready") && [&] {
    return testwait::Until([&] { return first->Err().find(expected) != std::string::npos; }, testwait::kEventSeconds,
                           20);
  }()) << first->Err();
  Quit(*first);
}

TEST_F(Instances, AllowVersionRefusesOnlyTheSameVersion) {
  auto first = Start(App(dir, kGuid, "AllowVersion", "1.0"));
  ExpectRefused(App(dir, kGuid, "AllowVersion", "1.0"));
  auto other = Start(App(dir, kGuid, "AllowVersion", "2.0"));
  Quit(*other);
  Quit(*first);
}

TEST_F(Instances, TheStrictestRegisteredPolicyWins) {
  auto first = Start(App(dir, kGuid, "Disallow", "1.0"));
  ExpectRefused(App(dir, kGuid, "Ignore", "2.0"));
  Quit(*first);
  auto ignoring = Start(App(dir, kGuid, "Ignore", "1.0"));
  auto again = Start(App(dir, kGuid, "Ignore", "1.0"));
  Quit(*again);
  Quit(*ignoring);
}

TEST_F(Instances, OtherApplicationsNeverInterfere) {
  auto first = Start(App(dir, kGuid, "Disallow", "1.0"));
  auto other = Start(App(dir, "E2000000000000000000000000000002", "Disallow", "1.0", "Other"));
  Quit(*other);
  Quit(*first);
}

TEST_F(Instances, AKilledInstanceIsPurgedByTheNextStart) {
  auto first = Start(App(dir, kGuid, "Disallow", "1.0"));
  kill(first->Pid(), SIGKILL);
  first->Wait();
  auto next = Start(App(dir, kGuid, "Disallow", "1.0"));
  next->Send("list\n");
  EXPECT_TRUE(next->WaitForOutput("listed 0\n")) << next->Out();
  Quit(*next);
}

TEST_F(Instances, GetIPCInformationListsTheOthersWithTheirFields) {
  auto first = Start(App(dir, kGuid, "AllowVersion", "1.5", "First"));
  auto second = Start(App(dir, "E3000000000000000000000000000003", "Ignore", "2.0", "Second"));
  second->Send("list\n");
  ASSERT_TRUE(second->WaitForOutput("listed 1\n")) << second->Out();
  EXPECT_NE(second->Out().find("app First E1000000000000000000000000000001 AllowVersion 1.5 " +
                               std::to_string(first->Pid()) + "\n"),
            std::string::npos)
      << second->Out();
  Quit(*second);
  Quit(*first);
}

// The table file outlives the processes that wrote it; one that does not
// read back is replaced by a fresh table.
TEST_F(Instances, ADamagedTableIsReplacedByAFreshOne) {
  const char* run = getenv("XDG_RUNTIME_DIR");
  std::string folder = run ? std::string(run) + "/morvane" : "/tmp/morvane-" + std::to_string(getuid());
  auto first = Start(App(dir, kGuid, "Ignore", "1.0"));
  Quit(*first);
  std::string table = folder + "/7FE33799636C413fBA81543F3A91A4AA%2Fmem.mem";
  for (const std::string& damage : {std::string("\xff\xff\xff\x7f garbage", 12), std::string("\x08\0\0\0garbage!", 12)}) {
    FILE* f = fopen(table.c_str(), "r+");
    ASSERT_TRUE(f) << table;
    fwrite(damage.data(), 1, damage.size(), f);
    fclose(f);
    auto next = Start(App(dir, kGuid, "Disallow", "1.0"));
    next->Send("list\n");
    EXPECT_TRUE(next->WaitForOutput("listed 0\n")) << next->Out();
    EXPECT_NE(next->Err().find("The running-application table was damaged"), std::string::npos) << next->Err();
    Quit(*next);
  }
}

class Queue : public Instances {
protected:
  void SetUp() override {
    Instances::SetUp();
    target = Start(App(dir, kGuid, "Ignore", "1.0", "Target"));
    sender = Start(App(dir, kGuid, "Ignore", "1.0", "Sender"));
    pid = std::to_string(target->Pid());
  }
  void TearDown() override {
    if (sender)
      Quit(*sender);
    if (target)
      Quit(*target);
  }
  std::unique_ptr<Background> target, sender;
  std::string pid;
};

TEST_F(Queue, ANestedValueArrivesUnchangedWithTheSendersId) {
  sender->Send("post " + pid + " {\"a\":[1,\"\u00e9\u20ac\",{\"b\":true}],\"c\":\"\u00fc\"}\n");
  sender->Send("post " + pid + " [\"second\"]\n");
  std::string expected = "ipc " + std::to_string(sender->Pid()) + " {\"a\":[1,\"\u00e9\u20ac\",{\"b\":true}],\"c\":\"\u00fc\"}\n" +
                         "ipc " + std::to_string(sender->Pid()) + " [\"second\"]\n";
  EXPECT_TRUE(target->WaitForOutput(expected)) << target->Out() << target->Err();
}

TEST_F(Queue, APostToAProcessWithoutAQueueReturnsAtOnce) {
  auto begin = std::chrono::steady_clock::now();
  sender->Send("post 1 {\"x\":1}\n");
  EXPECT_TRUE(sender->WaitForOutput("done post\n"));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

// A target that is gone takes nothing: posts to it, however large and
// however many (more than its queue would hold), and its system messages
// return quietly at once, as to a process that never had a queue. A killed
// target leaves its queue's files until the next start sweeps them; the
// sender, started before, still finds them there.
TEST_F(Queue, PostsToATargetThatIsGoneReturnQuietlyAtOnce) {
  const char* run = getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(run);
  struct Case {
    const char* how;
    bool killed;
  };
  for (const Case& c : {Case{"killed", true}, Case{"ended", false}}) {
    SCOPED_TRACE(c.how);
    auto gone = Start(App(dir, kGuid, "Ignore", "1.0", "Gone"));
    const std::string gonePid = std::to_string(gone->Pid());
    if (c.killed) {
      kill(gone->Pid(), SIGKILL);
      EXPECT_EQ(gone->Wait().code, 128 + SIGKILL);
    } else {
      Quit(*gone);
    }
    const std::string queueFile = std::string(run) + "/morvane/" + kSharedNameRoot + "%2F" + gonePid + "%2FQ%2Fmem.mem";
    struct stat st;
    EXPECT_EQ(stat(queueFile.c_str(), &st) == 0, c.killed) << queueFile;
    for (const std::string& command : {"postsize " + gonePid + " 4000", "postsize " + gonePid + " 4000",
                                       "postsize " + gonePid + " 4000", "system shutdown " + gonePid}) {
      const size_t before = sender->Out().size();
      auto begin = std::chrono::steady_clock::now();
      sender->Send(command + "\n");
      auto answered = [&] {
        const std::string out = sender->Out();
        return out.find("done ", before) != std::string::npos || out.find("error ", before) != std::string::npos;
      };
      ASSERT_TRUE(testwait::Until(answered, testwait::kEventSeconds, 20)) << command << "\n" << sender->Out();
      EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(5000)) << command;
      EXPECT_EQ(sender->Out().find("error", before), std::string::npos) << command << "\n" << sender->Out();
    }
  }
  // The sender goes on posting to a target that is there.
  sender->Send("post " + pid + " [\"after\"]\n");
  EXPECT_TRUE(target->WaitForOutput("[\"after\"]\n")) << target->Out() << target->Err();
}

// Scripts cannot send function text (their functions are not values), but
// any process of the user can write a message: this test program posts one.
TEST_F(Queue, FunctionTextInDataIsNeverCompiled) {
  Var value;
  value.Coerce(VarTypeJSObj);
  value[u"f"].SetJSFunction(StringA("function() { cout.printLine('compiled!'); }"));
  ASSERT_TRUE(IPCQueue::Post(value, uint32_t(target->Pid()), 0));
  EXPECT_TRUE(target->WaitForOutput("f is string\n")) << target->Out() << target->Err();
  EXPECT_EQ(target->Out().find("\ncompiled!\n"), std::string::npos) << "the function ran";
}

TEST_F(Queue, AnOversizedMessageIsRefusedUnwritten) {
  sender->Send("postbig " + pid + "\n");
  EXPECT_TRUE(sender->WaitForOutput("error ")) << sender->Out();
  EXPECT_NE(sender->Out().find("IPC Transfer stream too large"), std::string::npos) << sender->Out();
  sender->Send("post " + pid + " [\"after\"]\n");
  EXPECT_TRUE(target->WaitForOutput("[\"after\"]\n"));
  EXPECT_EQ(target->Out().find("xxxx"), std::string::npos);
}

TEST_F(Queue, ShutdownAndShutdownForceEndTheTarget) {
  for (const char* method : {"shutdown", "shutdownForce"}) {
    sender->Send(std::string("system ") + method + " " + pid + "\n");
    Result r = target->Wait();
    EXPECT_EQ(r.code, 0) << method;
    EXPECT_NE(r.out.find("term\n"), std::string::npos) << method;
    target = Start(App(dir, kGuid, "Ignore", "1.0", "Target"));
    pid = std::to_string(target->Pid());
  }
}

// The queue is drained while the target's script runs: three posts of 8000 KB
// each, which a 10 MB queue takes only one at a time, all go through while
// its main thread is held in a script, and a stop signal still ends that
// script and the application with its shut-down handler.
TEST_F(Queue, AQueueIsDrainedWhileAScriptRunsAndAStopSignalEndsTheScript) {
  target->Send("busy 120000\n");
  ASSERT_TRUE(target->WaitForOutput("busy\n")) << target->Out() << target->Err();
  for (int i = 1; i <= 3; ++i) {
    const size_t before = sender->Out().size();
    sender->Send("postsize " + pid + " 4000\n");
    ASSERT_TRUE(testwait::Until([&] { return sender->Out().find("done postsize", before) != std::string::npos; }))
        << "post " << i << "\n" << sender->Out();
    EXPECT_EQ(sender->Out().find("not sent", before), std::string::npos) << "post " << i << "\n" << sender->Out();
  }
  EXPECT_EQ(target->Out().find("idle"), std::string::npos) << "the script was still running";
  ASSERT_EQ(kill(target->Pid(), SIGINT), 0);
  Result r = target->Wait();
  target.reset();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("term\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("idle"), std::string::npos) << "the stop signal did not stop the script:\n" << r.out;
}

// The lock of a process's queue, opened by name as a sender opens it.
std::unique_ptr<plat::SharedMutex> QueueLock(int pid) {
  bool created = false;
  std::string name = std::string(kSharedNameRoot) + "/" + std::to_string(pid) + "/Q/mtx";
  std::unique_ptr<plat::SharedMutex> lock(plat::SharedMutex::Open(name.c_str(), &created));
  EXPECT_FALSE(created) << "process " << pid << " has no queue";
  return lock;
}

// A holder of the queue's lock that never lets go (a process hung with it)
// must not hang the sender, nor lose the message without a word: the post
// fails after its wait and the script hears why, naming the process.
TEST_F(Queue, APostToAQueueLockedPastTheWaitFailsAndTheScriptHearsWhy) {
  std::unique_ptr<plat::SharedMutex> lock = QueueLock(target->Pid());
  ASSERT_TRUE(lock && lock->Acquire(10000));
  const std::string why = "IPC message to process " + pid + " not sent: its queue stayed locked for 5000 ms\n";
  for (const std::string& command : {"post " + pid + " [\"held\"]", "system bringToFront " + pid}) {
    SCOPED_TRACE(command);
    size_t before = sender->Out().size();
    auto begin = std::chrono::steady_clock::now();
    sender->Send(command + "\n");
    ASSERT_TRUE(testwait::Until([&] { return sender->Out().find(why, before) != std::string::npos; },
                                testwait::kEventSeconds, 20))
        << sender->Out();
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(5000));
    EXPECT_EQ(sender->Out().find("done ", before), std::string::npos) << sender->Out();
  }
  ASSERT_TRUE(lock->Unlock());
  sender->Send("post " + pid + " [\"after\"]\n");
  EXPECT_TRUE(target->WaitForOutput("[\"after\"]\n")) << target->Out() << target->Err();
  EXPECT_EQ(target->Out().find("held"), std::string::npos) << target->Out();
}

// This test program owns a queue whose receiver does not run: it empties the
// queue only when the test says so, as a receiver that is slow to run does.
class FullQueue : public Instances {
protected:
  struct Message {
    uint32_t source;
    size_t length;
  };
  static std::mutex s_lock;
  static std::deque<Message> s_messages;
  static void Heard(const Var& value, uint32_t source) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_messages.push_back({source, size_t(value.GetStringW().Length())});
  }
  void SetUp() override {
    Instances::SetUp();
    {
      std::lock_guard<std::mutex> hold(s_lock);
      s_messages.clear();
    }
    IPCHooks hooks = GetIPCHooks();
    hooks.appMessage = &FullQueue::Heard;
    SetIPCHooks(hooks);
    queue = Ref<IPCQueue>(DT_NEW IPCQueue());
    ASSERT_TRUE(queue->Open());
    // Nothing drains it but the test.
    queue->StopReceiving();
    sender = Start(App(dir, kGuid, "Ignore", "1.0", "Sender"));
    self = std::to_string(getpid());
  }
  void TearDown() override {
    if (sender)
      Quit(*sender);
    queue->CloseQueue();
    IPCHooks hooks = GetIPCHooks();
    hooks.appMessage = nullptr;
    SetIPCHooks(hooks);
  }
  // Empties the queue: the lengths (in characters) of what it held.
  std::vector<size_t> Drain() {
    queue->Drain();
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<size_t> lengths;
    for (const Message& m : s_messages) {
      EXPECT_EQ(m.source, uint32_t(sender->Pid()));
      lengths.push_back(m.length);
    }
    s_messages.clear();
    return lengths;
  }
  // 4000 K characters (8000 KB) leave no room for 1500 K more.
  void Fill() {
    sender->Send("postsize " + self + " 4000\n");
    ASSERT_TRUE(sender->WaitForOutput("done postsize\n")) << sender->Out();
  }
  Ref<IPCQueue> queue;
  std::unique_ptr<Background> sender;
  std::string self;
};
std::mutex FullQueue::s_lock;
std::deque<FullQueue::Message> FullQueue::s_messages;

TEST_F(FullQueue, APostWaitsForTheReceiverToEmptyAFullQueue) {
  Fill();
  sender->Send("postsize " + self + " 1500\n");
  ASSERT_TRUE(sender->WaitForOutput("posting 1500\n")) << sender->Out();
  EXPECT_EQ(Drain(), (std::vector<size_t>{4000 * 1024}));
  ASSERT_TRUE(sender->WaitForOutput("posting 1500\ndone postsize\n")) << sender->Out();
  EXPECT_EQ(Drain(), (std::vector<size_t>{1500 * 1024}));
}

TEST_F(FullQueue, AQueueThatStaysFullFailsThePostAfterItsWaitAndKeepsWhatItHeld) {
  Fill();
  auto begin = std::chrono::steady_clock::now();
  sender->Send("postsize " + self + " 1500\n");
  ASSERT_TRUE(sender->WaitForOutput("IPC message to process " + self + " not sent: its queue stayed full for 5000 ms\n"))
      << sender->Out();
  EXPECT_EQ(sender->Out().find("done postsize", sender->Out().find("posting 1500")), std::string::npos);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(5000));
  // Nothing of the refused message was written; the next one goes after
  // what the queue held.
  sender->Send("post " + self + " \"after\"\n");
  ASSERT_TRUE(sender->WaitForOutput("done post\n")) << sender->Out();
  EXPECT_EQ(Drain(), (std::vector<size_t>{4000 * 1024, 5}));
}

// The sender's end of a queue's signal tells whether the owner is still
// there, and waking an owner that ended (between the sender's check and its
// write) fails the wake without ending the sender with SIGPIPE.
TEST(QueueSignal, AnOwnerThatEndedIsToldAndWakingItDoesNotEndTheSender) {
  const std::string name = std::string(kSharedNameRoot) + "/signal-test-" + std::to_string(getpid());
  plat::QueueSignalPeer none;
  EXPECT_FALSE(none.Open(name.c_str())) << "opened without an owner";
  EXPECT_FALSE(none.OwnerPresent());

  auto owner = std::make_unique<plat::QueueSignal>();
  ASSERT_TRUE(owner->Create(name.c_str()));
  plat::QueueSignalPeer peer;
  ASSERT_TRUE(peer.Open(name.c_str()));
  EXPECT_TRUE(peer.OwnerPresent());
  EXPECT_TRUE(peer.Post());
  owner.reset();
  EXPECT_FALSE(peer.OwnerPresent());
  EXPECT_FALSE(peer.Post());
  EXPECT_FALSE(peer.Post());
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE is left pending";
}

TEST_F(Queue, SharedObjectsArePrivateToTheUser) {
  const char* run = getenv("XDG_RUNTIME_DIR");
  std::string folder = run ? std::string(run) + "/morvane" : "/tmp/morvane-" + std::to_string(getuid());
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  DIR* d = opendir(folder.c_str());
  ASSERT_TRUE(d);
  int files = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.')
      continue;
    ASSERT_EQ(lstat((folder + "/" + e->d_name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e->d_name;
    ++files;
  }
  closedir(d);
  EXPECT_GT(files, 0);

  if (getuid() != 0 || access("/usr/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "another user is needed";
  // Another user, pointed at this user's folder, can neither register nor post.
  std::string shared = TempDir();
  chmod(shared.c_str(), 0755);
  std::string app = App(shared, kGuid, "Ignore", "1.0", "Stranger");
  chmod(app.c_str(), 0644);
  std::string command = "printf 'post " + pid + " [\"stranger\"]\\n' | runuser -u nobody -- env XDG_RUNTIME_DIR=" +
                        (run ? std::string(run) : "") + " MORVANE_DISPLAY=headless " + MORVANE_LOADER + " _file=" +
                        app + " > " + shared + "/out 2>&1";
  (void)!testshell::System(command.c_str());
  EXPECT_EQ(ReadFile(shared + "/out").find("ready"), std::string::npos) << ReadFile(shared + "/out");
  sender->Send("list\n");
  EXPECT_TRUE(sender->WaitForOutput("listed 1\n")) << sender->Out();
  EXPECT_EQ(target->Out().find("stranger"), std::string::npos);
}

}  // namespace
