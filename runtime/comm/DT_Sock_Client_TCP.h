// The TCP transport of comm-SocketClient: one worker thread per connection
// connects with retries, waits for the server's handshake (an accepted
// socket skips both), then runs the read machine and the write machine until
// the connection ends, and reports everything through the owner's sink.
//
// States of the connection: idle (1) -> Connect -> connecting (2) ->
// connected (3) -> the connection ends -> connecting again when maintain is
// set and nobody asked to stop, else idle. Disconnect passes through
// stopping (0).
//
// The worker waits, never sleeps: it polls the socket, its stop event and the
// send queue's event together, so a post is written at once, a read at once,
// and a stop ends any wait (connect, handshake, retry pause, transfer).
// Wake-ups are what a small message costs, so the worker makes few: small
// reads gather whatever the socket holds in one receive (a frame's header and
// payload, often the next frame too) and a short receive means the socket is
// empty, so the next read waits for the poll; the send queue's event is set
// (outside the queue's mutex) and reset only when its state changes; the
// events of one pass of the machines wake the main thread once, after it;
// and progress reports wake nobody: they go with the next events that do
// (a sent frame's with its answer's), held back no longer than
// kEventQuietHoldMs.
// Bounds (DT_Sock_Limits): the reader holds off while the values it handed on
// and the application has not yet been given pass the connection's backlog
// bound, or while a frame's buffer finds no room under the process's bound on
// unfinished frames; neither wait counts against the peer. A frame whose peer
// sends nothing more for the frame idle time ends the connection, and so does
// a frame that has found no room for twice that time (readers that each hold
// part of the room would otherwise wait for each other for ever).
// Only the worker touches the socket while it runs; Disconnect closes it
// after the worker has ended. The send queue is the one structure shared with
// posting threads and has its own mutex.
#pragma once

#include "comm/DT_Sock_Client.h"
#include "comm/DT_Sock_Limits.h"
#include "comm/DT_Sock_Wire.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"

#include "platform/net/Socket.h"

#include <atomic>
#include <deque>
#include <mutex>

class SysFile;
class SysEvent;

class SocketClient_TCP : public SocketClientTransport {
  DT_OBJECT(SocketClient_TCP, SocketClientTransport)

public:
  enum ConnState : int32_t { StateStopping = 0, StateIdle = 1, StateConnecting = 2, StateConnected = 3 };

  SocketClient_TCP();
  ~SocketClient_TCP() override;

  void Connect(const ConnectionSettings& settings) override;
  void SetOwner(SocketClient* owner) override;
  void Disconnect(uint32_t timeoutMs) override;
  bool IsConnected() override { return m_state.load() == StateConnected; }
  bool Post(Ref<Buffer> frame, const String& file) override;

  int32_t GetState() const { return m_state.load(); }
  // The last Connect could not start the connection's thread (the process
  // is out of descriptors or threads).
  bool StartFailed() const { return m_startFailed; }
  // Set once each connecting phase has ended, with or without success.
  SysEvent* GetConnectDoneEvent() const { return m_connectDone.Get(); }

private:
  class Worker;
  friend class Worker;
  struct Item {
    Ref<Buffer> frame;  // header and payload
    Ref<SysFile> file;
    int64_t cost = 0;  // counted in the queue's bounds
  };
  enum Ended : int32_t { NotEnded = 0, EndedLocal = 12, EndedRemote = 13 };
  enum Io { IoDone, IoBlocked, IoIdle, IoEnded };
  // Why the reader reads nothing for now, besides an empty socket.
  enum Held { HeldNot, HeldBacklog, HeldRoom, HeldQueue };

