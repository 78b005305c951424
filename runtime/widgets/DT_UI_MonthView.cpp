// The month view (see DT_UI_MonthView.h). Geometry in doubles: columns are
// a seventh of the inner width and rows share the body's height, with cell
// edges rounded to the nearest pixel, so the cells fill the view exactly.
#include "widgets/DT_UI_MonthView.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/DC.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"

namespace {

// Draws a month calendar, finds the day under a point and reads or writes the mark word of a day.
// ComputeMonthLayout turns the parameters into header, body, week count and row height; painting,
// hit testing and the visible range all start from it, so they share one arrangement of weeks.
// Painting walks the weeks column by column, picks a shape, date and colours for a cell and passes
// them to PaintMonthDayCell. Nothing is kept between calls: the mark words live in the caller's
// arrays, indexed by day of the month minus one.
constexpr uint32_t kDay = 86400;
constexpr ColorRef kWeekendGrey = 0x909090;
constexpr const char16_t* kDayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};

// The two halves exist only in a folded month, where the last two weeks share a row and a diagonal
// splits the cell; a blank cell is filled but gets no number, bar or frame.
enum CellKind { CellUpperLeft = 0, CellLowerRight = 1, CellWhole = 2, CellBlank = 3 };

// The first day of the shown month, keeping the month value's time of day.
DateTime FirstOfMonth(const DateTime& month) {
  DateTime first = month;
  first.SetDay(1);
  return first;
}

DateTime AddDays(const DateTime& d, int32_t days) {
  // The day count may be negative, as for the lead days before the first, so the sum is formed in
  // signed 64-bit arithmetic.
  return DateTime::FromSeconds(uint32_t(int64_t(d.GetSeconds()) + int64_t(days) * kDay));
}

ColorRef Scheme(DC& dc, const char16_t* name) {
  Ref<HAL> hal = dc.GetHAL();
  if (!hal)
    hal = GetUIHAL();
  const int32_t index = FindColorName(String(name));
  // A name that is not found falls back to black, and so does a missing HAL, through the plain 0.
  return hal ? hal->GetSchemeColor(index < ColorNameCount ? index : int32_t(ColorIdBlack)) : 0;
}

Ref<Font> MakeFont(const String& face, int32_t pixels, bool bold, bool grey) {
  FontValue v;
  v.face = face;
  v.size = String().Format(u"%dpx", pixels);
  if (bold)
    v.weight = String(u"bold");
  if (grey)
    v.color = String(u"#909090");
  Ref<Font> f(DT_NEW Font());
  f->Assign(v);
  return f;
}

// Which of the three months a date falls in: -1 before, 0 shown, 1 after, 2 none.
int32_t MonthSlot(const DateTime& month, const DateTime& date) {
  // Counting months in one running number makes year ends work: December 2023 is 24287 and January
  // 2024 is 24288, a difference of 1.
  const int32_t shown = month.GetYear() * 12 + month.GetMonth() - 1;
  const int32_t d = date.GetYear() * 12 + date.GetMonth() - 1;
  const int32_t diff = d - shown;
  return diff >= -1 && diff <= 1 ? diff : 2;
}

// The result is null for a date outside the three months and also when the caller supplied no
// array for that month, so callers must test it.
uint32_t* MarksFor(const MonthViewParams& p, const DateTime& date) {
  switch (MonthSlot(p.month, date)) {
  case -1:
    return p.previousMarks;
  case 0:
    return p.currentMarks;
  case 1:
    return p.nextMarks;
  default:
    return nullptr;
  }
}

// The largest square centred in a cell, whose diagonal is the dividing line of a split cell. A
// cell 40 wide and 30 high at the origin gives a square from x 5 to 35 over the full height, and
// wide is true.
struct CellSquare {
  plat::Rect sq;
  bool wide;
};

CellSquare Square(const plat::Rect& c) {
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  const int32_t side = std::min(w, h);
  CellSquare s;
  s.sq.left = c.left + (w - side) / 2;
  s.sq.right = s.sq.left + side;
  s.sq.top = c.top + (h - side) / 2;
  s.sq.bottom = s.sq.top + side;
  s.wide = w > h;
  return s;
}

