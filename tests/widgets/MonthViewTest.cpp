// The month view's rules: layout of four to six weeks and the fold, hit
// tests on the body's edges and in split cells, the visible range, mark
// filing across a year's end, hours bars; and the calendar's marks built
// from appointments.
#include <gtest/gtest.h>

#include "platform/gfx/DC.h"
#include "ui/DT_UI_GDI.h"
#include "widgets/DT_UI_Calendar_Win32.h"
#include "widgets/DT_UI_MonthView.h"

namespace {

// Parses an ISO date for the cases below. A bad string only records a failure, and the unusable
// date is still returned, so the test runs on and may fail again further down.
DateTime At(const char16_t* iso) {
  DateTime d;
  d.ParseIso(String(iso));
  EXPECT_TRUE(d.IsValid()) << "bad test date";
  return d;
}

// The default 140 x 120 rectangle divides evenly: seven columns of 20 pixels, and rows of 30, 24
// or 20 pixels for four, five or six weeks. The pixel positions in the hit tests rely on this.
MonthViewParams View(const char16_t* month, uint32_t options, plat::Rect rect = {0, 0, 140, 120}) {
  MonthViewParams p;
  p.rect = rect;
  p.clipRect = rect;
  p.month = At(month);
  p.options = options;
  return p;
}

}  // namespace

TEST(MonthView, LaysOutFourToSixWeeksAndFoldsTheSixth) {
  const struct {
    const char* what;
    const char16_t* month;
    uint32_t options;
    // weeks counts the calendar weeks the month touches, rows those laid out, so the two differ
    // only when folded. lead is the number of cells before the 1st. August 2015 has lead 6, and 6
    // + 31 = 37 = 5 * 7 + 2, hence six weeks with 2 days in the last; folding leaves that 2
    // unchanged.
    int32_t weeks, rows, lead, lastRowDays;
    bool folded;
  } cases[] = {
      {"a February starting on Sunday fills four rows", u"2015-02-10 12:00:00", 0, 4, 4, 0, 7, false},
      {"a 31-day month starting on Saturday spans six weeks", u"2015-08-10 00:00:00", 0, 6, 6, 6, 2, false},
      {"FiveRows folds the sixth week", u"2015-08-10 00:00:00", MonthFiveRows, 6, 5, 6, 2, true},
      {"Monday first moves the lead", u"2015-08-10 00:00:00", MonthMondayFirst, 6, 6, 5, 1, false},
      {"an ordinary five-week month", u"2015-09-10 00:00:00", MonthFiveRows, 5, 5, 2, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MonthLayout l = ComputeMonthLayout(View(c.month, c.options));
    EXPECT_EQ(l.weeks, c.weeks);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.lead, c.lead);
    EXPECT_EQ(l.lastRowDays, c.lastRowDays);
    EXPECT_EQ(l.folded, c.folded);
    // Holds only because these cases have neither border nor day-name row, so the body is the full
    // 120 pixels.
    EXPECT_DOUBLE_EQ(l.rowHeight * l.rows, 120.0) << "the rows fill the body";
  }
  // A day-name row is at least 12 pixels high; a border insets everything.
  const MonthLayout named = ComputeMonthLayout(View(u"2015-02-10 00:00:00", MonthDayHeader | MonthBorder));
  // The border takes one pixel on each side, then the header its 12 from y 1 to 13; the body
  // starts where the header ends.
  EXPECT_EQ(named.header, (plat::Rect{1, 1, 139, 13}));
  EXPECT_EQ(named.body, (plat::Rect{1, 13, 139, 119}));
}

