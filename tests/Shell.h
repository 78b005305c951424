// A command run for a test that reads what it wrote: a program (found on
// PATH) or a shell command line, its standard output read to the end, then
// its exit status. Given a time limit, a command still running when it passes
// is killed with everything it started (it runs in a process group of its
// own then) and the result says so: a tool that hangs fails its test instead
// of holding it until ctest's own time-out.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testshell {

struct ShellResult {
  int code = -1;          // the exit status; -1 when it did not start, a signal ended it or it timed out
  bool timedOut = false;  // it was still running when its time limit passed, and was killed
  std::string output;     // what it wrote to its standard output (before it was killed, when it was)
};

// Runs argv[0] (found on PATH) with the arguments. With `capture`, its
// standard output is read into the result, else it goes where the test's
// goes. With `seconds` > 0 the command gets that much wall-clock time.
inline ShellResult RunProgram(const std::vector<std::string>& args, double seconds = 0, bool capture = true) {
  ShellResult result;
  if (args.empty())
    return result;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (capture && pipe2(fds, O_CLOEXEC) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture)
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  const bool bounded = seconds > 0;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (bounded) {
    // A group of its own, to be killed whole; without a limit it stays in
    // the test's (a terminal's foreground group, when run by hand).
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (capture)
    close(fds[1]);
  if (spawned != 0) {
    if (capture)
      close(fds[0]);
    return result;
  }

  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The milliseconds left to wait (-1: no limit), 0 once the limit passed.
  auto left = [&]() -> int {
    if (!bounded)
      return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return ms > 0 ? static_cast<int>(std::min<long long>(ms, 1000000)) : 0;
  };
  int status = 0;
  bool ended = false, open = capture;
  while (!ended) {
    const int wait = left();
    if (wait == 0)
      break;
    if (open) {
      // Without a limit the output is read to its end, as popen's reader
      // would, and the end waited for after; with one, the command's end is
      // looked for between reads (something it left running in the
      // background may hold the pipe open).
      pollfd p{fds[0], POLLIN, 0};
      const int ready = poll(&p, 1, bounded ? std::min(wait, 10) : -1);
      if (ready > 0) {
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
          result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
          open = false;
        continue;
      }
      if (ready < 0 && errno != EINTR)
        open = false;
      if (!bounded)
        continue;
    } else if (!bounded) {
      pid_t waited;
      while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      ended = waited == pid;
      break;
    } else {
      // The pipe is closed: the command's end is looked for every 10 ms.
      usleep(static_cast<useconds_t>(std::min(wait, 10)) * 1000);
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended && bounded) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.timedOut = true;
  }
  if (capture) {
    // What is left in the pipe when the group was killed after writing.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      result.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
  }
  result.code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A shell command line, run by /bin/sh.
inline ShellResult RunShell(const std::string& command, double seconds = 0) {
  return RunProgram({"/bin/sh", "-c", command}, seconds);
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

}  // namespace testshell
