// The commands tests run (Shell.h, and through it XServer::Run and Output):
// output and exit status read whole, with or without a time limit, and a
// command that outlives its limit killed with everything it started.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "Shell.h"
#include "TestWait.h"

namespace {

using testshell::RunShell;
using testshell::ShellResult;

// Gone or left as a zombie for its new parent to reap: no longer running.
bool Ended(pid_t pid) {
  // Signal 0 delivers nothing and just asks whether the process exists. An error other than ESRCH,
  // such as a lack of permission, means that it does exist, so the answer is then false.
  if (kill(pid, 0) != 0)
    return errno == ESRCH;
  // kill() also succeeds on a zombie, so its state has to be read from /proc. If the process
  // vanishes between the two checks, grep finds no file and the answer is false for that one call;
  // a caller that polls gets true the next time.
  return testshell::RunShell("grep -q '^State:.*Z' /proc/" + std::to_string(pid) + "/status").code == 0;
}

TEST(ShellCommand, OutputAndStatusWithAndWithoutALimit) {
  struct Case {
    const char* command;
    const char* output;
    // -1 stands for an end by signal, and 127 is the shell's own status for a program it cannot
    // find.
    int code;
  } cases[] = {
      {"printf 'one\\ntwo'", "one\ntwo", 0},
      {"echo partial; exit 3", "partial\n", 3},
      {"echo err >&2; true", "", 0},
      {"echo before; kill -9 $$", "before\n", -1},  // a signal ended it
      {"exec /nonexistent/program", "", 127},
  };
  for (const Case& c : cases) {
    // A limit of 0.0 means none. With the polled run after this loop, every command is run three
    // times and must give the same result.
    for (double limit : {0.0, testwait::kEventSeconds}) {
      SCOPED_TRACE(std::string(c.command) + ", limit " + std::to_string(limit));
      const ShellResult result = RunShell(c.command, limit);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(result.code, c.code);
      EXPECT_FALSE(result.timedOut);
    }
    // The same with the end looked for by polling, as on a kernel without
    // process descriptors.
    SCOPED_TRACE(std::string(c.command) + ", polled");
    testshell::RunOptions polled;
    polled.seconds = testwait::kEventSeconds;
    polled.pollForEnd = true;
    const ShellResult result = testshell::Run({"/bin/sh", "-c", c.command}, polled);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.code, c.code);
    EXPECT_FALSE(result.timedOut);
  }
}

TEST(ShellCommand, InputErrorOutputEnvironmentAndTheEndingSignal) {
  struct Case {
    const char* command;
    std::string input;
    const char* output;
    const char* error;
    // An end by signal shows in both: code is -1 and signal holds the number, 9 for the last case.
    // After a normal exit signal is 0.
    int code, signal;
  } cases[] = {
      {"cat; echo \"$GREETING\"; echo oops >&2", "a\nb\n", "a\nb\nhello\n", "oops\n", 0, 0},
      // More input than a pipe holds, read whole; and not read at all.
      {"wc -c", std::string(1 << 20, 'x'), "1048576\n", "", 0, 0},
      {"exit 4", std::string(1 << 20, 'x'), "", "", 4, 0},
      {"echo gone >&2; kill -9 $$", "", "", "gone\n", -1, 9},
  };
  for (const Case& c : cases) {
    for (double limit : {0.0, testwait::kEventSeconds}) {
      SCOPED_TRACE(std::string(c.command) + ", limit " + std::to_string(limit));
      testshell::RunOptions options;
      options.seconds = limit;
      options.captureError = true;
      // The large input is 1 << 20 = 1048576 bytes, the number wc prints. In the exit 4 case the
      // command ends without reading it, so the write breaks off midway; that must neither hang
      // nor end the test process, and status 4 must still come through.
      options.input = c.input;
      // PATH is given beside GREETING because the shell looks up cat and wc through it.
      options.environment = std::vector<std::string>{"GREETING=hello", "PATH=/usr/bin:/bin"};
      const ShellResult result = testshell::Run({"/bin/sh", "-c", c.command}, options);
      EXPECT_TRUE(result.started);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(result.error, c.error);
      EXPECT_EQ(result.code, c.code);
      EXPECT_EQ(result.signal, c.signal);
    }
  }
  // Run directly, a missing program shows as not started. Under a shell it is the shell that
  // starts, and the same mistake comes back as status 127.
  EXPECT_FALSE(testshell::RunProgram({"/nonexistent/program"}).started);
}

