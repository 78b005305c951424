// File: the plain file stream over the C library's buffered files, in native
// byte order with 8-bit text. Not a counted object: it is embedded or made
// where it is used. A temporary file is deleted when it is closed.
//
// Sharing. An exclusive file takes an exclusive advisory lock, any other a
// shared one (the same locks as SysFile): an exclusive open fails while the
// file is open elsewhere, and any open fails while an exclusive one holds it.
#pragma once

#include <cstdio>

#include "core/DT_Stream.h"
#include "core/DT_String.h"
#include "system/DT_Path.h"

class File : public InputStream, public OutputStream, public SeekStream {
public:
  File();
  File(const Path& path, const String& mode, bool exclusive);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Only while closed (fatal otherwise).
  void SetPath(const Path& path);
  const Path& GetPath() const { return m_path; }
  const String& GetMode() const { return m_mode; }
  bool IsOpen() const { return m_handle != nullptr; }

  // Opens the stored path with the stored mode ("rb", "w+b", ...). Records
  // DT_ERR_FILE_ALREADY_OPEN, DT_ERR_FILE_NO_PATH or DT_ERR_FILE_OPEN.
  bool Open();
  bool OpenPath(const Path& path, const String& mode, bool exclusive);
  // A new uniquely named file in the temporary folder, "w+b", exclusive,
  // deleted when closed.
  bool OpenTemp();
  void Close();
  // Deletes the file at the path (no report).
  void Delete();
  // True when open, or when the path can be opened for reading.
  bool Exists();

  String GetDirectory() const { return m_path.GetDirectory(); }
  String GetDrive() const { return m_path.GetDrive(); }
  String GetBaseName() const { return m_path.GetBaseName(); }
  String GetExtension() const { return m_path.GetExtension(); }

  // A failure records DT_ERR_FILE_READ or DT_ERR_FILE_WRITE and answers the
  // bytes moved; the file stays open. Fatal on a closed file.
  int Read(void* buffer, int bytes) override;
  int Write(const void* buffer, int bytes) override;

  int Tell();
  int GetPosition() override { return Tell(); }
  // Origin 1: from the end, the offset added (negative moves back); 2: from
  // the current position; anything else: from the start.
  int Seek(int offset, int origin) override;
  // The size; for a closed file, of the file at the path (0 and
  // DT_ERR_FILE_OPEN when it cannot be opened).
  int GetSize() override;

private:
  FILE* m_handle = nullptr;
  String m_mode;
  bool m_exclusive = false;
  Path m_path;
  bool m_deleteOnClose = false;
};
