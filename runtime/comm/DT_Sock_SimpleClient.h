// comm-SimpleSocketClient: raw TCP or UDP for scripts. It connects, sends
// 8-bit text or bytes unchanged, and gathers what arrives into messages that
// the script fetches after "DataReceived": a message is what arrives until
// the line falls quiet for 250 ms, or until a TCP peer closes.
//
// Threads: a short-lived connect thread, then a read thread and a write
// thread per connection; all three wait on their stop event together with
// their socket or queue, so Disconnect ends them at once. The write thread
// sends every message whole and in order, waiting while the socket is full;
// what waits to be sent is bounded like the framed sockets' queues
// (DT_Sock_Limits): a send past the bound is refused.
// State bits change under the state mutex; each queue has its own mutex.
// The UDP socket is bound to an ephemeral port when it is made, so replies
// reach it; each datagram goes to the address and port given with its send.
//
// States: idle (no bits) -> connectToHost -> connecting (4) -> connected (1),
// or idle again after an "Error"; connected -> idle at disconnect, or bit 1
// cleared silently when the reader or writer finds the connection gone (the
// next disconnect or connect then closes the socket and fires "Disconnected").
//
// From connectToHost until it is idle again, the client holds its engine
// object: a script that keeps no variable of it still hears its connection
// and its end. The hold is let go on the main thread, by disconnect or when
// an event of the client is delivered and finds it idle (a failed connect's
// "Error", a peer's close, "Disconnected").
#pragma once

#include "core/DT_String.h"
#include "script/DT_ScriptObject.h"
#include "system/DT_Thread.h"

#include <atomic>
#include <deque>
#include <mutex>

class Buffer;

class SimpleSocketClient : public ScriptObject {
  DT_OBJECT(SimpleSocketClient, ScriptObject)
  DT_SCRIPT_TYPE("comm-SimpleSocketClient", ScriptObject)

public:
  enum StateBits : int32_t { StateConnected = 1, StateDestroying = 2, StateConnecting = 4, StateErrorKept = 8 };
  enum Protocol : int32_t { ProtocolTCP = 0, ProtocolUDP = 1 };

  SimpleSocketClient();
  ~SimpleSocketClient() override;

  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);

  // Hooks for subclasses (see the threads they run on in the names).
  // Read thread: true keeps the chunk for the current message.
  virtual bool OnReceive(const uint8_t* bytes, int32_t count);
  // Read thread: after a message was queued, before "DataReceived".
  virtual void OnReceiveComplete() {}
  // Connect thread: after the read and write threads started, before "Connected".
  virtual void OnConnected() {}
  // Caller's thread: in Disconnect when a socket was open, before "Disconnected".
  virtual void OnDisconnect() {}
  // Read thread: a wait for bytes passed without any (at most every 500 ms
  // while the line is quiet).
  virtual void OnQuiet() {}

  bool IsConnected();
  bool IsIdle();
  void Connect();
  void Disconnect();
  // Queues the bytes (address and port for UDP); DT_ERR_SOCK_BAD_STATE when not connected.
  bool Write(const StringA& bytes, const StringA& address, int32_t port);
  // The same for bytes that may hold zeros.
  bool WriteBytes(const void* bytes, size_t count, const StringA& address, int32_t port);
  void FireError(const char16_t* action, int32_t code, bool keep);
  void SetState(int32_t set, int32_t clear);
  void MarkDisconnected() { SetState(0, StateConnected); }

  // Script members' parts.
  bool SetPort(int32_t port);
  int32_t GetPort() const;
  bool SetAddress(const String& address);
  String GetAddress() const;
  // Store the peer in any state (used while connecting, and by subclasses
  // whose host may change at any time); a connection in hand keeps its peer.
  void StorePort(int32_t port);
  void StoreAddress(const StringA& address);
  bool SetProtocol(const String& protocol);
  int32_t GetProtocol() const { return m_protocol; }
  String GetLastError();
  // The oldest received message: TCP its bytes, UDP {address, port, data};
  // asText: 8-bit text, else an array of numbers 0-255 (made when it
  // reaches the script, SetScriptByteArray). False when none.
  bool Receive(bool asText, Var& out);

protected:
  // How long a connect may take (plat::Infinite, the default: no bound).
  void SetConnectTimeout(uint32_t ms) { m_connectTimeoutMs = ms; }
  // The tick of the last bytes the write thread sent (0 before any).
  uint32_t LastSendTick() const { return m_lastSend.load(); }

private:
  class Loop;
  class IdleWatch;
  struct Message {
    Ref<Buffer> bytes;
    StringA address;
    int32_t port = 0;
    int64_t cost = 0;  // counted in the bounds on queued bytes (DT_Sock_Limits)
  };
  // Lets go of the message's room in the bounds; under the send mutex.
  void Unqueued(Message& message);
  bool CheckIdle();
  void ConnectLoop(int stopFd);
  void ReadLoop(int stopFd);
  void WriteLoop(int stopFd);
  void Deliver(Ref<Buffer>& message, uint32_t ip, uint16_t port);
  bool SendWhole(int fd, const Message& message, int stopFd);

  // The peer, read by the connect thread while scripts may store a new one.
  mutable std::mutex m_peerMutex;
  int32_t m_port = 0;
  StringA m_address;
  int32_t m_protocol = ProtocolTCP;
  uint32_t m_connectTimeoutMs = UINT32_MAX;
  std::mutex m_stateMutex;
  int32_t m_state = 0;
  std::atomic<int> m_socket{-1};
  std::atomic<uint32_t> m_lastSend{0};
  std::mutex m_receivedMutex;
  std::deque<Message> m_received;
  std::mutex m_sendMutex;
  std::deque<Message> m_send;
  int64_t m_sendQueued = 0;  // what m_send and the message being sent hold
  Ref<SysEvent> m_sendEvent;
  std::mutex m_errorMutex;
  String m_lastError;
  Ref<Loop> m_connectThread, m_readThread, m_writeThread;
  // Main thread only: whether the engine object is held (see above).
  void LetGoWhenIdle();
  std::unique_ptr<IdleWatch> m_idleWatch;
  bool m_held = false;
};
