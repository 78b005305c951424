// The run and debug session's state machine over a host that records what
// each step asks of it: every (state, event) pair the session lists, pairs it
// ignores, and the runs of steps with their "NodeStateChanged".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "studio/run/AP_AppNode_Session.h"

namespace {

// What the host will answer when a step asks it something. The defaults describe a desktop run in
// which everything succeeds, so a row names just the answer it changes, as in {.saveOk = false}.
// Designated initializers must follow the declaration order, so moving a field can break rows that
// set two of them.
struct Answers {
  uint32_t flags = 0;
  // With a link already up, Go in Idle moves straight to Running and asks for neither a save nor a
  // build.
  bool hasLink = false;
  bool saveOk = true;
  // A text here turns the BuildFinished event into a failure: u"no module" takes Compiling to
  // Failed, where the default takes it to Compiled.
  const char16_t* buildError = u"";
  bool startOk = true;
  bool appError = false;
  // Three answers matter to the connecting step: DeviceConnected moves on to Uploading,
  // DeviceConnectWaiting stays until a DeviceConnected event arrives, and DeviceConnectFailed ends
  // in Failed.
  int32_t connect = DeviceConnected;
  // True means that the upload has begun, not that it is done. The session stays in Uploading
  // until the UploadFinished event.
  bool uploadOk = true;
};

// Overrides that do something append a word to actions, in call order. Plain getters and setters,
// such as HasDebugLink, BuildErrorText and SetSessionFlags, leave no word, so the expected lists
// don't depend on how often a step reads its host.
class RecordingHost : public SessionHost {
public:
  // The answers are copied because the tests pass braced temporaries, which are gone once the
  // constructor returns.
  explicit RecordingHost(const Answers& answers) : a(answers), flags(answers.flags) {}
  Answers a;
  // The live flags, apart from a.flags: steps change these through SetSessionFlags, and the tests
  // read them afterwards to see which bits were set or dropped.
  uint32_t flags;
  // Written by the session through SetErrorText or by a failing StartApplication, and read back
  // through GetErrorText. A text set by one step thus reaches the error box shown by a later step
  // of the same host.
  String error;
  std::vector<std::string> actions;

  // The last state handed to StoreState, or -1 while there has been none.
  int32_t stored = -1;

