// An application whose X server goes away, or that is asked to stop, while
// a window-system loop waits for the user (a message box, a modal form)
// ends by itself: the loss with exit code 1 and a line that says so, SIGTERM
// with the normal shut-down. Both run the shut-down handlers.
#include "AppRun.h"
#include "Await.h"
#include "XServer.h"

#include "Shell.h"
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>

using namespace commtest;
using uitest::ScopedEnv;
using uitest::XServer;

namespace {

// A main form that, once shown, waits for the user as the case says; the
// shut-down handler writes "term" and the answer of a message box of its
// own (which must not wait for a user who can no longer answer).
std::string Document(const std::string& wait) {
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"LossApp\" GUID=\"7C1D2E3F405162738495A6B7C8D9E0F1\" Target=\"WIN32\" "
         "defaultForm=\"frmMain\">\n"
         "  <ui-Form Name=\"frmMain\" GUID=\"7C1D2E3F405162738495A6B7C8D9E0F2\" caption=\"Main\" IsMain=\"1\" "
         "Width=\"200\" Height=\"100\">\n"
         "    <app-ScriptModule Name=\"code\" GUID=\"7C1D2E3F405162738495A6B7C8D9E0F3\"><![CDATA[\n"
         "function onAfterOpen() {\n"
         "    cout.printLine(\"waiting\");\n" +
         wait +
         "}\n"
         "]]></app-ScriptModule>\n"
         "  </ui-Form>\n"
         "  <ui-Form Name=\"frmModal\" GUID=\"7C1D2E3F405162738495A6B7C8D9E0F4\" caption=\"Modal\" Width=\"100\" "
         "Height=\"50\"/>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n"
         "function onTerm() {\n"
         "    cout.printLine(\"term \" + msgBox(\"Bye\", \"Bye\"));\n"
         "}\n"
         "]]></app-ScriptModule>\n"
         "</app-Application>\n";
}

// True once a window of that name is shown, within the test's time for waits.
bool Shown(const std::string& name) {
  return uitest::Await([&] { return !uitest::WindowNamed("^" + name + "$").empty(); });
}

struct LossCase {
  const char* name;
  const char* wait;    // what the form waits on
  const char* window;  // the window that shows while it waits
  bool serverGoes;     // else SIGTERM
  int code;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class X11Loss : public testing::TestWithParam<LossCase> {
protected:
  void SetUp() override {
    if (!XServer::Have("xdotool")) GTEST_SKIP() << "xdotool missing";
    saved.emplace_back("DISPLAY", getenv("DISPLAY") ? getenv("DISPLAY") : "");
    if (!server.Start(320, 240)) GTEST_SKIP() << "no Xvfb could be started";
    dir = MakeTempDir();
    saved.emplace_back("MORVANE_DISPLAY", "x11");
    saved.emplace_back("XDG_RUNTIME_DIR", dir);
    saved.emplace_back("XDG_CONFIG_HOME", dir + "/config");
    saved.emplace_back("XDG_STATE_HOME", dir + "/state");
  }
  void TearDown() override {
    server.Stop();
    while (!saved.empty()) saved.pop_back();
    if (!dir.empty()) (void)testshell::System(("rm -rf '" + dir + "'").c_str());
  }
  std::deque<ScopedEnv> saved;
  XServer server;
  std::string dir;
};

TEST_P(X11Loss, TheApplicationEndsByItselfWithItsShutDown) {
  const LossCase& c = GetParam();
  std::ofstream(dir + "/loss.xml") << Document(c.wait);
  Child child = Spawn({MORVANE_LOADER, "_file=" + dir + "/loss.xml"});
  size_t at = 0;
  ASSERT_TRUE(WaitOutput(child, "waiting", &at, 20)) << child.early;
  ASSERT_TRUE(Shown(c.window)) << child.early;
  if (c.serverGoes) server.Stop();
  else ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  // What is proven is that the application ends on its own rather than
  // hanging on a display that is gone or a box nobody can answer, not how
  // fast: the bound is generous so that a loaded machine does not fail it.
  // An application still running then is killed and its code is not c.code.
  std::string output;
  int code = Finish(child, &output, 60);
  EXPECT_EQ(code, c.code) << output;
  // The shut-down handler ran; its own box did not wait.
  EXPECT_NE(output.find("term "), std::string::npos) << output;
  bool reported = output.find("morvane: the connection to the X display " + server.Name() + " was lost") !=
                  std::string::npos;
  EXPECT_EQ(reported, c.serverGoes) << output;
}

const LossCase kLosses[] = {
    {"ServerGoneUnderAMessageBox", "    msgBox(\"Hello\", \"Box\");\n", "Box", true, 1},
    {"ServerGoneUnderAModalForm", "    frmModal.open(true);\n", "Modal", true, 1},
    {"ServerGoneWhileIdle", "", "Main", true, 1},
    {"TermUnderAMessageBox", "    msgBox(\"Hello\", \"Box\");\n", "Box", false, 0},
    {"TermUnderAModalForm", "    frmModal.open(true);\n", "Modal", false, 0},
};

INSTANTIATE_TEST_SUITE_P(X11, X11Loss, testing::ValuesIn(kLosses),
                         [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// The first SIGTERM runs the shut-down handlers; a second one ends the
// process even when a handler never returns.
TEST(StopSignals, ASecondTermEndsAShutDownHandlerThatNeverReturns) {
  std::string dir = MakeTempDir();
  std::ofstream(dir + "/stuck.xml")
      << "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"StuckApp\" GUID=\"7C1D2E3F405162738495A6B7C8D9E0F5\" Target=\"WIN32\" "
         "runMode=\"console\">\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n"
         "function onInit() { cout.printLine(\"ready\"); }\n"
         "function onTerm() { cout.printLine(\"term\"); while (true) {} }\n"
         "]]></app-ScriptModule>\n"
         "</app-Application>\n";
  ScopedEnv display("MORVANE_DISPLAY", "headless");
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir);
  ScopedEnv config("XDG_CONFIG_HOME", dir + "/config");
  ScopedEnv state("XDG_STATE_HOME", dir + "/state");
  Child child = Spawn({MORVANE_LOADER, "_file=" + dir + "/stuck.xml"});
  size_t at = 0;
  ASSERT_TRUE(WaitOutput(child, "ready", &at, 20)) << child.early;
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  ASSERT_TRUE(WaitOutput(child, "term", &at, 10)) << child.early;
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  int status = 0;
  pid_t pid = child.pid;
  bool ended = uitest::Await([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    testshell::EndChild(pid, &status);
    ADD_FAILURE() << "a second SIGTERM did not end the application";
  }
  close(child.out);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  (void)testshell::System(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
