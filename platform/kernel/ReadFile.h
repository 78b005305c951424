// Reading a whole file that came from outside (a document, a script module's
// text) into memory, bounded.
//
// Only regular files are read: a folder, a FIFO, a device (/dev/zero) or a
// socket is refused before any byte is read, so a read can neither block for
// ever on a FIFO without a writer nor grow without end. A file larger than the
// caller's limit is refused (also one that grows past the limit while it is
// read). Reads go in pieces that fit every count type on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// The errno-style answer when the path names something other than a regular file.
constexpr int kNotRegularFile = -1;

// Reads the file at the path (UTF-8) into `out`; answers 0, an errno value
// (EFBIG when larger than `limit` bytes), or kNotRegularFile. `out` is
// cleared on failure.
int ReadRegularFile(const char* path, size_t limit, std::vector<char>& out);

// The last change (nanoseconds since 1970) and the size of a regular file,
// taken with one look at it; false when the path names no regular file. A
// caller that keeps what it read from a file tells by them whether the file
// changed since.
bool RegularFileStamp(const char* path, int64_t& modified, uint64_t& size);
// The last change of a folder (an entry added, removed or renamed), as
// above; false when the path names no folder.
bool FolderStamp(const char* path, int64_t& modified);

// The same file checks for a reader that takes the bytes piece by piece
// (into a buffer of its own, converting as it goes). The file is closed when
// the reader goes.
class RegularFileReader {
public:
  RegularFileReader() = default;
  ~RegularFileReader();
  RegularFileReader(const RegularFileReader&) = delete;
  RegularFileReader& operator=(const RegularFileReader&) = delete;

  // Opens the file; answers as ReadRegularFile (a file already larger than
  // `limit` is refused here).
  int Open(const char* path, size_t limit);
  // The file's size when it was opened: a hint, the file may change.
  uint64_t SizeHint() const { return m_size; }
  // Reads up to `count` bytes; answers how many (0 at the end) or -1 with
  // the errno value in *err. Bytes past the limit fail with EFBIG.
  ptrdiff_t Read(char* buffer, size_t count, int* err);
  // Starts reading again from the file's first byte; answers 0 or an errno
  // value.
  int Restart();
  // Reads the rest of the file, appended to `out`, within the limit;
  // answers 0 or an errno value.
  int ReadRest(std::vector<char>& out);

private:
  int m_fd = -1;
  uint64_t m_size = 0;
  size_t m_limit = 0;
  size_t m_read = 0;
};

// A regular file's bytes mapped read-only into the process instead of read
// into its memory: no copy, and the pages are the page cache's own. Only for
// files that are replaced whole, never rewritten in place (ReplacingFile
// writes so): a mapped file cut short under the mapping would fault the
// reader. Unmapped when the object goes.
class MappedFile {
public:
  MappedFile() = default;
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file; answers as ReadRegularFile (an empty file maps nothing
  // and answers 0).
  int Open(const char* path, size_t limit);
  void Close();
  const char* Data() const { return static_cast<const char*>(m_data); }
  size_t Size() const { return m_size; }

private:
  void* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace plat
