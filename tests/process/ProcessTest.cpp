// sys-Process seen from scripts: python3 children report their arguments,
// folder, descriptors and input; the script prints what arrives.
#include "Harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "TestWait.h"

using namespace harness;

namespace {

// Runs small applications under the morvane program and checks what their script prints about a
// child started through proc. A test supplies a piece of script, RunScript wraps it into an
// application file in the test's own folder, and the output is compared with the expected text.
// The child below picks its behaviour from its first argument, so one file serves many cases.
// Unless a test replaces the termination handler, the output closes with an "ended" line holding
// the event's return code, proc.exitCode and proc.isRunning.
const char kChild[] = R"PY(import json, os, sys, time
mode = sys.argv[1]
if mode == "argv":
    print(json.dumps(sys.argv[2:]))
elif mode == "cwd":
    print(os.getcwd())
elif mode == "fds":
    open_fds = []
    for fd in range(1024):
        try:
            os.fstat(fd)
            open_fds.append(fd)
        except OSError:
            pass
    print(open_fds)
elif mode == "mixed":
    for i in range(3):
        sys.stdout.write("out%d\n" % i); sys.stdout.flush(); time.sleep(0.05)
        sys.stderr.write("err%d\n" % i); sys.stderr.flush(); time.sleep(0.05)
    data = "\u00e9\u20ac".encode("utf-8")
    os.write(1, b"[" + data[:1]); time.sleep(0.4); os.write(1, data[1:] + b"]\n")
elif mode == "echo":
    print("got " + sys.stdin.readline().strip()); sys.stdout.flush()
elif mode == "exit":
    sys.exit(int(sys.argv[2]))
elif mode == "env":
    print(repr(os.environ.get(sys.argv[2], None)))
elif mode == "sleep":
    print(os.getpid()); sys.stdout.flush(); time.sleep(60)
)PY";

// A JavaScript string literal of the text.
std::string Js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Only backslashes and double quotes are escaped. A raw tab is legal inside a script literal,
    // but a line break in the text would break it.
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// Gives each test a new folder and its own copy of the child program, so tests share no files.
class ProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir();
    child = WriteFile(dir, "child.py", kChild);
  }
  // Runs a script whose onInit gets the sys-Process object "proc" (output
  // captured), prints output as it arrives and ends on termination unless
  // the script sets keepRunning.
  Result RunScript(const std::string& body, const std::vector<std::string>& env = {},
                   const std::vector<std::string>& args = {}) {
    // The default handlers stand before the body, so a body can replace them, and they are in
    // place before it starts a process. Text is printed without an added line break: the child's
    // own line ends keep "ended" on a line of its own.
    std::string script =
        "var keepRunning = false;\n"
        "function onInit() {\n"
        "  this.proc;\n"
        "  proc.onProcessOutput = function(Text) { cout.print(Text); };\n"
        "  proc.onProcessTerminated = function(ReturnCode) {\n"
        "    cout.printLine('ended ' + ReturnCode + ' ' + proc.exitCode + ' ' + proc.isRunning);\n"
        "    if (!keepRunning) shutdown(0);\n"
        "  };\n" +
        body + "\n}\n";
    std::string xml = AppXml("Proc", "A1000000000000000000000000000001", "runMode=\"console\"",
                             "<sys-Process Name=\"proc\" captureOutput=\"true\" GUID=\"A1000000000000000000000000000002\"/>\n",
                             script);
    std::string app = WriteFile(dir, "app.xml", xml);
    std::vector<std::string> all = {"_file=" + app};
    all.insert(all.end(), args.begin(), args.end());
    return RunMorvane(all, "", env);
  }
  // Quotes twice: the inner Js makes the child's path one argument of the command line, the outer
  // one turns the whole command line into a script literal. For "exit 7" the command line is
  // "/dir/child.py" exit 7, and in the script each of its quotes has a backslash.
  std::string StartChild(const std::string& args) {
    return "proc.start(true, '/usr/bin/python3', " + Js(Js(child) + " " + args) + ");";
  }
  std::string dir, child;
};

// Backslashes count only in front of a quote: a pair becomes one, and an odd one left over makes
// the quote literal. So a\\\"b gives a\"b, while in a\\"b c" the pair gives one backslash and the
// quote opens a quoted part, giving a\b c. Doubled quotes inside a quoted part give one quote, and
// "" alone is an empty argument, not nothing. The child answers in JSON, which makes the bounds of
// each argument visible.
TEST_F(ProcessTest, CommandLinesArriveSplitByWindowsRules) {
  struct Case {
    const char* cmdLine;
    const char* argv;
  } cases[] = {
      {"a b\tc", R"(["a", "b", "c"])"},
      {"\"a b\" c", R"(["a b", "c"])"},
      {"a\\\\b c\\", R"(["a\\\\b", "c\\"])"},
      {"\"a\\\"b\"", R"(["a\"b"])"},
      {"a\\\\\\\"b", R"(["a\\\"b"])"},
      {"a\\\\\"b c\"", R"(["a\\b c"])"},
      {"\"x\"\"y\"", R"(["x\"y"])"},
      {"\"\"", R"([""])"},
  };
  for (const Case& c : cases) {
    Result r = RunScript(StartChild(std::string("argv ") + c.cmdLine));
    EXPECT_EQ(r.code, 0) << c.cmdLine;
    EXPECT_EQ(r.out, std::string(c.argv) + "\nended 0 0 false\n") << c.cmdLine << "\n" << r.err;
  }
}

