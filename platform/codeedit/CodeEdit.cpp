// The control's window procedure and the registration of its classes.
#include "platform/codeedit/CodeEdit.h"

#include "platform/codeedit/AutoComplete.h"
#include "platform/codeedit/CodeEditMessages.h"
#include "platform/codeedit/Editor.h"
#include "platform/kernel/Invariant.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

using codeedit::Editor;

// Connects the control's window to its Editor and registers the window classes involved. The
// Editor is created at WM_NCCREATE and its pointer kept in the window's extra bytes; other
// messages pass through it until WM_NCDESTROY clears that slot. Messages outside that span get the
// default handling.
Editor* EditorOf(HWND h) { return reinterpret_cast<Editor*>(GetWindowLongPtr(h, 0)); }

LRESULT CodeEditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    SetWindowLongPtr(h, 0, reinterpret_cast<intptr_t>(new Editor(h)));
    return 1;
  }
  Editor* e = EditorOf(h);
  if (!e) return DefWindowProc(h, m, w, l);
  if (m == WM_NCDESTROY) {
    SetWindowLongPtr(h, 0, 0);
    e->MarkDestroyed();
    e->Cancel();
    return e->Dispatch(WM_NULL, 0, 0);  // deletes it once no message of its own runs
  }
  LRESULT r = e->Dispatch(m, w, l);
  // The editor is looked up again because handling the message may have destroyed the window, and
  // e with it.
  MRV_ASSERT_CONSISTENT(EditorOf(h) ? EditorOf(h)->Doc().Check() : nullptr);
  return r;
}

WNDCLASS ClassOf(const char* name, WNDPROC proc, int32_t cursor) {
  WNDCLASS c;
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = proc;
  // Room for one pointer, the slot at offset 0 that EditorOf reads.
  c.cbWndExtra = sizeof(intptr_t);
  c.background = NoBackground;
  c.cursor = cursor;
  c.lpszClassName = name;
  return c;
}

}  // namespace

bool RegisterCodeEditClass() {
  WNDCLASS probe;
  // The control's own class is registered last, so finding it means the pop-ups' classes were
  // dealt with before.
  if (GetClassInfo(CodeEditClassName, &probe)) return true;
  if (!GetClassInfo(codeedit::CompletionListClassName, &probe))
    RegisterClass(ClassOf(codeedit::CompletionListClassName, codeedit::CompletionListProc, CursorArrow));
  if (!GetClassInfo(codeedit::CallTipClassName, &probe))
    RegisterClass(ClassOf(codeedit::CallTipClassName, codeedit::CallTipProc, CursorArrow));
  return RegisterClass(ClassOf(CodeEditClassName, CodeEditProc, CursorIBeam));
}

bool UnregisterCodeEditClass() {
  // Goes first, so that a failure leaves the pop-ups' classes in place for the control still using
  // them.
  if (!UnregisterClass(CodeEditClassName)) return false;
  UnregisterClass(codeedit::CompletionListClassName);
  UnregisterClass(codeedit::CallTipClassName);
  return true;
}

}  // namespace plat