// The outline is closed: its last point repeats the first, which Polyline needs and Polygon does
// not. In a 40 by 30 cell the upper half ends on the diagonal from (35,0) to (5,30), and the lower
// half starts one pixel to the right, from (36,0) to (6,30), so the halves do not share an edge.
// In a tall cell the shift goes downwards instead.
std::vector<plat::Point> CellOutline(const plat::Rect& c, int32_t kind) {
  const CellSquare s = Square(c);
  if (kind == CellUpperLeft)
    return {{c.left, c.top}, {s.sq.right, c.top}, {s.sq.right, s.sq.top}, {s.sq.left, s.sq.bottom},
            {c.left, s.sq.bottom}, {c.left, c.top}};
  if (kind == CellLowerRight) {
    if (s.wide)
      return {{s.sq.left + 1, c.bottom}, {s.sq.right + 1, c.top}, {c.right, c.top}, {c.right, c.bottom},
              {s.sq.left + 1, c.bottom}};
    return {{c.left, s.sq.bottom + 1}, {c.right, s.sq.top + 1}, {c.right, c.bottom}, {c.left, c.bottom},
            {c.left, s.sq.bottom + 1}};
  }
  return {{c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}, {c.left, c.top}};
}

void DrawNumber(DC& dc, Font* font, int32_t day, plat::Rect r, uint32_t format) {
  plat::DC* p = dc.GetPlatformDC();
  plat::Font previous = p->SelectFont(font->GetPlatformFont());
  p->SetTextColor(font->GetColor(NoColor));
  p->SetBkMode(plat::BkMode::Transparent);
  dc.DrawText(String().Format(u"%d", day), r, format | plat::DtSingleLine | plat::DtNoPrefix);
  p->SelectFont(previous);
}

// One day cell; its rectangle's right and bottom are inclusive.
void PaintMonthDayCell(DC& dc, const plat::Rect& c, const DateTime& date, ColorRef fill, ColorRef hoursColor,
                       ColorRef frame, Font* font, int32_t kind, uint32_t hours) {
  plat::DC* p = dc.GetPlatformDC();
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  // The fill leaves out the right and bottom edge of its rectangle, while those of c belong to the
  // cell, hence the extra pixel.
  const plat::Rect whole{c.left, c.top, c.right + 1, c.bottom + 1};
  if (kind == CellBlank) {
    p->FillRect(whole, fill);
    return;
  }
  const CellSquare s = Square(c);
  if (kind == CellWhole) {
    p->FillRect(whole, fill);
    DrawNumber(dc, font, date.GetDay(), whole,
               h > 14 ? uint32_t(plat::DtLeft | plat::DtTop) : uint32_t(plat::DtCenter | plat::DtVCenter));
  } else {
    const std::vector<plat::Point> pts = CellOutline(c, kind);
    plat::Pen oldPen = p->SelectPen(plat::Pen::Solid(fill));
    plat::Brush oldBrush = p->SelectBrush(plat::Brush::Solid(fill));
    p->Polygon(pts.data(), pts.size() - 1);
    p->SelectPen(oldPen);
    p->SelectBrush(oldBrush);
    // A split cell of 14 pixels or less has no room for two numbers and shows none, whereas a
    // whole cell that low centres its number.
    if (h > 14)
      DrawNumber(dc, font, date.GetDay(), whole,
                 kind == CellUpperLeft ? uint32_t(plat::DtLeft | plat::DtTop) : uint32_t(plat::DtRight | plat::DtBottom));
    // The lower half is painted after the upper one, so drawing the dividing line here puts it on
    // top of both fills.
    if (kind == CellLowerRight) {
      plat::Pen old = p->SelectPen(plat::Pen::Solid(0));
      p->MoveTo(plat::Point{s.sq.right, s.sq.top});
      p->LineTo(plat::Point{s.sq.left - 1, s.sq.bottom + 1});
      p->SelectPen(old);
    }
  }
  if (hours) {
    plat::Rect bar{};
    if (kind == CellWhole) {
      // The bar sits 2 pixels inside the lower right corner and is dropped when either side would
      // be under 3 pixels. A 50 by 50 cell gets a bar of 10 by 40.
      const int32_t bw = MulDiv(w, 20, 100), bh = MulDiv(h, 80, 100);
      if (bw >= 3 && bh >= 3)
        bar = plat::Rect{c.right - bw - 2, c.bottom - bh - 2, c.right - 2, c.bottom - 2};
    } else {
      // In a half cell the bar must clear both the day number, by the offset o, and the diagonal,
      // by giving up its own width in height. For a 60 by 60 cell o is 18, bw is 12 and bh is 80%
      // of 30, so 24: the upper bar ends at (14,44), just short of the diagonal where x + y is 60.
      const int32_t o = std::max(8, MulDiv(std::min(h, w), 30, 100));
      const int32_t bw = MulDiv(w, 20, 100);
      const int32_t bh = MulDiv(s.sq.bottom - bw - o - c.top, 80, 100);
      if (bw >= 3 && bh >= 3)
        bar = kind == CellUpperLeft ? plat::Rect{c.left + 2, c.top + o + 2, c.left + bw + 2, c.top + o + bh + 2}
                                    : plat::Rect{c.right - bw - 2, c.bottom - bh - o - 2, c.right - 2, c.bottom - o - 2};
    }
    if (!bar.IsEmpty())
      DrawHoursBar(dc, bar, hours, hoursColor);
  }
  // The frame comes last so that neither fill nor bar covers it, and it follows the cell's own
  // outline, so in a split cell only one half is framed.
  if (frame != NoColor) {
    const std::vector<plat::Point> pts = CellOutline(c, kind);
    plat::Pen old = p->SelectPen(plat::Pen::Solid(frame));
    p->Polyline(pts.data(), pts.size());
    p->SelectPen(old);
  }
}

}  // namespace

