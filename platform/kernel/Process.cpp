// Child processes over posix_spawn and pidfds.
//
// The child is started with posix_spawnp (no shell, no fork of a large
// parent); its folder is changed with the spawn's chdir action, and every
// descriptor above 2 is closed in it, so it sees nothing the runtime opened.
// The pidfd becomes readable when the child ends; the child is reaped by the
// first ExitCode after that.
#include "platform/kernel/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends the arguments of cmd from index i on.
void AppendArguments(const std::string& cmd, size_t i, std::vector<std::string>& args) {
  size_t n = cmd.size();
  for (;;) {
    while (i < n && IsBlank(cmd[i]))
      ++i;
    if (i >= n)
      break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(cmd[i]))) {
      if (cmd[i] == '\\') {
        size_t count = 0;
        while (i < n && cmd[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && cmd[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to the quote rule below.
        } else {
          arg.append(count, '\\');
        }
        continue;
      }
      if (cmd[i] == '"') {
        if (quoted && i + 1 < n && cmd[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += cmd[i++];
    }
    args.push_back(arg);
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& cmd) {
  std::vector<std::string> args;
  size_t i = 0, n = cmd.size();
  while (i < n && IsBlank(cmd[i]))
    ++i;
  if (i >= n)
    return args;
  // The program: quoted up to the next quote, else up to a blank.
  std::string first;
  if (cmd[i] == '"') {
    ++i;
    while (i < n && cmd[i] != '"')
      first += cmd[i++];
    if (i < n)
      ++i;
  } else {
    while (i < n && !IsBlank(cmd[i]))
      first += cmd[i++];
  }
  args.push_back(first);
  AppendArguments(cmd, i, args);
  return args;
}

std::vector<std::string> ProgramArgv(const std::string& program, const std::string& arguments) {
  std::vector<std::string> args{program};
  AppendArguments(arguments, 0, args);
  return args;
}

std::string UnquoteProgramPath(const std::string& path) {
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
    return path.substr(1, path.size() - 2);
  return path;
}

std::string QuoteCommandLineArgument(const std::string& arg, bool always) {
  if (!always && !arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
    return arg;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      out += c;
      continue;
    }
    if (c == '"') {
      out.append(slashes + 1, '\\');  // n backslashes, then a literal quote
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes, '\\');  // the closing quote must stay a quote
  out += '"';
  return out;
}

bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

int DuplicateFd(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int PipeBytesAvailable(int fd) {
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) != 0)
    return -1;
  return count;
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_killed = false;
  if (m_pidfd >= 0)
    close(m_pidfd);
  m_pidfd = -1;
  m_pid = -1;
  m_reaped = false;
  m_exitCode = StillActive;
}

bool ChildProcess::Start(const SpawnSpec& spec) {
  Release();
  if (spec.argv.empty() || spec.program.empty()) {
    errno = EINVAL;
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[3] = {spec.stdinFd, spec.stdoutFd, spec.stderrFd};
  for (int target = 0; target < 3; ++target) {
    // dup2 onto itself would keep close-on-exec; adddup2 clears it.
    if (fds[target] >= 0)
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
  }
  if (fds[0] < 0 && spec.emptyInput)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!spec.dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, spec.dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& a : spec.argv)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, spec.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    int err = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    errno = err;
    return false;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  m_pid = pid;
  m_pidfd = pidfd;
  return true;
}

uint32_t ChildProcess::ExitCode() {
  std::lock_guard<std::mutex> guard(m_lock);
  return ExitCodeLocked();
}

uint32_t ChildProcess::ExitCodeLocked() {
  if (m_pid <= 0 || m_reaped)
    return m_exitCode;
  siginfo_t info = {};
  if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0)
    return StillActive;
  m_reaped = true;
  if (info.si_code == CLD_EXITED)
    m_exitCode = uint32_t(info.si_status);
  else if (m_killed && info.si_status == SIGKILL)
    m_exitCode = m_killCode;  // ended by Terminate: the code it was given
  else
    m_exitCode = 128u + uint32_t(info.si_status);
  return m_exitCode;
}

WaitResult ChildProcess::Wait(uint32_t ms) {
  if (m_pidfd < 0)
    return WaitAbandoned;
  struct pollfd p = {m_pidfd, POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, ms == Infinite ? -1 : int(ms));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0)
    return WaitAbandoned;
  return rc == 0 ? WaitTimeout : WaitSignalled;
}

bool ChildProcess::Terminate(uint32_t code) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pidfd < 0)
      return false;
    if (ExitCodeLocked() != StillActive)
      return true;
    if (syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) != 0)
      return false;
    m_killed = true;
    m_killCode = code;
  }
  Wait(Infinite);
  ExitCode();
  return true;
}

}  // namespace plat
