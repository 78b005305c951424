// A command run for a test that reads what it wrote: a program (found on
// PATH) or a shell command line, its standard output (and, when asked, its
// standard error) read to the end, then its exit status. Given a time limit,
// a command still running when it passes is killed with everything it
// started (it runs in a process group of its own then) and the result says
// so: a tool that hangs fails its test instead of holding it until ctest's
// own time-out.
//
// Also here: a program left running beside the test whose output lines are
// read as they come, each within a time bound (Spawned), and a bounded wait
// for a child's end (WaitChild). The end of a child is waited for on a
// process descriptor (pidfd) where the kernel has them, polled otherwise.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testshell {

struct ShellResult {
  int code = -1;          // the exit status; -1 when it did not start, a signal ended it or it timed out
  int signal = 0;         // the signal that ended it, 0 when it exited or timed out
  bool started = false;   // false when the program could not be started at all
  bool timedOut = false;  // it was still running when its time limit passed, and was killed
  std::string output;     // what it wrote to its standard output (before it was killed, when it was)
  std::string error;      // what it wrote to its standard error, when RunOptions::captureError asked for it
};

struct RunOptions {
  double seconds = 0;        // > 0: the command's wall-clock time
  bool capture = true;       // its standard output into the result, else where the test's goes
  bool captureError = false;  // its standard error into the result, else where the test's goes
  // Its standard input, written to it as it reads and then closed; without
  // it the test's own is inherited.
  std::optional<std::string> input;
  // Its whole environment ("NAME=value" entries); without it, the test's.
  std::optional<std::vector<std::string>> environment;
  // Called with its pid when the time limit has passed, before it is killed
  // (to print its stacks, say).
  std::function<void(pid_t)> onTimeOut;
  // Looks for the end every 10 ms as on a kernel without process
  // descriptors (for the tests of this file).
  bool pollForEnd = false;
};

namespace detail {

using Clock = std::chrono::steady_clock;

// A process descriptor for the child, -1 where the kernel has none.
inline int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

inline Clock::time_point Deadline(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The milliseconds left until `end` for poll(), 0 once it passed.
inline int MsLeft(Clock::time_point end) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return ms > 0 ? static_cast<int>(std::min<long long>(ms, 1000000)) : 0;
}

// Reads what is there into `into`; false at the end of the stream (or an
// error other than a signal or an empty non-blocking pipe).
inline bool ReadSome(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace detail

// Waits up to `seconds` (0: without a limit) for the child `pid` to end and
// reaps it; true with its wait status in `status`, false when it is still
// running (or is no child of this process). Its end is waited for on a process descriptor, or with `polled`
// (or without one) looked for every 10 ms.
inline bool WaitChild(pid_t pid, double seconds, int* status = nullptr, bool polled = false) {
  int local = 0;
  if (!status)
    status = &local;
  bool gone = false;  // not a child to wait for (any more)
  auto reaped = [&](int flags) {
    pid_t r;
    while ((r = waitpid(pid, status, flags)) < 0 && errno == EINTR) {
    }
    gone = r < 0;
    return r == pid;
  };
  if (seconds <= 0)
    return reaped(0);
  const int fd = polled ? -1 : detail::OpenPidFd(pid);
  const detail::Clock::time_point end = detail::Deadline(seconds);
  bool ended = reaped(WNOHANG);
  while (!ended && !gone) {
    const int left = detail::MsLeft(end);
    if (left == 0)
      break;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, left) < 0 && errno != EINTR)
        break;
    } else {
      usleep(static_cast<useconds_t>(std::min(left, 10)) * 1000);
    }
    ended = reaped(WNOHANG);
  }
  if (fd >= 0)
    close(fd);
  return ended;
}

