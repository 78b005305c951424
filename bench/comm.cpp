// Framed sockets against raw loopback TCP, in the same run.
//
// Throughput: 1 MiB Blob values posted back to back from one framed client
// to another in the same process, against raw TCP moving the same bytes with
// the same 4096-byte sends and receives.
//
// Round trips: a small value answered by a native listener, against a raw
// ping-pong with the same thread hops. Each end hands every message once
// between its socket thread and a handler thread: the main thread posts the
// value to the client's worker, the answering connection's worker hands it
// (with its progress events) to a main thread through the event queue, where
// the listener posts the answer to that worker, and the client's worker hands
// the answer back the same way.
// - Apart: the answering end runs in a child process (this program started
//   again), as two applications talk, so each end has its own handler thread
//   as each end of the raw ping-pong has; the raw ping-pong likewise.
// - In one process: one main thread is the handler of both framed ends;
//   raw ping-pongs with a handler thread per end and with one for both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "comm/DT_Sock_Client.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Process.h"
#include "platform/net/Socket.h"

namespace net = plat::net;

namespace {

constexpr int kValues = 16;
constexpr int32_t kValueSize = 1 << 20;

// A native listener on the main thread, as an application's handlers are:
// it hears every event of a client through the event queue, reads the value
// of each "DataReceived" (not the arguments of the progress events, as a
// script without progress handlers does not), counts the values received and
// optionally answers each one.
class Receiver : public EventListener {
public:
  ~Receiver() override { DetachAll(); }
  void OnEvent(EventRecord& r) override {
    if (r.GetName().EqualsNoCase(u"Connected")) {
      m_connected = true;
      return;
    }
    if (r.GetName().EqualsNoCase(u"Disconnected")) {
      m_disconnected = true;
      return;
    }
    if (!r.GetName().EqualsNoCase(u"DataReceived"))
      return;
    int32_t value = r.GetArgs().GetElementInt32(u"Data", 0);
    benchmark::DoNotOptimize(value);
    if (m_answer)
      m_answer->PostVar(Var::VarFromInt32(2), String());
    ++m_received;
  }
  // The waiting thread is the application's main thread: it sleeps on the
  // event queue and delivers what arrives, as the application's loop does.
  void WaitFor(int count) {
    Ref<SysEvent> queue = GetEventQueueHandle();
    while (m_received < count) {
      queue->Wait(plat::Infinite);
      DispatchQueuedEvents();
    }
  }
  void WaitConnected() {
    Ref<SysEvent> queue = GetEventQueueHandle();
    while (!m_connected) {
      queue->Wait(plat::Infinite);
      DispatchQueuedEvents();
    }
  }
  // Answers until the peer goes away.
  void AnswerUntilDisconnected() {
    Ref<SysEvent> queue = GetEventQueueHandle();
    while (!m_disconnected) {
      queue->Wait(plat::Infinite);
      DispatchQueuedEvents();
    }
  }
  SocketClient* m_answer = nullptr;

private:
  int m_received = 0;
  bool m_connected = false;
  bool m_disconnected = false;
};

// The runtime's services a process needs for framed sockets.
struct SocketsScope {
  SocketsScope() {
    InitEvents();
    SetMainThreadId();
    SocketsStartup();
  }
  ~SocketsScope() {
    SocketsCleanup(false);
    TermEvents();
  }
};

// A listener on a loopback port of the system's choosing.
int ListenLoopback(uint16_t* port) {
  int listener = net::OpenTcp();
  net::SetReuseAddress(listener);
  net::Address at;
  at.ip = 0x7F000001;
  net::Bind(listener, at);
  net::Listen(listener);
  net::LocalAddress(listener, &at);
  *port = at.port;
  return listener;
}

// A framed client connecting out to a loopback port.
Ref<SocketClient> ConnectFramed(uint16_t port, Receiver& at) {
  Ref<SocketClient> client = DT_NEW SocketClient();
  client->AddListener(&at, u"", false);
  client->SetAddress(u"127.0.0.1");
  client->SetPort(port);
  client->Connect();
  return client;
}

// Accepts one peer on a plain listener, sends it the handshake and wraps
// the socket in a framed client; closes the listener.
Ref<SocketClient> AcceptFramed(int listener, Receiver& at) {
  net::WaitSocket(listener, true, false, -1, -1, plat::Infinite);
  net::Address peer;
  int fd = net::Accept(listener, &peer);
  net::Close(listener);
  net::Send(fd, sockwire::kHandshake, sockwire::kHandshakeSize);
  Ref<SocketClient> accepted = DT_NEW SocketClient();
  accepted->AddListener(&at, u"", false);
  accepted->SetSocketHandle(fd);
  accepted->SetAddress(u"127.0.0.1");
  accepted->SetPort(peer.port);
  accepted->Connect();
  return accepted;
}

// A connected pair of framed clients: `sender` connected out, `accepted`
// wrapping the socket a plain listener accepted (after the handshake).
struct FramedPair {
  SocketsScope sockets;
  Ref<SocketClient> sender, accepted;
  Receiver atSender, atAccepted;

