// The user interface's start-up and shut-down steps: the open-form registry
// and its hooks, the colour schemes, the desktop HAL that forms are shown on,
// the window system's part of the wait step, and at the end the caches of the
// window module.
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_HostSteps.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window.h"

namespace {

bool StartForms() { return StartOpenForms(); }

// An application for another platform than the desktop is shown in the
// device emulator, which needs the device the application names. Until the
// emulator exists, its forms are shown on the desktop HAL.
bool StartUserInterface() {
  InitColorSchemes();
  Ref<HAL> desktop(DT_NEW DesktopHAL());
  Ref<PlatformApp> app = GetPlatformApp();
  String target = app ? app->GetTarget() : String();
  // A document that names no target runs on the desktop.
  if (!target.IsEmpty() && !IsTargetCompatible(target, String(u"WIN32"))) {
    String device = app->GetField(App::FieldDeviceGuid);
    NodeGuid id = ParseNodeGuid(device);
    if (device.IsEmpty() || id.IsNull() || !Repository::FindById(id)) {
      Status::SetError(u"DT_ERR_PLATFORM_BAD", FormatErrorMessage(u"DT_ERR_PLATFORM_BAD"), 1);
      return false;
    }
  }
  SetUIHAL(desktop.Get());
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
