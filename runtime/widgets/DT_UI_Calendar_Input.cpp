// The calendar's mouse: a press on a day shows it pressed until the
// release, and a release on the same day fires "DayClicked" with its date.
#include "widgets/DT_UI_Calendar_Win32.h"

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"

bool Calendar::LButtonDown(const MouseInput& mouse) {
  if (m_marksDirty)
    RebuildMarks();
  MonthViewParams p = Params(plat::Rect{});
  DateTime day;
  plat::Rect cell;
  if (!HitTestMonthDay(plat::Point{mouse.x, mouse.y}, p, day, cell))
    return false;
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<Calendar> keep(this);
  m_pressedDate = day;
  const uint32_t word = GetDayMarks(p, day);
  SetDayMarks(p, day, word | MarkPressed);
  InvalidateRect(cell);
  {
    PressTracker press(this, WaitLButtonUp);
    while (!press.Ends(press.Step())) {
    }
  }
  SetDayMarks(p, day, GetDayMarks(p, day) & ~MarkPressed);
  InvalidateRect(cell);
  const plat::Point at = GetMousePosition(true);
  DateTime released;
  if (HitTestMonthDay(at, p, released, cell) && released == m_pressedDate) {
    Var args;
    args[u"date"].SetDateTime(released.GetSeconds());
    FireEvent(String(u"DayClicked"), args, false, false);
  }
  return true;
}
