// See ReadFile.h. The file is opened without blocking (a FIFO opens at once
// and is then refused by its type), and blocking reads are restored for the
// regular file itself.
#include "platform/kernel/ReadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr size_t kPiece = size_t(1) << 30;

int Fail(int fd, int err, std::vector<char>& out) {
  if (fd >= 0)
    ::close(fd);
  out.clear();
  return err;
}

}  // namespace

int ReadRegularFile(const char* path, size_t limit, std::vector<char>& out) {
  out.clear();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return Fail(-1, errno, out);
  struct stat st;
  if (fstat(fd, &st) != 0)
    return Fail(fd, errno, out);
  if (!S_ISREG(st.st_mode))
    return Fail(fd, kNotRegularFile, out);
  if (st.st_size < 0 || uint64_t(st.st_size) > limit)
    return Fail(fd, EFBIG, out);
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0)
    (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The size is only a hint: the file may grow or shrink while it is read.
  out.resize(size_t(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > limit)
        return Fail(fd, EFBIG, out);
      out.resize(used + (used < 65536 ? 65536 : used / 2));
    }
    size_t want = out.size() - used;
    ssize_t n = ::read(fd, out.data() + used, want < kPiece ? want : kPiece);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return Fail(fd, errno, out);
    if (n == 0)
      break;
    used += size_t(n);
  }
  ::close(fd);
  if (used > limit)
    return Fail(-1, EFBIG, out);
  out.resize(used);
  return 0;
}

}  // namespace plat
