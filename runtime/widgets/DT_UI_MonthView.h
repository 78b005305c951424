// The month view the calendar and the date picker's drop-down share: free
// functions over one record the caller fills for each call (which month,
// where, options, colours, per-day mark words). They keep no state; each
// paint makes and releases its own fonts, pens and brushes.
//
// A month takes four to six week rows under an optional row of day names;
// with FiveRows a six-week month folds its sixth week into the fifth row,
// whose cells are split along their rising diagonal (the fifth week's day
// upper left, the sixth week's lower right).
//
// A mark word per day: bits 0-23 the hours taken by appointments (the hours
// bar), 24 an outline in todayColor, 26 pressed (the fill darkened by 20%),
// 27/28/29 the fills markFill1/2/3 (the first set wins).
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "platform/gfx/Geometry.h"
#include "ui/DT_UI_Color.h"
#include "values/DT_DateTime.h"

class DC;

enum MonthViewOptions : uint32_t {
  MonthGrid = 0x1,
  MonthDayHeader = 0x2,
  MonthDayHeaderShort = 0x4,
  MonthOtherMonths = 0x8,
  MonthFiveRows = 0x10,
  MonthBorder = 0x20,
  MonthMondayFirst = 0x40,
  MonthShadeWeekend = 0x80,
  MonthHighlightToday = 0x100,
};

enum MonthMarks : uint32_t {
  MarkHours = 0xFFFFFF,
  MarkOutline = 0x1000000,
  MarkPressed = 0x4000000,
  MarkFill1 = 0x8000000,
  MarkFill2 = 0x10000000,
  MarkFill3 = 0x20000000,
};

struct MonthViewParams {
  String face;  // empty: "Verdana"
  plat::Rect rect{};
  plat::Rect clipRect{};
  DateTime month;
  uint32_t options = 0;
  // NoColor (1): the defaults of the scheme.
  ColorRef dayColor = NoColor, otherDayColor = NoColor, headerColor = NoColor, gridColor = NoColor,
           borderColor = NoColor, todayColor = NoColor, hoursColor = NoColor;
  ColorRef markFill1 = NoColor, markFill2 = NoColor, markFill3 = NoColor;
  // 31 words each, indexed by day - 1; null: no marks.
  uint32_t* currentMarks = nullptr;
  uint32_t* previousMarks = nullptr;
  uint32_t* nextMarks = nullptr;
};

struct MonthLayout {
  plat::Rect inner{};
  int32_t weeks = 0;    // 4, 5 or 6
  int32_t rows = 0;     // drawn rows: weeks, or 5 when folded
  int32_t lead = 0;     // column of the first day
  int32_t lastRowDays = 0;
  bool folded = false;
  double columnWidth = 0;
  double rowHeight = 0;
  plat::Rect header{};
  plat::Rect body{};
};

MonthLayout ComputeMonthLayout(const MonthViewParams& params);
void PaintMonthView(DC& dc, const MonthViewParams& params);
// Whether the point lies on a day cell (left and top edges of the body in,
// right and bottom out); the day (with the month's time of day) and its cell.
bool HitTestMonthDay(plat::Point point, const MonthViewParams& params, DateTime& outDate, plat::Rect& outCell);
// The first day shown at 00:00:00 and the last at 23:59:59.
void GetVisibleDateRange(const MonthViewParams& params, DateTime& first, DateTime& last);
// The mark word of a day of the three months (0 outside them or without an
// array); setting outside them does nothing.
uint32_t GetDayMarks(const MonthViewParams& params, const DateTime& date);
void SetDayMarks(const MonthViewParams& params, const DateTime& date, uint32_t word);
// The hours bar: a framed white bar whose slots (1, 2, 3 or 6 hours, as the
// height allows) are filled where an hour bit is set; a bar of 2 pixels or
// less inside is one solid block.
void DrawHoursBar(DC& dc, const plat::Rect& bar, uint32_t hours, ColorRef color);
