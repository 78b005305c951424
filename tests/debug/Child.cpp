#include "Child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace debugtest {

Child Spawn(const std::vector<std::string>& argv) {
  Child child;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
    child.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  child.out = fds[0];
  fcntl(child.out, F_SETFL, fcntl(child.out, F_GETFL) | O_NONBLOCK);
  return child;
}

void Collect(Child& child) {
  char buffer[4096];
  ssize_t n;
  while (child.out >= 0 && (n = read(child.out, buffer, sizeof buffer)) > 0)
    child.output.append(buffer, size_t(n));
}

int Finish(Child& child, int seconds) {
  if (child.pid < 0)
    return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    Collect(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  Collect(child);
  close(child.out);
  child.out = -1;
  child.pid = -1;
  return done != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace debugtest
