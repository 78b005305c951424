// The reliable-UDP library's calls, all of them in this file.
#include "platform/net/Enet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <enet/enet.h>

namespace plat::net::enet {

namespace {
// Binds ENet to this namespace's own types: Host and Peer pointers are ENet's own pointers under
// another type, cast back on every call. A host comes from CreateHost, is driven by Service, and
// each received packet stays with the caller until ReleaseEvent destroys it. Outgoing packets may
// carry a Charge, which ENet's free callback settles whenever the library drops the packet.
ENetHost* H(Host* host) { return reinterpret_cast<ENetHost*>(host); }
ENetPeer* P(Peer* peer) { return reinterpret_cast<ENetPeer*>(peer); }

// ENet keeps the host in network byte order but the port in host order, so only the ip is swapped.
Address FromEnet(const ENetAddress& a) {
  Address out;
  out.ip = ntohl(a.host);
  out.port = a.port;
  return out;
}
}  // namespace

bool Initialize() {
  if (enet_initialize() != 0) {
    SetLastError(WsaFromErrno(errno ? errno : EINVAL));
    return false;
  }
  return true;
}

void Deinitialize() { enet_deinitialize(); }

Host* CreateHost(const Address* bindAt, size_t peers) {
  ENetAddress address;
  if (bindAt) {
    address.host = bindAt->ip == 0 ? ENET_HOST_ANY : htonl(bindAt->ip);
    address.port = bindAt->port;
  }
  // Cleared so that a failure which sets no errno falls back to EADDRINUSE instead of reporting a
  // stale value.
  errno = 0;
  ENetHost* host = enet_host_create(bindAt ? &address : nullptr, peers, 1, 0, 0);
  if (!host) {
    SetLastError(WsaFromErrno(errno ? errno : EADDRINUSE));
    return nullptr;
  }
  return reinterpret_cast<Host*>(host);
}

void DestroyHost(Host* host) {
  if (!host)
    return;
  // Destroying a host does not send what its peers still have queued, so the flush has to come
  // first.
  enet_host_flush(H(host));
  enet_host_destroy(H(host));
}

void Flush(Host* host) { enet_host_flush(H(host)); }

int HostFd(Host* host) { return int(H(host)->socket); }

Address HostAddress(Host* host) {
  // If the address cannot be read, the answer stays at ip 0, port 0.
  Address out;
  LocalAddress(HostFd(host), &out);
  return out;
}

int Service(Host* host, HostEvent* event, uint32_t ms) {
  ENetEvent e;
  int rc = enet_host_service(H(host), &e, ms);
  *event = HostEvent();
  if (rc <= 0)
    return rc < 0 ? -1 : 0;
  event->peer = reinterpret_cast<Peer*>(e.peer);
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT: event->type = EventType::Connect; break;
    case ENET_EVENT_TYPE_DISCONNECT: event->type = EventType::Disconnect; break;
    case ENET_EVENT_TYPE_RECEIVE:
      event->type = EventType::Receive;
      event->data = e.packet->data;
      event->size = e.packet->dataLength;
      event->packet = e.packet;
      break;
    default: return 0;
  }
  return 1;
}

void ReleaseEvent(HostEvent* event) {
  if (event->packet)
    enet_packet_destroy(static_cast<ENetPacket*>(event->packet));
  // Clearing the pointer makes a second call on the same event harmless, and events without a
  // packet pass through too.
  event->packet = nullptr;
  event->data = nullptr;
}

Peer* Connect(Host* host, const Address& to) {
  ENetAddress address;
  address.host = htonl(to.ip);
  address.port = to.port;
  return reinterpret_cast<Peer*>(enet_host_connect(H(host), &address, 1, 0));
}

namespace {
// A packet's share of its sender's pending bytes.
struct Charge {
  std::shared_ptr<PendingBytes> pending;
  int64_t bytes;
};

// Runs from enet_packet_destroy. The counter drops before `released` is called, so the callback
// already sees the lowered total.
void ReleaseCharge(ENetPacket* packet) {
  auto* charge = static_cast<Charge*>(packet->userData);
  packet->userData = nullptr;
  if (!charge)
    return;
  charge->pending->bytes.fetch_sub(charge->bytes);
  if (charge->pending->released)
    charge->pending->released(charge->bytes);
  delete charge;
}
}  // namespace

bool SendReliable(Host* host, Peer* peer, const void* data, size_t size, const std::shared_ptr<PendingBytes>& pending,
                  int64_t charge) {
  ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
  if (!packet) {
    // No packet means no free callback, so the charge is handed back here; it was never added to
    // the counter.
    if (pending && pending->released)
      pending->released(charge);
    return false;
  }
  // The charge is attached before sending, so that a refused packet settles itself: a charge of
  // 500 is added here and taken off again by ReleaseCharge when the failure path destroys the
  // packet.
  if (pending) {
    pending->bytes.fetch_add(charge);
    packet->userData = new Charge{pending, charge};
    packet->freeCallback = ReleaseCharge;
  }
  if (enet_peer_send(P(peer), 0, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  enet_host_flush(H(host));
  return true;
}

namespace {
// A held peer's count of waiting bytes is raised by this much, past any
// bound a host has, so that the library refuses (and does not acknowledge)
// every new packet of the peer until the count is lowered again. No real
// count comes near it; the library's own decrements stay below it.
constexpr size_t kHeldBias = SIZE_MAX / 2;
}  // namespace

// The count itself records the state: kHeldBias or more means held. With 300 bytes waiting,
// holding gives kHeldBias + 300; if 100 are handed out meanwhile, releasing leaves 200.
void HoldReceives(Peer* peer, bool hold) {
  size_t& waiting = P(peer)->totalWaitingData;
  if (hold && waiting < kHeldBias)
    waiting += kHeldBias;
  else if (!hold && waiting >= kHeldBias)
    waiting -= kHeldBias;
}

void Disconnect(Peer* peer) { enet_peer_disconnect_later(P(peer), 0); }

void Reset(Peer* peer) { enet_peer_reset(P(peer)); }

Address PeerAddress(Peer* peer) { return FromEnet(P(peer)->address); }

void SetPeerData(Peer* peer, intptr_t value) { P(peer)->data = reinterpret_cast<void*>(value); }

intptr_t GetPeerData(Peer* peer) { return reinterpret_cast<intptr_t>(P(peer)->data); }

}  // namespace plat::net::enet
