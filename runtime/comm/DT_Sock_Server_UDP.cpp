// The reliable-UDP transport of comm-SocketServer (see the header).
#include "comm/DT_Sock_Server_UDP.h"

#include "comm/DT_Sock_Limits.h"

#include "comm/DT_Sock_Client_UDP.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"

namespace net = plat::net;
namespace enet = plat::net::enet;

namespace {
// Hosts are serviced at least this often, so the library's resends and
// time-outs keep running while no packet arrives.
constexpr uint32_t kServiceWaitMs = 100;
// The least time between two passes that let in packets of a held peer. ResumeHeld checks it, and
// on a quiet host that runs about every kServiceWaitMs, so with 100 and 200 about every second
// look lets the peer in.
constexpr uint32_t kTrickleMs = 200;
// The error of a peer that cannot be given a host (WSAECANCELLED).
constexpr int32_t kNoHostError = 10103;
}  // namespace

class SocketServer_UDP::HostThread : public Thread {
  DT_OBJECT(HostThread, Thread)

public:
  HostThread(SocketServer_UDP* server, int32_t index) : m_server(server), m_index(index) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override { m_server->HostLoop(m_index, stopEvent->GetHandle()); }

private:
  SocketServer_UDP* m_server;  // outlives the thread: StopHost joins it first
  int32_t m_index;
};

SocketServer_UDP::SocketServer_UDP() = default;

// The wait has no limit because the host threads use this object through a plain pointer: one
// still running after the destructor would work on freed memory.
SocketServer_UDP::~SocketServer_UDP() {
  DetachAll();
  Stop(WAIT_FOREVER);
}

void SocketServer_UDP::SetOwner(SocketServer* owner) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_owner = owner;
}

// Builds the arguments before taking the lock. Without an owner the error is dropped.
void SocketServer_UDP::FireError(const char16_t* action, int32_t code) {
  Var args;
  MakeSocketErrorArgs(args, action, code);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_owner)
    m_owner->FireSocketEvent(u"ConnectError", args);
}

void SocketServer_UDP::OnEvent(EventRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_owner)
    m_owner->ForwardSocketEvent(record);
}

// Gives null when the client's transport is not the UDP one; AddPeer refuses such a client.
Ref<SocketClient_UDP> SocketServer_UDP::TransportOf(SocketClient* client) {
  Ref<SocketClientTransport> transport = client->GetTransport();
  Ref<SocketClient_UDP> udp;
  transport.CastTo(udp);
  return udp;
}

// --- Hosts ---------------------------------------------------------------------------

void SocketServer_UDP::Listen(int32_t port, uint32_t bindIp, bool) {
  int32_t reuse = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (size_t i = 0; i < m_hosts.size(); ++i) {
      HostEntry& h = *m_hosts[i];
      const int32_t state = h.state.load();
      if (h.key == port && state == 1)
        return;
      if (h.key == port || state == 0 || state == 3) {
        reuse = int32_t(i);
        break;
      }
    }
  }
  // Joined before the mutex is taken again below: the host thread needs that mutex to look up its
  // entry and to handle events, so a join under it could wait forever.
  if (reuse >= 0)
    StopHost(reuse, WAIT_FOREVER);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (reuse < 0) {
    m_hosts.push_back(std::make_unique<HostEntry>());
    reuse = int32_t(m_hosts.size() - 1);
  }
  HostEntry& h = *m_hosts[size_t(reuse)];
  h.key = port;
  h.bindIp = bindIp;
  h.error = 0;
  // Each start gets a new event that is not set, so WaitListening and AddPeer wait for this run
  // and are not let through by the signal of an earlier one. The resume event, by contrast, is
  // kept, because the backlogs of peers hold on to it.
  h.created = DT_NEW SysEvent(false);
  if (!h.resume)
    h.resume = DT_NEW SysEvent(false);
  h.thread = DT_NEW HostThread(this, reuse);
  // No thread will run HostLoop in this case, so the failure is recorded and the event set here;
  // otherwise AddPeer, which waits without limit, would never wake.
  if (!h.thread->Start()) {
    h.state = 3;
    h.created->Set();
  }
}

