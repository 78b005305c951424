// The debugger link's UDP transport: a comm-SocketClient (reliable UDP) to
// the debugger's address, installed into the host while static objects are
// initialised.
#include "comm/DT_Sock_Client.h"
#include "core/DT_Status.h"
#include "host/DT_DebugHandler.h"

namespace {

class SocketDebugLink : public DebugSocket {
  DT_OBJECT(SocketDebugLink, DebugSocket)

public:
  ~SocketDebugLink() override { Close(); }

  bool Connect(const String& address, int32_t port, EventListener* listener) override {
    Status::ClearError();
    m_client = Ref<SocketClient>(DT_NEW SocketClient());
    m_listener = listener;
    m_client->SetProtocol(SocketClient::ProtocolUDP);
    m_client->AddListener(listener, u"", true);
    m_client->SetPort(port);
    m_client->SetAddress(address);
    m_client->SetConnectTimeout(0xFFFFFFFFu);
    m_client->SetConnectRetry(-1);
    m_client->Connect();
    return Status::IsOK();
  }

  bool Post(const Var& batch) override { return m_client && m_client->PostVar(batch, String()); }

  bool IsConnected() override { return m_client && m_client->IsConnected(); }

  void Close() override {
    Ref<SocketClient> client = m_client;
    m_client = nullptr;
    if (!client) return;
    client->RemoveListener(m_listener, u"");
    client->Disconnect(1000);
  }

private:
  Ref<SocketClient> m_client;
  EventListener* m_listener = nullptr;
};

Ref<DebugSocket> MakeSocketDebugLink() { return Ref<DebugSocket>(DT_NEW SocketDebugLink()); }

struct Installer {
  Installer() { SetDebugSocketFactory(MakeSocketDebugLink); }
} g_installer;

}  // namespace
