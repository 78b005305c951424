// Message boxes as windows of the window system: an icon (error, question,
// warning, information), the text, and the buttons of the set (MbOk ..
// MbRetryCancel of the kernel's flags). The box is task-modal: every other
// top-level window of the thread is disabled while it runs its own message
// loop. Enter presses the focused button, Escape (and the close box) answers
// Cancel where the set has one (OK for the OK set), Tab moves between the
// buttons. A WM_QUIT that arrives meanwhile ends the box with the Escape
// answer (IdCancel for sets without one) and is posted again.
//
// The window system installs this as the kernel's message-box presenter for
// the life of the program. A box shown before any window opens the display
// as the environment names it; on a headless display the presenter declines,
// since no one could answer the box there.
#pragma once

#include <cstdint>

#include "platform/ui/Types.h"

namespace plat {

// owner may be null; text and caption are UTF-8. Answers an IdOk..IdNo code.
int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, uint32_t flags);

// Control ids of the buttons inside a box (the answer codes), so that tests
// and tools can find them with GetDlgItem.
constexpr const char* MessageBoxClassName = "MorvaneMessageBox";

}  // namespace plat