// False only when the host is known to have failed. A port without a host, or a wait that ends
// before the host is made, gives true.
bool SocketServer_UDP::WaitListening(int32_t port, uint32_t timeoutMs) {
  int32_t index = FindHost(port);
  if (index < 0)
    return true;
  Ref<SysEvent> created;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    created = m_hosts[size_t(index)]->created;
  }
  if (created)
    created->Wait(timeoutMs);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const HostEntry& h = *m_hosts[size_t(index)];
  if (h.state.load() != 3)
    return true;
  Var args;
  MakeSocketErrorArgs(args, u"create host", h.error);
  Status::SetError(u"DT_ERR_SOCKET", args.GetElementStringW(u"ErrorText", u""), 1);
  return false;
}

// Returns as soon as the thread is started, when the host itself may not exist yet; AddPeer waits
// for the created event before it uses the entry.
int32_t SocketServer_UDP::StartHost(int32_t key, uint32_t bindIp) {
  Listen(key, bindIp, true);
  return FindHost(key);
}

// An entry counts while it has a thread object, which it keeps until StopHost. A host that failed
// is therefore still found, and WaitListening can report its error.
int32_t SocketServer_UDP::FindHost(int32_t key) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (size_t i = 0; i < m_hosts.size(); ++i)
    if (m_hosts[i]->key == key && m_hosts[i]->thread)
      return int32_t(i);
  return -1;
}

// Takes the thread out of the entry under the lock and joins it afterwards, so a second caller
// finds null and only resets the state. The reset matters for a failed host: HostLoop returns
// early there and leaves state 3 behind.
void SocketServer_UDP::StopHost(int32_t index, uint32_t timeoutMs) {
  Ref<HostThread> thread;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    thread = m_hosts[size_t(index)]->thread;
    m_hosts[size_t(index)]->thread = nullptr;
  }
  if (thread)
    thread->Stop(timeoutMs);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_hosts[size_t(index)]->state = 0;
}

// The body of a host thread: makes the host, signals the result, then waits and drains events
// until the stop event, and destroys the host itself. The index stays good throughout because
// entries are reused but not removed.
void SocketServer_UDP::HostLoop(int32_t index, int stopFd) {
  HostEntry* h;
  {
    // Listen starts the thread with this mutex held, so the lock also waits until Listen has
    // finished filling the entry.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    h = m_hosts[size_t(index)].get();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(h->mutex);
    if (h->key == kOutgoingKey) {
      h->host = enet::CreateHost(nullptr, kPeersPerHost);
    } else {
      net::Address at;
      at.ip = h->bindIp;
      at.port = uint16_t(h->key);
      h->host = enet::CreateHost(&at, kPeersPerHost);
    }
    if (h->host) {
      h->state = 1;
    } else {
      // Stored before the state: WaitListening does not take the host mutex and reads the error
      // once it has seen state 3.
      h->error = net::LastError();
      h->state = 3;
    }
    // Set on success and on failure alike, since waiters must wake either way and then look at the
    // state or the host pointer.
    h->created->Set();
  }
  if (!h->host)
    return;
  const int fd = enet::HostFd(h->host);
  const int resumeFd = h->resume->GetHandle();
  for (;;) {
    Status::SetWaiting(true);
    bool socketReady = false;
    // Wakes for a packet, the stop event, the resume event or the time-out. In every case but stop
    // the loop below services the host, which is what keeps resends going on a silent line.
    net::Ready ready = net::WaitSocket(fd, true, false, stopFd, resumeFd, kServiceWaitMs, &socketReady);
    Status::SetWaiting(false);
    if (ready == net::Ready::Stop)
      break;
    // The resume event may also be set for a peer that is no longer held.
    if (!socketReady || h->held.load() > 0)
      ResumeHeld(index);
    // Drains the events without waiting. The host mutex is taken anew for each one, so senders on
    // other threads get their turn between events.
    for (;;) {
      enet::HostEvent event;
      int rc;
      {
        std::lock_guard<std::recursive_mutex> lock(h->mutex);
        rc = enet::Service(h->host, &event, 0);
      }
      if (rc <= 0)
        break;
      switch (event.type) {
        case enet::EventType::Connect: {
          Ref<SocketClient> client = ClientForPeer(event.peer, index);
          if (client) {
            Ref<SocketClient_UDP> udp = TransportOf(client.Get());
            const net::Address a = enet::PeerAddress(event.peer);
            if (udp)
              udp->OnConnected(FormatSocketAddress(a.ip), a.port);
          }
          break;
        }
        case enet::EventType::Disconnect: {
          // Another thread may have removed the peer, or given its entry to a new one, after
          // Service released the host mutex. The entry is removed only if it still holds this very
          // peer; a tag of 3 means entry 2.
          std::lock_guard<std::recursive_mutex> lock(m_mutex);
          const intptr_t tag = enet::GetPeerData(event.peer);
          if (tag > 0 && size_t(tag) <= m_peers.size() && !m_peers[size_t(tag - 1)].closing &&
              m_peers[size_t(tag - 1)].peer == event.peer)
            RemovePeer(int32_t(tag - 1));
          break;
        }
        case enet::EventType::Receive:
          OnReceive(event, index);
          // The packet is released only after OnReceive, which decodes straight from the event's
          // data.
          enet::ReleaseEvent(&event);
          break;
        default:
          break;
      }
    }
  }
  // The pointer is cleared under the host mutex, where AddPeer, SendToPeer, SetHeld and RemovePeer
  // test it, so none of them calls into a destroyed host.
  std::lock_guard<std::recursive_mutex> lock(h->mutex);
  enet::DestroyHost(h->host);
  h->host = nullptr;
  h->state = 0;
}

