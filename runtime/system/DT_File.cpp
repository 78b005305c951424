// File over stdio, with exclusive opens as advisory locks.
#include "system/DT_File.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "system/DT_SysError.h"

namespace {

// The system's form of the path; empty (with the status error) for a name
// the system cannot take, which the calls below then fail on.
std::string Native(const Path& path) {
  std::string native;
  (void)ToNativePath(path.GetString(), &native);
  return native;
}

// The open flags of a C library mode text.
bool ModeFlags(const std::string& mode, int* oflags, bool* truncate) {
  if (mode.empty())
    return false;
  // Only the first letter and a '+' anywhere count, so a 'b' changes nothing. "w+b" gives O_RDWR |
  // O_CREAT with truncate set; O_TRUNC is left out because the caller truncates later.
  bool plus = mode.find('+') != std::string::npos;
  *truncate = false;
  switch (mode[0]) {
  case 'r':
    *oflags = plus ? O_RDWR : O_RDONLY;
    return true;
  case 'w':
    *oflags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
    *truncate = true;
    return true;
  case 'a':
    *oflags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    return true;
  default:
    return false;
  }
}

String ErrText(int err) { return SystemMessageText(ErrnoToSystemCode(err)); }

}  // namespace

File::File() = default;

// Stores the settings without touching the disk; Open uses them.
File::File(const Path& path, const String& mode, bool exclusive)
    : m_mode(mode), m_exclusive(exclusive), m_path(path) {}

File::~File() { Close(); }

void File::SetPath(const Path& path) {
  DT_ASSERT_MSG(m_handle == nullptr, "A file's path was changed while it is open (m_Handle == NULL)");
  m_path = path;
}

bool File::OpenPath(const Path& path, const String& mode, bool exclusive) {
  // Refused before the members change, because Close later needs m_path to name the file that is
  // open. When Open itself fails, the new path and mode stay stored.
  if (m_handle) {
    DT_SET_ERROR(DT_ERR_FILE_ALREADY_OPEN, {u"file", path.GetString()});
    return false;
  }
  m_path = path;
  m_mode = mode;
  m_exclusive = exclusive;
  return Open();
}

