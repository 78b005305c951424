// The studio program's start: it runs its own application from its built-in
// image, marks its first run in its settings, and a second studio process
// hands its file to the first and ends without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <thread>

#include "Await.h"
#include "Child.h"
#include "StudioHome.h"
#include "host/DT_IPCQueue.h"
#include "values/DT_Var.h"
#include "XServer.h"

namespace {

using debugtest::Child;

using studiotest::Query;

// The panels shown with a form's design, as the panel-set setting holds them.
const std::string kFormPanels = "Toolbar|Properties|Events|Project|Toolbox\n";

class Studio : public testing::Test {
protected:
  void SetUp() override { setenv("MORVANE_DISPLAY", "headless", 1); }
  void TearDown() override {
    for (Child* child : {&first})
      if (child->pid > 0)
        debugtest::Finish(*child, 1);
  }

  // Waits (generously) until the setting of that name holds the expected
  // value; returns what it held last. A setting passes through other values
  // on the way (the panel set is empty while Get Started shows).
  std::string AwaitSetting(const std::string& name, const std::string& expected) {
    std::string sql = "SELECT value FROM property WHERE name='~cmn\\\\" + name + "'";
    std::string value;
    uitest::Await([&] { return (value = Query(home.settings, sql)) == expected; });
    return value;
  }

  // How many studio processes have got past their start-up checks (each
  // writes its banner to the log then).
  int StartedCount() {
    FILE* file = fopen((home.root + "/state/morvane/morvane-studio.log").c_str(), "r");
    if (!file)
      return 0;
    int count = 0;
    char line[1024];
    while (fgets(line, sizeof line, file))
      count += strstr(line, "process started") != nullptr;
    fclose(file);
    return count;
  }

  // Waits (generously) for a top-level window of exactly that name.
  static bool AwaitWindow(const std::string& name) {
    return uitest::Await([&] {
      return !uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null").empty();
    });
  }

  // Answers the fix report of a repaired document with a key (Return
  // accepts, Escape rejects) once it shows.
  static bool AnswerFixReport(const char* key) {
    if (!AwaitWindow("Application Fix Report"))
      return false;
    PressIn("Application Fix Report", key);
    return AwaitGone("Application Fix Report");
  }

  // Waits until the shown window of exactly that name has the focus (the
  // studio moves it there once it has activated the window; keys sent
  // before go to the window it left), then presses the key there.
  static void PressIn(const std::string& name, const char* key) {
    EXPECT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^" + name + "$"))) << name;
    uitest::XServer::Run({"xdotool", "key", key});
  }

  // Waits (generously) until no visible window has exactly that name.
  static bool AwaitGone(const std::string& name) {
    return uitest::Await([&] {
      return uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null").empty();
    });
  }

  // The private X server for the studios this test starts; false without
  // Xvfb or xdotool, or (unless the test wants it taken) while a process
  // outside this test holds the debug-session port: a studio then opens
  // behind the error box that says so.
  static bool StartX(uitest::XServer& x, bool portTaken = false) {
    if (!portTaken && !DebugPortFree())
      return false;
    if (!x.Start() || !uitest::XServer::Have("xdotool"))
      return false;
    unsetenv("MORVANE_DISPLAY");
    return true;
  }

  static bool DebugPortFree() {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(50000);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
      close(probe);
    return free;
  }

  // A copy of the swatches example in the test's folder; its path.
  // A copy of the swatches example written before applications named their
  // device: it opens behind the fix report, changed.
  std::string CopySwatches() {
    return studiotest::CopyWithoutDevice(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml",
                                         home.root + "/swatches.xml");
  }

  // Starts the first studio with no file; true once its window shows.
  bool StartWithoutFile() {
    first = debugtest::Spawn({MORVANE_STUDIO});
    return AwaitWindow("Morvane Studio");
  }

  // Starts the first studio on a copy of the swatches example; its path.
  std::string StartOnSwatchesCopy() {
    std::string path = CopySwatches();
    first = debugtest::Spawn({MORVANE_STUDIO, path});
    return path;
  }

  // Asks a running studio to end (as the desktop's stop request does).
  int Stop(Child& child) {
    kill(child.pid, SIGTERM);
    return debugtest::Finish(child, 60);
  }