// --- Peers ---------------------------------------------------------------------------

Ref<SocketClient> SocketServer_UDP::ClientForPeer(enet::Peer* peer, int32_t hostIndex) {
  // AddPeer connects and fills the entry under one hold of this mutex, so the Connect event of an
  // outgoing peer finds its entry complete. A peer that matches no entry is an incoming one and
  // gets a new client.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (PeerEntry& entry : m_peers)
    if (entry.peer == peer && entry.client)
      return entry.client;  // an outgoing connection has completed
  Ref<SocketClient> client = DT_NEW SocketClient();
  const net::Address a = enet::PeerAddress(peer);
  client->SetProtocol(SocketClient::ProtocolUDP);
  client->SetAddress(FormatSocketAddress(a.ip));
  client->SetPort(a.port);
  if (!AddPeer(client.Get(), peer, hostIndex))
    return nullptr;
  return client;
}

// Without a peer, the caller must not hold the server mutex. It is recursive, so the unlock below
// gives up only this call's hold, and the new host thread, which needs the mutex to begin, would
// never set the event waited for here.
bool SocketServer_UDP::AddPeer(SocketClient* client, enet::Peer* peer, int32_t hostIndex) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  Ref<SocketClient_UDP> udp = TransportOf(client);
  if (!udp)
    return false;
  // A client that still owns an entry keeps it. The stored index may be out of date, so the entry
  // must also name this client; otherwise the first free entry is taken, or a new one added at the
  // end.
  int32_t index = udp->GetPeerIndex();
  if (index < 0 || size_t(index) >= m_peers.size() || m_peers[size_t(index)].client.Get() != client) {
    index = -1;
    for (size_t i = 0; i < m_peers.size(); ++i)
      if (!m_peers[i].client) {
        index = int32_t(i);
        break;
      }
    if (index < 0) {
      m_peers.emplace_back();
      index = int32_t(m_peers.size() - 1);
    }
  }
  // Done before the host index is overwritten, because SetHeld lowers the held count of the host
  // the entry still names.
  SetHeld(m_peers[size_t(index)], false);
  m_peers[size_t(index)].closing = false;
  if (peer) {
    m_peers[size_t(index)].remotePort = enet::PeerAddress(peer).port;
    m_peers[size_t(index)].host = hostIndex;
  } else {
    // An outgoing connection goes through the host without an address. The
    // host thread is started, and waited for, with the server mutex released.
    lock.unlock();
    hostIndex = FindHost(kOutgoingKey);
    if (hostIndex < 0)
      hostIndex = StartHost(kOutgoingKey, 0);
    Ref<SysEvent> created;
    HostEntry* h = nullptr;
    if (hostIndex >= 0) {
      std::lock_guard<std::recursive_mutex> relock(m_mutex);
      h = m_hosts[size_t(hostIndex)].get();
      created = h->created;
    }
    if (created)
      created->Wait(WAIT_FOREVER);
    lock.lock();
    net::Address to;
    if (h) {
      std::lock_guard<std::recursive_mutex> hostLock(h->mutex);
      // The peer stays null when the host could not be made or the address does not resolve; both
      // end in the same error below.
      if (h->host && ResolveSocketAddress(client->GetAddress(), client->GetPort(), &to))
        peer = enet::Connect(h->host, to);
    }
    if (!peer) {
      lock.unlock();
      FireError(u"create host for new client", kNoHostError);
      return false;
    }
    m_peers[size_t(index)].remotePort = -1;
    m_peers[size_t(index)].host = hostIndex;
  }
  m_peers[size_t(index)].peer = peer;
  m_peers[size_t(index)].client = client;
  // Each connection gets its own counter. Packets of an earlier connection in this entry share the
  // old one, so their bytes do not weigh on the new peer.
  m_peers[size_t(index)].pending = std::make_shared<enet::PendingBytes>(&socklimits::ReturnQueued);
  m_peers[size_t(index)].backlog = DT_NEW socklimits::DeliveryBacklog(m_hosts[size_t(hostIndex)]->resume,
                                                                     socklimits::DeliveryBacklog::Resume::Soon);
  enet::SetPeerData(peer, intptr_t(index) + 1);
  udp->Attach(this, index);
  client->AddListener(this, u"", false);
  udp->SetState(SocketClient_UDP::StateConnected);
  return true;
}

