// The TCP transport of comm-SocketServer (see the header).
#include "comm/DT_Sock_Server_TCP.h"

#include "comm/DT_Sock_Client_TCP.h"
#include "comm/DT_Sock_Limits.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/net/Socket.h"

#include <algorithm>

namespace net = plat::net;

class SocketServer_TCP::ListenThread : public Thread {
  DT_OBJECT(ListenThread, Thread)

public:
  ListenThread(SocketServer_TCP* transport, ListenEntry* entry) : m_transport(transport), m_entry(entry) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override { m_transport->ListenLoop(m_entry, stopEvent->GetHandle()); }

private:
  SocketServer_TCP* m_transport;  // outlives the thread: StopListen joins it first
  ListenEntry* m_entry;
};

SocketServer_TCP::SocketServer_TCP() = default;

SocketServer_TCP::~SocketServer_TCP() {
  DetachAll();
  Stop(WAIT_FOREVER);
  std::vector<AcceptedClient> accepted;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    accepted.swap(m_accepted);
  }
  // Each client disconnects when its last reference goes.
}

void SocketServer_TCP::SetOwner(SocketServer* owner) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_owner = owner;
}

void SocketServer_TCP::Fire(const char16_t* name, Var& args) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_owner)
    m_owner->FireSocketEvent(String(name), args);
}

void SocketServer_TCP::Listen(int32_t port, uint32_t bindIp, bool createClients) {
  std::unique_ptr<ListenEntry> previous;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (size_t i = 0; i < m_listens.size(); ++i) {
      if (m_listens[i]->port != port)
        continue;
      // A listener that runs, or is starting, stays.
      if (m_listens[i]->state.load() != 2)
        return;
      previous = std::move(m_listens[i]);
      m_listens.erase(m_listens.begin() + long(i));
      break;
    }
  }
  if (previous)
    StopListen(std::move(previous), WAIT_FOREVER);
  auto entry = std::make_unique<ListenEntry>();
  entry->port = port;
  entry->bindIp = bindIp;
  entry->createClients = createClients;
  entry->thread = DT_NEW ListenThread(this, entry.get());
  ListenEntry* raw = entry.get();
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_listens.push_back(std::move(entry));
  }
  if (!raw->thread->Start())
    raw->state = 2;
}

void SocketServer_TCP::StopListen(std::unique_ptr<ListenEntry> entry, uint32_t timeoutMs) {
  if (entry->thread)
    entry->thread->Stop(timeoutMs);
  int fd = entry->socket.exchange(-1);
  if (fd != -1)
    net::Close(fd);
  entry->thread = nullptr;
}

void SocketServer_TCP::Stop(uint32_t timeoutMs) {
  for (;;) {
    std::unique_ptr<ListenEntry> entry;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (m_listens.empty())
        break;
      entry = std::move(m_listens.front());
      m_listens.erase(m_listens.begin());
    }
    StopListen(std::move(entry), timeoutMs);
  }
}

bool SocketServer_TCP::CreateListenSocket(ListenEntry* entry) {
  auto fail = [&](const char16_t* action, int fd) {
    Var args;
    MakeSocketErrorArgs(args, action, -1);
    net::Close(fd);
    entry->state = 2;
    Fire(u"ConnectError", args);
    return false;
  };
  int fd = net::OpenTcp();
  if (fd < 0)
    return fail(u"create listening socket", -1);
  net::SetReuseAddress(fd);
  net::Address at;
  at.ip = entry->bindIp;
  at.port = uint16_t(entry->port);
  if (!net::Bind(fd, at))
    return fail(u"bind local addr", fd);
  if (!net::SetNonBlocking(fd))
    return fail(u"set listen socket to non-blocking", fd);
  if (!net::Listen(fd))
    return fail(u"start socket listening", fd);
  entry->socket = fd;
  return true;
}

namespace {

// What an accept error means for the listener, which survives every one.
enum class AcceptFailure {
  Empty,      // nobody is waiting
  Gone,       // the connection ended before it was taken: take the next at once
  Exhausted,  // no descriptor left: the waiting client is refused
  Transient,  // short of memory or another failure: wait a moment, then try again
};

AcceptFailure ClassifyAcceptError(int error) {
  switch (error) {
    case net::kWsaEwouldblock:
      return AcceptFailure::Empty;
    case net::kWsaEintr:
    case net::kWsaEconnaborted:
    case net::kWsaEconnreset:
      return AcceptFailure::Gone;
    case net::kWsaEmfile:
      return AcceptFailure::Exhausted;
    default:
      return AcceptFailure::Transient;
  }
}

// The pause after a failed accept: 10 ms at first, doubling up to a second.
constexpr uint32_t kFirstBackoffMs = 10;
constexpr uint32_t kLastBackoffMs = 1000;
uint32_t NextBackoff(uint32_t ms) { return ms == 0 ? kFirstBackoffMs : std::min(ms * 2, kLastBackoffMs); }

}  // namespace

// Reports the first refusal or failure of a burst; the burst ends with the
// next connection served.
void SocketServer_TCP::ReportRefusal(bool* reported, const char16_t* action, int32_t code) {
  if (*reported)
    return;
  *reported = true;
  Var args;
  MakeSocketErrorArgs(args, action, code);
  Fire(u"ConnectError", args);
}

