// The session's state machine: which step each (state, event) pair takes.
#include "studio/run/AP_AppNode_Session.h"

#include "core/DT_Status.h"

namespace {

// Decides what a debug session does next from its current state and one event, and makes the host
// calls that go with the move. RunSessionSteps is the driver: it hands the event to
// RunSessionStep, which picks the handler for the state, and then sends SessionEventStep to each
// newly entered state until one returns itself. SessionEventStep thus acts as a state's entry
// action, and SessionEventUpdateView follows once the state has settled. Nothing is kept here
// between calls; flags, error text and the stored state live behind SessionHost.
const char16_t kSaveFailedText[] = u"Unable to save file, debug session could not be started.";
const char16_t kNotConnectedText[] =
    u"Failed to debug application remotely, check to make sure TCP/IP communication to the device is working "
    u"properly and try again.";

const char16_t kInitDeviceText[] =
    u"Initializing device... (make sure your device is attached and ActiveSync is running)";

// The panel mask the session wants shown.
enum class MaskRule { PerError, Cleared, Running };

// Brings the panel bits of the session flags to what the rule wants. kSessionAlertChanged is
// raised only when those bits differ, so a repeated UpdateView in a settled state writes nothing.
void UpdateMask(SessionHost& host, MaskRule rule) {
  uint32_t flags = host.SessionFlags();
  uint32_t mask = flags & kSessionPanelMask;
  switch (rule) {
    case MaskRule::PerError: {
      uint32_t wanted = host.HasApplicationError() ? kSessionAlertBar : 0;
      if (mask != wanted)
        host.SetSessionFlags((flags & ~kSessionPanelMask) | wanted | kSessionAlertChanged);
      break;
    }
    case MaskRule::Cleared:
      if (mask)
        host.SetSessionFlags((flags & ~kSessionPanelMask) | kSessionAlertChanged);
      break;
    case MaskRule::Running:
      if (mask != kSessionRunningMask)
        host.SetSessionFlags((flags & ~kSessionPanelMask) | kSessionRunningMask | kSessionAlertChanged);
      break;
  }
}

int32_t StepIdle(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      host.SwitchSessionPanelMode();
      host.RefreshSelectedScriptMarkers();
      return SessionIdle;
    case SessionEventGo:
      // A link that already exists means there is an application to talk to, so building and
      // launching are skipped.
      if (host.HasDebugLink())
        return SessionRunning;
      // Marks the application as started by this session rather than attached to. StepStopping
      // reads the flag to choose between abort and disconnect, and SessionWaitingForStop reads it
      // to decide whether to wait for the process.
      host.SetSessionFlags(host.SessionFlags() | kSessionLaunched);
      if (!host.SaveIfChanged()) {
        host.SetErrorText(kSaveFailedText);
        return SessionFailed;
      }
      return SessionCompiling;
    case SessionEventAttach:
      return SessionAttaching;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::PerError);
      return SessionIdle;
  }
  return SessionIdle;
}

int32_t StepCompiling(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      // The result is not read here: it is taken when SessionEventBuildFinished comes, the one
      // event that leaves this state.
      host.StartBuild();
      return SessionCompiling;
    case SessionEventBuildFinished: {
      String error = host.BuildErrorText();
      // An empty error text is the sign of success. Otherwise the text is stored before the move
      // to SessionFailed, whose step shows it in the error box.
      if (error.IsEmpty())
        return SessionCompiled;
      host.SetErrorText(error);
      return SessionFailed;
    }
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::Cleared);
      break;
  }
  return SessionCompiling;
}

int32_t StepConnectingDevice(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      host.SetProgress(kInitDeviceText, false);
      host.ShowBusy();
      // A waiting device keeps the state, and SessionEventDeviceConnected moves it on later; a
      // result that is neither connected nor waiting fails the session.
      switch (host.ConnectDevice()) {
        case DeviceConnected:
          return SessionUploading;
        case DeviceConnectWaiting:
          return SessionConnectingDevice;
      }
      return SessionFailed;
    case SessionEventStop:
      // Nothing of the session is left behind for the next one.
      host.CleanUpSession();
      return SessionIdle;
    case SessionEventDeviceConnected:
      return SessionUploading;
    case SessionEventFailure:
      return SessionFailed;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::Cleared);
      break;
  }
  return SessionConnectingDevice;
}

