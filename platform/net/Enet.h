// Reliable UDP hosts and peers. The one binding of the reliable-UDP library:
// its headers stay in Enet.cpp.
//
// A host is one UDP socket serving up to a number of peers on one channel.
// Nothing here locks: callers guard every call on one host (service, connect,
// send, disconnect, flush, destroy) with one mutex of their own. A host is
// serviced without blocking; callers wait on its descriptor (HostFd) together
// with their stop event and then service it.
#pragma once

#include "platform/net/Socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::net::enet {

struct Host;
struct Peer;

// The library's start and end; Initialize answers false with the last error set.
bool Initialize();
void Deinitialize();

// A host bound to the address (null: an ephemeral port of every address) with
// room for peers on one channel and no bandwidth limits; null with the last
// error set.
Host* CreateHost(const Address* bindAt, size_t peers);
// Sends what is queued and closes the host; its peers are gone.
void DestroyHost(Host* host);
void Flush(Host* host);
// The host's socket, for waits.
int HostFd(Host* host);
Address HostAddress(Host* host);

enum class EventType { None, Connect, Disconnect, Receive };
struct HostEvent {
  EventType type = EventType::None;
  Peer* peer = nullptr;
  const uint8_t* data = nullptr;  // Receive: the packet's bytes, valid until ReleaseEvent
  size_t size = 0;
  void* packet = nullptr;
};
// One event, waiting up to ms (0: do not wait). 1 with an event, 0 without,
// -1 on failure.
int Service(Host* host, HostEvent* event, uint32_t ms);
// Frees the packet of a Receive event.
void ReleaseEvent(HostEvent* event);

// Starts a connection to the address on one channel; null when the host has
// no free peer.
Peer* Connect(Host* host, const Address& to);
// What a sender's reliable packets hold while the library keeps them (queued,
// or sent and not yet acknowledged): each packet sent with a charge adds it,
// and when the library lets go of the packet (acknowledged, or dropped with
// its peer) the charge is taken off and handed to `released`, on whatever
// thread lets go. Shared by the sender and its packets.
struct PendingBytes {
  explicit PendingBytes(void (*onRelease)(int64_t)) : released(onRelease) {}
  std::atomic<int64_t> bytes{0};
  void (*released)(int64_t) = nullptr;
};
// Queues one reliable packet on channel 0 and sends it at once; with
// `pending`, the packet's `charge` counts there while the library holds it,
// and is handed to `released` exactly once, also when the send fails.
bool SendReliable(Host* host, Peer* peer, const void* data, size_t size,
                  const std::shared_ptr<PendingBytes>& pending = nullptr, int64_t charge = 0);
// While a peer is held, the host takes none of its new packets: it leaves
// them unacknowledged, so the peer keeps them and sends them again later,
// while its acknowledgements and pings are still served. Packets the host
// had taken before are still handed out by Service. Holding a held peer, or
// releasing one that is not held, does nothing; a peer that is reset is no
// longer held.
void HoldReceives(Peer* peer, bool hold);
// Asks the peer to disconnect once what is queued for it has been sent (a
// Disconnect event follows).
void Disconnect(Peer* peer);
// Forgets the peer without telling it.
void Reset(Peer* peer);
Address PeerAddress(Peer* peer);
void SetPeerData(Peer* peer, intptr_t value);
intptr_t GetPeerData(Peer* peer);

}  // namespace plat::net::enet
