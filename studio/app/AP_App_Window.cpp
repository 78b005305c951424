// The main window's place on the screen. The window keeps its size and
// position from one run to the next (its form persists its state); one kept
// on a larger screen, or on a monitor that is gone, comes back inside this
// screen's work area, shrunk where it does not fit, so that its frame and
// its panels can be reached.
#include "studio/app/AP_App.h"

#include <algorithm>

#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

void KeepMainWindowOnScreen(EventRecord&) {
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> object = app ? app->GetDefaultForm() : nullptr;
  if (!object || !object->IsKindOf(Form::ClassName()))
    return;
  Form* form = static_cast<Form*>(object.Get());
  Ref<HAL> hal = form->GetHAL();
  if (!hal || form->GetWindowState() != 2)
    return;
  const plat::Rect work = hal->GetWorkArea(false);
  plat::Rect now;
  form->GetRect(now);
  if (work.IsEmpty() || (now.left >= work.left && now.top >= work.top && now.right <= work.right &&
                         now.bottom <= work.bottom))
    return;
  const int32_t width = std::min(now.Width(), work.Width()), height = std::min(now.Height(), work.Height());
  const int32_t left = std::clamp(now.left, work.left, work.right - width);
  const int32_t top = std::clamp(now.top, work.top, work.bottom - height);
  // The form's own units place it at every layout (and are what it keeps):
  // its corner, and its client size inside the frame.
  plat::Rect frame{0, 0, 0, 0};
  form->AdjustWindowRect(frame);
  form->X().SetPixels(left);
  form->Y().SetPixels(top);
  form->Width().SetPixels(width - frame.Width());
  form->Height().SetPixels(height - frame.Height());
  form->SetRect(plat::Rect{left, top, left + width, top + height});
  form->RequestLayout();
}
