// Applications as a user runs them: each case starts the morvane program on
// an application document of apps/ (from a working folder of its own), and
// compares what the scripts print and the exit code.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "repository/DT_HiveImage.h"
#include "repository/DT_HiveTree.h"
#include "TestWait.h"

#include "Shell.h"
namespace {

struct Outcome {
  int code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

std::string Apps() { return MORVANE_E2E_APPS; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs "morvane <args>" in the folder (the apps folder when empty), with the
// text on standard input.
// With a runner ("timeout"), the args are the runner's.
Outcome Morvane(const std::string& args, const std::string& folder = std::string(), const std::string& input = "",
                const std::string& runner = "") {
  char tmpl[] = "/tmp/mrv_e2e_XXXXXX";
  std::string scratch = mkdtemp(tmpl);
  std::ofstream(scratch + "/in") << input;
  std::string command = "cd '" + (folder.empty() ? Apps() : folder) + "' && " + (runner.empty() ? std::string(MORVANE_LOADER) : runner) + " " + args +
                        " <'" + scratch + "/in' >'" + scratch + "/out' 2>'" + scratch + "/err'";
  int status = testshell::System(command.c_str());
  Outcome r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Scripts end their lines with CR LF; the cases are written with LF.
  for (char c : Slurp(scratch + "/out"))
    if (c != '\r')
      r.out += c;
  r.err = Slurp(scratch + "/err");
  testshell::System(("rm -rf '" + scratch + "'").c_str());
  return r;
}

struct Case {
  const char* name;
  const char* args;     // "{apps}" stands for the apps folder
  const char* folder;   // working folder: "" the apps folder, "/" the root
  const char* expected; // standard output, exactly
  int code;
  const char* check = nullptr;  // a file the run must have made
  const char* err = nullptr;    // text standard error must hold
  const char* notErr = nullptr; // text standard error must not hold
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each case runs on its own copy of the apps folder: what an application
// writes beside itself (logs) stays in the copy.
class Applications : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mrv_e2e_apps_XXXXXX";
    m_copy = mkdtemp(tmpl);
    ASSERT_EQ(testshell::System(("cp -R '" + Apps() + "/.' '" + m_copy + "'").c_str()), 0);
  }
  void TearDown() override { testshell::System(("rm -rf '" + m_copy + "'").c_str()); }
  std::string In(std::string text) const {
    for (size_t at; (at = text.find("{apps}")) != std::string::npos;)
      text.replace(at, 6, m_copy);
    return text;
  }
  std::string m_copy;
};

TEST_P(Applications, PrintWhatTheirScriptsPrintAndEndWithTheirCode) {
  const Case& c = GetParam();
  Outcome r = Morvane(In(c.args), *c.folder ? std::string(c.folder) : m_copy);
  EXPECT_EQ(r.out, In(c.expected)) << "stderr:\n" << r.err;
  EXPECT_EQ(r.code, c.code) << "stderr:\n" << r.err;
  if (c.check)
    EXPECT_EQ(access(In(c.check).c_str(), F_OK), 0) << c.check << " is missing";
  if (c.err)
    EXPECT_NE(r.err.find(c.err), std::string::npos) << "stderr:\n" << r.err;
  if (c.notErr)
    EXPECT_EQ(r.err.find(c.notErr), std::string::npos) << "stderr:\n" << r.err;
}

const Case kCases[] = {
    {"ABareDocumentOfAnyNameIsTheApplicationAndOtherTokensReachTheScripts", "args.mvx verbose -v /debug", "",
     "_file=args.mvx verbose -v /debug\ntrue true false\n", 3},
    {"ABareWordThatNamesNoFileIsLeftToTheScripts", "_file=args.mvx args.xml", "",
     "_file=args.mvx args.xml\nfalse false false\n", 3},
    {"ChildAndPrefixModulesSeeTheApplication", "_file={apps}/scope.xml", "/",
     "init called by prefix 42 250\n"
     "timer called by child 42 2.5 tmrTwo\n"
     "nested called by grandchild tmrOne 42\n",
     0},
    {"GlobalPropertiesAreNamesAndMacrosNameTheApplicationsFolder", "_file={apps}/sub/globals.xml", "/",
     "number number boolean string string true\n"
     "undefined true\n"
     "true /sub/ h\xC3\xA9llo \xE2\x82\xAC\n",
     0, "{apps}/sub/logs-GlobalsApp"},
    {"ASaveRefusesTextXmlCannotCarryAndKeepsLineEnds", "_file=save.xml", "",
     "refused: true\nidentical: true true\n", 0, "{apps}/scan.xml"},
    {"ScriptModuleTextsComeBackExactlyAfterALoadAndASave", "_file=modtext.xml", "",
     "read: \"0);\\n}\\n\" true \"b\\\";\\n \\t\" false\n"
     "cdata true: true true true\nsaved again: true\n"
     "cdata false: true true true\nsaved again: true\n",
     0, "{apps}/modtext_saved.xml"},
    {"ANulInsideAFileOrPipeNameIsRefused", "_file=nulname.xml", "",
     "save: refused\nload: refused\npipe: refused\nplain save: done\n", 0, "{apps}/plain.xml"},
    {"XmlNodesAndDocumentsRelayEventsAndStaySafe", "_file=xmlevents.xml", "",
     "node AttrChange count,doc AttrChange true\n"
     "changed true\nchanged true\nchanged true\nchanged true\nchanged true\n"
     "waited for onChanged\n"
     "removed node edits leave the document clean: false\n"
     "kept node: after re-parse fresh\n"
     "string string string string\n"
     "app-Application E2E00000000000000000000000000003 true undefined undefined true\n"
     "tmrLater sys-Timer\n"
     "changed false\n",
     0},
    {"EveryAttributeSetOrRemovalIsAChangeRecord", "_file=xmlattrs.xml", "",
     "parsed attribute to a new value: AttrChange count 2 1 dirty=true\n"
     "same attribute again: AttrChange count 3 2 dirty=true\n"
     "same value changes nothing:  dirty=false\n"
     "by position: AttrChange kind b a dirty=true\n"
     "new attribute: AttrChange added z undefined dirty=true\n"
     "removal of a parsed attribute: AttrChange kind undefined b dirty=true\n"
     "child's parsed attribute: AttrChange n y x dirty=true\n",
     0},
    {"ErrorTemplatesResolveBuiltInNamesBeforeArguments", "_file=errtemplate.xml", "",
     "Morvane Runtime Error : DT_ERR_XML_SYNTAX : TemplateApp in {apps}/ year <this year>: no element found (line 1)\n",
     0, nullptr, nullptr, "unknown element 'Error'"},
    {"AChildNamedBeforeTheAutoCreateStepIsOneObject", "_file=children.xml", "",
     "child module runs\nsame object: true runs: 1\napp: application's report child: child's report\n", 0},
    {"SiblingsWithoutANameTakeTheFirstFreeNamesInDocumentOrder", "_file=unnamed.xml", "",
     "names: 602 dense: true last: 602\n"
     "given: two four first unnamed: undefined undefined\n"
     "order: __unnamed4 __unnamed2 __unnamed1 __unnamed3 __unnamed5 __unnamed6\n",
     0},
    {"AChildWhoseModuleFailsIsReportedWhenAScriptNamesIt", "_file=childerror.xml", "", "named: object\nterm\n", 1,
     nullptr, "unhandled error:\nThe external ScriptModule 'missing/lazy.js' was not found"},
    {"AChildWhoseModuleFailsIsReportedWhenAutoCreateMakesIt", "_file=childerror_auto.xml", "", "auto: object\nterm\n",
     1, nullptr, "unhandled error:\nThe external ScriptModule 'missing/auto.js' was not found"},
};

INSTANTIATE_TEST_SUITE_P(E2E, Applications, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Starts that cannot run an application end at once, with a message on
// standard error and a code: 2 for a command line naming no application, 1
// for applications that are not there or cannot start.
struct StartCase {
  const char* name;
  const char* args;
  int code;
  const char* error;  // text standard error must hold
  const char* out = "";
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class Starts : public testing::TestWithParam<StartCase> {};

TEST_P(Starts, EndWithTheirMessageAndCode) {
  const StartCase& c = GetParam();
  Outcome r = Morvane(std::string("-s KILL 20 ") + MORVANE_LOADER + " " + c.args, "", "", "timeout");
  EXPECT_EQ(r.code, c.code) << "stderr:\n" << r.err;
  EXPECT_NE(r.err.find(c.error), std::string::npos) << "stderr:\n" << r.err;
  EXPECT_EQ(r.out, c.out);
}

const StartCase kStarts[] = {
    {"NoArgumentsPrintTheUsage", "", 2, "usage: morvane"},
    {"AWordThatNamesNoFilePrintsTheUsage", "orders", 2, "usage: morvane"},
    {"AnEmptyFileArgumentIsAnError", "_file=", 2, "_file= names no file"},
    {"AnEmptyHiveArgumentIsAnError", "_hive=", 2, "_hive= names no file"},
    {"NoApplicationInTheDocumentNamesTheFileTried", "_file=noapp.xml", 1, "No application found in: noapp.xml"},
    {"AnApplicationWithNothingToRunEnds", "_file=empty.xml", 1, "'EmptyApp' has nothing to run"},
    {"AnUnknownElementIsReportedWithItsDocumentAndLine", "_file=unknown.xml", 0,
     "unknown.xml:3: unknown element 'app-ScriptModulX' left out", "main runs\n"},
    {"AModulePathNamingAFolderIsAnError", "_file=folderpath.xml", 1, "not a regular file"},
    {"ALogFolderThatCannotBeMadeCostsOnlyTheLog", "_file=nolog.xml", 0, "The application runs without a log: ",
     "runs\n"},
};

INSTANTIATE_TEST_SUITE_P(E2E, Starts, testing::ValuesIn(kStarts),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Without its run-time folder (XDG_RUNTIME_DIR names a folder that is not
// there) neither the running-application table nor the message queue can be
// made: the start ends with the system's reason and code 1, not with 0 as if
// another instance had refused it.
TEST(Instances, AMissingRunTimeFolderEndsTheStartWithItsReason) {
  Outcome r = Morvane(std::string(MORVANE_LOADER) + " _file=instance.xml", "", "",
                      "env XDG_RUNTIME_DIR=/nonexistent/morvane-e2e timeout -s KILL 120");
  EXPECT_EQ(r.code, 1) << "stderr:\n" << r.err;
  EXPECT_NE(r.err.find("Multiple instance table unavailable, policy not applied: No such file or directory"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("StartIPC"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// SIGTERM and SIGINT stop a script that never returns: the application ends
// with its shut-down handlers, its end banner in the log and its exit code.
struct StopCase {
  const char* name;
  const char* args;
  int signal;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class Stops : public testing::TestWithParam<StopCase> {};

TEST_P(Stops, EndRunawayScriptWithTheNormalShutdown) {
  const StopCase& c = GetParam();
  char tmpl[] = "/tmp/mrv_e2e_stop_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("cp -R '" + Apps() + "/.' '" + dir + "'").c_str()), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen("out", "w", stdout) || !freopen("err", "w", stderr))
      _exit(97);
    execl(MORVANE_LOADER, MORVANE_LOADER, "_file=runaway.xml", c.args, static_cast<char*>(nullptr));
    _exit(98);
  }
  // The script is running once it has printed; then the signal goes.
  testwait::Until([&] { return Slurp(dir + "/out").find("running") != std::string::npos; }, testwait::kEventSeconds,
                  25);
  usleep(100000);
  ASSERT_EQ(kill(child, c.signal), 0);
  int status = 0;
  testwait::Until([&] { return waitpid(child, &status, WNOHANG) != 0; }, testwait::kEventSeconds, 25);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    testshell::EndChild(child, &status);
    ADD_FAILURE() << "the application did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir + "/err");
  std::string out;
  for (char ch : Slurp(dir + "/out"))
    if (ch != '\r')
      out += ch;
  EXPECT_EQ(out, "running\nterm runs\n") << Slurp(dir + "/err");
  std::string log = Slurp(dir + "/logs/morvane.log");
  EXPECT_NE(log.find("'RunawayApp' process ended"), std::string::npos) << log;
  // The log holds what scripts write: private to the user.
  struct stat st;
  ASSERT_EQ(stat((dir + "/logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir + "/logs/morvane.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

const StopCase kStops[] = {
    {"TermStopsAnEndlessLoop", "loop", SIGTERM},
    {"InterruptStopsAnEndlessLoop", "loop", SIGINT},
    {"TermStopsARunawayRegularExpression", "regex", SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(E2E, Stops, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A script that allocates without bound ends with the engine's out-of-memory
// error at the memory bound, whether it fills array storage on the C heap,
// objects on the engine's heap or address space with buffers it never
// writes; the process stays up to report it (or to let the script catch it),
// run after run. The bound is set low, or comes from an address-space limit
// (ulimit -v) the process runs under: then the error must come before the
// engine's own end on an allocation that cannot fail.
struct AllocationCase {
  const char* name;
  const char* args;
  bool underALimit;  // ulimit -v 3000000 instead of MORVANE_SCRIPT_MEMORY_MB=192
  int code;
  const char* text;  // text standard output or the error report on standard error must hold
};

void PrintTo(const AllocationCase& c, std::ostream* out) { *out << c.name; }

class Allocations : public testing::TestWithParam<AllocationCase> {};

TEST_P(Allocations, EndWithTheOutOfMemoryErrorAndTheProcessReportsIt) {
  const AllocationCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.underALimit)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
  const std::string runner = c.underALimit ? "ulimit -v 3000000 && timeout" : "MORVANE_SCRIPT_MEMORY_MB=192 timeout";
  for (int run = 0; run < 3; ++run) {
    Outcome r = Morvane(std::string("-s KILL 120 ") + MORVANE_LOADER + " _file=allocate.xml " + c.args, "", "", runner);
    EXPECT_EQ(r.code, c.code) << "run " << run << ", stderr:\n" << r.err;
    EXPECT_EQ(r.out.rfind("allocating\n", 0), 0u) << r.out;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << "run " << run << ":\n" << r.out << r.err;
  }
}

const AllocationCase kAllocations[] = {
    {"ArrayStorageOnTheHeap", "", false, 1, "uncaught exception: out of memory"},
    {"ObjectsOnTheEnginesHeap", "objects", false, 1, "uncaught exception: out of memory"},
    {"ACaughtErrorLetsTheScriptEndNormally", "catch", false, 0, "caught: out of memory\n"},
    {"ArrayStorageUnderALimit", "", true, 1, "uncaught exception: out of memory"},
    {"ObjectsUnderALimit", "objects", true, 1, "uncaught exception: out of memory"},
    {"UntouchedBuffersUnderALimit", "buffers", true, 1, "uncaught exception: out of memory"},
    {"ACaughtErrorUnderALimitLetsTheScriptEndNormally", "buffers catch", true, 0, "caught: out of memory\n"},
};

INSTANTIATE_TEST_SUITE_P(E2E, Allocations, testing::ValuesIn(kAllocations),
                         [](const testing::TestParamInfo<AllocationCase>& info) { return std::string(info.param.name); });

// The memory watch is there from the first line a script runs: a script that
// allocates from its first line, on the C heap (which the engine's own limit
// does not see), ends with the out-of-memory error at the bound.
TEST(Allocations, AScriptThatAllocatesFromItsFirstLineIsStopped) {
  Outcome r = Morvane(std::string("-s KILL 120 ") + MORVANE_LOADER + " _file=allocatefirst.xml", "", "",
                      "MORVANE_SCRIPT_MEMORY_MB=192 timeout");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("uncaught exception: out of memory"), std::string::npos) << r.err;
}

// Lines that scripts print to the log rotate it at its size limit like the
// runtime's own: the log and its ".old" copy each stay within 1 MiB and a line.
TEST(Documents, ScriptPrintsToTheLogRotateIt) {
  char tmpl[] = "/tmp/mrv_e2e_logprint_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("cp -R '" + Apps() + "/.' '" + dir + "'").c_str()), 0);
  Outcome r = Morvane("_file=logprint.xml", dir);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "printed\n");
  struct stat log, old;
  ASSERT_EQ(stat((dir + "/logs/morvane.log").c_str(), &log), 0);
  ASSERT_EQ(stat((dir + "/logs/morvane.log.old").c_str(), &old), 0);
  EXPECT_LE(log.st_size, (1 << 20) + 200);
  EXPECT_GE(old.st_size, 1 << 20);
  EXPECT_LE(old.st_size, (1 << 20) + 200);
  // The last line, written in two pieces, ends the current log whole.
  std::string text = Slurp(dir + "/logs/morvane.log");
  EXPECT_NE(text.find("last line\r\n"), std::string::npos);
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// SIGTERM ends an application whose events wait in a long backlog (a console
// application fed faster than it handles its input) within seconds: the
// backlog is not delivered, the shut-down handler runs.
TEST(Stops, TermEndsAnApplicationWithAnEventBacklogPromptly) {
  char tmpl[] = "/tmp/mrv_e2e_backlog_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || dup2(input[0], 0) < 0 || !freopen("out", "w", stdout) ||
        !freopen("err", "w", stderr))
      _exit(97);
    close(input[0]);
    close(input[1]);
    execl(MORVANE_LOADER, MORVANE_LOADER, (std::string("_file=") + Apps() + "/backlog.xml").c_str(),
          static_cast<char*>(nullptr));
    _exit(98);
  }
  close(input[0]);
  // A feeder keeps the input full until the application is gone.
  pid_t feeder = fork();
  ASSERT_GE(feeder, 0);
  if (feeder == 0) {
    signal(SIGPIPE, SIG_DFL);
    std::string lines;
    for (int i = 0; i < 8192; ++i)
      lines += "12345\n";
    while (write(input[1], lines.data(), lines.size()) > 0) {
    }
    _exit(0);
  }
  close(input[1]);
  testwait::Until([&] { return Slurp(dir + "/out").find("first input") != std::string::npos; },
                  testwait::kEventSeconds, 25);
  ASSERT_NE(Slurp(dir + "/out").find("first input"), std::string::npos) << Slurp(dir + "/err");
  // Let the backlog grow: each line takes the handler far longer than the
  // reader takes to read it.
  usleep(500000);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    usleep(10000);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    testshell::EndChild(child, &status);
  }
  kill(feeder, SIGKILL);
  testshell::EndChild(feeder, nullptr);
  // A second or two on a quiet machine; the bound leaves room for a loaded one.
  EXPECT_LT(seconds, 10.0) << "the application took " << seconds << " s to end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir + "/err");
  std::string out;
  for (char ch : Slurp(dir + "/out"))
    if (ch != '\r')
      out += ch;
  EXPECT_EQ(out, "first input\nterm runs\n") << Slurp(dir + "/err");
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

TEST(Documents, LoadFileReadsBoundedRegularFilesOnly) {
  char tmpl[] = "/tmp/mrv_e2e_load_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("cp -R '" + Apps() + "/.' '" + dir + "'").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // Past the 1 GiB document limit, without using the space.
  std::ofstream(dir + "/large.xml") << "<a/>";
  ASSERT_EQ(truncate((dir + "/large.xml").c_str(), (off_t(1) << 30) + 1), 0);
  Outcome r = Morvane(std::string("-s KILL 20 ") + MORVANE_LOADER + " _file=loadfile.xml", dir, "", "timeout");
  EXPECT_EQ(r.out,
            "zero: not a regular file\nfifo: not a regular file\nfolder: not a regular file\n"
            "large: too large\nself: loaded\n")
      << r.err;
  EXPECT_EQ(r.code, 0);
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// A module of 50 MB compiles with the engine's heap opened to the memory
// bound; under a bound too small for it, the report names the module and
// the bound it reached.
TEST(Documents, AFiftyMegabyteModuleCompilesAndOneOverTheBoundIsNamed) {
  char tmpl[] = "/tmp/mrv_e2e_bigmod_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("cp '" + Apps() + "/bigmodule.xml' '" + dir + "'").c_str()), 0);
  {
    std::ofstream js(dir + "/big.js");
    for (size_t i = 0, size = 0; size < (size_t(50) << 20); ++i) {
      std::string line = "function f" + std::to_string(i) + "(a, b) { var s = \"" + std::string(80, 'q') +
                         "\"; return a + b + s.length + " + std::to_string(i) + "; }\n";
      js << line;
      size += line.size();
    }
  }
  Outcome fits = Morvane("_file=bigmodule.xml", dir);
  EXPECT_EQ(fits.out, "main runs function\n") << fits.err;
  EXPECT_EQ(fits.code, 0);
  Outcome over = Morvane("_file=bigmodule.xml", dir, "", "env MORVANE_SCRIPT_MEMORY_MB=100 " MORVANE_LOADER);
  EXPECT_EQ(over.out, "");
  EXPECT_NE(over.err.find("out of memory while compiling the module (50 MiB of text; it reached the script heap's "
                          "bound of 50 MiB)"),
            std::string::npos)
      << over.err;
  EXPECT_NE(over.err.find("Module:\tBig"), std::string::npos) << over.err;
  EXPECT_EQ(over.code, 1);
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// A program asked for an X display that does not exist says so and ends
// with exit code 1, instead of running on unseen and ending with 0. The
// studio runs in a network namespace of its own where one can be made (its
// debug port stays private).
TEST(Displays, AnXDisplayThatCannotBeOpenedEndsTheProgramWithItsReason) {
  char tmpl[] = "/tmp/mrv_e2e_nodisplay_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("cp '" + Apps() + "/../hugeform/hugeform.xml' '" + dir + "'").c_str()), 0);
  const std::string env = "env DISPLAY=:65123 MORVANE_DISPLAY=x11 HOME='" + dir + "' XDG_CONFIG_HOME='" + dir +
                          "/config' XDG_STATE_HOME='" + dir + "/state' ";
  const bool privateNet = testshell::System("unshare -rn true >/dev/null 2>&1") == 0;
  const struct {
    const char* name;
    std::string runner;
  } programs[] = {
      {"morvane", env + MORVANE_LOADER},
      {"morvane-studio", env + (privateNet ? "unshare -rn " : "") + MORVANE_STUDIO},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    Outcome r = Morvane("'" + dir + "/hugeform.xml'", dir, "", "timeout -s KILL 120 " + p.runner);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot open the X display \":65123\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Segmentation fault"), std::string::npos) << r.err;
  }
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// An application hive: an app-Application with one module of the text.
void WriteHive(const std::string& path, uint8_t id, const std::u16string& script) {
  HiveKey key;
  for (auto& b : key.guid)
    b = 0xE2;
  key.guid[15] = id;
  auto app = HiveTreeNode::Create(u"app-Application", key);
  app->SetAttribute(u"Name", u"HiveApp");
  key.guid[14] = 0x01;
  auto module = app->Append(HiveTreeNode::Create(u"app-ScriptModule", key));
  module->SetAttribute(u"Name", u"Main");
  module->SetText(script);
  HiveImageBuilder builder;
  builder.SetStringMode(2);
  builder.AddRoot(app, true);
  std::vector<uint8_t> image;
  builder.Build(image, nullptr);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

TEST(Hives, ABareHiveOfAnyNameRunsAndPathsThatDifferInCaseAreTwoHives) {
  char tmpl[] = "/tmp/mrv_e2e_hive_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteHive(dir + "/App.data", 0x01, u"function onInit() { cout.printLine('first hive'); shutdown(0); }");
  WriteHive(dir + "/app.data", 0x02, u"function onInit() { cout.printLine('second hive'); shutdown(0); }");
  Outcome first = Morvane(dir + "/App.data");
  EXPECT_EQ(first.out, "first hive\n") << first.err;
  EXPECT_EQ(first.code, 0);
  Outcome second = Morvane("_hive=" + dir + "/App.data _hive=" + dir + "/app.data _appid=E2E2E2E2E2E2E2E2E2E2E2E2E2E2E202");
  EXPECT_EQ(second.out, "second hive\n") << second.err;
  EXPECT_EQ(second.code, 0);
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// Hives carry no digest of their own: a damaged byte may change what runs,
// but no damage may leave a process that never ends. Every byte of a small
// hive is damaged in turn (all its bits flipped), each copy run under a time bound (eight at a
// time); a run the bound had to kill is a hang.
TEST(Hives, NoOneByteDamageLeavesARunningProcess) {
  char tmpl[] = "/tmp/mrv_e2e_damage_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteHive(dir + "/good.data", 0x03, u"shutdown(0);");
  std::string image = Slurp(dir + "/good.data");
  ASSERT_GT(image.size(), 16u);
  std::ofstream list(dir + "/list");
  for (size_t at = 0; at < image.size(); ++at) {
    std::string damaged = image;
    damaged[at] = char(~damaged[at]);
    std::string name = dir + "/d" + std::to_string(at);
    std::ofstream(name, std::ios::binary) << damaged;
    list << name << "\n";
  }
  list.close();
  // Each line of "hangs" names a copy whose run had to be killed.
  std::string command = "cd '" + dir + "' && xargs -P 8 -I{} sh -c 'timeout -s KILL 60 " + MORVANE_LOADER +
                        " _hive={} </dev/null >/dev/null 2>&1; [ $? -eq 137 ] && echo {}; true' <list >hangs";
  ASSERT_EQ(testshell::System(command.c_str()), 0);
  EXPECT_EQ(Slurp(dir + "/hangs"), "");
  Outcome good = Morvane("_hive=" + dir + "/good.data");
  EXPECT_EQ(good.code, 0) << good.err;
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

// The drawing, font, image, X11, database and native-call libraries are
// loaded when an application first needs them: which of them each kind of
// application maps, from the dynamic loader's own record of the files it
// loads (LD_DEBUG=files). A form brings Xlib and libffi along even headless:
// cairo and glib need them themselves.
struct LibraryCase {
  const char* name;
  const char* document;
  const char* expected;                 // standard output
  std::vector<const char*> loaded;      // files that must be loaded
  std::vector<const char*> notLoaded;   // files that must not be
};

void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

const char kConsoleApp[] =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Hello\" GUID=\"E2E78000000000000000000000000001\">\n"
    "<app-ScriptModule Name=\"Main\">function onInit() { cout.printLine(\"hello\"); shutdown(0); }"
    "</app-ScriptModule>\n</app-Application>\n";
const char kDatabaseApp[] =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Db\" GUID=\"E2E78000000000000000000000000002\" "
    "DefaultDatabase=\"dbMain\">\n"
    "<db-Database Name=\"dbMain\" GUID=\"E2E78000000000000000000000000003\" driver=\"kvsql\" "
    "Path=\"{appdir}main.kvd\" ConnectOptions=\"createdatabase|createtable|createcolumn|ignoresystables\">\n"
    "<db-Table Name=\"Items\" GUID=\"E2E78000000000000000000000000004\">\n"
    "<db-Column Name=\"id\" GUID=\"E2E78000000000000000000000000005\" type=\"Int32\" isPrimaryKey=\"1\" "
    "isAutoIncrement=\"1\"/>\n</db-Table>\n</db-Database>\n"
    "<app-ScriptModule Name=\"Main\">function onInit() { dbMain.execute(\"INSERT INTO Items (id) VALUES (7)\");"
    " cout.printLine(\"inserted\"); shutdown(0); }"
    "</app-ScriptModule>\n</app-Application>\n";
const char kFormApp[] =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Form\" GUID=\"E2E78000000000000000000000000006\" "
    "Target=\"WIN32\" defaultForm=\"frmMain\">\n"
    "<sys-Timer Name=\"tmr\" AutoCreate=\"1\" Initial=\"1\" Interval=\"0\" AutoStart=\"true\">\n"
    "<app-ScriptModule Name=\"code\">function onTimer() { cout.printLine(\"painted\"); shutdown(0); }"
    "</app-ScriptModule>\n</sys-Timer>\n"
    "<ui-Form Name=\"frmMain\" caption=\"Form\" IsMain=\"1\" X=\"0\" Y=\"0\" Width=\"200\" Height=\"100\">\n"
    "<ui-EntryField Name=\"fld\" caption=\"value\" X=\"10\" Y=\"10\" Width=\"150\" Height=\"24\"/>\n"
    "</ui-Form>\n</app-Application>\n";

const LibraryCase kLibraryCases[] = {
    {"Console", kConsoleApp, "hello\n", {},
     {"libcairo.so.2", "libpango-1.0.so.0", "libgdk_pixbuf-2.0.so.0", "libX11.so.6", "libsqlite3.so.0",
      "libodbc.so.2", "libffi.so.8"}},
    {"Database", kDatabaseApp, "inserted\n", {"libsqlite3.so.0"}, {"libcairo.so.2", "libX11.so.6", "libodbc.so.2"}},
    {"HeadlessForm", kFormApp, "painted\n", {"libcairo.so.2", "libpango-1.0.so.0"}, {"libsqlite3.so.0", "libodbc.so.2"}},
};

class Libraries : public testing::TestWithParam<LibraryCase> {};

TEST_P(Libraries, AreLoadedOnlyWhenTheApplicationNeedsThem) {
  const LibraryCase& c = GetParam();
  char tmpl[] = "/tmp/mrv_e2e_libs_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/app.xml") << c.document;
  Outcome r = Morvane("_file=app.xml", dir, "", "env MORVANE_DISPLAY=headless LD_DEBUG=files " + std::string(MORVANE_LOADER));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, c.expected) << r.err;
  for (const char* file : c.loaded)
    EXPECT_NE(r.err.find(std::string("file=") + file), std::string::npos) << file << " was not loaded";
  for (const char* file : c.notLoaded)
    EXPECT_EQ(r.err.find(std::string("file=") + file), std::string::npos) << file << " was loaded";
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(E2E, Libraries, testing::ValuesIn(kLibraryCases),
                         [](const testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

// A library that cannot be loaded when it is first needed is named in the
// error of what needed it; the program does not fall over.
TEST(Libraries, OneThatCannotBeLoadedIsNamedWhenFirstNeeded) {
  char tmpl[] = "/tmp/mrv_e2e_nolib_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/app.xml") << kDatabaseApp;
  mkdir((dir + "/lib").c_str(), 0700);
  std::ofstream(dir + "/lib/libsqlite3.so.0") << "not a library\n";
  Outcome r = Morvane("_file=app.xml", dir, "", "env LD_LIBRARY_PATH='" + dir + "/lib' " + std::string(MORVANE_LOADER));
  EXPECT_NE(r.code, 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("libsqlite3.so.0 cannot be loaded"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("inserted"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Segmentation fault"), std::string::npos) << r.err;
  testshell::System(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
