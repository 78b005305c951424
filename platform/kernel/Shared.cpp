// Named objects of one user: the private folder, sections, queue signals and
// liveness marks. See Shared.h for the rules that keep them private.
#include "platform/kernel/Shared.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

#include "platform/kernel/ReplaceFile.h"

namespace plat {

namespace {

// Room kept for the names of sockets in the folder ("/pipe-" and a name of
// some thirty bytes): a folder whose path leaves less than this of a socket
// address is not used for them.
constexpr size_t kSocketNameRoom = 40;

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

// The user's state folder, $XDG_STATE_HOME/morvane (~/.local/state/morvane),
// made 0700 level by level where missing; its last level must be ours and
// private.
bool StateFolder(std::string* out) {
  const char* xdg = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  std::string state;
  if (xdg && *xdg == '/') {
    state = xdg;
  } else if (home && *home == '/') {
    state = std::string(home) + "/.local";
    if (mkdir(state.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    state += "/state";
  } else {
    errno = ENOENT;
    return false;
  }
  if (mkdir(state.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  state += "/morvane";
  if (!PrivateFolder(state))
    return false;
  *out = state;
  return true;
}

// A folder that must exist already, be a real folder, ours and private.
bool ExistingPrivateFolder(const std::string& dir) {
  struct stat st;
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The folder under /tmp that stands in when the state folder's path is too
// long for socket names: made by mkdtemp (a name nobody can take first) and
// recorded in the state folder, so every process of the user finds the same.
// A recorded folder that is gone or no longer private is replaced.
bool RecordedTempFolder(const std::string& state, std::string* out) {
  // One process at a time reads or makes the record, so that two first
  // starts do not make a folder each.
  const std::string lockPath = state + "/run-folder.lock";
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0)
    return false;
  struct Unlock {
    int fd;
    ~Unlock() { close(fd); }
  } unlock{lockFd};
  if (!OwnPrivate(lockFd, true) || flock(lockFd, LOCK_EX) != 0)
    return false;
  const std::string record = state + "/run-folder";
  int fd = open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char text[256];
    ssize_t n = OwnPrivate(fd, true) ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    std::string dir = n > 0 ? std::string(text, size_t(n)) : std::string();
    if (dir.rfind("/tmp/morvane-", 0) == 0 && dir.find('\n') == std::string::npos && ExistingPrivateFolder(dir)) {
      *out = dir;
      return true;
    }
  }
  std::string tmpl = "/tmp/morvane-" + std::to_string(getuid()) + "-XXXXXX";
  if (!mkdtemp(tmpl.data()))
    return false;
  if (int err = WriteFileReplacing(record, tmpl.data(), tmpl.size(), 0600)) {
    rmdir(tmpl.c_str());
    errno = err;
    return false;
  }
  *out = tmpl;
  return true;
}

}  // namespace

bool SharedObjectFolder(std::string* folder) {
  const char* run = getenv("XDG_RUNTIME_DIR");
  const char* stateHome = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  // The folder is found once for the environment that names it; the files
  // in it are checked on every open.
  const std::string key = std::string(run ? run : "") + '\0' + (stateHome ? stateHome : "") + '\0' + (home ? home : "");
  static std::mutex lock;
  static std::string checkedKey, checked;
  std::lock_guard<std::mutex> guard(lock);
  if (!checked.empty() && key == checkedKey) {
    *folder = checked;
    return true;
  }
  std::string dir;
  if (run && *run == '/') {
    dir = std::string(run) + "/morvane";
    if (!PrivateFolder(dir))
      return false;
  } else {
    // No runtime folder: never a fixed name under /tmp, which another user
    // could make first, but the user's own state folder.
    std::string state;
    if (!StateFolder(&state))
      return false;
    dir = state + "/run";
    if (dir.size() + kSocketNameRoom < sizeof(sockaddr_un{}.sun_path)) {
      if (!PrivateFolder(dir))
        return false;
    } else if (!RecordedTempFolder(state, &dir)) {
      return false;
    }
  }
  checkedKey = key;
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
  // Sections are read and written a few bytes at a time, wherever their
  // records lie: a fault brings in its own page only. Read-ahead would fill
  // (and zero, for a new sparse file) a large block around the first touch.
  madvise(view, size, MADV_RANDOM);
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

namespace {

// Opens a FIFO of the folder without blocking; -1 with errno set when it
// cannot be opened or is not the caller's own.
int OpenFifo(const std::string& path, int access) {
  int fd = open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || OwnPrivate(fd, false))
    return fd;
  int err = errno;
  close(fd);
  errno = err;
  return -1;
}

}  // namespace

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
  m_fd = OpenFifo(m_path, O_RDWR);
  return m_fd >= 0;
}

void QueueSignal::Reset() {
  char buffer[256];
  while (m_fd >= 0 && read(m_fd, buffer, sizeof buffer) > 0) {
  }
}

bool QueueSignal::Post(const char* name) {
  QueueSignalPeer peer;
  return peer.Open(name) && peer.Post();
}

bool QueueSignalPeer::Open(const char* name) {
  std::string path;
  if (m_fd >= 0 || !SharedObjectPath(name, ".fifo", &path))
    return false;
  // Without a reader the open fails (ENXIO): nobody owns the queue.
  m_fd = OpenFifo(path, O_WRONLY);
  return m_fd >= 0;
}

QueueSignalPeer::~QueueSignalPeer() {
  if (m_fd >= 0)
    close(m_fd);
}

bool QueueSignalPeer::OwnerPresent() const {
  if (m_fd < 0)
    return false;
  // The write end of a FIFO whose last reader closed polls as an error.
  struct pollfd p = {m_fd, POLLOUT, 0};
  while (poll(&p, 1, 0) < 0)
    if (errno != EINTR)
      return false;
  return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

bool QueueSignalPeer::Post() {
  if (m_fd < 0)
    return false;
  // The owner may end between the open and the write: the write then fails
  // with EPIPE, and the SIGPIPE it raises for this thread is held back and
  // taken here instead of ending the sender.
  sigset_t pipeOnly, old, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigemptyset(&pending);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  char one = 1;
  // A full FIFO is signalled already.
  const bool ok = write(m_fd, &one, 1) == 1 || errno == EAGAIN;
  const int err = errno;
  if (!ok && err == EPIPE && !pendingBefore) {
    const struct timespec now = {0, 0};
    sigtimedwait(&pipeOnly, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return ok;
}

// --- Liveness ---------------------------------------------------------------------

namespace {

// The marks this process holds: removed when it exits normally (a killed
// process leaves its mark, unlocked, for the next start's sweep).
std::mutex g_marksLock;
std::vector<std::string>& Marks() {
  static auto* marks = new std::vector<std::string>;
  return *marks;
}

void RemoveMarksAtExit() { Liveness::RemoveMarks(); }

}  // namespace

void Liveness::RemoveMarks() {
  std::lock_guard<std::mutex> guard(g_marksLock);
  for (const std::string& path : Marks())
    unlink(path.c_str());
  Marks().clear();
}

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
  // The descriptor stays open, and the lock held, until the process ends;
  // the file goes at exit.
  std::lock_guard<std::mutex> guard(g_marksLock);
  static bool hooked = false;
  if (!hooked) {
    atexit(RemoveMarksAtExit);
    hooked = true;
  }
  Marks().push_back(path);
  return true;
}

size_t SweepSharedObjects(const char* root) {
  std::string folder;
  if (!root || !*root || !SharedObjectFolder(&folder))
    return 0;
  DIR* d = opendir(folder.c_str());
  if (!d)
    return 0;
  const std::string prefix = EscapeName(root) + "%2F";
  std::vector<std::string> gone;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (strncmp(name, prefix.c_str(), prefix.size()) != 0)
      continue;
    const char* digits = name + prefix.size();
    size_t n = 0;
    while (digits[n] >= '0' && digits[n] <= '9')
      ++n;
    if (n == 0 || n > 9 || strncmp(digits + n, "%2F", 3) != 0)
      continue;
    const pid_t pid = pid_t(atol(std::string(digits, n).c_str()));
    // Gone: no such process, and nobody holds its mark (a process of
    // another pid namespace that shares the folder still holds its lock).
    if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH)
      continue;
    const std::string markName = std::string(root) + "/" + std::to_string(pid) + "/evt";
    if (Liveness::IsAlive(markName.c_str()))
      continue;
    gone.push_back(folder + "/" + name);
  }
  closedir(d);
  size_t removed = 0;
  for (const std::string& path : gone) {
    struct stat st;
    // Only our own plain files and FIFOs; nothing is followed.
    if (lstat(path.c_str(), &st) == 0 && st.st_uid == getuid() && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) &&
        unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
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
