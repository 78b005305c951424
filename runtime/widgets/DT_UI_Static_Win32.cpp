// The label's model and its click: a press captures the mouse and waits for
// the left button's release; released inside (edges included), "Clicked"
// fires with "ctrl" telling whether Control was held at the press.
#include "widgets/DT_UI_Static_Win32.h"

#include <cmath>

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"
#include "ui/DT_UI_Unit.h"

#include "platform/ui/Messages.h"
#include "values/DT_VarDisplay.h"

void StaticText::Create() {
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagAutoSizeFromCaption | WindowFlagRepaintOnMove |
                     WindowFlagRepaintOnEnable | WindowFlagLayoutOnFont | WindowFlagHoverRepaint,
                 WindowFlagTabStop);
  Widget<FormDataElement>::Create();
}

void StaticText::SetValue(const Var& in) {
  Var text;
  text.SetStringW(VarDisplayText(in));
  SetProperty(String(u"caption"), text);
}

void StaticText::ApplyHeightRule() {
  SetMultiLineHeightFlag((m_textFlags & TextMultiLine) && Height().GetKind() == UnitNone);
}

bool StaticText::GetNaturalWidth(double& out, double) {
  const String& caption = GetCaptionText();
  if (caption.IsEmpty())
    return false;
  const plat::Rect r = MeasureText(&caption, GetFont().Get(), -1, (m_textFlags & TextMultiLine) != 0, false);
  out = r.right - r.left + ((m_textFlags & TextBorder) ? 5 : 0);
  return true;
}

bool StaticText::GetNaturalHeight(double& out, double width) {
  const String& caption = GetCaptionText();
  if (caption.IsEmpty()) {
    out = 0;
    return true;
  }
  const plat::Rect r = MeasureText(&caption, GetFont().Get(), int32_t(std::lround(width)),
                                   (m_textFlags & TextMultiLine) != 0, false);
  out = r.bottom - r.top + ((m_textFlags & TextBorder) ? 4 : 0);
  return true;
}

bool StaticText::LButtonDown(const MouseInput& mouse) {
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<StaticText> keep(this);
  const bool ctrl = (mouse.keys & plat::MK_CONTROL) != 0;
  int code = WaitEnd;
  {
    PressTracker press(this, WaitLButtonUp);
    do
      code = press.Step();
    while (!press.Ends(code));
  }
  if (code == WaitLButtonUp && InsideInclusive(this, GetMousePosition(true))) {
    Var args;
    args[u"ctrl"].SetBool(ctrl);
    FireEvent(String(u"Clicked"), args, false, false);
  }
  return true;
}