  studiotest::Home home;
  Child first;
};

TEST_F(Studio, FirstStartMarksTheRunAndASecondStudioEndsWithoutAWindow) {
  // The first studio traces the system messages it receives, so the request
  // to come to the front shows in its output.
  uitest::ScopedEnv trace("MORVANE_TRACE_IPC", "1");
  first = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(first.pid, 0);
  EXPECT_EQ(AwaitSetting("HasRun", "true\n"), "true\n");
  EXPECT_EQ(AwaitSetting("ShowGetStarted", "true\n"), "true\n");

  // A second studio with a file: the first comes to the front, the second
  // ends at once with code 0.
  Child second =
      debugtest::Spawn({MORVANE_STUDIO, MORVANE_ROOT_DIR "/examples/orderbook/orderbook.xml"});
  EXPECT_EQ(debugtest::Finish(second, 60), 0) << second.output;
  uitest::Await([&] {
    debugtest::Collect(first);
    return first.output.find("bring to front") != std::string::npos;
  });
  EXPECT_NE(first.output.find("bring to front"), std::string::npos) << first.output;
  EXPECT_EQ(Stop(first), 0) << first.output;

  // A later start writes neither value again.
  Query(home.settings, "DELETE FROM property WHERE name='~cmn\\\\ShowGetStarted'");
  int started = StartedCount();
  first = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(first.pid, 0);
  uitest::Await([&] { return StartedCount() != started; });
  // Its "Init" has run once a second studio is answered by it.
  Child probe = debugtest::Spawn({MORVANE_STUDIO});
  EXPECT_EQ(debugtest::Finish(probe, 60), 0) << probe.output;
  EXPECT_EQ(Stop(first), 0) << first.output;
  EXPECT_EQ(Query(home.settings, "SELECT count(*) FROM property WHERE name='~cmn\\\\ShowGetStarted'"), "0\n");
  EXPECT_EQ(Query(home.settings, "SELECT value FROM property WHERE name='~cmn\\\\HasRun'"), "true\n");
}

// A running studio that cannot take a request (stopped, its queue full): a
// second studio does not end as if it had handed its file over. It says
// that the file was not opened and ends with a failure.
TEST_F(Studio, ASecondStudioThatCannotReachTheFirstSaysTheFileWasNotOpened) {
  first = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(first.pid, 0);
  EXPECT_EQ(AwaitSetting("HasRun", "true\n"), "true\n");
  // Once a second studio is answered, the first one's queue is open.
  Child probe = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_EQ(debugtest::Finish(probe, 60), 0) << probe.output;

  kill(first.pid, SIGSTOP);
  // Messages from large to empty until not even an empty one fits; each
  // size ends with the one post that waited for room in vain.
  for (int size : {4000 << 10, 256 << 10, 16 << 10, 1 << 10, 64, 4, 0}) {
    Var filler;
    if (size > 0)
      filler[u"Filler"].SetStringW(String(std::string(size_t(size), 'x').c_str(), size));
    for (int posts = 0; posts < 64 && IPCQueue::Post(filler, uint32_t(first.pid), 0); ++posts) {
    }
  }
  const std::string path = MORVANE_ROOT_DIR "/examples/orderbook/orderbook.xml";
  Child second = debugtest::Spawn({MORVANE_STUDIO, path});
  EXPECT_EQ(debugtest::Finish(second, 60), 1) << second.output;
  EXPECT_NE(second.output.find("Morvane Error: The running studio could not be reached: IPC message to process " +
                               std::to_string(first.pid) + " not sent: its queue stayed full"),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find(path + " was not opened."), std::string::npos) << second.output;

  kill(first.pid, SIGCONT);
  EXPECT_EQ(Stop(first), 0) << first.output;
}

// Opens a file in the running studio as a second studio process does.
void OpenInRunningStudio(const std::string& path) {
  Child second = debugtest::Spawn({MORVANE_STUDIO, path});
  EXPECT_EQ(debugtest::Finish(second, 60), 0) << second.output;
}

TEST_F(Studio, AFileFromASecondStudioOpensWithItsNameAndPathInTheCaption) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  first = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_EQ(AwaitSetting("HasRun", "true\n"), "true\n");
  EXPECT_TRUE(AwaitWindow("Morvane Studio"));
  // A document without a device description: the desktop is set, the fix
  // report lists it, and the accepted application opens marked as changed.
  std::string path = studiotest::CopyWithoutDevice(MORVANE_ROOT_DIR "/examples/orderbook/orderbook.xml",
                                                   home.root + "/orderbook.xml");
  OpenInRunningStudio(path);
  EXPECT_TRUE(AnswerFixReport("Return"));
  EXPECT_TRUE(AwaitWindow("Morvane Studio - OrderBook\\* - " + path));
  // The same file again (with a trailing "/") opens nothing new: no report.
  OpenInRunningStudio(path + "/");
  // A rejected report opens nothing: the caption stays.
  std::string swatches = CopySwatches();
  OpenInRunningStudio(swatches);
  EXPECT_TRUE(AnswerFixReport("Escape"));
  OpenInRunningStudio(swatches);
  EXPECT_TRUE(AnswerFixReport("Return"));
  EXPECT_TRUE(AwaitWindow("Morvane Studio - Swatches\\* - " + swatches));
  EXPECT_EQ(Stop(first), 0) << first.output;
  EXPECT_EQ(Query(home.settings, "SELECT value FROM property WHERE name LIKE '%RecentProject_%' ORDER BY name"),
            swatches + "\n" + path + "\n");
}

