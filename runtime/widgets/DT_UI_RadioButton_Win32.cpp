// The radio button's value and click: a press waits for the left button's
// release; released inside (edges included), an unchecked or ungrouped
// button toggles, clears its group and fires "Clicked" by the user.
#include "widgets/DT_UI_RadioButton_Win32.h"

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"

void RadioButton::Create() {
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagAutoSizeFromCaption | WindowFlagRepaintOnMove |
                     WindowFlagRepaintOnEnable | WindowFlagLayoutOnFont | WindowFlagRepaintOnFocus | WindowFlagTabStop,
                 0);
  Widget<FormDataElement>::Create();
}

void RadioButton::SetRadioGroup(const String& group) {
  m_radioGroup = group;
  m_options = group.IsEmpty() ? (m_options & ~RadioInGroup) : (m_options | RadioInGroup);
}

void RadioButton::SetValue(const Var& in) {
  const bool checked = in.GetBool();
  if (checked == ((m_options & RadioChecked) != 0))
    return;
  m_options = checked ? (m_options | RadioChecked) : (m_options & ~RadioChecked);
  if (checked && (m_options & RadioInGroup))
    ClearRadioGroup(m_radioGroup);
  Invalidate();
}

void RadioButton::OnAddedToForm() {
  Var args;
  args[u"byUser"].SetBool(false);
  FireEvent(String(u"Clicked"), args, false, false);
}

bool RadioButton::LButtonDown(const MouseInput&) {
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<RadioButton> keep(this);
  const plat::Rect box = GetBoxRect(nullptr);
  int code = WaitEnd;
  {
    PressTracker press(this, WaitLButtonUp);
    m_options |= RadioPressed;
    InvalidateRect(box);
    do
      code = press.Step();
    while (!press.Ends(code));
    m_options &= ~RadioPressed;
    InvalidateRect(box);
  }
  if (code != WaitLButtonUp || !InsideInclusive(this, GetMousePosition(true)))
    return true;
  if ((m_options & RadioChecked) && (m_options & RadioInGroup))
    return true;
  m_options ^= RadioChecked;
  if (m_options & RadioInGroup)
    ClearRadioGroup(m_radioGroup);
  Invalidate();
  Var args;
  args[u"byUser"].SetBool(true);
  FireEvent(String(u"Clicked"), args, false, false);
  SetDirty(true);
  return true;
}
