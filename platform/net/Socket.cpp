// BSD sockets with Windows Sockets error numbers. The errno table is the one
// place an errno becomes a socket error number; everything here reports
// through it.
#include "platform/net/Socket.h"
#include "platform/kernel/Kernel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::net {

namespace {

// Wraps non-blocking IPv4 sockets so that failures come back as Windows Sockets numbers. Most
// calls pass errno through Fail, which translates it with WsaFromErrno and stores it in this
// per-thread variable for LastError. Addresses stay in host byte order outside and are swapped
// only at the system calls. Waiting is done in WaitSocket, which Connect uses to finish a pending
// connection; the transfer calls return at once and leave waiting to the caller.
thread_local int t_lastError = 0;

struct ErrnoRow {
  int error;
  int wsa;
};
// errno -> Windows Sockets number. The socket errors share their numbers with
// the Berkeley names they came from (WSABASEERR + the BSD number).
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, 10004},         {EBADF, 10009},         {EACCES, 10013},       {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},        {ENFILE, 10024},       {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},   {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},      {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},
    {ENETRESET, 10052},     {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},
    {EISCONN, 10056},       {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},  {ELOOP, 10062},        {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},    {EUSERS, 10068},
    {EDQUOT, 10069},        {ESTALE, 10070},        {EREMOTE, 10071},      {EPIPE, 10058},
};

// Errors of a failed call, kept for the thread and answered.
int Fail(int error) {
  t_lastError = WsaFromErrno(error);
  return t_lastError;
}

sockaddr_in ToSockaddr(const Address& a) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(a.port);
  sa.sin_addr.s_addr = htonl(a.ip);
  return sa;
}

Address FromSockaddr(const sockaddr_in& sa) {
  Address a;
  a.ip = ntohl(sa.sin_addr.s_addr);
  a.port = ntohs(sa.sin_port);
  return a;
}

// Both flags are set as the socket is created, leaving no moment in which another thread could
// fork and exec with the descriptor still inheritable.
int OpenSocket(int type) {
  int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    Fail(errno);
  return fd;
}

}  // namespace

// ECONNREFUSED gives 10061 from the table. An errno without a row keeps its value with bit 29 set,
// so ENOENT (2) becomes 0x20000002 and cannot be mistaken for a socket number. On Linux EAGAIN
// equals EWOULDBLOCK and so gives 10035.
int WsaFromErrno(int error) {
  if (error == 0)
    return 0;
  for (const ErrnoRow& row : kErrnoTable)
    if (row.error == error)
      return row.wsa;
  return error | 0x20000000;
}

int LastError() { return t_lastError; }
void SetLastError(int wsaError) { t_lastError = wsaError; }

void FormatIPv4(uint32_t ip, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

bool ParseDottedIPv4(const char* text, uint32_t* ip) {
  in_addr a;
  // inet_pton wants all four decimal parts, so a short form such as "10.1" is refused. On refusal
  // the output is left untouched and no last error is set.
  if (!text || inet_pton(AF_INET, text, &a) != 1)
    return false;
  *ip = ntohl(a.s_addr);
  return true;
}

bool LookupIPv4(const char* host, uint32_t* ip) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host, nullptr, &hints, &result);
  if (rc != 0 || !result) {
    // EAI_SYSTEM is the one result whose reason lies in errno; the others are resolver codes and
    // are mapped directly, with a temporary failure becoming 11002.
    if (rc == EAI_SYSTEM)
      Fail(errno);
    else
      t_lastError = rc == EAI_AGAIN ? 11002 : rc == EAI_FAIL ? kWsaNoRecovery : kWsaHostNotFound;
    return false;
  }
  *ip = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(result);
  return true;
}

bool LocalHostName(char* out, size_t size) {
  if (size == 0 || gethostname(out, size) != 0)
    return false;
  // A name cut to fit the buffer may come back without its terminator, so the last byte is forced
  // to zero.
  out[size - 1] = 0;
  return true;
}

int OpenTcp() { return OpenSocket(SOCK_STREAM); }

int OpenUdp() {
  int fd = OpenSocket(SOCK_DGRAM);
  if (fd < 0)
    return fd;
  // Binding to ip 0 and port 0 makes the kernel choose the port now, so LocalAddress can report it
  // before anything is sent.
  if (!Bind(fd, Address{})) {
    int keep = t_lastError;
    close(fd);
    t_lastError = keep;
    return kInvalidSocket;
  }
  return fd;
}

void Close(int fd) {
  if (fd >= 0)
    close(fd);
}