  FramedPair() {
    uint16_t port = 0;
    int listener = ListenLoopback(&port);
    sender = ConnectFramed(port, atSender);
    accepted = AcceptFramed(listener, atAccepted);
    atSender.WaitConnected();
    atAccepted.WaitConnected();
  }
  ~FramedPair() {
    sender->Disconnect(WAIT_FOREVER);
    accepted->Disconnect(WAIT_FOREVER);
    sender = nullptr;
    accepted = nullptr;
  }
};

// A connected pair of raw loopback sockets, blocking.
struct RawPair {
  int a = -1, b = -1;
  RawPair() {
    int listener = net::OpenTcp();
    net::Address at;
    at.ip = 0x7F000001;
    net::Bind(listener, at);
    net::Listen(listener);
    net::LocalAddress(listener, &at);
    a = net::OpenTcp();
    net::Connect(a, at, -1, plat::Infinite);
    net::WaitSocket(listener, true, false, -1, -1, plat::Infinite);
    b = net::Accept(listener, nullptr);
    net::Close(listener);
  }
  ~RawPair() {
    net::Close(a);
    net::Close(b);
  }
};

void SendAll(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    long n = net::Send(fd, data + sent, std::min<size_t>(size - sent, sockwire::kChunk));
    if (n > 0)
      sent += size_t(n);
    else
      net::WaitSocket(fd, false, true, -1, -1, plat::Infinite);
  }
}

// False when the peer closed before `size` bytes came.
bool ReceiveAll(int fd, uint8_t* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    long n = net::Receive(fd, data + got, std::min<size_t>(size - got, sockwire::kChunk));
    if (n > 0)
      got += size_t(n);
    else if (n == 0)
      return false;
    else
      net::WaitSocket(fd, true, false, -1, -1, plat::Infinite);
  }
  return true;
}

void BM_FramedThroughput(benchmark::State& state) {
  FramedPair pair;
  Ref<Buffer> blob = DT_NEW Buffer(kValueSize);
  blob->SetUsedSize(kValueSize);
  std::memset(blob->GetData(), 0x5A, size_t(kValueSize));
  Var value;
  value.SetBlob(blob.Get());
  int expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i)
      pair.sender->PostVar(value, String());
    expected += kValues;
    pair.atAccepted.WaitFor(expected);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kValues * kValueSize);
}
BENCHMARK(BM_FramedThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawThroughput(benchmark::State& state) {
  RawPair pair;
  // The same bytes a frame of a 1 MiB Blob carries: header, tag, length, data.
  const size_t frame = 8 + 8 + size_t(kValueSize);
  std::vector<uint8_t> out(frame, 0x5A), in(frame);
  for (auto _ : state) {
    std::thread reader([&] {
      for (int i = 0; i < kValues; ++i)
        ReceiveAll(pair.b, in.data(), frame);
    });
    for (int i = 0; i < kValues; ++i)
      SendAll(pair.a, out.data(), frame);
    reader.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kValues * kValueSize);
}
BENCHMARK(BM_RawThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FramedRoundTrip(benchmark::State& state) {
  FramedPair pair;
  pair.atAccepted.m_answer = pair.accepted.Get();
  const Var ping = Var::VarFromInt32(1);
  int expected = 0;
  for (auto _ : state) {
    pair.sender->PostVar(ping, String());
    pair.atSender.WaitFor(++expected);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FramedRoundTrip)->UseRealTime();

// A one-slot hand-over between two threads.
struct Handoff {
  std::mutex m;
  std::condition_variable cv;
  std::deque<int> items;
  void Put(int v) {
    std::lock_guard<std::mutex> lock(m);
    items.push_back(v);
    cv.notify_one();
  }
  int Take() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return !items.empty(); });
    int v = items.front();
    items.pop_front();
    return v;
  }
};