MonthLayout ComputeMonthLayout(const MonthViewParams& params) {
  MonthLayout l;
  l.inner = params.rect;
  if (params.options & MonthBorder)
    l.inner = plat::Rect{l.inner.left + 1, l.inner.top + 1, l.inner.right - 1, l.inner.bottom - 1};
  const int32_t width = l.inner.right - l.inner.left;
  l.columnWidth = width / 7.0;
  const int32_t h = l.inner.bottom - l.inner.top;
  int32_t header = 0;
  if (params.options & (MonthDayHeader | MonthDayHeaderShort)) {
    // The header takes a tenth of the height but no more than a column's width, and never less
    // than 12 pixels.
    const int32_t m = std::min(MulDiv(h, 10, 100), width / 7);
    header = m > 12 ? m : 12;
  }
  const int32_t days = params.month.DaysInMonth();
  // Lead is the number of cells before the first of the month. With Monday first, a month starting
  // on Sunday gives 0 - 1 = -1, which wraps to 6.
  l.lead = FirstOfMonth(params.month).GetWeekday() - ((params.options & MonthMondayFirst) ? 1 : 0);
  if (l.lead < 0)
    l.lead += 7;
  // Days left after the first row, modulo 7, with 0 meaning a full last row. For 31 days and a
  // lead of 5, the first row holds 2 days, 29 % 7 leaves 1 in the last row, and (31 - 1 - 2) / 7 +
  // 2 makes 6 weeks.
  l.lastRowDays = (days - (7 - l.lead)) % 7;
  if (l.lastRowDays == 0)
    l.lastRowDays = 7;
  l.weeks = (days - l.lastRowDays - (7 - l.lead)) / 7 + 2;
  l.rows = l.weeks;
  // Only six-week months fold: weeks stays 6 while rows becomes 5, so code that places things must
  // use rows and code that counts days must use weeks.
  if (l.weeks == 6 && (params.options & MonthFiveRows)) {
    l.rows = 5;
    l.folded = true;
  }
  l.rowHeight = double(h - header) / l.rows;
  l.header = plat::Rect{l.inner.left, l.inner.top, l.inner.right, l.inner.top + header};
  l.body = plat::Rect{l.inner.left, l.header.bottom, l.inner.right, l.inner.bottom};
  return l;
}

