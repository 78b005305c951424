// Waiting on several descriptors with one poll().
//
// "Any": the first readable entry in order wins; an auto-reset event counts
// only if this waiter consumes its signal, so it wakes one waiter as it would
// alone. "All": every entry must be signalled at the same moment. We poll the
// entries not yet seen ready; once none is left, a zero-time poll confirms all
// of them together and the auto-reset events are consumed in order. If one of
// them was taken by another waiter meanwhile, the ones already consumed are
// set again (giving them back) and the wait goes on.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Deadline.h"

#include <cerrno>
#include <poll.h>
#include <vector>

namespace plat {

namespace {

int FdOf(const WaitItem& item) {
  return item.event ? item.event->Fd() : item.fd;
}

bool AutoReset(const WaitItem& item) {
  return item.event && !item.event->ManualReset();
}

// poll() over the given entries; answers -1 on failure (EINTR excluded, which
// answers 0 as if nothing happened), else the number of ready entries.
int PollEntries(pollfd* fds, size_t count, int timeout, bool* broken) {
  *broken = false;
  int n = poll(fds, count, timeout);
  if (n < 0)
    return errno == EINTR ? 0 : -1;
  for (size_t i = 0; i < count; ++i)
    if (fds[i].revents & (POLLERR | POLLNVAL))
      *broken = true;
  return n;
}

int PollEntries(std::vector<pollfd>& fds, int timeout, bool* broken) {
  return PollEntries(fds.data(), fds.size(), timeout, broken);
}

// A few entries (the usual wait: a stop event and one or two more) are kept
// on the stack: a thread that only waits then never allocates, and the C
// library makes no heap of its own for it.
constexpr size_t kEntriesOnStack = 8;

WaitResult WaitAny(const WaitItem* items, size_t count, detail::Deadline& deadline, size_t* index) {
  pollfd few[kEntriesOnStack];
  std::vector<pollfd> many;
  pollfd* fds = few;
  if (count > kEntriesOnStack) {
    many.resize(count);
    fds = many.data();
  }
  for (size_t i = 0; i < count; ++i)
    fds[i] = pollfd{FdOf(items[i]), POLLIN, 0};
  for (;;) {
    bool broken;
    int n = PollEntries(fds, count, deadline.PollTimeout(), &broken);
    if (n < 0 || broken)
      return WaitAbandoned;
    for (size_t i = 0; i < count && n > 0; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP)))
        continue;
      if (AutoReset(items[i]) && !items[i].event->TryConsume())
        continue;  // another waiter took the signal
      *index = i;
      return WaitSignalled;
    }
    if (deadline.Passed())
      return WaitTimeout;
  }
}

WaitResult WaitAll(const WaitItem* items, size_t count, detail::Deadline& deadline) {
  std::vector<bool> seen(count, false);
  std::vector<pollfd> fds;
  std::vector<size_t> which;
  for (;;) {
    // Wait until every entry not yet seen ready has been.
    fds.clear();
    which.clear();
    for (size_t i = 0; i < count; ++i) {
      if (!seen[i]) {
        fds.push_back(pollfd{FdOf(items[i]), POLLIN, 0});
        which.push_back(i);
      }
    }
    if (!fds.empty()) {
      bool broken;
      int n = PollEntries(fds, deadline.PollTimeout(), &broken);
      if (n < 0 || broken)
        return WaitAbandoned;
      for (size_t k = 0; k < fds.size(); ++k)
        if (fds[k].revents & (POLLIN | POLLHUP))
          seen[which[k]] = true;
      if (n == 0 && deadline.Passed())
        return WaitTimeout;
      continue;
    }

    // All were seen: confirm them together.
    fds.resize(count);
    for (size_t i = 0; i < count; ++i)
      fds[i] = pollfd{FdOf(items[i]), POLLIN, 0};
    bool broken;
    if (PollEntries(fds, 0, &broken) < 0 || broken)
      return WaitAbandoned;
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) {
        seen[i] = false;
        all = false;
      }
    }
    if (all) {
      size_t taken = 0;
      for (; taken < count; ++taken) {
        if (AutoReset(items[taken]) && !items[taken].event->TryConsume())
          break;
      }
      if (taken == count)
        return WaitSignalled;
      for (size_t i = 0; i < taken; ++i)
        if (AutoReset(items[i]))
          items[i].event->Set();
      seen[taken] = false;
    }
    if (deadline.Passed())
      return WaitTimeout;
  }
}

}  // namespace

WaitResult WaitMany(const WaitItem* items, size_t count, bool waitAll, uint32_t ms, size_t* index) {
  size_t dummy;
  if (!index)
    index = &dummy;
  *index = 0;
  if (!items || count == 0) {
    errno = EINVAL;
    return WaitAbandoned;
  }
  for (size_t i = 0; i < count; ++i) {
    if (FdOf(items[i]) < 0) {
      errno = EBADF;
      return WaitAbandoned;
    }
  }
  detail::Deadline deadline(ms);
  return waitAll ? WaitAll(items, count, deadline) : WaitAny(items, count, deadline, index);
}

}  // namespace plat
