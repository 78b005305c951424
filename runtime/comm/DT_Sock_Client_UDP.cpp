// The UDP transport of comm-SocketClient (see the header).
#include "comm/DT_Sock_Client_UDP.h"

#include "comm/DT_Sock_Server.h"
#include "comm/DT_Sock_Server_UDP.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

namespace {
// The largest packet the reliable-UDP library sends (its default bound).
constexpr size_t kMaxUdpPacket = size_t(32) << 20;
}  // namespace

SocketClient_UDP::~SocketClient_UDP() { m_server = nullptr; }

void SocketClient_UDP::SetOwner(SocketClient* owner) {
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  m_owner = owner;
}

void SocketClient_UDP::Fire(const char16_t* name, Var& args) {
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  if (m_owner)
    m_owner->FireSocketEvent(String(name), args);
}

void SocketClient_UDP::Attach(SocketServer_UDP* server, int32_t peerIndex) {
  m_server = server;
  m_peerIndex = peerIndex;
}

void SocketClient_UDP::Detach() {
  m_peerIndex = -1;
  m_server = nullptr;
}

void SocketClient_UDP::Connect(const ConnectionSettings& settings) {
  if (m_state.load() == StateConnected)
    Disconnect(WAIT_FOREVER);
  SetOwner(settings.owner);
  Var none;
  Fire(u"InitiateConnect", none);
  m_state = StateConnecting;
  Ref<SocketServer> global = GetGlobalUdpServer(true);
  Ref<SocketServerTransport> transport = global->GetTransport();
  Ref<SocketServer_UDP> server;
  if (!transport.CastTo(server))
    return;
  // The server connects a new peer and sets the state to connected; when it
  // cannot, the shared server's "ConnectError" has no listener and the client
  // stays connecting.
  server->AddPeer(settings.owner, nullptr, -1);
}

void SocketClient_UDP::Disconnect(uint32_t) {
  if (m_state.load() == StateDisconnecting)
    return;
  m_state = StateDisconnecting;
  Ref<SocketServer_UDP> server = m_server;
  SocketClient* owner;
  {
    std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
    owner = m_owner;
  }
  if (server && owner && !owner->IsClosing())
    server->RemoveClient(owner);
  m_state = StateIdle;
}

bool SocketClient_UDP::Post(Ref<Buffer> frame, const String&) {
  Ref<SocketServer_UDP> server = m_server;
  if (m_state.load() != StateConnected || !server) {
    DT_SET_ERROR(DT_ERR_SOCK_NO_SOCKET);
    return false;
  }
  // The packet is the marker in the last 4 free bytes, then the value.
  uint8_t* packet = frame->GetData() + sockwire::kFrameRoom - 4;
  sockwire::EncodeUdpMarker(packet);
  const size_t size = size_t(frame->GetUsedSize() - sockwire::kFrameRoom + 4);
  // The library takes packets up to its own bound: a larger value would
  // vanish while the post reports success.
  if (size > kMaxUdpPacket) {
    String action;
    action.Format(u"post a value of %s bytes over UDP (at most %u)",
                  String(std::to_string(size - 4).c_str()).GetWChars(), unsigned(kMaxUdpPacket - 4));
    DT_FAIL(false, DT_ERR_SOCKET, {u"code", kSocketMessageTooBig}, {u"txt", WSAErrorName(kSocketMessageTooBig)},
            {u"action", action});
  }
  Status::ClearError();
  if (!server->SendToPeer(m_peerIndex, packet, size)) {
    // Refused by the bound on queued bytes (the status says so), or no peer.
    if (Status::IsOK())
      DT_SET_ERROR(DT_ERR_SOCK_NO_SOCKET);
    return false;
  }
  return true;
}

void SocketClient_UDP::OnConnected(const String& address, int32_t port) {
  Var args;
  args[u"ClientAddress"].SetStringW(address);
  args[u"ClientPort"].SetInt32(port);
  Fire(u"Connected", args);
}

void SocketClient_UDP::OnData(Var& value, const Ref<socklimits::DeliveryBacklog>& backlog, int64_t bytes) {
  static const String kDataReceived(u"DataReceived"), kData(u"Data");
  Ref<socklimits::DeliveryArgs> event = DT_NEW socklimits::DeliveryArgs(backlog, bytes);
  event->m_args.GetArray()->Append(kData).Swap(value);
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  if (m_owner)
    m_owner->FireDelivery(kDataReceived, std::move(event));
}

void SocketClient_UDP::OnDisconnected() {
  Var none;
  Fire(u"Disconnected", none);
}