constexpr size_t kPingSize = 8 + 8;  // a frame of an Int32

// The socket thread of the raw ping-pong's sending end: takes each message
// from its handler, sends it, receives the answer and hands it back.
void RawSendingEnd(int fd, Handoff& fromHandler, Handoff& toHandler) {
  std::vector<uint8_t> buf(kPingSize, 1);
  while (fromHandler.Take() >= 0) {
    SendAll(fd, buf.data(), kPingSize);
    if (!ReceiveAll(fd, buf.data(), kPingSize))
      return;
    toHandler.Put(1);
  }
}

// The answering end's socket thread: hands every message it receives to
// `inbox` (as 2), sends the answer once the handler gives it, until the peer
// closes or the handler gives a negative value.
void RawAnsweringSocket(int fd, Handoff& inbox, Handoff& fromHandler) {
  std::vector<uint8_t> buf(kPingSize, 1);
  while (ReceiveAll(fd, buf.data(), kPingSize)) {
    inbox.Put(2);
    if (fromHandler.Take() < 0)
      return;
    SendAll(fd, buf.data(), kPingSize);
  }
}

// The answering end with a handler thread of its own; the caller is its
// socket thread.
void RawAnsweringEnd(int fd) {
  Handoff in, out;
  std::thread handler([&] {
    while (in.Take() >= 0)
      out.Put(1);
  });
  RawAnsweringSocket(fd, in, out);
  in.Put(-1);
  handler.join();
}

// The sending end of an in-process raw ping-pong: a socket thread on `a`
// that hands every answer to `answers`; the benchmark's thread is its
// handler and puts each question in `out`.
struct RawSendingSide {
  RawPair pair;
  Handoff out;
  std::thread socket;
  explicit RawSendingSide(Handoff& answers) : socket(RawSendingEnd, pair.a, std::ref(out), std::ref(answers)) {}
  // Ends the socket thread and closes `a`, so that the answering end's
  // socket thread sees the close.
  void Stop() {
    out.Put(-1);
    socket.join();
    net::Close(pair.a);
    pair.a = -1;
  }
};

void BM_RawPingPong(benchmark::State& state) {
  // Each end: a socket thread and a handler thread, one hand-over each way.
  Handoff answers;
  RawSendingSide client(answers);
  std::thread serverSocket(RawAnsweringEnd, client.pair.b);
  for (auto _ : state) {
    client.out.Put(1);
    answers.Take();
  }
  client.Stop();
  serverSocket.join();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RawPingPong)->UseRealTime();

// The raw ping-pong with the framed round trip's threads: one handler thread
// (the benchmark's) serves both ends, as the main thread serves both framed
// clients above. Both socket threads hand what they receive to one inbox.
void BM_RawPingPongOneHandler(benchmark::State& state) {
  Handoff inbox, serverOut;
  RawSendingSide client(inbox);
  std::thread serverSocket(RawAnsweringSocket, client.pair.b, std::ref(inbox), std::ref(serverOut));
  for (auto _ : state) {
    client.out.Put(1);
    // The question comes here from the answering end's socket thread (2),
    // goes back to it, and the answer comes here from the sending end's (1).
    while (inbox.Take() == 2)
      serverOut.Put(1);
  }
  client.Stop();
  serverSocket.join();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RawPingPongOneHandler)->UseRealTime();

