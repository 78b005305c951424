// Every shipped sample and every template of a new application as a user
// meets them in the studio program, under a private X server: the sample's
// folder opened (a template made from its Get Started link and saved where
// the studio offers), F5, the run seen as the application shows itself (its
// first form, the device simulator's window, its lines in the Output
// panel's Debug tab), ended as a user ends it (the form's close box, the
// tray icon's menu, the application's own end, the studio's Stop), and the
// studio back in design. The package of every sample runs without the
// studio in SampleFilesTest.cpp; this pass proves the studio's own path from
// an opened application to its run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "StudioSession.h"

namespace {

namespace fs = std::filesystem;
using studiotest::ReadAll;

// How the run shows itself.
enum class Shows {
  Window,  // a window of that name (a form, the device simulator's frame)
  Output,  // that text among its lines in the Output panel's Debug tab
  Error,   // the run stops at the script's error: the studio's alert bar
};
// How the run ends.
enum class Ends {
  CloseBox,  // the user clicks the close box of the window seen
  TrayMenu,  // the user opens the tray icon's menu (a right click)
  Itself,    // the application ends on its own with the code given
  Stop,      // the user clicks the studio's Stop
  Answer,    // the window seen is the application's message box: the user
             // answers it, and the application ends on its own with the code
};
// A peer the run talks to, started before F5.
enum class Peer { None, TrayManager, SoapService };

struct SampleRun {
  const char* name;    // examples/<name>/<name>.xml, or a template's name
  const char* link;    // the Get Started link that makes the template; null for a sample
  Shows shows;
  const char* seen;    // the window name pattern, or the output text
  Ends ends;
  int code;            // the exit code (Ends::Itself)
  Peer peer;
  const char* scan;    // the device skin's scan button: "x,y" in the skin; null when none is pressed
  const char* args;    // the user's arguments for the run (the application's debug command line), or null:
                       // a sample's kept for it beforehand, a template's typed into its Application Options
  const char* skip;    // why the run cannot be walked yet, or null
};

// A row is named by its sample or template in test listings.
void PrintTo(const SampleRun& run, std::ostream* out) { *out << run.name; }

// One row per shipped sample and per template (the walk below checks that
// none is missing).
const SampleRun kRuns[] = {
    // Forms that end when their main form closes.
    {"controls", nullptr, Shows::Window, "^Contact", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    {"orders", nullptr, Shows::Window, "^Orders", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    {"retitle", nullptr, Shows::Window, "^Before$", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    {"scriptpad", nullptr, Shows::Window, "^Scriptpad", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    {"swatches", nullptr, Shows::Window, "^Swatches$", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    {"visits", nullptr, Shows::Window, "^Visits", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    // A form that lives on beside its tray icon; the icon's menu ends it.
    {"panes", nullptr, Shows::Window, "^Panes$", Ends::TrayMenu, 0, Peer::TrayManager, nullptr, nullptr, nullptr},
    // The device application in the simulator, its skin's scan button
    // pressed; the simulator's frame closed.
    {"handheld", nullptr, Shows::Window, "^Morvane PDA Simulator - Handheld$", Ends::CloseBox, 0, Peer::None,
     "65,200", nullptr, nullptr},
    // Console applications: their lines in the Output panel, their end.
    {"checkout", nullptr, Shows::Output, "Scanner unavailable", Ends::Stop, 0, Peer::None, nullptr, nullptr, nullptr},
    {"debugdemo", nullptr, Shows::Output, "total 27.75", Ends::Itself, 0, Peer::None, nullptr, "out=total.txt", nullptr},
    // A console application run from the studio meets the end of its
    // input at once; orderdb, which ends on its "list" line only, is stopped.
    {"orderbook", nullptr, Shows::Output, "", Ends::Itself, 0, Peer::None, nullptr, nullptr, nullptr},
    {"orderdb", nullptr, Shows::Output, "", Ends::Stop, 0, Peer::None, nullptr, nullptr, nullptr},
    {"pictures", nullptr, Shows::Output, "imgLogo bmp 20x10", Ends::Itself, 0, Peer::None, nullptr, nullptr, nullptr},
    {"scriptlab", nullptr, Shows::Output, "sum 5", Ends::Itself, 0, Peer::None, nullptr, nullptr, nullptr},
    {"soapcalc", nullptr, Shows::Output, "soapcalc: all answers right", Ends::Itself, 0, Peer::SoapService, nullptr, nullptr, nullptr},
    // Unfinished until its client is made with the SOAP Client Wizard: the
    // run stops at the error of the missing client.
    {"soapwizard", nullptr, Shows::Error, "", Ends::Stop, 0, Peer::None, nullptr, nullptr, nullptr},
    {"sysinfo", nullptr, Shows::Output, "sysname Linux", Ends::Itself, 0, Peer::None, nullptr, nullptr, nullptr},
    {"tally", nullptr, Shows::Output, "count 0 total 0", Ends::Itself, 0, Peer::None, nullptr, nullptr, nullptr},
    {"treewalk", nullptr, Shows::Output, "usage: treewalk dir=<folder> report=<file>", Ends::Itself, 2, Peer::None,
     nullptr, nullptr, nullptr},
    // Server-like: runs until the studio stops it.
    {"jobrunner", nullptr, Shows::Output, "job runner ready", Ends::Stop, 0, Peer::None, nullptr, nullptr, nullptr},
    // The templates.
    {"desktop", "pbNewDesktopApp", Shows::Window, "^Application$", Ends::CloseBox, 0, Peer::None, nullptr, nullptr, nullptr},
    {"console", "pbNewConsoleApp", Shows::Output, "Application has started!", Ends::Itself, 0, Peer::None, nullptr, nullptr, nullptr},
    {"device", "pbNewPDAApp", Shows::Window, "^Morvane PDA Simulator - app1$", Ends::CloseBox, 0, Peer::None,
     nullptr, nullptr, nullptr},
    // A service started from the studio has no service manager: it says so
    // in its own box and ends before its debugger link comes up. Run as a
    // console application (the user's debug command line), it runs until
    // stopped.
    {"service", "pbNewService", Shows::Window, "^app1 Error$", Ends::Answer, 0, Peer::None, nullptr, nullptr, nullptr},
    {"service_console", "pbNewService", Shows::Output, "", Ends::Stop, 0, Peer::None, nullptr, "_runmode=console",
     nullptr},
};

class SampleStudioRun : public studiotest::UserSession, public testing::WithParamInterface<SampleRun> {
protected:
  SampleStudioRun() : UserSession("samplerun") {}
  static std::string N(int v) { return std::to_string(v); }
  // The caption a window name pattern "^...$" stands for.
  static std::string Caption(const std::string& pattern) { return pattern.substr(1, pattern.size() - 2); }
  void Key(const std::string& key) { Xdo({"key", "--clearmodifiers", key}); }
  // Clicks the element near its left edge, where a link's text starts.
  [[nodiscard]] bool ClickLink(const std::string& form, const std::string& name) {
    Rect r = Await(form, name);
    if (r.Empty())
      return false;
    Xdo({"mousemove", N(r.x + 10), N(r.y + r.height / 2)});
    Xdo({"click", "1"});
    return true;
  }
  // The window's width (0 when xdotool does not know it).
  static int Width(const std::string& window) {
    const std::string geometry = XServer::Output("xdotool getwindowgeometry --shell " + window);
    const size_t at = geometry.find("WIDTH=");
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + 6));
  }
  // The close box of a window that draws its own caption bar (no window
  // manager here), at the bar's right end.
  void CloseBox(const std::string& window) {
    Xdo({"mousemove", "--window", window, N(Width(window) - 12), "10"});
    Xdo({"click", "1"});
  }

  // A template made as a user makes it: its Get Started link, the device
  // dialog's choice taken as it stands, No to the database question.
  void MakeFromTemplate(const SampleRun& run) {
    studio = SpawnStudio({MORVANE_STUDIO});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitWindow("^Morvane Studio"));
    ASSERT_TRUE(ClickLink("frmMain", run.link)) << ReadAll(rects);
    if (std::string(run.link) == "pbNewPDAApp") {
      ASSERT_TRUE(Click("frmDevice", "pbOK")) << ReadAll(rects);
    }
    ASSERT_TRUE(AwaitWindow("^Morvane Question$")) << studio.output;
    ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Question$")));
    Key("Tab");  // No
    Key("Return");
    ASSERT_TRUE(AwaitWindow("^Morvane Question$", false));
    if (run.args)
      SetDebugCommandLine(run.args);
  }
  // The user's arguments typed into the Application Options dialog's debug
  // command line; its OK saves the new application where the studio offers.
  void SetDebugCommandLine(const std::string& args) {
    // The application's row (its text, past the +/- box) shows its page.
    Rect row = Await("frmMain", "tvDoc[app1*]");
    ASSERT_FALSE(row.Empty()) << ReadAll(rects);
    Xdo({"mousemove", N(row.x + 20), N(row.y + row.height / 2)});
    Xdo({"click", "1"});
    ASSERT_TRUE(ClickLink("frmMain", "pbSettings")) << ReadAll(rects);
    ASSERT_TRUE(AwaitWindow("^Application Options$"));
    // The dialog's third tab, on the group's tab row.
    Rect group = Await("frmAppOptions", "grpAppOptions");
    ASSERT_FALSE(group.Empty()) << ReadAll(rects);
    Xdo({"mousemove", N(group.x + 165), N(group.y + 9)});
    Xdo({"click", "1"});
    ASSERT_TRUE(ClickLink("frmAppOptions", "efDebCmdLine")) << ReadAll(rects);
    std::u32string chars(args.begin(), args.end());
    ASSERT_TRUE(XServer::PutOnKeyboard(chars));
    Key("ctrl+a");
    Xdo({"type", "--delay", "30", args});
    ASSERT_TRUE(ClickLink("frmAppOptions", "pbOk")) << ReadAll(rects);
    ASSERT_TRUE(AwaitWindow("^Save Application File$")) << studio.output;
    ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Save Application File$")));
    Key("Return");
    ASSERT_TRUE(AwaitWindow("^Save Application File$", false));
    ASSERT_TRUE(AwaitWindow("^Application Options$", false));
  }
  // The peer the run talks to.
  void StartPeer(const SampleRun& run) {
    if (run.peer == Peer::TrayManager) {
      other = debugtest::Spawn({"/usr/bin/python3", MORVANE_ROOT_DIR "/tests/ui/tray_manager.py"});
      ASSERT_GT(other.pid, 0);
      ASSERT_FALSE(AwaitPeer("ready").empty()) << other.output;
    } else if (run.peer == Peer::SoapService) {
      other = debugtest::Spawn({"/usr/bin/python3", MORVANE_ROOT_DIR "/examples/soapcalc/service.py", "47810"});
      ASSERT_GT(other.pid, 0);
      ASSERT_FALSE(AwaitPeer("ready").empty()) << other.output;
    }
  }
  // Waits (generously) for a line of the peer's; the line, or "".
  std::string AwaitPeer(const std::string& start) {
    std::string line;
    uitest::Await([&] {
      debugtest::Collect(other);
      for (size_t at = other.output.find(start); at != std::string::npos; at = other.output.find(start, at + 1))
        if (at == 0 || other.output[at - 1] == '\n') {
          line = other.output.substr(at, other.output.find('\n', at) - at);
          return true;
        }
      return false;
    }, 60);
    return line;
  }
  // The Output panel's Debug tab, shown as a user shows it when it is not
  // (its button on the panel bar, then the tab); its text as another
  // program reads it from the clipboard, once it holds the text (the last
  // reading when it never does).
  std::string DebugOutput(const std::string& expected) {
    // (The layout may be changing still, the run's or design's: each click
    // is made on what shows, and made again when it came to nothing.)
    bool shown = uitest::Await([&] {
      if (!Line("frmMain", "debugoutput").Empty())
        return true;
      if (!Line("frmMain", "grptDebug").Empty()) {
        if (Click("frmMain", "grptDebug"))
          return !Await("frmMain", "debugoutput", 5).Empty();
        return false;
      }
      if (Click("frmMain", "\"Displays the output panel.\""))
        Await("frmMain", "grptDebug", 5);
      return false;
    }, 90);
    if (!shown)
      return (KeepScreen(std::string("samplerun-output-") + GetParam().name), "(no Debug tab)");
    // (Design's layout may replace the run's just now: shown again then.)
    if (!Click("frmMain", "debugoutput") || Await("frmMain", "debugoutput", 5).Empty())
      return ++m_outputTries < 3 ? DebugOutput(expected)
                                 : (KeepScreen(std::string("samplerun-output-") + GetParam().name), "(no debug output)");
    std::string text;
    uitest::Await([&] {
      Key("ctrl+a");
      Key("ctrl+c");
      text = XServer::Output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
      return text.find(expected) != std::string::npos;
    }, 60);
    if (text.find(expected) == std::string::npos)
      KeepScreen(std::string("samplerun-output-") + GetParam().name);
    return text;
  }

  // The application's box: on screen over every other window (no window
  // manager raises it), saying what the application said, answered with
  // its OK button.
  void AnswerBox(const std::string& box) {
    EXPECT_TRUE(AwaitOutput("message box: " + Caption(GetParam().seen) + ": There was an error attempting to start your application as service.\n"))
        << studio.output;
    EXPECT_TRUE(uitest::Await([&] { return OnTop(box); }, 60)) << studio.output;
    KeepScreen(std::string("samplerun-box-") + GetParam().name);
    const int width = Width(box);
    const std::string geometry = XServer::Output("xdotool getwindowgeometry --shell " + box);
    const size_t at = geometry.find("HEIGHT=");
    ASSERT_NE(at, std::string::npos) << geometry;
    const int height = std::stoi(geometry.substr(at + 7));
    // The one button, centred at the box's foot.
    Xdo({"mousemove", "--window", box, N(width / 2), N(height - 25)});
    Xdo({"click", "1"});
  }
  // The window shows whole on the screen: the screen's pixels where it is
  // are its own.
  bool OnTop(const std::string& window) {
    std::vector<uint32_t> own, screen;
    int32_t width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    if (!XServer::WindowShot(window, &own, &width, &height) || !x.Screenshot(&screen, &screenWidth, &screenHeight))
      return false;
    const std::string geometry = XServer::Output("xdotool getwindowgeometry --shell " + window);
    const size_t xAt = geometry.find("X="), yAt = geometry.find("Y=");
    if (xAt == std::string::npos || yAt == std::string::npos || width <= 0 || height <= 0)
      return false;
    const int left = std::stoi(geometry.substr(xAt + 2)), top = std::stoi(geometry.substr(yAt + 2));
    if (left < 0 || top < 0 || left + width > screenWidth || top + height > screenHeight)
      return false;
    for (int32_t row = 0; row < height; ++row)
      for (int32_t column = 0; column < width; ++column)
        if ((own[size_t(row) * size_t(width) + size_t(column)] & 0xFFFFFF) !=
            (screen[size_t(top + row) * size_t(screenWidth) + size_t(left + column)] & 0xFFFFFF))
          return false;
    return true;
  }

private:
  int m_outputTries = 0;
};

TEST_P(SampleStudioRun, F5RunsItAsAUserMeetsItAndItsEndBringsBackDesign) {
  const SampleRun& run = GetParam();
  if (run.skip)
    GTEST_SKIP() << run.name << " " << run.skip;
  StartX();
  if (IsSkipped())
    return;
  if ((run.shows == Shows::Output || run.ends == Ends::Answer) && !XServer::Have("xclip"))
    GTEST_SKIP() << "no xclip";
  // F5 builds with the runtime and loaders of the build.
  env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  if (run.link) {
    expectedBoxes = {"Morvane Question"};
    if (run.ends == Ends::Answer)
      expectedBoxes.push_back(Caption(run.seen));
    MakeFromTemplate(run);
    if (HasFatalFailure())
      return;
  } else {
    // The sample's folder as installed, its document opened from there.
    const std::string folder = root + "/" + run.name;
    fs::copy(std::string(MORVANE_ROOT_DIR "/examples/") + run.name, folder, fs::copy_options::recursive);
    document = folder + "/" + run.name + ".xml";
    if (run.args) {
      // The user's arguments, kept for the application by its GUID.
      std::smatch guid;
      const std::string text = ReadAll(document);
      ASSERT_TRUE(std::regex_search(text, guid, std::regex("<app-Application [^>]* GUID=\"([0-9A-Fa-f]{32})\"")));
      home.Preset("DebCmdLine/" + guid.str(1), run.args);
    }
    studio = SpawnStudio({MORVANE_STUDIO, document});
    ASSERT_GT(studio.pid, 0);
  }
  const std::string main = VisibleWindowId("^Morvane Studio - ");
  ASSERT_FALSE(main.empty()) << studio.output;
  ASSERT_FALSE(Await("frmMain", "\"Go (F5)\"").Empty()) << ReadAll(rects);
  StartPeer(run);
  if (HasFatalFailure())
    return;

  Xdo({"windowfocus", "--sync", main});
  Key("F5");
  if (run.link && !run.args) {
    // A new application is saved first, where the studio offers.
    ASSERT_TRUE(AwaitWindow("^Save Application File$")) << studio.output;
    ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Save Application File$")));
    Key("Return");
    ASSERT_TRUE(AwaitWindow("^Save Application File$", false));
  }

  std::string window;
  if (run.shows == Shows::Window) {
    window = VisibleWindowId(run.seen);
    ASSERT_FALSE(window.empty()) << (KeepScreen(std::string("samplerun-") + run.name), studio.output);
  }
  if (run.scan) {
    // The skin's scan button (the frame's client holds the emulator: a
    // 1-pixel frame, a 20-pixel caption and a 15-pixel title strip with its
    // line above the skin), pressed once the form shows on the skin's
    // screen (its first line of text): the scanner's window asks for a
    // code, the form hears it.
    const std::string scan = run.scan;
    const int x = std::stoi(scan), y = std::stoi(scan.substr(scan.find(',') + 1));
    // The studio's run layout comes up behind the simulator's window: the
    // screen shows the form's first line of text on the skin's screen.
    EXPECT_TRUE(AwaitOutput(" -> 10\r\n")) << studio.output;
    EXPECT_TRUE(uitest::Await([&] {
      std::vector<uint32_t> pixels;
      int32_t width = 0, height = 0;
      const uitest::Rect place = uitest::WindowPlace(window);
      if (!this->x.Screenshot(&pixels, &width, &height) || place.Empty())
        return false;
      for (int32_t row = place.y + 35 + 34; row < std::min(height, place.y + 35 + 50); ++row)
        for (int32_t column = place.x + 1 + 24; column < std::min(width, place.x + 1 + 136); ++column)
          if ((pixels[size_t(row) * size_t(width) + size_t(column)] & 0xC0C0C0) == 0)
            return true;
      return false;
    }, 90)) << (KeepScreen(std::string("samplerun-") + run.name), studio.output);
    KeepScreen(std::string("samplerun-") + run.name);
    // (Pressed again when no scanner came, as a user does: the form takes
    // scans once it has opened through.)
    ASSERT_TRUE(uitest::Await([&] {
      Xdo({"mousemove", "--window", window, N(1 + x + 15), N(20 + 15 + y + 7)});
      Xdo({"click", "1"});
      return uitest::Await([] {
        return !XServer::Output("timeout 20 xdotool search --onlyvisible --name '^Morvane Scanner Emulator$'").empty();
      }, 5);
    }, 90)) << (KeepScreen(std::string("samplerun-scan-") + run.name), studio.output);
    Xdo({"type", "12345"});
    Key("Return");
    ASSERT_TRUE(AwaitWindow("^Morvane Scanner Emulator$", false));
  }
  if (run.peer == Peer::TrayManager) {
    // The icon in the tray; a click hides the form and one more shows it.
    const std::string docked = AwaitPeer("docked");
    ASSERT_FALSE(docked.empty()) << other.output;
    std::istringstream words(docked.substr(7));
    std::string icon, x, y;
    words >> icon >> x >> y;
    Xdo({"mousemove", x, y});
    Xdo({"click", "1"});
    EXPECT_TRUE(AwaitWindow(run.seen, false)) << studio.output;
    Xdo({"mousemove", x, y});
    Xdo({"click", "1"});
    EXPECT_TRUE(AwaitWindow(run.seen)) << studio.output;
    Xdo({"mousemove", x, y});
    Xdo({"click", "3"});
  }
  if (run.shows == Shows::Error) {
    // Stopped where the error was thrown; the alert bar says so.
    EXPECT_TRUE(AwaitOutput("Session event 9: state 10 -> 11")) << studio.output;
    EXPECT_FALSE(Await("frmMain", "txtError").Empty()) << ReadAll(rects);
  }
  if (run.shows == Shows::Output && !*run.seen) {
    // Nothing to say: running is all it shows.
    EXPECT_TRUE(AwaitOutput(" -> 10\r\n")) << studio.output;
  }
  // What the application wrote stays in the Output panel after the run.
  const std::string said = run.scan                     ? "scan 12345"
                           : run.shows == Shows::Output ? run.seen
                           : run.ends == Ends::Answer   ? "Application ended with code " + N(run.code)
                                                        : "";
  if (!said.empty() && run.ends == Ends::Stop) {
    std::string text = DebugOutput(said);
    EXPECT_NE(text.find(said), std::string::npos) << text << studio.output;
  }

  switch (run.ends) {
    case Ends::CloseBox:
      // (Once the studio's run layout has come up behind the window.)
      EXPECT_TRUE(AwaitOutput(" -> 10\r\n")) << studio.output;
      CloseBox(window);
      break;
    case Ends::TrayMenu:
    case Ends::Itself:
      break;
    case Ends::Stop:
      ASSERT_TRUE(Click("frmMain", "\"Stop\"")) << ReadAll(rects);
      break;
    case Ends::Answer:
      AnswerBox(window);
      if (HasFatalFailure())
        return;
      break;
  }
  if (run.shows == Shows::Window)
    EXPECT_TRUE(AwaitWindow(run.seen, false)) << studio.output;
  EXPECT_TRUE(AwaitOutput(" -> 0\r\n")) << studio.output;
  if (run.ends == Ends::Itself || run.ends == Ends::Answer)
    EXPECT_TRUE(AwaitOutput("Application ended with code " + N(run.code) + "\r\n")) << studio.output;
  if (!said.empty() && run.ends != Ends::Stop) {
    std::string text = DebugOutput(said);
    EXPECT_NE(text.find(said), std::string::npos) << text << studio.output;
  }
  EXPECT_FALSE(UnexpectedBox());
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleStudioRun, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<SampleRun>& info) { return std::string(info.param.name); });

// Every shipped sample and every template has its row above: a sample added
// later is walked too.
TEST(SampleStudioRunTable, EverySampleAndTemplateHasARow) {
  auto has = [](const std::string& name) {
    for (const SampleRun& run : kRuns)
      if (name == run.name)
        return true;
    return false;
  };
  for (const auto& entry : fs::directory_iterator(MORVANE_ROOT_DIR "/examples")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && fs::exists(entry.path() / (name + ".xml")))
      EXPECT_TRUE(has(name)) << name << " has no row";
  }
  // The Get Started page's links that make a new application.
  const std::string page = ReadAll(MORVANE_ROOT_DIR "/studio/resources/studio.xml");
  const std::regex link("<ui-StaticText Name=\"(pbNew[A-Za-z]*)\"[^>]*Link=\"1\"");
  int links = 0;
  for (std::sregex_iterator at(page.begin(), page.end(), link), end; at != end; ++at, ++links) {
    bool found = false;
    for (const SampleRun& run : kRuns)
      found = found || (run.link && (*at)[1] == run.link);
    EXPECT_TRUE(found) << (*at)[1] << " has no row";
  }
  EXPECT_GT(links, 0) << "no new-application link on the Get Started page";
}

}  // namespace
