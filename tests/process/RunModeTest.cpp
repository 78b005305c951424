// Console and service run modes, through the morvane program.
#include "Harness.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;

namespace {

const char kConsoleScript[] =
    "function onInit() { cout.printLine('ready'); }\n"
    "function onInput(line) { cout.printLine('[' + line + ']'); }\n"
    "function onInputEnd() { cout.printLine('end'); }\n"
    "function onTerm() { cout.printLine('term'); }\n";

std::string ConsoleApp(const std::string& dir, const std::string& guid) {
  return WriteFile(dir, "app.xml", AppXml("Console", guid, "runMode=\"console\"", "", kConsoleScript));
}

TEST(ConsoleMode, PipedLinesArriveWithoutCarriageReturnsThenTheEnd) {
  std::string app = ConsoleApp(TempDir(), "D1000000000000000000000000000001");
  Background run({"_file=" + app});
  // Covers both line ends, an empty line, which still arrives as a line, and a last line without
  // an end, which is delivered when the input closes.
  run.Send("first\r\nsecond\n\nlast");
  run.CloseInput();
  // This script only prints at the end of input and keeps running, so a signal has to end it.
  // Waiting for "end" first makes sure the signal can't overtake unread lines.
  ASSERT_TRUE(run.WaitForOutput("end\n")) << run.Out() << run.Err();
  kill(run.Pid(), SIGTERM);
  Result r = run.Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "ready\n[first]\n[second]\n[]\n[last]\nend\nterm\n");
}

// Input that has ended before the logic starts (nothing, or a few lines and
// the end) reaches the logic once it has started: its begin, every line and
// its end, in order; the end of the input ends the application.
TEST(ConsoleMode, InputThatEndedBeforeTheStartReachesTheLogicInOrder) {
  const char script[] =
      "var lines = 0;\n"
      "function onInit() { cout.printLine('init'); }\n"
      "function onInputBegin() { cout.printLine('begin'); }\n"
      "function onInput(line) { lines += 1; cout.printLine('[' + line + ']'); }\n"
      "function onInputEnd() { cout.printLine('end ' + lines); shutdown(0); }\n";
  struct Case {
    const char* input;
    const char* heard;
  } cases[] = {
      {"", "init\nbegin\nend 0\n"},
      {"first\r\nsecond\n\nlast", "init\nbegin\n[first]\n[second]\n[]\n[last]\nend 4\n"},
  };
  // Without any input the begin and the end are still reported, with a count of 0. In the second
  // case the empty line counts too, which makes 4.
  for (const Case& c : cases) {
    std::string app = WriteFile(TempDir(), "app.xml",
                                AppXml("Input", "D1000000000000000000000000000003", "runMode=\"console\"", "", script));
    Result r = RunMorvane({"_file=" + app}, c.input);
    EXPECT_EQ(r.code, 0) << c.input << r.err;
    EXPECT_EQ(r.out, c.heard) << c.input;
  }
}

TEST(ConsoleMode, InterruptTerminateAndHangUpEndTheLoop) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::string app = ConsoleApp(TempDir(), "D1000000000000000000000000000002");
    Background run({"_file=" + app});
    // "ready" comes from onInit, so the signal is sent to an application whose logic has started.
    // Exit code 0 and "term" then show an orderly end, not death by the signal.
    ASSERT_TRUE(run.WaitForOutput("ready\n")) << sig;
    kill(run.Pid(), sig);
    Result r = run.Wait();
    EXPECT_EQ(r.code, 0) << sig;
    EXPECT_EQ(r.out, "ready\nterm\n") << sig;
  }
}

// Both the file name and the application name hold a blank on purpose: the path must be quoted in
// the unit, and the name escaped in the unit's file name.
class ServiceMode : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir();
    units = dir + "/units";
    app = WriteFile(dir, "svc app.xml",
                    AppXml("My Svc", "D2000000000000000000000000000001", "runMode=\"Service\" multipleInstancePolicy=\"Ignore\"",
                           "", "function onInit() { lout.printLine('up'); }\n"));
  }
  std::string dir, units, app;
};

