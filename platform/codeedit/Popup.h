// The editor's pop-up windows (the completion list and the call tip): a
// top-most tool window that never takes the focus or activation from the
// editor, owned by the editor's root window, placed by a point of the
// editor's client area. The window's first extra word holds its owner
// object, set at creation and cleared when the window goes.
#pragma once

#include "platform/ui/Types.h"

namespace plat {
class DC;
class Font;
}  // namespace plat

namespace plat::codeedit {

class Editor;

// Creates and shows (without activating) a pop-up of the class at the
// editor's client point `at`; null when the window could not be made.
HWND OpenPopup(const Editor& editor, const char* className, POINT at, int32_t width, int32_t height, void* owner);

// Forgets the window before destroying it, so nothing reached while it goes
// sees it still open.
void ClosePopup(HWND& window);

// The owner object given to OpenPopup, or null once the window is going.
void* PopupOwner(HWND h);

// The face every pop-up paints first over its client area: white inside a
// grey frame; then text in `font` on a transparent background.
void PaintPopupFace(DC& dc, const RECT& client, const Font& font);

// The messages every pop-up answers alike (creation, activation, background,
// destruction); true with the result set when it answered.
bool PopupFrameMessage(HWND h, UINT m, LPARAM l, LRESULT& result);

}  // namespace plat::codeedit
