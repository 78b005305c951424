// comm-SimpleSocketClient (see the header).
#include "comm/DT_Sock_SimpleClient.h"
#include "comm/DT_Sock_Limits.h"

#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "script/DT_ScriptValue.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <string>
#include <vector>

namespace net = plat::net;

namespace {
// A message goes out once the line has been quiet this long.
constexpr uint32_t kQuietMs = 250;
// The reader looks at the line at least this often while it is quiet.
constexpr uint32_t kPollMs = 500;
constexpr size_t kReceiveChunk = 1024;
constexpr size_t kDatagramMax = 65536;
// A message is bounded like a frame of the framed sockets.
constexpr uint32_t kMaxMessage = sockwire::kMaxPayload;
// While data keeps coming, the stop event is looked at after this many chunks.
constexpr int kStopCheckChunks = 64;
// The grace each thread gets to stop.
constexpr uint32_t kStopWaitMs = 5000;
}  // namespace

// One of the client's three threads: runs one loop of the client, which
// outlives it (Disconnect stops every thread before anything else goes).
class SimpleSocketClient::Loop : public Thread {
  DT_OBJECT(Loop, Thread)

public:
  using Body = void (SimpleSocketClient::*)(int stopFd);
  Loop(SimpleSocketClient* client, Body body) : m_client(client), m_body(body) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override { (m_client->*m_body)(stopEvent->GetHandle()); }

private:
  SimpleSocketClient* m_client;
  Body m_body;
};

// Hears the client's own events on the main thread, to let its engine object
// go once the client is idle.
class SimpleSocketClient::IdleWatch : public EventListener {
public:
  explicit IdleWatch(SimpleSocketClient* client) : m_client(client) {}
  void OnEvent(EventRecord&) override { m_client->LetGoWhenIdle(); }

private:
  SimpleSocketClient* m_client;
};

SimpleSocketClient::SimpleSocketClient() : m_sendEvent(DT_NEW SysEvent(false)), m_idleWatch(new IdleWatch(this)) {
  SocketsStartup();
}

SimpleSocketClient::~SimpleSocketClient() {
  SetState(StateDestroying, 0);
  Disconnect();
  m_idleWatch.reset();
  SocketsCleanup(false);
}

void SimpleSocketClient::LetGoWhenIdle() {
  if (m_held && IsIdle()) {
    m_held = false;
    ReleaseEngineObject();
  }
}

bool SimpleSocketClient::InitFromAttributes(AttributeSet* attributes, NodeId*) {
  if (!attributes)
    return true;
  m_protocol = attributes->GetString(u"Protocol", String()).EqualsNoCase(u"UDP") ? ProtocolUDP : ProtocolTCP;
  StoreAddress(StringA(attributes->GetString(u"Address", GetAddress())));
  StorePort(attributes->GetInt32(u"Port", GetPort()));
  return true;
}

bool SimpleSocketClient::OnReceive(const uint8_t*, int32_t) { return true; }

void SimpleSocketClient::SetState(int32_t set, int32_t clear) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_state = (m_state | set) & ~clear;
}

bool SimpleSocketClient::IsConnected() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return (m_state & StateConnected) != 0;
}

bool SimpleSocketClient::IsIdle() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return (m_state & (StateConnected | StateConnecting)) == 0;
}

bool SimpleSocketClient::CheckIdle() {
  if (IsIdle())
    return true;
  DT_SET_ERROR(DT_ERR_SOCK_BAD_STATE);
  return false;
}

bool SimpleSocketClient::SetPort(int32_t port) {
  if (!CheckIdle())
    return false;
  StorePort(port);
  return true;
}

bool SimpleSocketClient::SetAddress(const String& address) {
  if (!CheckIdle())
    return false;
  StoreAddress(StringA(address));
  return true;
}

void SimpleSocketClient::StorePort(int32_t port) {
  std::lock_guard<std::mutex> lock(m_peerMutex);
  m_port = port;
}

void SimpleSocketClient::StoreAddress(const StringA& address) {
  std::lock_guard<std::mutex> lock(m_peerMutex);
  m_address = address;
}

int32_t SimpleSocketClient::GetPort() const {
  std::lock_guard<std::mutex> lock(m_peerMutex);
  return m_port;
}

