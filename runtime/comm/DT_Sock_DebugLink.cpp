// The debugger link's UDP transport: a reliable-UDP host of its own with one
// peer, the debugger at _debug_address, installed into the host while static
// objects are initialised. The packets are those of comm-SocketClient's UDP
// mode (the marker, then the serialised value).
//
// A debugger may run code in the application by design, so the link is
// careful whom it takes for one. Its host binds the loopback address and
// takes no one but the peer it called; that peer counts only when the UDP
// socket it answers from belongs to this process's user (the kernel's socket
// table says whose it is). A debugger on another machine is refused unless
// MORVANE_DEBUG_REMOTE=1 opens the link: the host then binds every address,
// and the peer it called is taken without an owner to check.
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_DebugHandler.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"
#include "values/DT_Var.h"

#include "platform/net/Enet.h"
#include "platform/net/PeerOwner.h"
#include "platform/net/Socket.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace net = plat::net;
namespace enet = plat::net::enet;

namespace {

constexpr uint32_t kServiceWaitMs = 100;
constexpr uint32_t kLoopbackIp = 0x7F000001;

bool IsLoopback(uint32_t ip) { return (ip >> 24) == 127; }

bool RemoteAllowed() {
  const char* value = getenv("MORVANE_DEBUG_REMOTE");
  return value && std::strcmp(value, "1") == 0;
}

class SocketDebugLink;

class LinkThread : public Thread {
  DT_OBJECT(LinkThread, Thread)

public:
  explicit LinkThread(SocketDebugLink* link) : m_link(link) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override;

private:
  SocketDebugLink* m_link;  // outlives the thread: Close stops it first
};

class SocketDebugLink : public DebugSocket {
  DT_OBJECT(SocketDebugLink, DebugSocket)

public:
  ~SocketDebugLink() override { Close(); }

  bool Connect(const String& address, int32_t port, EventListener* listener) override {
    Status::ClearError();
    net::Address to;
    if (!ResolveSocketAddress(address, port, &to))
      DT_FAIL(false, DT_ERR_SOCKET_GENERAL, {u"err", u"the debugger's address '" + address + u"' cannot be resolved"});
    m_remote = !IsLoopback(to.ip);
    if (m_remote && !RemoteAllowed())
      DT_FAIL(false, DT_ERR_SOCKET_GENERAL,
              {u"err", String(u"the debugger link takes a loopback address only (MORVANE_DEBUG_REMOTE=1 opens it)")});
    m_to = to;
    m_listener = listener;
    m_thread = Ref<LinkThread>(DT_NEW LinkThread(this));
    if (!m_thread->Start()) {
      m_thread = nullptr;
      return false;
    }
    return true;
  }

  bool Post(const Var& batch) override {
    Ref<Buffer> frame = sockwire::SerializeForFrame(batch);
    if (!frame)
      return false;
    uint8_t* packet = frame->GetData() + sockwire::kFrameRoom - 4;
    sockwire::EncodeUdpMarker(packet);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_host || !m_peer || !m_connected)
      DT_FAIL(false, DT_ERR_SOCK_NO_SOCKET);
    return enet::SendReliable(m_host, m_peer, packet, size_t(frame->GetUsedSize() - sockwire::kFrameRoom + 4));
  }

  bool IsConnected() override { return m_connected.load(); }

  void Close() override {
    Ref<LinkThread> thread = m_thread;
    m_thread = nullptr;
    if (!thread)
      return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_peer && m_connected)
        enet::Disconnect(m_peer);
      if (m_host)
        enet::Flush(m_host);
    }
    thread->Stop(WAIT_FOREVER);
  }

  void Loop(int stopFd);

