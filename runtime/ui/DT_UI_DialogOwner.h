// Who owns a dialog or a message box.
//
// A dialog is shown over its owner window, which stays disabled while the
// dialog runs. The caller may name a form; anything else it names is not an
// owner, and the choice falls to the open forms.
#pragma once

#include "core/DT_Ref.h"

#include "platform/ui/Types.h"

// The window of `formOwner` when it is a form (kind "Form"); otherwise the
// window of the form that owns dialogs (GetDialogOwnerForm: the modal form,
// else the focused element's form, else the main form). Null when no form
// is open. File, folder and message boxes use it.
plat::HWND DialogOwnerWindow(Object* formOwner);

// The printer dialog's rule: the window of `formOwner` when it is a form,
// else of the form running modally, else of the main form.
plat::HWND PrinterDialogOwnerWindow(Object* formOwner);
