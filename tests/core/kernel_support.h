// Helpers shared by the kernel tests.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

// Lowers the descriptor limit for its lifetime, so that the next descriptor
// the process asks for cannot be made.
class NoMoreDescriptors {
public:
  NoMoreDescriptors() {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    int probe = dup(0);
    close(probe);
    rlimit low = m_saved;
    low.rlim_cur = rlim_t(probe);
    setrlimit(RLIMIT_NOFILE, &low);
  }
  ~NoMoreDescriptors() { setrlimit(RLIMIT_NOFILE, &m_saved); }
  NoMoreDescriptors(const NoMoreDescriptors&) = delete;
  NoMoreDescriptors& operator=(const NoMoreDescriptors&) = delete;

private:
  rlimit m_saved;
};
