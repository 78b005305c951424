// comm-SocketClient (see the header).
#include "comm/DT_Sock_Client.h"

#include "comm/DT_Sock_Client_TCP.h"
#include "comm/DT_Sock_Client_UDP.h"
#include "comm/DT_Sock_Limits.h"
#include "comm/DT_Sock_Server_UDP.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"


// The sockets layer is started before the client is registered; the destructor undoes the two in
// reverse, unregistering first and cleaning up last.
SocketClient::SocketClient() : m_workHold(std::make_unique<WorkHold>(this)) {
  m_settings.owner = this;
  SocketsStartup();
  RegisterSocketClient(this);
}

// m_closing has to be set before Disconnect: only then does Disconnect take the owner pointer out
// of the transport, and events fired while it waits leave this client out.
SocketClient::~SocketClient() {
  UnregisterSocketClient(this);
  m_closing = true;
  Disconnect(WAIT_FOREVER);
  SocketsCleanup(false);
}

// Count test and decrement happen in one hold of m_life. A transport thread that takes a reference
// under the same mutex therefore either comes first, making the count at least 2 here, or comes
// later and finds m_dying set.
void SocketClient::Release() {
  m_life.lock();
  if (GetRefCount() == 1) {
    // The last reference: from here on no transport thread may take one.
    m_dying = true;
    // Unlocked before the release, because that release destroys the client and m_life with it,
    // and a mutex must not be destroyed while locked.
    m_life.unlock();
    Object::Release();
    return;
  }
  // At least one other reference remains and its release has to wait for m_life, so the client
  // still exists when the mutex is unlocked.
  Object::Release();
  m_life.unlock();
}

bool SocketClient::InitFromAttributes(AttributeSet* attributes, NodeId* node) {
  if (!attributes || attributes->GetCount() == 0)
    return true;
  String protocol = attributes->GetString(u"Protocol", String());
  // A missing or unknown protocol name means TCP; the case of "UDP" does not matter.
  m_protocol = protocol.EqualsNoCase(u"UDP") ? ProtocolUDP : ProtocolTCP;
  {
    std::lock_guard<std::mutex> lock(m_life);
    m_settings.port = attributes->GetInt32(u"Port", 6000);
    m_settings.address = attributes->GetString(u"Address", u"127.0.0.1");
  }
  m_settings.connectRetry = attributes->GetInt32(u"ConnectRetry", -1);
  // A missing value gives -1, which converts to 0xFFFFFFFF, the value that stands for no timeout.
  m_settings.connectTimeout = uint32_t(attributes->GetInt32(u"ConnectTimeout", -1));
  m_settings.maintain = attributes->GetBool(u"Maintain", false);
  m_settings.useConMgrProxy = attributes->GetBool(u"useConMgrProxy", false);
  // Only noted here; the connection is made in AfterInitScript, once the settings are complete.
  m_autoStart = attributes->GetBool(u"AutoStart", false) && IsRunningApplicationNode(node);
  m_disallowConMgr = attributes->GetBool(u"disallowConMgr", false);
  m_changed = true;
  return true;
}

void SocketClient::AfterInitScript() {
  if (m_autoStart) {
    // Cleared before connecting, so a second call does not connect again.
    m_autoStart = false;
    Connect();
  }
}

void SocketClient::SetProtocol(int32_t protocol) { m_protocol = protocol; }

void SocketClient::SetAddress(const String& address) {
  std::lock_guard<std::mutex> lock(m_life);
  // Compared without case: replacing "myhost" by "MYHOST" stores the new spelling but does not
  // make the next Connect start over.
  if (!m_settings.address.EqualsNoCase(address))
    m_changed = true;
  m_settings.address = address;
}

String SocketClient::GetAddress() {
  std::lock_guard<std::mutex> lock(m_life);
  return m_settings.address;
}

// A running connection is not touched. A different port only sets m_changed, which makes the next
// Connect go ahead even while the transport is connected.
void SocketClient::SetPort(int32_t port) {
  std::lock_guard<std::mutex> lock(m_life);
  if (m_settings.port != port)
    m_changed = true;
  m_settings.port = port;
}

int32_t SocketClient::GetPort() {
  std::lock_guard<std::mutex> lock(m_life);
  return m_settings.port;
}

// Set without m_life, as transports get this value from the copy that Connect hands them.
void SocketClient::SetConnectRetry(int32_t retry) {
  if (m_settings.connectRetry != retry)
    m_changed = true;
  m_settings.connectRetry = retry;
}

void SocketClient::SetConnectTimeout(uint32_t ms) {
  if (m_settings.connectTimeout != ms)
    m_changed = true;
  m_settings.connectTimeout = ms;
}

