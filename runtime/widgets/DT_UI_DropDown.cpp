// A drop-down's nested wait, from showing to hiding.
#include "widgets/DT_UI_DropDown.h"

#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "ui/DT_UI_Window.h"

void RunDropDown(Window& popup, bool redirectCapture, bool& open) {
  popup.SetVisible(true);
  popup.BringToFront(false, 2);
  popup.PushCapture(redirectCapture, true, false);
  open = true;
  popup.Invalidate();
  // Escape closes this drop-down, not the form under it.
  bool* outer = Window::SetOpenDropDown(&open);
  Ref<PlatformApp> app = GetPlatformApp();
  while (open && app) {
    const int code = app->Wait(plat::Infinite, -1, nullptr);
    if (code == WaitEnd || code == WaitCaptureCancelled)
      break;
  }
  Window::SetOpenDropDown(outer);
  open = false;
  if (popup.GetState() & WindowStateCaptured)
    popup.PopCapture();
  popup.SetVisible(false);
}
