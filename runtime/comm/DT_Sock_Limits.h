// What framed TCP connections may hold, and how many may run at once.
//
// Connections. Each connection is a thread of its own with its socket and five
// event descriptors (kDescriptorsPerConnection). Servers refuse a client (take
// it off the listen queue and close it) while MaxConnections connections run in
// the process: as many as the descriptor limit leaves room for after a reserve
// for the rest of the application, at most kConnectionCap, unless the
// environment variable MORVANE_SOCKET_MAX_CONNECTIONS gives the number.
//
// Unfinished frames. A payload buffer grows as its bytes arrive, up to 64 MiB
// a frame. The bytes held by the payload buffers of frames not yet complete,
// summed over every connection of the process, stay within UnfinishedBound
// (256 MiB, or MORVANE_SOCKET_UNFINISHED_BYTES): a reader whose frame would
// pass it reads nothing until other frames complete or end, and servers refuse
// new clients while less than a first buffer's room is left. A frame whose
// peer then sends nothing for FrameIdleMs (60 s, or
// MORVANE_SOCKET_FRAME_IDLE_MS) ends its connection.
//
// Delivery backlog. Received values that the application has not yet been
// handed are counted per connection, by payload bytes and by number. While
// either is at its bound the connection's reader reads nothing, so that TCP's
// own flow control slows the peer down (a UDP host stops taking the peer's
// packets, which then stay unacknowledged); it reads again once the
// application has taken half of them (a sixteenth over UDP, see Resume).
// Nothing is dropped.
//
// Send queues. What a connection has queued to send and not yet sent counts
// by the memory it holds (each item's buffer and kQueuedItemCost), per
// connection and summed over the process; TCP frames, UDP packets not yet
// acknowledged and the raw clients' messages (HTTP and SOAP requests among
// them) all count. A queue that holds nothing takes any one item; past that
// an item that would pass QueueConnectionBound on its connection (64 MiB, or
// MORVANE_SOCKET_CONNECTION_QUEUE_BYTES) or QueueProcessBound in the process
// (256 MiB, or MORVANE_SOCKET_QUEUED_BYTES) is refused with DT_ERR_SOCKET (WSAENOBUFS), so a peer that does not read
// cannot make the process grow. The framed TCP reader holds off besides while
// its own connection's queue is past kQueueHoldBytes and the peer still takes
// bytes (see DT_Sock_Client_TCP).
#pragma once

#include "core/DT_Handle.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

#include <atomic>
#include <cstdint>

namespace socklimits {

constexpr int32_t kDescriptorsPerConnection = 6;
constexpr int32_t kConnectionCap = 4096;

// Read once per process.
int32_t MaxConnections();
// Framed TCP connection threads running now.
int32_t LiveConnections();
void ConnectionStarted();
void ConnectionEnded();

int64_t UnfinishedBound();
// Takes room for more bytes of an unfinished frame; false (nothing taken)
// when the sum would pass the bound.
bool TakeUnfinished(int64_t bytes);
// Gives room back (or takes it without asking, when negative).
void ReturnUnfinished(int64_t bytes);
int64_t UnfinishedHeld();
// Less room is left than a new frame's first buffer needs.
bool UnfinishedFull();

// How long an unfinished frame may wait for its next bytes.
uint32_t FrameIdleMs();

constexpr int64_t kBacklogBytes = int64_t(4) << 20;
constexpr int32_t kBacklogEvents = 4096;

constexpr int64_t kQueuedItemCost = 128;
constexpr int64_t kQueueHoldBytes = int64_t(4) << 20;
// The reader holds off for a full queue only while the peer took bytes within
// this time: two ends that both wait for the other to read would otherwise
// wait for ever.
constexpr uint32_t kQueueStallMs = 3000;

int64_t QueueConnectionBound();
int64_t QueueProcessBound();
// Takes room for an item of `bytes` on a connection whose queue holds `held`
// (both counted as above); false with the status set when it is refused.
// `what` names the queue in the error ("a framed connection").
bool TakeQueued(int64_t held, int64_t bytes, const char16_t* what);
// Gives the room of an item back once it is sent or dropped.
void ReturnQueued(int64_t bytes);
int64_t QueuedHeld();

// The delivery backlog of one connection. The connection's reader adds each
// value it hands on; whoever lets go of the value's event (the main thread
// once delivered, any thread when the event is dropped) takes it out. The
// reader asks ShouldPause before each frame.
//
// Invariant: after ShouldPause answered true, the resume event is set no
// later than the moment the backlog falls to its resume level. Both counts
// and the paused flag are atomics; the resume event is made by the reader
// before the flag is first raised and never changes after.
//
// A reader that serves several connections passes one resume event for all
// of their backlogs: ShouldPause then leaves it alone, and the reader resets
// it before it asks its paused backlogs again.
class DeliveryBacklog : public Object {
  DT_OBJECT(DeliveryBacklog, Object)

public:
  // The reader of a TCP connection reads again once the application has
  // taken half of a bound: the peer's sends wait in the socket buffers,
  // which never time out. A held reliable-UDP peer resends what it was not
  // acknowledged and gives its connection up after about 5 s, so a UDP
  // backlog lets it in again once a sixteenth is taken, well within that
  // time for an application that keeps reading, however slowly.
  enum class Resume { AtHalf, Soon };
  explicit DeliveryBacklog(Ref<SysEvent> sharedResume = nullptr, Resume resume = Resume::AtHalf);
  ~DeliveryBacklog() override;

  void Added(int64_t bytes);
  void Delivered(int64_t bytes);
  // Whether the reader must stop reading (the backlog is at a bound). When it
  // answers true, ResumeHandle becomes readable once it may read again.
  bool ShouldPause();
  // -1 when no event could be made: the reader then looks again after a while.
  int ResumeHandle() const;
  // Whether both counts are below twice their bounds (a held UDP peer is let
  // in now and then up to there, see SocketServer_UDP::ResumeHeld).
  bool BelowTwiceTheBound() const;
  int64_t GetBytes() const { return m_bytes.load(); }
  int32_t GetEvents() const { return m_events.load(); }

private:
  bool Over() const;
  // Whether the backlog is low enough to read again.
  bool BelowResume() const;

  std::atomic<int64_t> m_bytes{0};
  std::atomic<int32_t> m_events{0};
  std::atomic<bool> m_paused{false};
  Ref<SysEvent> m_resume;
  bool m_shared = false;
  int64_t m_resumeBytes;
  int32_t m_resumeEvents;
};

// A received value's "DataReceived" event. Its arguments are made on the
// connection's thread, as for any event; what makes this a maker is its end:
// the value counts in the connection's backlog until its event lets go of
// this (once a reader has taken the arguments, or the event is dropped), so
// the reader knows how much the application has still to take.
class DeliveryArgs : public EventArgsMaker {
public:
  DeliveryArgs(Ref<DeliveryBacklog> backlog, int64_t bytes);
  ~DeliveryArgs() override;

  void MakeArgs(Var& args) const override;

  mutable Var m_args;

private:
  Ref<DeliveryBacklog> m_backlog;
  int64_t m_bytes;
};

}  // namespace socklimits