void DrawHoursBar(DC& dc, const plat::Rect& bar, uint32_t hours, ColorRef color) {
  plat::DC* p = dc.GetPlatformDC();
  const int32_t n = bar.bottom - bar.top - 2;
  if (n <= 2) {
    p->FillRect(bar, color);
    return;
  }
  plat::Pen oldPen = p->SelectPen(plat::Pen::Solid(color));
  plat::Brush oldBrush = p->SelectBrush(plat::Brush::Solid(0xFFFFFF));
  p->Rectangle(bar);
  p->SelectPen(oldPen);
  p->SelectBrush(oldBrush);
  // Low bars group hours so that a slot stays visible. An inner height of 10 gives 2 hours per
  // slot and 12 slots; hour 9 is then bit 1 of slot 4, and a slot is filled when at least one of
  // its hours is set.
  const int32_t perSlot = n > 12 ? 1 : n > 8 ? 2 : n > 4 ? 3 : 6;
  const int32_t slots = 24 / perSlot;
  const uint32_t mask = (1u << perSlot) - 1;
  const double s = double(n) / slots;
  double at = 1.0;
  for (int32_t i = 0; i < slots; ++i, at += s) {
    if (!(hours & (mask << (i * perSlot))))
      continue;
    const int32_t top = bar.top + int32_t(at + 0.5);
    // The extra pixel of height closes gaps that rounding would leave between neighbouring slots.
    p->FillRect(plat::Rect{bar.left + 1, top, bar.right, top + std::max(1, int32_t(s + 0.5)) + 1}, color);
  }
}

