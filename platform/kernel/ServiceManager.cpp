// Notices to the service manager over its datagram socket.
#include "platform/kernel/ServiceManager.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

bool StartedByServiceManager() {
  const char* id = getenv("INVOCATION_ID");
  return id && *id;
}

bool NotifyServiceManager(const char* state) {
  const char* name = getenv("NOTIFY_SOCKET");
  // Anything but an absolute path or an '@' name, an empty value included, counts as no socket.
  if (!name || (name[0] != '/' && name[0] != '@')) {
    errno = ENOENT;
    return false;
  }
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  size_t length = strlen(name);
  // Refusing an equal length too keeps a zero byte after the longest path.
  if (length >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(address.sun_path, name, length);
  if (name[0] == '@')
    address.sun_path[0] = 0;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  // Every byte within the length belongs to an abstract name, so the zero padding must stay out:
  // "@ab" passes the offset of sun_path plus 3.
  socklen_t size = socklen_t(offsetof(struct sockaddr_un, sun_path) + length);
  ssize_t sent = sendto(fd, state, strlen(state), MSG_NOSIGNAL, reinterpret_cast<struct sockaddr*>(&address), size);
  // close may overwrite the errno of a failed send.
  int err = errno;
  close(fd);
  errno = err;
  return sent == ssize_t(strlen(state));
}

bool ServiceManagerRunning() {
  struct stat st;
  return lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
      return false;
  }
  // EEXIST also comes from a plain file, so the end result is checked.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceLink(const std::string& path, const std::string& target) {
  std::string tmp = path + ".new-link";
  // A leftover link would make symlink fail with EEXIST.
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0)
    return false;
  // rename swaps the link in one step, so path is never missing in between.
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    errno = err;
    return false;
  }
  return true;
}

}  // namespace plat