String SimpleSocketClient::GetAddress() const {
  std::lock_guard<std::mutex> lock(m_peerMutex);
  return String(m_address.GetChars(), m_address.Length());
}

bool SimpleSocketClient::SetProtocol(const String& protocol) {
  if (!CheckIdle())
    return false;
  m_protocol = protocol.EqualsNoCase(u"UDP") ? ProtocolUDP : ProtocolTCP;
  return true;
}

String SimpleSocketClient::GetLastError() {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  return m_lastError;
}

void SimpleSocketClient::FireError(const char16_t* action, int32_t code, bool keep) {
  Var args;
  MakeSocketErrorArgs(args, action, code);
  if (keep) {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = args.GetElementString(u"ErrorText", u"");
    SetState(StateErrorKept, 0);
  }
  FireEvent(u"Error", args);
}

void SimpleSocketClient::Connect() {
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_state & (StateConnected | StateConnecting))
      return;
  }
  Disconnect();
  {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = String();
  }
  SetState(StateConnecting, StateErrorKept);
  m_connectThread = DT_NEW Loop(this, &SimpleSocketClient::ConnectLoop);
  if (!m_connectThread->Start()) {
    m_connectThread = nullptr;
    SetState(0, StateConnecting);
    return;
  }
  if (!m_held) {
    AddListener(m_idleWatch.get(), String(), false);
    HoldEngineObject();
    m_held = true;
  }
}

void SimpleSocketClient::Disconnect() {
  // The connect thread first: it is the one that starts the other two.
  for (Ref<Loop>* thread : {&m_connectThread, &m_readThread, &m_writeThread}) {
    if (*thread)
      (*thread)->Stop(kStopWaitMs);
    *thread = nullptr;
  }
  const int fd = m_socket.exchange(-1);
  if (fd != -1)
    net::Close(fd);
  {
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    m_received.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    for (Message& message : m_send)
      Unqueued(message);
    m_send.clear();
    m_sendEvent->Reset();
  }
  SetState(0, StateConnected | StateConnecting);
  if (fd != -1) {
    OnDisconnect();
    // Its delivery lets the engine object go.
    FireEventNoArgs(u"Disconnected");
  } else if (IsMainThread()) {
    LetGoWhenIdle();
  }
}

bool SimpleSocketClient::Write(const StringA& bytes, const StringA& address, int32_t port) {
  return WriteBytes(bytes.GetChars(), size_t(bytes.Length()), address, port);
}

bool SimpleSocketClient::WriteBytes(const void* bytes, size_t count, const StringA& address, int32_t port) {
  if (!IsConnected())
    DT_FAIL(false, DT_ERR_SOCK_BAD_STATE);
  if (count > size_t(INT32_MAX))
    DT_FAIL(false, DT_ERR_FILE_TOO_BIG, {u"file", String(u"(message)")}, {u"len", double(count)},
            {u"max", double(INT32_MAX)});
  Message message;
  message.bytes = DT_NEW Buffer(0);
  if (count)
    message.bytes->Write(0, bytes, int32_t(count));
  message.address = address;
  message.port = port;
  message.cost = int64_t(count) + socklimits::kQueuedItemCost;
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (!socklimits::TakeQueued(m_sendQueued, message.cost, u"a raw socket"))
    return false;
  m_sendQueued += message.cost;
  m_send.push_back(std::move(message));
  m_sendEvent->Set();
  return true;
}

bool SimpleSocketClient::Receive(bool asText, Var& out) {
  Message message;
  {
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    if (m_received.empty())
      return false;
    message = std::move(m_received.front());
    m_received.pop_front();
  }
  out.Clear();
  if (m_protocol == ProtocolUDP) {
    // An object with named members (a plain array would reach the script
    // by position only).
    out.Coerce(VarTypeJSObj);
    out[u"address"].SetStringA(message.address);
    out[u"port"].SetInt32(message.port);
  }
  Var& data = m_protocol == ProtocolUDP ? out[u"data"] : out;
  const uint8_t* bytes = message.bytes->GetData();
  const int32_t count = message.bytes->GetUsedSize();
  if (asText)
    data.SetStringA(StringA::FromBytes(reinterpret_cast<const char*>(bytes), count));
  else
    SetScriptByteArray(data, message.bytes);
  return true;
}

