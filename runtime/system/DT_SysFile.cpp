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
#include "system/DT_Path.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysError.h"

namespace {

// The system's form of the path; empty (with the status error) for a name
// the system cannot take, which the calls below then fail on.
std::string Native(const String& path) {
  std::string native;
  (void)ToNativePath(path, &native);
  return native;
}

// Device files go through the device library's file functions; its handles
// are descriptors of this process, kept in the Handle part like local ones.
// A missing function leaves the loader's error in the status.
String DeviceName(const String& path) { return path; }

// 100-nanosecond device file times and nanoseconds since 1970.
constexpr int64_t kFileTimeEpoch = 116444736000000000LL;
// Joins the two halves into a count of 100 ns units, moves its origin to 1970 and scales it. A
// count equal to kFileTimeEpoch gives 0, and 10000000 units more give 1000000000 ns, one second.
int64_t FileTimeToNs(const RAPI_FILETIME& t) {
  return ((int64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) - kFileTimeEpoch) * 100;
}
// The division drops what is finer than 100 ns: 150 ns is stored as one unit and reads back as
// 100.
RAPI_FILETIME NsToFileTime(int64_t ns) {
  uint64_t v = uint64_t(ns / 100 + kFileTimeEpoch);
  return RAPI_FILETIME{uint32_t(v), uint32_t(v >> 32)};
}

// Opens path on the device with the flags' access and disposition.
int DeviceOpen(const String& path, uint32_t flags, const String& func) {
  auto create = RAPI_CALL(CeCreateFile);
  if (!create)
    return -1;
  uint32_t access = ((flags & SYSFILE_READ) ? RAPI_GENERIC_READ : 0) | ((flags & SYSFILE_WRITE) ? RAPI_GENERIC_WRITE : 0);
  uint32_t disposition = RAPI_OPEN_ALWAYS;
  // RAPI_TRUNCATE_EXISTING needs a file that is there. For a missing one the truncate flag is
  // passed over, and the file is created unless SYSFILE_OPEN_EXISTING forbids it.
  if ((flags & SYSFILE_TRUNCATE) && SysFile::Exists(path, true))
    disposition = RAPI_TRUNCATE_EXISTING;
  else if (flags & SYSFILE_OPEN_EXISTING)
    disposition = RAPI_OPEN_EXISTING;
  String name = DeviceName(path);
  RAPI_HANDLE h = create(name.GetWChars(), access, 0, nullptr, disposition, 0, RAPI_INVALID_HANDLE);
  if (h == RAPI_INVALID_HANDLE) {
    // ReportLastError returns false in two cases. If the loader left an error, it stays; if the
    // device named no cause, file not found is recorded so that a failed open does not end with an
    // empty status.
    if (!ReportLastError(func.GetWChars(), true) && Status::IsOK())
      ReportErrorCode(func.GetWChars(), SYSERR_FILE_NOT_FOUND);
    return -1;
  }
  return int(h);
}

}  // namespace

SysFile::SysFile() { SetOutputMode(StreamNativeOrder | StreamText8Bit); }

// A constructor cannot return Open's result, so the caller learns of a failure from the status.
SysFile::SysFile(const String& path, uint32_t flags) : SysFile() { Open(path, flags); }

// Closes here, while m_flags can still send a device handle to CeCloseHandle.
SysFile::~SysFile() { Close(); }