TEST(ShellCommand, ATimedOutCommandIsShownBeforeItIsKilled) {
  testshell::RunOptions options;
  options.seconds = 0.5;
  pid_t seen = 0;
  bool running = false;
  // Called when the limit has passed but before the kill, so the signal 0 probe must still find
  // the process.
  options.onTimeOut = [&](pid_t pid) {
    seen = pid;
    running = kill(pid, 0) == 0;
  };
  const ShellResult result = testshell::Run({"sleep", "600"}, options);
  EXPECT_TRUE(result.timedOut);
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(running);
  // Checked once, without polling: by the time Run() returns, the process must already have ended.
  EXPECT_TRUE(Ended(seen));
}

TEST(ShellCommand, AChildsEndIsWaitedForWithinItsBound) {
  for (bool polled : {false, true}) {
    SCOPED_TRACE(polled ? "polled" : "process descriptor");
    testshell::Spawned child({"sleep", "600"});
    ASSERT_GT(child.Pid(), 0);
    // Running out of time must leave the child alone, since the same child is signalled and waited
    // for again below. The status pointer may be null.
    EXPECT_FALSE(child.Wait(0.2, nullptr, polled));
    kill(child.Pid(), SIGTERM);
    int status = 0;
    EXPECT_TRUE(child.Wait(testwait::kEventSeconds, &status, polled));
    // This is the raw status of waitpid(), to be taken apart with the W macros, unlike the
    // ready-made code in ShellResult.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
}

TEST(ShellCommand, ASpawnedProgramsLinesAreEachWaitedForWithinABound) {
  // The final sleep keeps the pipe open after "half", so the second read meets neither a line end
  // nor the end of the output.
  testshell::Spawned talker({"/bin/sh", "-c", "echo 8080; printf 'half'; sleep 600"});
  std::optional<std::string> line = talker.ReadLine(testwait::kEventSeconds);
  ASSERT_TRUE(line) << talker.Why();
  EXPECT_EQ(*line, "8080");
  // A line that never ends: nothing, and why, within the bound.
  EXPECT_FALSE(talker.ReadLine(0.3));
  // The bound is printed with six decimals, so 0.3 reads 0.300000, and the unfinished text is
  // quoted.
  EXPECT_EQ(talker.Why(), "no line within 0.300000 s (so far: \"half\")");

  testshell::Spawned quitter({"/bin/sh", "-c", "printf 'cut'"});
  // The bound is generous here, so the reason must be the closed output and not the time.
  EXPECT_FALSE(quitter.ReadLine(testwait::kEventSeconds));
  EXPECT_EQ(quitter.Why(), "its output ended before a line end (so far: \"cut\")");

  testshell::Spawned missing({"/nonexistent/program"});
  // A program that cannot be started does not fail in the constructor; the failure shows at the
  // first read and in Why().
  EXPECT_FALSE(missing.ReadLine(testwait::kEventSeconds));
  EXPECT_NE(missing.Why().find("did not start"), std::string::npos) << missing.Why();
}

TEST(ShellCommand, AReadFromAChildIsBounded) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char byte = 0;
  errno = 0;
  // The write end is open and nothing has been written, so a plain read() would block here
  // forever.
  EXPECT_EQ(testshell::ReadWithin(fds[0], &byte, 1, 0.2), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  ASSERT_EQ(write(fds[1], "r", 1), 1);
  EXPECT_EQ(testshell::ReadWithin(fds[0], &byte, 1, testwait::kEventSeconds), 1);
  EXPECT_EQ(byte, 'r');
  // With the last write end closed, the next read meets the end of the pipe and gives 0, which
  // callers can tell from the -1 of a timeout.
  close(fds[1]);
  EXPECT_EQ(testshell::ReadWithin(fds[0], &byte, 1, testwait::kEventSeconds), 0);
  close(fds[0]);
}

TEST(ShellCommand, ACommandPastItsLimitIsKilledWithWhatItStarted) {
  // $! is the background sleep's pid, so it is the first line of the output. The wait keeps the
  // shell itself busy past the limit of one second.
  const ShellResult result = RunShell("sleep 600 & echo $!; echo started; wait", 1);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.code, -1);
  // What it wrote before it was killed is kept.
  const size_t eol = result.output.find('\n');
  ASSERT_NE(eol, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(eol + 1), "started\n");
  const pid_t child = std::stoi(result.output.substr(0, eol));
  // Polled because the sleep is the shell's child, not ours: another process reaps it, at a moment
  // we do not control.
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
  // stoi() stops at the line end, so "4242\n" gives 4242.
  const pid_t child = std::stoi(result.output);
  EXPECT_FALSE(Ended(child));
  // The sleep is meant to survive the command, so the test has to end it itself.
  kill(child, SIGKILL);
}

}  // namespace