// --- The threads ---------------------------------------------------------------------

void SimpleSocketClient::ConnectLoop(int stopFd) {
  Status::ClearError(true);
  FireEventNoArgs(u"InitiateConnect");
  const char16_t* action = u"create socket";
  int fd = m_protocol == ProtocolUDP ? net::OpenUdp() : net::OpenTcp();
  bool ok = fd >= 0;
  if (ok && m_protocol == ProtocolTCP) {
    net::Address to;
    action = u"lookup host address";
    ok = ResolveSocketAddress(GetAddress(), GetPort(), &to);
    if (ok) {
      action = u"connect to host";
      net::Ready ready = net::Connect(fd, to, stopFd, m_connectTimeoutMs);
      if (ready == net::Ready::Stop) {
        net::Close(fd);
        SetState(0, StateConnecting);
        return;
      }
      ok = ready == net::Ready::Yes;
    }
  }
  if (!ok) {
    const int error = net::LastError();
    net::Close(fd);
    SetState(0, StateConnecting);
    FireError(action, error, true);
    return;
  }
  m_socket = fd;
  SetState(StateConnected, StateConnecting);
  OnConnected();
  // "Connected" is queued before the reader starts: what the peer sends at
  // once never reaches the application ahead of the connection.
  FireEventNoArgs(u"Connected");
  m_readThread = DT_NEW Loop(this, &SimpleSocketClient::ReadLoop);
  m_writeThread = DT_NEW Loop(this, &SimpleSocketClient::WriteLoop);
  m_readThread->Start();
  m_writeThread->Start();
}

void SimpleSocketClient::Deliver(Ref<Buffer>& message, uint32_t ip, uint16_t port) {
  Message queued;
  queued.bytes = message;
  if (m_protocol == ProtocolUDP) {
    queued.address = FormatSocketAddress(ip).ToUtf8();
    queued.port = port;
  }
  {
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    m_received.push_back(std::move(queued));
  }
  message = DT_NEW Buffer(0);
  OnReceiveComplete();
  FireEventNoArgs(u"DataReceived");
}

void SimpleSocketClient::ReadLoop(int stopFd) {
  Status::ClearError(true);
  const int fd = m_socket.load();
  const bool udp = m_protocol == ProtocolUDP;
  Ref<Buffer> message = DT_NEW Buffer(0);
  int64_t gathered = 0;
  uint32_t last = 0;
  // A datagram is read whole (the largest IPv4 datagram fits).
  std::vector<uint8_t> chunk(udp ? kDatagramMax : kReceiveChunk);
  net::Address from;
  // Right after data the socket is read again at once; the stop event is
  // still looked at every kStopCheckChunks chunks of a steady stream.
  bool streaming = false;
  int sinceStopCheck = 0;
  while (IsConnected()) {
    if (!streaming || ++sinceStopCheck >= kStopCheckChunks) {
      sinceStopCheck = 0;
      // Wait for bytes, at most until the message in hand falls quiet.
      uint32_t wait = kPollMs;
      if (streaming) {
        wait = 0;
      } else if (gathered > 0) {
        const uint32_t quiet = plat::TickElapsed(last, plat::TickCount());
        wait = quiet >= kQuietMs ? 0 : kQuietMs - quiet;
      }
      const net::Ready ready = net::WaitSocket(fd, true, false, stopFd, -1, wait);
      if (ready == net::Ready::Stop)
        return;
      if (ready == net::Ready::Timeout)
        OnQuiet();
    }
    streaming = false;
    long n = udp ? net::ReceiveFrom(fd, chunk.data(), chunk.size(), &from)
                 : net::Receive(fd, chunk.data(), chunk.size());
    if (n < 0) {
      const int error = net::LastError();
      if (error == net::kWsaEwouldblock) {
        if (gathered > 0 && plat::TickElapsed(last, plat::TickCount()) >= kQuietMs) {
          Deliver(message, from.ip, from.port);
          gathered = 0;
        }
        continue;
      }
      // The connection is marked gone before the error is announced: its
      // handler, on the main thread, may run before this thread goes on.
      MarkDisconnected();
      if (error != net::kWsaEnotsock)
        FireError(u"recv", error, true);
      return;
    }
    if (n > 0 && udp) {
      // Each datagram is a message of its own, with its sender.
      if (OnReceive(chunk.data(), int32_t(n)))
        message->Write(0, chunk.data(), int32_t(n));
      Deliver(message, from.ip, from.port);
      streaming = true;
      continue;
    }
    if (n > 0) {
      if (OnReceive(chunk.data(), int32_t(n))) {
        // A message is bounded like a frame: past the bound the connection
        // ends, and what was gathered goes.
        if (int64_t(message->GetUsedSize()) + n > int64_t(kMaxMessage)) {
          String action;
          action.Format(u"receive a message larger than %u bytes", unsigned(kMaxMessage));
          message = nullptr;
          MarkDisconnected();
          FireError(action.GetWChars(), kSocketMessageTooBig, true);
          return;
        }
        message->Write(message->GetUsedSize(), chunk.data(), int32_t(n));
      }
      gathered += n;
      last = plat::TickCount();
      streaming = true;
      continue;
    }
    // The peer closed (TCP): the connection is marked gone before the last
    // message is announced, so its handler already reads connected false.
    if (!udp)
      MarkDisconnected();
    Deliver(message, from.ip, from.port);
    gathered = 0;
    if (!udp)
      return;
  }
}

