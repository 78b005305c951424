// The application log: one text file per application, named after the
// executable ("<folder>/<exe>.log"), to which the process-wide log stream
// writes time-stamped lines. When a line (any write that ends with a line
// feed, whoever makes it) brings the file to the size limit, the file is moved aside to "<log>.old" (replacing an older one) and a new, empty
// log is started, so a log grows past the limit by at most one line.
//
// Any thread may write; one mutex serialises writes, opening and rotation.
#pragma once

#include "core/DT_Stream.h"
#include "core/DT_String.h"

#include <cstdint>
#include <mutex>

class LogFile : public OutputStream {
public:
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
  static constexpr uint32_t kDefaultLimit = 1048576;

  LogFile(bool timeStamps = true, uint32_t sizeLimit = kDefaultLimit);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Creates the folder (every level) and opens "<folder>/<base>.log" for
  // appending; base is the executable's name when empty. False with the
  // status set on failure.
  bool Open(const String& folder, const String& base = String());
  void Close();
  bool IsOpen() const;
  const String& GetPath() const { return m_path; }

  int Write(const void* data, int bytes) override;
  void BeforeLine(const char16_t* text, int bytes) override;
  void AfterLine(const char16_t* text, int bytes) override;

private:
  bool OpenLocked();
  void RotateLocked();

  std::recursive_mutex m_mutex;
  int m_fd = -1;
  bool m_timeStamps;
  uint32_t m_limit;
  String m_path;
};

// The executable's file name without its folder.
String GetExecutableBaseName();
// The executable's full path.
String GetExecutablePath();

// The status display hooks. No status display exists; the threshold is kept
// for one that lists threads busy for longer than it.
void SetStatusThreshold(uint32_t ms);
uint32_t GetStatusThreshold();
void NotifyStatusWindow(bool changed);
void ShutdownStatusWindow();
bool IsStatusMainThread();

// The program counters of the calling thread's stack, innermost first.
struct StackTrace {
  static constexpr int kMaxFrames = 50;
  uintptr_t pc[kMaxFrames] = {};
  uint32_t count = 0;
};
void WalkStack(StackTrace& out);
