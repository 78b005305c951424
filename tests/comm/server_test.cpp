// The TCP server's table of accepted connections, driven directly: a
// connection that ended leaves an entry that the next one takes.
#include "comm/DT_Sock_Server.h"
#include "comm/DT_Sock_Server_TCP.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "system/DT_Event.h"

#include "platform/kernel/Kernel.h"
#include "platform/net/Socket.h"

#include "AppRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include "TestWait.h"

namespace net = plat::net;

namespace {

// Counts the server's events by name, delivered on this (the main) thread.
struct Counter : EventListener {
  ~Counter() override { DetachAll(); }
  int connected = 0, disconnected = 0, connectErrors = 0;
  int32_t errorNumber = 0;
  void OnEvent(EventRecord& r) override {
    connected += r.GetName().EqualsNoCase(u"Connected");
    disconnected += r.GetName().EqualsNoCase(u"Disconnected");
    if (r.GetName().EqualsNoCase(u"ConnectError")) {
      ++connectErrors;
      errorNumber = r.GetArgs().GetElementInt32(u"ErrorNumberWSA", 0);
    }
  }
};

// A TCP server listening on a free loopback port, its events counted.
struct LoopbackServer {
  Ref<SocketServer> server = DT_NEW SocketServer();
  Counter counter;
  const int port = commtest::FreePort(false);
  LoopbackServer() {
    server->AddListener(&counter, u"", false);
    server->Start(port, 0x7F000001);
  }
};

// A connected loopback client of the port (the listener may still be starting).
int ConnectTo(int port) {
  net::Address at;
  at.ip = 0x7F000001;
  at.port = uint16_t(port);
  int fd = net::OpenTcp();
  testwait::Until(
      [&] {
        if (net::Connect(fd, at, -1, 1000) == net::Ready::Yes) return true;
        net::Close(fd);
        fd = net::OpenTcp();
        return false;
      },
      testwait::kEventSeconds, 20);
  return fd;
}

TEST(SocketServerTable, AnEndedConnectionsEntryIsTakenByTheNext) {
  InitEvents();
  SetMainThreadId();
  ASSERT_TRUE(SocketsStartup());
  {
    LoopbackServer s;
    Ref<SocketServerTransport> transport = s.server->GetTransport();
    auto* tcp = static_cast<SocketServer_TCP*>(transport.Get());
    for (int round = 1; round <= 2; ++round) {
      int fd = ConnectTo(s.port);
      ASSERT_TRUE(commtest::PumpEventsUntil([&] { return s.counter.connected == round; })) << round;
      net::Close(fd);
      ASSERT_TRUE(commtest::PumpEventsUntil([&] { return s.counter.disconnected == round; })) << round;
      EXPECT_EQ(tcp->GetAcceptedEntryCount(), 1) << round;
    }
    s.server->Stop(WAIT_FOREVER);
  }
  DispatchQueuedEvents();
  SocketsCleanup(false);
  TermEvents();
}

// When the process has no descriptor left, accept fails; the listener takes
// the waiting client off its queue with its spare descriptor and closes it
// (the client reads the end, not the handshake), reports "ConnectError" once,
// and serves the next client once descriptors are free again.
TEST(SocketServerTable, AListenerOutOfDescriptorsRefusesTheWaitingClientAndServesTheNext) {
  InitEvents();
  SetMainThreadId();
  ASSERT_TRUE(SocketsStartup());
  {
    LoopbackServer s;
    int first = ConnectTo(s.port);
    ASSERT_TRUE(commtest::PumpEventsUntil([&] { return s.counter.connected == 1; }));

    // Every descriptor in use, under a lower limit so that it takes few.
    int refused = net::OpenTcp();
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
      held.push_back(fd);
    net::Address at;
    at.ip = 0x7F000001;
    at.port = uint16_t(s.port);
    ASSERT_EQ(net::Connect(refused, at, -1, 5000), net::Ready::Yes);
    ASSERT_EQ(net::WaitSocket(refused, true, false, -1, -1, 10000), net::Ready::Yes);
    char byte = 0;
    const long got = net::Receive(refused, &byte, 1);
    EXPECT_TRUE(got == 0 || (got < 0 && net::LastError() == net::kWsaEconnreset)) << got;
    ASSERT_TRUE(commtest::PumpEventsUntil([&] { return s.counter.connectErrors == 1; }));
    EXPECT_EQ(s.counter.errorNumber, net::kWsaEmfile);
    for (int fd : held)
      close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);

    int next = ConnectTo(s.port);
    char handshake[sockwire::kHandshakeSize] = {};
    long have = 0;
    while (have < sockwire::kHandshakeSize &&
           net::WaitSocket(next, true, false, -1, -1, 10000) == net::Ready::Yes) {
      long n = net::Receive(next, handshake + have, size_t(sockwire::kHandshakeSize - have));
      if (n <= 0)
        break;
      have += n;
    }
    EXPECT_EQ(std::string(handshake, size_t(have)), std::string(sockwire::kHandshake));
    EXPECT_TRUE(commtest::PumpEventsUntil([&] { return s.counter.connected == 2; }));
    EXPECT_EQ(s.counter.connectErrors, 1);
    for (int fd : {first, refused, next})
      net::Close(fd);
    ASSERT_TRUE(commtest::PumpEventsUntil([&] { return s.counter.disconnected == 2; }));
    s.server->Stop(WAIT_FOREVER);
  }
  DispatchQueuedEvents();
  SocketsCleanup(false);
  TermEvents();
}

}  // namespace