// Sends the message with as many sends as the socket needs, in order,
// waiting while it is full. False when the connection is gone.
bool SimpleSocketClient::SendWhole(int fd, const Message& message, int stopFd) {
  const uint8_t* bytes = message.bytes->GetData();
  const size_t size = size_t(message.bytes->GetUsedSize());
  if (m_protocol == ProtocolUDP) {
    net::Address to;
    if (!ResolveSocketAddress(String(message.address.GetChars(), message.address.Length()), message.port, &to)) {
      String action;
      action.Format(u"unknown address: %s", String(message.address.GetChars(), message.address.Length()).GetWChars());
      FireError(action.GetWChars(), -1, false);
      return true;
    }
    if (net::SendTo(fd, bytes, size, to) < 0)
      FireError(u"sending data", net::LastError(), false);
    return true;
  }
  size_t sent = 0;
  while (sent < size) {
    long n = net::Send(fd, bytes + sent, size - sent);
    if (n > 0) {
      sent += size_t(n);
      m_lastSend = plat::TickCount();
      continue;
    }
    if (n < 0 && net::LastError() == net::kWsaEwouldblock) {
      if (net::WaitSocket(fd, false, true, stopFd, -1, plat::Infinite) != net::Ready::Yes)
        return false;
      continue;
    }
    if (n < 0) {
      // Gone before the error is announced, as on the reading side.
      const int error = net::LastError();
      MarkDisconnected();
      FireError(u"sending data", error, false);
    }
    return false;
  }
  return true;
}

void SimpleSocketClient::WriteLoop(int stopFd) {
  Status::ClearError(true);
  const int fd = m_socket.load();
  while (IsConnected()) {
    if (net::WaitSocket(-1, false, false, stopFd, m_sendEvent->GetHandle(), plat::Infinite) == net::Ready::Stop)
      return;
    Message message;
    {
      std::lock_guard<std::mutex> lock(m_sendMutex);
      if (m_send.empty()) {
        m_sendEvent->Reset();
        continue;
      }
      message = std::move(m_send.front());
      m_send.pop_front();
    }
    const bool sent = message.bytes->GetUsedSize() == 0 || SendWhole(fd, message, stopFd);
    {
      std::lock_guard<std::mutex> lock(m_sendMutex);
      Unqueued(message);
    }
    if (!sent) {
      MarkDisconnected();
      return;
    }
  }
}

void SimpleSocketClient::Unqueued(Message& message) {
  socklimits::ReturnQueued(message.cost);
  m_sendQueued -= message.cost;
  message.cost = 0;
}

// --- Script members ------------------------------------------------------------------

