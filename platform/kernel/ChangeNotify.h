// Change notifications on a folder: a waitable handle that becomes signalled
// when something the filter names happens to the folder's direct entries, and
// stays signalled until FindNextChangeNotification re-arms it.
//
// Each handle is one inotify instance, so its descriptor can be waited on
// with WaitMany beside events and other handles.
//
//  - kChangeFileName (0x1): an entry is created, deleted, or moved into or
//    out of the folder (a rename inside it is both).
//  - kChangeLastWrite (0x10): a file is written, closed after writing, or
//    has its times (or other attributes) changed.
//  - The kernel's queue overflowing counts as a change (what was lost cannot
//    be told apart); the handle counts them.
//  - FindNextChangeNotification drains every pending notification, so one
//    wake-up stands for all the changes seen so far.
//  - A folder that is deleted or moved away signals once more; the next
//    FindNextChangeNotification answers false and from then on the handle
//    has failed: every wait on it answers failure, never signalled.
//
// Sub-folders are not watched (watchSubtree true is refused with ENOTSUP).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

constexpr uint32_t kChangeFileName = 0x1;
constexpr uint32_t kChangeLastWrite = 0x10;

class ChangeNotification {
public:
  ~ChangeNotification();
  ChangeNotification(const ChangeNotification&) = delete;
  ChangeNotification& operator=(const ChangeNotification&) = delete;

  // The descriptor to wait on (WaitItem::fd).
  int Fd() const { return m_fd; }
  // The folder's watch ended (deleted or moved away).
  bool Failed() const { return m_failed; }
  // Kernel queue overflows seen by FindNextChangeNotification so far.
  uint32_t Overflows() const { return m_overflows; }

private:
  ChangeNotification() = default;
  friend ChangeNotification* FindFirstChangeNotification(const std::string&, bool, uint32_t);
  friend bool FindNextChangeNotification(ChangeNotification*);
  void Fail();

  int m_fd = -1;
  int m_watch = -1;
  bool m_failed = false;
  uint32_t m_overflows = 0;
};

// Starts watching `folder`. Null on failure with errno set (ENOENT, ENOTDIR,
// EINVAL for a filter naming neither change, ENOTSUP for a subtree).
ChangeNotification* FindFirstChangeNotification(const std::string& folder, bool watchSubtree, uint32_t filter);
// Drains the pending notifications; false (errno ENOENT) once the folder is
// gone, or EINVAL for a null handle.
bool FindNextChangeNotification(ChangeNotification* handle);
// Stops watching and frees the handle (null is allowed).
void FindCloseChangeNotification(ChangeNotification* handle);

}  // namespace plat
