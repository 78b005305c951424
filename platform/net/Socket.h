// The network layer: BSD sockets in the shape the socket objects use them.
//
// Every failure is reported as a Windows Sockets error number, the number the
// socket events carry ("ErrorNumberWSA"): errno values are mapped onto their
// Windows Sockets equivalents (ECONNREFUSED 10061, ETIMEDOUT 10060, ...) and an
// errno without one keeps its number with bit 29 set. The number of the last
// failure is kept per thread (LastError), as the socket API keeps it.
//
// Sockets are non-blocking. Nothing here blocks without a way out: every wait
// polls the socket together with a stop descriptor (an event's eventfd), so a
// worker blocked in connect, accept or a read returns as soon as its stop
// event is set. Threads are never killed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::net {

constexpr int kInvalidSocket = -1;

// Windows Sockets error numbers that callers test for.
enum : int {
  kWsaEintr = 10004,
  kWsaEbadf = 10009,
  kWsaEacces = 10013,
  kWsaEfault = 10014,
  kWsaEinval = 10022,
  kWsaEmfile = 10024,
  kWsaEwouldblock = 10035,
  kWsaEinprogress = 10036,
  kWsaEnotsock = 10038,
  kWsaEaddrinuse = 10048,
  kWsaEconnaborted = 10053,
  kWsaEconnreset = 10054,
  kWsaEnobufs = 10055,
  kWsaEtimedout = 10060,
  kWsaEconnrefused = 10061,
  kWsaEhostunreach = 10065,
  kWsaEdiscon = 10101,
  kWsaHostNotFound = 11001,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// The Windows Sockets number of an errno value (0 for 0).
int WsaFromErrno(int error);
// The calling thread's last socket error, and setting it (our own failures).
int LastError();
void SetLastError(int wsaError);

// An IPv4 address and port, both in host byte order.
struct Address {
  uint32_t ip = 0;
  uint16_t port = 0;
};
// "a.b.c.d" of the address.
void FormatIPv4(uint32_t ip, char out[16]);
// Whether the text is a complete dotted IPv4 address ("3com.example" is not).
bool ParseDottedIPv4(const char* text, uint32_t* ip);
// Looks the host name up (IPv4 only); the first address found. False with the
// last error set (11001 when the name is unknown).
bool LookupIPv4(const char* host, uint32_t* ip);
// The local host's name; false when it cannot be read.
bool LocalHostName(char* out, size_t size);

// Answers of the waits.
enum class Ready { Yes, Stop, Timeout, Failed };

// A new non-blocking TCP socket (close-on-exec, no SIGPIPE on send), or
// kInvalidSocket with the last error set.
int OpenTcp();
// A new non-blocking UDP socket bound to an ephemeral port of every address.
int OpenUdp();
void Close(int fd);
// Makes the socket non-blocking (already so when made here).
bool SetNonBlocking(int fd);
// Sets SO_REUSEADDR so that a listener can be restarted at once.
bool SetReuseAddress(int fd);
// Disables the small-write delay on a TCP socket.
bool SetNoDelay(int fd);

// Connects and waits up to ms for the connection (plat::Infinite: no limit),
// polling stopFd (may be -1). Ready::Yes when connected; Failed with the last
// error (10061 refused, 10065 unreachable, 10060 timed out, ...).
Ready Connect(int fd, const Address& to, int stopFd, uint32_t ms);
// Binds to the address (ip 0: every local address) and listens.
bool Bind(int fd, const Address& at);
bool Listen(int fd);
// Accepts one waiting connection: the new non-blocking socket, or -1 with the
// last error set (10035 when none is waiting).
int Accept(int fd, Address* peer);
// The process's limit on open descriptors (its soft limit); 0 when unknown
// or unlimited.
int DescriptorLimit();
// A spare descriptor, held so that a listener can still take a waiting
// connection off its queue when the process has no descriptor left (-1 when
// none could be opened).
int OpenSpare();
// Closes the spare, accepts one waiting connection and closes it at once,
// then opens the spare again: the client is refused instead of left waiting
// in the queue. False when no connection could be taken.
bool RefuseWaiting(int fd, int* spare);
// The address the socket is bound to.
bool LocalAddress(int fd, Address* out);

// One receive: the count (>0), 0 when the peer closed, or -1 with the last
// error set (10035 when nothing is there yet).
long Receive(int fd, void* data, size_t size);
// One send: the count sent (may be short), or -1 with the last error set
// (10035 when the socket buffer is full).
// With `more`, the caller has more bytes to send right after these: the
// system may hold them back to fill larger packets until a send without it.
long Send(int fd, const void* data, size_t size, bool more = false);
// The same for datagrams.
long ReceiveFrom(int fd, void* data, size_t size, Address* from);
long SendTo(int fd, const void* data, size_t size, const Address& to);

// Waits up to ms until the socket is readable (or writable when write is
// set, or either with both), polling stopFd and extraFd (each may be -1;
// extraFd signalled answers Ready::Yes too). With `socketReady`, whether the
// socket itself was found ready (readable, writable, closed or failed).
Ready WaitSocket(int fd, bool read, bool write, int stopFd, int extraFd, uint32_t ms, bool* socketReady = nullptr);
// The same with up to four extra descriptors (-1 entries are left out). With
// fd -1 only the stop and extra descriptors are watched.
Ready WaitSocket(int fd, bool read, bool write, int stopFd, const int* extraFds, size_t extraCount, uint32_t ms,
                 bool* socketReady = nullptr);

}  // namespace plat::net
