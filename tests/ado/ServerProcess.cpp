/*
 * Runs a server's programs as child processes under a chosen identity. ServerIdentity picks the
 * user, and its result goes into Run, Spawn and MakeFolder, which treat a uid of -1 as no change
 * of user. Run and Spawn fork into Become, which ends in the new program or in _exit. Run collects
 * the output through a pipe and waits for the child, while Spawn returns the pid at once and
 * leaves reaping to its caller.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "../Shell.h"
#include "../TestWait.h"

namespace serverproc {

namespace {

// In the child: become the identity and run argv; never returns.
[[noreturn]] void Become(const std::vector<std::string>& argv, const Identity& as, int outFd) {
  dup2(outFd, 1);
  dup2(outFd, 2);
  int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, 0);
  if (as.uid != uid_t(-1)) {
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(as.gid) != 0 || setuid(as.uid) != 0)
      _exit(126);
  }
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace

Identity ServerIdentity(const char* serviceAccount) {
  Identity id;
  if (geteuid() != 0) {
    if (passwd* me = getpwuid(geteuid()))
      id.name = me->pw_name;
    return id;
  }
  passwd* account = getpwnam(serviceAccount);
  if (!account)
    return id;
  id.uid = account->pw_uid;
  id.gid = account->pw_gid;
  id.name = serviceAccount;
  return id;
}

int Run(const std::vector<std::string>& argv, const Identity& as, std::string* out) {
  int pipefd[2] = {-1, -1};
  if (pipe2(pipefd, O_CLOEXEC) != 0)
    return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return -1;
  }
  if (pid == 0)
    Become(argv, as, pipefd[1]);
  // The parent's copy of the write end must go, or the read below would never see the end of the
  // output.
  close(pipefd[1]);
  // The output is read to its end, bounded by the clock: a tool that hangs
  // (or leaves something behind that holds its output) fails its caller
  // with what it wrote instead of holding the test.
  const double seconds = 4 * testwait::kEventSeconds;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(seconds));
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  for (;;) {
    const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
    n = left > 0 ? testshell::ReadWithin(pipefd[0], buffer, sizeof buffer, left) : -1;
    if (n > 0)
      text.append(buffer, size_t(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  close(pipefd[0]);
  int status = 0;
  // Zero means the output ended; a negative n, from the clock or a failed read, takes the kill
  // path.
  const bool timedOut = n != 0;
  if (timedOut || !testshell::WaitChild(pid, seconds, &status)) {
    kill(pid, SIGKILL);
    testshell::EndChild(pid, &status);
    text += "\n[" + argv[0] + " did not end within " + std::to_string(int(seconds)) + " s: killed]\n";
    if (out)
      *out = text;
    return -1;
  }
  if (out)
    *out = text;
  // Become's 126 and 127 come back here as ordinary exit statuses, while a child ended by a signal
  // gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t Spawn(const std::vector<std::string>& argv, const Identity& as, const std::string& logPath) {
  // Opened before the fork with the caller's rights, so the identity needs no access to the path
  // itself.
  int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0)
    Become(argv, as, log);
  close(log);
  return pid;
}

std::string MakeFolder(const char* prefix, const Identity& owner) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data()))
    return std::string();
  if (owner.uid != uid_t(-1) && chown(pattern.c_str(), owner.uid, owner.gid) != 0) {
    rmdir(pattern.c_str());
    return std::string();
  }
  chmod(pattern.c_str(), 0700);
  return pattern;
}

}  // namespace serverproc
