// comm-SocketServer: listens on one port and hands every accepted connection
// to a new comm-SocketClient, whose events it raises again as its own. The
// work is done by a transport chosen by the protocol: DT_Sock_Server_TCP or
// DT_Sock_Server_UDP (reliable UDP, which also carries every outgoing UDP
// connection of the process through the shared server of the socket layer).
//
// A server is idle (no transport) until its first start; a start makes the
// transport once and keeps it; stop releases it, so the next start makes a
// new one. Applications' servers listen on every local address; the native
// start takes a bind address so that debugger and control listeners bind
// loopback.
#pragma once

#include "comm/DT_Sock_Client.h"
#include "script/DT_ScriptObject.h"

#include <cstdint>
#include <mutex>

class SocketServer;

class SocketServerTransport : public Object {
  DT_OBJECT(SocketServerTransport, Object)

public:
  virtual void Stop(uint32_t timeoutMs) = 0;
  // Listens on the port at the address (0: every local address).
  virtual void Listen(int32_t port, uint32_t bindIp, bool createClients) = 0;
  virtual void SetOwner(SocketServer* owner) { (void)owner; }
  // Waits at most timeoutMs until the listener of the port is made or has
  // failed; false, with the status set, when it failed. Transports that
  // report their failures by events answer true.
  virtual bool WaitListening(int32_t port, uint32_t timeoutMs) {
    (void)port;
    (void)timeoutMs;
    return true;
  }
};

class SocketServer : public ScriptObject, public SocketEventSink {
  DT_OBJECT(SocketServer, ScriptObject)
  DT_SCRIPT_TYPE("comm-SocketServer", ScriptObject)

public:
  SocketServer();
  ~SocketServer() override;

  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);
  void AfterInitScript() override;

  void SetProtocol(int32_t protocol) { m_protocol = protocol; }
  int32_t GetProtocol() const { return m_protocol; }
  int32_t GetPort() const { return m_port; }
  void SetPort(int32_t port) { m_port = port; }
  // Waits until the listener started for the port is made or has failed;
  // false, with the status set, when it failed.
  bool WaitListening(int32_t port, uint32_t timeoutMs);
  String GetDownloadDir();
  void SetDownloadDir(const String& dir);

  // Makes the transport for the protocol when there is none and listens.
  void Start(int32_t port, uint32_t bindIp = 0);
  // Stops the transport and lets it go.
  void Stop(uint32_t timeoutMs);
  Ref<SocketServerTransport> GetTransport();

  // SocketEventSink
  void FireSocketEvent(const String& name, Var& args) override;
  void ForwardSocketEvent(const EventRecord& record) override;
  EventSource* GetSocketEventSource() override { return this; }
  bool IsClosing() const override { return m_closing; }

private:
  int32_t m_protocol = SocketClient::ProtocolTCP;
  int32_t m_port = 6000;
  bool m_autoStart = false;
  bool m_closing = false;
  bool m_held = false;  // the engine object is held while listening (main thread)
  std::mutex m_dirMutex;
  String m_downloadDir;
  Ref<SocketServerTransport> m_transport;
  // A stopped UDP transport is kept until the next start, so that the
  // "Disconnected" events its peers fired on the way out still reach the
  // server's script through its listener.
  Ref<SocketServerTransport> m_retired;
};