TEST_F(ProcessTest, APathAlreadyQuotedIsNotQuotedTwice) {
  Result r = RunScript("proc.start(true, '\"/usr/bin/python3\"', " + Js(Js(child) + " argv x") + ");");
  EXPECT_EQ(r.out, "[\"x\"]\nended 0 0 false\n") << r.err;
  // The joined command line appears on the error stream, where a second pair of quotes around the
  // program would show.
  EXPECT_NE(r.err.find("\"/usr/bin/python3\" \"" + child + "\" argv x"), std::string::npos) << r.err;
}

// A program's path is taken as it stands (only quotes around the whole of it
// are the command line's): quotes and blanks inside it are part of its name.
TEST_F(ProcessTest, AProgramWhosePathHoldsQuotesAndBlanksStarts) {
  std::string folder = dir + "/my \"tools\" here";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The script prints its own path and then each argument, each followed by a bar, so the blank in
  // "b c" can't be mistaken for a split.
  std::string program = WriteFile(folder, "run \"me\"", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"; echo\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  for (const std::string& path : {program, "\"" + program + "\""}) {
    Result r = RunScript("proc.start(true, " + Js(path) + ", 'a \"b c\"');");
    EXPECT_EQ(r.out, program + "|a|b c|\nended 0 0 false\n") << path << "\n" << r.err;
  }
}

// The runtime's start changes a variable of the engine's for the engine
// library's start only: a child process, started after it, gets the
// environment the application was given, whether the variable was unset,
// empty or set.
TEST_F(ProcessTest, AChildGetsTheEnvironmentTheApplicationWasGiven) {
  const char kName[] = "MOZ_APP_RESTART";
  struct Case {
    std::vector<std::string> env;
    const char* seen;
  } cases[] = {
      {{}, "None"},
      {{std::string(kName) + "="}, "''"},
      {{std::string(kName) + "=given"}, "'given'"},
  };
  // The first case adds nothing to the environment, so it can expect None only if the variable
  // isn't already set around the test. The child prints the repr of the value, which tells unset
  // (None) from empty ('').
  ASSERT_EQ(getenv(kName), nullptr);
  for (const Case& c : cases) {
    Result r = RunScript(StartChild(std::string("env ") + kName), c.env);
    EXPECT_EQ(r.code, 0) << c.seen;
    EXPECT_EQ(r.out, std::string(c.seen) + "\nended 0 0 false\n") << c.seen << "\n" << r.err;
  }
}

// The child flushes and pauses 50 ms between the two streams, which gives their order a meaning.
// It then writes the first byte of a two-byte character alone and the rest 0.4 s later; the half
// character has to be held back until its second byte comes, or the text would arrive damaged.
TEST_F(ProcessTest, OutputAndErrorArriveCompleteInOrderWithSplitCharactersWhole) {
  Result r = RunScript("var seen = []; proc.onProcessOutput = function(Text) {"
                       " seen.push(Text); cout.print(Text); };" +
                       StartChild("mixed"));
  EXPECT_EQ(r.out, "out0\nerr0\nout1\nerr1\nout2\nerr2\n[\u00e9\u20ac]\nended 0 0 false\n") << r.err;
}

// isRunning is read inside the termination handler, so it has to be false by the time the event is
// raised, and exitCode has to be set.
TEST_F(ProcessTest, TheExitCodeArrivesAndTheProcessIsNoLongerRunning) {
  Result r = RunScript(StartChild("exit 7"));
  EXPECT_EQ(r.out, "ended 7 7 false\n") << r.err;
}

// The child prints its pid and would then sleep for 60 seconds. The first output therefore shows
// that it runs, and only then does the handler stop it; the pid also keeps later output from
// calling stop again.
TEST_F(ProcessTest, StopKillsASleepingChildWhichThenReportsOne) {
  Result r = RunScript("keepRunning = true; var pid = 0;"
                       "proc.onProcessOutput = function(Text) { if (!pid) { pid = parseInt(Text); proc.stop(200); } };"
                       "proc.onProcessTerminated = function(ReturnCode) {"
                       "  cout.printLine('pid ' + pid + ' ended ' + ReturnCode + ' ' + proc.isRunning); shutdown(0); };" +
                       StartChild("sleep"));
  int pid = 0;
  ASSERT_EQ(sscanf(r.out.c_str(), "pid %d ended 1 false", &pid), 1) << r.out << r.err;
  // An ended process keeps its folder under /proc until its parent has waited for it, so this
  // fails for a zombie too.
  EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "the child still exists";
}