  // held: the owner holds its engine object until this loop has ended.
  void ConnectionLoop(SysEvent* stop, bool held);
  bool ConnectWithRetry(int stopFd);
  bool WaitForHandshake(int fd, int stopFd, uint32_t ip);
  void RunMachines(int stopFd);
  Io ReadStep();
  Io ReceiveInto(uint8_t* space, int32_t want, long* got);
  bool OnReadStep(sockwire::FrameReader::Step step);
  void Deliver();
  // After a wait: ends the connection when its unfinished frame has waited
  // for the peer longer than the frame idle time.
  void CheckFrameIdle();
  Io WriteStep();
  Io SendSome(const uint8_t* data, size_t size, size_t* sent, bool more = false);
  Io SendPending(bool more);
  void FinishItem();
  // Whether the reader holds off for the send queue (see above).
  bool QueueHolds() const;
  // Lets go of the item's room in the queue's bounds.
  void Unqueued(Item& item);
  // Empties the queue (the connection ended for good).
  void DropQueue();
  void DropDownload();
  bool StopAsked() const;

  void Fire(const char16_t* name, Var& args);
  // fresh: the map holds none of the owner's own elements (see
  // SocketClient::FireNewSocketEvent).
  void Fire(const String& name, Var& args, bool fresh = false);
  void FireError(const char16_t* event, const char16_t* action, int32_t code);
  struct ProgressNames;
  class ProgressArgs;
  struct ProgressMark {
    uint32_t tick = 0;      // of the last event
    uint32_t reported = 0;  // what it reported
  };
  // `now`: the clock as read by the transfer being reported (its receive or
  // send), which the report takes instead of reading it again.
  void Progress(const ProgressNames& names, ProgressMark& mark, uint32_t total, uint32_t current, bool forced,
                uint32_t now);
  // At the time of the last receive (m_lastBytesTick).
  void ReadProgress(uint32_t total, uint32_t current, bool forced);
  void WriteProgress(uint32_t total, uint32_t current, bool forced, uint32_t now);
  void AddEndpoint(Var& args, bool withSocket);

  std::recursive_mutex m_ownerMutex;
  SocketClient* m_owner = nullptr;
  ConnectionSettings m_settings;
  uint32_t m_remoteIp = 0;
  std::atomic<int32_t> m_state{StateIdle};
  Ref<SysEvent> m_connectDone;
  Ref<Worker> m_worker;
  std::atomic<bool> m_stop{false};
  bool m_startFailed = false;  // the caller of Connect's
  int m_socket = -1;

  // The read side. Small reads land in the stage first; m_canRead is false
  // once a receive has found the socket empty, until a poll finds it ready.
  sockwire::FrameReader m_reader;
  Ref<SysFile> m_download;
  uint8_t m_stage[sockwire::kChunk];
  int32_t m_stageAt = 0;
  int32_t m_stageSize = 0;
  bool m_canRead = true;
  Held m_readHeld = HeldNot;
  uint32_t m_lastBytesTick = 0;  // the last receive, or the end of a hold
  bool m_starving = false;       // the frame has found no room since m_starvedSince
  uint32_t m_starvedSince = 0;
  Ref<socklimits::DeliveryBacklog> m_backlog;
  // The write side: the queue, its signal (both guarded by the mutex) and
  // the item being written.
  std::mutex m_queueMutex;
  std::deque<Item> m_queue;
  QueueSignal m_queueSignal;
  // What the queue and the item being written hold, counted as the bounds
  // count them (written under the queue's mutex, read by the reader).
  std::atomic<int64_t> m_queuedBytes{0};
  std::atomic<int64_t> m_queuedPeak{0};  // since the connection began
  uint32_t m_lastSendTick = 0;   // the last send that moved bytes
  Item m_item;
  bool m_hasItem = false;
  int32_t m_writeState = 6;
  uint32_t m_written = 0;
  uint32_t m_fileLength = 0;
  uint8_t m_chunk[sockwire::kChunk];
  int32_t m_chunkSize = 0;
  int32_t m_chunkSent = 0;
  Ended m_ended = NotEnded;

  // Progress per direction.
  ProgressMark m_readMark, m_writeMark;
};
