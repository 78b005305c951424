// Running a debug executable on the connected device: the launcher thread
// that starts the uploaded program through the device's launch library and
// watches it until it ends or the studio stops it.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"

// The device folders of a device run (device paths).
extern const char16_t kDeviceBinFolder[];
extern const char16_t kDeviceStartMenuFolder[];

// Fires on its own event part, from its worker:
//   "ProcessTerminated" {ReturnCode, ErrorText}: 0 when the program ended by
//       itself, 1 and "Process terminated abnormally" when the studio stopped
//       it (it is killed then);
//   "RAPILaunchFailed" {ReturnCode, ErrorText}: a launch library call failed
//       (the device's result and error text).
// A failed launch fires "RAPILaunchFailed" only; a failed watch fires it,
// then "ProcessTerminated" with 0.
class DeviceLaunchThread : public Thread {
  DT_OBJECT(DeviceLaunchThread, Thread)

public:
  EventSource& Events() { return m_events; }

  // Set before Start: the program (device path) and its command line.
  String m_exePath;
  String m_commandLine;
  // What "RAPILaunch" answered; 0 before the launch.
  uint32_t m_process = 0;

protected:
  void Run(Ref<SysEvent> stopEvent) override;

private:
  // Calls the launch library's function with the input block (freed by the
  // call); the output's first value in *first. False after firing
  // "RAPILaunchFailed".
  bool Invoke(const char16_t* function, uint8_t* input, uint32_t inputSize, uint32_t* first);

  EventSource m_events;
};