void SocketServer_TCP::ListenLoop(ListenEntry* entry, int stopFd) {
  Var none;
  Fire(u"ListenStarted", none);
  if (!CreateListenSocket(entry))
    return;
  entry->state = 1;
  // Kept so that a client can be taken off the queue and refused when the
  // process has no descriptor left.
  int spare = net::OpenSpare();
  bool reported = false;
  uint32_t backoff = 0;
  for (;;) {
    SocketTrace("Listening to port %d", entry->port);
    net::Address peer;
    int accepted = -1;
    for (;;) {
      Status::SetWaiting(true);
      net::Ready ready = backoff ? net::WaitSocket(-1, false, false, stopFd, -1, backoff)
                                 : net::WaitSocket(entry->socket.load(), true, false, stopFd, -1, plat::Infinite);
      Status::SetWaiting(false);
      if (ready == net::Ready::Stop) {
        net::Close(spare);
        return;
      }
      accepted = net::Accept(entry->socket.load(), &peer);
      if (accepted >= 0)
        break;
      const int error = net::LastError();
      switch (ClassifyAcceptError(error)) {
        case AcceptFailure::Empty:
        case AcceptFailure::Gone:
          continue;
        case AcceptFailure::Exhausted:
          backoff = net::RefuseWaiting(entry->socket.load(), &spare) ? 0 : NextBackoff(backoff);
          break;
        case AcceptFailure::Transient:
          backoff = NextBackoff(backoff);
          break;
      }
      ReportRefusal(&reported, u"waiting for client connection", error);
    }
    backoff = 0;
    // Past the limits a client is refused before it costs a thread.
    int32_t refusal = 0;
    if (socklimits::LiveConnections() >= socklimits::MaxConnections())
      refusal = net::kWsaEmfile;
    else if (socklimits::UnfinishedFull())
      refusal = net::kWsaEnobufs;
    if (refusal) {
      net::Close(accepted);
      ReportRefusal(&reported, u"admit client connection", refusal);
      continue;
    }
    const String address = FormatSocketAddress(peer.ip);
    long sent = net::Send(accepted, sockwire::kHandshake, size_t(sockwire::kHandshakeSize));
    SocketTrace("Got connection on %s:%d, sent start packet of '%s', retval %d, WAS err %d",
                address.ToUtf8().GetChars(), int(peer.port), sockwire::kHandshake, int(sent),
                sent < 0 ? net::LastError() : 0);
    if (entry->createClients) {
      if (!AddClient(address, peer.port, accepted)) {
        ReportRefusal(&reported, u"start client connection", net::kWsaEmfile);
        continue;
      }
    } else {
      Var args;
      args[u"ClientAddress"].SetStringW(address);
      args[u"ClientPort"].SetInt32(peer.port);
      args[u"SocketHandle"].SetInt32(accepted);
      Fire(u"Connected", args);
    }
    reported = false;
  }
}

bool SocketServer_TCP::AddClient(const String& address, int32_t port, int socket) {
  Ref<SocketClient> client = DT_NEW SocketClient();
  String dir;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    size_t slot = 0;
    while (slot < m_accepted.size() && m_accepted[slot].client)
      ++slot;
    if (slot == m_accepted.size())
      m_accepted.emplace_back();
    m_accepted[slot].port = port;
    m_accepted[slot].address = address;
    m_accepted[slot].client = client;
    if (m_owner)
      dir = m_owner->GetDownloadDir();
  }
  client->AddListener(this, u"", false);
  client->SetProtocol(SocketClient::ProtocolTCP);
  client->SetAddress(address);
  client->SetPort(port);
  client->SetSocketHandle(socket);
  client->SetDownloadDir(dir);
  // Held here: a connection that ends at once may be removed, and its
  // transport released, before Connect has returned.
  Ref<SocketClientTransport> transport = client->GetTransport();
  client->Connect();
  // A connection whose thread could not start (no descriptor or thread left)
  // is dropped: its transport closes the socket.
  if (transport && !static_cast<SocketClient_TCP*>(transport.Get())->StartFailed())
    return true;
  if (!transport)
    net::Close(socket);
  RemoveClient(client.Get());
  return false;
}

void SocketServer_TCP::OnEvent(EventRecord& record) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_owner)
      m_owner->ForwardSocketEvent(record);
  }
  if (!record.GetName().EqualsNoCase(u"Disconnected"))
    return;
  Ref<Object> object = record.GetArgs().GetElementObject(u"Client");
  if (object && object->IsKindOf(u"SocketClient"))
    RemoveClient(static_cast<SocketClient*>(object.Get()));
}

void SocketServer_TCP::RemoveClient(SocketClient* client) {
  Ref<SocketClient> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (AcceptedClient& entry : m_accepted) {
      if (entry.client.Get() != client)
        continue;
      gone = entry.client;
      entry.client = nullptr;
      entry.port = 0;
      entry.address = String();
      break;
    }
  }
  if (gone)
    gone->Disconnect(WAIT_FOREVER);
}

int32_t SocketServer_TCP::GetAcceptedEntryCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return int32_t(m_accepted.size());
}
