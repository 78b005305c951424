// Serial lines over termios2 (see the header). The kernel's own termios
// header is used instead of the C library's, since only it has termios2 and
// BOTHER; the two cannot be included together.
#include "platform/kernel/SerialPort.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace plat {

namespace {

// The standard constants of the rates that have one.
tcflag_t StandardRate(int32_t baud) {
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

int GetAttributes(int fd, termios2& t) { return ioctl(fd, TCGETS2, &t) == 0 ? 0 : errno; }
int SetAttributes(int fd, const termios2& t) { return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno; }

}  // namespace

int SerialLine::Open(const std::string& path) {
  Close();
  if (path.empty())
    return ENOENT;
  // Looked at before opening, so that opening has no effect on anything
  // but a device (a FIFO would wait for a writer), and again after.
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno;
  if (!S_ISCHR(st.st_mode))
    return ENODEV;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    close(fd);
    return ENODEV;
  }
  termios2 t;
  if (int rc = GetAttributes(fd, t)) {
    close(fd);
    return rc == EINVAL ? ENOTTY : rc;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int rc = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    return rc;
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    int rc = errno;
    close(fd);
    return rc;
  }
  // Raw bytes both ways; the receiver is on and modem status is ignored,
  // as a serial device expects.
  t.c_iflag = IGNBRK;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (int rc = SetAttributes(fd, t)) {
    close(fd);
    return rc;
  }
  m_fd = fd;
  return 0;
}

int SerialLine::SetBaud(int32_t baud) {
  if (m_fd < 0)
    return EBADF;
  if (baud <= 0)
    return EINVAL;
  termios2 t;
  if (int rc = GetAttributes(m_fd, t))
    return rc;
  tcflag_t rate = StandardRate(baud);
  t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= rate ? rate : BOTHER;
  t.c_ispeed = speed_t(baud);
  t.c_ospeed = speed_t(baud);
  return SetAttributes(m_fd, t);
}

bool ComposeFormatFlags(uint32_t& cflag, SerialParity parity, int32_t dataBits, int32_t stopBits) {
  tcflag_t size;
  switch (dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  if (stopBits != 1 && stopBits != 2)
    return false;
  tcflag_t c = cflag & ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
  c |= size;
  if (parity != SerialParity::None)
    c |= PARENB;
  if (parity == SerialParity::Odd)
    c |= PARODD;
  if (stopBits == 2)
    c |= CSTOPB;
  cflag = c;
  return true;
}

int SerialLine::SetFormat(SerialParity parity, int32_t dataBits, int32_t stopBits) {
  if (m_fd < 0)
    return EBADF;
  termios2 t;
  if (int rc = GetAttributes(m_fd, t))
    return rc;
  uint32_t flags = t.c_cflag;
  if (!ComposeFormatFlags(flags, parity, dataBits, stopBits))
    return EINVAL;
  t.c_cflag = flags;
  return SetAttributes(m_fd, t);
}

int SerialLine::SetDtr(bool on) {
  if (m_fd < 0)
    return EBADF;
  int bits = 0x002;  // TIOCM_DTR, defined only by the headers that clash with termios2
  if (ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
    return 0;
  // A line without modem control lines has no DTR to change.
  return errno == ENOTTY || errno == EINVAL ? 0 : errno;
}

int SerialLine::Write(const void* data, size_t size, size_t* written) {
  *written = 0;
  if (m_fd < 0)
    return EBADF;
  for (;;) {
    ssize_t n = write(m_fd, data, size);
    if (n >= 0) {
      *written = size_t(n);
      return 0;
    }
    if (errno == EINTR)
      continue;
    return errno == EAGAIN ? 0 : errno;
  }
}

int SerialLine::Queued(int32_t* count) {
  *count = 0;
  if (m_fd < 0)
    return EBADF;
  int n = 0;
  if (ioctl(m_fd, FIONREAD, &n) != 0)
    return errno;
  *count = n;
  return 0;
}

int SerialLine::Read(void* buffer, size_t capacity, size_t* got) {
  *got = 0;
  int32_t queued = 0;
  if (int rc = Queued(&queued))
    return rc;
  if (queued <= 0 || capacity == 0)
    return 0;
  size_t want = size_t(queued) < capacity ? size_t(queued) : capacity;
  for (;;) {
    ssize_t n = read(m_fd, buffer, want);
    if (n >= 0) {
      *got = size_t(n);
      return 0;
    }
    if (errno == EINTR)
      continue;
    return errno == EAGAIN ? 0 : errno;
  }
}

int SerialLine::WaitInput(int stopFd, int ms) {
  pollfd p[2] = {{stopFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
  const nfds_t count = m_fd >= 0 ? 2 : 1;
  for (;;) {
    int r = poll(p, count, ms);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      return -1;
    if (r == 0)
      return 0;
    if (p[0].revents)
      return 2;
    return 1;
  }
}

int SerialLine::Close() {
  if (m_fd < 0)
    return 0;
  int fd = m_fd;
  m_fd = -1;
  // The exclusive mark belongs to the terminal, not to this descriptor: it
  // would outlive us while someone else still holds the device open.
  ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
  return close(fd) == 0 ? 0 : errno;
}

}  // namespace plat
