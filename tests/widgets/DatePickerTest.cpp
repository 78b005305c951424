// Date pickers bound to a record on a private X server: the year arrow and
// the month strip move the month and keep the drop-down open, a day closes
// it with one "SelectionChange" and is stored; a press outside closes it
// silently; "None" shows "(No Date)" and stores NULL. The SQLite file is read
// back with the sqlite3 program. And the rule for steps onto missing days.
#include <cstdlib>

#include "WidgetX11.h"
#include "widgets/DT_UI_DateTimePicker_Win32.h"

using widgettest::N;
using widgettest::Sh;
using widgettest::Xdo;

namespace {

DateTime At(const char16_t* iso) {
  DateTime d;
  d.ParseIso(String(iso));
  return d;
}

// The drop-down's place and size once it is shown: x, y, width, height.
bool DropDownGeometry(int g[4]) {
  uitest::Rect place;
  const bool shown = uitest::Await([&] {
    const std::string id = uitest::WindowNamed("^Morvane DateTime$");
    place = id.empty() ? uitest::Rect{} : uitest::WindowPlace(id);
    return !place.Empty();
  });
  g[0] = place.x, g[1] = place.y, g[2] = place.width, g[3] = place.height;
  return shown;
}

// Waits until the drop-down is gone from the screen.
bool DropDownClosed() {
  return uitest::Await([] { return uitest::WindowNamed("^Morvane DateTime$").empty(); });
}

}  // namespace

TEST(DatePicker, AStepOntoADayTheMonthLacksTakesItsLastDay) {
  const struct {
    const char16_t* from;
    int32_t year, month;
    const char16_t* to;
  } cases[] = {
      {u"2016-02-29 10:30:00", 2017, 2, u"2017-02-28 10:30:00"},
      {u"2015-01-31 00:00:00", 2015, 4, u"2015-04-30 00:00:00"},
      {u"2015-01-15 00:00:00", 2016, 6, u"2016-06-15 00:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithYearMonth(At(c.from), c.year, c.month).GetSeconds(), At(c.to).GetSeconds());
}

using DatePickerX11 = widgettest::WidgetX11;

TEST_F(DatePickerX11, ADayPickedFromTheDropDownIsStoredAndNoneStoresNull) {
  widgettest::Scratch s("datepicker_x11.xml");
  m_run.Start(s.Path("datepicker_x11.xml"));
  ASSERT_TRUE(formtest::X11App::WaitForCaption("DateX ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  Xdo({"mousemove", N(cx + 50), N(cy + 20), "click", "1"});
  int g[4];
  ASSERT_TRUE(DropDownGeometry(g));
  // The parts, from the font's average width a and height h (the drop-down
  // is 32a x 13h): the next-year arrow, the month strip's June, and in June
  // 2016 (five weeks from a Wednesday) the 15th.
  const int a = g[2] / 32, h = g[3] / 13, H = h + 5;
  const int nextYearX = 10 * a + 2 + 1 + (H - 2) + 1 + 6 * a + 1 + (H - 2) / 2;
  // Each click reaches the drop-down in order, and none lands where the one
  // before it did (which would make a double click).
  auto at = [&](int x, int y) { return std::vector<std::string>{"mousemove", N(g[0] + x), N(g[1] + y), "click", "1"}; };
  Xdo(at(nextYearX, 2 + (H - 2) / 2));
  Xdo(at(g[2] * 11 / 12, H + 1 + h / 2));
  const int gridTop = H + 1 + 2 * h + 1;
  const int gridHeight = g[3] - gridTop;
  const int header = std::max(12, std::min(gridHeight * 10 / 100, g[2] / 7));
  const double row = (gridHeight - header) / 5.0, column = g[2] / 7.0;
  Xdo(at(int(3.5 * column), gridTop + header + int(2.5 * row)));
  ASSERT_TRUE(formtest::X11App::WaitForCaption("DateX 1"));

  // Opened again and closed by a press outside: no event.
  Xdo({"mousemove", N(cx + 50), N(cy + 20), "click", "1"});
  ASSERT_TRUE(DropDownGeometry(g));
  Xdo({"mousemove", N(cx + 280), N(cy + 100), "click", "1"});
  ASSERT_TRUE(DropDownClosed());
  // The second field: "None".
  Xdo({"mousemove", N(cx + 50), N(cy + 60), "click", "1"});
  ASSERT_TRUE(DropDownGeometry(g));
  Xdo(at(g[2] - 20, 2 + (H - 2) / 2));
  ASSERT_TRUE(formtest::X11App::WaitForCaption("DateX 2"));

  Xdo({"key", "Return"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "loaded 2015-3-10 2015-3-11\n"
            "SelectionChange day 2016-6-15\n"
            "SelectionChange next none\n");
  EXPECT_EQ(Sh("sqlite3 '" + s.Path("dates.db") + "' \"SELECT id, day, next IS NULL FROM visits\""),
            "1|2016-06-15 00:00:00|1\n");
}