  void Did(const std::string& action) { actions.push_back(action); }
  void StoreState(int32_t state) override { stored = state; }
  uint32_t SessionFlags() override { return flags; }
  void SetSessionFlags(uint32_t value) override { flags = value; }
  bool HasApplicationError() override { return a.appError; }
  void SetErrorText(const String& text) override { error = text; }
  const String& GetErrorText() override { return error; }
  void SwitchSessionPanelMode() override { Did("mode"); }
  void RefreshSelectedScriptMarkers() override { Did("markers"); }
  bool HasDebugLink() override { return a.hasLink; }
  // The word is recorded before the answer is given, so a refused save still shows up as "save".
  // No error text is set here; the one a test finds after a refusal comes from the session.
  bool SaveIfChanged() override {
    Did("save");
    return a.saveOk;
  }
  void StartBuild() override { Did("build"); }
  String BuildErrorText() override { return a.buildError; }
  // Unlike a refused save, a failed start leaves its own text in error, so here the reason comes
  // from the host.
  bool StartApplication() override {
    Did("start");
    if (!a.startOk)
      error = u"cannot start";
    return a.startOk;
  }
  int32_t ConnectDevice() override {
    Did("connect");
    return a.connect;
  }
  bool StartUpload() override {
    Did("upload");
    return a.uploadOk;
  }
  void StopUpload() override { Did("stop upload"); }
  void StartDebugSession() override { Did("debug"); }
  void SendAbort() override { Did("abort"); }
  // The time limit is part of the recorded word, so the rows pin it too: a step in Stopping with
  // no flags gives "disconnect 1000", and a second Stop gives "stop 2000".
  void DisconnectLink(uint32_t ms) override { Did("disconnect " + std::to_string(ms)); }
  void StopProcess(uint32_t ms) override { Did("stop " + std::to_string(ms)); }
  void CleanUpSession() override { Did("cleanup"); }
  void ContinueApplication() override { Did("continue"); }
  void BringStudioToFront() override { Did("front"); }
  // The characters belong to the temporary that ToUtf8 returns, which lives until the end of the
  // full expression. They must be copied into a std::string within it, as here, and not kept as a
  // pointer.
  void ShowErrorBox(const String& text) override { Did("box " + std::string(text.ToUtf8().GetChars())); }
  void ShowEndedBeforeLink() override { Did("ended"); }
  // The icon is recorded as a trailing " !". With no error text set, a failure in Failed therefore
  // reads "progress  !", with two spaces.
  void SetProgress(const String& text, bool icon) override {
    Did("progress " + std::string(text.ToUtf8().GetChars()) + (icon ? " !" : ""));
  }
  void ClearProgress() override { Did("clear"); }
  void ShowBusy() override { Did("busy"); }
  void HideProgressBar() override { Did("nobar"); }
  void RefreshPause() override { Did("pause"); }
  void RefreshResume() override { Did("resume"); }
  void RefreshNode() override { Did("refresh"); }
  void FireStateChanged() override { Did("NodeStateChanged"); }
};

// An empty list gives an empty string, which is how a row says that nothing was asked of the host.
// Some texts contain commas themselves, so the result is fit for comparing as a whole, not for
// splitting again.
std::string Join(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list)
    text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Short names for the session's flag bits, to keep the rows below readable. They combine with |,
// as in D | L for a launched run on a device.
constexpr uint32_t L = kSessionLaunched, I = kSessionIpcLink, D = kSessionDeviceTarget;
// A std::string rather than a literal, so that "progress " + kInit concatenates in the rows.
const std::string kInit = "Initializing device... (make sure your device is attached and ActiveSync is running)";

// Pins single transitions. An ignored pair is a row whose next state equals its state and whose
// action list is empty, such as Paused with BreakReceived.
TEST(SessionMachine, EachPairTakesItsStep) {
  struct Row {
    int32_t state, event;
    Answers answers;
    int32_t next;
    std::string actions;
  } rows[] = {
      {SessionIdle, SessionEventStep, {}, SessionIdle, "mode, markers"},
      {SessionIdle, SessionEventGo, {.hasLink = true}, SessionRunning, ""},
      {SessionIdle, SessionEventGo, {}, SessionCompiling, "save"},
      {SessionIdle, SessionEventGo, {.saveOk = false}, SessionFailed, "save"},
      {SessionIdle, SessionEventAttach, {}, SessionAttaching, ""},
      {SessionIdle, SessionEventStop, {}, SessionIdle, ""},
      {SessionIdle, SessionEventBreakReceived, {}, SessionIdle, ""},
      {SessionCompiling, SessionEventStep, {}, SessionCompiling, "build"},
      {SessionCompiling, SessionEventBuildFinished, {}, SessionCompiled, ""},
      {SessionCompiling, SessionEventBuildFinished, {.buildError = u"no module"}, SessionFailed, ""},
      {SessionCompiling, SessionEventStop, {}, SessionCompiling, ""},
      {SessionCompiled, SessionEventStep, {}, SessionStarting, ""},
      // A device run: connect, upload, then start as on the desktop.
      {SessionCompiled, SessionEventStep, {.flags = D}, SessionConnectingDevice, ""},
      {SessionConnectingDevice, SessionEventStep, {}, SessionUploading, "progress " + kInit + ", busy, connect"},
      {SessionConnectingDevice, SessionEventStep, {.connect = DeviceConnectWaiting}, SessionConnectingDevice,
       "progress " + kInit + ", busy, connect"},
      {SessionConnectingDevice, SessionEventStep, {.connect = DeviceConnectFailed}, SessionFailed,
       "progress " + kInit + ", busy, connect"},
      {SessionConnectingDevice, SessionEventDeviceConnected, {}, SessionUploading, ""},
      {SessionConnectingDevice, SessionEventStop, {}, SessionIdle, "cleanup"},
      {SessionConnectingDevice, SessionEventFailure, {}, SessionFailed, ""},
      {SessionConnectingDevice, SessionEventUploadFinished, {}, SessionConnectingDevice, ""},
      {SessionUploading, SessionEventStep, {}, SessionUploading, "upload"},
      {SessionUploading, SessionEventStep, {.uploadOk = false}, SessionFailed, "upload"},
      {SessionUploading, SessionEventUploadFinished, {}, SessionStarting, ""},
      {SessionUploading, SessionEventStop, {}, SessionCleaningUp, "stop upload"},
      {SessionUploading, SessionEventFailure, {}, SessionFailed, ""},
      {SessionUploading, SessionEventDeviceConnected, {}, SessionUploading, ""},
      {SessionStarting, SessionEventStep, {}, SessionStarting, "start, busy"},
      {SessionStarting, SessionEventStep, {.startOk = false}, SessionFailed, "start"},
      {SessionStarting, SessionEventStop, {}, SessionCleaningUp, ""},
      {SessionStarting, SessionEventAttach, {}, SessionAttaching, ""},
      // An application that ends before its link comes up ends the session:
      // on the desktop with its end shown in the Output panel, on a device
      // with the link's failure in the error box.
      {SessionStarting, SessionEventProcessEnded, {}, SessionCleaningUp, "ended"},
      {SessionStarting, SessionEventProcessEnded, {.flags = L}, SessionCleaningUp, "ended"},
      {SessionStarting, SessionEventProcessEnded, {.flags = D | L}, SessionFailed, ""},
      {SessionStarting, SessionEventFailure, {}, SessionFailed, ""},
      {SessionAttaching, SessionEventStep, {}, SessionRunning, "mode, debug"},
      {SessionAttaching, SessionEventFailure, {}, SessionFailed, ""},
      {SessionAttaching, SessionEventStop, {}, SessionAttaching, ""},
      {SessionStopping, SessionEventStep, {.flags = L}, SessionStopping, "abort, progress Stopping application..., busy"},
      {SessionStopping, SessionEventStep, {}, SessionStopping, "disconnect 1000, progress Stopping application..., busy"},
      {SessionStopping, SessionEventStep, {.flags = I}, SessionStopping, "progress Stopping application..., busy"},
      {SessionStopping, SessionEventStop, {}, SessionCleaningUp, "stop 2000"},
      {SessionStopping, SessionEventDisconnected, {}, SessionWaitingForStop, ""},
      {SessionStopping, SessionEventProcessEnded, {}, SessionCleaningUp, ""},
      {SessionWaitingForStop, SessionEventStep, {.flags = L}, SessionWaitingForStop, "progress Waiting for application to stop..."},
      {SessionWaitingForStop, SessionEventStep, {}, SessionCleaningUp, ""},
      {SessionWaitingForStop, SessionEventProcessEnded, {}, SessionCleaningUp, ""},
      {SessionWaitingForStop, SessionEventStop, {}, SessionWaitingForStop, ""},
      {SessionCleaningUp, SessionEventStep, {}, SessionIdle, "cleanup"},
      {SessionRunning, SessionEventStep, {}, SessionRunning, "clear, markers"},
      {SessionRunning, SessionEventStop, {}, SessionStopping, ""},
      {SessionRunning, SessionEventDisconnected, {}, SessionWaitingForStop, ""},
      {SessionRunning, SessionEventProcessEnded, {}, SessionCleaningUp, ""},
      {SessionRunning, SessionEventBreakReceived, {}, SessionPaused, ""},
      {SessionRunning, SessionEventFailure, {}, SessionFailed, ""},
      {SessionRunning, SessionEventGo, {}, SessionRunning, ""},
      {SessionPaused, SessionEventStep, {}, SessionPaused, "front"},
      {SessionPaused, SessionEventGo, {}, SessionRunning, "continue"},
      {SessionPaused, SessionEventStop, {}, SessionStopping, ""},
      {SessionPaused, SessionEventDisconnected, {}, SessionWaitingForStop, ""},
      {SessionPaused, SessionEventProcessEnded, {}, SessionCleaningUp, ""},
      {SessionPaused, SessionEventFailure, {}, SessionFailed, ""},
      {SessionPaused, SessionEventBreakReceived, {}, SessionPaused, ""},
      // A failed session's link and process go before the next one starts.
      {SessionFailed, SessionEventStep, {}, SessionIdle, "front, box , clear, cleanup"},
      {SessionFailed, SessionEventStop, {}, SessionIdle, "cleanup"},
      {SessionFailed, SessionEventFailure, {}, SessionFailed, "progress  !, nobar"},
      {SessionFailed, SessionEventGo, {}, SessionFailed, ""},
  };
  for (const Row& row : rows) {
    // A fresh host for each row, so flags, error text and actions left by one row can't reach the
    // next.
    RecordingHost host(row.answers);
    // Takes one step and does not follow the state it returns. Go in Idle gives Compiling with
    // "save" alone; "build" belongs to the next step, which has its own row.
    int32_t next = RunSessionStep(host, row.state, row.event);
    EXPECT_EQ(next, row.next) << "state " << row.state << " event " << row.event;
    // Comparing the joined text checks the order as well, and fails on an action too many just as
    // on a missing one.
    EXPECT_EQ(Join(host.actions), row.actions) << "state " << row.state << " event " << row.event;
  }
}

// Checks what the table of pairs can't show: the flags and the error text that a step leaves in
// the host.
TEST(SessionMachine, GoSetsTheLaunchedBitAndFailuresKeepTheirText) {
  RecordingHost saved({.saveOk = false});
  EXPECT_EQ(RunSessionStep(saved, SessionIdle, SessionEventGo), SessionFailed);
  // The bit is on although the save was refused and nothing was started, so the bit alone does not
  // prove that a process exists.
  EXPECT_TRUE(saved.flags & kSessionLaunched);
  EXPECT_EQ(saved.error, String(u"Unable to save file, debug session could not be started."));

  RecordingHost built({.buildError = u"Module 'x' not found"});
  EXPECT_EQ(RunSessionStep(built, SessionCompiling, SessionEventBuildFinished), SessionFailed);
  EXPECT_EQ(built.error, String(u"Module 'x' not found"));

  // The step out of Compiled drops bit 0x8000 and keeps the launched bit: 0x8000 | L becomes L.
  RecordingHost compiled({.flags = 0x8000 | L});
  RunSessionStep(compiled, SessionCompiled, SessionEventStep);
  EXPECT_EQ(compiled.flags, L);
}

// In these rows the bits 0x5800 go with Running, and 0x2000 with Paused or Stopping when there is
// an application error; the other states clear both. Bit 0x4 is added when that mask changes:
// Running with 0 gives 0x5800 | 0x4, while Running with 0x5800 stays as it is. Bits outside the
// mask survive, as L does in the last row.
TEST(SessionMachine, UpdateViewSetsThePanelMaskByState) {
  struct Row {
    int32_t state;
    uint32_t flags;
    bool appError;
    uint32_t after;
  } rows[] = {
      {SessionRunning, 0, false, 0x5800 | 0x4},
      {SessionRunning, 0x5800, false, 0x5800},
      {SessionRunning, 0x2000, true, 0x5800 | 0x4},
      {SessionPaused, 0x5800, true, 0x2000 | 0x4},
      {SessionPaused, 0x2000, true, 0x2000},
      {SessionIdle, 0x5800, false, 0x4},
      {SessionIdle, 0, false, 0},
      {SessionStopping, 0x800, true, 0x2000 | 0x4},
      {SessionCompiling, 0x1000, true, 0x4},
      {SessionStarting, 0, true, 0},
      {SessionFailed, 0x2000, true, 0x4},
      {SessionAttaching, 0x4000 | L, false, 0x4 | L},
  };
  for (const Row& row : rows) {
    RecordingHost host({.flags = row.flags, .appError = row.appError});
    // Updating the view must not move the session, so the state that comes back is the one passed
    // in.
    EXPECT_EQ(RunSessionStep(host, row.state, SessionEventUpdateView), row.state);
    EXPECT_EQ(host.flags, row.after) << "state " << row.state << " flags " << row.flags;
  }
}

// RunSessionSteps handles the event, then keeps stepping while the state changes. A good build
// goes Compiling, Compiled, Starting, then "start, busy" leaves it in Starting and the run rests.
// NodeStateChanged compares the two ends of the run: a refused save passes through Failed but
// starts and ends in Idle, so it fires nothing.
TEST(SessionMachine, ARunStepsOnAndReportsAChangedState) {
  struct Row {
    int32_t state, event;
    Answers answers;
    // The state in which the run comes to rest, not the one its first step returns.
    int32_t end;
    const char* actions;
  } rows[] = {
      // F5 on a saved application: save, build, then wait for the build.
      {SessionIdle, SessionEventGo, {}, SessionCompiling, "pause, save, build, refresh, NodeStateChanged, resume"},
      // A good build starts the application.
      {SessionCompiling, SessionEventBuildFinished, {}, SessionStarting,
       "pause, start, busy, refresh, NodeStateChanged, resume"},
      // A refused save shows its box and ends in Idle.
      {SessionIdle, SessionEventGo, {.saveOk = false}, SessionIdle,
       "pause, save, front, box Unable to save file, debug session could not be started., clear, cleanup, mode, "
       "markers, refresh, resume"},
      {SessionStarting, SessionEventAttach, {}, SessionRunning,
       "pause, mode, debug, clear, markers, refresh, NodeStateChanged, resume"},
      {SessionRunning, SessionEventBreakReceived, {.flags = 0x5800}, SessionPaused,
       "pause, front, refresh, NodeStateChanged, resume"},
      {SessionRunning, SessionEventStop, {.flags = 0x5800 | L}, SessionStopping,
       "pause, abort, progress Stopping application..., busy, refresh, NodeStateChanged, resume"},
      {SessionStopping, SessionEventProcessEnded, {}, SessionIdle,
       "pause, cleanup, mode, markers, front, refresh, NodeStateChanged, resume"},
      // An application that ends before its link comes up: back in design,
      // the Output panel telling how it ended; on a device, the error box.
      {SessionStarting, SessionEventProcessEnded, {.flags = L}, SessionIdle,
       "pause, ended, cleanup, mode, markers, front, refresh, NodeStateChanged, resume"},
      {SessionStarting, SessionEventProcessEnded, {.flags = D | L}, SessionIdle,
       "pause, front, box Failed to debug application remotely, check to make sure TCP/IP communication to the "
       "device is working properly and try again., clear, cleanup, mode, markers, front, refresh, NodeStateChanged, "
       "resume"},
      // An ignored event still refreshes, and fires nothing.
      {SessionPaused, SessionEventAttach, {}, SessionPaused, "pause, refresh, resume"},
  };
  for (const Row& row : rows) {
    RecordingHost host(row.answers);
    EXPECT_EQ(RunSessionSteps(host, row.state, row.event), row.end) << "state " << row.state << " event " << row.event;
    // The returned state and the stored one must agree when the run is over.
    EXPECT_EQ(host.stored, row.end) << "the node holds the state its steps see";
    EXPECT_EQ(Join(host.actions), row.actions) << "state " << row.state << " event " << row.event;
  }
}

// Wherever a launched application may be running, its end brings the
// session back to Idle: no state waits for ever for a process that is gone.
TEST(SessionMachine, TheProcessEndingEndsTheSessionFromEveryStateItRunsIn) {
  // Starting is listed because the process may end before its link is up. The states before it
  // have no application yet.
  for (int32_t state : {SessionStarting, SessionAttaching, SessionRunning, SessionPaused, SessionStopping,
                        SessionWaitingForStop}) {
    // The flags change the route but not the result: from Starting, L | D passes through Failed
    // and its error box, while L goes through CleaningUp.
    for (uint32_t flags : {L, L | I, L | D}) {
      RecordingHost host({.flags = flags});
      // The state the process end will meet. It differs from the loop's state for Attaching alone,
      // which has moved on to Running by then.
      int32_t reached = state;
      // (Attaching steps on to Running at once; the end reaches it there.)
      if (state == SessionAttaching)
        reached = RunSessionSteps(host, state, SessionEventStep);
      // Runs on the same host as the attaching run above, so flags changed there still apply and
      // the message lists the actions of both runs.
      EXPECT_EQ(RunSessionSteps(host, reached, SessionEventProcessEnded), SessionIdle)
          << "state " << state << " flags " << flags << ": " << Join(host.actions);
    }
  }
}

// However a session ends (the application ends or its link drops, the user
// stops it, its build or start fails, the device cannot be reached), the
// studio comes back to the front once it is over: the application's windows
// had the keys, and the user may have minimised the studio meanwhile. A run
// that does not end a session leaves the windows alone.
TEST(SessionMachine, EveryWayASessionEndsBringsTheStudioBackLast) {
  struct Row {
    const char* what;
    int32_t state, event;
    Answers answers;
    // Whether the run comes to rest in Idle. It also chooses which check on "front" applies below.
    bool ends;
  } rows[] = {
      {"the application ends", SessionRunning, SessionEventProcessEnded, {.flags = L}, true},
      {"the application ends at a break", SessionPaused, SessionEventProcessEnded, {.flags = L}, true},
      {"the link of an attached application drops", SessionRunning, SessionEventDisconnected, {}, true},
      {"the stopped application ends", SessionStopping, SessionEventProcessEnded, {.flags = L}, true},
      {"a second Stop", SessionStopping, SessionEventStop, {.flags = L}, true},
      {"Stop while starting", SessionStarting, SessionEventStop, {.flags = L}, true},
      {"the application ends before its link", SessionStarting, SessionEventProcessEnded, {.flags = L}, true},
      {"the build fails", SessionCompiling, SessionEventBuildFinished, {.buildError = u"no module"}, true},
      {"the start fails", SessionCompiling, SessionEventBuildFinished, {.startOk = false}, true},
      {"the link fails", SessionRunning, SessionEventFailure, {.flags = L}, true},
      {"Stop while the device connects", SessionConnectingDevice, SessionEventStop, {.flags = D}, true},
      {"the device's upload fails", SessionUploading, SessionEventFailure, {.flags = D}, true},
      {"a break", SessionRunning, SessionEventBreakReceived, {.flags = L}, false},
      {"Stop (the application still runs)", SessionRunning, SessionEventStop, {.flags = L}, false},
      {"a build that goes on", SessionIdle, SessionEventGo, {}, false},
  };
  for (const Row& row : rows) {
    RecordingHost host(row.answers);
    // Compares two truth values, so a row marked false fails if its run does reach Idle.
    EXPECT_EQ(RunSessionSteps(host, row.state, row.event) == SessionIdle, row.ends) << row.what;
    std::vector<std::string>& a = host.actions;
    // Searches from the back, because a failed session also records a "front" before its error
    // box, and the one that counts is the last.
    const auto cleanup = std::find(a.rbegin(), a.rend(), "cleanup");
    const auto front = std::find(a.rbegin(), a.rend(), "front");
    // On reverse iterators, less means nearer the end of the list. In "cleanup, mode, markers,
    // front, refresh, NodeStateChanged, resume", front is at 3 and cleanup at 6, so front came
    // later. A missing "front" gives rend, which is not less than cleanup, and fails; a missing
    // "cleanup" needs the separate test, since any front would be less than rend.
    if (row.ends) {
      EXPECT_TRUE(cleanup != a.rend() && front < cleanup) << row.what << ": " << Join(a);
    } else {
      // (A break brings the studio to the front as the break's own step.)
      EXPECT_EQ(std::count(a.begin(), a.end(), "front"), row.event == SessionEventBreakReceived ? 1 : 0)
          << row.what << ": " << Join(a);
    }
  }
}

}  // namespace
