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
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "StudioHome.h"
#include "XServer.h"
#include "host/DT_IPCQueue.h"
#include "platform/kernel/Kernel.h"
#include "values/DT_Var.h"

namespace {

using debugtest::Child;

using studiotest::Query;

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
  // Every test drives the studio under a private X server of its own.
  void SetUp() override {
    if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
      GTEST_SKIP() << "no Xvfb or xdotool";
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
  std::string StartStudio(const std::string& name = "DebugSteps") {
    // (What an earlier studio reported describes windows that are gone.)
    std::filesystem::remove(rects);
    studio = debugtest::Spawn({MORVANE_STUDIO, app});
    if (studio.pid <= 0 || AwaitWindow("Application Fix Report").empty() ||
        !uitest::AwaitFocus(uitest::WindowNamed("^Application Fix Report$"))) {
      debugtest::Collect(studio);
      return "";
    }
    uitest::XServer::Run({"xdotool", "key", "Return"});
    return AwaitWindow("Morvane Studio - " + name + "\\* - .*");
  }
  // Clicks a shown element of the main form by its name in the rectangle file.
  bool Click(const std::string& element) {
    std::string line, prefix = "frmMain " + element + " ";
    bool found = uitest::Await([&] {
      std::ifstream file(rects);
      while (std::getline(file, line))
        if (line.rfind(prefix, 0) == 0)
          return true;
      return false;
    });
    if (!found)
      return false;
    std::istringstream numbers(line.substr(prefix.size()));
    int x = 0, y = 0, w = 0, h = 0;
    numbers >> x >> y >> w >> h;
    uitest::XServer::Run({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "1"});
    return true;
  }
  // The rectangle (x, y, width, height) of a shown element of the main
  // form, empty while it is not shown.
  std::vector<int> RectOf(const std::string& element) {
    std::ifstream file(rects);
    std::string line, prefix = "frmMain " + element + " ";
    while (std::getline(file, line))
      if (line.rfind(prefix, 0) == 0) {
        std::istringstream numbers(line.substr(prefix.size()));
        std::vector<int> rect(4);
        numbers >> rect[0] >> rect[1] >> rect[2] >> rect[3];
        return rect;
      }
    return {};
  }
  // The simulated device attached (its folder exists) and the application
  // made for it; the device's folder.
  std::string AttachDevice() {
    std::string device = root + "/device";
    std::filesystem::create_directories(device);
    attached = std::make_unique<uitest::ScopedEnv>("MORVANE_DEVICE_ROOT", device);
    std::ifstream in(app);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    xml.replace(xml.find("Target=\"WIN32\""), 14, "Target=\"WIN32_CE\"");
    std::ofstream(app) << xml;
    return device;
  }
  // The text of a line editor of the main form, as another program reads it
  // from the clipboard, once it holds the expected text (the last reading
  // when it never does).
  std::string EditorText(const std::string& editor, const std::string& expected) {
    std::string text;
    if (!Click(editor))
      return text;
    uitest::Await([&] {
      uitest::XServer::Run({"xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
      text = uitest::XServer::Output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
      return text.find(expected) != std::string::npos;
    });
    return text;
  }
  bool AwaitRect(const std::string& element) {
    return uitest::Await([&] { return !RectOf(element).empty(); });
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
    return uitest::Await([&] {
      debugtest::Collect(studio);
      return test(studio.output);
    }, 60);
  }
  // (A minute: a studio's first start on a loaded machine can take a while.)
  static std::string AwaitWindow(const std::string& name) {
    std::string id;
    uitest::Await([&] {
      id = uitest::XServer::Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
      return !id.empty();
    }, 60);
    return id.substr(0, id.find('\n'));
  }
  // Answers the application's own box with Enter (its first button); false
  // when no box of that caption shows.
  static bool AnswerBox(const std::string& caption) {
    const std::string box = AwaitWindow(caption);
    if (box.empty())
      return false;
    uitest::XServer::Run({"xdotool", "windowfocus", "--sync", box});
    uitest::XServer::Run({"xdotool", "key", "Return"});
    return true;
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

  uitest::XServer x;
  studiotest::Home home{"studiodebug"};
  const std::string &root = home.root, &settings = home.settings;
  std::string folder, app, rects;
  std::unique_ptr<uitest::ScopedEnv> attached;
  Child studio;
};

TEST_F(DebugRun, F5SavesBuildsStartsHeldStopsAtTheBreakPointStepsAndRunsToTheEnd) {
  // A break point on 'var r = outer(4);' and the user's arguments.
  Preset("BP/D0000000000000000000000000000002/12", "1");
  Preset("DebCmdLine/D0000000000000000000000000000001", "first \"two words\"");
  // The user keeps the Immediate panel in the script page's debug layout.
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output|Immediate");
  // The document opens repaired (marked changed) after its fix report.
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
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
  uitest::Await([&] { return !DebuggedChild(); });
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

// The step keys from the break point on 'var r = outer(4);' (line 12): each
// stop's line, as the newest call stack's top frame gives it (the current
// line's mark follows it).
TEST_F(DebugRun, F8F10AndShiftF10StepIntoOverAndOut) {
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  const struct {
    const char* key;
    int line;
  } steps[] = {
      {"F8", 6},         // into outer: 'var y = inner(x);'
      {"F10", 7},        // over to 'var z = y + 1;'
      {"shift+F10", 14}, // out of outer, past the blank line
      {"F10", 15},       // over to the error test
  };
  int stops = 1;
  for (const auto& step : steps) {
    Press(window, step.key);
    ++stops;
    ASSERT_TRUE(AwaitOutput([&](const std::string& out) { return Count(out, "DebugCallStack") >= stops; }))
        << step.key << studio.output;
    size_t stack = studio.output.rfind("DebugCallStack");
    size_t line = studio.output.find("[2,2] : Int32 = '", stack);
    ASSERT_NE(line, std::string::npos) << step.key;
    EXPECT_EQ(std::atoi(studio.output.c_str() + line + 17), step.line) << step.key << studio.output.substr(stack, 600);
  }
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

// The Immediate panel at the stop, as the developer reads it: a local's
// value; a syntax error as dashes up to the bad token's column, "^ " and the
// message; non-ASCII code and text intact both ways.
TEST_F(DebugRun, TheImmediatePanelAnswersInTheStoppedFrame) {
  if (!uitest::XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output|Immediate");
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  ASSERT_TRUE(Click("immediate"));
  ASSERT_TRUE(uitest::XServer::PutOnKeyboard(U"\u00e9"));
  for (const char* line : {"data.name", "data.size +* 2", "'\u00e9t\u00e9 ' + data.name"}) {
    uitest::XServer::Run({"xdotool", "type", "--delay", "50", line});
    uitest::XServer::Run({"xdotool", "key", "Return"});
  }
  const std::string expected = "data.name\nbox\n"
                               "data.size +* 2\n-----------^ ";
  std::string text = EditorText("immediate", "\xc3\xa9t\xc3\xa9 box\n");
  EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
  size_t error = text.find("^ ");
  ASSERT_NE(error, std::string::npos) << text;
  EXPECT_NE(text.find("\n'\xc3\xa9t\xc3\xa9 ' + data.name\n\xc3\xa9t\xc3\xa9 box\n", error), std::string::npos) << text;
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

// The studio's own boxes are captioned with the product's name, spelt as its
// main window spells it: the box that refuses to delete the application from
// the project tree.
TEST_F(DebugRun, TheStudiosInformationBoxIsCaptionedWithTheProductsName) {
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  // (The document opened repaired, so its label carries the changed mark.)
  ASSERT_TRUE(Click("tvDoc[DebugSteps*]"));
  uitest::XServer::Run({"xdotool", "key", "Delete"});
  std::string box = AwaitWindow("Morvane Studio Information");
  ASSERT_FALSE(box.empty()) << uitest::XServer::Output("xdotool search --onlyvisible --name . getwindowname %@");
  ASSERT_TRUE(uitest::AwaitFocus(box));
  uitest::XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(uitest::Await([&] {
    return uitest::XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio Information$' 2>/dev/null")
        .empty();
  }));
}

// At the stop the application's tree item carries the pause sign over its
// picture: the sign's bars are drawn, its magenta key colour is not.
TEST_F(DebugRun, ThePauseSignOverTheApplicationsPictureLetsThePictureShowThrough) {
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  ASSERT_TRUE(AwaitRect("tvDoc[DebugSteps]"));
  // The row from the tree's left edge: lines, expander, picture, label (read
  // again each time: the debug layout may still be moving the tree).
  const uint32_t bars = 0x2828A0, key = 0xFF00FF;
  int barPixels = 0, keyPixels = 0;
  ASSERT_TRUE(uitest::Await([&] {
    std::vector<int> row = RectOf("tvDoc[DebugSteps]"), tree = RectOf("tvDoc");
    if (row.size() != 4 || tree.size() != 4)
      return false;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!x.Screenshot(&pixels, &width, &height))
      return false;
    barPixels = keyPixels = 0;
    for (int y = row[1]; y < row[1] + row[3] && y < height; ++y)
      for (int px = tree[0]; px < row[0] + row[2] && px < width; ++px) {
        uint32_t colour = pixels[size_t(y) * size_t(width) + size_t(px)] & 0xFFFFFF;
        barPixels += colour == bars;
        keyPixels += colour == key;
      }
    return barPixels > 0;
  })) << "no pause sign in the application's row";
  EXPECT_EQ(keyPixels, 0) << "the key colour is drawn";
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

// At the stop the Variables panel draws its two tabs, "locals" and "this",
// in its caption bar: each tab's place holds the dark pixels of its caption.
TEST_F(DebugRun, TheVariablesPanelDrawsItsLocalsAndThisTabs) {
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output");
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  ASSERT_TRUE(AwaitRect("grdData[data]"));
  for (const char* tab : {"grptVarFunction", "grptVarThis"}) {
    ASSERT_TRUE(AwaitRect(tab)) << tab;
    std::vector<int> r = RectOf(tab), grid = RectOf("grdData");
    EXPECT_LE(r[1] + r[3], grid[1] + 2) << tab << " is not above the grid";
    int dark = 0;
    ASSERT_TRUE(uitest::Await([&] {
      r = RectOf(tab);
      std::vector<uint32_t> pixels;
      int32_t width = 0, height = 0;
      if (r.size() != 4 || !x.Screenshot(&pixels, &width, &height))
        return false;
      dark = 0;
      for (int y = r[1]; y < r[1] + r[3] && y < height; ++y)
        for (int px = r[0]; px < r[0] + r[2] && px < width; ++px) {
          uint32_t c = pixels[size_t(y) * size_t(width) + size_t(px)];
          dark += ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
        }
      return dark > 0;
    })) << tab << " is not drawn";
  }
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

// Stopped in a method, the Variables panel's "this" tab, clicked as a user
// clicks it, shows the members of the object the method runs on in place of
// its locals; "locals" brings the locals back.
TEST_F(DebugRun, TheVariablesPanelsThisTabShowsTheObjectAndLocalsBringsTheLocalsBack) {
  // outer() called as a method of the object in 'data', with a break point
  // on its first line.
  std::ifstream in(app);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  const std::string fn = "fn: function () {}", call = "var r = outer(4);";
  xml.replace(xml.find(fn), fn.size(), "fn: function () {}, outer: outer");
  xml.replace(xml.find(call), call.size(), "var r = data.outer(4);");
  std::ofstream(app) << xml;
  Preset("BP/D0000000000000000000000000000002/6", "1");
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("[2,2] : Int32 = '6'")) << studio.output;
  ASSERT_TRUE(AwaitRect("grdData[x]")) << studio.output;
  const struct {
    const char* tab;
    std::vector<const char*> shown, gone;
  } steps[] = {{"grptVarThis", {"grdData[name]", "grdData[size]", "grdData[nested]"}, {"grdData[x]", "grdData[y]"}},
               {"grptVarFunction", {"grdData[x]", "grdData[y]", "grdData[z]"}, {"grdData[name]", "grdData[size]"}},
               {"grptVarThis", {"grdData[name]", "grdData[nested]"}, {"grdData[x]"}}};
  for (const auto& step : steps) {
    std::vector<int> r = RectOf(step.tab);
    ASSERT_EQ(r.size(), 4u) << step.tab;
    uitest::XServer::Run({"xdotool", "mousemove", std::to_string(r[0] + r[2] / 2), std::to_string(r[1] + r[3] / 2)});
    uitest::XServer::Run({"xdotool", "click", "1"});
    EXPECT_TRUE(uitest::Await([&] {
      for (const char* row : step.shown)
        if (RectOf(row).empty())
          return false;
      for (const char* row : step.gone)
        if (!RectOf(row).empty())
          return false;
      return true;
    }, 60))
        << step.tab << "\n" << [&] {
             std::ifstream file(rects);
             return std::string(std::istreambuf_iterator<char>(file), {});
           }();
  }
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

// The Output panel's Debug tab holds what the application wrote, without a
// line for any of the exchanges that stopped it, stepped it and let it go on.
TEST_F(DebugRun, TheDebugOutputHoldsTheApplicationsLinesOnly) {
  if (!uitest::XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  Press(window, "F10");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return Count(out, "DebugCallStack") >= 2; }))
      << studio.output;
  std::string text = EditorText("debugoutput", "top level runs");
  EXPECT_NE(text.find("top level runs"), std::string::npos) << text;
  EXPECT_EQ(text.find("IPC"), std::string::npos) << text;
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

TEST_F(DebugRun, StopAbortsTheLaunchedApplicationAndTheNextF5StartsClean) {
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

// A folder whose name holds blanks and quotes: the program is started by
// its path as it stands and the folder reaches the child as one argument.
TEST_F(DebugRun, AnApplicationInAFolderWithQuotesInItsNameStopsAtTheBreakPointAndRunsToTheEnd) {
  const std::string quoted = root + "/my \"apps\" \"/";
  std::filesystem::create_directories(quoted);
  std::filesystem::copy_file(app, quoted + "steps.xml");
  folder = quoted;
  app = quoted + "steps.xml";
  std::string window;
  int child = RunToTheBreakPoint(window);
  ASSERT_GT(child, 0) << studio.output;
  EXPECT_EQ(CmdLine(child), (std::vector<std::string>{quoted + "debug_WIN32_steps.exe", "_debug_mode=clientwait",
                                                       "_appdir=" + quoted,
                                                       "_debug_pid=" + std::to_string(studio.pid)}));
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

TEST_F(DebugRun, AnUncaughtErrorStopsWithTheErrorAndTheFailingFrame) {
  Preset("DebCmdLine/D0000000000000000000000000000001", "mode=error");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11")) << studio.output;
  size_t error = studio.output.find("[2,DebugError]");
  ASSERT_NE(error, std::string::npos) << studio.output;
  for (const char* field : {"[0,Desc] : String = 'boom'", "[3,Mod] : String = 'D0000000000000000000000000000002'",
                            "[4,Line] : Int32 = '15'"})
    EXPECT_NE(studio.output.find(field, error), std::string::npos) << field << studio.output.substr(error);
  EXPECT_NE(studio.output.find("[1,1] : String = 'onInit'"), std::string::npos);
  // Going on, the application asks in its own box whether to close; Yes
  // ends it.
  Press(window, "F5");
  ASSERT_TRUE(AnswerBox("DebugSteps Error")) << studio.output;
  ASSERT_TRUE(AwaitText("state 10 -> 0")) << studio.output;
  EXPECT_EQ(DebuggedChild(), 0);
}

TEST_F(DebugRun, TheAlertBarShowsTheErrorItsLinkGoesToTheLineAndItsButtonCopiesTheReport) {
  if (!uitest::XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  Preset("DebCmdLine/D0000000000000000000000000000001", "mode=error");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  EXPECT_TRUE(RectOf("grpAlertBar").empty()) << "hidden before any error";
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11")) << studio.output;
  // The alert bar, the failing frame's row and its locals.
  for (const char* shown : {"grpAlertBar", "txtError", "pbErrorCopy", "grdCallStack[DebugSteps.onInit]",
                            "grdData[data]", "grdData[r]"})
    EXPECT_TRUE(AwaitRect(shown)) << shown;

  // The copy button puts the report on the clipboard: CR LF line ends, the
  // script's place in the application, the error; the date line is now's.
  ASSERT_TRUE(Click("pbErrorCopy"));
  const std::string stars(62, '*');
  std::string report;
  uitest::Await([&] {
    report = uitest::XServer::Output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
    return report.find("Error\r\n") != std::string::npos;
  });
  size_t dateEnd = report.find(" ***\r\n", stars.size() + 2);
  ASSERT_NE(dateEnd, std::string::npos) << report;
  std::string date = report.substr(stars.size() + 2, dateEnd + 6 - stars.size() - 2);
  EXPECT_TRUE(std::regex_match(
      date, std::regex(R"(\*\*\* Morvane Application Error Dump - [A-Z][a-z]{2} \d{1,2}, \d{4} \d\d:\d\d:\d\d \*\*\*\r\n)")))
      << date;
  EXPECT_EQ(report.substr(0, stars.size() + 2) + report.substr(dateEnd + 6),
            stars + "\r\n" + stars +
                "\r\n\r\nApplication Context\r\n-------------------\r\n"
                "DebugSteps (D0000000000000000000000000000001)\r\n"
                "   Main (D0000000000000000000000000000002), Line 15\r\n\r\n"
                "Error\r\n-----\r\nboom (0)\r\n\r\n");

  // Away on the application's page, the error link brings the script back
  // with the error line marked.
  ASSERT_TRUE(Click("tvDoc[DebugSteps]"));
  uitest::Await([&] { return RectOf("edit").empty(); });
  ASSERT_TRUE(RectOf("edit").empty()) << "the script page was left";
  ASSERT_TRUE(Click("txtError"));
  ASSERT_TRUE(AwaitRect("edit"));
  std::vector<int> editor = RectOf("edit");
  const bool marked = uitest::Await([&] {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!x.Screenshot(&pixels, &width, &height))
      return false;
    // A row of the editor, past its margins, painted in the error colour.
    for (int y = editor[1]; y < editor[1] + editor[3] && y < height; ++y) {
      int run = 0;
      for (int px = editor[0] + 60; px < editor[0] + editor[2] - 20 && px < width; ++px)
        run = (pixels[size_t(y) * size_t(width) + size_t(px)] & 0xFFFFFF) == 0xFFC8C8 ? run + 1 : 0;
      if (run >= 40)
        return true;
    }
    return false;
  });
  EXPECT_TRUE(marked) << "no line of the script shows the error colour";

  // Going on, the application asks in its own box whether to close; Yes
  // ends it and the alert bar goes.
  Press(window, "F5");
  ASSERT_TRUE(AnswerBox("DebugSteps Error")) << studio.output;
  ASSERT_TRUE(AwaitText("state 10 -> 0")) << studio.output;
}

TEST_F(DebugRun, AFailedBuildIsShownEndsInIdleAndTheNextF5StartsClean) {
  // An install folder without a runtime library: the build cannot be made.
  std::string home = root + "/install";
  std::filesystem::create_directories(home + "/bin");
  setenv("MORVANE_HOME", home.c_str(), 1);
  Preset("BP/D0000000000000000000000000000002/12", "1");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  Press(window, "F5");
  ASSERT_TRUE(uitest::AwaitFocus(AwaitWindow("Morvane Error"))) << studio.output;
  uitest::XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(AwaitText("Session event 7: state 1 -> 0")) << studio.output;
  EXPECT_FALSE(std::filesystem::exists(folder + "debug_WIN32_steps.exe"));
  // The box gone, the Output panel still says why, and nothing is busy.
  ASSERT_TRUE(AwaitRect("compileoutput")) << "the Output panel shows the build";
  if (uitest::XServer::Have("xclip")) {
    std::string text = EditorText("compileoutput", "Unable to locate suitable runtime");
    EXPECT_NE(text.find("Unable to locate suitable runtime"), std::string::npos) << text;
  }
  EXPECT_TRUE(RectOf("pbarAppProgress").empty());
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

// A newcomer starts the studio from the build tree without MORVANE_HOME: the
// build's own runtime library and loaders make the package, which runs.
TEST_F(DebugRun, FromTheBuildTreeWithoutAHomeF5BuildsWithTheBuildsRuntime) {
  unsetenv("MORVANE_HOME");
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
  EXPECT_TRUE(std::filesystem::exists(folder + "debug_WIN32_steps.exe"));
}

// The application keeps a module in a file of its own, which is gone at F5:
// the compiler's text stands in the Output panel, the session is Idle
// again, and with the file back the next F5 builds and runs clean.
// F5 saves as Ctrl+S does: a module file that went away while the studio held
// its text is written back from the studio's copy, and the run uses it.
TEST_F(DebugRun, AnExternalModuleGoneFromTheDiskIsWrittenBackByF5AndRuns) {
  const std::string module = folder + "extra.js", away = root + "/extra.js";
  const std::string source = "dout.printLine(\"extra module runs\");\n";
  std::ofstream(module) << source;
  std::ifstream in(app);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  xml.insert(xml.find("</app-Application>"),
             "    <app-ScriptModule Name=\"Extra\" GUID=\"D0000000000000000000000000000003\" path=\"" + module + "\"/>\n");
  std::ofstream(app) << xml;
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  std::filesystem::rename(module, away);

  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
  EXPECT_NE(studio.output.find("extra module runs"), std::string::npos) << studio.output;
  ASSERT_TRUE(std::filesystem::exists(module));
  std::ifstream back(module);
  std::stringstream written;
  written << back.rdbuf();
  EXPECT_EQ(written.str(), source);
}

TEST_F(DebugRun, ARefusedSaveStartsNothingAndTheNextF5SavesAndRuns) {
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  // The opened (repaired, so changed) application's folder goes away: its
  // file cannot be written, whoever runs the studio.
  std::filesystem::path moved = root + "/moved";
  std::filesystem::rename(folder, moved);
  Press(window, "F5");
  // The save's own error, then the session's: each in its box.
  ASSERT_TRUE(AwaitOutput([&](const std::string& out) {
    if (out.find("Session event 1: state 0 -> 0") != std::string::npos)
      return true;
    // Each box is answered once it has the keyboard (before, Return goes to
    // the main window), and the next looked for once it is gone.
    std::string box = uitest::WindowNamed("^Morvane Error$");
    if (!box.empty() && uitest::AwaitFocus(box)) {
      uitest::XServer::Run({"xdotool", "key", "Return"});
      uitest::Await([&] { return uitest::WindowNamed("^Morvane Error$") != box; });
    }
    return false;
  })) << studio.output;
  EXPECT_EQ(studio.output.find("Session event 7"), std::string::npos) << "nothing was built";
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The folder back: the next F5 saves, builds and runs to the end.
  std::filesystem::rename(moved, folder);
  int64_t before = ModifiedNs(app);
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
  EXPECT_NE(ModifiedNs(app), before);
}

// Every way an application can end before its debugger link comes up ends
// the session: back in design, the Output panel's Debug tab shown with how
// the run ended, no error box and no word of a device.
TEST_F(DebugRun, AnApplicationEndingBeforeItConnectsEndsTheSessionWithHowItEnded) {
  enum class Then { AnswerBox, Kill };
  struct Row {
    const char* what;
    std::string args;  // the user's arguments
    Then then;         // what the user (or the system) does meanwhile
    int code;          // the exit code the Output panel tells
    const char* box;   // the application's own box: its caption
    const char* said;  // and the start of its text
  } rows[] = {
      // Started as a service with no service manager: the application says
      // so in its own box, and ends once it is answered.
      {"refused", "_runmode=service", Then::AnswerBox, 0, "DebugSteps Error",
       "There was an error attempting to start your application as service.\n"},
      // Killed while it still holds its box: it ends by a signal.
      {"killed", "_runmode=service", Then::Kill, 137, "DebugSteps Error",
       "There was an error attempting to start your application as service.\n"},
      // An application file that is not there: the program says so in its
      // box and ends once it is answered.
      {"bad arguments", "_file=" + root + "/none.xml", Then::AnswerBox, 1, "Error", "Message ID: DT_ERR_FILE_OPEN"},
  };
  uitest::ScopedEnv boxes("MORVANE_LOG_MESSAGE_BOXES", "1");
  std::ifstream in(app);
  std::stringstream original;
  original << in.rdbuf();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The application as it was (each studio fixes and saves it on F5).
    std::ofstream(app) << original.str();
    Preset("DebCmdLine/D0000000000000000000000000000001", row.args);
    std::string window = StartStudio();
    ASSERT_FALSE(window.empty()) << studio.output;
    Press(window, "F5");
    // The box is the application's own, on screen.
    std::string box = AwaitWindow(row.box);
    ASSERT_FALSE(box.empty()) << studio.output;
    EXPECT_TRUE(AwaitText(std::string("message box: ") + row.box + ": " + row.said)) << studio.output;
    if (row.then == Then::AnswerBox) {
      uitest::XServer::Run({"xdotool", "windowfocus", "--sync", box});
      uitest::XServer::Run({"xdotool", "key", "Return"});
    } else {
      const int child = DebuggedChild();
      ASSERT_GT(child, 0) << studio.output;
      ASSERT_EQ(kill(child, SIGKILL), 0);
    }
    ASSERT_TRUE(AwaitText("Session event 5: state 5 -> 0")) << studio.output;
    EXPECT_TRUE(AwaitText("Application ended with code " + std::to_string(row.code) + "\r\n")) << studio.output;
    EXPECT_EQ(DebuggedChild(), 0);
    EXPECT_EQ(Count(studio.output, "message box: Morvane Error"), 0) << studio.output;
    EXPECT_TRUE(RectOf("pctAppError").empty());
    if (uitest::XServer::Have("xclip")) {
      const std::string ended = "Application ended with code " + std::to_string(row.code);
      EXPECT_NE(EditorText("debugoutput", ended).find(ended), std::string::npos);
    }
    kill(studio.pid, SIGTERM);
    debugtest::Finish(studio, 60);
    studio = Child();
  }
}

TEST_F(DebugRun, ASecondStopKillsAnApplicationThatCannotHearTheFirst) {
  std::string window;
  int child = RunToTheBreakPoint(window);
  ASSERT_GT(child, 0) << studio.output;
  ASSERT_EQ(kill(child, SIGSTOP), 0);
  ASSERT_TRUE(Click("\"Stop\""));
  ASSERT_TRUE(AwaitText("state 11 -> 7")) << studio.output;
  EXPECT_EQ(DebuggedChild(), child) << "a stopped application cannot end";
  auto second = std::chrono::steady_clock::now();
  ASSERT_TRUE(Click("\"Stop\""));
  ASSERT_TRUE(AwaitText("Session event 2: state 7 -> 0")) << studio.output;
  uitest::Await([&] { return DebuggedChild() == 0; });
  EXPECT_EQ(DebuggedChild(), 0);
  // It had its 2000 ms to end on its own first.
  EXPECT_GE(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(1900));
}

// The debugged application's queue stays locked (this process holds its
// lock, as a hung holder would): the step cannot reach it, so no stop will
// come. The studio says why, in its trace and the Output panel and in a box
// for the user who waits, and ends the session and the application.
TEST_F(DebugRun, AStepThatCannotReachTheApplicationEndsTheSessionAndSaysWhy) {
  std::string window;
  int child = RunToTheBreakPoint(window);
  ASSERT_GT(child, 0) << studio.output;
  bool created = false;
  std::unique_ptr<plat::SharedMutex> lock(plat::SharedMutex::Open(
      (std::string(kSharedNameRoot) + "/" + std::to_string(child) + "/Q/mtx").c_str(), &created));
  ASSERT_TRUE(lock && !created);
  ASSERT_TRUE(lock->Acquire(10000));
  Press(window, "F10");
  const bool boxShown = uitest::AwaitFocus(AwaitWindow("Morvane Error"));
  ASSERT_TRUE(lock->Unlock());
  ASSERT_TRUE(boxShown) << studio.output;
  EXPECT_TRUE(AwaitText("The debugger's command did not reach the application: IPC message to process " +
                        std::to_string(child) + " not sent: its queue stayed locked for 5000 ms"))
      << studio.output;
  uitest::XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(AwaitText("Session event 10: state 11 -> 0")) << studio.output;
  uitest::Await([&] { return DebuggedChild() == 0; });
  EXPECT_EQ(DebuggedChild(), 0) << "the application held at its break was ended";
}

TEST_F(DebugRun, BatchesPostedByAnotherProcessChangeNothing) {
  // The studio traces the system messages it receives.
  uitest::ScopedEnv trace("MORVANE_TRACE_IPC", "1");
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  // This process, not the debugged one, posts a stop on another line and an
  // error to the studio's queue, as the application would.
  Var forged;
  forged[u"DebugBreak"];
  Var& frame = forged[u"DebugCallStack"][0];
  frame[0].SetStringW(u"D0000000000000000000000000000002");
  frame[1].SetStringW(u"forged");
  frame[2].SetInt32(99);
  forged[u"DebugError"][u"Desc"].SetStringW(u"forged error");
  ASSERT_TRUE(IPCQueue::Post(forged, uint32_t(studio.pid), 0));
  // A system message after it, which the studio traces, shows that both
  // arrived.
  ASSERT_TRUE(IPCQueue::Post(Var(), uint32_t(studio.pid), IPCFlagSystem));
  ASSERT_TRUE(AwaitText("IPC system message from process " + std::to_string(getpid()) + ":")) << studio.output;
  Press(window, "F10");
  ASSERT_TRUE(AwaitOutput([](const std::string& out) { return Count(out, "DebugCallStack") >= 2; }))
      << studio.output;
  EXPECT_EQ(studio.output.find("forged"), std::string::npos) << studio.output;
  // Two stops were received (the first break and the step), not the forged
  // third; the application's output may come in batches of its own, so the
  // batches are not what is counted.
  EXPECT_EQ(Count(studio.output, ",DebugBreak]"), 2) << studio.output;
  EXPECT_EQ(Count(studio.output, "DebugError"), 0) << studio.output;
  EXPECT_TRUE(RectOf("grpAlertBar").empty());
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

TEST_F(DebugRun, ADeviceApplicationRunsOnTheDeviceItsOutputReachesTheStudioAndStopEndsIt) {
  std::string device = AttachDevice();
  std::string window;
  RunToTheBreakPoint(window);
  ASSERT_NE(studio.output.find("Session event 9: state 10 -> 11"), std::string::npos) << studio.output;
  // Built for the device's target, uploaded, started there by the launcher.
  EXPECT_TRUE(std::filesystem::exists(folder + "debug_WIN32_CE_steps.exe"));
  const std::string bin = device + "/Program Files/Kelvarn Software/Morvane/bin/";
  for (const std::string& file : {bin + "librapilaunch_ce.so", bin + "mrv-WIN32_CE-1_0_0_33.so",
                                  bin + "mrv-WIN32_CE-1_0_0_33.so.md5", device + "/Windows/Start Menu/DebugSteps.exe"})
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  std::string pid = uitest::XServer::Output("pgrep -f 'Start Menu/DebugSteps.exe' | head -1");
  ASSERT_FALSE(pid.empty()) << studio.output;
  int child = std::stoi(pid);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/cwd"),
            std::filesystem::canonical(device));
  // Its output in the Output panel's debug editor.
  if (uitest::XServer::Have("xclip")) {
    std::string output = EditorText("debugoutput", "top level runs");
    EXPECT_NE(output.find("top level runs"), std::string::npos) << output << studio.output;
  }
  // Stop ends it on the device and the session returns to Idle.
  ASSERT_TRUE(Click("\"Stop\""));
  ASSERT_TRUE(AwaitText(" -> 0")) << studio.output;
  uitest::Await([&] { return kill(child, 0) != 0; });
  EXPECT_NE(kill(child, 0), 0) << "still running on the device";
}

// The upload's progress shows on the bar as the share of the batch copied:
// the device's start-menu folder is a file here, so the upload fails at the
// program, the last file, and the bar keeps what was copied before it
// while the error is shown.
TEST_F(DebugRun, TheUploadToTheDeviceShowsTheShareCopiedOnTheProgressBar) {
  std::string device = AttachDevice();
  std::filesystem::create_directories(device + "/Windows");
  std::ofstream(device + "/Windows/Start Menu") << "not a folder";
  std::string window = StartStudio();
  ASSERT_FALSE(window.empty()) << studio.output;
  Press(window, "F5");
  ASSERT_TRUE(uitest::AwaitFocus(AwaitWindow("Morvane Error"))) << studio.output;
  // What the batch copied before the program, of all it would copy.
  const std::string bin = device + "/Program Files/Kelvarn Software/Morvane/bin/";
  uintmax_t copied = 0;
  for (const char* file : {"mrv-WIN32_CE-1_0_0_33.so", "mrv-WIN32_CE-1_0_0_33.so.md5", "librapilaunch_ce.so"})
    copied += std::filesystem::file_size(bin + file);
  uintmax_t total = copied + std::filesystem::file_size(folder + "debug_WIN32_CE_steps.exe");
  int percent = int(copied * 100 / total);
  ASSERT_GT(percent, 10);
  ASSERT_LT(percent, 90);
  // The bar's middle row: whole cells in one colour up to the share, none
  // of that colour beyond it (a busy bar's cells fade, an empty one has none).
  std::vector<int> bar = RectOf("pbarAppProgress");
  ASSERT_EQ(bar.size(), 4u);
  // The bar's last paint may reach the screen after the error box shows.
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  const int y = bar[1] + bar[3] / 2, left = bar[0] + 2, inner = bar[2] - 4;
  auto at = [&](int px) { return pixels[size_t(y) * size_t(width) + size_t(px)] & 0xFFFFFF; };
  uint32_t cell = 0;
  int filled = 0;
  auto measure = [&] {
    if (!x.Screenshot(&pixels, &width, &height) || bar[0] + bar[2] > width || y >= height)
      return false;
    cell = at(left + 4);
    filled = 0;
    for (int j = 0; 10 * j + 8 <= inner; ++j) {
      bool whole = true;
      for (int px = left + 10 * j; px < left + 10 * j + 8; ++px)
        whole = whole && at(px) == cell;
      if (!whole)
        break;
      filled = 10 * j + 8;
    }
    return std::abs(filled * 100.0 / inner - percent) <= 10.0;
  };
  uitest::Await(measure);
  ASSERT_LE(bar[0] + bar[2], width) << "the bar is on the screen";
  ASSERT_LT(y, height) << "the bar is on the screen";
  EXPECT_NEAR(filled * 100.0 / inner, percent, 10.0) << "bar " << bar[0] << "," << bar[1] << " " << bar[2] << "x"
                                                      << bar[3];
  for (int px = left + filled + 12; px < left + inner; ++px)
    ASSERT_NE(at(px), cell) << "beyond the share at " << px - left;
  // The error shown, the session is Idle and the bar gone.
  uitest::XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(AwaitText("Session event 10: state 4 -> 0")) << studio.output;
  EXPECT_TRUE(uitest::Await([&] { return RectOf("pbarAppProgress").empty(); }));
}

TEST_F(DebugRun, ABreakPointClearedWhilePausedGoesOutWithTheNextContinue) {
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

TEST_F(DebugRun, ABreakPointSetWhilePausedGoesOutWithTheNextContinueAndIsHit) {
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  // The caret is on the stop's line (12): three lines down is the error
  // test (15), where F9 sets a break point.
  Press(window, "Down");
  uitest::XServer::Run({"xdotool", "key", "Down", "Down"});
  uitest::XServer::Run({"xdotool", "key", "F9"});
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11", 2)) << studio.output;
  std::string resume = Batch(studio.output, ">>>>>>>>>>>>> Sending:", 1);
  EXPECT_NE(resume.find("[0,DebugContinue] : Array(0)"), std::string::npos) << resume;
  // The module's break points go out again, the new one with them.
  size_t set = resume.find("DebugBreakSet] : Array(2)");
  ASSERT_NE(set, std::string::npos) << resume;
  EXPECT_NE(resume.find("[1] : Int32 = '15'", set), std::string::npos) << resume;
  size_t stack = studio.output.rfind("DebugCallStack");
  EXPECT_NE(studio.output.find("[2,2] : Int32 = '15'", stack), std::string::npos) << studio.output.substr(stack, 600);
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

TEST_F(DebugRun, AnOlderRuntimeDebugsOverTheSessionServerOnTheLoopback) {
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
  uitest::Await([&] { return !DebuggedChild(); });
  EXPECT_EQ(DebuggedChild(), 0);
}

}  // namespace

// At the stop, the object in a local is opened in the Variables panel as a
// user opens it, by the box in front of its row: the studio asks the
// application for its properties, which show as rows under it.
TEST_F(DebugRun, AnObjectInTheVariablesPanelOpensByItsBox) {
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output");
  std::string window;
  ASSERT_GT(RunToTheBreakPoint(window), 0) << studio.output;
  ASSERT_TRUE(AwaitRect("grdData[data]")) << [&] {
    std::ifstream file(rects);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }();
  std::vector<int> row = RectOf("grdData[data]");
  std::vector<int> grid = RectOf("grdData");
  ASSERT_EQ(row.size(), 4u);
  // The box sits in the first column's indentation, 6 to 15 px in.
  uitest::XServer::Run({"xdotool", "mousemove", std::to_string(grid[0] + 11), std::to_string(row[1] + row[3] / 2),
                        "click", "1"});
  ASSERT_TRUE(AwaitText("DebugPropertyRequest", 2)) << studio.output;
  EXPECT_TRUE(AwaitRect("grdData[nested]")) << [&] {
    std::ifstream file(rects);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }();
  Press(window, "F5");
  ASSERT_TRUE(AwaitText("done 10")) << studio.output;
}

// Stopped in a form's event handler and in a button's click handler reached
// by a click on the running form, the Variables panel shows the handler's
// arguments and locals, as it does in a module function.
TEST_F(DebugRun, TheVariablesPanelShowsTheLocalsOfTheFormsAndTheButtonsHandlers) {
  std::ifstream in(MORVANE_ROOT_DIR "/tests/debug/apps/handlers.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  xml.replace(xml.find("Target=\"WIN32\""), 14, "Target=\"WIN32\" runtimeVersion=\"1.0.0.33\"");
  std::ofstream(app) << xml;
  // 'dout.printLine(opened ...' in onAfterOpen, 'dout.printLine("clicked" ...' in the button's onClicked.
  Preset("BP/D0000000000000000000000000000013/19", "1");
  Preset("BP/D0000000000000000000000000000015/4", "1");
  Preset("Mode/Debug/app-ScriptModule/", "Toolbar|Toolbox|Project|Callstack|Variables|Output");
  std::string window = StartStudio("DebugHandlers");
  ASSERT_FALSE(window.empty()) << studio.output;
  Press(window, "F5");
  auto dump = [&] {
    std::ifstream file(rects);
    return std::string(std::istreambuf_iterator<char>(file), {}) + studio.output;
  };
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11")) << studio.output;
  EXPECT_TRUE(AwaitRect("grdData[opened]")) << dump();
  Press(window, "F5");
  // The running form, clicked in its middle (its button covers it).
  std::string form = AwaitWindow("Handlers");
  ASSERT_FALSE(form.empty()) << studio.output;
  std::string geometry = uitest::XServer::Output("xdotool getwindowgeometry --shell " + form);
  std::smatch m;
  int values[4] = {};
  const char* keys[4] = {"X", "Y", "WIDTH", "HEIGHT"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex(std::string("(^|\\n)") + keys[i] + "=(-?[0-9]+)"))) << geometry;
    values[i] = std::stoi(m[2]);
  }
  // Over the studio's window, as a user brings it up.
  uitest::XServer::Run({"xdotool", "windowraise", form});
  uitest::XServer::Run({"xdotool", "mousemove", std::to_string(values[0] + values[2] / 2),
                        std::to_string(values[1] + values[3] / 2)});
  uitest::XServer::Run({"xdotool", "click", "1"});
  ASSERT_TRUE(AwaitText("Session event 9: state 10 -> 11", 2)) << studio.output;
  for (const char* row : {"grdData[ByUser]", "grdData[clicks]", "grdData[result]"})
    EXPECT_TRUE(AwaitRect(row)) << row << "\n" << dump();
  Press(window, "F5");
  EXPECT_TRUE(AwaitText("clicked 3 10")) << studio.output;
}
