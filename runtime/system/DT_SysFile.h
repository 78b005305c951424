// SysFile: the system's file on the local machine (or on the connected
// device), a counted object that is all three streams, in native byte order
// with 8-bit text.
//
// Sharing. An open that withdraws sharing (SYSFILE_NO_SHARE_READ or
// SYSFILE_NO_SHARE_WRITE) takes an exclusive advisory lock on the file;
// every other open takes a shared one. So an open that withdraws sharing
// fails while the file is open elsewhere through SysFile or File, and any
// open fails while such an open holds it; the failure is a sharing violation
// (system code 32). Programs that do not take these locks are not held back.
#pragma once

#include <cstdint>

#include "core/DT_Handle.h"
#include "core/DT_Ref.h"
#include "core/DT_Stream.h"
#include "core/DT_String.h"
#include "values/DT_DateTime.h"

enum SysFileFlags : uint32_t {
  SYSFILE_READ = 0x1,
  SYSFILE_WRITE = 0x2,
  SYSFILE_APPEND = 0x4,         // positioned at the end after opening
  SYSFILE_TRUNCATE = 0x8,       // an existing file is cut to length 0
  SYSFILE_WRITE_THROUGH = 0x10,
  SYSFILE_DEVICE = 0x80,        // the file lies on the connected device
  SYSFILE_OPEN_EXISTING = 0x200,
  SYSFILE_NO_SHARE_READ = 0x400,
  SYSFILE_NO_SHARE_WRITE = 0x800,
  // Only a regular file opens: a directory, pipe or device is refused (as
  // opening a directory fails there), and a pipe without a writer does not
  // hold the open.
  SYSFILE_REGULAR_ONLY = 0x1000,
};

// The descriptor is the Handle part's handle.
class SysFile : public Handle, public OutputStream, public InputStream, public SeekStream {
  DT_OBJECT(SysFile, Handle)

public:
  SysFile();
  SysFile(const String& path, uint32_t flags);
  ~SysFile() override;

  // Opens the path (closing a file that is open). On failure the status
  // holds the system error with func "CreateFile(<path>)", the file has no
  // handle and the flags of the last good open stay.
  bool Open(const String& path, uint32_t flags);
  void Close() override;
  bool IsOpen() const { return m_handle >= 0; }
  const String& GetPath() const { return m_path; }
  uint32_t GetFlags() const { return m_flags; }

  int Read(void* buffer, int bytes) override;
  int Write(const void* buffer, int bytes) override;

  uint64_t GetSize64();
  int GetSize() override { return (int)GetSize64(); }
  bool SetPosition(int64_t position);
  int GetPosition() override;
  // Origin 0 from the start, 1 = size minus offset, 2 from the current
  // position; any other origin does not move. Answers the position.
  int Seek(int offset, int origin) override;

  // The last-write time in local time; the current time (and a status error)
  // on failure.
  DateTime GetFileTime();
  // Sets the last-write time from a local time.
  bool SetFileTime(const DateTime& time);
  // The last-write time as nanoseconds since 1970 (UTC), to the precision
  // the file system keeps (100 ns on the device); 0 and a status error on
  // failure.
  int64_t GetWriteTimeNs();
  bool SetWriteTimeNs(int64_t ns);
  // The file's index on its file system (the inode), which tells a file
  // replaced under the same name from the one read before; 0 on the device
  // and 0 with a status error on failure.
  uint64_t GetFileIndex();
  bool OnDevice() const;

  static bool Exists(const String& path, bool onDevice = false);
  // True when the path is missing, or its last-write time is later than time.
  static bool IsMissingOrNewer(const String& path, const DateTime& time);
  // Creates every folder level of the path (the last one too unless
  // skipLast); levels that exist already are no failure.
  static bool CreateDirectories(const String& path, bool onDevice, bool skipLast);

private:
  String m_path;
  uint32_t m_flags = SYSFILE_READ | SYSFILE_WRITE;
};
