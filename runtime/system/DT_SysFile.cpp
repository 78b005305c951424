// SysFile over POSIX descriptors, with sharing as advisory locks and file
// times converted between universal and local time.
#include "system/DT_SysFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_SysError.h"

namespace {

std::string Native(const String& path) {
  String p(path);
  p.ReplaceChar(u'\\', u'/');
  StringA utf8 = p.ToUtf8();
  return std::string(utf8.GetChars(), (size_t)utf8.Length());
}

// The device is reached through the device connection, which is not
// configured here: every device operation fails with "No such device".
bool DeviceUnavailable(const char16_t* func) {
  ReportErrorCode(func, SYSERR_DEVICE_NOT_CONNECTED);
  return false;
}

}  // namespace

SysFile::SysFile() { SetOutputMode(StreamNativeOrder | StreamText8Bit); }

SysFile::SysFile(const String& path, uint32_t flags) : SysFile() { Open(path, flags); }

SysFile::~SysFile() { Close(); }

bool SysFile::Open(const String& path, uint32_t flags) {
  Status::ClearError(true);
  Close();
  m_path = path;
  String func;
  func.Format(u"CreateFile(%s)", path.GetWChars());
  if (flags & SYSFILE_DEVICE)
    return DeviceUnavailable(func.GetWChars());

  int access = O_RDONLY;
  if ((flags & SYSFILE_WRITE) && (flags & SYSFILE_READ))
    access = O_RDWR;
  else if (flags & SYSFILE_WRITE)
    access = O_WRONLY;
  int oflags = access | O_CLOEXEC;
  if (!(flags & SYSFILE_OPEN_EXISTING))
    oflags |= O_CREAT;
  if (flags & SYSFILE_WRITE_THROUGH)
    oflags |= O_DSYNC;
  std::string native = Native(path);
  int fd = open(native.c_str(), oflags, 0666);
  if (fd < 0) {
    ReportLastError(func.GetWChars());
    return false;
  }
  // Sharing is settled before anything is changed, so that an open refused
  // for sharing never truncates the file of the one holding it.
  bool exclusive = flags & (SYSFILE_NO_SHARE_READ | SYSFILE_NO_SHARE_WRITE);
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    ReportLastError(func.GetWChars());
    return false;
  }
  struct stat st;
  bool hasBytes = fstat(fd, &st) == 0 && st.st_size > 0;
  if ((flags & SYSFILE_TRUNCATE) && hasBytes && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    ReportLastError(func.GetWChars());
    return false;
  }
  if ((flags & SYSFILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
    int err = errno;
    close(fd);
    errno = err;
    ReportLastError(func.GetWChars());
    return false;
  }
  SetHandle(fd);
  m_flags = flags;
  return true;
}

// The advisory lock goes with the descriptor.
void SysFile::Close() { Handle::Close(); }

int SysFile::Read(void* buffer, int bytes) {
  if (bytes <= 0)
    return 0;
  for (;;) {
    ssize_t n = read(m_handle, buffer, (size_t)bytes);
    if (n >= 0)
      return (int)n;
    if (errno == EINTR)
      continue;
    ReportLastError(u"ReadFile");
    return 0;
  }
}

int SysFile::Write(const void* buffer, int bytes) {
  if (bytes <= 0)
    return 0;
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < bytes) {
    ssize_t n = write(m_handle, p + done, (size_t)(bytes - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ReportLastError(u"WriteFile");
      return 0;
    }
    done += (int)n;
  }
  return done;
}

uint64_t SysFile::GetSize64() {
  struct stat st;
  if (fstat(m_handle, &st) != 0) {
    ReportLastError(u"GetFileSize");
    return 0;
  }
  return (uint64_t)st.st_size;
}

bool SysFile::SetPosition(int64_t position) {
  if (lseek(m_handle, (off_t)position, SEEK_SET) < 0) {
    ReportLastError(u"SetFilePosition");
    return false;
  }
  return true;
}

int SysFile::GetPosition() {
  off_t pos = lseek(m_handle, 0, SEEK_CUR);
  if (pos < 0)
    return 0;
  return (int)(uint32_t)(uint64_t)pos;
}

int SysFile::Seek(int offset, int origin) {
  switch (origin) {
  case SeekFromStart:
    SetPosition(offset);
    break;
  case SeekFromEnd:
    SetPosition((int64_t)GetSize64() - offset);
    break;
  case SeekFromCurrent:
    SetPosition((int64_t)GetPosition() + offset);
    break;
  default:
    break;
  }
  return GetPosition();
}

DateTime SysFile::GetFileTime() {
  struct stat st;
  if (fstat(m_handle, &st) != 0) {
    ReportLastError(u"GetFileTime");
    return DateTime::Now();
  }
  return DateTime::FromUnixTime(st.st_mtim.tv_sec);
}

bool SysFile::SetFileTime(const DateTime& time) {
  SystemTime s = time.ToSystemTime();
  struct tm local = {};
  local.tm_year = s.wYear - 1900;
  local.tm_mon = s.wMonth - 1;
  local.tm_mday = s.wDay;
  local.tm_hour = s.wHour;
  local.tm_min = s.wMinute;
  local.tm_sec = s.wSecond;
  local.tm_isdst = -1;  // the zone rules of that date decide
  time_t t = mktime(&local);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (t == (time_t)-1 || futimens(m_handle, times) != 0) {
    if (t == (time_t)-1)
      errno = EINVAL;
    ReportLastError(u"CeSetFileTime");
    return false;
  }
  return true;
}

bool SysFile::Exists(const String& path, bool onDevice) {
  if (onDevice)
    return false;
  struct stat st;
  return stat(Native(path).c_str(), &st) == 0;
}

bool SysFile::IsMissingOrNewer(const String& path, const DateTime& time) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0)
    return true;
  SysFile f;
  if (!f.Open(path, SYSFILE_READ | SYSFILE_OPEN_EXISTING)) {
    Status::ClearError(true);
    return false;
  }
  return f.GetFileTime().IsLaterThan(time);
}

bool SysFile::CreateDirectories(const String& path, bool onDevice, bool skipLast) {
  if (onDevice)
    return DeviceUnavailable(u"CreateDirectory");
  std::string p = Native(path);
  std::string base;
  size_t pos = 0;
  if (p.compare(0, 2, "//") == 0) {
    // A network path: the server and share stay as they are.
    size_t server = p.find('/', 2);
    size_t share = server == std::string::npos ? server : p.find('/', server + 1);
    if (share == std::string::npos)
      return true;
    base = p.substr(0, share + 1);
    pos = share + 1;
  } else if (!p.empty() && p[0] == '/') {
    base = "/";
    pos = 1;
  } else if (p.size() >= 2 && p[1] == ':') {
    // A drive letter names no folder to create here.
    size_t slash = p.find('/');
    if (slash == std::string::npos)
      return true;
    base = p.substr(0, slash + 1);
    pos = slash + 1;
  }
  std::vector<std::string> parts;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos)
      next = p.size();
    if (next > pos)
      parts.push_back(p.substr(pos, next - pos));
    pos = next + 1;
  }
  if (skipLast && !parts.empty())
    parts.pop_back();
  for (const std::string& part : parts) {
    base += part;
    if (mkdir(base.c_str(), 0777) != 0 && errno != EEXIST) {
      ReportErrorCode(u"CreateDirectory", GetLastSystemError());
      return false;
    }
    base += '/';
  }
  return true;
}
