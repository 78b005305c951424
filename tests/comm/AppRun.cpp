/*
 * Starts applications and scripted network peers as child processes, collects what they print and
 * turns it into results that tests can compare. A child's standard output and error share one
 * pipe. Text read while waiting for a sign of life is kept with the child and put in front of the
 * rest when it is finished, so nothing printed early is lost. Finishing also reaps the process, so
 * each started child should be finished once. The waits for a child's output and for queued events
 * have time limits, so a silent process cannot hang a test there.
 */
#include "AppRun.h"

#include "system/DT_Event.h"

#include "platform/kernel/Kernel.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include "../StackDump.h"

#include "../Shell.h"
extern char** environ;

namespace commtest {

// The first argument must be a path, as no search for the program takes place. If the start fails,
// the process id keeps its initial value.
Child Spawn(const std::vector<std::string>& argv) {
  int fds[2];
  Child child;
  // Close-on-exec, so that no other child started meanwhile holds the pipe.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made as descriptors 1 and 2 do not inherit close-on-exec, so they stay open in the
  // new program while the pipe's own descriptors close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
    child.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its writing end, or reading would never come to an end after the child
  // exits.
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// Reading one byte at a time stops right behind the "ready" line, so later output stays in the
// pipe. The wait fails on a timeout or when the child closes its output first.
bool WaitReady(Child& child, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char c;
  while (child.early.find("ready\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{child.out, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || read(child.out, &c, 1) != 1)
      return false;
    child.early += c;
  }
  return true;
}

// Looks in the text already read before waiting for more. On success the offset moves past the
// match, so the next call with it finds only later output; on failure it stays where it was.
bool WaitOutput(Child& child, const std::string& text, size_t* from, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buffer[512];
  for (;;) {
    size_t at = child.early.find(text, *from);
    if (at != std::string::npos) {
      *from = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{child.out, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
      return false;
    ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    child.early.append(buffer, size_t(n));
  }
}

// Reads until all holders of the pipe have closed it, then reaps the child. The result is the exit
// code, or -1 if the child never started or was ended by a signal.
int Finish(Child& child, std::string* output, int seconds) {
  if (child.pid < 0)
    return -1;
  if (output)
    *output += child.early;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buffer[4096];
  bool open = true;
  while (open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The stacks must be printed before the kill, while the process still has them.
      testwait::PrintStacksOf(child.pid, "the application outlived its bound");
      kill(child.pid, SIGKILL);
      break;
    }
    pollfd p{child.out, POLLIN, 0};
    // A timeout only returns to the top of the loop, where the deadline check ends the child.
    if (poll(&p, 1, int(left.count())) <= 0)
      continue;
    ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0)
      open = false;
    else if (output)
      output->append(buffer, size_t(n));
  }
  close(child.out);
  int status = 0;
  testshell::EndChild(child.pid, &status);
  // Clearing the id makes a second call return -1 instead of waiting for a process that is gone.
  child.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A port below the ephemeral range (so that no outgoing connection takes it
// meanwhile), picked at random (so that tests running side by side rarely
// pick the same one) and free for TCP and UDP at the moment.
int FreePort(bool) {
  static std::mt19937 random(std::random_device{}());
  for (;;) {
    // This gives ports from 20000 to 31999.
    const int port = 20000 + int(random() % 12000);
    bool free = true;
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
      int fd = socket(AF_INET, type, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port));
      // Once one type has failed, the other is not bound any more, but its socket is still closed.
      free = free && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(fd);
    }
    if (free)
      return port;
  }
}

Child StartApp(const std::string& document, const std::vector<std::string>& args) {
  std::vector<std::string> argv{MORVANE_LOADER, "_file=" + std::string(COMM_TEST_DIR) + "/apps/" + document};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv);
}

// Lines that start with "PATH " go to a list of their own without those five characters, and the
// others keep their order. The raw output stays whole.
AppResult FinishApp(Child& child, int seconds) {
  AppResult r;
  r.code = Finish(child, &r.output, seconds);
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind("PATH ", 0) == 0)
      r.paths.push_back(line.substr(5));
    else
      r.lines.push_back(line);
  }
  return r;
}

AppResult RunApp(const std::string& document, const std::vector<std::string>& args, int seconds) {
  Child child = StartApp(document, args);
  return FinishApp(child, seconds);
}

Child StartPeer(const std::string& role, int port, const std::string& scenario, const std::string& extra) {
  Child child =
      Spawn({"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/peer.py", role, std::to_string(port), scenario, extra});
  // Servers are waited for so that a client started next finds them listening. Clients are not
  // waited for.
  if (role == "tcp-server" || role == "udp-server")
    WaitReady(child);
  return child;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

// Byte i is (7 * i + seed) modulo 256, so seed 3 starts with 3, 10, 17. As 7 is odd, all 256
// values appear before the pattern repeats.
std::string Pattern(size_t n, int seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i)
    out[i] = char((i * 7 + size_t(seed)) & 0xFF);
  return out;
}

std::string MakeTempDir() {
  // The template is an array because mkdtemp writes the chosen name into it.
  char tmpl[] = "/tmp/mrv_comm_XXXXXX";
  return mkdtemp(tmpl);
}

// Hidden names are left out along with "." and "..". The order is the file system's own, and a
// directory that cannot be opened gives an empty list.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.')
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

bool PumpEventsUntil(const std::function<bool()>& done) {
  const uint32_t start = plat::TickCount();
  while (!done()) {
    if (plat::TickElapsed(start, plat::TickCount()) > 10000)
      return false;
    // Waiting in slices of 50 milliseconds lets the condition be asked again even when no event
    // arrives.
    GetEventQueueHandle()->Wait(50);
    DispatchQueuedEvents();
  }
  return true;
}

}  // namespace commtest
