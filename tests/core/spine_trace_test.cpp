// The trace file, written by child processes that fail on purpose.
#include "core/DT_Trace.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test a folder of its own with a copy of the child program and, by default, the
// child's state folder in it. Runs within one test therefore add to the same trace file, while
// tests do not see each other's records.
class SpineTrace : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/spine_trace_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_child = m_dir + "/child";
    std::ifstream in(SPINE_TRACE_CHILD, std::ios::binary);
    std::ofstream out(m_child, std::ios::binary);
    out << in.rdbuf();
    // Closed before the child is started: buffered bytes must reach the file, and Linux refuses to
    // execute a file that is open for writing.
    out.close();
    ASSERT_EQ(chmod(m_child.c_str(), 0755), 0);
  }
  void TearDown() override {
    // One test takes away write permission on the folder, without which an ordinary user could not
    // remove its contents.
    chmod(m_dir.c_str(), 0755);
    std::string cmd = "rm -rf '" + m_dir + "'";
    (void)!testshell::System(cmd.c_str());
  }

  // Runs the child with the mode; answers the wait status. With dropToUid the
  // child runs as that user (folder permissions do not bind root).
  int RunChild(const char* mode, const char* stateHome = nullptr, uid_t dropToUid = 0) {
    // The std::string made for the default path lives until the end of this statement, long enough
    // for its characters to be copied into stateVar.
    std::string stateVar = std::string("XDG_STATE_HOME=") + (stateHome ? stateHome : (m_dir + "/state").c_str());
    char* argv[] = {const_cast<char*>(m_child.c_str()), const_cast<char*>(mode), nullptr};
    // The child gets just these two variables and nothing of the caller's environment, so the
    // place of the trace does not depend on who runs the tests.
    char* envp[] = {const_cast<char*>(stateVar.c_str()), const_cast<char*>("MORVANE_DISPLAY=headless"), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      // The group goes first, because a process that has given up root may no longer change it.
      // The codes 99 and 98 keep a failed setup apart from the 1 of an assertion.
      if (dropToUid && (setgid(dropToUid) != 0 || setuid(dropToUid) != 0)) _exit(99);
      execve(argv[0], argv, envp);
      // _exit leaves without running the exit handlers or flushing the stream buffers that the
      // fork copied from the test process.
      _exit(98);
    }
    EXPECT_GT(pid, 0);
    int status = 0;
    testshell::EndChild(pid, &status);
    return status;
  }

  // A file that cannot be opened reads as an empty text, so a missing trace shows up in the checks
  // on its content.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character further on, so overlapping matches would count; the tags
    // searched for cannot overlap themselves.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  static bool WellFormed(const std::string& path) {
    std::string cmd = "xmllint --noout '" + path + "' 2>/dev/null";
    // Needs xmllint on the path: if it cannot be run, the command fails and the file counts as not
    // well formed.
    return testshell::System(cmd.c_str()) == 0;
  }

  std::string m_dir, m_child;
};

TEST_F(SpineTrace, AssertionLeavesOneRecordAndExitCode1) {
  int status = RunChild("assert");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string path = m_dir + "/state/morvane/morvane_trace.xml";
  std::string text = Read(path);
  EXPECT_EQ(Count(text, "<TraceRecord>"), 1);
  EXPECT_TRUE(WellFormed(path));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // private to the user
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MorvaneTrace>", 0), 0u);
  EXPECT_NE(text.find("<Event>Assertion Failure: (spine_trace_child line "), std::string::npos);
  // The event text is escaped, so the file stays well formed.
  EXPECT_NE(text.find("Child &lt;assertion&gt; &amp; &quot;quotes&quot; caf\xC3\xA9, &apos;argc &lt; 0&apos;</Event>"),
            std::string::npos);
  EXPECT_NE(text.find("<RuntimeVersion>1.0.0.33</RuntimeVersion>"), std::string::npos);
  EXPECT_NE(text.find("<Module Name=\"child\" Path=\"" + m_child + "\""), std::string::npos);
  EXPECT_NE(text.find("<Call address=\""), std::string::npos);
  // The closing tag has 15 characters and must be the very end of the file, with no line break
  // behind it.
  EXPECT_EQ(text.substr(text.size() - 15), "</MorvaneTrace>");
}

