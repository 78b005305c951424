// F5 in the studio program as a user presses it: the changed application is
// saved, its debug executable built beside it by the real compiler, started
// held with the user's arguments and the debug switches, and debugged over
// the inter-process queue: the start batch with the break point from the
// settings, the stop there with its call stack and locals, a step over, and
// the run to the end. The batches are read back from the studio's debug
// stream (its standard output).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"
#include "StudioHome.h"
#include "XServer.h"

namespace {

using debugtest::Child;

std::string Query(const std::string& db, const std::string& sql) {
  std::string out, command = "sqlite3 '" + db + "' \"" + sql + "\" 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

int64_t ModifiedNs(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Every occurrence of the text.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// The text of the n-th (from 0) batch dump after that title.
std::string Batch(const std::string& output, const std::string& title, int n) {
  size_t at = std::string::npos;
  for (int i = 0; i <= n; ++i) {
    at = output.find(title, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos)
      return "";
  }
  size_t end = output.find("\n}\n", at);
  return output.substr(at, end == std::string::npos ? std::string::npos : end - at + 2);
}

// Whether a UDP socket can be bound to 127.0.0.1:port.
bool PortFree(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0)
    close(fd);
  return free;
}

std::vector<std::string> CmdLine(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(file, arg, '\0'))
    args.push_back(arg);
  return args;
}

class DebugRun : public testing::Test {
protected:
  void SetUp() override {
    // The runtime library and loaders the compiler packs come from the build.
    setenv("MORVANE_HOME", MORVANE_BUILD_HOME, 1);
    unsetenv("MORVANE_DISPLAY");
    rects = root + "/rects.txt";
    setenv("MORVANE_ELEMENT_RECTS", rects.c_str(), 1);
    // The application in a folder with a blank in its name.
    folder = root + "/my apps/";
    std::filesystem::create_directories(folder);
    std::ifstream in(MORVANE_ROOT_DIR "/tests/debug/apps/steps.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    xml.replace(xml.find("Target=\"WIN32\""), 14, "Target=\"WIN32\" runtimeVersion=\"1.0.0.33\"");
    app = folder + "steps.xml";
    std::ofstream(app) << xml;
  }
  // A common setting of the studio, before it starts.
  void Preset(const std::string& name, const std::string& value) { home.Preset(name, value); }
  // Starts the studio on the application and takes the fix report; its
  // main window.
  std::string StartStudio() {
    studio = debugtest::Spawn({MORVANE_STUDIO, app});
    if (studio.pid <= 0 || AwaitWindow("Application Fix Report").empty())
      return "";
    uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
    return AwaitWindow("Morvane Studio - DebugSteps\\* - .*");
  }
  // Clicks a shown element of the main form by its name in the rectangle file.
  bool Click(const std::string& element) {
    for (int i = 0; i < 600; ++i) {
      std::ifstream file(rects);
      std::string line, prefix = "frmMain " + element + " ";
      while (std::getline(file, line))
        if (line.rfind(prefix, 0) == 0) {
          std::istringstream numbers(line.substr(prefix.size()));
          int x = 0, y = 0, w = 0, h = 0;
          numbers >> x >> y >> w >> h;
          uitest::XServer::Run({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "1"});
          return true;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // With a break point on 'var r = outer(4);': the studio started, F5, and
  // the stop there; the debugged child, or 0.
  int RunToTheBreakPoint(std::string& window) {
    Preset("BP/D0000000000000000000000000000002/12", "1");
    window = StartStudio();
    if (window.empty())
      return 0;
    Press(window, "F5");
    return AwaitText("Session event 9: state 10 -> 11") ? DebuggedChild() : 0;
  }
  bool AwaitText(const std::string& text, int count = 1) {
    return AwaitOutput([&](const std::string& out) { return Count(out, text) >= count; });
  }

  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
  }

  // Waits (generously) until the studio's output satisfies the test.
  bool AwaitOutput(const std::function<bool(const std::string&)>& test) {
    for (int i = 0; i < 1200; ++i) {
      debugtest::Collect(studio);
      if (test(studio.output))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static std::string AwaitWindow(const std::string& name) {
    for (int i = 0; i < 600; ++i) {
      std::string id =
          uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
      if (!id.empty())
        return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  void Press(const std::string& window, const char* key) {
    uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
    uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", key});
  }
  // The debugged child of the studio (0 when none runs).
  int DebuggedChild() {
    std::string pid = uitest::XServer::Output("pgrep -P " + std::to_string(studio.pid) + " | head -1");
    return pid.empty() ? 0 : std::stoi(pid);
  }

  studiotest::Home home{"studiodebug"};
  const std::string &root = home.root, &settings = home.settings;
  std::string folder, app, rects;
  Child studio;
};

TEST_F(DebugRun, F5SavesBuildsStartsHeldStopsAtTheBreakPointStepsAndRunsToTheEnd) {
  uitest::XServer x;
  if (!x.Start() || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  // A break point on 'var r = outer(4);' and the user's arguments.
  Preset("BP/D0000000000000000000000000000002/12", "1");
  Preset("DebCmdLine/D0000000000000000000000000000001", "first \"two words\"");
  // The user keeps the Immediate panel in the script page's debug layout.
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output|Immediate");
  // The document opens repaired (marked changed) after its fix report.
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty());
  int64_t before = ModifiedNs(app);

  Press(window, "F5");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return out.find("DebugCallStack") != std::string::npos; }))
      << studio.output;
  EXPECT_NE(ModifiedNs(app), before) << "a changed application is saved first";
  EXPECT_TRUE(std::filesystem::exists(folder + "debug_WIN32_steps.exe"));

  // The child: the user's arguments, then the switches in order, the folder
  // one argument whatever it holds.
  int child = DebuggedChild();
  ASSERT_GT(child, 0);
  EXPECT_EQ(CmdLine(child), (std::vector<std::string>{folder + "debug_WIN32_steps.exe", "first", "two words",
                                                       "_debug_mode=clientwait", "_appdir=" + folder,
                                                       "_debug_pid=" + std::to_string(studio.pid)}));

  // The start batch: scope request, the break points, then the start.
  std::string start = Batch(studio.output, ">>>>>>>>>>>>> Sending:", 0);
  const char* order[] = {"[0,DebugPropertyRequest] : Array(1)", "[0,JSObjId] : Int32 = '-1'",
                         "[1,Wait] : Bool = 'true'",             "[1,DebugBreakClearAll] : Array(0)",
                         "[2,DebugBreakSet] : Array(1)",         "[0] : String = 'D0000000000000000000000000000002'",
                         "[1] : Int32 = '12'",                   "[3,DebugStart] : Array(1)",
                         "[0,SessionId] : Int32 = '1'"};
  size_t at = 0;
  for (const char* part : order) {
    size_t found = start.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << " in\n" << start;
    at = found == std::string::npos ? at : found;
  }
  // Stopped in onInit on the break point's line, with its locals.
  std::string stop = Batch(studio.output, "<<<<<<< Received:", 0);
  EXPECT_NE(stop.find("[1,1] : String = 'onInit'"), std::string::npos) << stop;
  EXPECT_NE(stop.find("[2,2] : Int32 = '12'"), std::string::npos) << stop;
  EXPECT_NE(stop.find("[1,1] : String = 'data'"), std::string::npos) << stop;

  // The Immediate panel evaluates in the stopped frame.
  ASSERT_TRUE(Click("immediate")) << [&] {
    std::ifstream file(rects);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }();
  uitest::XServer::Run({"xdotool", "type", "--delay", "50", "data.size * 2"});
  uitest::XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(AwaitText("DebugExecImmediateRes")) << studio.output;
  std::string evaluate = Batch(studio.output, ">>>>>>>>>>>>> Sending:", 1);
  EXPECT_NE(evaluate.find("[1,Code] : String = 'data.size * 2'"), std::string::npos) << evaluate;
  size_t result = studio.output.find("DebugExecImmediateRes");
  EXPECT_NE(studio.output.find("'6'", result), std::string::npos) << studio.output.substr(result);

  // F10 steps over: "SSO" 111, and the next stop is further down.
  Press(window, "F10");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return Count(out, "DebugCallStack") >= 2; }))
      << studio.output;
  std::string step = Batch(studio.output, ">>>>>>>>>>>>> Sending:", 2);
  EXPECT_NE(step.find("[0,DebugContinue] : Array(1)"), std::string::npos) << step;
  EXPECT_NE(step.find("[0,SSO] : Int32 = '111'"), std::string::npos) << step;
  size_t second = studio.output.rfind("DebugCallStack");
  EXPECT_NE(studio.output.find("[2,2] : Int32 = '14'", second), std::string::npos) << studio.output.substr(second);