TEST_F(Studio, RecentPathsKeepEveryCharacterAndTheSixteenthDropsTheOldest) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  first = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_EQ(AwaitSetting("HasRun", "true\n"), "true\n");
  // The studio writes its panel set while its window opens: a write of
  // ours that finds the file busy is tried again.
  for (int i = 0; i < 15; ++i) {
    std::string insert = "INSERT INTO property(name, value) VALUES('~cmn\\\\RecentProject_" + std::to_string(i) +
                         "', '/old/" + std::to_string(i) + ".mvx')";
    uitest::Await([&] { return Query(home.settings, insert).empty(); });
  }
  std::string folder = home.root + "/Café 中文";
  std::filesystem::create_directories(folder);
  studiotest::CopyWithoutDevice(MORVANE_ROOT_DIR "/examples/orderbook/orderbook.xml", folder + "/orderbook.xml");
  OpenInRunningStudio(folder + "/orderbook.xml");
  EXPECT_TRUE(AnswerFixReport("Return"));
  std::string newest;
  uitest::Await([&] {
    newest = Query(home.settings, "SELECT value FROM property WHERE name='~cmn\\\\RecentProject_0'");
    return newest == folder + "/orderbook.xml\n";
  });
  EXPECT_EQ(newest, folder + "/orderbook.xml\n");
  EXPECT_EQ(Query(home.settings, "SELECT value FROM property WHERE name='~cmn\\\\RecentProject_1'"), "/old/0.mvx\n");
  EXPECT_EQ(Query(home.settings, "SELECT value FROM property WHERE name='~cmn\\\\RecentProject_14'"), "/old/13.mvx\n");
  EXPECT_EQ(Query(home.settings, "SELECT count(*) FROM property WHERE value='/old/14.mvx'"), "0\n");
  EXPECT_EQ(Stop(first), 0) << first.output;
}

TEST_F(Studio, AFileOnItsCommandLineOpensOnceOnItsDefaultFormAndCtrlSSavesTheRepairs) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  std::string path = StartOnSwatchesCopy();
  ASSERT_GT(first.pid, 0);
  // One fix report: the file is opened once, marked changed, its default
  // form shown with the panels of a form's design.
  EXPECT_TRUE(AnswerFixReport("Return"));
  EXPECT_TRUE(AwaitWindow("Morvane Studio - Swatches\\* - " + path));
  EXPECT_EQ(AwaitSetting("panelstate", kFormPanels), kFormPanels);
  std::string lastDesign = Query(home.settings, "SELECT value FROM property WHERE name LIKE '%/lastdesign'");
  EXPECT_EQ(lastDesign, "3C5E7A9B1D2F4E6081A3C5E7F9B1D310\n") << "the default form's page is shown";

  // Ctrl+S in the window writes the repaired document and clears the mark.
  std::string window = uitest::XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio - ' | head -1");
  ASSERT_FALSE(window.empty());
  window.erase(window.find_last_not_of("\n") + 1);
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "ctrl+s"});
  EXPECT_TRUE(AwaitWindow("Morvane Studio - Swatches - " + path));
  std::ifstream saved(path);
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("deviceGUID=\"5BFEC0960ECC4DDE972BF070A5131D59\""), std::string::npos);
  EXPECT_EQ(Stop(first), 0) << first.output;
}