TEST(MonthView, HitTestsTheBodysEdgesAndSplitCells) {
  // August 2015 folded: 20 x 24 cells; the fifth row holds 23-29 upper left
  // and 30, 31 lower right (in its first two columns).
  const MonthViewParams p = View(u"2015-08-10 08:15:00", MonthFiveRows);
  // Row 4 starts at y = 4 * 24 = 96. With lead 6 its first cell is day 4 * 7 - 6 + 1 = 23, and the
  // day folded below it is 30. Cells outside August still hit, though MonthOtherMonths is not set,
  // and the answer keeps the view's 08:15.
  const struct {
    const char* what;
    plat::Point at;
    bool hit;
    const char16_t* date;
  } cases[] = {
      {"the top-left corner is the first cell", {0, 0}, true, u"2015-07-26 08:15:00"},
      {"the first day", {6 * 20, 0}, true, u"2015-08-01 08:15:00"},
      {"the right edge is outside", {140, 50}, false, nullptr},
      {"the bottom edge is outside", {50, 120}, false, nullptr},
      {"upper half of a split cell", {2, 4 * 24 + 2}, true, u"2015-08-23 08:15:00"},
      {"lower half of a split cell", {18, 4 * 24 + 22}, true, u"2015-08-30 08:15:00"},
      {"lower half past the month's last day", {2 * 20 + 18, 4 * 24 + 22}, true, u"2015-09-01 08:15:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DateTime d;
    plat::Rect cell;
    EXPECT_EQ(HitTestMonthDay(c.at, p, d, cell), c.hit);
    if (c.hit) {
      EXPECT_EQ(d.GetSeconds(), At(c.date).GetSeconds());
      // The cell's right and bottom edges count as inside here, unlike those of the body, which
      // are misses in the cases above.
      EXPECT_TRUE(cell.left <= c.at.x && c.at.x <= cell.right && cell.top <= c.at.y && c.at.y <= cell.bottom);
    }
  }
}

TEST(MonthView, VisibleRangeAndMarksCrossTheYearsEnd) {
  MonthViewParams p = View(u"2016-01-20 10:00:00", MonthOtherMonths);
  DateTime first, last;
  GetVisibleDateRange(p, first, last);
  // January 2016 starts on a Friday, so lead is 5 and 5 + 31 = 36 days need six weeks: 42 days
  // from 27 December to 6 February. The end is the last second of its day.
  EXPECT_EQ(first.GetSeconds(), At(u"2015-12-27 00:00:00").GetSeconds());
  EXPECT_EQ(last.GetSeconds(), At(u"2016-02-06 23:59:59").GetSeconds());
  p.options = 0;
  GetVisibleDateRange(p, first, last);
  EXPECT_EQ(first.GetSeconds(), At(u"2016-01-01 00:00:00").GetSeconds());
  EXPECT_EQ(last.GetSeconds(), At(u"2016-01-31 23:59:59").GetSeconds());

  // Each array is indexed by day minus one and has 31 entries whatever the month's length. Filing
  // goes by month, not by visible range: 29 February is stored although the grid ends on 6
  // February.
  uint32_t prev[31] = {}, cur[31] = {}, next[31] = {};
  p.previousMarks = prev;
  p.currentMarks = cur;
  p.nextMarks = next;
  SetDayMarks(p, At(u"2015-12-31 10:00:00"), 7);
  SetDayMarks(p, At(u"2016-02-29 10:00:00"), 9);
  SetDayMarks(p, At(u"2016-03-01 10:00:00"), 11);  // outside: dropped
  EXPECT_EQ(prev[30], 7u);
  EXPECT_EQ(next[28], 9u);
  EXPECT_EQ(GetDayMarks(p, At(u"2016-03-01 10:00:00")), 0u);
  EXPECT_EQ(GetDayMarks(p, At(u"2015-12-31 23:00:00")), 7u);
}

TEST(MonthView, HoursBarsOfTwoPixelsOrLessAreSolid) {
  Ref<DC> dc(DT_NEW DC());
  ASSERT_TRUE(dc->CreateMemory(40, 40, true, false));
  dc->GetPlatformDC()->FillRect(plat::Rect{0, 0, 40, 40}, ColorRef(0xFFFFFF));
  // Only hour 0 is set, yet the whole rectangle, its edge included, must be filled.
  DrawHoursBar(*dc, plat::Rect{2, 2, 8, 6}, 0x1, 0x0000FF);  // 2 pixels inside: one block
  DrawHoursBar(*dc, plat::Rect{20, 2, 26, 30}, 0x800000, 0x0000FF);  // 26 inside: hour 23 only
  // Reads one pixel from the row-major bits without the top byte. Bits hold red in the high byte
  // while the colour passed to DrawHoursBar holds it in the low one, so 0x0000FF is read back as
  // 0xFF0000.
  auto px = [&](int x, int y) {
    return uint32_t(dc->GetBitmap()->Bits()[size_t(y) * size_t(dc->GetBitmap()->Width()) + size_t(x)]) & 0xFFFFFF;
  };
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 8; ++x)
      EXPECT_EQ(px(x, y), 0xFF0000u) << x << "," << y;
  EXPECT_EQ(px(22, 5), 0xFFFFFFu) << "hour 0 is empty";
  // The bar spans y 2 to 30, so 28 is the last row inside its one-pixel edge.
  EXPECT_EQ(px(22, 28), 0xFF0000u) << "hour 23 is filled";
}