private:
  void Fire(const char16_t* name, const Var& args = Var()) {
    EventRecord record(nullptr, String(name), args, 0);
    if (m_listener)
      m_listener->OnEvent(record);
  }
  // Whether the peer that answered is the debugger this link may take.
  bool Accept(enet::Peer* peer);

  net::Address m_to;
  bool m_remote = false;
  EventListener* m_listener = nullptr;
  Ref<LinkThread> m_thread;
  std::mutex m_mutex;  // guards the host and the peer (the library is not thread-safe)
  enet::Host* m_host = nullptr;
  enet::Peer* m_peer = nullptr;
  std::atomic<bool> m_connected{false};
};

void LinkThread::Run(Ref<SysEvent> stopEvent) { m_link->Loop(stopEvent->GetHandle()); }

bool SocketDebugLink::Accept(enet::Peer* peer) {
  const net::Address from = enet::PeerAddress(peer);
  if (from.ip != m_to.ip || from.port != m_to.port)
    return false;
  if (m_remote)
    return true;
  if (net::UdpSocketOwner(from.ip, from.port, uint32_t(geteuid())) == net::Owner::Same)
    return true;
  DebugStream().PrintLineF(u"The debugger at %s:%d is refused: its socket belongs to another user",
                           FormatSocketAddress(from.ip).GetWChars(), int(from.port));
  return false;
}

void SocketDebugLink::Loop(int stopFd) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    net::Address at;
    at.ip = m_remote ? 0 : kLoopbackIp;
    at.port = 0;
    m_host = enet::CreateHost(&at, 1);
    if (m_host)
      m_peer = enet::Connect(m_host, m_to);
  }
  if (!m_host || !m_peer) {
    Var args;
    MakeSocketErrorArgs(args, u"create the debugger link's host", net::LastError());
    Fire(u"TransferError", args);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_host)
      enet::DestroyHost(m_host);
    m_host = nullptr;
    m_peer = nullptr;
    return;
  }
  const int fd = enet::HostFd(m_host);
  bool ended = false;
  while (!ended) {
    if (net::WaitSocket(fd, true, false, stopFd, -1, kServiceWaitMs) == net::Ready::Stop)
      break;
    for (;;) {
      enet::HostEvent event;
      int rc;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        rc = enet::Service(m_host, &event, 0);
      }
      if (rc <= 0)
        break;
      if (event.type == enet::EventType::Connect) {
        if (event.peer != m_peer || !Accept(event.peer)) {
          std::lock_guard<std::mutex> lock(m_mutex);
          enet::Reset(event.peer);
          if (event.peer == m_peer) {
            // The debugger at that address is not this user's: no link.
            m_peer = nullptr;
            ended = true;
          }
          if (ended)
            break;
          continue;
        }
        m_connected = true;
        Var args;
        args[u"ClientAddress"].SetStringW(FormatSocketAddress(m_to.ip));
        args[u"ClientPort"].SetInt32(m_to.port);
        Fire(u"Connected", args);
      } else if (event.type == enet::EventType::Disconnect) {
        if (event.peer != m_peer)
          continue;
        if (m_connected) {
          m_connected = false;
          ended = true;
          break;
        }
        // Nobody answered yet: call again, for as long as the link lives.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_peer = enet::Connect(m_host, m_to);
        if (!m_peer)
          ended = true;
      } else if (event.type == enet::EventType::Receive) {
        Var value;
        bool ours = event.peer == m_peer && m_connected;
        Status::ClearError(true);
        if (ours && sockwire::DecodeUdpPacket(event.data, event.size, value)) {
          Var args;
          args[u"Data"] = value;
          Fire(u"DataReceived", args);
        }
        Status::ClearError(true);
        std::lock_guard<std::mutex> lock(m_mutex);
        enet::ReleaseEvent(&event);
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected = false;
    enet::DestroyHost(m_host);
    m_host = nullptr;
    m_peer = nullptr;
  }
  if (ended)
    Fire(u"Disconnected");
}

Ref<DebugSocket> MakeSocketDebugLink() { return Ref<DebugSocket>(DT_NEW SocketDebugLink()); }

struct Installer {
  Installer() { SetDebugSocketFactory(MakeSocketDebugLink); }
} g_installer;

}  // namespace
