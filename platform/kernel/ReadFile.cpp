// See ReadFile.h. The file is opened without blocking (a FIFO opens at once
// and is then refused by its type), and blocking reads are restored for the
// regular file itself.
#include "platform/kernel/ReadFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr size_t kPiece = size_t(1) << 30;

// Opens the path if it names a regular file within the limit: 0 with the
// descriptor and the size, or the answer ReadRegularFile gives (nothing left
// open).
int OpenRegular(const char* path, size_t limit, int& fd, uint64_t& size) {
  fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return errno;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = kNotRegularFile;
  else if (st.st_size < 0 || uint64_t(st.st_size) > limit)
    err = EFBIG;
  if (err != 0) {
    ::close(fd);
    fd = -1;
    return err;
  }
  size = uint64_t(st.st_size);
  return 0;
}

}  // namespace

RegularFileReader::~RegularFileReader() {
  if (m_fd >= 0)
    ::close(m_fd);
}

int RegularFileReader::Open(const char* path, size_t limit) {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  m_size = 0;
  m_read = 0;
  m_limit = limit;
  int fd;
  uint64_t size;
  if (int err = OpenRegular(path, limit, fd, size))
    return err;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0)
    (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_fd = fd;
  m_size = size;
  return 0;
}

ptrdiff_t RegularFileReader::Read(char* buffer, size_t count, int* err) {
  *err = 0;
  if (m_fd < 0) {
    *err = EBADF;
    return -1;
  }
  // One byte more than the limit allows is asked for, so that a file that
  // grew past it is seen.
  size_t room = m_limit - m_read;
  if (room < SIZE_MAX)
    ++room;
  if (count > room)
    count = room;
  if (count > kPiece)
    count = kPiece;
  for (;;) {
    ssize_t n = ::read(m_fd, buffer, count);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *err = errno;
      return -1;
    }
    m_read += size_t(n);
    if (m_read > m_limit) {
      *err = EFBIG;
      return -1;
    }
    return n;
  }
}

int RegularFileReader::Restart() {
  if (m_fd < 0)
    return EBADF;
  if (::lseek(m_fd, 0, SEEK_SET) != 0)
    return errno;
  m_read = 0;
  return 0;
}

int RegularFileReader::ReadRest(std::vector<char>& out) {
  // The size is only a hint: the file may grow or shrink while it is read.
  size_t used = out.size();
  size_t expected = m_size > m_read ? size_t(m_size - m_read) : 0;
  out.resize(used + expected + 1);
  for (;;) {
    if (used == out.size())
      out.resize(used + (used < 65536 ? 65536 : used / 2));
    int err = 0;
    ptrdiff_t n = Read(out.data() + used, out.size() - used, &err);
    if (n < 0) {
      out.clear();
      return err;
    }
    if (n == 0)
      break;
    used += size_t(n);
  }
  out.resize(used);
  return 0;
}

bool RegularFileStamp(const char* path, int64_t& modified, uint64_t& size) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  size = uint64_t(st.st_size);
  return true;
}

bool FolderStamp(const char* path, int64_t& modified) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

int ReadRegularFile(const char* path, size_t limit, std::vector<char>& out) {
  out.clear();
  RegularFileReader file;
  int err = file.Open(path, limit);
  if (err == 0)
    err = file.ReadRest(out);
  if (err != 0)
    out.clear();
  return err;
}

int MappedFile::Open(const char* path, size_t limit) {
  Close();
  int fd;
  uint64_t size;
  if (int err = OpenRegular(path, limit, fd, size))
    return err;
  int err = 0;
  if (size > 0) {
    void* data = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      err = errno;
    } else {
      m_data = data;
      m_size = size_t(size);
    }
  }
  ::close(fd);
  return err;
}

void MappedFile::Close() {
  if (m_data)
    munmap(m_data, m_size);
  m_data = nullptr;
  m_size = 0;
}

}  // namespace plat