int32_t StepUploading(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      return host.StartUpload() ? SessionUploading : SessionFailed;
    case SessionEventUploadFinished:
      return SessionStarting;
    case SessionEventStop:
      // The rest of the clean-up is left to the step of SessionCleaningUp, which then returns
      // idle.
      host.StopUpload();
      return SessionCleaningUp;
    case SessionEventFailure:
      return SessionFailed;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::Cleared);
      break;
  }
  return SessionUploading;
}

int32_t StepStarting(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      // A successful start is not yet a running session; SessionEventAttach moves on to
      // SessionAttaching, whose step begins debugging.
      if (!host.StartApplication())
        return SessionFailed;
      host.ShowBusy();
      return SessionStarting;
    case SessionEventStop:
      return SessionCleaningUp;
    case SessionEventAttach:
      return SessionAttaching;
    case SessionEventProcessEnded:
      // The application ended before its debugger link came up (it refused
      // to run, failed at its start, or was given bad arguments): nothing
      // is left to wait for. On a device that usually means the link to it
      // failed; on the desktop the application has said why itself, and
      // the Output panel shows how it ended.
      if (host.SessionFlags() & kSessionDeviceTarget) {
        host.SetErrorText(kNotConnectedText);
        return SessionFailed;
      }
      host.ShowEndedBeforeLink();
      return SessionCleaningUp;
    case SessionEventFailure:
      return SessionFailed;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::Cleared);
      break;
  }
  return SessionStarting;
}

int32_t StepStopping(SessionHost& host, int32_t event) {
  switch (event) {
    // The step only asks for the end: an abort for a launched application, a disconnect for an
    // attached one without kSessionIpcLink. It then stays here for the answer. A further stop
    // arriving meanwhile calls StopProcess and goes to clean-up without waiting for that answer.
    case SessionEventStep:
      if (host.SessionFlags() & kSessionLaunched)
        host.SendAbort();
      else if (!(host.SessionFlags() & kSessionIpcLink))
        host.DisconnectLink(1000);
      host.SetProgress(u"Stopping application...", false);
      host.ShowBusy();
      return SessionStopping;
    case SessionEventStop:
      host.StopProcess(2000);
      return SessionCleaningUp;
    case SessionEventDisconnected:
      return SessionWaitingForStop;
    case SessionEventProcessEnded:
      return SessionCleaningUp;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::PerError);
      break;
  }
  return SessionStopping;
}

// How a running or paused application's session ends; the state as it was
// for other events.
int32_t LinkEnding(int32_t event, int32_t state) {
  // StepRunning and StepPaused come here for events they do not take themselves, so both end the
  // same way. An event without a case, such as SessionEventGo while running, changes nothing.
  switch (event) {
    case SessionEventStop:
      return SessionStopping;
    case SessionEventDisconnected:
      return SessionWaitingForStop;
    case SessionEventProcessEnded:
      return SessionCleaningUp;
    case SessionEventFailure:
      return SessionFailed;
  }
  return state;
}

int32_t StepRunning(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      host.ClearProgress();
      host.RefreshSelectedScriptMarkers();
      return SessionRunning;
    case SessionEventBreakReceived:
      return SessionPaused;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::Running);
      break;
  }
  return LinkEnding(event, SessionRunning);
}

int32_t StepPaused(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      host.BringStudioToFront();
      return SessionPaused;
    case SessionEventGo:
      host.ContinueApplication();
      return SessionRunning;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::PerError);
      break;
  }
  return LinkEnding(event, SessionPaused);
}

// Failed is a passing state in RunSessionSteps: its step reports the error, cleans up and returns
// idle within the same call. The stop and failure cases serve a call that begins with Failed as
// its state.
int32_t StepFailed(SessionHost& host, int32_t event) {
  switch (event) {
    case SessionEventStep:
      // The box shows over the studio, not over a minimised window.
      host.BringStudioToFront();
      host.ShowErrorBox(host.GetErrorText());
      host.ClearProgress();
      // The failed session's link and process go now, so the next session
      // starts clean.
      host.CleanUpSession();
      return SessionIdle;
    case SessionEventStop:
      host.CleanUpSession();
      return SessionIdle;
    case SessionEventFailure:
      host.SetProgress(host.GetErrorText(), true);
      host.HideProgressBar();
      return SessionFailed;
    case SessionEventUpdateView:
      UpdateMask(host, MaskRule::Cleared);
      break;
  }
  return SessionFailed;
}

}  // namespace

