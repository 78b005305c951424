// Objects that processes of one user share by name: the folder they live in,
// memory sections, the wake-up signal of a message queue and the liveness
// mark of a process.
//
// Every object is a file in one private folder: $XDG_RUNTIME_DIR/morvane, or
// without a runtime folder the user's state folder's "run"
// ($XDG_STATE_HOME/morvane/run, ~/.local/state/morvane/run). When that path
// leaves too little of a socket address for socket names, a folder made by
// mkdtemp under /tmp stands in, its name recorded in the state folder
// ("run-folder"), so that all processes of the user meet there. Never a fixed
// name under /tmp, which another user could make first. The folder is 0700
// and the files 0600; both must belong to the caller (checked with
// lstat/fstat, no links followed), so another user can neither open nor
// plant them. Names are escaped byte by byte, so a name never leaves the
// folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The folder of shared objects, created on first use; false with errno set
// when it cannot be made or is not the caller's own private folder.
bool SharedObjectFolder(std::string* folder);
// The full path of the shared object called name with the given suffix
// (".mem", ".fifo", ...); false with errno set on failure.
bool SharedObjectPath(const char* name, const char* suffix, std::string* path);

// Removes the shared object's file (those that have it open keep it).
bool RemoveSharedObject(const char* name, const char* suffix);

// Removes the files a process that is gone left behind: objects named
// "<root>/<pid>/..." whose process no longer exists and whose liveness mark
// "<root>/<pid>/evt" nobody holds. Answers how many files went.
size_t SweepSharedObjects(const char* root);

// A memory section: a file of the shared folder mapped by every process that
// opens it. It can grow; a process that finds it larger than its view maps
// it again (Remap).
class SharedSection {
public:
  SharedSection() = default;
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  // Opens the section, creating it with size bytes when create is set and it
  // does not exist (*created tells which); an existing one keeps its size.
  // False with errno set (ENOENT when it does not exist and create is clear).
  bool Open(const char* name, size_t size, bool create, bool* created);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  // Grows the file to at least size bytes and maps all of it.
  bool Grow(size_t size);
  // Maps the file's current size again when it changed.
  bool Remap();
  uint8_t* Data() const { return m_view; }
  size_t Size() const { return m_size; }
  // Removes the file (processes that have it open keep their mapping).
  bool Unlink();
  // Whether the section called name is still the file this one has open.
  bool SameFileAs(const char* name) const;

private:
  std::string m_path;
  int m_fd = -1;
  uint8_t* m_view = nullptr;
  size_t m_size = 0;
};

// The wake-up signal of a message queue: a FIFO of the shared folder. The
// owner keeps it open for reading (so it never reads end-of-file) and polls
// its descriptor; a sender writes one byte without blocking.
class QueueSignal {
public:
  QueueSignal() = default;
  ~QueueSignal();
  QueueSignal(const QueueSignal&) = delete;
  QueueSignal& operator=(const QueueSignal&) = delete;

  // The owner's side: creates the FIFO (replacing a stale one) and opens it.
  bool Create(const char* name);
  void Close();
  int Fd() const { return m_fd; }
  // Empties the FIFO (the signal is reset).
  void Reset();
  // Wakes the owner once (QueueSignalPeer): false when no owner has it open.
  static bool Post(const char* name);

private:
  std::string m_path;
  int m_fd = -1;
};

// The sender's side of a queue's signal, kept open by a sender that posts
// to the queue again and again. The FIFO opens for writing only while its
// owner has it open, and the kernel closes the owner's end when the owner
// dies however it ends: a queue whose owner is gone (killed, its files not
// yet swept) is told from a live one, and nothing is written where no one
// will read it.
class QueueSignalPeer {
public:
  QueueSignalPeer() = default;
  ~QueueSignalPeer();
  QueueSignalPeer(const QueueSignalPeer&) = delete;
  QueueSignalPeer& operator=(const QueueSignalPeer&) = delete;

  // False with errno set when no owner has it open (ENXIO: the process has
  // no queue) or it is not the caller's own.
  bool Open(const char* name);
  // Whether the owner still has it open.
  bool OwnerPresent() const;
  // Wakes the owner: false when it has gone. An owner that ends meanwhile
  // never raises SIGPIPE in the sender.
  bool Post();

private:
  int m_fd = -1;
};

// The liveness mark of a process: a lock file of the shared folder, locked
// for the process's whole life (the kernel drops the lock when it dies) and
// removed when it exits.
class Liveness {
public:
  // Marks the calling process alive under name, for the rest of its life.
  static bool Mark(const char* name);
  // Whether a process holds the mark name.
  static bool IsAlive(const char* name);
  // Removes the files of the marks this process holds (they read as gone
  // from then on); run by the runtime's shut-down and at a normal exit.
  static void RemoveMarks();
};

}  // namespace plat