  // F5 continues to the end: the application's output, and the child ends.
  Press(window, "F5");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return out.find("done 10") != std::string::npos; }))
      << studio.output;
  for (int i = 0; i < 600 && DebuggedChild(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(DebuggedChild(), 0);

  // F5 on the unchanged application saves nothing and stops again.
  int64_t saved = ModifiedNs(app);
  Press(window, "F5");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return Count(out, "DebugCallStack") >= 3; }))
      << studio.output;
  EXPECT_EQ(ModifiedNs(app), saved);
  EXPECT_NE(Batch(studio.output, ">>>>>>>>>>>>> Sending:", 4).find("[0,SessionId] : Int32 = '2'"), std::string::npos);
  Press(window, "F5");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return Count(out, "done 10") >= 2; })) << studio.output;
}

TEST_F(DebugRun, StopAbortsTheLaunchedApplicationAndTheNextF5StartsClean) {
  uitest::XServer x;
  if (!x.Start() || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  std::string window;
  int child = RunToTheBreakPoint(window);
  ASSERT_GT(child, 0) << studio.output;
  ASSERT_TRUE(Click("\"Stop\""));
  // "DebugAbort" alone, the child ends, the session cleans up to Idle.
  ASSERT_TRUE(AwaitText("Session event 5: state 7 -> 0")) << studio.output;
  std::string abort = Batch(studio.output, ">>>>>>>>>>>>> Sending:", 1);
  EXPECT_NE(abort.find("[0,DebugAbort] : Array(0)"), std::string::npos) << abort;
  EXPECT_EQ(abort.find("[1,"), std::string::npos) << abort;
  EXPECT_EQ(DebuggedChild(), 0);
  // Another run starts from the beginning with a new session.
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11", 2)) << studio.output;
  EXPECT_NE(Batch(studio.output, ">>>>>>>>>>>>> Sending:", 2).find("[0,SessionId] : Int32 = '2'"), std::string::npos);
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

TEST_F(DebugRun, AnUncaughtErrorStopsWithTheErrorAndTheFailingFrame) {
  uitest::XServer x;
  if (!x.Start() || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  Preset("DebCmdLine/D0000000000000000000000000000001", "mode=error");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty());
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11")) << studio.output;
  size_t error = studio.output.find("[2,DebugError]");
  ASSERT_NE(error, std::string::npos) << studio.output;
  for (const char* field : {"[0,Desc] : String = 'boom'", "[3,Mod] : String = 'D0000000000000000000000000000002'",
                            "[4,Line] : Int32 = '15'"})
    EXPECT_NE(studio.output.find(field, error), std::string::npos) << field << studio.output.substr(error);
  EXPECT_NE(studio.output.find("[1,1] : String = 'onInit'"), std::string::npos);
  // Going on ends the application.
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("state 10 -> 0")) << studio.output;
  EXPECT_EQ(DebuggedChild(), 0);
}

TEST_F(DebugRun, AFailedBuildIsShownEndsInIdleAndTheNextF5StartsClean) {
  uitest::XServer x;
  if (!x.Start() || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  // An install folder without a runtime library: the build cannot be made.
  std::string home = root + "/install";
  std::filesystem::create_directories(home + "/bin");
  setenv("MORVANE_HOME", home.c_str(), 1);
  Preset("BP/D0000000000000000000000000000002/12", "1");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty());
  Press(window, "F5");
  ASSERT_FALSE(AwaitWindow("Morvane Error").empty()) << studio.output;
  uitest::XServer::Run({"xdotool", "sleep", "0.3", "key", "Return"});
  ASSERT_TRUE(AwaitText("Session event 7: state 1 -> 0")) << studio.output;
  EXPECT_FALSE(std::filesystem::exists(folder + "debug_WIN32_steps.exe"));
  // With the runtime installed, the next F5 builds, starts and stops there.
  for (const auto& entry : std::filesystem::directory_iterator(MORVANE_BUILD_HOME "/bin"))
    std::filesystem::copy(entry.path(), home + "/bin/" + entry.path().filename().string());
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11")) << studio.output;
  EXPECT_NE(Batch(studio.output, ">>>>>>>>>>>>> Sending:", 0).find("[0,SessionId] : Int32 = '1'"), std::string::npos);
  EXPECT_GT(DebuggedChild(), 0);
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

TEST_F(DebugRun, ABreakPointClearedWhilePausedGoesOutWithTheNextContinue) {
  uitest::XServer x;
  if (!x.Start() || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  // The stop put the caret on the break point's line: F9 clears it there.
  Press(window, "F9");
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
  std::string resume = Batch(studio.output, ">>>>>>>>>>>>> Sending:", 1);
  EXPECT_NE(resume.find("[0,DebugContinue] : Array(0)"), std::string::npos) << resume;
  EXPECT_NE(resume.find("DebugBreakClearMod] : Array(1)"), std::string::npos) << resume;
  EXPECT_NE(resume.find("[0] : String = 'D0000000000000000000000000000002'"), std::string::npos) << resume;
  EXPECT_EQ(resume.find("DebugBreakSet"), std::string::npos) << resume;
  EXPECT_EQ(Count(studio.output, "DebugCallStack"), 1) << "not stopped again";
}

TEST_F(DebugRun, AnOlderRuntimeDebugsOverTheSessionServerOnTheLoopback) {
  uitest::XServer x;
  if (!x.Start() || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  if (!PortFree(50000))
    GTEST_SKIP() << "another program holds the session server's port 50000";
  // No runtime version: below the queue's, so the link is the session server.
  std::ifstream in(MORVANE_ROOT_DIR "/tests/debug/apps/steps.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::ofstream(app) << text.str();
  std::string window;
  int child = RunToTheBreakPoint(window);
  ASSERT_GT(child, 0) << studio.output;
  std::vector<std::string> args = CmdLine(child);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.back(), "_debug_address=127.0.0.1");
  EXPECT_NE(Batch(studio.output, ">>>>>>>>>>>>> Sending:", 0).find("[3,DebugStart]"), std::string::npos);
  EXPECT_NE(studio.output.find("[2,2] : Int32 = '12'"), std::string::npos) << studio.output;
  // Stop sends "DebugAbort" over the connection; the application ends.
  ASSERT_TRUE(Click("\"Stop\""));
  // Idle once the link is gone and the child has ended, in either order.
  ASSERT_TRUE(AwaitOutput([](const std::string& out) {
    size_t stopped = out.find("state 11 -> 7");
    return stopped != std::string::npos && out.find(" -> 0", stopped) != std::string::npos;
  })) << studio.output;
  EXPECT_NE(Batch(studio.output, ">>>>>>>>>>>>> Sending:", 1).find("[0,DebugAbort]"), std::string::npos);
  for (int i = 0; i < 600 && DebuggedChild(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(DebuggedChild(), 0);
}

}  // namespace
