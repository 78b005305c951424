// The reliable-UDP transport of comm-SocketServer. It runs hosts (one per
// listening port, plus one host without an address, key -1, that carries the
// process's outgoing connections) and a table of peers, each peer standing
// for one comm-SocketClient whose UDP transport the host threads call back.
//
// Locks. The server mutex guards both tables and is taken by every table
// operation; each host's mutex guards every library call on that host
// (service, connect, send, disconnect, flush, destroy). Order: the server
// mutex, then a host mutex. A host thread services its host under the host
// mutex and handles the event after releasing it, so handlers may take the
// server mutex; nobody waits for a host thread to end while holding the
// server mutex.
//
// Delivery backlog. Each peer counts the values it has handed on and the
// application has not yet taken (DT_Sock_Limits). Past the bound the host
// thread holds the peer (the library takes no more of its packets, which
// the sender keeps and sends again) and lets it go once the application has
// taken half; the backlogs of a host's peers share the host's resume event.
//
// Host entries go none (0) -> running (1) or failed (3) and back to none when
// stopped; free and failed entries are reused. A peer entry is free when it
// holds no client. Each library peer carries its entry's index plus one
// (0: none yet, an incoming peer).
#pragma once

#include "comm/DT_Sock_Limits.h"
#include "comm/DT_Sock_Server.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"

#include "platform/net/Enet.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class Buffer;
class SocketClient_UDP;

class SocketServer_UDP : public SocketServerTransport, public EventListener {
  DT_OBJECT(SocketServer_UDP, SocketServerTransport)

public:
  static constexpr int32_t kOutgoingKey = -1;
  static constexpr size_t kPeersPerHost = 32;

  SocketServer_UDP();
  ~SocketServer_UDP() override;

  void Stop(uint32_t timeoutMs) override;
  void Listen(int32_t port, uint32_t bindIp, bool createClients) override;
  void SetOwner(SocketServer* owner) override;
  bool WaitListening(int32_t port, uint32_t timeoutMs) override;
  void OnEvent(EventRecord& record) override;

  // Adds the client as a peer: the given library peer of the host (an
  // accepted connection), or without one a new outgoing connection to the
  // client's address and port. False after "ConnectError" when no host or
  // peer can be had.
  bool AddPeer(SocketClient* client, plat::net::enet::Peer* peer, int32_t hostIndex);
  void RemoveClient(SocketClient* client);
  // False when the packet could not be queued: no such peer, or (with the
  // status set) past the bounds on queued bytes.
  bool SendToPeer(int32_t peerIndex, const uint8_t* packet, size_t size);
  // The number of peer entries that hold a client (for tests).
  int32_t GetPeerCount();

private:
  class HostThread;
  struct HostEntry {
    int32_t key = 0;
    uint32_t bindIp = 0;
    plat::net::enet::Host* host = nullptr;
    Ref<HostThread> thread;
    std::atomic<int32_t> state{0};
    int32_t error = 0;
    std::recursive_mutex mutex;
    Ref<SysEvent> created;
    // Set when a held peer of the host may be let go of.
    Ref<SysEvent> resume;
    std::atomic<int32_t> held{0};  // peers held now (changed under the server mutex)
  };
  struct PeerEntry {
    plat::net::enet::Peer* peer = nullptr;
    Ref<SocketClient> client;
    int32_t host = -1;
    int32_t remotePort = -1;
    bool closing = false;
    // What the library holds of the packets sent to the peer, counted in the
    // bounds on queued bytes (DT_Sock_Limits).
    std::shared_ptr<plat::net::enet::PendingBytes> pending;
    Ref<socklimits::DeliveryBacklog> backlog;
    bool held = false;
    // When a held peer's packets were last let in for one pass (see ResumeHeld).
    uint32_t trickleTick = 0;
  };

  void HostLoop(int32_t index, int stopFd);
  int32_t StartHost(int32_t key, uint32_t bindIp);
  void StopHost(int32_t index, uint32_t timeoutMs);
  int32_t FindHost(int32_t key);
  Ref<SocketClient> ClientForPeer(plat::net::enet::Peer* peer, int32_t hostIndex);
  void RemovePeer(int32_t index);
  void OnReceive(const plat::net::enet::HostEvent& event, int32_t hostIndex);
  // Holds or lets go of the entry's peer (server mutex held).
  void SetHeld(PeerEntry& entry, bool held);
  // Lets go of the host's held peers whose applications have caught up.
  void ResumeHeld(int32_t hostIndex);
  Ref<SocketClient_UDP> TransportOf(SocketClient* client);
  void FireError(const char16_t* action, int32_t code);

  std::recursive_mutex m_mutex;
  SocketServer* m_owner = nullptr;
  std::vector<std::unique_ptr<HostEntry>> m_hosts;  // entries never move
  std::vector<PeerEntry> m_peers;
};
