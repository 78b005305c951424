// The editor's pop-up windows: what the completion list and the call tip
// share, from creation to destruction.
#include "platform/codeedit/Popup.h"

#include "platform/codeedit/Editor.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

// Creates, paints and closes the editor's pop-ups. The owner pointer given here travels as the
// creation parameter to PopupFrameMessage, which stores it in the window's extra word, where
// PopupOwner finds it. The window class must therefore reserve room for a pointer there, and its
// window procedure must pass messages to PopupFrameMessage.
HWND OpenPopup(const Editor& editor, const char* className, POINT at, int32_t width, int32_t height, void* owner) {
  ClientToScreen(editor.Hwnd(), &at);
  HWND window = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, className, u"", WS_POPUP, at.x,
                               at.y, width, height, GetAncestorRoot(editor.Hwnd()), 0, owner);
  if (window) ShowWindow(window, SW_SHOWNA);
  return window;
}

void ClosePopup(HWND& window) {
  if (!window) return;
  HWND going = window;
  // DestroyWindow sends messages before it returns; with the caller's handle already null, a
  // nested close returns at once.
  window = nullptr;
  DestroyWindow(going);
}

void* PopupOwner(HWND h) { return reinterpret_cast<void*>(GetWindowLongPtr(h, 0)); }

void PaintPopupFace(DC& dc, const RECT& client, const Font& font) {
  const Rect all(client.left, client.top, client.right, client.bottom);
  dc.FillRect(all, ColorWhite);
  dc.FrameRect(all, Brush::Solid(Rgb(0x80, 0x80, 0x80)));
  dc.SelectFont(font);
  dc.SetBkMode(BkMode::Transparent);
}

bool PopupFrameMessage(HWND h, UINT m, LPARAM l, LRESULT& result) {
  switch (m) {
    case WM_NCCREATE:
      SetWindowLongPtr(h, 0, reinterpret_cast<intptr_t>(reinterpret_cast<const CREATESTRUCT*>(l)->lpCreateParams));
      result = 1;
      return true;
    case WM_MOUSEACTIVATE:
      result = MA_NOACTIVATE;
      return true;
    case WM_ERASEBKGND:
      // Claiming the background as erased avoids a flicker, since PaintPopupFace fills the whole
      // client area anyway.
      result = 1;
      return true;
    case WM_NCDESTROY:
      SetWindowLongPtr(h, 0, 0);
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace plat::codeedit
