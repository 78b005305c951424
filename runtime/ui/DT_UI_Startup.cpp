// The user interface's start-up and shut-down steps: the colour schemes, the
// desktop HAL that forms are shown on, and the caches of the window module.
#include "host/DT_HostSteps.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"

namespace {

bool StartUserInterface() {
  InitColorSchemes();
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  return true;
}

void StopUserInterface() {
  if (Ref<HAL> hal = GetUIHAL())
    hal->Shutdown();
  SetUIHAL(nullptr);
  ReleaseGDICaches();
}

}  // namespace

DT_STARTUP_STEP(UserInterface, "UserInterface", &StartUserInterface);
DT_SHUTDOWN_STEP(UserInterface, "ShutdownUserInterface", &StopUserInterface);
