// The UDP transport of comm-SocketClient: the client is one peer of a
// reliable-UDP host run by a SocketServer_UDP, either the server that
// accepted it or, for an outgoing connection, the process's shared UDP
// server. The server's host thread calls back OnConnected, OnData and
// OnDisconnected; this transport turns them into the client's events.
//
// States: idle (1), connecting (2), connected (3) as soon as the peer is
// requested (before the library completes the connection; "Connected"
// follows when it does), 0 while disconnecting.
#pragma once

#include "comm/DT_Sock_Client.h"
#include "comm/DT_Sock_Limits.h"

#include <atomic>
#include <mutex>

class SocketServer_UDP;

class SocketClient_UDP : public SocketClientTransport {
  DT_OBJECT(SocketClient_UDP, SocketClientTransport)

public:
  enum ConnState : int32_t { StateDisconnecting = 0, StateIdle = 1, StateConnecting = 2, StateConnected = 3 };

  SocketClient_UDP() = default;
  ~SocketClient_UDP() override;

  void Connect(const ConnectionSettings& settings) override;
  void SetOwner(SocketClient* owner) override;
  void Disconnect(uint32_t timeoutMs) override;
  bool IsConnected() override { return m_state.load() == StateConnected; }
  bool Post(Ref<Buffer> frame, const String& file) override;

  // Called by the server (under its mutex).
  void OnConnected(const String& address, int32_t port);
  // The value counts in the backlog, by `bytes`, until its event is let go of.
  void OnData(Var& value, const Ref<socklimits::DeliveryBacklog>& backlog, int64_t bytes);
  void OnDisconnected();
  void Attach(SocketServer_UDP* server, int32_t peerIndex);
  void Detach();
  int32_t GetPeerIndex() const { return m_peerIndex; }
  void SetState(int32_t state) { m_state = state; }

private:
  void Fire(const char16_t* name, Var& args);

  std::recursive_mutex m_ownerMutex;
  SocketClient* m_owner = nullptr;
  std::atomic<int32_t> m_peerIndex{-1};
  Ref<SocketServer_UDP> m_server;
  std::atomic<int32_t> m_state{StateIdle};
};