namespace {

SimpleSocketClient* Self(void* self) { return static_cast<SimpleSocketClient*>(static_cast<Object*>(self)); }

// Whether an optional argument holds a value.
bool HasValue(Var& named, const char16_t* name) {
  return named.HasElement(name) && named[name].GetType() > VarTypeNull;
}

Object* SimpleCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW SimpleSocketClient(); }
bool SimpleInit(void* self, AttributeSet* attributes, NodeId* node) {
  return Self(self)->InitFromAttributes(attributes, node);
}
void GetPortM(void* self, Var& out) { out.SetInt32(Self(self)->GetPort()); }
void PutPortM(void* self, const Var& in) {
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetPort(v);
}
void GetAddressM(void* self, Var& out) { out.SetStringW(Self(self)->GetAddress()); }
void PutAddressM(void* self, const Var& in) { Self(self)->SetAddress(in.GetStringW()); }
void GetProtocolM(void* self, Var& out) {
  out.SetStringW(Self(self)->GetProtocol() == SimpleSocketClient::ProtocolUDP ? u"UDP" : u"TCP");
}
void PutProtocolM(void* self, const Var& in) { Self(self)->SetProtocol(in.GetStringW()); }
void GetConnectedM(void* self, Var& out) { out.SetBool(Self(self)->IsConnected()); }
void GetLastErrorM(void* self, Var& out) {
  String text = Self(self)->GetLastError();
  if (!text.IsEmpty())
    out.SetStringW(text);
}
void ConnectToHostM(void* self, Var& named, Var&, Var&) {
  SimpleSocketClient* c = Self(self);
  if (c->IsConnected())
    DT_FAIL(, DT_ERR_SOCK_BAD_STATE);
  // While connecting the arguments are only stored (Connect then does nothing).
  int32_t port = c->GetPort();
  if (HasValue(named, u"port") && !ScriptInt32(named[u"port"], port))
    return;
  if (HasValue(named, u"address"))
    c->StoreAddress(named[u"address"].GetStringA());
  c->StorePort(port);
  c->Connect();
}
void DisconnectM(void* self, Var&, Var&, Var&) { Self(self)->Disconnect(); }
StringA AddressArg(Var& named) { return HasValue(named, u"address") ? named[u"address"].GetStringA() : StringA(); }
// False when a port is given that does not convert.
bool PortArg(Var& named, int32_t& port) {
  port = 0;
  return !HasValue(named, u"port") || ScriptInt32(named[u"port"], port);
}
void SendTextM(void* self, Var& named, Var&, Var&) {
  int32_t port = 0;
  if (PortArg(named, port))
    Self(self)->Write(WireText(named[u"textData"]), AddressArg(named), port);
}
void SendBinaryM(void* self, Var& named, Var&, Var&) {
  SimpleSocketClient* c = Self(self);
  if (!c->IsConnected())
    DT_FAIL(, DT_ERR_SOCK_BAD_STATE);
  Var& data = named[u"binaryData"];
  Ref<VarArray> array = data.AsArray();
  if (!array)
    DT_FAIL(, DT_ERR_INVALID_ARG);
  // Every element converts, or nothing goes out.
  std::string bytes;
  for (int32_t i = 0; i < array->GetValueCount(); ++i) {
    int32_t value = 0;
    if (!ScriptInt32(array->GetValue(i), value))
      return;
    bytes.push_back(char(value & 0xFF));
  }
  int32_t port = 0;
  if (PortArg(named, port))
    c->WriteBytes(bytes.data(), bytes.size(), AddressArg(named), port);
}
void ReceiveTextM(void* self, Var&, Var&, Var& result) { Self(self)->Receive(true, result); }
void ReceiveBinaryM(void* self, Var&, Var&, Var& result) { Self(self)->Receive(false, result); }

}  // namespace

DT_NATIVE_BEGIN(CommSimpleSocketClient)
  DT_NATIVE(u"comm-SimpleSocketClient", u"~ctor", SimpleCtor);
  DT_NATIVE(u"comm-SimpleSocketClient", u"~init", SimpleInit);
  DT_NATIVE(u"comm-SimpleSocketClient", u"port-~get", GetPortM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"port-~put", PutPortM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"address-~get", GetAddressM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"address-~put", PutAddressM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"protocol-~get", GetProtocolM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"protocol-~put", PutProtocolM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"connected-~get", GetConnectedM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"lastError-~get", GetLastErrorM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"connectToHost", ConnectToHostM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"disconnect", DisconnectM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"sendText", SendTextM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"sendBinary", SendBinaryM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"receiveText", ReceiveTextM);
  DT_NATIVE(u"comm-SimpleSocketClient", u"receiveBinary", ReceiveBinaryM);
DT_NATIVE_END(CommSimpleSocketClient)
