// Replacing a file whole through a temporary beside it (the rule and its
// edges are in ReplaceFile.h).
//
// Order of a replacement, each step undone by removing the temporary:
//   follow links -> refuse a read-only target -> create and lock the temporary
//   -> give it the target's mode -> sweep temporaries killed writers left
//   -> write -> fsync -> close -> rename over the target -> fsync the folder.
// The folder flush comes after the rename has happened: its failure cannot
// undo the replacement, so it is not reported.
#include "platform/kernel/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr int MaxLinkHops = 40;
constexpr int MaxNameAttempts = 100;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary counts as abandoned only when it was last written this long
// before our own was made: a writer that is alive holds its lock within
// moments of creating its temporary, and keeps writing to it.
constexpr time_t AbandonedAfterSeconds = 2;

bool LongBefore(const struct timespec& written, const struct timespec& lockTime) {
  return written.tv_sec + AbandonedAfterSeconds < lockTime.tv_sec;
}

// Whether the caller may write the existing file `st` describes.
bool IsReadOnly(const std::string& path, const struct stat& st) {
  if ((st.st_mode & 0222) == 0)
    return true;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Removes temporaries of `target` that a writer killed mid-replacement left:
// our pattern, a regular file we own, nobody holding its lock, and last
// written well before `lockTime` (when our own temporary was made and locked).
void SweepAbandonedTemporaries(const std::string& target, const std::string& ownTemp,
                               const struct timespec& lockTime) {
  std::string folder = FolderOf(target);
  std::string base = NameOf(target);
  std::string own = NameOf(ownTemp);
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0)
    return;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == own || !IsReplacementTemporary(name, base))
      continue;
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat st;
    bool abandoned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                     LongBefore(st.st_mtim, lockTime) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned)
      unlinkat(dirFd, name.c_str(), 0);
    close(fd);
  }
  closedir(dir);
}

}  // namespace

// Writing past the file-size limit raises SIGXFSZ, which kills by default;
// ignored, the write fails with EFBIG and the replacement reports it. A
// program that installed its own handler keeps it.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      signal(SIGXFSZ, SIG_IGN);
  });
}

bool IsReplacementTemporary(const std::string& name, const std::string& base) {
  // "<base>.~<digits>.<digits>.tmp"
  std::string head = base + ".~";
  if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - 4, 4, ".tmp") != 0)
    return false;
  std::string middle = name.substr(head.size(), name.size() - head.size() - 4);
  size_t dot = middle.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == middle.size())
    return false;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dot && (middle[i] < '0' || middle[i] > '9'))
      return false;
  }
  return true;
}

int FollowLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = current;
      return 0;
    }
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(current.c_str(), link.data(), link.size());
    if (n < 0)
      return errno;
    if (size_t(n) >= link.size())
      return ENAMETOOLONG;  // the link changed under us; refuse rather than guess
    link.resize(size_t(n));
    current = (link.empty() || link[0] == '/') ? link : FolderOf(current) + "/" + link;
  }
  return ELOOP;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

int ReplacingFile::Open(const std::string& path, unsigned newMode, Links links) {
  Abandon();
  m_error = 0;
  IgnoreFileSizeSignal();
  if (path.empty() || path.find('\0') != std::string::npos)
    return EINVAL;
  if (links == Links::Replace)
    m_target = path;
  else if (int e = FollowLinks(path, &m_target))
    return e;

  struct stat existing;
  bool exists = (links == Links::Replace ? lstat(m_target.c_str(), &existing) : stat(m_target.c_str(), &existing)) == 0;
  // Only a file's own write permission is checked: a folder in the way
  // makes the rename fail, and that is reported as a failed write.
  if (exists && S_ISREG(existing.st_mode) && IsReadOnly(m_target, existing))
    return EACCES;

  // One counter for every thread: no two replacements in this process ever
  // try the same name; O_EXCL settles the rest (another process, pid reuse).
  static std::atomic<unsigned> s_counter{0};
  int fd = -1;
  int e = 0;
  for (int attempt = 0; attempt < MaxNameAttempts && fd < 0; ++attempt) {
    m_temp = m_target + ".~" + std::to_string(getpid()) + "." + std::to_string(++s_counter) + ".tmp";
    fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newMode & 07777);
    e = fd < 0 ? errno : 0;
    if (fd < 0 && e != EEXIST)
      break;
  }
  if (fd < 0) {
    m_temp.clear();
    return e;
  }
  m_fd = fd;
  // The lock marks the temporary as alive; the kernel drops it with the process.
  (void)flock(m_fd, LOCK_EX);
  if (exists && S_ISREG(existing.st_mode) && fchmod(m_fd, existing.st_mode & 07777) != 0) {
    e = errno;
    Abandon();
    return e;
  }
  struct stat made;
  if (fstat(m_fd, &made) == 0)
    SweepAbandonedTemporaries(m_target, m_temp, made.st_mtim);
  return 0;
}

int ReplacingFile::Write(const void* data, size_t size) {
  if (m_fd < 0)
    return m_error ? m_error : EBADF;
  const char* p = static_cast<const char*>(data);
  while (size > 0 && m_error == 0) {
    ssize_t n = write(m_fd, p, size);
    if (n < 0) {
      if (errno != EINTR)
        m_error = errno;
      continue;
    }
    if (n == 0) {
      m_error = EIO;  // a regular file that takes nothing will not take more
      break;
    }
    p += n;
    size -= size_t(n);
  }
  return m_error;
}

int ReplacingFile::Commit() {
  if (m_fd < 0)
    return m_error ? m_error : EBADF;
  int e = m_error;
  if (e == 0 && fsync(m_fd) != 0)
    e = errno;
  if (close(m_fd) != 0 && e == 0)
    e = errno;
  m_fd = -1;
  if (e == 0 && rename(m_temp.c_str(), m_target.c_str()) != 0)
    e = errno;
  if (e != 0) {
    unlink(m_temp.c_str());
    m_temp.clear();
    m_error = e;
    return e;
  }
  m_temp.clear();
  int dirFd = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)fsync(dirFd);
    close(dirFd);
  }
  return 0;
}

void ReplacingFile::Abandon() {
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    unlink(m_temp.c_str());
    m_temp.clear();
  }
}

int WriteFileReplacing(const std::string& path, const void* data, size_t size, unsigned newMode) {
  ReplacingFile file;
  if (int e = file.Open(path, newMode))
    return e;
  if (int e = file.Write(data, size))
    return e;
  return file.Commit();
}

}  // namespace plat
