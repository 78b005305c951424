// comm-SocketServer (see the header).
#include "comm/DT_Sock_Server.h"

#include "comm/DT_Sock_Server_TCP.h"
#include "comm/DT_Sock_Server_UDP.h"
#include "comm/DT_Sock_Utility.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_Var.h"

// Runs the script-facing server by passing its work to a transport that is made on demand for the
// chosen protocol. Start obtains the transport, holds the engine object and listens; Stop undoes
// this, so a later Start gets a new transport. Events from the transport come back through the
// sink methods and are raised on this object. The native functions at the end expose the port, the
// download directory, start and stop to scripts.
SocketServer::SocketServer() { SocketsStartup(); }

SocketServer::~SocketServer() {
  // Set before Stop so that a UDP transport is detached from this owner instead of being kept in
  // m_retired.
  m_closing = true;
  Stop(WAIT_FOREVER);
  m_retired = nullptr;
  SocketsCleanup(false);
}

// Without attributes the defaults stay: TCP, port 6000, no automatic start. Any protocol text
// other than "UDP" selects TCP.
bool SocketServer::InitFromAttributes(AttributeSet* attributes, NodeId* node) {
  if (!attributes || attributes->GetCount() == 0)
    return true;
  m_protocol = attributes->GetString(u"Protocol", String()).EqualsNoCase(u"UDP") ? SocketClient::ProtocolUDP
                                                                                 : SocketClient::ProtocolTCP;
  m_port = attributes->GetInt32(u"Port", 6000);
  m_autoStart = attributes->GetBool(u"AutoStart", false) && IsRunningApplicationNode(node);
  return true;
}

void SocketServer::AfterInitScript() {
  if (m_autoStart) {
    // Cleared first, so a repeated call does not start the server again.
    m_autoStart = false;
    Start(m_port, GetScriptListenAddress());
  }
}

// Locked because the TCP listening thread reads the directory while it adds a client. It does so
// holding the transport's own mutex, so code under m_dirMutex must not call into the transport.
String SocketServer::GetDownloadDir() {
  std::lock_guard<std::mutex> lock(m_dirMutex);
  return m_downloadDir;
}

void SocketServer::SetDownloadDir(const String& dir) {
  std::lock_guard<std::mutex> lock(m_dirMutex);
  m_downloadDir = dir;
}

// The protocol is read only when a transport is made; changing it later has no effect on the
// existing one. An unknown protocol gives null, and Start then does nothing.
Ref<SocketServerTransport> SocketServer::GetTransport() {
  if (!m_transport) {
    if (m_protocol == SocketClient::ProtocolTCP)
      m_transport = DT_NEW SocketServer_TCP();
    else if (m_protocol == SocketClient::ProtocolUDP)
      m_transport = DT_NEW SocketServer_UDP();
    if (m_transport)
      m_transport->SetOwner(this);
  }
  return m_transport;
}

void SocketServer::Start(int32_t port, uint32_t bindIp) {
  m_retired = nullptr;
  Ref<SocketServerTransport> transport = GetTransport();
  if (!transport)
    return;
  // A listening server keeps its engine object, and with it the handlers
  // scripts set on it, until it stops: a script may let go of a server it
  // made and still hear its clients.
  if (!m_held && GetEngineObject()) {
    HoldEngineObject();
    // Pairs one hold with the one release in Stop, however often Start is called in between.
    m_held = true;
  }
  transport->Listen(port, bindIp, true);
}

bool SocketServer::WaitListening(int32_t port, uint32_t timeoutMs) {
  return m_transport ? m_transport->WaitListening(port, timeoutMs) : true;
}

void SocketServer::Stop(uint32_t timeoutMs) {
  if (!m_transport)
    return;
  Ref<SocketServerTransport> transport = m_transport;
  // The member is emptied before the wait, while the local reference keeps the transport alive
  // until Stop is done with it.
  m_transport = nullptr;
  transport->Stop(timeoutMs);
  if (m_protocol == SocketClient::ProtocolUDP && !m_closing)
    m_retired = transport;
  else
    transport->SetOwner(nullptr);
  if (m_held) {
    m_held = false;
    // Comes last because the hold may be what keeps this server alive; no member is touched
    // afterwards.
    ReleaseEngineObject();
  }
}

// The arguments are moved on, so a caller must not count on their content after the call.
void SocketServer::FireSocketEvent(const String& name, Var& args) { FireEvent(name, std::move(args)); }

void SocketServer::ForwardSocketEvent(const EventRecord& record) { ForwardEvent(record); }

// --- Script members ------------------------------------------------------------------

namespace {

// The pointer goes through Object first because SocketServer has two bases: a direct cast from
// void* would skip any address adjustment between Object and SocketServer.
SocketServer* Self(void* self) { return static_cast<SocketServer*>(static_cast<Object*>(self)); }

Object* ServerCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW SocketServer(); }
bool ServerInit(void* self, AttributeSet* attributes, NodeId* node) {
  return Self(self)->InitFromAttributes(attributes, node);
}
void GetPortM(void* self, Var& out) { out.SetInt32(Self(self)->GetPort()); }
// A value that does not convert leaves the port as it was. A new port counts from the next start;
// a listener already running keeps its own.
void PutPortM(void* self, const Var& in) {
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetPort(v);
}
void GetDownloadDirM(void* self, Var& out) { out.SetStringW(Self(self)->GetDownloadDir()); }
void PutDownloadDirM(void* self, const Var& in) { Self(self)->SetDownloadDir(in.GetStringW()); }
void StartM(void* self, Var&, Var&, Var&) { Self(self)->Start(Self(self)->GetPort(), GetScriptListenAddress()); }
void StopM(void* self, Var&, Var&, Var&) { Self(self)->Stop(WAIT_FOREVER); }

}  // namespace

DT_NATIVE_BEGIN(CommSocketServer)
  DT_NATIVE(u"comm-SocketServer", u"~ctor", ServerCtor);
  DT_NATIVE(u"comm-SocketServer", u"~init", ServerInit);
  DT_NATIVE(u"comm-SocketServer", u"port-~get", GetPortM);
  DT_NATIVE(u"comm-SocketServer", u"port-~put", PutPortM);
  DT_NATIVE(u"comm-SocketServer", u"downloadDir-~get", GetDownloadDirM);
  DT_NATIVE(u"comm-SocketServer", u"downloadDir-~put", PutDownloadDirM);
  DT_NATIVE(u"comm-SocketServer", u"start", StartM);
  DT_NATIVE(u"comm-SocketServer", u"stop", StopM);
DT_NATIVE_END(CommSocketServer)
