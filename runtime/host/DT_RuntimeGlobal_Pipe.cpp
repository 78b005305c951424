// callNamedPipe: one request-and-reply transaction with a local named pipe.
// Named pipes are Unix-domain stream sockets in the user's private runtime
// folder of shared objects (platform/kernel/Shared.h: $XDG_RUNTIME_DIR/morvane,
// else under the user's state folder; 0700 and ours, checked with lstat),
// as pipe-<name>: the request bytes are
// written, the writing side is closed, and the reply is read until the server
// closes or the buffer is full. The server must run as this user (checked on
// the connected socket), and the time-out bounds the whole exchange, not only
// the connect (a time-out of 0 does not wait for a busy pipe, and the exchange
// then gets kExchangeMs). Only the local machine (".") is served; a pipe name
// that would leave the folder is refused. Every failure returns nothing and
// records nothing.
#include <cerrno>
#include <cstring>
#include <string>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/DT_RuntimeGlobal.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Shared.h"
#include "system/DT_Path.h"

namespace {

constexpr size_t kReplyBuffer = 10240;
// The bound of an exchange whose caller gave no time-out.
constexpr uint32_t kExchangeMs = 5000;

// The socket path of the pipe, or empty when the name does not stay inside
// the runtime folder or the folder is not private.
std::string PipePath(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return std::string();
  std::string dir;
  if (!plat::SharedObjectFolder(&dir))
    return std::string();
  std::string path = dir + "/pipe-" + name;
  return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

// Connects, waiting up to waitMs for the server to listen; -1 on failure.
int ConnectPipe(const std::string& path, uint32_t waitMs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  uint32_t start = plat::TickCount();
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // Only a server of this user is spoken to.
      ucred peer{};
      socklen_t size = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid())
        return fd;
      close(fd);
      return -1;
    }
    int error = errno;
    close(fd);
    bool busy = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
    if (!busy || plat::TickCount() - start >= waitMs)
      return -1;
    plat::Sleep(1);
  }
}

// Waits until the socket is ready for the events or the deadline passes.
bool WaitReady(int fd, short events, uint32_t start, uint32_t boundMs) {
  for (;;) {
    uint32_t spent = plat::TickCount() - start;
    if (spent >= boundMs)
      return false;
    pollfd item{fd, events, 0};
    int n = poll(&item, 1, int(boundMs - spent));
    if (n > 0)
      return true;
    if (n < 0 && errno != EINTR)
      return false;
  }
}

bool Transact(const std::string& path, const StringA& request, uint32_t waitMs, uint32_t boundMs,
              std::string& reply) {
  uint32_t start = plat::TickCount();
  int fd = ConnectPipe(path, waitMs);
  if (fd < 0)
    return false;
  const char* bytes = request.GetChars();
  size_t left = size_t(request.Length());
  bool ok = true;
  while (ok && left > 0) {
    if (!WaitReady(fd, POLLOUT, start, boundMs)) {
      ok = false;
      break;
    }
    ssize_t n = send(fd, bytes, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      continue;
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok) {
      bytes += n;
      left -= size_t(n);
    }
  }
  if (ok)
    shutdown(fd, SHUT_WR);
  char buffer[kReplyBuffer];
  size_t got = 0;
  while (ok && got < kReplyBuffer - 1) {
    if (!WaitReady(fd, POLLIN, start, boundMs)) {
      ok = false;
      break;
    }
    ssize_t n = recv(fd, buffer + got, kReplyBuffer - 1 - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      continue;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      ok = false;
    if (n <= 0)
      break;
    got += size_t(n);
  }
  close(fd);
  if (ok)
    reply.assign(buffer, got);
  return ok;
}

void CallNamedPipeM(void*, Var& named, Var&, Var& result) {
  String server = named.GetElementStringW(u"serverName", u"");
  if (!server.IsEmpty() && !server.EqualsNoCase(u"."))
    return;
  std::string name;
  if (!ToNativeName(named.GetElementStringW(u"pipeName", u""), &name))
    return;
  std::string path = PipePath(name);
  if (path.empty())
    return;
  StringA request = named.GetElementStringA(u"request", "");
  uint32_t timeout = named.HasElement(u"timeout") ? named.ElementByNameChecked(u"timeout").GetUInt32() : 0;
  // A time-out of 0 means no waiting for a busy or absent pipe.
  std::string reply;
  if (Transact(path, request, timeout == 0 ? 1 : timeout, timeout == 0 ? kExchangeMs : timeout, reply))
    result.SetStringA(StringA(reply.c_str(), int(reply.size())));
}

}  // namespace

DT_NATIVE_BEGIN(RuntimeGlobalPipe)
  DT_NATIVE(u"runtime-global", u"callNamedPipe", CallNamedPipeM);
DT_NATIVE_END(RuntimeGlobalPipe)
