// The user interface's start-up and shut-down steps: the open-form registry
// and its hooks, the colour schemes, the desktop HAL that forms are shown on,
// the window system's part of the wait step, and at the end the caches of the
// window module.
#include "host/DT_HostSteps.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window.h"

namespace {

bool StartForms() { return StartOpenForms(); }

bool StartUserInterface() {
  InitColorSchemes();
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  InstallWindowWaitSource();
  return true;
}

// Shut-down order: the forms and their registry, the HAL, then the window
// module (tooltip, hidden window) and the drawing caches.
void StopUserInterface() {
  StopOpenForms();
  if (Ref<HAL> hal = GetUIHAL())
    hal->Shutdown();
  SetUIHAL(nullptr);
  ReleaseTooltipWindow();
  Window::TermWindowModule();
  RemoveWindowWaitSource();
  ReleaseGDICaches();
}

}  // namespace

DT_STARTUP_STEP(Forms, "OpenFormRegistry", &StartForms);
DT_STARTUP_STEP(UserInterface, "UserInterface", &StartUserInterface);
DT_SHUTDOWN_STEP(UserInterface, "ShutdownUserInterface", &StopUserInterface);