// Closes the connection and frees the entry. The closing flag turns a nested or repeated call into
// a no-op and stays set until AddPeer uses the entry again. The local reference keeps the client
// alive after the entry has dropped it.
void SocketServer_UDP::RemovePeer(int32_t index) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  PeerEntry& entry = m_peers[size_t(index)];
  if (entry.closing || !entry.client)
    return;
  Ref<SocketClient> client = entry.client;
  Ref<SocketClient_UDP> udp;
  client->PeekTransport().CastTo(udp);
  {
    HostEntry* h = entry.host >= 0 && size_t(entry.host) < m_hosts.size() ? m_hosts[size_t(entry.host)].get() : nullptr;
    std::unique_lock<std::recursive_mutex> hostLock;
    if (h)
      hostLock = std::unique_lock<std::recursive_mutex>(h->mutex);
    entry.closing = true;
    // Needs the entry's host and peer, so it comes before both are cleared.
    SetHeld(entry, false);
    if (h && h->host && entry.peer) {
      // With the tag at 0, an event that still arrives for this peer leads to no entry. The flush
      // sends the disconnect at once, as Stop may destroy the host right after.
      enet::SetPeerData(entry.peer, 0);
      enet::Disconnect(entry.peer);
      enet::Flush(h->host);
    }
    entry.peer = nullptr;
    if (udp)
      udp->OnDisconnected();
  }
  if (udp) {
    udp->Detach();
    udp->SetState(SocketClient_UDP::StateIdle);
  }
  entry.client = nullptr;
  entry.host = -1;
  entry.remotePort = -1;
  // Values already handed on keep the backlog alive until they are taken.
  entry.backlog = nullptr;
}

void SocketServer_UDP::SetHeld(PeerEntry& entry, bool held) {
  // Returning when nothing changes keeps the host's count exact: a peer held twice in a row adds
  // one, and one release takes it off again.
  if (entry.held == held || entry.host < 0 || size_t(entry.host) >= m_hosts.size())
    return;
  HostEntry& h = *m_hosts[size_t(entry.host)];
  std::lock_guard<std::recursive_mutex> hostLock(h.mutex);
  entry.held = held;
  h.held += held ? 1 : -1;
  if (h.host && entry.peer)
    enet::HoldReceives(entry.peer, held);
}