void PaintMonthView(DC& dc, const MonthViewParams& params) {
  if (params.clipRect.Intersect(params.rect).IsEmpty())
    return;
  const MonthLayout l = ComputeMonthLayout(params);
  const String face = params.face.IsEmpty() ? String(u"Verdana") : params.face;
  const uint32_t o = params.options;
  const bool names = (o & (MonthDayHeader | MonthDayHeaderShort)) != 0;
  const int32_t headerHeight = l.header.bottom - l.header.top;
  const int32_t daySize =
      std::max(8, MulDiv(int32_t(std::min(l.rowHeight, l.columnWidth)), 30, 100));
  Ref<Font> dayFont = MakeFont(face, daySize, false, false);
  Ref<Font> weekendFont = MakeFont(face, daySize, false, true);

  const ColorRef dayColor = params.dayColor != NoColor ? params.dayColor : Scheme(dc, u"DatePickerBackground");
  const ColorRef headerColor = params.headerColor != NoColor ? params.headerColor : Scheme(dc, u"DatePickerDayHeader");
  // Days of other months fall back to the header colour already resolved above, so headerColor
  // must be settled first.
  const ColorRef otherColor = params.otherDayColor != NoColor ? params.otherDayColor : headerColor;
  const ColorRef gridColor = params.gridColor != NoColor ? params.gridColor : Scheme(dc, u"DatePickerGrid");
  const ColorRef borderColor = params.borderColor != NoColor ? params.borderColor : Scheme(dc, u"DatePickerBorder");
  const ColorRef hoursColor = params.hoursColor != NoColor ? params.hoursColor : ColorRef(0xC80000);
  plat::DC* p = dc.GetPlatformDC();
  const bool mondayFirst = (o & MonthMondayFirst) != 0;
  // Weekends are judged by column, so the test depends on which day the week starts with.
  auto weekend = [&](int32_t column) {
    return (o & MonthShadeWeekend) && (mondayFirst ? column >= 5 : (column == 0 || column == 6));
  };

  if (names) {
    const int32_t headerSize = std::max(12, MulDiv(headerHeight, (o & MonthDayHeaderShort) ? 80 : 40, 100));
    Ref<Font> headerFont = MakeFont(face, headerSize, true, false);
    Ref<Font> weekendHeader = MakeFont(face, headerSize, true, true);
    p->SetBkMode(plat::BkMode::Transparent);
    double x = l.header.left;
    for (int32_t c = 0; c < 7; ++c, x += l.columnWidth) {
      // Both edges are truncated, and the extra pixel on the right makes neighbours overlap
      // instead of leaving a gap.
      plat::Rect cell{int32_t(x), l.header.top, int32_t(x + l.columnWidth) + 1, l.header.top + headerHeight};
      p->FillRect(cell, headerColor);
      Font* font = weekend(c) ? weekendHeader.Get() : headerFont.Get();
      const String name(kDayNames[(c + (mondayFirst ? 1 : 0)) % 7]);
      plat::Font previous = p->SelectFont(font->GetPlatformFont());
      p->SetTextColor(font->GetColor(NoColor));
      dc.DrawText((o & MonthDayHeaderShort) ? name.Left(1) : name, cell,
                  plat::DtCenter | plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix);
      p->SelectFont(previous);
    }
    plat::Pen old = p->SelectPen(plat::Pen::Solid(gridColor));
    p->MoveTo(plat::Point{l.header.left, l.header.bottom - 1});
    p->LineTo(plat::Point{l.header.right, l.header.bottom - 1});
    p->SelectPen(old);
  }
  if (params.clipRect.Intersect(l.body).IsEmpty())
    return;

  const DateTime today = DateTime::Now();
  // The time of day is dropped here, so the dates built from it fall on midnight.
  const DateTime first = FirstOfMonth(params.month).DateOnly();
  const int32_t days = params.month.DaysInMonth();
  double y = l.body.top;
  for (int32_t r = 0; r < l.weeks; ++r) {
    const bool upper = l.folded && r == l.weeks - 2;
    const bool lower = l.folded && r == l.weeks - 1;
    const int32_t rowTop = int32_t(y + 0.5);
    double x = l.body.left;
    // S counts days from the first of the month and j is the day number. With a lead of 3 the
    // first cell has S = -3 and j = -2, and the first of the month lands in column 3 with j = 1.
    int32_t S = 7 * r - l.lead;
    for (int32_t c = 0; c < 7; ++c, x += l.columnWidth, ++S) {
      const int32_t j = S + 1;
      const bool shown = j >= 1 && j <= days;
      int32_t kind;
      // A cell of the second last week is split only where the last week puts something in its
      // other half; elsewhere it stays whole.
      if (upper)
        kind = (c < l.lastRowDays || (o & MonthOtherMonths)) ? CellUpperLeft : CellWhole;
      else if (lower) {
        // Painting here would cover the whole cell that the week above has just drawn in the same
        // place.
        if (!shown && !(o & MonthOtherMonths))
          continue;
        kind = CellLowerRight;
      } else
        kind = shown || (o & MonthOtherMonths) ? CellWhole : CellBlank;
      // Both edges round the running position, so a cell ends one pixel before the next begins.
      // Columns 20.4 wide start at 0, 20, 41 and 61.
      plat::Rect cell{int32_t(x + 0.5), rowTop, int32_t(x + l.columnWidth + 0.5) - 1, int32_t(y + l.rowHeight + 0.5) - 1};
      // The first pixel column and row of a cell are left to the grid lines, which round to the
      // same positions; the outer edges have no line.
      if (o & MonthGrid) {
        if (c > 0)
          cell.left += 1;
        if (r > 0)
          cell.top += 1;
      }
      cell.right = std::min(cell.right, l.body.right);
      cell.bottom = std::min(cell.bottom, l.body.bottom);
      Font* font = weekend(c) ? weekendFont.Get() : dayFont.Get();
      const DateTime date = AddDays(first, S);
      uint32_t* marks = j <= 0 ? params.previousMarks : shown ? params.currentMarks : params.nextMarks;
      ColorRef fill = shown ? dayColor : otherColor;
      ColorRef frame = NoColor;
      if ((o & MonthHighlightToday) && date.GetYear() == today.GetYear() && date.GetMonth() == today.GetMonth() &&
          date.GetDay() == today.GetDay())
        frame = 0x0000FF;
      uint32_t hours = 0;
      // A month without an array is drawn unmarked. The first set fill bit wins, an outline mark
      // replaces the frame for today, and the pressed shade comes after the fills so that it
      // darkens whichever was chosen.
      if (marks) {
        const uint32_t w = marks[date.GetDay() - 1];
        if (w & MarkOutline)
          frame = params.todayColor;
        if (w & MarkFill1)
          fill = params.markFill1;
        else if (w & MarkFill2)
          fill = params.markFill2;
        else if (w & MarkFill3)
          fill = params.markFill3;
        if (w & MarkPressed)
          fill = BlendColors(fill, 0x000000, 20);
        hours = w & MarkHours;
      }
      PaintMonthDayCell(dc, cell, date, fill, hoursColor, frame, font, kind, hours);
    }
    // The position stops at the last drawn row. In a folded month weeks 4 and 5, counted from 0,
    // therefore get the same y and share their cells.
    if (r < l.rows - 1)
      y += l.rowHeight;
  }

  if (o & MonthGrid) {
    plat::Pen old = p->SelectPen(plat::Pen::Solid(gridColor));
    for (int32_t i = 1; i <= 6; ++i) {
      const int32_t gx = l.body.left + int32_t(i * l.columnWidth + 0.5);
      p->MoveTo(plat::Point{gx, l.body.top});
      p->LineTo(plat::Point{gx, l.body.bottom});
    }
    for (int32_t i = 1; i <= l.rows - 1; ++i) {
      const int32_t gy = l.body.top + int32_t(i * l.rowHeight + 0.5);
      p->MoveTo(plat::Point{l.body.left, gy});
      p->LineTo(plat::Point{l.body.right, gy});
    }
    p->SelectPen(old);
  }
  if (o & MonthBorder)
    p->FrameRect(params.rect, plat::Brush::Solid(borderColor));
}