void SocketClient::SetMaintain(bool maintain) {
  if (m_settings.maintain != maintain)
    m_changed = true;
  m_settings.maintain = maintain;
}

void SocketClient::SetSocketHandle(int32_t socket) {
  if (m_settings.socket != socket)
    m_changed = true;
  m_settings.socket = socket;
}

// There is no connection manager: both settings are kept and reported only.
void SocketClient::SetUseConMgrProxy(bool on) {
  m_settings.useConMgrProxy = on;
  // Set even when the value stays the same, unlike in the setters above that compare first.
  m_changed = true;
}

void SocketClient::SetDisallowConMgr(bool on) {
  m_disallowConMgr = on;
  m_changed = true;
}

// Does not set m_changed: the directory is not among the settings copied to the transport, so a
// new one needs no new connection.
void SocketClient::SetDownloadDir(const String& dir) {
  std::lock_guard<std::mutex> lock(m_life);
  m_downloadDir = dir;
}

String SocketClient::GetDownloadDir() {
  std::lock_guard<std::mutex> lock(m_life);
  return m_downloadDir;
}

void SocketClient::WorkStarted() { m_workHold->Started(); }

void SocketClient::WorkEnded() { m_workHold->Ended(); }

bool SocketClient::IsConnected() { return m_transport && m_transport->IsConnected(); }

Ref<SocketClientTransport> SocketClient::PeekTransport() { return m_transport; }

Ref<SocketClientTransport> SocketClient::GetTransport() {
  // The protocol is looked at only when no transport exists. One already made is kept, whatever
  // the protocol is now, until Disconnect drops it; a protocol that is neither TCP nor UDP gives
  // null.
  if (!m_transport) {
    if (m_protocol == ProtocolTCP)
      m_transport = DT_NEW SocketClient_TCP();
    else if (m_protocol == ProtocolUDP)
      m_transport = DT_NEW SocketClient_UDP();
    if (m_transport)
      m_transport->SetOwner(this);
  }
  return m_transport;
}

void SocketClient::Connect() {
  // With a connection on port 6000, setting 6000 again leaves m_changed false and this returns;
  // setting 6001 goes on to the transport with the new settings.
  if (!m_changed && m_transport && m_transport->IsConnected())
    return;
  Ref<SocketClientTransport> transport = GetTransport();
  if (!transport)
    return;
  // Copied under m_life but handed over after it is released: an event fired on this thread during
  // the transport's Connect would lock the mutex again and deadlock.
  ConnectionSettings copy;
  {
    std::lock_guard<std::mutex> lock(m_life);
    copy = m_settings;
  }
  copy.owner = this;
  transport->Connect(copy);
  // Cleared whatever became of the attempt. After a failure the transport is not connected, so the
  // next Connect still tries again.
  m_changed = false;
}

void SocketClient::Disconnect(uint32_t timeoutMs) {
  if (!m_transport)
    return;
  // This reference keeps the transport alive to the end of the method, also past the reset of
  // m_transport.
  Ref<SocketClientTransport> transport = m_transport;
  transport->Disconnect(timeoutMs);
  // In an ordinary disconnect the owner stays set, so the transport can still report the end of
  // the connection. A client being destroyed must not be called back after this.
  if (m_closing)
    transport->SetOwner(nullptr);
  m_transport = nullptr;
  m_changed = true;
}

// Returns false with the failure in the status. True does not prove that the value was sent:
// without a transport, TCP drops it and still answers true.
bool SocketClient::PostVar(const Var& value, const String& file) {
  Status::ClearError();
  // A key that would arrive changed is refused rather than sent.
  if (!sockwire::CheckKeys(value))
    return false;
  Ref<Buffer> frame = sockwire::SerializeForFrame(value);
  if (!frame)
    return false;
  // No receiver takes a payload past the bound: it is refused here, before
  // anything is queued, so the values queued before and after it still go.
  const int64_t payload = int64_t(frame->GetUsedSize()) - sockwire::kFrameRoom;
  // The used size counts the free room in front of the value, so that is taken off first. A
  // payload of exactly kMaxPayload bytes still passes.
  if (payload > int64_t(sockwire::kMaxPayload)) {
    String action;
    action.Format(u"post a value of %s bytes (at most %u)", String(std::to_string(payload).c_str()).GetWChars(),
                  unsigned(sockwire::kMaxPayload));
    DT_FAIL(false, DT_ERR_SOCKET, {u"code", kSocketMessageTooBig}, {u"txt", WSAErrorName(kSocketMessageTooBig)},
            {u"action", action});
  }
  if (!m_transport) {
    // A disconnected UDP client has no peer to send to; TCP drops the value.
    if (m_protocol == ProtocolUDP)
      DT_FAIL(false, DT_ERR_SOCK_NO_SOCKET);
    return true;
  }
  return m_transport->Post(std::move(frame), file);
}

