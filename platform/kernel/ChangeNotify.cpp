// Folder change notifications over inotify, one instance per handle.
#include "platform/kernel/ChangeNotify.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr uint32_t kNameMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kWriteMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr uint32_t kGoneMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

ChangeNotification::~ChangeNotification() {
  if (m_fd >= 0)
    close(m_fd);
}

// A watch that ended keeps its descriptor number (a waiter may hold it) but
// the number now names the write end of a pipe whose reader is gone, which
// poll() reports as an error: every later wait on the handle fails.
void ChangeNotification::Fail() {
  m_failed = true;
  int pipes[2];
  if (pipe2(pipes, O_CLOEXEC) != 0)
    return;
  close(pipes[0]);
  dup3(pipes[1], m_fd, O_CLOEXEC);
  close(pipes[1]);
}

ChangeNotification* FindFirstChangeNotification(const std::string& folder, bool watchSubtree, uint32_t filter) {
  if (watchSubtree) {
    errno = ENOTSUP;
    return nullptr;
  }
  uint32_t mask = 0;
  if (filter & kChangeFileName)
    mask |= kNameMask;
  if (filter & kChangeLastWrite)
    mask |= kWriteMask;
  if (!mask) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0)
    return nullptr;
  int watch = inotify_add_watch(fd, folder.c_str(), mask | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (watch < 0) {
    int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  }
  auto* handle = new ChangeNotification();
  handle->m_fd = fd;
  handle->m_watch = watch;
  return handle;
}

bool FindNextChangeNotification(ChangeNotification* handle) {
  if (!handle) {
    errno = EINVAL;
    return false;
  }
  if (handle->m_failed) {
    errno = ENOENT;
    return false;
  }
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool gone = false;
  for (;;) {
    ssize_t n = read(handle->m_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // drained (EAGAIN)
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW)
        ++handle->m_overflows;
      if (event->mask & kGoneMask)
        gone = true;
      at += sizeof(inotify_event) + event->len;
    }
  }
  if (gone) {
    handle->Fail();
    errno = ENOENT;
    return false;
  }
  return true;
}

void FindCloseChangeNotification(ChangeNotification* handle) {
  delete handle;
}

}  // namespace plat
