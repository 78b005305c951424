// The form's life cycle: opening (modal or not), the popup loop, closing,
// and the split of its events into its own and those it listens to.
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Form_Internal.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/Window.h"

void Form::ShowWindowForOpen() {
  if (m_formFlags & FormOpenMaximized)
    BringToFront(false, 1);
  else if (m_formFlags & FormOpenMinimized)
    BringToFront(false, 0);
  else
    BringToFront(false, 2);
  m_formFlags &= ~(FormOpenMaximized | FormOpenMinimized);
}

void Form::Open(Var& result, bool modal, Form* owner, const String& filterIn) {
  Status::ClearError();
  // Opening runs the form's handlers, and a modal form's wait runs any script: either may drop the last other reference.
  KeepAlive<Form> keep(this);
  if (IsOpen()) {
    result = m_result;
    return;
  }
  String filter = filterIn.IsEmpty() ? GetPageFilter() : filterIn;
  m_result.Clear();
  m_customAccels.clear();
  Ref<Form> savedModal;
  if (modal) {
    if (owner)
      m_owner = owner;
    if (!m_owner)
      m_owner = GetDialogOwnerForm();
    if (m_owner.Get() == this)
      m_owner = nullptr;
    SetVisibleBit(false);
    EnsureCreated();
    savedModal = ModalFormSlot();
    // The popups open (a menu's) end first: none stays over the box.
    Window::CancelModes();
    m_formFlags |= FormLoopRunning;
    if (m_owner)
      m_owner->SetEnabled(false);
    if (Ref<HAL> hal = GetHAL())
      hal->BeginModal(m_caption);
  } else {
    SetVisibleBit(false);
    EnsureCreated();
  }
  if (!(m_flags & ElementCreated)) {
    if (modal) {
      m_formFlags &= ~FormLoopRunning;
      if (m_owner)
        m_owner->SetEnabled(true);
      if (Ref<HAL> hal = GetHAL())
        hal->EndModal();
    }
    return;
  }
  ChangePage(filter);
  m_formFlags &= ~(FormClosing | FormCancelled);
  if (modal)
    ModalFormSlot() = this;
  StartOpening();
  if (IsOpen()) {
    ShowWindowForOpen();
    MoveFocusFirst();
    FireEvent(String(u"AfterOpen"), Var(), true, false);
  }
  if (!modal) {
    result.Clear();
    return;
  }
  Ref<PlatformApp> app = GetPlatformApp();
  while (app && (m_formFlags & FormLoopRunning)) {
    if (app->Wait(plat::Infinite, -1, nullptr) == WaitEnd)
      break;
  }
  ModalFormSlot() = savedModal;
  if (Ref<HAL> hal = GetHAL())
    hal->EndModal();
  if (m_owner && m_owner->IsVisible(false)) {
    m_owner->SetEnabled(true);
    m_owner->BringToFront(false, 2);
    m_owner->RestoreFocus();
  }
  result = m_result;
}

// What every opening shares: the data binding, the open flags, "Open", and
// the first layout while "Open" left the form open.
void Form::StartOpening() {
  if (!GetDataIterator())
    BindAtOpenHook();
  m_formFlags |= FormOpen | FormFirstPlacement;
  FireEvent(String(u"Open"), Var(), true, true);
  m_flags &= ~ElementOutOfLayout;
  if (IsOpen()) {
    m_state |= WindowStateVisible;
    RunLayout(0);
    // Native children made while the form was hidden show with it.
    ShowNativeChildren();
  }
}

void Form::Popup(Var& result, int32_t position, Element* relativeTo) {
  // The popup's wait runs the form's handlers and any other script, which may drop the last other reference.
  KeepAlive<Form> keep(this);
  Ref<Window> focused(GetFocusedElement());
  m_result.Clear();
  m_customAccels.clear();
  EnsureCreated();
  m_formFlags &= ~(FormClosing | FormCancelled);
  m_formFlags |= FormLoopRunning | FormPopupLoop;
  ChangePage(String());
  StartOpening();
  if (IsOpen()) {
    PositionPopup(position, relativeTo ? relativeTo : static_cast<Element*>(focused.Get()));
    BringToFront(false, 2);
    // Redirected: clicks reach the elements inside the popup.
    PushCapture(true, false, false);
    FireEvent(String(u"AfterOpen"), Var(), true, false);
    MoveFocusFirst();
    Ref<PlatformApp> app = GetPlatformApp();
    while (app && (m_formFlags & FormLoopRunning)) {
      int r = app->Wait(plat::Infinite, -1, m_hwnd);
      if (r == WaitEnd || r == WaitCaptureCancelled || r == WaitPopupEnd)
        break;
    }
    PopCapture();
  }
  m_formFlags &= ~FormPopupLoop;
  if (IsOpen())
    Close();
  if (focused)
    focused->SetFocus();
  result = m_result;
}