bool SetNonBlocking(int fd) {
  // The present flags are read first because F_SETFL replaces the whole set.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool SetReuseAddress(int fd) {
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool SetNoDelay(int fd) {
  int on = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

Ready Connect(int fd, const Address& to, int stopFd, uint32_t ms) {
  sockaddr_in sa = ToSockaddr(to);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
    return Ready::Yes;
  // After EINTR the connection goes on in the background just as with EINPROGRESS, so both wait
  // for it; calling connect again would not restart it.
  if (errno != EINPROGRESS && errno != EINTR) {
    Fail(errno);
    return Ready::Failed;
  }
  Ready ready = WaitSocket(fd, false, true, stopFd, -1, ms);
  if (ready == Ready::Timeout) {
    t_lastError = kWsaEtimedout;
    return Ready::Failed;
  }
  // Stop is passed on as it is, and for Failed the wait has already stored the error.
  if (ready != Ready::Yes)
    return ready;
  // A socket also turns writable when its connection fails, so only SO_ERROR tells success from
  // refusal. Reading it clears it, hence the value is kept and passed to Fail.
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  if (error != 0) {
    Fail(error);
    return Ready::Failed;
  }
  return Ready::Yes;
}

bool Bind(int fd, const Address& at) {
  sockaddr_in sa = ToSockaddr(at);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool Listen(int fd) {
  if (listen(fd, SOMAXCONN) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

int Accept(int fd, Address* peer) {
  sockaddr_in sa;
  socklen_t length = sizeof sa;
  int accepted;
  do {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // requested here.
    accepted = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) {
    Fail(errno);
    return kInvalidSocket;
  }
  if (peer)
    *peer = FromSockaddr(sa);
  return accepted;
}

int DescriptorLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 0;
  // Capped at 1 << 30 so that a huge limit still fits an int; a usual 1024 passes unchanged.
  return limit.rlim_cur > rlim_t(1) << 30 ? 1 << 30 : int(limit.rlim_cur);
}

int OpenSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// The spare must be closed before accepting, since its slot is what accept4 needs when the process
// is at its limit. The listener must be non-blocking, or an empty queue would block here. If
// reopening fails, *spare is left at -1 and the next call skips the close. The last error is not
// set.
bool RefuseWaiting(int fd, int* spare) {
  if (*spare >= 0)
    close(*spare);
  *spare = -1;
  int accepted;
  do {
    accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  if (accepted >= 0)
    close(accepted);
  *spare = OpenSpare();
  return accepted >= 0;
}

bool LocalAddress(int fd, Address* out) {
  sockaddr_in sa;
  socklen_t length = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    Fail(errno);
    return false;
  }
  *out = FromSockaddr(sa);
  return true;
}

long Receive(int fd, void* data, size_t size) {
  ssize_t n;
  do {
    n = recv(fd, data, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    Fail(errno);
  return long(n);
}

long Send(int fd, const void* data, size_t size, bool more) {
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, reported as 10058, instead of
    // a SIGPIPE that would end the process by default.
    n = send(fd, data, size, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    Fail(errno);
  return long(n);
}

// Each call takes one datagram: bytes beyond size are lost, and 0 means an empty datagram rather
// than a closed peer.
long ReceiveFrom(int fd, void* data, size_t size, Address* from) {
  sockaddr_in sa;
  socklen_t length = sizeof sa;
  ssize_t n;
  do {
    n = recvfrom(fd, data, size, 0, reinterpret_cast<sockaddr*>(&sa), &length);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail(errno);
    return -1;
  }
  if (from)
    *from = FromSockaddr(sa);
  return long(n);
}

long SendTo(int fd, const void* data, size_t size, const Address& to) {
  sockaddr_in sa = ToSockaddr(to);
  ssize_t n;
  do {
    n = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    Fail(errno);
  return long(n);
}

Ready WaitSocket(int fd, bool read, bool write, int stopFd, int extraFd, uint32_t ms, bool* socketReady) {
  return WaitSocket(fd, read, write, stopFd, &extraFd, 1, ms, socketReady);
}

// Slot 0 is always the socket, then come the stop descriptor and the extras that are not -1.
// Extras past the fourth are ignored. Errors and hang-ups count as ready even though they are not
// asked for, because poll reports them regardless.
Ready WaitSocket(int fd, bool read, bool write, int stopFd, const int* extraFds, size_t extraCount, uint32_t ms,
                 bool* socketReady) {
  constexpr size_t kMaxExtra = 4;
  pollfd fds[2 + kMaxExtra];
  nfds_t count = 0;
  // A negative fd can stay in its slot: poll skips it and reports no events, so the indexes that
  // follow still hold.
  fds[count++] = pollfd{fd, short((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
  const nfds_t stopAt = stopFd >= 0 ? count : nfds_t(-1);
  if (stopFd >= 0)
    fds[count++] = pollfd{stopFd, POLLIN, 0};
  for (size_t i = 0; i < extraCount && i < kMaxExtra; ++i)
    if (extraFds[i] >= 0)
      fds[count++] = pollfd{extraFds[i], POLLIN, 0};
  // Taken once, outside the loop, so that signals cannot stretch the wait: with ms 500 and an
  // interruption after 120, the next poll gets 380. With ms 0 the descriptors are still polled
  // once.
  const uint32_t start = TickCount();
  for (;;) {
    int timeout = -1;
    if (ms != Infinite) {
      uint32_t spent = TickElapsed(start, TickCount());
      timeout = spent >= ms ? 0 : int(ms - spent);
    }
    int rc = poll(fds, count, timeout);
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc < 0) {
      Fail(errno);
      return Ready::Failed;
    }
    // Filled in before the timeout and stop answers, so a caller told to stop still learns whether
    // the socket was ready. On Failed it is not written.
    if (socketReady)
      *socketReady = fd >= 0 && fds[0].revents != 0;
    if (rc == 0)
      return Ready::Timeout;
    // Stop is tested first and wins when the socket is ready too, so steady traffic cannot delay a
    // shutdown.
    if (stopAt != nfds_t(-1) && fds[stopAt].revents)
      return Ready::Stop;
    return Ready::Yes;
  }
}

}  // namespace plat::net