bool File::Open() {
  Status::ClearError(true);
  if (m_handle) {
    DT_SET_ERROR(DT_ERR_FILE_ALREADY_OPEN, {u"file", m_path.GetString()});
    return false;
  }
  if (m_path.IsEmpty()) {
    DT_SET_ERROR(DT_ERR_FILE_NO_PATH);
    return false;
  }
  // The file is opened, locked and only then truncated, so that an open
  // refused for sharing leaves the holder's file as it is.
  std::string mode = StringA(m_mode).GetChars();
  std::string native;
  if (!ToNativePath(m_path.GetString(), &native))
    return false;
  int oflags = 0;
  bool truncate = false;
  // Stands as the reported error when the mode text is rejected and open is never called.
  int err = EINVAL;
  int fd = -1;
  if (ModeFlags(mode, &oflags, &truncate)) {
    fd = open(native.c_str(), oflags | O_CLOEXEC, 0666);
    err = errno;
  }
  // LOCK_NB makes a conflicting lock fail at once instead of waiting. The lock lasts until the
  // descriptor is closed, so it needs no unlock call. errno is saved before close, which may
  // overwrite it.
  if (fd >= 0 && flock(fd, (m_exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    err = errno;
    close(fd);
    fd = -1;
  }
  struct stat st;
  // Only regular files are truncated: ftruncate fails on a pipe or a device, which would otherwise
  // refuse a "w" open of one.
  bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fd >= 0 && truncate && regular && ftruncate(fd, 0) != 0) {
    err = errno;
    close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed by hand. fdopen does not truncate for "w", so the step above is what empties
    // the file.
    m_handle = fdopen(fd, mode.c_str());
    if (!m_handle) {
      err = errno;
      close(fd);
    }
  }
  if (!m_handle) {
    DT_SET_ERROR(DT_ERR_FILE_OPEN, {u"err", ErrText(err)}, {u"file", m_path.GetString()});
    return false;
  }
  return true;
}

bool File::OpenTemp() {
  // OpenPath refuses while a file is open, so the previous one is closed first, and deleted if it
  // was temporary.
  Close();
  Path name = Path::MakeTempFileName(Path());
  if (name.IsEmpty())
    return false;
  if (!OpenPath(name, String(u"w+b"), true)) {
    unlink(Native(name).c_str());
    return false;
  }
  m_deleteOnClose = true;
  return true;
}

void File::Close() {
  if (!m_handle)
    return;
  // Writes out buffered data and closes the descriptor, which also drops the lock.
  fclose(m_handle);
  m_handle = nullptr;
  if (m_deleteOnClose) {
    unlink(Native(m_path).c_str());
    m_deleteOnClose = false;
  }
}

void File::Delete() { unlink(Native(m_path).c_str()); }

// For a closed file this tests readability: a file that exists but may not be read gives false. No
// lock is taken, so one held exclusively elsewhere still counts.
bool File::Exists() {
  if (m_handle)
    return true;
  if (m_path.IsEmpty())
    return false;
  FILE* f = fopen(Native(m_path).c_str(), "r");
  if (!f)
    return false;
  fclose(f);
  return true;
}

int File::Read(void* buffer, int bytes) {
  DT_ASSERT_MSG(m_handle != nullptr, "A file was read while it is not open (m_Handle != NULL)");
  if (bytes <= 0)
    return 0;
  size_t n = fread(buffer, 1, (size_t)bytes, m_handle);
  // A short count alone is the end of the file and no error: asking for 100 bytes with 30 left
  // returns 30 and records nothing.
  if (ferror(m_handle)) {
    int err = errno;
    clearerr(m_handle);
    DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", ErrText(err)}, {u"file", m_path.GetString()});
  }
  return (int)n;
}

int File::Write(const void* buffer, int bytes) {
  DT_ASSERT_MSG(m_handle != nullptr, "A file was written while it is not open (m_Handle != NULL)");
  if (bytes <= 0)
    return 0;
  size_t n = fwrite(buffer, 1, (size_t)bytes, m_handle);
  // Unlike in Read, any short count here is a failure.
  if (n < (size_t)bytes) {
    int err = errno;
    clearerr(m_handle);
    DT_SET_ERROR(DT_ERR_FILE_WRITE, {u"err", ErrText(err)}, {u"file", m_path.GetString()});
  }
  return (int)n;
}

int File::Tell() {
  DT_ASSERT_MSG(m_handle != nullptr, "A file's position was asked while it is not open (m_Handle != NULL)");
  return (int)ftell(m_handle);
}

int File::Seek(int offset, int origin) {
  DT_ASSERT_MSG(m_handle != nullptr, "A file was positioned while it is not open (m_Handle != NULL)");
  int whence = origin == SeekFromEnd ? SEEK_END : origin == SeekFromCurrent ? SEEK_CUR : SEEK_SET;
  // Returns the new position from the start: Seek(-10, SeekFromEnd) on a 100-byte file gives 90.
  fseek(m_handle, offset, whence);
  return (int)ftell(m_handle);
}

int File::GetSize() {
  if (m_handle) {
    // The position is put back afterwards, so callers can ask between reads. Seeking also flushes
    // buffered writes, so the size includes them.
    long pos = ftell(m_handle);
    fseek(m_handle, 0, SEEK_END);
    long size = ftell(m_handle);
    fseek(m_handle, pos, SEEK_SET);
    return (int)size;
  }
  FILE* f = fopen(Native(m_path).c_str(), "rb");
  if (!f) {
    DT_SET_ERROR(DT_ERR_FILE_OPEN, {u"err", ErrText(errno)}, {u"file", m_path.GetString()});
    return 0;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fclose(f);
  return (int)size;
}
