// What the form's source files (DT_UI_Form_*.cpp) share: the last activated
// form, the modal form and the work area a form is placed in. Main thread
// only.
#pragma once

#include "platform/ui/Types.h"
#include "ui/DT_UI_Form.h"

// The last activated open form (a plain pointer: the form's destructor
// clears it) and the modal form whose loop runs innermost.
Form*& ActiveFormSlot();
Ref<Form>& ModalFormSlot();
// The work area of the form's HAL, without the on-screen keyboard's part
// when asked.
plat::Rect FormWorkArea(Form* form, bool minusSIP);
