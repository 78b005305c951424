// The code-editing control, registered as the window class "Scintilla".
// Its messages and notifications are in CodeEditMessages.h.
#pragma once

namespace plat {

// Registers the control's class and its pop-ups' classes on first call;
// true when they are registered (also when they already were).
bool RegisterCodeEditClass();
// Unregisters them; false while windows of the class still exist.
bool UnregisterCodeEditClass();

}  // namespace plat
