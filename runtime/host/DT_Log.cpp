// The application log file with rotation, the status display hooks and the stack walk.
#include "host/DT_Log.h"

#include "core/DT_Status.h"
#include "system/DT_SysError.h"

#include "platform/kernel/Kernel.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates every level of the folder; existing levels are no error. New
// levels are private (0700): the log holds what scripts write.
bool MakeFolders(const StringA& folder) {
  std::string path(folder.GetChars());
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/')
      continue;
    std::string level = path.substr(0, i);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

void RecordSystemError(const char* func, const String& path) {
  int err = errno;
  String name = String(func) + u"(" + path + u")";
  Status::SetErrorAt(u"DT_ERR_WIN32_GENERAL",
                     FormatErrorMessage(u"DT_ERR_WIN32_GENERAL",
                                        {{u"func", name}, {u"err", String::FromUtf8(strerror(err))}, {u"errno", err}}),
                     err, err, __FILE__, __LINE__);
}

uint32_t& Threshold() {
  static uint32_t ms = 0;
  return ms;
}

}  // namespace

String GetExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return String();
  return String::FromUtf8(buffer, int(n));
}

String GetExecutableBaseName() {
  String path = GetExecutablePath();
  int slash = -1;
  for (int i = 0; i < path.Length(); ++i)
    if (path.GetAt(i) == u'/')
      slash = i;
  return path.Mid(slash + 1);
}

LogFile::LogFile(bool timeStamps, uint32_t sizeLimit) : m_timeStamps(timeStamps), m_limit(sizeLimit) {
  SetOutputMode(StreamNativeOrder | StreamText8Bit);
}

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const String& folder, const String& base) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Status::ClearError();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  String dir = folder;
  dir.ReplaceChar(u'\\', u'/');
  if (!dir.IsEmpty() && dir.GetAt(dir.Length() - 1) != u'/')
    dir += u'/';
  if (!dir.IsEmpty() && !MakeFolders(dir.ToUtf8())) {
    RecordSystemError("CreateDirectory", dir);
    return false;
  }
  m_path = dir + (base.IsEmpty() ? GetExecutableBaseName() : base) + u".log";
  return OpenLocked();
}

bool LogFile::OpenLocked() {
  // Private to the user (0600), whatever the umask allows.
  m_fd = ::open(m_path.ToUtf8().GetChars(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (m_fd < 0) {
    RecordSystemError("CreateFile", m_path);
    return false;
  }
  return true;
}

void LogFile::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

bool LogFile::IsOpen() const { return m_fd >= 0; }

int LogFile::Write(const void* data, int bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_fd < 0 || bytes <= 0)
    return bytes > 0 ? bytes : 0;
  const char* p = static_cast<const char*>(data);
  int left = bytes;
  while (left > 0) {
    ssize_t n = ::write(m_fd, p, size_t(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    p += n;
    left -= int(n);
  }
  // Every line counts towards the limit, however it was written: the log
  // stream's PrintLine, or a script's print that writes its text and its
  // line end as plain bytes.
  if (left == 0 && static_cast<const char*>(data)[bytes - 1] == '\n')
    RotateLocked();
  return bytes - left;
}

void LogFile::BeforeLine(const char16_t*, int) {
  if (!m_timeStamps)
    return;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S  ", &local);
  Write(stamp, int(n));
}

void LogFile::AfterLine(const char16_t*, int) {
  // The line end's write has rotated the file when it was due.
}

void LogFile::RotateLocked() {
  if (m_fd < 0 || m_limit == kNoLimit)
    return;
  off_t size = lseek(m_fd, 0, SEEK_END);
  if (size < 0 || uint64_t(size) < m_limit)
    return;
  ::close(m_fd);
  m_fd = -1;
  StringA path = m_path.ToUtf8();
  StringA old = (m_path + u".old").ToUtf8();
  // rename() replaces an older ".old" in one step; a failed rename leaves the
  // full log in place and it is appended to again.
  (void)::rename(path.GetChars(), old.GetChars());
  Status::Push();
  if (!OpenLocked())
    Status::ClearError();
  Status::Pop();
}

void SetStatusThreshold(uint32_t ms) { Threshold() = ms; }
uint32_t GetStatusThreshold() { return Threshold(); }
void NotifyStatusWindow(bool) {}
void ShutdownStatusWindow() {}

bool IsStatusMainThread() {
  static uint32_t mainThread = plat::CurrentThreadId();
  return plat::CurrentThreadId() == mainThread;
}

void WalkStack(StackTrace& out) {
  out = StackTrace();
  void* frames[StackTrace::kMaxFrames];
  int n = backtrace(frames, StackTrace::kMaxFrames);
  for (int i = 0; i < n; ++i)
    out.pc[i] = reinterpret_cast<uintptr_t>(frames[i]);
  out.count = uint32_t(n < 0 ? 0 : n);
}
