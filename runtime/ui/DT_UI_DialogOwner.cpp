#include "ui/DT_UI_DialogOwner.h"

#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "ui/DT_UI_Form.h"

namespace {

plat::HWND WindowOfForm(Object* formOwner, bool* named) {
  *named = formOwner && formOwner->IsKindOf(u"Form");
  return *named ? static_cast<Form*>(formOwner)->GetNativeWindow() : nullptr;
}

}  // namespace

plat::HWND DialogOwnerWindow(Object* formOwner) {
  bool named = false;
  plat::HWND window = WindowOfForm(formOwner, &named);
  // While a modal form is up, the forms it disabled take no part: a box
  // asked for one of them is owned by the modal form, which keeps the
  // keyboard and stays in front when the box closes.
  if (named) {
    Ref<Form> modal = Form::GetModalForm();
    if (modal && modal.Get() != formOwner && !static_cast<Form*>(formOwner)->IsEnabled())
      return modal->GetNativeWindow();
    return window;
  }
  Ref<Form> form = GetDialogOwnerForm();
  return form ? form->GetNativeWindow() : nullptr;
}

plat::HWND PrinterDialogOwnerWindow(Object* formOwner) {
  bool named = false;
  plat::HWND window = WindowOfForm(formOwner, &named);
  if (named)
    return window;
  if (Ref<Form> modal = Form::GetModalForm())
    return modal->GetNativeWindow();
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> main = app ? app->GetDefaultForm() : nullptr;
  return main && main->IsKindOf(u"Form") ? static_cast<Form*>(main.Get())->GetNativeWindow() : nullptr;
}