void SocketServer_UDP::ResumeHeld(int32_t hostIndex) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  HostEntry& h = *m_hosts[size_t(hostIndex)];
  // Reset before asking: a backlog that falls to its resume level after its answer
  // sets the event again.
  h.resume->Reset();
  // Comes after the reset on purpose: an event left set with no peer held would make every wait in
  // HostLoop return at once.
  if (h.held.load() == 0)
    return;
  // A held peer's packets are let in for one pass every kTrickleMs while the
  // backlog stays below twice its bound: the library then acknowledges what
  // that pass brings, the oldest of the resent packets first, so a sender
  // whose receiver keeps reading, however slowly, never gives a packet up.
  const uint32_t now = plat::TickCount();
  for (PeerEntry& entry : m_peers) {
    if (!entry.held || entry.host != hostIndex)
      continue;
    // A backlog that has drained frees the peer for good. One still full frees it only for a pass:
    // last let in at tick 1000, it stays held at 1150 and is let in at 1200, and OnReceive holds
    // it again at its next value.
    if (!entry.backlog->ShouldPause()) {
      SetHeld(entry, false);
    } else if (plat::TickElapsed(entry.trickleTick, now) >= kTrickleMs && entry.backlog->BelowTwiceTheBound()) {
      entry.trickleTick = now;
      SetHeld(entry, false);
    }
  }
}

void SocketServer_UDP::RemoveClient(SocketClient* client) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (size_t i = 0; i < m_peers.size(); ++i)
    if (m_peers[i].client.Get() == client) {
      RemovePeer(int32_t(i));
      return;
    }
}

bool SocketServer_UDP::SendToPeer(int32_t peerIndex, const uint8_t* packet, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (peerIndex < 0 || size_t(peerIndex) >= m_peers.size())
    return false;
  PeerEntry& entry = m_peers[size_t(peerIndex)];
  if (entry.host < 0 || !entry.peer)
    return false;
  HostEntry& h = *m_hosts[size_t(entry.host)];
  std::lock_guard<std::recursive_mutex> hostLock(h.mutex);
  if (h.state.load() != 1 || !h.host)
    return false;
  // Packets the peer has not acknowledged stay with the library: a peer
  // that stops answering must not make them pile up without end.
  const int64_t cost = int64_t(size) + socklimits::kQueuedItemCost;
  // The cost counts a fixed share per packet besides its size, so even a flood of empty packets
  // reaches the bound. The same amount goes with the packet to SendReliable, to be given back
  // through the pending counter.
  if (!socklimits::TakeQueued(entry.pending->bytes.load(), cost, u"a UDP connection"))
    return false;
  return enet::SendReliable(h.host, entry.peer, packet, size, entry.pending, cost);
}

void SocketServer_UDP::OnReceive(const enet::HostEvent& event, int32_t hostIndex) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A tag of 0 belongs to a peer that has no entry yet or was removed; its packet is dropped.
  const intptr_t tag = enet::GetPeerData(event.peer);
  if (tag <= 0 || size_t(tag) > m_peers.size())
    return;
  PeerEntry& entry = m_peers[size_t(tag - 1)];
  if (entry.closing || !entry.client)
    return;
  Var value;
  Status::ClearError(true);
  if (!sockwire::DecodeUdpPacket(event.data, event.size, value)) {
    Status::ClearError(true);
    return;  // no marker, or a value that cannot be read: dropped
  }
  Ref<SocketClient_UDP> udp;
  entry.client->PeekTransport().CastTo(udp);
  if (udp)
    udp->OnData(value, entry.backlog, int64_t(event.size));
  // The host is compared first for a reason: if the peer was removed during OnData, its host is -1
  // and its backlog null, and the test ends before the backlog is used.
  if (entry.host == hostIndex && entry.backlog->ShouldPause())
    SetHeld(entry, true);
}

int32_t SocketServer_UDP::GetPeerCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  int32_t count = 0;
  for (const PeerEntry& entry : m_peers)
    count += entry.client ? 1 : 0;
  return count;
}

// Peers go first, while their hosts can still send the disconnects. The hosts are then stopped one
// after another, each with the full time-out, so three hosts at 1000 ms can take 3000 ms.
void SocketServer_UDP::Stop(uint32_t timeoutMs) {
  size_t hosts;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (size_t i = 0; i < m_peers.size(); ++i)
      RemovePeer(int32_t(i));
    hosts = m_hosts.size();
  }
  for (size_t i = 0; i < hosts; ++i)
    StopHost(int32_t(i), timeoutMs);
}