TEST_F(ServiceMode, InstallWritesAUnitThatVerifiesAndInstallingTwiceSucceeds) {
  // The second round installs over the unit and link left by the first and has to report the same
  // success.
  for (int i = 0; i < 2; ++i) {
    Result r = RunMorvane({"_file=" + app, "_service_install"}, "", {"MORVANE_SYSTEMD_DIR=" + units});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("My Svc service installation: My Svc service installation was successful!"),
              std::string::npos)
        << r.err;
  }
  // A blank in a unit name is written as \x20, so "My Svc" becomes My\x20Svc.service.
  std::string unit = units + "/My\\x20Svc.service";
  std::string text = ReadFile(unit);
  EXPECT_NE(text.find("Type=notify\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ExecStart=\"" + std::string(MORVANE_LOADER) + "\" \"_file=" + app +
                      "\" \"_appid=D2000000000000000000000000000001\" \"_runmode=service\"\n"),
            std::string::npos)
      << text;
  struct stat st;
  // lstat looks at the link itself, where stat would follow it to the unit. Root's units are
  // wanted by multi-user.target, another user's by default.target.
  ASSERT_EQ(lstat((units + "/" + (getuid() == 0 ? "multi-user" : "default") + ".target.wants/My\\x20Svc.service").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The unit is verified by systemd's own tool only where that is installed. The single quotes
  // keep the shell from taking the backslash in the file name as an escape.
  if (access("/usr/bin/systemd-analyze", X_OK) == 0) {
    std::string command = "SYSTEMD_LOG_LEVEL=err /usr/bin/systemd-analyze verify '" + unit + "' 2>&1";
    EXPECT_EQ(testshell::System(command.c_str()), 0);
  }

  Result r = RunMorvane({"_file=" + app, "_service_uninstall", "_service_quiet"}, "", {"MORVANE_SYSTEMD_DIR=" + units});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err.find("successful"), std::string::npos) << "quiet shows nothing";
  EXPECT_NE(access(unit.c_str(), F_OK), 0);
}

TEST_F(ServiceMode, TheServiceManagerSeesReadyThenStoppingAfterTerminate) {
  // The socket is bound before the application starts, so the first message can't be lost. SIGTERM
  // follows only after that message has been read, which fixes the order of the two, and a message
  // that doesn't come within 15 seconds ends the script with an error.
  std::string manager = WriteFile(dir, "manager.py", R"PY(import os, signal, socket, subprocess, sys
path = os.path.join(sys.argv[1], "notify")
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
s.settimeout(15)
env = dict(os.environ, NOTIFY_SOCKET=path, INVOCATION_ID="5e1d0c3b9a8f4e2d")
p = subprocess.Popen(sys.argv[2:], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(s.recv(64).decode())
p.send_signal(signal.SIGTERM)
print(s.recv(64).decode())
print("exit", p.wait(15))
)PY");
  // The application's path holds a blank, hence the quotes. Errors of the Python script go to the
  // same file and so show up in the comparison below.
  std::string command = "/usr/bin/python3 '" + manager + "' '" + dir + "' '" + MORVANE_LOADER + "' '_file=" + app +
                        "' > '" + dir + "/manager.out' 2>&1";
  EXPECT_EQ(testshell::System(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir + "/manager.out"), "READY=1\nSTOPPING=1\nexit 0\n");
}

// Without a service manager around it the application explains the likely mistake on the error
// stream and still ends with code 0.
TEST_F(ServiceMode, StartedByHandItExplainsAndEnds) {
  Result r = RunMorvane({"_file=" + app});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("My Svc Error: There was an error attempting to start your application as service.\n"
                       "It is most likely that you are attempting to launch your application\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Error details below:\n\nThe service process could not connect to the service controller."),
            std::string::npos);
}

}  // namespace
