// The HTTP client against a raw socket, in the same run: a GET of a 16 MiB
// body from a loopback server of the bench's own. The raw side sends the
// same request and reads the same response with the same 1024-byte receives.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "comm/DT_Sock_HTTPClient.h"
#include "core/DT_Status.h"

namespace {

// A server thread on the loopback interface hands out the same body for each connection, and two
// benchmarks fetch it over a new connection per iteration. Both take the port from TheServer(),
// which starts the server at first use and keeps it until exit. Each checks that the whole body
// arrived, so a cut-off transfer is reported as an error and not as a fast one.
constexpr size_t kBody = size_t(16) << 20;

// Answers every connection with one response of kBody bytes, then closes.
class Server {
public:
  Server() : m_body(kBody, 'x') {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    // The port was left at zero, so the kernel picked a free one at bind; this reads it back for
    // Port().
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 8);
    // The thread starts last because Serve() uses the listening socket and the body. Connections
    // made before it reaches accept wait in the backlog.
    m_thread = std::thread([this] { Serve(); });
  }
  // On Linux the shutdown wakes a thread blocked in accept, which then fails and lets Serve()
  // return. The join must finish before the members that Serve() reads are destroyed.
  ~Server() {
    m_stop = true;
    shutdown(m_listen, SHUT_RDWR);
    close(m_listen);
    m_thread.join();
  }
  int Port() const { return m_port; }

private:
  void Serve() {
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    while (!m_stop) {
      int fd = accept(m_listen, nullptr, nullptr);
      if (fd < 0)
        return;
      std::string request;
      char buffer[1024];
      // The request may arrive in several pieces, so reading goes on until the blank line that
      // ends the header. MSG_NOSIGNAL below turns a client that hung up into a failed send, where
      // a SIGPIPE would end the process.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
          break;
        request.append(buffer, size_t(n));
      }
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      // One send may take only part of what is left, so the position moves on by the count it
      // returns.
      for (size_t at = 0; at < m_body.size();) {
        ssize_t n = send(fd, m_body.data() + at, m_body.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
          break;
        at += size_t(n);
      }
      close(fd);
    }
  }

  std::string m_body;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

Server& TheServer() {
  static Server server;
  return server;
}

// Tells the bench when the response is complete.
class TimedClient : public HTTPSocketClient {
public:
  // Since m_done is kept under the mutex, a response that completes before this call is not
  // missed. The flag is never cleared, so a client serves one request and the benchmark makes a
  // new one each time.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_done; });
  }

protected:
  bool OnReceive(const uint8_t* bytes, int32_t count) override {
    // The base class must handle the bytes first, because the completion flag is tested right
    // after.
    HTTPSocketClient::OnReceive(bytes, count);
    if (GetFlags() & FlagComplete) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
      m_cv.notify_all();
    }
    return false;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_done = false;
};

void BM_HttpClientGet(benchmark::State& state) {
  const std::string url = "http://127.0.0.1:" + std::to_string(TheServer().Port()) + "/body";
  for (auto _ : state) {
    Ref<TimedClient> client = DT_NEW TimedClient();
    client->SetURL(String(url.c_str()));
    client->Get();
    client->Wait();
    if (client->GetResponseBody()->size() != kBody)
      state.SkipWithError("short body");
    client->Disconnect();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBody));
}
// Wall time is used because much of the work is waiting for the server thread, which this thread's
// CPU time would leave out.
BENCHMARK(BM_HttpClientGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSocketGet(benchmark::State& state) {
  const std::string request = "GET /body HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Morvane/1.0\r\n"
                              "Accept-Language: en-us\r\nConnection: keep-alive\r\n\r\n";
  for (auto _ : state) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(TheServer().Port()));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string header, body;
    char buffer[1024];
    size_t length = 0;
    bool inBody = false;
    for (;;) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      if (inBody) {
        body.append(buffer, size_t(n));
      } else {
        header.append(buffer, size_t(n));
        size_t end = header.find("\r\n\r\n");
        if (end != std::string::npos) {
          // The search text is 16 characters long, so adding 16 lands on the first digit; for this
          // server the value is 16777216. Bytes after the blank line (end + 4) came in the same
          // receive and already belong to the body.
          length = size_t(std::stoll(header.substr(header.find("Content-Length: ") + 16)));
          body.reserve(length);
          body.append(header, end + 4, std::string::npos);
          inBody = true;
        }
      }
      // Stopping at the announced length avoids waiting for the server to close the connection.
      if (inBody && body.size() >= length)
        break;
    }
    close(fd);
    if (body.size() != kBody)
      state.SkipWithError("short body");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBody));
}
BENCHMARK(BM_RawSocketGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