bool SysFile::Open(const String& path, uint32_t flags) {
  Status::ClearError(true);
  // Has to come before m_flags changes, because Close uses the old flags to decide how the old
  // handle is closed.
  Close();
  m_path = path;
  String func;
  func.Format(u"CreateFile(%s)", path.GetWChars());
  if (flags & SYSFILE_DEVICE) {
    int fd = DeviceOpen(path, flags, func);
    if (fd < 0)
      return false;
    if ((flags & SYSFILE_APPEND)) {
      auto seek = RAPI_CALL(CeSetFilePointer);
      if (seek)
        seek(fd, 0, nullptr, RAPI_FILE_END);
    }
    SetHandle(fd);
    m_flags = flags;
    Status::ClearError(true);
    return true;
  }

  // With neither access flag the file is opened for reading. O_TRUNC is left out on purpose:
  // truncation waits until the lock is held.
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
  std::string native;
  if (!ToNativePath(path, &native))
    return false;
  // O_NONBLOCK keeps the open of a named pipe from waiting for its other end when only a regular
  // file is wanted. The process's umask narrows the 0666 mode of a new file.
  int fd = open(native.c_str(), oflags | ((flags & SYSFILE_REGULAR_ONLY) ? O_NONBLOCK : 0), 0666);
  if (fd < 0) {
    ReportLastError(func.GetWChars());
    return false;
  }
  if (flags & SYSFILE_REGULAR_ONLY) {
    struct stat kind;
    const bool regular = fstat(fd, &kind) == 0 && S_ISREG(kind.st_mode);
    // A directory is reported as code 5, access denied; other kinds, such as pipes and devices, as
    // code 87.
    const int err = regular ? 0 : S_ISDIR(kind.st_mode) ? EISDIR : EINVAL;
    // The flag was needed only for the open itself and is taken off again for a regular file.
    if (regular)
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!regular) {
      close(fd);
      // close may change errno, so the cause is put back before ReportLastError reads it. The
      // failure branches below do the same.
      errno = err;
      ReportLastError(func.GetWChars());
      return false;
    }
  }
  // Sharing is settled before anything is changed, so that an open refused
  // for sharing never truncates the file of the one holding it.
  bool exclusive = flags & (SYSFILE_NO_SHARE_READ | SYSFILE_NO_SHARE_WRITE);
  // Either no-share flag takes the exclusive lock; opens without them share one. LOCK_NB makes a
  // conflict fail at once with EWOULDBLOCK, reported as code 32. The lock is advisory, so it holds
  // back only programs that also use flock.
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    ReportLastError(func.GetWChars());
    return false;
  }
  struct stat st;
  // A file of size 0 needs no truncation. This also spares device nodes such as /dev/null, on
  // which ftruncate fails.
  bool hasBytes = fstat(fd, &st) == 0 && st.st_size > 0;
  if ((flags & SYSFILE_TRUNCATE) && hasBytes && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    ReportLastError(func.GetWChars());
    return false;
  }
  // Sets only the starting position: O_APPEND is not used, so a later SetPosition can move writes
  // elsewhere. A pipe cannot seek, so opening one with this flag fails.
  if ((flags & SYSFILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
    int err = errno;
    close(fd);
    errno = err;
    ReportLastError(func.GetWChars());
    return false;
  }
  // The descriptor is stored only after each step has succeeded; until then the failure branches
  // close it themselves.
  SetHandle(fd);
  m_flags = flags;
  return true;
}

// The advisory lock goes with the descriptor.
void SysFile::Close() {
  // A device handle must go back to the device library, not to the system's close. Clearing the
  // status on both sides keeps the close silent but also removes an earlier error, so callers must
  // read that first.
  if (m_handle >= 0 && (m_flags & SYSFILE_DEVICE)) {
    Status::ClearError(true);
    if (auto close = RAPI_CALL(CeCloseHandle))
      close(m_handle);
    Status::ClearError(true);
    m_handle = -1;
    return;
  }
  Handle::Close();
}

bool SysFile::OnDevice() const { return (m_flags & SYSFILE_DEVICE) != 0; }

// 0 means end of file, a failure or a request for no bytes; of these only a failure records an
// error. Fewer bytes than asked for is a normal result.
int SysFile::Read(void* buffer, int bytes) {
  if (bytes <= 0)
    return 0;
  if (OnDevice()) {
    auto read = RAPI_CALL(CeReadFile);
    uint32_t done = 0;
    if (!read || !read(m_handle, buffer, uint32_t(bytes), &done, nullptr)) {
      // When the function itself is missing, ReportLastError is not called, because it would begin
      // by clearing the loader's error. The other device calls follow the same pattern.
      if (read)
        ReportLastError(u"ReadFile", true);
      return 0;
    }
    return int(done);
  }
  for (;;) {
    ssize_t n = read(m_handle, buffer, (size_t)bytes);
    if (n >= 0)
      return (int)n;
    // A signal interrupted the call before data arrived, so it is repeated.
    if (errno == EINTR)
      continue;
    ReportLastError(u"ReadFile");
    return 0;
  }
}