// The main window of a studio that shows its first application (taken
// through the fix report) with the given caption.
std::string OpenedWindow(const std::string& caption) {
  std::string window;
  uitest::Await([&] {
    window = uitest::XServer::Output("xdotool search --onlyvisible --name '^" + caption + "$' 2>/dev/null | head -1");
    return !window.empty();
  });
  window.erase(window.find_last_not_of("\n") + 1);
  return window;
}

// Asks the window to close as the desktop's close key does.
void CloseWindow(const std::string& window) {
  uitest::XServer::Run({"xdotool", "windowfocus", "--sync", window});
  uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Studio, ClosingWithAChangedApplicationAsksWhichToSaveAndCancelKeepsTheWindow) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  std::string path = StartOnSwatchesCopy();
  const std::string read = ReadFile(path);
  ASSERT_TRUE(AnswerFixReport("Return"));
  std::string caption = "Morvane Studio - Swatches\\* - " + path;
  std::string window = OpenedWindow(caption);
  ASSERT_FALSE(window.empty());

  // Cancel: nothing written, the studio stays with its mark.
  CloseWindow(window);
  ASSERT_TRUE(AwaitWindow("Save Multiple Files"));
  PressIn("Save Multiple Files", "Escape");
  EXPECT_TRUE(AwaitGone("Save Multiple Files"));
  EXPECT_TRUE(AwaitWindow(caption));
  EXPECT_EQ(ReadFile(path), read);

  // A file that cannot be replaced: the error is shown, the exit stops and
  // the application keeps its mark.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  CloseWindow(window);
  ASSERT_TRUE(AwaitWindow("Save Multiple Files"));
  PressIn("Save Multiple Files", "Return");
  EXPECT_TRUE(AwaitWindow("Morvane Error"));
  PressIn("Morvane Error", "Return");
  EXPECT_TRUE(AwaitGone("Morvane Error"));
  EXPECT_TRUE(AwaitWindow(caption));
  EXPECT_TRUE(std::filesystem::is_directory(path));

  // Yes: the ticked application is written and the studio ends.
  std::filesystem::remove(path);
  CloseWindow(window);
  ASSERT_TRUE(AwaitWindow("Save Multiple Files"));
  PressIn("Save Multiple Files", "Return");
  EXPECT_EQ(debugtest::Finish(first, 60), 0) << first.output;
  EXPECT_EQ(ReadFile(path), ReadFile(MORVANE_TEST_DATA "/studio/app/data/swatches_repaired.xml"));
}

// An application started for debugging asks for a session, over the queue
// (with the studio's process id) or over the debug-session server (with its
// address); the studio does not have it open, asks, and the cancel ends the
// application with 1.
TEST_F(Studio, ADebugRequestForAnApplicationNotOpenIsRefusedByCancel) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  ASSERT_TRUE(StartWithoutFile());
  std::string path = CopySwatches();
  for (const std::string& route : {"_debug_pid=" + std::to_string(first.pid), std::string("_debug_address=127.0.0.1")}) {
    SCOPED_TRACE(route);
    Child app = debugtest::Spawn({MORVANE_LOADER, path, "_debug_mode=clientwait", route});
    ASSERT_TRUE(AwaitWindow("Debug Session Request"));
    PressIn("Debug Session Request", "Escape");
    EXPECT_EQ(debugtest::Finish(app, 60), 1) << app.output;
    EXPECT_TRUE(AwaitGone("Debug Session Request"));
  }
  EXPECT_EQ(Stop(first), 0) << first.output;
}

