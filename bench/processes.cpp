// Processes, the inter-process queue and file copies, each beside the plain
// system call it stands on:
//  - 10,000 posts of 1 KiB into another process's queue against the same
//    bytes through a Unix socket pair (goal: at least a quarter the rate);
//  - sys-Process from start to "ProcessTerminated" of /bin/true against
//    posix_spawn and waitpid (goal: at least half the rate);
//  - a 256 MiB sys-FileCopy against copy_file_range (goal: at least half).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchFolder.h"
#include "host/DT_FileCopy.h"
#include "host/DT_IPCQueue.h"
#include "host/DT_Process.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"

// The host classes report their results as events, which an Awaiter turns into a blocking wait, so
// one iteration covers a whole operation. Setup() has to run before those classes are used. The
// queue and socket benchmarks each fork a child to take the data, and end and reap it once timing
// is over. Both copy benchmarks read one source file, written by whichever of them runs first.
extern char** environ;

namespace {

constexpr int kPosts = 10000;
constexpr size_t kMessageBytes = 1024;

// Set once an event of the awaited name reaches this immediate listener.
class Awaiter : public EventListener {
public:
  // Detaching here happens while the mutex and condition variable still exist, since members are
  // destroyed after this body.
  ~Awaiter() override { DetachAll(); }
  void OnEvent(EventRecord&) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_done = true;
    m_cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_cv.wait(guard, [&] { return m_done; });
    m_done = false;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_done = false;
};

void Setup() {
  static bool done = false;
  if (done)
    return;
  done = true;
  // A child forked later inherits this variable, so sender and receiver see the same runtime
  // folder.
  setenv("XDG_RUNTIME_DIR", benchfs::Folder().c_str(), 1);
  InitEvents();
  SetMainThreadId();
}

// A child process that owns a queue and drains it until killed.
pid_t StartReceiver() {
  pid_t pid = fork();
  if (pid == 0) {
    Ref<IPCQueue> queue(DT_NEW IPCQueue());
    if (!queue->Open())
      _exit(1);
    pause();
    _exit(0);
  }
  usleep(200000);
  return pid;
}

void BM_PostIPC(benchmark::State& state) {
  Setup();
  pid_t receiver = StartReceiver();
  Var message;
  message.SetStringA(StringA(std::string(kMessageBytes, 'x').c_str()));
  int64_t refused = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      // A refused post is counted and not retried; the total is reported as a counter beside the
      // rate.
      if (!IPCQueue::Post(message, uint32_t(receiver), 0))
        ++refused;  // the receiver fell 10 MiB behind
    }
  }
  // The child waits in pause, so it has to be killed; waitpid then reaps it and leaves no zombie.
  kill(receiver, SIGKILL);
  waitpid(receiver, nullptr, 0);
  state.counters["refused"] = double(refused);
  state.SetBytesProcessed(state.iterations() * kPosts * int64_t(kMessageBytes));
}
BENCHMARK(BM_PostIPC)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocketPair(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  pid_t reader = fork();
  if (reader == 0) {
    // The child must drop its copy of the writing end, or its read would never see the end of the
    // stream when the parent closes its own.
    close(fds[0]);
    char buffer[65536];
    while (read(fds[1], buffer, sizeof buffer) > 0) {
    }
    _exit(0);
  }
  close(fds[1]);
  // Each write carries 1032 bytes, while the rate counts 1024 of them, the same figure as in
  // BM_PostIPC.
  std::string message(kMessageBytes + 8, 'x');
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i)
      benchmark::DoNotOptimize(write(fds[0], message.data(), message.size()));
  }
  close(fds[0]);
  waitpid(reader, nullptr, 0);
  state.SetBytesProcessed(state.iterations() * kPosts * int64_t(kMessageBytes));
}
BENCHMARK(BM_SocketPair)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessTrue(benchmark::State& state) {
  Setup();
  Ref<Process> process(DT_NEW Process());
  Awaiter ended;
  // The listener is added before the first Start, so even a process that ends at once is noticed.
  process->AddListener(&ended, u"ProcessTerminated", true);
  for (auto _ : state) {
    process->Start(u"/bin/true", u"", u"", false);
    ended.Wait();
  }
  process->Stop(0);
}
// Wall time covers the child's run and the wait for it, which this process's own CPU time would
// not show.
BENCHMARK(BM_ProcessTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpawnWait(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state) {
    pid_t pid;
    posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_SpawnWait)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The path is kept in a static, so only the first call writes the file: 256 chunks of 1 MiB.
// Callers fetch it before their timed loop.
std::string BigFile() {
  static std::string path;
  if (path.empty()) {
    path = benchfs::Folder() + "/source";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string chunk(1 << 20, 'c');
    for (int i = 0; i < 256; ++i)
      benchmark::DoNotOptimize(write(fd, chunk.data(), chunk.size()));
    close(fd);
  }
  return path;
}

void BM_FileCopy(benchmark::State& state) {
  Setup();
  std::string source = BigFile();
  Ref<FileCopy> copy(DT_NEW FileCopy());
  Awaiter complete;
  copy->AddListener(&complete, u"BatchComplete", true);
  String from = String::FromUtf8(source.c_str()), to = String::FromUtf8((source + ".copy").c_str());
  for (auto _ : state) {
    copy->Start(from, false, to, false, true);
    complete.Wait();
  }
  state.SetBytesProcessed(state.iterations() * (256ll << 20));
}
BENCHMARK(BM_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFileRange(benchmark::State& state) {
  std::string source = BigFile();
  for (auto _ : state) {
    int in = open(source.c_str(), O_RDONLY);
    int out = open((source + ".range").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t left = 256 << 20;
    while (left > 0) {
      // The call may copy less than asked, hence the loop. With null offsets it reads and writes
      // at each file's own position and advances it, so the next call continues where this one
      // stopped; zero means the source has ended.
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
      if (n <= 0)
        break;
      left -= n;
    }
    close(in);
    close(out);
  }
  state.SetBytesProcessed(state.iterations() * (256ll << 20));
}
BENCHMARK(BM_CopyFileRange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