int SysFile::Write(const void* buffer, int bytes) {
  if (bytes <= 0)
    return 0;
  if (OnDevice()) {
    auto write = RAPI_CALL(CeWriteFile);
    uint32_t done = 0;
    if (!write || !write(m_handle, buffer, uint32_t(bytes), &done, nullptr)) {
      if (write)
        ReportLastError(u"WriteFile", true);
      return 0;
    }
    return int(done);
  }
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  // The system may accept only part of the data, so the rest is offered again until it is all
  // written. An error returns 0 even if earlier rounds wrote something. The device branch makes
  // one call and returns its count.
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
  if (OnDevice()) {
    auto size = RAPI_CALL(CeGetFileSize);
    uint32_t high = 0;
    uint32_t low = size ? size(m_handle, &high) : 0xFFFFFFFFu;
    // 0xFFFFFFFF is both the failure mark and a valid low half, as for a file of 4294967295 bytes,
    // so it counts as a failure only if the device reports an error. A high half of 1 with a low
    // half of 0 gives 4294967296.
    if (!size || (low == 0xFFFFFFFFu && ReportLastError(u"GetFileSize", true)))
      return 0;
    return uint64_t(high) << 32 | low;
  }
  struct stat st;
  if (fstat(m_handle, &st) != 0) {
    ReportLastError(u"GetFileSize");
    return 0;
  }
  return (uint64_t)st.st_size;
}

bool SysFile::SetPosition(int64_t position) {
  if (OnDevice()) {
    auto seek = RAPI_CALL(CeSetFilePointer);
    // The position travels in two halves: 5368709120 is sent as high 1 and low 1073741824. The
    // result 0xFFFFFFFF is ambiguous in the same way as in GetSize64.
    int32_t high = int32_t(position >> 32);
    if (!seek || (seek(m_handle, int32_t(position), &high, RAPI_FILE_BEGIN) == 0xFFFFFFFFu &&
                  ReportLastError(u"SetFilePosition", true)))
      return false;
    return true;
  }
  if (lseek(m_handle, (off_t)position, SEEK_SET) < 0) {
    ReportLastError(u"SetFilePosition");
    return false;
  }
  return true;
}

int SysFile::GetPosition() {
  if (OnDevice()) {
    auto seek = RAPI_CALL(CeSetFilePointer);
    int32_t high = 0;
    return seek ? int(seek(m_handle, 0, &high, RAPI_FILE_CURRENT)) : 0;
  }
  off_t pos = lseek(m_handle, 0, SEEK_CUR);
  if (pos < 0)
    return 0;
  // Keeps the low 32 bits, so the result is exact for positions below 2 GiB. A failed lseek
  // returns 0 and records nothing.
  return (int)(uint32_t)(uint64_t)pos;
}

int SysFile::Seek(int offset, int origin) {
  switch (origin) {
  case SeekFromStart:
    SetPosition(offset);
    break;
  case SeekFromEnd:
    // The offset counts backwards from the end: 10 in a file of 100 bytes goes to 90.
    SetPosition((int64_t)GetSize64() - offset);
    break;
  case SeekFromCurrent:
    SetPosition((int64_t)GetPosition() + offset);
    break;
  default:
    break;
  }
  // The position is read again, so after a failed move or an unknown origin the caller gets where
  // the file really stands.
  return GetPosition();
}

uint64_t SysFile::GetFileIndex() {
  if (OnDevice())
    return 0;
  struct stat st;
  if (fstat(m_handle, &st) != 0) {
    ReportLastError(u"GetFileInformationByHandle");
    return 0;
  }
  // The inode number, which identifies a file only within its own file system. Device files return
  // 0 without an error.
  return uint64_t(st.st_ino);
}