// Handles one event for one state and returns the next state, which the caller must store. A state
// or event without a case gives the same state back, which the driver takes as settled.
int32_t RunSessionStep(SessionHost& host, int32_t state, int32_t event) {
  Status::ClearError(true);
  switch (state) {
    case SessionIdle:
      return StepIdle(host, event);
    case SessionCompiling:
      return StepCompiling(host, event);
    case SessionCompiled:
      if (event == SessionEventStep) {
        // Reached only after a build that succeeded, because a failed one goes to SessionFailed
        // without passing here. The target flag then picks the route: a device connects and
        // uploads first, the desktop starts directly.
        host.SetSessionFlags(host.SessionFlags() & ~kSessionChangedSinceBuild);
        return (host.SessionFlags() & kSessionDeviceTarget) ? SessionConnectingDevice : SessionStarting;
      }
      return state;
    case SessionConnectingDevice:
      return StepConnectingDevice(host, event);
    case SessionUploading:
      return StepUploading(host, event);
    case SessionStarting:
      return StepStarting(host, event);
    case SessionAttaching:
      if (event == SessionEventStep) {
        host.SwitchSessionPanelMode();
        host.StartDebugSession();
        return SessionRunning;
      }
      if (event == SessionEventFailure)
        return SessionFailed;
      if (event == SessionEventUpdateView)
        UpdateMask(host, MaskRule::Cleared);
      return state;
    case SessionStopping:
      return StepStopping(host, event);
    case SessionWaitingForStop:
      if (event == SessionEventStep) {
        // An application this session did not launch is not waited for; a launched one holds the
        // state until SessionEventProcessEnded.
        if (!(host.SessionFlags() & kSessionLaunched))
          return SessionCleaningUp;
        host.SetProgress(u"Waiting for application to stop...", false);
        return state;
      }
      if (event == SessionEventProcessEnded)
        return SessionCleaningUp;
      if (event == SessionEventUpdateView)
        UpdateMask(host, MaskRule::PerError);
      return state;
    case SessionCleaningUp:
      if (event == SessionEventStep) {
        host.CleanUpSession();
        return SessionIdle;
      }
      if (event == SessionEventUpdateView)
        UpdateMask(host, MaskRule::PerError);
      return state;
    case SessionRunning:
      return StepRunning(host, event);
    case SessionPaused:
      return StepPaused(host, event);
    case SessionFailed:
      return StepFailed(host, event);
  }
  return state;
}

// Runs an event to its conclusion. For a desktop target, SessionEventBuildFinished with no error
// turns SessionCompiling into SessionCompiled, whose step gives SessionStarting, whose step starts
// the application and returns SessionStarting again, so the loop ends.
int32_t RunSessionSteps(SessionHost& host, int32_t state, int32_t event) {
  int32_t begun = state;
  host.RefreshPause();
  int32_t next = RunSessionStep(host, state, event);
  // The new state is stored before its step runs, so host code called from that step finds the
  // state being entered, not the one left.
  host.StoreState(next);
  // Ends because no chain of steps leads back to an earlier state; a new step transition must keep
  // that true or this loops without end.
  while (next != state) {
    state = next;
    next = RunSessionStep(host, state, SessionEventStep);
    host.StoreState(next);
  }
  // The application's windows, which had the keys, are gone or going: the
  // studio takes them back, shown again if the user minimised it meanwhile.
  if (begun != SessionIdle && state == SessionIdle)
    host.BringStudioToFront();
  // The result needs no StoreState, as the UpdateView cases return the state they were given.
  state = RunSessionStep(host, state, SessionEventUpdateView);
  host.RefreshNode();
  if (state != begun)
    host.FireStateChanged();
  // Pairs with RefreshPause above; a return added in between would skip it.
  host.RefreshResume();
  return state;
}
