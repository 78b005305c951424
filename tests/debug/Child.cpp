/*
 * Runs a child process for a test, gathering its output without blocking and ending it within a
 * time limit. Finish resets the pid, so calling it again just returns -1.
 */
#include "Child.h"

#include "AppRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include "../StackDump.h"

#include "../Shell.h"
namespace debugtest {

Child Spawn(const std::vector<std::string>& argv) {
  const commtest::Child started = commtest::Spawn(argv);
  Child child;
  child.pid = started.pid;
  child.out = started.out;
  // Collect reads what is there and never waits.
  if (child.out >= 0)
    fcntl(child.out, F_SETFL, fcntl(child.out, F_GETFL) | O_NONBLOCK);
  return child;
}

void Collect(Child& child) {
  char buffer[4096];
  ssize_t n;
  // Stops at end of file (0) and also when nothing is waiting (-1).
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
    // Draining during the wait keeps a talkative child from stalling on a full pipe.
    Collect(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    testwait::PrintStacksOf(child.pid, "the program outlived its bound");
    kill(child.pid, SIGKILL);
    testshell::EndChild(child.pid, &status);
  }
  // Picks up what was written after the loop's last read.
  Collect(child);
  close(child.out);
  child.out = -1;
  child.pid = -1;
  // After a kill done is still 0, giving -1 whatever the status.
  return done != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace debugtest