// Runs args[0] (found on PATH) with the arguments as `options` say.
inline ShellResult Run(const std::vector<std::string>& args, const RunOptions& options) {
  ShellResult result;
  if (args.empty())
    return result;
  std::vector<std::string> copy = args;
  std::vector<char*> argv = detail::Pointers(copy);
  std::vector<std::string> environment = options.environment ? *options.environment : std::vector<std::string>();
  std::vector<char*> envp = detail::Pointers(environment);

  // The pipes: [0] its input, [1] its output, [2] its error output.
  const bool wanted[3] = {options.input.has_value(), options.capture, options.captureError};
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  auto closeAll = [&] {
    for (auto& p : pipes)
      for (int& fd : p)
        if (fd >= 0) {
          close(fd);
          fd = -1;
        }
  };
  for (int i = 0; i < 3; ++i)
    if (wanted[i] && pipe2(pipes[i], O_CLOEXEC) != 0) {
      closeAll();
      return result;
    }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (wanted[0])
    posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
  for (int i = 1; i < 3; ++i)
    if (wanted[i])
      posix_spawn_file_actions_adddup2(&actions, pipes[i][1], i);
  const bool bounded = options.seconds > 0;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (bounded) {
    // A group of its own, to be killed whole; without a limit it stays in
    // the test's (a terminal's foreground group, when run by hand).
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(),
                                   options.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends are its own now.
  for (int i = 0; i < 3; ++i) {
    const int childEnd = i == 0 ? 0 : 1;
    if (pipes[i][childEnd] >= 0) {
      close(pipes[i][childEnd]);
      pipes[i][childEnd] = -1;
    }
  }
  if (spawned != 0) {
    closeAll();
    return result;
  }
  result.started = true;

  // The input is written as the command takes it: a command that does not
  // read it all holds nobody up, and one that closes its input early ends
  // the writing (EPIPE, not a signal).
  const std::string input = options.input.value_or(std::string());
  size_t written = 0;
  int& inFd = pipes[0][1];
  if (inFd >= 0) {
    signal(SIGPIPE, SIG_IGN);
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
      close(inFd);
      inFd = -1;
    }
  }
  int& outFd = pipes[1][0];
  std::string* into[3] = {nullptr, &result.output, &result.error};

  // With a limit the command's end is waited for beside its output (what
  // it left running in the background may hold the pipes open); without
  // one the output is read to its end, as popen's reader would, and the
  // end waited for after.
  const int pidFd = bounded && !options.pollForEnd ? detail::OpenPidFd(pid) : -1;
  const detail::Clock::time_point end = detail::Deadline(options.seconds);
  int status = 0;
  bool ended = false;
  auto closeFd = [](int& fd) {
    close(fd);
    fd = -1;
  };
  for (;;) {
    pollfd watched[4];
    int* owner[4] = {};
    nfds_t count = 0;
    if (inFd >= 0) {
      watched[count] = {inFd, POLLOUT, 0};
      owner[count++] = &inFd;
    }
    for (int i = 1; i < 3; ++i)
      if (pipes[i][0] >= 0) {
        watched[count] = {pipes[i][0], POLLIN, 0};
        owner[count++] = &pipes[i][0];
      }
    if (!bounded && count == 0)
      break;
    int wait = -1;
    if (bounded) {
      wait = detail::MsLeft(end);
      if (wait == 0)
        break;
      if (pidFd >= 0)
        watched[count++] = {pidFd, POLLIN, 0};
      else
        wait = std::min(wait, 10);  // its end is looked for every 10 ms
    }
    const int ready = poll(watched, count, wait);
    if (ready < 0 && errno != EINTR) {
      // The pipes cannot be watched: their reading ends here.
      closeAll();
      if (!bounded)
        break;
      usleep(10000);
    }
    for (nfds_t k = 0; ready > 0 && k < count; ++k) {
      if (!watched[k].revents || !owner[k])
        continue;
      int& fd = *owner[k];
      if (&fd == &inFd) {
        const ssize_t n = write(fd, input.data() + written, input.size() - written);
        if (n > 0)
          written += static_cast<size_t>(n);
        if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
          closeFd(fd);
      } else if (!detail::ReadSome(fd, *into[&fd == &outFd ? 1 : 2])) {
        closeFd(fd);
      }
    }
    if (bounded) {
      pid_t r;
      while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
      }
      if ((ended = r == pid))
        break;
    }
  }
  if (inFd >= 0)
    closeFd(inFd);
  if (!bounded) {
    ended = WaitChild(pid, 0, &status);
  } else if (!ended) {
    if (options.onTimeOut)
      options.onTimeOut(pid);
    kill(-pid, SIGKILL);
    WaitChild(pid, 0, &status);
    result.timedOut = true;
  }
  if (pidFd >= 0)
    close(pidFd);
  // What is left in the pipes: written before the end (or before the group
  // was killed).
  for (int i = 1; i < 3; ++i) {
    int& fd = pipes[i][0];
    if (fd < 0)
      continue;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
      into[i]->append(buffer, static_cast<size_t>(n));
  }
  closeAll();
  result.code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// Runs argv[0] (found on PATH) with the arguments. With `capture`, its
// standard output is read into the result, else it goes where the test's
// goes. With `seconds` > 0 the command gets that much wall-clock time.
inline ShellResult RunProgram(const std::vector<std::string>& args, double seconds = 0, bool capture = true) {
  RunOptions options;
  options.seconds = seconds;
  options.capture = capture;
  return Run(args, options);
}

// A shell command line, run by /bin/sh.
inline ShellResult RunShell(const std::string& command, double seconds = 0) {
  return RunProgram({"/bin/sh", "-c", command}, seconds);
}

// How long a test waits, when it names no bound, for a command or a child
// it started: generous for a loaded machine, well short of ctest's own
// time-out, so that a hang is reported by the test that met it.
constexpr double kChildSeconds = 240;

// A shell command line run as system() runs it (its output and error where
// the test's go, its input the test's), but bounded: a command still running
// after `seconds` is killed with all it started, which the test's error
// output says. Answers a wait status as system() does (a killed command
// reads as ended by SIGKILL; -1 when none could be started).
inline int System(const std::string& command, double seconds = kChildSeconds) {
  RunOptions options;
  options.seconds = seconds;
  options.capture = false;
  const ShellResult result = Run({"/bin/sh", "-c", command}, options);
  if (!result.started)
    return -1;
  if (result.timedOut) {
    fprintf(stderr, "still running after %g s, killed: %s\n", seconds, command.c_str());
    return SIGKILL;
  }
  if (result.signal)
    return result.signal;
  return (result.code & 0xff) << 8;
}

