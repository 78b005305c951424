// The check box's value and input: a press waits for the left button's
// release and toggles when it ends anywhere in the client rectangle (edges
// included); space and the accelerator toggle too. Read-only refuses the
// press and the space bar.
#include "widgets/DT_UI_CheckBox_Win32.h"

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"

#include "platform/ui/Input.h"

void CheckBox::Create() {
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagAutoSizeFromCaption | WindowFlagRepaintOnMove |
                     WindowFlagRepaintOnEnable | WindowFlagLayoutOnFont | WindowFlagRepaintOnFocus |
                     WindowFlagTabStop | WindowFlagHoverRepaint,
                 0);
  Widget<FormDataElement>::Create();
  SetCursorKind(plat::CursorHand, true);
}

void CheckBox::SetChecked(bool checked, bool byUser) {
  if (checked == ((m_options & CheckChecked) != 0))
    return;
  m_options = checked ? (m_options | CheckChecked) : (m_options & ~CheckChecked);
  Invalidate();
  Var args;
  args[u"byUser"].SetBool(byUser);
  FireEvent(String(u"Clicked"), args, false, false);
}

void CheckBox::ToggleByUser() {
  // The box's change events run handlers that may remove it.
  KeepAlive<CheckBox> keep(this);
  m_options ^= CheckChecked;
  Invalidate();
  Var args;
  args[u"ByUser"].SetBool(true);
  FireEvent(String(u"Clicked"), args, false, false);
  SetDirty(true);
}

bool CheckBox::LButtonDown(const MouseInput&) {
  if (m_options & CheckReadOnly)
    return false;
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<CheckBox> keep(this);
  const plat::Rect box = GetBoxRect(nullptr);
  int code = WaitEnd;
  {
    PressTracker press(this, WaitLButtonUp);
    m_options |= CheckPressed;
    InvalidateRect(box);
    do
      code = press.Step();
    while (!press.Ends(code));
    m_options &= ~CheckPressed;
    InvalidateRect(box);
  }
  if (code == WaitLButtonUp && InsideInclusive(this, GetMousePosition(true))) {
    if (CanTakeFocus())
      SetFocus();
    ToggleByUser();
  }
  return true;
}

bool CheckBox::OnChar(uint32_t ch, uint32_t) {
  if ((m_options & CheckReadOnly) || ch != ' ')
    return false;
  ToggleByUser();
  return true;
}

// The accelerator toggles the box as the user's own act, read-only or not
// (read-only refuses the pointer and the space bar), and leaves the changed
// flag as it was.
void CheckBox::OnAccelerator() { SetChecked(!(m_options & CheckChecked), true); }