bool HitTestMonthDay(plat::Point pt, const MonthViewParams& params, DateTime& outDate, plat::Rect& outCell) {
  const MonthLayout l = ComputeMonthLayout(params);
  if (!params.rect.Contains(pt) || !l.body.Contains(pt))
    return false;
  const int32_t dy = pt.y - l.body.top, dx = pt.x - l.body.left;
  int32_t row = int32_t(dy / l.rowHeight);
  const int32_t column = int32_t(dx / l.columnWidth);
  // The cell handed back is the drawn one, so the row is saved before the fold test may move on to
  // the sixth week.
  const int32_t drawnRow = row;
  if (l.folded && row == l.rows - 1) {
    const int32_t cw = std::max(1, int32_t(l.columnWidth)), rh = std::max(1, int32_t(l.rowHeight));
    // Points beyond the diagonal belong to the later week. With cells of 40 by 40, an offset of
    // (30,20) gives 30 > 20 and selects the last week, while (10,20) stays in the one before.
    if ((dx % cw) > rh - (dy % rh))
      row += 1;
  }
  // The time of day is kept, so outDate carries that of the month value, unlike the dates used in
  // painting.
  const DateTime first = FirstOfMonth(params.month);
  const int32_t days = params.month.DaysInMonth();
  // All three branches amount to 7 * row - lead + column. With 31 days, a lead of 5 and one day in
  // the last row, row 5 and column 0 give 30, the 31st.
  int32_t offset;  // days after the first of the month
  if (row == 0)
    offset = column - l.lead;
  else if (row == l.weeks - 1)
    offset = column < l.lastRowDays ? days - l.lastRowDays + column : days - 1 + (column - l.lastRowDays + 1);
  else
    offset = 7 * row - l.lead + column;
  outDate = AddDays(first, offset);
  const int32_t left = l.body.left + int32_t(column * l.columnWidth);
  const int32_t top = l.body.top + int32_t(drawnRow * l.rowHeight);
  outCell = plat::Rect{left, top, left + int32_t(l.columnWidth) + 1, top + int32_t(l.rowHeight) + 1};
  return true;
}

void GetVisibleDateRange(const MonthViewParams& params, DateTime& first, DateTime& last) {
  const MonthLayout l = ComputeMonthLayout(params);
  const DateTime start = FirstOfMonth(params.month).DateOnly();
  const int32_t days = params.month.DaysInMonth();
  if (params.options & MonthOtherMonths) {
    first = AddDays(start, -l.lead);
    // The rest of the last row is added. With 31 days, a lead of 5 and one day in the last row,
    // the range runs from day -5 to day 36 after the first, which is 42 days or six full weeks.
    last = AddDays(start, days - 1 + (7 - l.lastRowDays));
  } else {
    first = start;
    last = AddDays(start, days - 1);
  }
  // The end is inclusive: the last second of the last day.
  last = DateTime::FromSeconds(last.GetSeconds() + kDay - 1);
}

// A day without an array reads as 0, the same as a day without marks.
uint32_t GetDayMarks(const MonthViewParams& params, const DateTime& date) {
  const uint32_t* marks = MarksFor(params, date);
  return marks ? marks[date.GetDay() - 1] : 0;
}

void SetDayMarks(const MonthViewParams& params, const DateTime& date, uint32_t word) {
  // Without an array for the month the word is dropped silently. An array that is supplied needs
  // an element for each day of its month.
  if (uint32_t* marks = MarksFor(params, date))
    marks[date.GetDay() - 1] = word;
}