// A failure returns 0, which is also the valid time of 1 January 1970; only the status tells them
// apart.
int64_t SysFile::GetWriteTimeNs() {
  if (OnDevice()) {
    auto get = RAPI_CALL(CeGetFileTime);
    RAPI_FILETIME written{};
    if (!get || !get(m_handle, nullptr, nullptr, &written)) {
      if (get)
        ReportLastError(u"GetFileTime", true);
      return 0;
    }
    return FileTimeToNs(written);
  }
  struct stat st;
  if (fstat(m_handle, &st) != 0) {
    ReportLastError(u"GetFileTime");
    return 0;
  }
  return int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool SysFile::SetWriteTimeNs(int64_t ns) {
  if (OnDevice()) {
    auto set = RAPI_CALL(CeSetFileTime);
    RAPI_FILETIME written = NsToFileTime(ns);
    if (!set || !set(m_handle, nullptr, nullptr, &written)) {
      if (set)
        ReportLastError(u"CeSetFileTime", true);
      return false;
    }
    return true;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; the seconds beside it are then ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(ns / 1000000000LL);
  times[1].tv_nsec = long(ns % 1000000000LL);
  if (futimens(m_handle, times) != 0) {
    ReportLastError(u"CeSetFileTime");
    return false;
  }
  return true;
}

// Has whole seconds only: a write time of 1.9 s after 1970 gives 1. A failure returns the current
// time, so callers must look at the status before trusting the result.
DateTime SysFile::GetFileTime() {
  if (OnDevice()) {
    int64_t ns = GetWriteTimeNs();
    if (!Status::IsOK()) {
      ReportLastError(u"GetFileTime", true);
      return DateTime::Now();
    }
    return DateTime::FromUnixTime(time_t(ns / 1000000000LL));
  }
  struct stat st;
  if (fstat(m_handle, &st) != 0) {
    ReportLastError(u"GetFileTime");
    return DateTime::Now();
  }
  return DateTime::FromUnixTime(st.st_mtim.tv_sec);
}

bool SysFile::SetFileTime(const DateTime& time) {
  time_t t = time_t(time.ToUnixTime());
  if (OnDevice()) {
    if (t == (time_t)-1) {
      ReportErrorCode(u"CeSetFileTime", SYSERR_INVALID_PARAMETER);
      return false;
    }
    return SetWriteTimeNs(int64_t(t) * 1000000000LL);
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  // -1 stands for a time that cannot be expressed, so it is refused rather than written as the
  // last second before 1970.
  if (t == (time_t)-1 || futimens(m_handle, times) != 0) {
    // No system call has failed in this case, so errno is set by hand; it becomes code 87, the
    // same as in the device branch.
    if (t == (time_t)-1)
      errno = EINVAL;
    ReportLastError(u"CeSetFileTime");
    return false;
  }
  return true;
}

bool SysFile::Exists(const String& path, bool onDevice) {
  if (onDevice) {
    auto attributes = RAPI_CALL(CeGetFileAttributes);
    // A missing library function counts as a missing file. The clear that follows hides the
    // loader's error, and also removes one recorded before the call.
    bool exists = attributes && attributes(DeviceName(path).GetWChars()) != RAPI_INVALID_ATTRIBUTES;
    Status::ClearError(true);
    return exists;
  }
  struct stat st;
  // Folders count as existing, and links are followed, so a link to nothing does not. Another stat
  // failure, such as a folder that may not be searched, also gives false.
  return stat(Native(path).c_str(), &st) == 0;
}

bool SysFile::IsMissingOrNewer(const String& path, const DateTime& time) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0)
    return true;
  SysFile f;
  // The file is there but cannot be opened, for example because another holder has it locked
  // exclusively: the answer is false and the error is dropped.
  if (!f.Open(path, SYSFILE_READ | SYSFILE_OPEN_EXISTING)) {
    Status::ClearError(true);
    return false;
  }
  return f.GetFileTime().IsLaterThan(time);
}

// Creates the missing folders from the top down. A relative path starts with an empty base and so
// lies under the current folder. Folders made before a failure stay.
bool SysFile::CreateDirectories(const String& path, bool onDevice, bool skipLast) {
  std::string p;
  if (!ToNativePath(path, &p))
    return false;
  std::string base;
  size_t pos = 0;
  if (p.compare(0, 2, "//") == 0) {
    // A network path: the server and share stay as they are.
    size_t server = p.find('/', 2);
    // For "//server/share/a/b" base becomes "//server/share/" and only a and b are created.
    // Without a slash after the share there is nothing to create.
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
  // Empty parts from doubled or trailing slashes are skipped: "a//b/" gives a and b. After the
  // last part pos is one past the size, which ends the loop.
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos)
      next = p.size();
    if (next > pos)
      parts.push_back(p.substr(pos, next - pos));
    pos = next + 1;
  }
  // For the path of a file: "a/b/f.txt" then creates only a and a/b.
  if (skipLast && !parts.empty())
    parts.pop_back();
  auto deviceMkdir = onDevice ? RAPI_CALL(CeCreateDirectory) : nullptr;
  if (onDevice && !deviceMkdir)
    return false;
  for (const std::string& part : parts) {
    base += part;
    if (onDevice) {
      String name = String::FromUtf8(base.c_str());
      // The device call also fails for a folder that is already there, so the failure counts only
      // if the folder does not exist afterwards.
      if (!deviceMkdir(name.GetWChars(), nullptr) && !Exists(name, true)) {
        ReportLastError(u"CreateDirectory", true);
        return false;
      }
      base += '/';
      continue;
    }
    // EEXIST is the usual case for the upper folders and lets the loop go on to the next part.
    if (mkdir(base.c_str(), 0777) != 0 && errno != EEXIST) {
      ReportErrorCode(u"CreateDirectory", GetLastSystemError());
      return false;
    }
    base += '/';
  }
  return true;
}