// The answering ends of the two-process round trips run in a child: this
// program started again with one of these arguments. The child listens on a
// loopback port, writes its number on standard output and answers one peer
// until it closes.
constexpr const char* kAnswerFramed = "--answer-framed";
constexpr const char* kAnswerRaw = "--answer-raw";

void WritePort(uint16_t port) {
  char line[16];
  int n = std::snprintf(line, sizeof line, "%u\n", unsigned(port));
  if (write(1, line, size_t(n)) != n)
    std::exit(2);
}

int RunFramedAnswerer() {
  SocketsScope sockets;
  Receiver at;
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  WritePort(port);
  Ref<SocketClient> accepted = AcceptFramed(listener, at);
  at.m_answer = accepted.Get();
  at.AnswerUntilDisconnected();
  accepted->Disconnect(WAIT_FOREVER);
  return 0;
}

int RunRawAnswerer() {
  uint16_t port = 0;
  int listener = ListenLoopback(&port);
  WritePort(port);
  net::WaitSocket(listener, true, false, -1, -1, plat::Infinite);
  int fd = net::Accept(listener, nullptr);
  net::Close(listener);
  RawAnsweringEnd(fd);
  net::Close(fd);
  return 0;
}

// A child answering on a loopback port, ended by closing the connection.
struct AnsweringProcess {
  plat::ChildProcess child;
  uint16_t port = 0;

  explicit AnsweringProcess(const char* mode) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    int fds[2];
    if (n <= 0 || !plat::MakePipe(fds))
      std::abort();
    exe[n] = 0;
    plat::SpawnSpec spec;
    spec.program = exe;
    spec.argv = {exe, mode};
    spec.stdoutFd = fds[1];
    if (!child.Start(spec))
      std::abort();
    close(fds[1]);
    char line[16] = {};
    size_t got = 0;
    while (got + 1 < sizeof line && (got == 0 || line[got - 1] != '\n')) {
      ssize_t r = read(fds[0], line + got, 1);
      if (r <= 0)
        std::abort();
      got += size_t(r);
    }
    close(fds[0]);
    port = uint16_t(std::atoi(line));
  }
  ~AnsweringProcess() {
    if (child.Wait(10000) != plat::WaitSignalled)
      child.Terminate(1);
  }
};

// The framed round trip with the answering end in a process of its own, as
// two applications talk: each end has its own main thread as the handler of
// its connection's thread, as each end of the raw ping-pong has its own
// handler thread.
void BM_FramedRoundTripApart(benchmark::State& state) {
  AnsweringProcess peer(kAnswerFramed);
  SocketsScope sockets;
  Receiver at;
  Ref<SocketClient> sender = ConnectFramed(peer.port, at);
  at.WaitConnected();
  const Var ping = Var::VarFromInt32(1);
  int expected = 0;
  for (auto _ : state) {
    sender->PostVar(ping, String());
    at.WaitFor(++expected);
  }
  sender->Disconnect(WAIT_FOREVER);
  sender = nullptr;
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FramedRoundTripApart)->UseRealTime();

// The raw ping-pong with its answering end in a process of its own.
void BM_RawPingPongApart(benchmark::State& state) {
  AnsweringProcess peer(kAnswerRaw);
  int fd = net::OpenTcp();
  net::Address at;
  at.ip = 0x7F000001;
  at.port = peer.port;
  net::Connect(fd, at, -1, plat::Infinite);
  Handoff out, in;
  std::thread socket(RawSendingEnd, fd, std::ref(out), std::ref(in));
  for (auto _ : state) {
    out.Put(1);
    in.Take();
  }
  out.Put(-1);
  socket.join();
  net::Close(fd);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RawPingPongApart)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kAnswerFramed) == 0)
    return RunFramedAnswerer();
  if (argc == 2 && std::strcmp(argv[1], kAnswerRaw) == 0)
    return RunRawAnswerer();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