// For maps that may already hold client elements: those are overwritten in place. AddClientArgs
// has let go of m_life before the event is fired.
void SocketClient::FireSocketEvent(const String& name, Var& args) {
  AddClientArgs(args);
  FireEvent(name, std::move(args));
}

namespace {

// The order is fixed: the code below relies on 0 and 1 being the client, 2 the address and 3 the
// port. Built once on first use, which the language makes safe across threads.
const String* ClientArgNames() {
  static const String names[4] = {String(u"Client"), String(u"SourceClient"), String(u"ClientAddress"),
                                  String(u"ClientPort")};
  return names;
}

void AppendClientArgs(Var& args, SocketClient* client, const String& address, int32_t port) {
  const String* names = ClientArgNames();
  Ref<VarArray> map = args.GetArray();
  // Room for all four at once: a map of 2 values is reserved for 6, so the appends need not grow
  // it step by step.
  map->Reserve(map->GetValueCount() + 4);
  map->Append(names[0]).SetObject(client);
  map->Append(names[1]).SetObject(client);
  map->Append(names[2]).SetStringW(address);
  map->Append(names[3]).SetInt32(port);
}

}  // namespace

void SocketClient::FireNewSocketEvent(const String& name, Var& args) {
  {
    std::lock_guard<std::mutex> lock(m_life);
    // The test and the references taken by the append share one hold of m_life, so a client whose
    // last release has begun gains none. The event is fired either way, then without the four
    // elements.
    if (!m_dying && !m_closing)
      AppendClientArgs(args, this, m_settings.address, m_settings.port);
  }
  FireEvent(name, std::move(args));
}

void SocketClient::FireDelivery(const String& name, Ref<socklimits::DeliveryArgs> event) {
  // Filled under m_life but appended after it is free. The reference held here is also dropped
  // without the mutex, which Release needs.
  SocketClientArgs client;
  GetClientArgs(client);
  client.AppendTo(event->m_args);
  FireEvent(name, Ref<EventArgsMaker>(std::move(event)));
}

// Pass a fresh struct: it is left untouched when the client is dying or closing, and a reference
// already in it would be released under m_life, which Release itself locks.
void SocketClient::GetClientArgs(SocketClientArgs& out) {
  std::lock_guard<std::mutex> lock(m_life);
  if (m_dying || m_closing)
    return;
  out.client = this;
  out.address = m_settings.address;
  out.port = m_settings.port;
}

void SocketClientArgs::AppendTo(Var& args) const {
  // A null client means GetClientArgs took nothing, so address and port are left out too.
  if (client)
    AppendClientArgs(args, client.Get(), address, port);
}

void SocketClient::AddClientArgs(Var& args) {
  // Values the two client elements held before are let go of after the life
  // mutex, as their Release may take it.
  Var before[2];
  std::lock_guard<std::mutex> lock(m_life);
  if (m_dying || m_closing)
    return;
  Ref<VarArray> map = args.GetArray();
  int32_t at[4];
  // Gives the position of each name in the map, in the order of the names.
  SocketEventArgs(map.Get(), ClientArgNames(), 4, at);
  for (int i = 0; i < 2; ++i) {
    Var& client = map->GetValue(at[i]);
    // The swap moves the old value out, so SetObject has nothing to release while m_life is held.
    before[i].Swap(client);
    client.SetObject(this);
  }
  map->GetValue(at[2]).SetStringW(m_settings.address);
  map->GetValue(at[3]).SetInt32(m_settings.port);
}

void SocketClient::ForwardSocketEvent(const EventRecord& record) { ForwardEvent(record); }

// --- Script members ------------------------------------------------------------------