void Form::OnCancelMode() {
  if ((m_formFlags & FormPopupLoop) && IsOpen())
    Close();
}

void Form::PositionPopup(int32_t position, Element* relativeTo) {
  plat::Rect w;
  GetRect(w);
  plat::Rect a = FormWorkArea(this, false);
  Window* rel = relativeTo && relativeTo->IsWindow() ? static_cast<Window*>(relativeTo) : nullptr;
  if (!rel)
    position = 5;
  plat::Rect e{};
  if (rel)
    rel->GetAnchorRect(e);
  int32_t width = w.Width(), height = w.Height();
  plat::Point tl;
  switch (position) {
  case 0: tl = {e.left, e.bottom}; break;
  case 1: tl = {e.right - width, e.bottom}; break;
  case 2: tl = {e.right, e.top}; break;
  case 3: tl = {e.left - width, e.top}; break;
  case 4: tl = {e.right - width, e.top - height}; break;
  case 6: tl = {a.left + (a.Width() - width) / 2, a.top + (a.Height() - height) / 2}; break;
  default: tl = GetMousePosition(false); break;
  }
  plat::Rect n{tl.x, tl.y, tl.x + width, tl.y + height};
  PushInsideWorkArea(n, a);
  SetRect(n);
}

bool Form::Close() {
  if (m_formFlags & FormClosing)
    return true;
  // The Close event's handlers may release the form.
  KeepAlive<Form> keep(this);
  m_formFlags |= FormClosing;
  Var args;
  args[u"byUser"].SetBool(!(m_formFlags & FormCloseFromScript));
  m_formFlags &= ~FormCloseFromScript;
  FireEvent(String(u"Close"), args, true, true);
  return (m_formFlags & FormClosing) != 0;
}

void Form::OnCloseEvent() {
  if (!(m_formFlags & FormClosing))
    return;
  m_formFlags &= ~FormOpen;
  if (m_formFlags & FormLoopRunning) {
    if (m_owner)
      m_owner->SetEnabled(true);
    m_formFlags &= ~FormLoopRunning;
  }
  SaveStateTree(true);
  SetVisible(false);
  // The main form's closing ends the run with 0, unless an exit is asked
  // for already: its code stands (a failed start-up's 1 is not lost).
  if ((m_formFlags & FormIsMain) && !IsDesignMode() && !IsExitRequested() && !IsQuitPosted())
    RequestExit(0, false);
}

void Form::OnOwnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Close"))
    OnCloseEvent();
  else if (name.EqualsNoCase(u"Open") && !(m_formFlags & FormClosing))
    m_formFlags |= FormOpen;
}

void Form::OnListenerEvent(EventRecord& record) {
  ParentWindow::OnEvent(record);
  if (record.GetName().EqualsNoCase(u"GotScan"))
    FireEvent(String(u"GotScan"), record.GetArgs(), false, false);
}

void Form::OnEvent(EventRecord& record) {
  if (record.GetSource() == static_cast<EventSource*>(this))
    OnOwnEvent(record);
  else
    OnListenerEvent(record);
}

void Form::SetMain(bool on) {
  SetFormFlag(FormIsMain, on);
  if (m_hwnd) {
    uint32_t ex = uint32_t(plat::GetWindowLongPtr(m_hwnd, plat::GWL_EXSTYLE));
    ex = on ? (ex | plat::WS_EX_APPWINDOW) : (ex & ~plat::WS_EX_APPWINDOW);
    plat::SetWindowLongPtr(m_hwnd, plat::GWL_EXSTYLE, intptr_t(ex));
  }
}
