// Named objects of one user: the private folder, sections, queue signals and
// liveness marks. See Shared.h for the rules that keep them private.
#include "platform/kernel/Shared.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Names may come from documents: every byte outside a small safe set is
// escaped, so a name can never leave the folder or hide a second path.
std::string EscapeName(const char* name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 (c == '.' && p != name);
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool PrivateFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0)
    return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

// A descriptor opened on a file of the folder is ours and private.
bool OwnPrivate(int fd, bool regular) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return false;
  bool kindOk = regular ? S_ISREG(st.st_mode) : S_ISFIFO(st.st_mode);
  if (!kindOk || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

}  // namespace

bool SharedObjectFolder(std::string* folder) {
  const char* run = getenv("XDG_RUNTIME_DIR");
  std::string dir = run && *run == '/' ? std::string(run) + "/morvane" : "/tmp/morvane-" + std::to_string(getuid());
  // The last folder found good is checked once; the files in it are checked
  // on every open.
  static std::mutex lock;
  static std::string checked;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (dir == checked) {
      *folder = dir;
      return true;
    }
  }
  if (!PrivateFolder(dir))
    return false;
  std::lock_guard<std::mutex> guard(lock);
  checked = dir;
  *folder = dir;
  return true;
}

bool SharedObjectPath(const char* name, const char* suffix, std::string* path) {
  if (!name || !*name) {
    errno = EINVAL;
    return false;
  }
  std::string folder;
  if (!SharedObjectFolder(&folder))
    return false;
  std::string p = folder + "/" + EscapeName(name) + suffix;
  if (p.size() >= 4096) {
    errno = ENAMETOOLONG;
    return false;
  }
  *path = p;
  return true;
}

bool RemoveSharedObject(const char* name, const char* suffix) {
  std::string path;
  return SharedObjectPath(name, suffix, &path) && unlink(path.c_str()) == 0;
}

// --- Sections ------------------------------------------------------------------

SharedSection::~SharedSection() { Close(); }

void SharedSection::Close() {
  if (m_view)
    munmap(m_view, m_size);
  m_view = nullptr;
  m_size = 0;
  if (m_fd >= 0)
    close(m_fd);
  m_fd = -1;
}

bool SharedSection::Open(const char* name, size_t size, bool create, bool* created) {
  Close();
  if (created)
    *created = false;
  if (!SharedObjectPath(name, ".mem", &m_path))
    return false;
  bool isNew = false;
  int fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && create) {
    // The creator sizes the file before anyone can see it under its name:
    // it is built under a temporary name and linked into place.
    std::string tmp = m_path + ".XXXXXX";
    fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
      return false;
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0 || link(tmp.c_str(), m_path.c_str()) != 0) {
      int err = errno;
      close(fd);
      unlink(tmp.c_str());
      if (err != EEXIST) {
        errno = err;
        return false;
      }
      fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);  // someone else won the race
    } else {
      unlink(tmp.c_str());
      isNew = true;
    }
  }
  if (fd < 0)
    return false;
  if (!OwnPrivate(fd, true)) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  m_fd = fd;
  if (!Remap()) {
    int err = errno;
    Close();
    errno = err;
    return false;
  }
  if (created)
    *created = isNew;
  return true;
}

bool SharedSection::Remap() {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0)
    return false;
  size_t size = size_t(st.st_size);
  if (m_view && size == m_size)
    return true;
  if (m_view)
    munmap(m_view, m_size);
  m_view = nullptr;
  m_size = 0;
  if (size == 0)
    return true;
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
  if (view == MAP_FAILED)
    return false;
  m_view = static_cast<uint8_t*>(view);
  m_size = size;
  return true;
}

bool SharedSection::Grow(size_t size) {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0)
    return false;
  if (size_t(st.st_size) < size && ftruncate(m_fd, off_t(size)) != 0)
    return false;
  return Remap();
}

bool SharedSection::SameFileAs(const char* name) const {
  std::string path;
  struct stat byName, open;
  return m_fd >= 0 && SharedObjectPath(name, ".mem", &path) && stat(path.c_str(), &byName) == 0 &&
         fstat(m_fd, &open) == 0 && byName.st_ino == open.st_ino && byName.st_dev == open.st_dev;
}

bool SharedSection::Unlink() { return !m_path.empty() && unlink(m_path.c_str()) == 0; }

// --- Queue signals ---------------------------------------------------------------

QueueSignal::~QueueSignal() { Close(); }

void QueueSignal::Close() {
  if (m_fd >= 0) {
    close(m_fd);
    unlink(m_path.c_str());
  }
  m_fd = -1;
}

bool QueueSignal::Create(const char* name) {
  Close();
  if (!SharedObjectPath(name, ".fifo", &m_path))
    return false;
  // A FIFO left by a process that died under the same id is stale.
  unlink(m_path.c_str());
  if (mkfifo(m_path.c_str(), 0600) != 0)
    return false;
  // Read and write: the owner is a writer too, so reads never see the end.
  int fd = open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  if (!OwnPrivate(fd, false)) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  m_fd = fd;
  return true;
}

void QueueSignal::Reset() {
  char buffer[256];
  while (m_fd >= 0 && read(m_fd, buffer, sizeof buffer) > 0) {
  }
}

bool QueueSignal::Post(const char* name) {
  std::string path;
  if (!SharedObjectPath(name, ".fifo", &path))
    return false;
  // Without a reader the open fails (ENXIO): nobody owns the queue.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  bool ok = OwnPrivate(fd, false);
  if (ok) {
    char one = 1;
    // A full FIFO is signalled already.
    ok = write(fd, &one, 1) == 1 || errno == EAGAIN;
  }
  close(fd);
  return ok;
}

// --- Liveness ---------------------------------------------------------------------

bool Liveness::Mark(const char* name) {
  std::string path;
  if (!SharedObjectPath(name, ".live", &path))
    return false;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  if (!OwnPrivate(fd, true) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  return true;
}

bool Liveness::IsAlive(const char* name) {
  std::string path;
  if (!SharedObjectPath(name, ".live", &path))
    return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  bool alive = OwnPrivate(fd, true) && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return alive;
}

}  // namespace plat