// A message sent to the studio as a debugger message (queue flag 1) is
// handled at once, as an application message is.
TEST_F(Studio, ADebuggerMessageOnTheQueueReachesTheStudioAtOnce) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  ASSERT_TRUE(StartWithoutFile());
  std::string path = CopySwatches();
  Var message;
  message[u"LoadApp"].SetStringW(String::FromUtf8(path.c_str()));
  ASSERT_TRUE(IPCQueue::Post(message, uint32_t(first.pid), IPCFlagSystem));
  EXPECT_TRUE(AnswerFixReport("Return"));
  EXPECT_TRUE(AwaitWindow("Morvane Studio - Swatches\\* - " + path));
  EXPECT_EQ(Stop(first), 0) << first.output;
}

// A debug-session server that cannot start (its port is taken) is shown in
// the error box; the studio goes on without it.
TEST_F(Studio, ATakenDebugPortIsShownAndTheStudioStillStarts) {
  uitest::XServer x;
  if (!StartX(x, true))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  int taken = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(50000);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Another process may hold the port already: it is taken either way.
  bool bound = bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ASSERT_TRUE(bound || errno == EADDRINUSE) << strerror(errno);
  uitest::ScopedEnv log("MORVANE_LOG_MESSAGE_BOXES", "1");
  first = debugtest::Spawn({MORVANE_STUDIO});
  EXPECT_TRUE(AwaitWindow("Morvane Error"));
  // The box comes once the main window is up.
  EXPECT_FALSE(uitest::XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio$' 2>/dev/null").empty());
  // Return goes to the box once it has the keyboard.
  EXPECT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Error$")));
  uitest::XServer::Run({"xdotool", "key", "Return"});
  EXPECT_TRUE(AwaitGone("Morvane Error"));
  EXPECT_TRUE(AwaitWindow("Morvane Studio"));
  close(taken);
  EXPECT_EQ(Stop(first), 0) << first.output;
  // It says in words what is unavailable and which program holds the port
  // (this test's, unless another held it first).
  const std::string said = "message box: Morvane Error: Debugging of applications on older runtimes is unavailable: "
                           "another program (";
  EXPECT_NE(first.output.find(said), std::string::npos) << first.output;
  if (bound) {
    std::ifstream in("/proc/self/comm");
    std::string comm;
    std::getline(in, comm);
    EXPECT_NE(first.output.find(said + comm + ", process " + std::to_string(getpid()) + ") holds the studio's debug "
                                "port 50000 on 127.0.0.1."),
              std::string::npos)
        << first.output;
  }
}

// The panel set of a mode is kept when the studio ends and comes back when
// the same kind of page is shown after a restart.
TEST_F(Studio, APanelSetOfAModeComesBackAfterARestart) {
  uitest::XServer x;
  if (!StartX(x))
    GTEST_SKIP() << "no Xvfb or xdotool, or the debug-session port is held by another process";
  std::string path = StartOnSwatchesCopy();
  ASSERT_TRUE(AnswerFixReport("Return"));
  // The form's page is shown (the page remembered for the application is
  // stored as it opens, and its mode is entered in the same step).
  bool shown = uitest::Await([&] {
    return Query(home.settings, "SELECT count(*) FROM property WHERE name LIKE '%/lastdesign'") == "1\n";
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(AwaitSetting("panelstate", kFormPanels), kFormPanels);
  EXPECT_EQ(Stop(first), 0) << first.output;
  EXPECT_EQ(Query(home.settings, "SELECT value FROM property WHERE name='~cmn\\\\Mode/Design/ui-Form/'"),
            kFormPanels);

  // As if the user had closed the Properties and Events panels there.
  Query(home.settings, "UPDATE property SET value='Toolbar|Project' WHERE name='~cmn\\\\Mode/Design/ui-Form/'");
  first = debugtest::Spawn({MORVANE_STUDIO, path});
  ASSERT_TRUE(AnswerFixReport("Return"));
  std::string state;
  uitest::Await([&] {
    state = Query(home.settings, "SELECT value FROM property WHERE name='~cmn\\\\panelstate'");
    return state == "Toolbar|Project\n";
  });
  EXPECT_EQ(state, "Toolbar|Project\n");
  EXPECT_EQ(Stop(first), 0) << first.output;
}

}  // namespace
