// Events on eventfd.
//
// The eventfd counter is the signal: non-zero means signalled. Set adds one;
// consuming reads (and so zeroes) the whole counter, so several Sets before a
// wait still give one signal, as an event is a flag and not a count. Only one
// read can win the counter, which is how an auto-reset event wakes exactly one
// waiter: every waiter is woken by poll(), the losers find it empty and wait on.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Deadline.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat {

Event::Event(bool manualReset, bool initialState) : m_manual(manualReset) {
  m_fd = eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Event::~Event() {
  if (m_fd >= 0)
    close(m_fd);
}

void Event::Set() {
  if (m_fd < 0)
    return;
  uint64_t one = 1;
  // EAGAIN only when the counter is near its limit, which means it is set.
  while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Event::Reset() {
  if (m_fd < 0)
    return;
  uint64_t value;
  while (read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool Event::TryConsume() {
  if (m_fd < 0)
    return false;
  if (m_manual) {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  }
  uint64_t value;
  for (;;) {
    if (read(m_fd, &value, sizeof value) == ssize_t(sizeof value))
      return true;
    if (errno != EINTR)
      return false;
  }
}

WaitResult Event::Wait(uint32_t ms) {
  if (m_fd < 0)
    return WaitAbandoned;
  detail::Deadline deadline(ms);
  for (;;) {
    // A manual-reset event is signalled exactly while poll() finds it
    // readable, so one poll answers; an auto-reset one must win the counter.
    if (!m_manual && TryConsume())
      return WaitSignalled;
    pollfd p{m_fd, POLLIN, 0};
    int n = poll(&p, 1, deadline.PollTimeout());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return WaitAbandoned;
    }
    if (n == 0) {
      // The time-out may have been clamped to what poll() takes: go on if so.
      if (deadline.Passed())
        return WaitTimeout;
      continue;
    }
    if (p.revents & (POLLERR | POLLNVAL))
      return WaitAbandoned;
    if (m_manual && (p.revents & POLLIN))
      return WaitSignalled;
  }
}

}  // namespace plat