// A later run has to put its record inside the existing root, before the closing tag. The last run
// dies from a signal, and the wait status must still report that signal after the record is
// written.
TEST_F(SpineTrace, RecordsOfSeveralRunsShareOneRoot) {
  EXPECT_EQ(WEXITSTATUS(RunChild("assert")), 1);
  EXPECT_EQ(WEXITSTATUS(RunChild("assert")), 1);
  int status = RunChild("segv");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::string path = m_dir + "/state/morvane/morvane_trace.xml";
  std::string text = Read(path);
  EXPECT_TRUE(WellFormed(path));
  EXPECT_EQ(Count(text, "<MorvaneTrace>"), 1);
  EXPECT_EQ(Count(text, "<TraceRecord>"), 3);
  EXPECT_NE(text.find("<Event>Exception c0000005 EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
}

TEST_F(SpineTrace, CrashSignalsAreNamed) {
  struct Case {
    const char* mode;
    int signal;
    const char* event;
  } cases[] = {
      {"segv", SIGSEGV, "Exception c0000005 EXCEPTION_ACCESS_VIOLATION"},
      {"fpe", SIGFPE, "Exception c0000094 EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {"abort", SIGABRT, "(unknown)"},
  };
  // The three runs add to one file, so each event is looked up among the records so far. That
  // works because the three texts differ.
  for (const Case& c : cases) {
    int status = RunChild(c.mode);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.mode;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.mode;
    std::string text = Read(m_dir + "/state/morvane/morvane_trace.xml");
    EXPECT_NE(text.find(c.event), std::string::npos) << c.mode;
  }
  EXPECT_TRUE(WellFormed(m_dir + "/state/morvane/morvane_trace.xml"));
}

TEST_F(SpineTrace, TheTraceGoesToTheStateFolderNotBesideTheProgram) {
  const uid_t nobody = 65534;
  // Root ignores folder permissions, so a test run by root hands the child over to another user. 0
  // tells RunChild to keep the current one.
  uid_t runAs = geteuid() == 0 ? nobody : 0;
  // mkdtemp opens the folder to its owner only. 0555 lets the other user reach and run the child
  // but not create a file beside it.
  ASSERT_EQ(chmod(m_dir.c_str(), 0555), 0);
  // The state folder lies outside m_dir, which is now read-only, and so has to be removed at the
  // end of the test. The process id keeps runs at the same time apart.
  std::string state = "/tmp/spine_trace_state_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  if (runAs) {
    ASSERT_EQ(chown(state.c_str(), runAs, runAs), 0);
  }
  EXPECT_EQ(WEXITSTATUS(RunChild("assert", state.c_str(), runAs)), 1);
  std::string path = state + "/morvane/morvane_trace.xml";
  EXPECT_EQ(Count(Read(path), "<TraceRecord>"), 1);
  EXPECT_TRUE(WellFormed(path));
  // A nonzero answer means that no trace file exists beside the program.
  EXPECT_NE(access((m_dir + "/morvane_trace.xml").c_str(), F_OK), 0);
  std::string cmd = "rm -rf '" + state + "'";
  (void)!testshell::System(cmd.c_str());
}

TEST_F(SpineTrace, DamagedFileIsAppendedToNotOverwritten) {
  std::string path = m_dir + "/state/morvane/morvane_trace.xml";
  ASSERT_EQ(testshell::System(("mkdir -p '" + m_dir + "/state/morvane'").c_str()), 0);
  {
    std::ofstream out(path, std::ios::binary);
    // The text stops inside a record with no closing root, so the usual place for a new record is
    // absent. The old bytes must stay at the front, and the count of 2 below is this cut record
    // and the new one.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MorvaneTrace>\r\n   <TraceRecord>";
  }
  EXPECT_EQ(WEXITSTATUS(RunChild("assert")), 1);
  std::string text = Read(path);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MorvaneTrace>\r\n   <TraceRecord>", 0), 0u);
  EXPECT_EQ(Count(text, "<TraceRecord>"), 2);
}

}  // namespace
