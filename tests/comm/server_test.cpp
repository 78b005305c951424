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

namespace net = plat::net;

namespace {

// Counts the server's events by name, delivered on this (the main) thread.
struct Counter : EventListener {
  ~Counter() override { DetachAll(); }
  int connected = 0, disconnected = 0;
  void OnEvent(EventRecord& r) override {
    connected += r.GetName().EqualsNoCase(u"Connected");
    disconnected += r.GetName().EqualsNoCase(u"Disconnected");
  }
};

TEST(SocketServerTable, AnEndedConnectionsEntryIsTakenByTheNext) {
  InitEvents();
  SetMainThreadId();
  ASSERT_TRUE(SocketsStartup());
  {
    Ref<SocketServer> server = DT_NEW SocketServer();
    Counter counter;
    server->AddListener(&counter, u"", false);
    const int port = commtest::FreePort(false);
    server->Start(port, 0x7F000001);
    Ref<SocketServerTransport> transport = server->GetTransport();
    auto* tcp = static_cast<SocketServer_TCP*>(transport.Get());
    for (int round = 1; round <= 2; ++round) {
      int fd = net::OpenTcp();
      net::Address at;
      at.ip = 0x7F000001;
      at.port = uint16_t(port);
      for (int i = 0; i < 100 && net::Connect(fd, at, -1, 1000) != net::Ready::Yes; ++i) {
        net::Close(fd);
        plat::Sleep(20);
        fd = net::OpenTcp();
      }
      ASSERT_TRUE(commtest::PumpEventsUntil([&] { return counter.connected == round; })) << round;
      net::Close(fd);
      ASSERT_TRUE(commtest::PumpEventsUntil([&] { return counter.disconnected == round; })) << round;
      EXPECT_EQ(tcp->GetAcceptedEntryCount(), 1) << round;
    }
    server->Stop(WAIT_FOREVER);
  }
  DispatchQueuedEvents();
  SocketsCleanup(false);
  TermEvents();
}

}  // namespace
