// The month view as painted, headless, against golden pictures (fonts pinned
// by the tests' fontconfig file; MORVANE_UPDATE_GOLDEN writes them anew):
// a four-row February, a six-week month with and without FiveRows (split
// cells with their numbers, marks and hours bars), a day-name row of first
// letters. Today's outline, which moves with the clock, is checked apart.
#include "FormFixture.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Image.h"
#include "ui/DT_UI_GDI.h"
#include "widgets/DT_UI_MonthView.h"

using namespace formtest;

namespace {

DateTime At(const char16_t* iso) {
  DateTime d;
  d.ParseIso(String(iso));
  return d;
}

class MonthViewPaint : public FormsTest {
protected:
  // Paints the view into a fresh white picture of its size.
  std::shared_ptr<plat::Bitmap> Paint(const MonthViewParams& p) {
    Ref<DC> dc(DT_NEW DC());
    EXPECT_TRUE(dc->CreateMemory(p.rect.right, p.rect.bottom, true, false));
    dc->GetPlatformDC()->FillRect(p.rect, ColorRef(0xFFFFFF));
    PaintMonthView(*dc, p);
    return dc->GetBitmap();
  }
};

}  // namespace

TEST_F(MonthViewPaint, MatchesItsGoldenPictures) {
  uint32_t prev[31] = {}, cur[31] = {}, next[31] = {};
  cur[2] = 0x0FFF00;          // 3rd: hours 8-19 in a whole cell
  cur[11] = MarkFill1;        // 12th: the first fill
  cur[29] = 0x000F00 | MarkOutline;  // 30th: a split cell's hours and outline
  next[0] = MarkFill2 | MarkPressed;
  const struct {
    const char* name;
    const char16_t* month;
    uint32_t options;
    bool marks;
  } cases[] = {
      {"month_february_four_rows", u"2015-02-10 00:00:00", MonthGrid | MonthDayHeader | MonthBorder, false},
      {"month_six_weeks", u"2015-08-10 00:00:00", MonthGrid | MonthDayHeader | MonthOtherMonths | MonthShadeWeekend,
       true},
      {"month_six_weeks_folded", u"2015-08-10 00:00:00",
       MonthGrid | MonthDayHeaderShort | MonthOtherMonths | MonthFiveRows | MonthMondayFirst, true},
      {"month_folded_without_other_months", u"2015-08-10 00:00:00", MonthGrid | MonthFiveRows, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MonthViewParams p;
    p.rect = plat::Rect{0, 0, 231, 190};
    p.clipRect = p.rect;
    p.month = At(c.month);
    p.options = c.options;
    p.todayColor = 0x00C000;
    p.markFill1 = 0x80FFFF;
    p.markFill2 = 0xFF8080;
    if (c.marks) {
      p.previousMarks = prev;
      p.currentMarks = cur;
      p.nextMarks = next;
    }
    std::shared_ptr<plat::Bitmap> got = Paint(p);
    ASSERT_TRUE(got);
    const std::string golden = std::string(MORVANE_TEST_DATA) + "/widgets/golden/" + c.name + ".png";
    if (std::getenv("MORVANE_UPDATE_GOLDEN")) {
      ASSERT_TRUE(plat::SaveBitmap(*got, golden, plat::SaveFormat::Png));
      continue;
    }
    std::shared_ptr<plat::Bitmap> want = plat::LoadImageFile(golden);
    ASSERT_TRUE(want) << "missing golden " << golden;
    ASSERT_EQ(want->Width(), got->Width());
    ASSERT_EQ(want->Height(), got->Height());
    int differing = 0;
    for (int y = 0; y < got->Height(); ++y)
      for (int x = 0; x < got->Width(); ++x)
        differing += want->GetColor(x, y) != got->GetColor(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// Today gets the red outline, unless its mark word asks for todayColor's.
TEST_F(MonthViewPaint, TodayIsOutlinedInRedUnlessItsMarkAsksForTodayColor) {
  const DateTime today = DateTime::Now();
  uint32_t prev[31] = {}, cur[31] = {}, next[31] = {};
  MonthViewParams p;
  p.rect = plat::Rect{0, 0, 231, 190};
  p.clipRect = p.rect;
  p.month = today;
  p.options = MonthHighlightToday | MonthOtherMonths;
  p.todayColor = 0x00C000;
  p.previousMarks = prev;
  p.currentMarks = cur;
  p.nextMarks = next;
  DateTime day;
  plat::Rect cell;
  // The cell of today: the first cell whose hit test answers today.
  bool found = false;
  for (int y = 1; y < 190 && !found; y += 4)
    for (int x = 1; x < 231 && !found; x += 4)
      if (HitTestMonthDay(plat::Point{x, y}, p, day, cell) && day.GetDay() == today.GetDay() &&
          day.GetMonth() == today.GetMonth())
        found = true;
  ASSERT_TRUE(found);
  const struct {
    uint32_t mark;
    uint32_t want;  // as GetColor answers: 0x00BBGGRR
  } cases[] = {{0, 0x0000FF}, {MarkOutline, 0x00C000}};
  for (const auto& c : cases) {
    cur[today.GetDay() - 1] = c.mark;
    std::shared_ptr<plat::Bitmap> got = Paint(p);
    // The cell's top edge, within a pixel of the hit-test rectangle's.
    const int x = (cell.left + cell.right) / 2;
    bool outlined = false;
    for (int y = std::max(0, cell.top - 1); y <= cell.top + 1; ++y)
      outlined = outlined || (got->GetColor(x, y) & 0xFFFFFF) == c.want;
    EXPECT_TRUE(outlined) << std::hex << c.want;
  }
}
