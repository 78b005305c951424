// The calendar under the mouse on a private X server: a click on a day fires
// "DayClicked" with its date, a press released on another day fires nothing,
// and a trailing day of the next month is clicked like any other.
#include "WidgetX11.h"

using CalendarX11 = widgettest::WidgetX11;
using widgettest::N;
using widgettest::Xdo;

TEST_F(CalendarX11, AClickOnADayFiresDayClickedWithItsDate) {
  m_run.Start("calendar_x11.xml");
  ASSERT_TRUE(formtest::X11App::WaitForCaption("CalX ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  // March 2015 in 210 x 168 pixels inside a border: columns 208 / 7 pixels
  // wide, a 17-pixel day-name row, five rows of 149 / 5 pixels.
  auto x = [&](int column) { return cx + 11 + int((column + 0.5) * 208 / 7); };
  auto y = [&](int row) { return cy + 28 + int((row + 0.5) * 149 / 5); };
  Xdo({"mousemove", N(x(3)), N(y(2)), "click", "1"});
  ASSERT_TRUE(formtest::X11App::WaitForCaption("CalX 1"));
  // The drag and the click after it in one xdotool run: the calendar gets
  // them in order.
  Xdo({"mousemove", N(x(3)), N(y(2)), "mousedown", "1", "mousemove", N(x(4)), N(y(2)), "mouseup", "1", "mousemove",
       N(x(4)), N(y(4)), "click", "1"});
  ASSERT_TRUE(formtest::X11App::WaitForCaption("CalX 2"));
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "visible 3 1 4 4 Grid|DayHeader|OtherMonths|Border|HighlightToday\n"
            "DayClicked 2015 3 18\n"
            "DayClicked 2015 4 2\n");
}
