// The calendar's painting: the month view over the client area.
#include "widgets/DT_UI_Calendar_Win32.h"

void Calendar::Paint(DC* dc, const plat::Rect& update) {
  if (m_marksDirty)
    RebuildMarks();
  PaintMonthView(*dc, Params(update));
}
