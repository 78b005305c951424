// The date picker's drop-down: "Today", the year between its two arrow
// buttons and "None" along the top, a strip of month names, and the month
// view below. It opens under the field (over it when there is no room
// below), inside the work area, holds the capture and runs the
// application's wait steps until a choice or a press outside ends it.
#include "widgets/DT_UI_DateTimePicker_Win32.h"

#include <algorithm>

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "platform/gfx/DC.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_DropDown.h"

namespace {

// The array counts from 0 and DateTime months from 1, hence the -1 and +1 where the two meet. Its
// order fills the strip as two rows of six.
constexpr const char16_t* kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The right and bottom edges count as inside. The parts of the top row still don't overlap,
// because each one starts at least one pixel after the previous one's right edge.
bool InsideInclusive(const plat::Rect& r, plat::Point p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Runs wait steps until the left button is released, the capture is lost or
// the application ends.
void WaitForRelease() {
  Ref<PlatformApp> app = GetPlatformApp();
  if (!app)
    return;
  // The waiting state must be taken back on each way out of the loop, so the loop is left by break
  // and not by return.
  Status::SetWaiting(true);
  for (;;) {
    const int code = app->Wait(plat::Infinite, -1, nullptr);
    if (code == WaitEnd || code == WaitCaptureCancelled || code == WaitLButtonUp)
      break;
  }
  Status::SetWaiting(false);
}

}  // namespace

// Here a is the average character width and h the text height. With a = 7, h = 16 and a client of
// 224 by 208, H is 21: today spans x 2 to 72, the arrows 73 to 92 and 136 to 155, the year 93 to
// 135, and none 165 to 222. The months take y 22 to 54 and the days 55 to 208. Only none, the
// months and the days depend on the client's size.
DatePickerLayout ComputeDatePickerLayout(const plat::Rect& c, int32_t a, int32_t h) {
  DatePickerLayout l;
  const int32_t H = h + 5;
  l.today = plat::Rect{2, 2, 10 * a + 2, H};
  l.previousYear = plat::Rect{l.today.right + 1, 2, l.today.right + H - 1, H};
  l.year = plat::Rect{l.previousYear.right + 1, 2, l.previousYear.right + 6 * a + 1, H};
  l.nextYear = plat::Rect{l.year.right + 1, 2, l.year.right + H - 1, H};
  l.none = plat::Rect{l.nextYear.right + 10, 2, c.right - 2, H};
  l.months = plat::Rect{c.left, H + 1, c.right, H + 1 + 2 * h};
  l.days = plat::Rect{c.left, l.months.bottom + 1, c.right, c.bottom};
  return l;
}

// The layout is worked out anew on each call, so painting and hit testing agree after a change of
// font or size.
DatePickerLayout DatePickerDropDown::Layout() {
  plat::Rect client;
  GetClientRect(client);
  Ref<Font> font = GetFont();
  const plat::TextMetrics& tm = font->GetTextMetrics();
  return ComputeDatePickerLayout(client, tm.aveCharWidth, tm.height);
}

// Painting and hit testing both build their month view here, so a press finds the day drawn at
// that point. The month shown is that of m_selected.
MonthViewParams DatePickerDropDown::DayGrid(const DatePickerLayout& l, const plat::Rect& clip, uint32_t options) {
  MonthViewParams p;
  if (Ref<Font> font = GetFont())
    p.face = font->GetFace();
  p.rect = l.days;
  p.clipRect = clip;
  p.month = m_selected;
  p.options = options;
  return p;
}

// Prepares and places the window, then blocks in RunDropDown() until m_running is lowered, which
// LButtonDown() does. The result is true only if a choice was made; otherwise selected keeps the
// caller's value.
bool DatePickerDropDown::Run(DateTime& selected) {
  if (!m_owner)
    return false;
  // The drop-down's loop dispatches events; their handlers may remove the picker and its drop-down.
  KeepAlive<DatePickerDropDown> keep(this);
  // m_owner can be cleared while handlers run, so a counted reference is held for the whole call.
  Ref<DateTimePicker> owner(m_owner);
  Ref<HAL> hal = owner->GetHAL();
  if (!m_realised) {
    SetStyle(WindowStyleToolWindow, 0);
    SetCaption(String(u"Morvane DateTime"));
    CreateWithHAL(hal.Get());
    m_realised = true;
  }
  Ref<Font> font = GetFont();
  const plat::TextMetrics& tm = font->GetTextMetrics();
  const int32_t width = 32 * tm.aveCharWidth, height = 13 * tm.height;
  plat::Rect field;
  owner->GetScreenRect(field);
  const plat::Rect work = hal ? hal->GetWorkArea(true) : GetDesktopScreenRect();
  const int32_t fieldBottom = field.bottom - 1;
  plat::Rect r;
  // Below is preferred, and is also used when there is no room above; KeepInside() then corrects
  // the position. With height 208, a work area ending at 768 and a field from 580 to 600, only 169
  // pixels remain below, so the list goes above, from 372 to 581. Either way it overlaps the
  // field's edge by one pixel.
  if (height < work.bottom - fieldBottom || field.top < height)
    r = plat::Rect{field.left, fieldBottom, field.left + width, fieldBottom + height};
  else
    r = plat::Rect{field.left, field.top - height, field.left + width, field.top + 1};
  r = KeepInside(r, work);

  // A picker without a date starts from today, so that there is a month to show.
  m_selected = owner->GetDate().IsValid() ? owner->GetDate() : DateTime::Now().DateOnly();
  // The same object serves each opening, so the pressed part and the choice of the last run must
  // be reset.
  m_pressed = PartNone;
  m_chosen = false;
  SetRect(r);
  RunDropDown(*this, false, m_running);
  if (m_chosen)
    selected = m_selected;
  return m_chosen;
}

// Finds the part under the pointer and the date it would give, shows it pressed while waiting for
// the release, and takes the date over only if the pointer is still on that part. Year and month
// presses just move the view; Today, None and a day end the run.
bool DatePickerDropDown::LButtonDown(const MouseInput& mouse) {
  // Choosing a date fires the picker's events; their handlers may remove the drop-down.
  KeepAlive<DatePickerDropDown> keep(this);
  plat::Rect client;
  GetClientRect(client);
  const plat::Point p{mouse.x, mouse.y};
  if (!InsideInclusive(client, p)) {
    // m_chosen is still false from Run(), so the picker keeps its date.
    m_running = false;
    return true;
  }
  const DatePickerLayout l = Layout();
  Part part = PartNone;
  DateTime candidate;
  plat::Rect pressed{};
  bool stays = true;
  if (InsideInclusive(l.nextYear, p)) {
    part = PartNextYear;
    // WithYearMonth() shortens the day where needed: from 29 February 2024 the next year gives 28
    // February 2025.
    candidate = WithYearMonth(m_selected, m_selected.GetYear() + 1, m_selected.GetMonth());
    pressed = l.nextYear;
  } else if (InsideInclusive(l.previousYear, p)) {
    part = PartPreviousYear;
    candidate = WithYearMonth(m_selected, m_selected.GetYear() - 1, m_selected.GetMonth());
    pressed = l.previousYear;
  } else if (InsideInclusive(l.today, p)) {
    part = PartToday;
    candidate = DateTime::Now();
    pressed = l.today;
    stays = false;
  } else if (InsideInclusive(l.none, p)) {
    part = PartClear;
    // None is a real choice whose date is invalid. Run() reports it as chosen, unlike a press
    // outside, and the picker ends up without a date.
    candidate = DateTime::FromSeconds(DateTime::Invalid);
    pressed = l.none;
    stays = false;
  } else if (l.months.Contains(p)) {
    const double cw = l.months.Width() / 6.0, rh = l.months.Height() / 2.0;
    const int32_t row = int32_t((p.y - l.months.top) / rh), column = int32_t((p.x - l.months.left) / cw);
    // The limits keep the index within 0 to 11 at the strip's far edges. With a strip 224 wide and
    // 32 high starting at y 22, a press at (100, 40) falls in row 1, column 2, which is index 8,
    // so month 9.
    m_hotMonth = std::min(row, 1) * 6 + std::min(column, 5);
    part = PartMonth;
    candidate = WithYearMonth(m_selected, m_selected.GetYear(), m_hotMonth + 1);
    const int32_t left = l.months.left + int32_t(column * cw), top = l.months.top + int32_t(row * rh);
    pressed = plat::Rect{left, top, left + int32_t(cw) + 1, top + int32_t(rh) + 1};
  } else if (l.days.Contains(p)) {
    DateTime day;
    if (!HitTestMonthDay(p, DayGrid(l, plat::Rect{}, 0x9D), day, pressed))
      return true;
    part = PartDay;
    // Paint() marks m_hotDate while the button is down, because m_selected doesn't change before
    // the release.
    candidate = m_hotDate = day;
    stays = false;
  } else {
    // The gaps between parts, such as the ten pixels before None, do nothing and leave the list
    // open.
    return true;
  }
  // This must be set before the wait, since the pressed look is painted by events handled during
  // it.
  m_pressed = part;
  InvalidateRect(pressed);
  WaitForRelease();
  m_pressed = PartNone;
  // The pointer may have moved during the wait, so its position is read again; letting go
  // elsewhere withdraws the press.
  const plat::Point now = GetMousePosition(true);
  if (!InsideInclusive(pressed, now)) {
    InvalidateRect(pressed);
    return true;
  }
  m_selected = candidate;
  if (stays) {
    Invalidate();
  } else {
    // Lowering the flag ends the loop in Run(), which then hands m_selected to the picker.
    m_running = false;
    m_chosen = true;
  }
  return true;
}

void DatePickerDropDown::Paint(DC* dc, const plat::Rect& update) {
  plat::DC* p = dc->GetPlatformDC();
  const ColorRef background = SchemeColor(FindColorName(String(u"DatePickerBackground")));
  const ColorRef grid = SchemeColor(FindColorName(String(u"DatePickerGrid")));
  p->FillRect(update, background);
  Ref<Font> font = GetFont();
  plat::Font previous = p->SelectFont(font->GetPlatformFont());
  p->SetBkMode(plat::BkMode::Transparent);
  p->SetTextColor(font->GetColor(SchemeColor(ColorIdPushbuttonText)));
  const ColorRef highlight = SchemeColor(ColorIdHighlight);
  const ColorRef pressedHighlight = BlendColors(highlight, 0x000000, 10);
  const DatePickerLayout l = Layout();
  const uint32_t centred = plat::DtCenter | plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix;

  plat::Rect year = l.year;
  dc->DrawText(String().Format(u"%d", m_selected.GetYear()), year, centred);
  dc->FrameRectColor(l.year, grid);
  // Draws one button, pressed if it is the part held down, and returns the rectangle for its label
  // or arrow.
  auto button = [&](const plat::Rect& r, Part part) {
    plat::Rect content = r;
    DrawButtonFace(*dc, r, FaceEnabled | (m_pressed == part ? FacePressed : 0), background, &content);
    return content;
  };
  DrawButtonArrow(*dc, button(l.previousYear, PartPreviousYear), true, ArrowLeft);
  DrawButtonArrow(*dc, button(l.nextYear, PartNextYear), true, ArrowRight);
  plat::Rect today = button(l.today, PartToday);
  dc->DrawText(String(u"Today"), today, centred);
  plat::Rect none = button(l.none, PartClear);
  dc->DrawText(String(u"None"), none, centred);

  const int32_t h = font->GetTextMetrics().height;
  // The width stays fractional and is cut only per cell, so rounding doesn't add up: at 224 pixels
  // the cells start at 1, 38 and 75.
  const double w = l.months.Width() / 6.0;
  plat::Pen oldPen = p->SelectPen(plat::Pen::Solid(grid));
  int32_t y = l.months.top;
  for (int32_t row = 0; row < 2; ++row, y += h) {
    double x = 1.0;
    for (int32_t column = 0; column < 6; ++column, x += w) {
      const int32_t index = row * 6 + column;
      plat::Rect cell{int32_t(x), y, int32_t(x + w), y + h};
      // The pressed month is tested first, so its darker fill wins when it is also the selected
      // month.
      if (m_pressed == PartMonth && index == m_hotMonth)
        p->FillRect(cell, pressedHighlight);
      else if (index == m_selected.GetMonth() - 1)
        p->FillRect(cell, highlight);
      dc->DrawText(String(kMonths[index]), cell, plat::DtCenter | plat::DtTop | plat::DtSingleLine | plat::DtNoPrefix);
      if (column > 0) {
        p->MoveTo(plat::Point{cell.left, y});
        p->LineTo(plat::Point{cell.left, y + h});
      }
    }
    // The line is drawn after the row's cells so that their fills don't cover it.
    p->MoveTo(plat::Point{0, y});
    p->LineTo(plat::Point{l.months.right, y});
  }
  p->MoveTo(plat::Point{0, y});
  p->LineTo(plat::Point{l.days.right, y});
  p->SelectPen(oldPen);
  p->SelectFont(previous);

  // The view only points at these arrays, so they must live until PaintMonthView() has returned.
  // Entry 0 stands for day 1.
  uint32_t previousMarks[31] = {}, currentMarks[31] = {}, nextMarks[31] = {};
  MonthViewParams view = DayGrid(l, update, 0x19D);
  view.markFill1 = highlight;
  view.markFill2 = pressedHighlight;
  view.previousMarks = previousMarks;
  view.currentMarks = currentMarks;
  view.nextMarks = nextMarks;
  currentMarks[m_selected.GetDay() - 1] = MarkFill1;
  // The pressed day is marked through SetDayMarks() by its full date, as the view has separate
  // marks for the months before and after.
  if (m_pressed == PartDay)
    SetDayMarks(view, m_hotDate, MarkFill2);
  PaintMonthView(*dc, view);

  // The frame comes last so that the month view can't paint over it.
  plat::Rect client;
  GetClientRect(client);
  dc->FrameRectColor(client, SchemeColor(FindColorName(String(u"DatePickerBorder"))));
}