namespace {

// The pointer is that of the Object base. With two bases in SocketClient, casting straight from
// void* could give a wrong address, so the cast goes through Object.
SocketClient* Self(void* self) { return static_cast<SocketClient*>(static_cast<Object*>(self)); }

Object* ClientCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW SocketClient(); }
bool ClientInit(void* self, AttributeSet* attributes, NodeId* node) {
  return Self(self)->InitFromAttributes(attributes, node);
}
void GetPortM(void* self, Var& out) { out.SetInt32(Self(self)->GetPort()); }
void PutPortM(void* self, const Var& in) {
  // A value that does not convert leaves the port as it was; the retry and timeout setters below
  // do the same.
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetPort(v);
}
void GetAddressM(void* self, Var& out) { out.SetStringW(Self(self)->GetAddress()); }
void PutAddressM(void* self, const Var& in) { Self(self)->SetAddress(in.GetStringW()); }
void GetDownloadDirM(void* self, Var& out) { out.SetStringW(Self(self)->GetDownloadDir()); }
void PutDownloadDirM(void* self, const Var& in) { Self(self)->SetDownloadDir(in.GetStringW()); }
void GetRetryM(void* self, Var& out) { out.SetInt32(Self(self)->GetConnectRetry()); }
void PutRetryM(void* self, const Var& in) {
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetConnectRetry(v);
}
// Unsigned, so a script reads "no timeout" as 4294967295, not as -1.
void GetTimeoutM(void* self, Var& out) { out.SetUInt32(Self(self)->GetConnectTimeout()); }
void PutTimeoutM(void* self, const Var& in) {
  if (uint32_t v; ScriptUInt32(in, v))
    Self(self)->SetConnectTimeout(v);
}
// Reads as the number 1 or 0, while the other flags read as booleans.
void GetMaintainM(void* self, Var& out) { out.SetInt32(Self(self)->GetMaintain() ? 1 : 0); }
void PutMaintainM(void* self, const Var& in) { Self(self)->SetMaintain(in.GetBool()); }
void GetConnectedM(void* self, Var& out) { out.SetBool(Self(self)->IsConnected()); }
void GetDisallowM(void* self, Var& out) { out.SetBool(Self(self)->GetDisallowConMgr()); }
void PutDisallowM(void* self, const Var& in) { Self(self)->SetDisallowConMgr(in.GetBool()); }
void GetProxyM(void* self, Var& out) { out.SetBool(Self(self)->GetUseConMgrProxy()); }
void PutProxyM(void* self, const Var& in) { Self(self)->SetUseConMgrProxy(in.GetBool()); }
// Without a "file" argument the name is empty. The result of PostVar is not returned to the
// script; a failure shows only in the status.
void PostM(void* self, Var& named, Var&, Var&) {
  String file = named.HasElement(u"file") ? named[u"file"].GetStringW() : String();
  Self(self)->PostVar(named[u"data"], file);
}
void ConnectToHostM(void* self, Var&, Var&, Var&) { Self(self)->Connect(); }
void DisconnectM(void* self, Var&, Var&, Var&) { Self(self)->Disconnect(WAIT_FOREVER); }

}  // namespace

// A property is a pair of entries, "-~get" and "-~put". "connected" has only the first, so scripts
// cannot set it, and the protocol has no entry at all: it comes from the "Protocol" attribute or
// from native code.
DT_NATIVE_BEGIN(CommSocketClient)
  DT_NATIVE(u"comm-SocketClient", u"~ctor", ClientCtor);
  DT_NATIVE(u"comm-SocketClient", u"~init", ClientInit);
  DT_NATIVE(u"comm-SocketClient", u"port-~get", GetPortM);
  DT_NATIVE(u"comm-SocketClient", u"port-~put", PutPortM);
  DT_NATIVE(u"comm-SocketClient", u"address-~get", GetAddressM);
  DT_NATIVE(u"comm-SocketClient", u"address-~put", PutAddressM);
  DT_NATIVE(u"comm-SocketClient", u"downloadDir-~get", GetDownloadDirM);
  DT_NATIVE(u"comm-SocketClient", u"downloadDir-~put", PutDownloadDirM);
  DT_NATIVE(u"comm-SocketClient", u"connectRetry-~get", GetRetryM);
  DT_NATIVE(u"comm-SocketClient", u"connectRetry-~put", PutRetryM);
  DT_NATIVE(u"comm-SocketClient", u"connectTimeout-~get", GetTimeoutM);
  DT_NATIVE(u"comm-SocketClient", u"connectTimeout-~put", PutTimeoutM);
  DT_NATIVE(u"comm-SocketClient", u"maintain-~get", GetMaintainM);
  DT_NATIVE(u"comm-SocketClient", u"maintain-~put", PutMaintainM);
  DT_NATIVE(u"comm-SocketClient", u"connected-~get", GetConnectedM);
  DT_NATIVE(u"comm-SocketClient", u"disallowConMgr-~get", GetDisallowM);
  DT_NATIVE(u"comm-SocketClient", u"disallowConMgr-~put", PutDisallowM);
  DT_NATIVE(u"comm-SocketClient", u"useConMgrProxy-~get", GetProxyM);
  DT_NATIVE(u"comm-SocketClient", u"useConMgrProxy-~put", PutProxyM);
  DT_NATIVE(u"comm-SocketClient", u"post", PostM);
  DT_NATIVE(u"comm-SocketClient", u"connectToHost", ConnectToHostM);
  DT_NATIVE(u"comm-SocketClient", u"disconnect", DisconnectM);
DT_NATIVE_END(CommSocketClient)
