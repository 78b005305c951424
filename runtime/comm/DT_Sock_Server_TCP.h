// The TCP transport of comm-SocketServer: one listen thread per port. Each
// accepted connection gets the handshake at once and becomes a new
// comm-SocketClient that adopts the socket; the transport listens to the
// client's events (deferred, so on the main thread), raises them again from
// the server and frees the client's table entry at its "Disconnected".
//
// Listen entries go starting (0) -> listening (1), or failed (2) when the
// listening socket cannot be made; a later start on a port whose entry
// failed replaces it. A listener survives every accept error: a connection
// gone before it was taken is skipped, other failures are tried again after a
// short pause, and when the process has no descriptor left the waiting client
// is taken off the queue with a spare descriptor and closed. Clients past the
// limits of DT_Sock_Limits (connections, unfinished frames) are closed as
// soon as they are accepted. The first refusal or failure of a burst is
// reported as "ConnectError"; the burst ends with the next connection served.
// The tables
// are guarded by the transport's mutex; listen threads are stopped and
// joined with it released.
#pragma once

#include "comm/DT_Sock_Server.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class SocketServer_TCP : public SocketServerTransport, public EventListener {
  DT_OBJECT(SocketServer_TCP, SocketServerTransport)

public:
  SocketServer_TCP();
  ~SocketServer_TCP() override;

  void Stop(uint32_t timeoutMs) override;
  void Listen(int32_t port, uint32_t bindIp, bool createClients) override;
  void SetOwner(SocketServer* owner) override;
  void OnEvent(EventRecord& record) override;

  // The number of table entries, used or free (for tests).
  int32_t GetAcceptedEntryCount();

private:
  class ListenThread;
  struct ListenEntry {
    int32_t port = 0;
    uint32_t bindIp = 0;
    std::atomic<int> socket{-1};
    Ref<ListenThread> thread;
    std::atomic<int32_t> state{0};
    bool createClients = true;
  };
  struct AcceptedClient {
    int32_t port = 0;
    String address;
    Ref<SocketClient> client;
  };

  void ListenLoop(ListenEntry* entry, int stopFd);
  bool CreateListenSocket(ListenEntry* entry);
  // False when the connection could not be started (it is closed).
  bool AddClient(const String& address, int32_t port, int socket);
  void ReportRefusal(bool* reported, const char16_t* action, int32_t code);
  void RemoveClient(SocketClient* client);
  void StopListen(std::unique_ptr<ListenEntry> entry, uint32_t timeoutMs);
  void Fire(const char16_t* name, Var& args);

  std::recursive_mutex m_mutex;
  SocketServer* m_owner = nullptr;
  std::vector<std::unique_ptr<ListenEntry>> m_listens;
  std::vector<AcceptedClient> m_accepted;
};
