// The commands tests run (Shell.h, and through it XServer::Run and Output):
// output and exit status read whole, with or without a time limit, and a
// command that outlives its limit killed with everything it started.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>

#include "Shell.h"
#include "TestWait.h"

namespace {

using testshell::RunShell;
using testshell::ShellResult;

// Gone or left as a zombie for its new parent to reap: no longer running.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0)
    return errno == ESRCH;
  return testshell::RunShell("grep -q '^State:.*Z' /proc/" + std::to_string(pid) + "/status").code == 0;
}

TEST(ShellCommand, OutputAndStatusWithAndWithoutALimit) {
  struct Case {
    const char* command;
    const char* output;
    int code;
  } cases[] = {
      {"printf 'one\\ntwo'", "one\ntwo", 0},
      {"echo partial; exit 3", "partial\n", 3},
      {"echo err >&2; true", "", 0},
      {"echo before; kill -9 $$", "before\n", -1},  // a signal ended it
      {"exec /nonexistent/program", "", 127},
  };
  for (const Case& c : cases) {
    for (double limit : {0.0, testwait::kEventSeconds}) {
      SCOPED_TRACE(std::string(c.command) + ", limit " + std::to_string(limit));
      const ShellResult result = RunShell(c.command, limit);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(result.code, c.code);
      EXPECT_FALSE(result.timedOut);
    }
  }
}

TEST(ShellCommand, ACommandPastItsLimitIsKilledWithWhatItStarted) {
  const ShellResult result = RunShell("sleep 600 & echo $!; echo started; wait", 1);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.code, -1);
  // What it wrote before it was killed is kept.
  const size_t eol = result.output.find('\n');
  ASSERT_NE(eol, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(eol + 1), "started\n");
  const pid_t child = std::stoi(result.output.substr(0, eol));
  EXPECT_TRUE(testwait::Until([&] { return Ended(child); }));
  EXPECT_EQ(testshell::ShellTranscript("sleep 600", 0.5), "[timed out]");
}

TEST(ShellCommand, ALimitedCommandEndsWithItselfNotWithWhatItLeftRunning) {
  // The background child holds the output pipe open; the command itself
  // ends at once.
  const ShellResult result = RunShell("sleep 600 & echo $!", testwait::kEventSeconds);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.code, 0);
  ASSERT_FALSE(result.output.empty());
  const pid_t child = std::stoi(result.output);
  EXPECT_FALSE(Ended(child));
  kill(child, SIGKILL);
}

}  // namespace
