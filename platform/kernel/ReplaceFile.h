// Replacing a file whole: the one way every part of the system writes a file
// that must never be seen half-written (documents, images, the registry store,
// settings, packages, rotated logs).
//
// The rule: the new content goes to a temporary file beside the target, is
// written in full and flushed, and is renamed over the target; the folder is
// flushed after the rename. Until the rename the old file stays whole; after
// it the new one is complete on disk. On every failure the temporary file is
// removed and the target is left as it was.
//
// Around that rule:
//  - A symbolic link is followed to the file it names, and that file is
//    replaced (the link stays a link); a caller may ask for the link itself
//    to be replaced instead.
//  - A target that exists and may not be written is refused with EACCES
//    before anything is written. A file that nobody may write (no write bit
//    at all) counts as read-only even for the superuser.
//  - The replaced file keeps the target's permission bits; a new file is
//    created with the mode given (the umask applies).
//  - Writing past the process's file-size limit fails with EFBIG instead of
//    killing the process: SIGXFSZ is ignored from the first use on (unless the
//    program already chose its own handling).
//  - Temporary names are "<name>.~<pid>.<n>.tmp", unique among the threads of
//    a process (one atomic counter) and created exclusively. A writer holds an
//    advisory lock on its temporary while it lives. A temporary of this pattern
//    for the same target that nobody holds a lock on, that we own, and that
//    was last written before our own temporary was made is what a killed
//    writer left behind: the next replacement of the same file removes it.
//
// Results are errno values, 0 on success.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// One replacement in progress. Open, Write as often as needed, Commit. A
// replacement destroyed (or abandoned) before Commit removes its temporary.
class ReplacingFile {
public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // What a symbolic link at the path means: the file it names is replaced
  // (Follow), or the link itself is replaced by the new file and nothing is
  // written through it (Replace; for output whose name was chosen here).
  enum class Links { Follow, Replace };
  // Starts replacing `path` (newMode is the mode of a file that does not
  // exist yet). Refuses a read-only target with EACCES.
  int Open(const std::string& path, unsigned newMode = 0666, Links links = Links::Follow);
  // Appends bytes to the temporary, across interruptions and short writes.
  // The first failure sticks: later writes do nothing and Commit reports it.
  int Write(const void* data, size_t size);
  // Flushes the temporary, renames it over the target and flushes the folder.
  int Commit();
  // Removes the temporary; the target stays as it was.
  void Abandon();

  bool IsOpen() const { return m_fd >= 0; }
  // The file being replaced, after symbolic links were followed.
  const std::string& Target() const { return m_target; }
  const std::string& TemporaryPath() const { return m_temp; }

private:
  int m_fd = -1;
  int m_error = 0;
  std::string m_target;
  std::string m_temp;
};

// Replaces the file at `path` with `size` bytes at `data`.
int WriteFileReplacing(const std::string& path, const void* data, size_t size, unsigned newMode = 0666);

// Follows symbolic links from `path` to the file they finally name (which
// need not exist). Returns 0 or errno (ELOOP for a cycle).
int FollowLinks(const std::string& path, std::string* target);

// Ignores SIGXFSZ unless the program handles it itself, so that a write past
// the file-size limit fails with EFBIG instead of ending the process. Every
// replacement calls it first; a program may call it at start-up so that its
// other writes (logs) fail the same way.
void IgnoreFileSizeSignal();

// Whether `name` (a bare file name) is a temporary that a replacement of the
// file named `base` makes.
bool IsReplacementTemporary(const std::string& name, const std::string& base);

}  // namespace plat