TEST_F(ProcessTest, DetachedChildrenOutliveTheObjectAndTheApplication) {
  Result r = RunScript("keepRunning = true;"
                       "proc.onProcessOutput = function(Text) { cout.printLine('pid ' + parseInt(Text)); proc.detach(); };"
                       "proc.onProcessTerminated = function(ReturnCode) { cout.printLine('ended ' + ReturnCode); shutdown(0); };" +
                       StartChild("sleep"));
  int pid = 0;
  ASSERT_EQ(sscanf(r.out.c_str(), "pid %d\nended 259", &pid), 1) << r.out << r.err;
  // sscanf counts converted values only, so the text after the number needs this check of its own.
  EXPECT_NE(r.out.find("ended 259"), std::string::npos) << r.out;
  EXPECT_EQ(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "the detached child is gone";
  // Nothing else ends the detached child before its 60 seconds are over.
  kill(pid, SIGKILL);
}

// The second start is made from within the first child's output handler, as soon as its pid is
// known. The script shuts down only after two termination events, so the end of the replaced
// process has to be reported as well as that of the new one.
TEST_F(ProcessTest, ASecondStartEndsTheFirstProcess) {
  Result r = RunScript("keepRunning = true; var first = 0; var ends = [];"
                       "proc.onProcessOutput = function(Text) {"
                       "  if (!first) { first = parseInt(Text); " + StartChild("exit 3") + " } };"
                       "proc.onProcessTerminated = function(ReturnCode) { ends.push(ReturnCode);"
                       "  if (ends.length == 2) { cout.printLine('first ' + first + ' ends ' + ends.join(',')); shutdown(0); } };" +
                       StartChild("sleep"));
  int pid = 0;
  ASSERT_EQ(sscanf(r.out.c_str(), "first %d ends 1,3", &pid), 1) << r.out << r.err;
  EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0);
}

// The first run leaves out the folder argument and names the application folder with _appdir; the
// second passes /tmp, which takes precedence.
TEST_F(ProcessTest, AnEmptyFolderMeansTheApplicationFolder) {
  std::string appDir = TempDir();
  Result r = RunScript(StartChild("cwd"), {}, {"_appdir=" + appDir});
  EXPECT_EQ(r.out, appDir + "\nended 0 0 false\n") << r.err;
  r = RunScript("proc.start(true, '/usr/bin/python3', " + Js(Js(child) + " cwd") + ", false, '/tmp');");
  EXPECT_EQ(r.out, "/tmp\nended 0 0 false\n") << r.err;
}

// The child probes descriptors 0 to 1023, so a file, pipe or socket of the application that is
// passed on by mistake adds a number to the list.
TEST_F(ProcessTest, TheChildHasOnlyTheStandardDescriptors) {
  Result r = RunScript(StartChild("fds"));
  EXPECT_EQ(r.out, "[0, 1, 2]\nended 0 0 false\n") << r.err;
}

TEST_F(ProcessTest, AMissingProgramReportsTheFailingCall) {
  // The script catches the error and calls shutdown itself, as no process was started whose end
  // could do it.
  Result r = RunScript("try { proc.start(false, '/no/such/program', 'x'); } catch (e) { cout.printLine(e.message); }"
                       "cout.printLine('running ' + proc.isRunning); shutdown(0);");
  EXPECT_NE(r.out.find("DT_ERR_WIN32_GENERAL"), std::string::npos) << r.out;
  // The expected message holds the failing call as text, so a change of that text in the runtime
  // has to be made here too.
  EXPECT_NE(r.out.find("CreateProcess((String)path, strCmdLine, NULL, NULL, fInherit, m_fCaptureOutput ? "
                       "CREATE_NO_WINDOW : 0, NULL, pszRunDir, &si, &m_pi)\nError: No such file or directory(2)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("running false"), std::string::npos);
}

TEST_F(ProcessTest, DeviceProcessesRunInTheDeviceFolder) {
  std::string device = TempDir();
  std::string program = WriteFile(device, "where.py",
                                  "#!/usr/bin/python3\nimport os, sys\n"
                                  "open('where.txt', 'w').write(os.getcwd() + ' ' + ' '.join(sys.argv[1:]))\n");
  chmod(program.c_str(), 0755);
  // After C++ and script escapes the path is \where.py, which is looked up below the folder given
  // in MORVANE_DEVICE_ROOT.
  Result r = RunScript("proc.start(false, '\\\\where.py', 'a b', true);", {"MORVANE_DEVICE_ROOT=" + device});
  EXPECT_EQ(r.out, "ended 0 0 false\n") << r.err;
  std::string where;
  // Opening the file for writing creates it empty, so the wait is for its text and not for its
  // existence.
  testwait::Until([&] { return !(where = ReadFile(device + "/where.txt")).empty(); }, testwait::kEventSeconds, 20);
  char real[4096];
  // The child's getcwd returns a path with symbolic links resolved, so the expected folder is
  // resolved as well.
  ASSERT_TRUE(realpath(device.c_str(), real));
  EXPECT_EQ(where, std::string(real) + " a b");
}

}  // namespace
