// Framed sockets against raw loopback TCP, in the same run.
//
// Throughput: 1 MiB Blob values posted back to back from one framed client
// to another in the same process, against raw TCP moving the same bytes with
// the same 4096-byte sends and receives.
// Round trips: a small value answered by a native listener, against a raw
// ping-pong with the same thread hops. In the framed round trip each end
// hands every message once between its socket thread and a handler thread:
// the main thread posts the value to the client's worker, the accepted
// connection's worker hands it (with its progress events) to the main thread
// through the event queue, where the listener posts the answer to that
// worker, and the client's worker hands the answer back the same way. The
// raw ping-pong makes these four hand-overs between a socket thread and a
// handler thread at each end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/DT_Sock_Client.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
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
  SocketClient* m_answer = nullptr;

private:
  int m_received = 0;
  bool m_connected = false;
};

// A connected pair of framed clients: `sender` connected out, `accepted`
// wrapping the socket a plain listener accepted (after the handshake).
struct FramedPair {
  Ref<SocketClient> sender, accepted;
  Receiver atSender, atAccepted;

  FramedPair() {
    InitEvents();
    SetMainThreadId();
    SocketsStartup();
    int listener = net::OpenTcp();
    net::SetReuseAddress(listener);
    net::Address at;
    at.ip = 0x7F000001;
    net::Bind(listener, at);
    net::Listen(listener);
    net::LocalAddress(listener, &at);
    sender = DT_NEW SocketClient();
    sender->AddListener(&atSender, u"", false);
    sender->SetAddress(u"127.0.0.1");
    sender->SetPort(at.port);
    sender->Connect();
    net::WaitSocket(listener, true, false, -1, -1, plat::Infinite);
    net::Address peer;
    int fd = net::Accept(listener, &peer);
    net::Close(listener);
    net::Send(fd, sockwire::kHandshake, sockwire::kHandshakeSize);
    accepted = DT_NEW SocketClient();
    accepted->AddListener(&atAccepted, u"", false);
    accepted->SetSocketHandle(fd);
    accepted->SetAddress(u"127.0.0.1");
    accepted->SetPort(peer.port);
    accepted->Connect();
    atSender.WaitConnected();
    atAccepted.WaitConnected();
  }
  ~FramedPair() {
    sender->Disconnect(WAIT_FOREVER);
    accepted->Disconnect(WAIT_FOREVER);
    sender = nullptr;
    accepted = nullptr;
    SocketsCleanup(false);
    TermEvents();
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

void ReceiveAll(int fd, uint8_t* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    long n = net::Receive(fd, data + got, std::min<size_t>(size - got, sockwire::kChunk));
    if (n > 0)
      got += size_t(n);
    else if (n == 0)
      return;
    else
      net::WaitSocket(fd, true, false, -1, -1, plat::Infinite);
  }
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

void BM_RawPingPong(benchmark::State& state) {
  RawPair pair;
  // Each end: a socket thread and a handler thread, one hand-over each way.
  Handoff clientOut, clientIn, serverIn, serverOut;
  std::atomic<bool> stop{false};
  const size_t message = 8 + 8;  // a frame of an Int32
  auto socketEnd = [&](int fd, Handoff& toHandler, Handoff& fromHandler, bool sendsFirst) {
    std::vector<uint8_t> buf(message, 1);
    while (!stop.load()) {
      if (sendsFirst) {
        if (fromHandler.Take() < 0)
          return;
        SendAll(fd, buf.data(), message);
        ReceiveAll(fd, buf.data(), message);
        toHandler.Put(1);
      } else {
        ReceiveAll(fd, buf.data(), message);
        if (stop.load())
          return;
        toHandler.Put(1);
        if (fromHandler.Take() < 0)
          return;
        SendAll(fd, buf.data(), message);
      }
    }
  };
  std::thread clientSocket(socketEnd, pair.a, std::ref(clientIn), std::ref(clientOut), true);
  std::thread serverSocket(socketEnd, pair.b, std::ref(serverIn), std::ref(serverOut), false);
  std::thread serverHandler([&] {
    while (serverIn.Take() >= 0)
      serverOut.Put(1);
  });
  for (auto _ : state) {
    clientOut.Put(1);
    clientIn.Take();
  }
  stop = true;
  clientOut.Put(-1);
  net::Close(pair.a);
  pair.a = -1;
  serverOut.Put(-1);
  serverIn.Put(-1);
  clientSocket.join();
  serverSocket.join();
  serverHandler.join();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RawPingPong)->UseRealTime();

}  // namespace
