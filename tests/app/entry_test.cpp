// Start-up, the run loop and shut-down, each run in a child process (a
// process starts and shuts the runtime down once: the heap cannot be used
// after its shut-down).
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_HostSteps.h"
#include "host/DT_Timer.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/ui/Display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// mkdtemp writes the new folder's name over the X characters, so the template has to be a writable
// array and not a pointer to a literal. Each call gets a folder of its own, so two tests can both
// use app.xml. The unnamed ofstream is destroyed at the end of its statement, which closes the
// file before the path is returned.
std::string WriteTemp(const char* name, const std::string& text) {
  char tmpl[] = "/tmp/mrv_entry_XXXXXX";
  std::string path = std::string(mkdtemp(tmpl)) + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// Note has a GUID so that a test can name it through _appid although it is no platform
// application. When the application itself runs, the element gives the "left out" warning that the
// timer test expects first in its output.
const char* kAppXml =
    "<?xml version=\"1.0\"?>\n"
    "<app-Application Name=\"Orders\" GUID=\"0123456789ABCDEF0123456789ABCDEF\" Target=\"WIN32\">\n"
    "    <Note GUID=\"11111111111111111111111111111111\"/>\n"
    "</app-Application>\n";

// Filled and read inside the child; the parent's copy stays empty. The names are kept as standard
// strings because they are joined after Entrypoint has returned, when the runtime's heap is
// already shut down.
std::vector<std::string> g_steps;
void RecordStep(const char* step) { g_steps.push_back(step); }
// The entry point's own steps. Layers above the host register steps of their
// own (sockets, providers, the user interface); the order tests read only
// these and the steps a test registers itself (named "Test...").
const char* const kHostSteps[] = {
    "ExceptionFilter", "Heap", "Var", "Events", "Repository", "CommandLine", "TypeInfo", "ScriptEngine",
    "Timers", "Application", "InstancePolicy", "Banner", "Run", "ShutdownTimers", "ShutdownScriptEngine",
    "ShutdownEvents", "ShutdownApplication", "ShutdownTypeInfo", "ShutdownRepository", "ShutdownCommandLine",
    "RapiTerm", "ShutdownVar", "ShutdownStatus", "ShutdownHeap"};
// Keeps the recorded order and drops the steps of other layers, so a new layer does not break the
// order tests. Each kept name is followed by a comma, which is why the expected lists end in one.
std::string JoinedSteps() {
  std::string joined;
  for (const std::string& s : g_steps) {
    // With start position 0, rfind can match at the very beginning alone, so this is a prefix
    // test.
    bool keep = s.rfind("Test", 0) == 0;
    for (const char* host : kHostSteps)
      keep = keep || s == host;
    if (keep)
      joined += s + ",";
  }
  return joined;
}

// Ends the loop from "Init" with the code given.
struct ExitOnInit : NativeEventHandlerFn {
  // The code travels from RequestExit through the return value of Entrypoint to _exit, where
  // ExitedWithCode checks it. Tests register a static instance, so the registered pointer stays
  // valid for the whole run, shut-down included.
  int code;
  bool immediate;
  ExitOnInit(int c, bool i) : code(c), immediate(i) {}
  void Handle(EventRecord&, Object*, Object*) override { RequestExit(code, immediate); }
};

// Collects the message boxes shown in the child and prints them to stderr,
// where the death-test matcher reads them.
int PrintBox(const char* text, const char* caption, uint32_t, void*) {
  // The patterns of the tests depend on this layout: caption in brackets, a colon, then the
  // message.
  fprintf(stderr, "BOX[%s]: %s\n", caption, text);
  return 0;
}

// The hook goes in before Entrypoint because start-up errors are already shown as boxes.
// Entrypoint gets null and false for its own arguments, so what is loaded is decided by the
// command line. Callers hand the result to _exit, which ends the child without running static
// destructors after the runtime has shut down.
int RunWith(const std::string& commandLine) {
  plat::SetMessageBoxHook(&PrintBox, nullptr);
  SetCommandLineText(String::FromUtf8(commandLine.c_str()));
  return Entrypoint(nullptr, nullptr, false, nullptr);
}

TEST(EntryDeathTest, MissingDocumentShowsErrorAndExitsOne) {
  EXPECT_EXIT(_exit(RunWith("prog _file=/no/such/app.xml")), testing::ExitedWithCode(1),
              "BOX\\[.*Error\\]: Message ID: .*no/such/app.xml");
}

TEST(EntryDeathTest, BadDocumentShowsParseErrorAndExitsOne) {
  // The closing app-Application tag meets the still open inner element, so the document is not
  // well formed.
  std::string path = WriteTemp("bad.xml", "<app-Application Name=\"x\"><unclosed></app-Application>");
  EXPECT_EXIT(_exit(RunWith("prog _file=" + path)), testing::ExitedWithCode(1), "BOX\\[.*\\]: Message ID: DT_ERR_");
}

TEST(EntryDeathTest, FailedHiveFileArgumentExitsOne) {
  // The hive path goes in as the second argument of Entrypoint, not through the command line, so
  // RunWith cannot be used and its set-up is repeated here.
  EXPECT_EXIT(
      {
        plat::SetMessageBoxHook(&PrintBox, nullptr);
        SetCommandLineText(u"prog");
        _exit(Entrypoint(nullptr, "/no/such.hive", false, nullptr));
      },
      testing::ExitedWithCode(1), "BOX\\[.*\\]: Message ID: ");
}

TEST(EntryDeathTest, ObjectThatIsNoPlatformApplicationEndsWithZeroSilently) {
  std::string path = WriteTemp("app.xml", kAppXml);
  // The anchors at both ends make the silence part of the test: a box or a warning before or after
  // code=0 would break the match.
  EXPECT_EXIT(
      {
        int code = RunWith("prog _file=" + path + " _appid=11111111111111111111111111111111");
        fprintf(stderr, "code=%d\n", code);
        _exit(code);
      },
      testing::ExitedWithCode(0), "^code=0\n$");
}

TEST(EntryDeathTest, StartsAndShutsDownInOrder) {
  std::string path = WriteTemp("app.xml", kAppXml);
  // Shut-down is not start-up reversed. Events, for example, start before the repository and the
  // application, yet they also stop before both of them. The observer is set before RunWith
  // because the first steps run as soon as Entrypoint is entered.
  EXPECT_EXIT(
      {
        static ExitOnInit handler(0, true);
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        SetStartupStepObserver(&RecordStep);
        int code = RunWith("prog _file=" + path);
        fprintf(stderr, "%s\n", JoinedSteps().c_str());
        _exit(code);
      },
      testing::ExitedWithCode(0),
      "ExceptionFilter,Heap,Var,Events,Repository,CommandLine,TypeInfo,ScriptEngine,Timers,Application,"
      "InstancePolicy,Banner,Run,ShutdownTimers,ShutdownScriptEngine,ShutdownEvents,ShutdownApplication,"
      "ShutdownTypeInfo,ShutdownRepository,ShutdownCommandLine,RapiTerm,ShutdownVar,ShutdownStatus,ShutdownHeap,");
}

// Steps that upper layers register run at their points of the fixed order.
TEST(EntryDeathTest, RegisteredHostStepsRunAtTheirPoints) {
  std::string path = WriteTemp("app.xml", kAppXml);
  // The names begin with "Test" so that JoinedSteps keeps them. The host's own steps between them
  // show that the point given at registration places a step: TestEditor comes after Banner, and
  // TestShutdownDevice falls between RapiTerm and ShutdownVar. Start-up steps return true to let
  // start-up go on; shut-down steps return nothing.
  EXPECT_EXIT(
      {
        static ExitOnInit handler(0, true);
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        auto ok = []() { return true; };
        auto nothing = []() {};
        RegisterStartupStep(StartupPoint::Forms, "TestForms", ok);
        RegisterStartupStep(StartupPoint::UserInterface, "TestUserInterface", ok);
        RegisterStartupStep(StartupPoint::Sockets, "TestSockets", ok);
        RegisterStartupStep(StartupPoint::Editor, "TestEditor", ok);
        RegisterShutdownStep(ShutdownPoint::Splash, "TestShutdownSplash", nothing);
        RegisterShutdownStep(ShutdownPoint::Sockets, "TestShutdownSockets", nothing);
        RegisterShutdownStep(ShutdownPoint::Settings, "TestShutdownSettings", nothing);
        RegisterShutdownStep(ShutdownPoint::UserInterface, "TestShutdownUserInterface", nothing);
        RegisterShutdownStep(ShutdownPoint::Editor, "TestShutdownEditor", nothing);
        RegisterShutdownStep(ShutdownPoint::Providers, "TestShutdownProviders", nothing);
        RegisterShutdownStep(ShutdownPoint::Device, "TestShutdownDevice", nothing);
        SetStartupStepObserver(&RecordStep);
        int code = RunWith("prog _file=" + path);
        fprintf(stderr, "%s\n", JoinedSteps().c_str());
        _exit(code);
      },
      testing::ExitedWithCode(0),
      "ExceptionFilter,Heap,Var,Events,Repository,CommandLine,TypeInfo,ScriptEngine,Timers,Application,"
      "InstancePolicy,TestForms,TestUserInterface,TestSockets,Banner,TestEditor,Run,TestShutdownSplash,"
      "ShutdownTimers,ShutdownScriptEngine,ShutdownEvents,ShutdownApplication,TestShutdownSockets,"
      "TestShutdownSettings,TestShutdownUserInterface,ShutdownTypeInfo,TestShutdownEditor,ShutdownRepository,"
      "TestShutdownProviders,ShutdownCommandLine,RapiTerm,TestShutdownDevice,ShutdownVar,ShutdownStatus,"
      "ShutdownHeap,");
}

// A registered start-up step that fails ends start-up like any other: the
// error box, exit code 1, and shut-down still runs.
TEST(EntryDeathTest, AFailingRegisteredStartupStepEndsStartWithItsError) {
  std::string path = WriteTemp("app.xml", kAppXml);
  EXPECT_EXIT(
      {
        RegisterStartupStep(StartupPoint::Sockets, "TestSockets", []() {
          // The status has to be set before the step returns false: the box shows the id set here,
          // while the false result is what stops start-up.
          Status::SetError(u"DT_ERR_INVALID_ARG", u"sockets refused", 1);
          return false;
        });
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(1), "BOX\\[.*\\]: Message ID: DT_ERR_INVALID_ARG");
}

TEST(EntryDeathTest, DeferredExitFromInitEndsLoopWithItsCode) {
  std::string path = WriteTemp("app.xml", kAppXml);
  // Here the handler asks for the deferred form of exit. The empty pattern matches any output, so
  // the exit code 3 is the whole check.
  EXPECT_EXIT(
      {
        static ExitOnInit handler(3, false);
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(3), "");
}

TEST(EntryDeathTest, ImmediateExitFromWorkerThreadEndsBlockedLoop) {
  std::string path = WriteTemp("app.xml", kAppXml);
  // The request comes from another thread after Init has returned, so the loop has to be woken by
  // it. No other exit is asked for: if the wake-up were lost, the child would hang instead of
  // ending with 5.
  EXPECT_EXIT(
      {
        struct StartWorker : NativeEventHandlerFn {
          void Handle(EventRecord&, Object*, Object*) override {
            // Detached so that Handle can return and the loop can go on; joining here would bring
            // the request in while Init is still being handled.
            std::thread([] {
              // The pause gives the main thread time to leave the handler and block in the loop
              // before the request arrives.
              plat::Sleep(50);
              RequestExit(5, true);
            }).detach();
          }
        };
        static StartWorker handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(5), "");
}

TEST(EntryDeathTest, NoApplicationRunsDefaultWithWarning) {
  // The child folds two checks into its exit code: 0 when the run ended with 0 and GetPlatformApp
  // gives nothing after shut-down, 9 otherwise. The Init handler is still needed, since the
  // default application would otherwise keep running.
  EXPECT_EXIT(
      {
        static ExitOnInit handler(0, true);
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        int code = RunWith("prog");
        Ref<PlatformApp> app = GetPlatformApp();
        _exit(code == 0 && !app ? 0 : 9);
      },
      testing::ExitedWithCode(0), "No appid found, running default app object");
}

TEST(EntryDeathTest, AppIdChoosesAmongLoadedApplications) {
  std::string first = WriteTemp("first.xml",
                                "<app-Application Name=\"First\" GUID=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"/>");
  std::string second = WriteTemp("second.xml",
                                 "<app-Application Name=\"Second\" GUID=\"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\"/>");
  // The wanted application is in the second document, so simply taking the first one loaded would
  // print First and fail.
  EXPECT_EXIT(
      {
        struct PrintName : NativeEventHandlerFn {
          void Handle(EventRecord&, Object*, Object*) override {
            fprintf(stderr, "running=%s\n", GetPlatformApp()->GetName().ToUtf8().GetChars());
            RequestExit(0, true);
          }
        };
        static PrintName handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + first + " _file=" + second + " _appid=BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"));
      },
      testing::ExitedWithCode(0), "running=Second");
}

// Serves both timers and tells them apart by name. The third tick asks for a deferred exit with
// the count, so the child's exit code 3 is itself the number of ticks.
struct Counter : EventListener {
  const char* name;
  int count = 0;
  explicit Counter(const char* n) : name(n) {}
  void OnEvent(EventRecord& record) override {
    fprintf(stderr, "%s ", name);
    // The name is compared first, so a shot neither raises the count nor ends the loop.
    if (std::string(name) == "tick" && ++count == 3)
      RequestExit(count, false);
  }
};
// The timers and their listeners are members, and the tests' instance is static, so they outlast
// Handle and are still there when the events arrive. The test also reads the one-shot timer
// through this object after the run.
struct StartTimers : NativeEventHandlerFn {
  Ref<Timer> repeating, once;
  Counter ticks{"tick"}, shots{"shot"};
  void Handle(EventRecord&, Object*, Object*) override {
    // Exit code 98 sets a timer that could not be created apart from the expected code 3.
    if (!CreateInstanceByType(nullptr, u"sys-Timer", Var(), nullptr).CastTo(repeating) ||
        !CreateInstanceByType(nullptr, u"sys-Timer", Var(), nullptr).CastTo(once))
      _exit(98);
    // The repeating timer is due at 20, 60 and 100, the other one at 10. That gives the expected
    // order of one shot and then three ticks, although the repeating timer is started first.
    repeating->SetInitial(20);
    repeating->SetInterval(40);
    repeating->AddListener(&ticks, u"Timer", false);
    once->SetInitial(10);
    once->AddListener(&shots, u"Timer", false);
    repeating->Start();
    once->Start();
  }
};

TEST(EntryDeathTest, SysTimerRepeatsAndOneShotStops) {
  std::string path = WriteTemp("app.xml", kAppXml);
  // An id of -1 marks a timer that is not running; 99 would mean that Init never created it. The
  // first line of the pattern takes in the warning about the Note element, so that nothing else
  // may precede the shot.
  EXPECT_EXIT(
      {
        static StartTimers handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        int code = RunWith("prog _file=" + path);
        fprintf(stderr, "once=%d\n", handler.once ? handler.once->GetId() : 99);
        _exit(code);
      },
      testing::ExitedWithCode(3), "^.*: unknown element 'Note' left out\r?\nshot tick tick tick once=-1\n$");
}

TEST(EntryDeathTest, WaitReportsTheCallersTimerAndWakesOnEvents) {
  std::string path = WriteTemp("app.xml", kAppXml);
  EXPECT_EXIT(
      {
        struct Probe : NativeEventHandlerFn {
          void Handle(EventRecord&, Object*, Object*) override {
            Ref<PlatformApp> app = GetPlatformApp();
            // The timer is given a listener, but the test looks at what Wait returns, so the
            // inherited event handling is enough. The object is static because the timer is not
            // removed before Handle returns.
            struct Ignore : EventListener {};
            static Ignore ignore;
            // With nothing pending, a zero time-out does not wait for an
            // event (nothing would come: it would never return). The bound
            // is generous, for a loaded machine.
            uint32_t start = plat::TickCount();
            // The -1 stands where the later calls pass the id of their own timer, so no timer is
            // being asked about here.
            int idle = app->Wait(0, -1, nullptr);
            bool quick = plat::TickElapsed(start, plat::TickCount()) < 10000;
            // A timer due in 40 ms bounds an infinite wait (not before it is due;
            // the upper bound only catches a wait that never ends); a due timer fires on
            // every second pass, so the caller sees its id within two passes.
            int32_t id = AddTimer(40, 0, &ignore, 0);
            start = plat::TickCount();
            int r = app->Wait(0xFFFFFFFFu, id, nullptr);
            if (r != WaitTimerFired)
              r = app->Wait(0xFFFFFFFFu, id, nullptr);
            // The time spans both calls when the second was needed. The lower bound is 35 and not
            // 40, which leaves a little room for a coarse tick count.
            uint32_t took = plat::TickElapsed(start, plat::TickCount());
            fprintf(stderr, "idle=%d quick=%d timer=%d bounded=%d\n", idle, quick, r, took >= 35 && took < 30000);
            RequestExit(0, true);
          }
        };
        static Probe handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(0), "idle=10 quick=1 timer=7 bounded=1");
}

TEST(EntryDeathTest, LogGetsBannersAroundTheRun) {
  // WriteTemp is used here just for its new folder; the next line cuts the file name off again.
  // The document below lands in a different folder, because each call makes its own.
  std::string dir = WriteTemp("x", "");
  dir = dir.substr(0, dir.rfind('/'));
  std::string path = WriteTemp("app.xml", "<app-Application Name=\"Banner\" logdir=\"" + dir +
                                              "/logs\" GUID=\"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC\"/>");
  EXPECT_EXIT(
      {
        static ExitOnInit handler(0, true);
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(0), "");
  // EXPECT_EXIT waits for the child to end, so the log is complete when the parent reads it. The
  // log is named after the executable, so renaming the test program changes this path.
  std::ifstream in(dir + "/logs/test_app.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The build time and the thread id differ from run to run, so the searches stop just before
  // them.
  EXPECT_NE(text.find("* Morvane Runtime (Rel: 1.0.0.33, Built: "), std::string::npos) << text;
  EXPECT_NE(text.find("* 'Banner' process started, main thread id: 0x"), std::string::npos);
  EXPECT_NE(text.find("* 'Banner' process ended"), std::string::npos);
}

}  // namespace

namespace {

const char* kScriptedXml =
    "<?xml version=\"1.0\"?>\n"
    "<app-Application Name=\"Orders\" GUID=\"EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE\" target=\"WIN32\" "
    "manufacturer=\"MICROSOFT\" version=\"2.1\"/>\n";

// At "Init" the application is bound under its name in the script engine.
struct EvaluateAtInit : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override {
    Var result;
    // The expression yields "object:WIN32,MICROSOFT,2.1". Reading a property of an unbound Orders
    // would throw, so eval=1 requires the name to be bound before Init is handled.
    bool ok = GetScriptEngine()->Evaluate(u"typeof Orders + ':' + [Orders.target, Orders.manufacturer, Orders.version].join(',')", "probe", 1, &result);
    fprintf(stderr, "eval=%d:%s\n", ok, result.GetStringW().ToUtf8().GetChars());
    RequestExit(0, true);
  }
};

TEST(EntryDeathTest, ApplicationIsBoundUnderItsNameBeforeInit) {
  std::string path = WriteTemp("app.xml", kScriptedXml);
  EXPECT_EXIT(
      {
        static EvaluateAtInit handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(0), "eval=1:object:WIN32,MICROSOFT,2.1");
}

}  // namespace


namespace {

// Tests that run this document call FeedStdin first, so the child reads a pipe with known content
// and not the input of the test run.
const char* kConsoleXml =
    "<?xml version=\"1.0\"?>\n"
    "<app-Application Name=\"Con\" runMode=\"console\" GUID=\"78787878787878787878787878787878\"/>\n";

struct PrintLine : NativeEventHandlerFn {
  void Handle(EventRecord& e, Object*, Object*) override {
    // The bar shows where each delivered line ends, so a carriage return left at the end would
    // break the match. An event without a "line" argument would print a question mark.
    fprintf(stderr, "%s|", e.GetArgs().GetElementStringW(u"line", u"?").ToUtf8().GetChars());
  }
};
struct EndAt : NativeEventHandlerFn {
  // Printing the name before asking for exit puts the end event into the same output as the lines,
  // so their order can be checked.
  void Handle(EventRecord& e, Object*, Object*) override {
    fprintf(stderr, "%s;", e.GetName().ToUtf8().GetChars());
    RequestExit(7, true);
  }
};

// Standard input becomes a pipe holding text (closed after it when close).
void FeedStdin(const char* text, bool close) {
  int fds[2];
  // Codes 97 and 96 keep a failed set-up apart from the exit codes the tests expect.
  if (pipe(fds) != 0)
    _exit(97);
  // Nothing reads the pipe yet, so the text has to fit into its buffer; a longer one would block
  // here.
  if (write(fds[1], text, strlen(text)) < 0)
    _exit(96);
  // The parameter hides the system function of the same name, hence the leading colons. Closing
  // the write end lets the reader see the end of input. Otherwise the child itself keeps that end
  // open, and reading waits for more.
  if (close)
    ::close(fds[1]);
  dup2(fds[0], 0);
}

TEST(EntryDeathTest, ConsoleModeDeliversInputLinesThenInputEnd) {
  std::string path = WriteTemp("con.xml", kConsoleXml);
  // "12\r\n30\nlast" becomes 12, 30 and last: both kinds of line end are removed, and the final
  // piece counts as a line without one. InputEnd comes after all three, and its handler supplies
  // the exit code 7.
  EXPECT_EXIT(
      {
        static PrintLine line;
        static EndAt end;
        RegisterNativeEventHandler(nullptr, nullptr, u"Input", &line);
        RegisterNativeEventHandler(nullptr, nullptr, u"InputEnd", &end);
        FeedStdin("12\r\n30\nlast", true);
        _exit(RunWith("prog _file=" + path));
      },
      testing::ExitedWithCode(7), "^12\\|30\\|last\\|InputEnd;$");
}

TEST(EntryDeathTest, ConsoleStopSignalEndsTheLoop) {
  std::string path = WriteTemp("con.xml", kConsoleXml);
  // ExitedWithCode fails for a process killed by a signal, so the runtime has to turn SIGTERM into
  // a normal end with code 0. With the input left open, InputEnd cannot be what ends the loop.
  EXPECT_EXIT(
      {
        struct Terminate : NativeEventHandlerFn {
          void Handle(EventRecord&, Object*, Object*) override { raise(SIGTERM); }
        };
        static Terminate handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        FeedStdin("", false);  // input stays open
        int code = RunWith("prog _file=" + path);
        fprintf(stderr, "ended=%d\n", code);
        _exit(code);
      },
      testing::ExitedWithCode(0), "ended=0");
}

// A stop event set just before its watch is ended has its steps taken all
// the same, by the one who ends the watch: the shut-down handlers that run
// next find the window-system loops ending, so a message box of theirs does
// not wait for a user. (The watch thread may not have come to the event yet.)
TEST(EntryDeathTest, AStopEventSetAsItsWatchEndsIsStillActedOn) {
  std::string path = WriteTemp("con.xml", kConsoleXml);
  EXPECT_EXIT(
      {
        struct SetAndEnd : NativeEventHandlerFn {
          void Handle(EventRecord&, Object*, Object*) override {
            Ref<PlatformApp> app = GetPlatformApp();
            Ref<SysEvent> stop(DT_NEW SysEvent(false));
            app->WatchStopEvent(stop.Get());
            stop->Set();
            // Called directly after Set, with no pause, to leave the watch thread as little time
            // as possible to act on the event first.
            app->EndStopWatch();
            fprintf(stderr, "ending=%d\n", int(plat::AreMessageLoopsEnding()));
            // Ending the child here means the printed flag comes from EndStopWatch and not from a
            // later shut-down step. If the handler were not reached, the 10 added to the result of
            // RunWith would keep a normal end from passing as 0.
            _exit(0);
          }
        };
        static SetAndEnd handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        FeedStdin("", false);
        _exit(RunWith("prog _file=" + path) + 10);
      },
      testing::ExitedWithCode(0), "ending=1");
}

}  // namespace

namespace {

// AutoStart applies only to timers of the running application.
struct CheckAutoStart : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override {
    // The order matters for the output: the first timer belongs to the application that runs, the
    // second to the one that is merely loaded.
    const char16_t* guids[] = {u"9A9A9A9A9A9A9A9A9A9A9A9A9A9A9A9A", u"9B9B9B9B9B9B9B9B9B9B9B9B9B9B9B9B"};
    for (const char16_t* guid : guids) {
      Ref<NodeId> node = Repository::FindById(ParseNodeGuid(guid));
      Ref<Timer> timer;
      // Code 95 covers a node that is not found as well as an instance that is no timer, so
      // neither can be mistaken for a stopped timer.
      if (!node || !CreateInstanceFromNode(node.Get(), Var(), true).CastTo(timer))
        _exit(95);
      fprintf(stderr, "%s ", timer->GetId() == -1 ? "stopped" : "running");
    }
    RequestExit(0, true);
  }
};

TEST(EntryDeathTest, TimerAutoStartsOnlyInTheRunningApplication) {
  std::string running = WriteTemp(
      "run.xml",
      "<app-Application Name=\"Run\" GUID=\"1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A\">"
      "<sys-Timer Name=\"t\" Interval=\"1000\" AutoStart=\"true\" GUID=\"9A9A9A9A9A9A9A9A9A9A9A9A9A9A9A9A\"/>"
      "</app-Application>");
  std::string other = WriteTemp(
      "other.xml",
      "<app-Application Name=\"Other\" GUID=\"2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B\">"
      "<sys-Timer Name=\"t\" Interval=\"1000\" AutoStart=\"true\" GUID=\"9B9B9B9B9B9B9B9B9B9B9B9B9B9B9B9B\"/>"
      "</app-Application>");
  // The two timers have the same interval and AutoStart value, so the application they belong to
  // is what makes the difference. Without _appid the application of the first _file runs, which is
  // why its timer prints "running".
  EXPECT_EXIT(
      {
        static CheckAutoStart handler;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
        _exit(RunWith("prog _file=" + running + " _file=" + other));
      },
      testing::ExitedWithCode(0), "^running stopped $");
}

}  // namespace