// Bit n of a day's marks stands for hour n. An appointment marks from the hour its start falls in
// up to its end, rounded up to a full hour: 09:30 + 90 ends at 11:00 and gives bits 9 and 10,
// 0x600.
TEST(Calendar, AppointmentsMarkTheHoursTheyTouch) {
  Ref<Calendar> cal(DT_NEW Calendar());
  cal->SetMonthDate(At(u"2015-03-10 00:00:00"));
  const struct {
    const char* what;
    const char16_t* start;
    int32_t minutes;
    const char16_t* day;
    uint32_t hours;
  } cases[] = {
      {"09:30 + 90 marks 9 and 10", u"2015-03-02 09:30:00", 90, u"2015-03-02 00:00:00", 0x600},
      {"09:00 + 60 marks 9", u"2015-03-03 09:00:00", 60, u"2015-03-03 00:00:00", 0x200},
      {"09:00 + 0 marks nothing", u"2015-03-04 09:00:00", 0, u"2015-03-04 00:00:00", 0},
      {"09:30 + 0 marks 9", u"2015-03-05 09:30:00", 0, u"2015-03-05 00:00:00", 0x200},
      {"23:00 + 120 marks 23", u"2015-03-06 23:00:00", 120, u"2015-03-06 00:00:00", 0x800000},
      {"... and 0 of the next day, kept with its own", u"2015-03-06 23:00:00", 120, u"2015-03-07 00:00:00", 0x1 | 0x1000},
      {"a neighbouring month's day", u"2015-02-27 08:00:00", 60, u"2015-02-27 00:00:00", 0x100},
  };
  int n = 0;
  // Every case gets its own key, k0 to k6, so the 23:00 appointment is stored twice; marks are a
  // union, so this changes nothing.
  for (const auto& c : cases) {
    Calendar::Appointment a;
    a.start = At(c.start);
    a.minutes = c.minutes;
    cal->AddAppointment(String().Format(u"k%d", n++), a);
  }
  // Shares 7 March with the hour spilling over from the 6th, which is where the 0x1000 (bit 12) in
  // that case comes from.
  Calendar::Appointment noon;
  noon.start = At(u"2015-03-07 12:00:00");
  noon.minutes = 30;
  cal->AddAppointment(String(u"noon"), noon);
  // The marks are read only after a rebuild, once all appointments are in.
  cal->RebuildMarks();
  const MonthViewParams p = cal->Params(plat::Rect{});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetDayMarks(p, At(c.day)), c.hours);
  }
  // A key in another case replaces; removing leaves the union of the rest.
  Calendar::Appointment moved;
  moved.start = At(u"2015-03-02 14:00:00");
  moved.minutes = 60;
  cal->AddAppointment(String(u"K0"), moved);
  cal->RebuildMarks();
  // p was taken before this rebuild and still shows the new marks, so it refers to the calendar's
  // own arrays. Hours 9 and 10 of the replaced k0 are gone, leaving bit 14.
  EXPECT_EQ(GetDayMarks(p, At(u"2015-03-02 00:00:00")), 0x4000u);
  EXPECT_EQ(cal->GetAppointmentCount(), 8u);
}

TEST(Calendar, ADurationOfYearsMarksTheShownMonthsAtOnce) {
  Ref<Calendar> cal(DT_NEW Calendar());
  cal->SetMonthDate(At(u"2020-06-15 00:00:00"));
  Calendar::Appointment a;
  a.start = At(u"1971-01-01 00:00:00");
  // 31,536,000 minutes, which fits an int32_t. Without leap days the end falls in December 2030,
  // well past the three months shown.
  a.minutes = 60 * 24 * 365 * 60;  // sixty years
  cal->AddAppointment(String(u"long"), a);
  cal->RebuildMarks();
  const MonthViewParams p = cal->Params(plat::Rect{});
  // The first day of the month before, a day of the month itself and the last day of the month
  // after, each with all 24 hours set.
  EXPECT_EQ(GetDayMarks(p, At(u"2020-05-01 00:00:00")), 0xFFFFFFu);
  EXPECT_EQ(GetDayMarks(p, At(u"2020-06-15 00:00:00")), 0xFFFFFFu);
  EXPECT_EQ(GetDayMarks(p, At(u"2020-07-31 00:00:00")), 0xFFFFFFu);
}

TEST(Calendar, OptionWordsReadBackInBitOrder) {
  // Words match in any letter case, with blanks around them ignored and unknown ones dropped.
  EXPECT_EQ(Calendar::FormatOptions(Calendar::ParseOptions(String(u" dayheader | grid|nonsense"))),
            String(u"Grid|DayHeader"));
  EXPECT_EQ(Calendar::FormatOptions(Calendar::ParseOptions(String())), String());
}
