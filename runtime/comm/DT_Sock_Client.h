// comm-SocketClient: the script-visible end of a framed connection. It posts
// values (optionally with a file) and raises events as values arrive and as
// the connection changes. The work on the wire is done by a transport chosen
// by the protocol (TCP: DT_Sock_Client_TCP, UDP: DT_Sock_Client_UDP); a
// server's accepted connections are clients too.
//
// Threads. Script members run on the main thread; transports work on their
// own threads and report through the client's sink, whose events reach the
// script through the event queue. Settings are copied into the transport at
// each connect; the copy the sink reads for "ClientAddress" and "ClientPort"
// is guarded by the settings mutex.
//
// Lifetime. Events carry the client itself as "Client" and "SourceClient", so
// a transport thread takes references on its owner. Those are taken under
// the life mutex, and the release that ends the client marks it dying under
// the same mutex first, so no thread can revive a client whose destruction
// has begun; events fired while it dies carry no "Client".
//
// A connection the client makes itself (not one a server accepted, which the
// server's table holds) holds the engine object from its start until its
// worker has ended and that end has reached the main thread, after the
// worker's last event: a script that keeps no variable of the client still
// hears the connection to its "Disconnected".
#pragma once

#include "core/DT_String.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_WorkHold.h"

#include <cstdint>
#include <memory>
#include <mutex>

class Buffer;
class SocketClient;
namespace socklimits {
class DeliveryArgs;
}

// The client's own elements of an event ("Client", "SourceClient",
// "ClientAddress", "ClientPort") as taken when the event is fired; without a
// client (it is dying or closing) the event carries none of them.
struct SocketClientArgs {
  Ref<SocketClient> client;
  String address;
  int32_t port = 0;
  // Appends the four elements to a map that holds none of them.
  void AppendTo(Var& args) const;
};

// What transports call back.
class SocketEventSink {
public:
  virtual ~SocketEventSink() = default;
  // Fires the event from the owner's event part; the event takes the
  // arguments over (args is left empty).
  virtual void FireSocketEvent(const String& name, Var& args) = 0;
  virtual void ForwardSocketEvent(const EventRecord& record) = 0;
  virtual EventSource* GetSocketEventSource() = 0;
  virtual bool IsClosing() const = 0;
};

struct ConnectionSettings {
  SocketClient* owner = nullptr;
  String address;
  int32_t port = -1;
  int32_t connectRetry = 0;
  uint32_t connectTimeout = 0xFFFFFFFFu;  // none
  int32_t socket = -1;                    // an accepted connection's socket
  bool maintain = false;
  bool useConMgrProxy = false;
};

class SocketClientTransport : public Object {
  DT_OBJECT(SocketClientTransport, Object)

public:
  virtual void Connect(const ConnectionSettings& settings) = 0;
  virtual void SetOwner(SocketClient* owner) = 0;
  virtual void Disconnect(uint32_t timeoutMs) = 0;
  virtual bool IsConnected() = 0;
  // Queues or sends the serialised value with the optional file; false with
  // the caller's status set when it cannot. The frame holds the value after
  // sockwire::kFrameRoom free bytes, which the transport may fill; it keeps
  // the buffer, which nobody else holds.
  virtual bool Post(Ref<Buffer> frame, const String& file) = 0;
};

class SocketClient : public ScriptObject, public SocketEventSink {
  DT_OBJECT(SocketClient, ScriptObject)
  DT_SCRIPT_TYPE("comm-SocketClient", ScriptObject)

public:
  enum Protocol : int32_t { ProtocolTCP = 0, ProtocolUDP = 1 };

  SocketClient();
  ~SocketClient() override;
  void Release() override;

  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);
  void AfterInitScript() override;

  void SetProtocol(int32_t protocol);
  int32_t GetProtocol() const { return m_protocol; }
  void SetAddress(const String& address);
  String GetAddress();
  void SetPort(int32_t port);
  int32_t GetPort();
  void SetConnectRetry(int32_t retry);
  int32_t GetConnectRetry() const { return m_settings.connectRetry; }
  void SetConnectTimeout(uint32_t ms);
  uint32_t GetConnectTimeout() const { return m_settings.connectTimeout; }
  void SetMaintain(bool maintain);
  bool GetMaintain() const { return m_settings.maintain; }
  void SetSocketHandle(int32_t socket);
  void SetUseConMgrProxy(bool on);
  bool GetUseConMgrProxy() const { return m_settings.useConMgrProxy; }
  void SetDisallowConMgr(bool on);
  bool GetDisallowConMgr() const { return m_disallowConMgr; }
  void SetDownloadDir(const String& dir);
  String GetDownloadDir();
  bool IsConnected();

  // Connects unless the settings are unchanged and the transport is connected.
  void Connect();
  void Disconnect(uint32_t timeoutMs);
  // Serialises the value and hands it to the transport; without a transport
  // nothing is sent. False with the status set when the transport refused.
  bool PostVar(const Var& value, const String& file);

  // The transport, made for the protocol when missing (null for another).
  Ref<SocketClientTransport> GetTransport();
  Ref<SocketClientTransport> PeekTransport();

  // The same as FireSocketEvent for a map that holds none of the elements
  // the client adds ("Client", "SourceClient", "ClientAddress",
  // "ClientPort"): they are appended without looking for them first.
  void FireNewSocketEvent(const String& name, Var& args);
  // What FireNewSocketEvent would append now.
  void GetClientArgs(SocketClientArgs& out);
  // Fires a value delivered by the transport, its map (which holds none of
  // the client's elements) completed with the client's elements of now.
  void FireDelivery(const String& name, Ref<socklimits::DeliveryArgs> event);

  // SocketEventSink
  void FireSocketEvent(const String& name, Var& args) override;
  void ForwardSocketEvent(const EventRecord& record) override;
  EventSource* GetSocketEventSource() override { return this; }
  bool IsClosing() const override { return m_closing; }

  // The transport's worker for a connection of the client's own: started
  // (main thread), and at its end, its last act for this client (the
  // worker's thread).
  void WorkStarted();
  void WorkEnded();

private:
  std::unique_ptr<WorkHold> m_workHold;

  // Sets the client's own elements of the map (the first of each name,
  // appended when missing).
  void AddClientArgs(Var& args);

  // Guards m_dying, and m_settings.address and .port and m_downloadDir for
  // the transports' threads: an event's client elements are taken in one
  // hold. Nothing that may release a reference runs while it is held.
  std::mutex m_life;
  bool m_dying = false;
  int32_t m_protocol = ProtocolTCP;
  ConnectionSettings m_settings;
  bool m_changed = true;
  bool m_autoStart = false;
  bool m_closing = false;
  bool m_disallowConMgr = false;
  String m_downloadDir;
  Ref<SocketClientTransport> m_transport;
};
