// Mutexes shared between processes of one user.
//
// The mutex lives in a small file mapped by every process that opens it:
// <shared folder>/<name>.mutex (Shared.h: $XDG_RUNTIME_DIR/morvane, else
// /tmp/morvane-<uid>). Files are mode 0600 and must belong to the caller, so
// another user can neither open nor plant them.
//
// Invariant: a file under the final name always holds an initialised mutex.
// The creator builds it in a temporary file beside it and link()s it into
// place, which fails if another process got there first; the loser drops its
// copy and opens the winner's.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/RobustLock.h"
#include "platform/kernel/Shared.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr uint32_t kMagic = 0x4D58524Du;  // "MRXM"

struct SharedBlock {
  uint32_t magic;
  uint32_t size;
  pthread_mutex_t mutex;
};

// Opens an existing file and checks it is ours and private.
int OpenExisting(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0 ||
      st.st_size < off_t(sizeof(SharedBlock))) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

SharedBlock* Map(int fd) {
  void* p = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<SharedBlock*>(p);
}

// Builds an initialised mutex file and links it under path. Answers the open
// descriptor, or -1 with errno (EEXIST when someone else created it).
int CreateNew(const std::string& folder, const std::string& path) {
  std::string tmp = folder + "/.mutex-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0)
    return -1;
  int err = 0;
  SharedBlock* block = nullptr;
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(SharedBlock)) != 0 || !(block = Map(fd))) {
    err = errno;
  } else {
    int rc = detail::InitRobustMutex(&block->mutex, true);
    if (rc != 0) {
      err = rc;
    } else {
      block->size = sizeof(SharedBlock);
      block->magic = kMagic;
      if (link(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    }
  }
  if (block)
    munmap(block, sizeof(SharedBlock));
  unlink(tmp.c_str());
  if (err != 0) {
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

struct SharedMutex::Impl {
  SharedBlock* block = nullptr;
};

SharedMutex* SharedMutex::Open(const char* name, bool* created) {
  if (created)
    *created = false;
  if (!name || !*name) {
    errno = EINVAL;
    return nullptr;
  }
  std::string folder, path;
  if (!SharedObjectFolder(&folder) || !SharedObjectPath(name, ".mutex", &path))
    return nullptr;

  bool isNew = false;
  int fd = -1;
  // Open, else create; a creation that loses the race opens the winner's file.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = OpenExisting(path);
    if (fd >= 0 || errno != ENOENT)
      break;
    fd = CreateNew(folder, path);
    if (fd >= 0)
      isNew = true;
    else if (errno != EEXIST)
      break;
  }
  if (fd < 0)
    return nullptr;

  SharedBlock* block = Map(fd);
  int err = errno;
  close(fd);
  if (!block) {
    errno = err;
    return nullptr;
  }
  if (block->magic != kMagic || block->size != sizeof(SharedBlock)) {
    munmap(block, sizeof(SharedBlock));
    errno = EINVAL;
    return nullptr;
  }
  SharedMutex* m = new SharedMutex;
  m->m_impl = new Impl;
  m->m_impl->block = block;
  if (created)
    *created = isNew;
  return m;
}

SharedMutex::~SharedMutex() {
  if (m_impl && m_impl->block)
    munmap(m_impl->block, sizeof(SharedBlock));
  delete m_impl;
}

WaitResult SharedMutex::Lock(uint32_t ms) {
  bool failed;
  return detail::LockRobustMutex(&m_impl->block->mutex, ms, &failed);
}

bool SharedMutex::Acquire(uint32_t ms, bool* abandoned) {
  bool failed;
  WaitResult r = detail::LockRobustMutex(&m_impl->block->mutex, ms, &failed);
  if (abandoned)
    *abandoned = r == WaitAbandoned && !failed;
  return r == WaitSignalled || (r == WaitAbandoned && !failed);
}

bool SharedMutex::Unlock() {
  // A recursive pthread mutex refuses (EPERM) an unlock by a non-owner.
  return pthread_mutex_unlock(&m_impl->block->mutex) == 0;
}

}  // namespace plat