// Waits up to `seconds` for the end of a child the test started (fork(),
// say) and reaps it: true with its wait status in `status`. A child still
// running then is killed (SIGKILL), reaped, and reported on the test's error
// output: false.
inline bool EndChild(pid_t pid, int* status, double seconds = kChildSeconds) {
  if (WaitChild(pid, seconds, status))
    return true;
  int local = 0;
  const pid_t r = waitpid(pid, status ? status : &local, WNOHANG);
  if (r != 0)
    return r == pid;  // it ended just now, or is no child of this test
  fprintf(stderr, "process %d still running after %g s: killed\n", static_cast<int>(pid), seconds);
  kill(pid, SIGKILL);
  WaitChild(pid, kChildSeconds, status);
  return false;
}

// The output alone, for a command whose exit status tells nothing more.
inline std::string ShellOutput(const std::string& command, double seconds = 0) {
  return RunShell(command, seconds).output;
}

// The output, then "[exit N]" (or "[timed out]"): one string that a test
// compares whole.
inline std::string ShellTranscript(const std::string& command, double seconds = 0) {
  const ShellResult result = RunShell(command, seconds);
  return result.output + (result.timedOut ? "[timed out]" : "[exit " + std::to_string(result.code) + "]");
}

// Reads up to `size` bytes from `fd` (a pipe a child writes, say), waiting
// at most `seconds` for the first of them: what read() answers, or -1 with
// errno ETIMEDOUT when nothing came in time.
inline ssize_t ReadWithin(int fd, void* buffer, size_t size, double seconds) {
  const detail::Clock::time_point end = detail::Deadline(seconds);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, detail::MsLeft(end));
    if (ready > 0)
      return read(fd, buffer, size);
    if (ready == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    if (errno != EINTR)
      return -1;
  }
}

// A program left running beside the test, in a process group of its own;
// its standard output is read line by line as it comes, each line waited
// for within a bound (a program that never writes fails the test's step
// instead of holding it). Its group is ended (SIGTERM, then SIGKILL) when
// this goes.
class Spawned {
public:
  explicit Spawned(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv = detail::Pointers(copy);
    int fds[2];
    if (args.empty() || pipe2(fds, O_CLOEXEC) != 0) {
      m_why = "no pipe for its output";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (spawned != 0) {
      m_pid = -1;
      close(fds[0]);
      m_why = args[0] + " did not start: " + std::to_string(spawned);
      return;
    }
    m_out = fds[0];
  }
  ~Spawned() {
    if (m_pid > 0) {
      kill(-m_pid, SIGTERM);
      if (!WaitChild(m_pid, 30))
        Kill();
    }
    if (m_out >= 0)
      close(m_out);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  pid_t Pid() const { return m_pid; }
  // Waits up to `seconds` for its end and reaps it: true with its wait
  // status in `status`.
  bool Wait(double seconds, int* status = nullptr, bool polled = false) {
    if (m_pid <= 0 || !WaitChild(m_pid, seconds, status, polled))
      return false;
    m_pid = -1;
    return true;
  }
  // Ends it now (SIGKILL to its group) and reaps it.
  void Kill() {
    if (m_pid <= 0)
      return;
    kill(-m_pid, SIGKILL);
    WaitChild(m_pid, 0);
    m_pid = -1;
  }
  // The next line it writes, without its line end, waited for up to
  // `seconds`; nothing when it did not come in time or the program closed
  // its output first (Why() then says which, with what came of the line).
  std::optional<std::string> ReadLine(double seconds) {
    const detail::Clock::time_point end = detail::Deadline(seconds);
    for (;;) {
      const size_t eol = m_pending.find('\n');
      if (eol != std::string::npos) {
        std::string line = m_pending.substr(0, eol);
        m_pending.erase(0, eol + 1);
        return line;
      }
      if (m_out < 0) {
        m_why = m_why.empty() ? "its output was closed" : m_why;
        return std::nullopt;
      }
      pollfd p{m_out, POLLIN, 0};
      const int wait = detail::MsLeft(end);
      const int ready = wait > 0 ? poll(&p, 1, wait) : 0;
      if (ready == 0) {
        m_why = "no line within " + std::to_string(seconds) + " s (so far: \"" + m_pending + "\")";
        return std::nullopt;
      }
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready < 0 || !detail::ReadSome(m_out, m_pending)) {
        m_why = "its output ended before a line end (so far: \"" + m_pending + "\")";
        close(m_out);
        m_out = -1;
        return std::nullopt;
      }
    }
  }
  const std::string& Why() const { return m_why; }

private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_pending, m_why;
};

}  // namespace testshell
