// Child processes and the objects processes of one user share.
#include "platform/kernel/Process.h"
#include "platform/kernel/Shared.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "TestWait.h"

#include "Shell.h"
namespace {

using Args = std::vector<std::string>;

// Backslashes are special only before a quote: each pair there gives one, and an odd one left over
// makes the quote literal. So a\\\"b reads as a\"b, while a\\b without a quote keeps both. A
// doubled quote inside a quoted part gives one quote, and an empty quoted part is still an
// argument.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"prog \"a b\"c d", {"prog", "a bc", "d"}},
      {"prog a\\b a\\\\b", {"prog", "a\\b", "a\\\\b"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"  prog\t a  ", {"prog", "a"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(QuoteCommandLineArgument, SplitsBackToTheSameText) {
  struct Case {
    std::string arg;
    bool always;
    std::string quoted;
  } cases[] = {
      {"plain", false, "plain"},
      {"plain", true, "\"plain\""},
      {"", false, "\"\""},
      {"a b", false, "\"a b\""},
      {"/tmp/my \"apps\"", false, "\"/tmp/my \\\"apps\\\"\""},
      {"C:\\dir\\", true, "\"C:\\dir\\\\\""},
      {"a\\\"b", false, "\"a\\\\\\\"b\""},
      {"tab\there", false, "\"tab\there\""},
  };
  for (const Case& c : cases) {
    std::string quoted = plat::QuoteCommandLineArgument(c.arg, c.always);
    EXPECT_EQ(quoted, c.quoted) << c.arg;
    // The neighbours on both sides show that the argument neither splits in two nor swallows what
    // follows it.
    EXPECT_EQ(plat::SplitCommandLine("prog " + quoted + " next"), (Args{"prog", c.arg, "next"})) << quoted;
    // As the tail of an argument, after a switch's name.
    EXPECT_EQ(plat::SplitCommandLine("prog _appdir=" + plat::QuoteCommandLineArgument(c.arg, true)),
              (Args{"prog", "_appdir=" + c.arg}));
  }
}

// The program is argv[0] as given; only the arguments are split.
TEST(ProgramArgv, KeepsTheProgramWholeAndSplitsTheArguments) {
  // The program is never parsed, so its spaces and even surrounding quotes stay in argv[0]. Empty
  // arguments add nothing, while a quoted empty one adds an empty string.
  struct Case {
    const char* program;
    const char* arguments;
    Args argv;
  } cases[] = {
      {"/bin/prog", "a \"b c\"", {"/bin/prog", "a", "b c"}},
      {"/tmp/my \"tools\"/run me", "x", {"/tmp/my \"tools\"/run me", "x"}},
      {"\"/bin/prog\"", "", {"\"/bin/prog\""}},
      {"prog", "  a\\\"b  \"\" ", {"prog", "a\"b", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ProgramArgv(c.program, c.arguments), c.argv) << c.arguments;
}

TEST(UnquoteProgramPath, RemovesOnlyTheQuotesAroundThePath) {
  // A pair of quotes goes only when the text both starts and ends with one and they are two
  // separate characters: a lone quote stays, two give an empty path. Inner quotes stay, and so do
  // spaces around the path.
  struct Case {
    const char* path;
    const char* program;
  } cases[] = {
      {"/bin/prog", "/bin/prog"},
      {"\"/bin/prog\"", "/bin/prog"},
      {"\"/bin/prog", "\"/bin/prog"},
      {"/tmp/run \"me\"", "/tmp/run \"me\""},
      {"/tmp/my \"tools\"/run me", "/tmp/my \"tools\"/run me"},
      {"\"/tmp/my \"tools\"/run me\"", "/tmp/my \"tools\"/run me"},
      {" /bin/prog ", " /bin/prog "},
      {"\"", "\""},
      {"\"\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::UnquoteProgramPath(c.path), c.program) << c.path;
}

TEST(ChildProcess, ReportsExitCodesSignalsAndTerminateCodes) {
  struct Case {
    Args argv;
    // A child ended by a signal reports 128 plus the signal number, as shells do: SIGTERM is 15,
    // giving 143.
    uint32_t code;
  } cases[] = {
      {{"sh", "-c", "exit 7"}, 7},
      {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
  };
  for (const Case& c : cases) {
    plat::ChildProcess child;
    // The program comes first, then the full argv including its own name, then the working folder,
    // left empty here.
    plat::SpawnSpec spec{c.argv[0], c.argv, "", -1, -1, -1};
    ASSERT_TRUE(child.Start(spec));
    EXPECT_EQ(child.Wait(10000), plat::WaitSignalled);
    EXPECT_EQ(child.ExitCode(), c.code) << c.argv[2];
  }
  plat::ChildProcess sleeper;
  ASSERT_TRUE(sleeper.Start({"sleep", {"sleep", "30"}, "", -1, -1, -1}));
  // Asked before the child has ended, the exit code is a marker and not a result.
  EXPECT_EQ(sleeper.ExitCode(), plat::StillActive);
  EXPECT_EQ(sleeper.Wait(50), plat::WaitTimeout);
  EXPECT_TRUE(sleeper.Terminate(1));
  // The code given to Terminate is what is reported, not 128 plus a signal number, and no separate
  // Wait is needed first.
  EXPECT_EQ(sleeper.ExitCode(), 1u);
}

// A child given empty input meets its end at once, while the parent's own
// input (a pipe held open here) is what a child without it reads.
TEST(ChildProcess, EmptyInputEndsAtOnceWhereTheParentsOwnStaysOpen) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Our input is the pipe's read end until the test ends.
  struct InputSwap {
    // The initialiser saves descriptor 0 before the dup2 below replaces it. The destructor puts it
    // back on any way out, including a failed ASSERT, so later tests keep their input.
    int saved = dup(0);
    ~InputSwap() {
      dup2(saved, 0);
      close(saved);
    }
  } swap;
  ASSERT_GE(swap.saved, 0);
  ASSERT_EQ(dup2(pipeFds[0], 0), 0);
  // Descriptor 0 is now a copy of the read end, so this one is no longer needed.
  close(pipeFds[0]);
  // Exit 0 at the end of the input, 3 with a line.
  const Args reader{"sh", "-c", "if read line; then exit 3; fi; exit 0"};

  plat::ChildProcess empty;
  plat::SpawnSpec spec{reader[0], reader, "", -1, -1, -1};
  spec.emptyInput = true;
  ASSERT_TRUE(empty.Start(spec));
  EXPECT_EQ(empty.Wait(20000), plat::WaitSignalled);
  // Code 0 means read met the end of the input, although the parent's pipe is still open for
  // writing.
  EXPECT_EQ(empty.ExitCode(), 0u);

  plat::ChildProcess inherits;
  ASSERT_TRUE(inherits.Start({reader[0], reader, "", -1, -1, -1}));
  // The time-out shows the child blocked in read: the pipe is empty, but its write end is open, so
  // there is no end of input.
  EXPECT_EQ(inherits.Wait(200), plat::WaitTimeout);
  // The newline completes the line; without it read would go on waiting.
  ASSERT_EQ(write(pipeFds[1], "x\n", 2), 2);
  EXPECT_EQ(inherits.Wait(20000), plat::WaitSignalled);
  EXPECT_EQ(inherits.ExitCode(), 3u);

  close(pipeFds[1]);
}

// Both failures come back from Start itself, with errno set, and not as an exit code of a child.
// The second case names a program that exists, so its ENOENT can come only from the folder.
TEST(ChildProcess, AMissingProgramOrFolderFailsWithItsError) {
  plat::ChildProcess child;
  EXPECT_FALSE(child.Start({"/no/such/program", {"x"}, "", -1, -1, -1}));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(child.Start({"true", {"true"}, "/no/such/folder", -1, -1, -1}));
  EXPECT_EQ(errno, ENOENT);
}

class SharedObjects : public ::testing::Test {
protected:
  // Each test gets a fresh runtime folder, so no object from one test is visible to the next. The
  // variable is set before any object is opened because their paths are built from it.
  void SetUp() override {
    char tmpl[] = "/tmp/mrv_shared_XXXXXX";
    run = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  }
  std::string run;
};

TEST_F(SharedObjects, LiveInAPrivateFolderAndRefuseAForeignOne) {
  plat::SharedSection section;
  bool created = false;
  ASSERT_TRUE(section.Open("R/1/Q/mem", 4096, true, &created));
  EXPECT_TRUE(created);
  struct stat st;
  ASSERT_EQ(stat((run + "/morvane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string path;
  ASSERT_TRUE(plat::SharedObjectPath("R/1/Q/mem", ".mem", &path));
  // Slashes in the name become %2F, so the object is one file directly in the folder and no
  // sub-folders are needed.
  EXPECT_EQ(path, run + "/morvane/R%2F1%2FQ%2Fmem.mem");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A folder others can enter is not ours to use.
  char tmpl[] = "/tmp/mrv_shared_XXXXXX";
  std::string foreign = mkdtemp(tmpl);
  // Mode 0755 lets other users enter, unlike the 0700 of the folder made above.
  mkdir((foreign + "/morvane").c_str(), 0755);
  setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
  plat::SharedSection other;
  EXPECT_FALSE(other.Open("R/2/Q/mem", 4096, true, &created));
  EXPECT_EQ(errno, EACCES);
}

TEST_F(SharedObjects, SectionsGrowAndEveryOpenerSeesTheSameBytes) {
  plat::SharedSection a, b;
  bool created = false;
  ASSERT_TRUE(a.Open("table", 4096, true, &created));
  // Opened with size 0 and without leave to create: the second opener takes the section as it
  // finds it.
  ASSERT_TRUE(b.Open("table", 0, false, &created));
  EXPECT_FALSE(created);
  a.Data()[10] = 42;
  EXPECT_EQ(b.Data()[10], 42);
  // Growing through a does not extend the view b already has; b must call Remap before it may read
  // past the first 4096 bytes. The new size is 12288, so the byte written is the last one, at
  // 12287.
  ASSERT_TRUE(a.Grow(3 * 4096));
  a.Data()[3 * 4096 - 1] = 7;
  ASSERT_TRUE(b.Remap());
  EXPECT_EQ(b.Size(), 3u * 4096);
  EXPECT_EQ(b.Data()[3 * 4096 - 1], 7);
  plat::SharedSection missing;
  // Without leave to create, a name nobody made is an error and leaves no new section.
  EXPECT_FALSE(missing.Open("absent", 0, false, &created));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SharedObjects, AQueueSignalNeedsItsOwner) {
  EXPECT_FALSE(plat::QueueSignal::Post("R/5/Q/evt")) << "nobody owns it";
  {
    plat::QueueSignal owner;
    ASSERT_TRUE(owner.Create("R/5/Q/evt"));
    EXPECT_TRUE(plat::QueueSignal::Post("R/5/Q/evt"));
    // A second post before the owner has read anything succeeds as well.
    EXPECT_TRUE(plat::QueueSignal::Post("R/5/Q/evt"));
    char byte;
    EXPECT_EQ(read(owner.Fd(), &byte, 1), 1);
    owner.Reset();
    // The read returns an error at once instead of waiting, which shows that the descriptor does
    // not block and that nothing is left in it.
    EXPECT_LT(read(owner.Fd(), &byte, 1), 0) << "reset empties it";
  }
  EXPECT_FALSE(plat::QueueSignal::Post("R/5/Q/evt")) << "its owner is gone";
}

TEST_F(SharedObjects, ALivenessMarkLastsAsLongAsItsProcess) {
  EXPECT_FALSE(plat::Liveness::IsAlive("R/77/evt"));
  pid_t child = fork();
  if (child == 0) {
    plat::Liveness::Mark("R/77/evt");
    // Keeps the marked process alive for the check, but lets it end by itself after 30 seconds if
    // the parent never gets to stop it.
    sleep(30);
    _exit(0);
  }
  // The child may be slow to run on a busy machine.
  EXPECT_TRUE(testwait::Until([] { return plat::Liveness::IsAlive("R/77/evt"); }, testwait::kEventSeconds, 10));
  kill(child, SIGKILL);
  // SIGKILL gives the child no chance to clean up, so the mark has to go with the process itself.
  // Waiting for the child's end here makes the check below independent of how fast the signal is
  // carried out.
  testshell::EndChild(child, nullptr);
  EXPECT_FALSE(plat::Liveness::IsAlive("R/77/evt"));
}

}  // namespace
