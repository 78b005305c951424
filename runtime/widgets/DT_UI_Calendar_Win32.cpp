// The calendar's model: month, options, colours, appointments and the marks
// built from them (see DT_UI_Calendar_Win32.h).
#include "widgets/DT_UI_Calendar_Win32.h"

#include <algorithm>

#include "core/DT_OptionWords.h"
#include "repository/DT_Attribute.h"

namespace {

constexpr OptionWord kOptionWords[] = {{u"Grid", MonthGrid},
                                       {u"DayHeader", MonthDayHeader},
                                       {u"DayHeaderShort", MonthDayHeaderShort},
                                       {u"OtherMonths", MonthOtherMonths},
                                       {u"FiveRows", MonthFiveRows},
                                       {u"Border", MonthBorder},
                                       {u"MondayFirstDay", MonthMondayFirst},
                                       {u"ShadeWeekend", MonthShadeWeekend},
                                       {u"HighlightToday", MonthHighlightToday}};

constexpr const char16_t* kColorNames[] = {u"dayColor",    u"otherDayColor", u"headerColor", u"gridColor",
                                           u"borderColor", u"todayColor",    u"hoursColor"};

// Months counted from year 0, for comparing whole months.
int32_t MonthIndex(const DateTime& d) { return d.GetYear() * 12 + d.GetMonth() - 1; }

}  // namespace

Calendar::Calendar() {
  m_monthDate = DateTime::Now();
  std::fill(std::begin(m_colors), std::end(m_colors), NoColor);
}

Calendar::~Calendar() = default;

uint32_t Calendar::ParseOptions(const String& text) { return OptionWordTable(kOptionWords).Bits(text); }

String Calendar::FormatOptions(uint32_t options) { return OptionWordTable(kOptionWords).Format(options); }

void Calendar::Changed() {
  m_marksDirty = true;
  Invalidate();
}

void Calendar::SetMonthDate(const DateTime& date) {
  m_monthDate = date;
  Changed();
}

void Calendar::SetOptions(uint32_t options) {
  m_options = options;
  Invalidate();
}

void Calendar::SetColor(int32_t slot, ColorRef color) {
  m_colors[slot] = color;
  Invalidate();
}

void Calendar::AddAppointment(const String& key, const Appointment& a) {
  m_appointments[key] = a;  // an equal key in any case replaces the entry
  Changed();
}

void Calendar::RemoveAppointment(const String& key) {
  m_appointments.erase(key);
  Changed();
}

void Calendar::RemoveAllAppointments() {
  m_appointments.clear();
  Changed();
}

MonthViewParams Calendar::Params(const plat::Rect& clip) {
  MonthViewParams p;
  if (Ref<Font> font = GetFont())
    p.face = font->GetFace();
  GetClientRect(p.rect);
  p.clipRect = clip;
  p.month = m_monthDate;
  p.options = m_options;
  p.dayColor = m_colors[DayColor];
  p.otherDayColor = m_colors[OtherDayColor];
  p.headerColor = m_colors[HeaderColor];
  p.gridColor = m_colors[GridColor];
  p.borderColor = m_colors[BorderColor];
  p.todayColor = m_colors[TodayColor];
  p.hoursColor = m_colors[HoursColor];
  p.currentMarks = m_current;
  p.previousMarks = m_previous;
  p.nextMarks = m_next;
  return p;
}

// Each appointment sets the bit of every hour it touches, starting at the
// whole hour of its start. Hours outside the three months shown would be
// dropped anyway: the walk is clamped to them, so any duration costs at most
// their hours.
void Calendar::RebuildMarks() {
  std::fill(std::begin(m_current), std::end(m_current), 0u);
  std::fill(std::begin(m_previous), std::end(m_previous), 0u);
  std::fill(std::begin(m_next), std::end(m_next), 0u);
  m_marksDirty = false;
  const MonthViewParams p = Params(plat::Rect{});
  const int32_t shown = MonthIndex(m_monthDate);
  DateTime windowStart = m_monthDate.DateOnly();
  windowStart.SetDay(1);
  // From a month's length before the first of the shown month to three
  // after it: every hour of the three months lies inside.
  const int64_t from = int64_t(windowStart.GetSeconds()) - 31 * 86400;
  const int64_t to = int64_t(windowStart.GetSeconds()) + 3 * 31 * 86400;
  for (const auto& entry : m_appointments) {
    const Appointment& a = entry.second;
    if (!a.start.IsValid())
      continue;
    int64_t t = int64_t(a.start.GetSeconds()) - int64_t(a.start.GetMinute()) * 60;
    const int64_t end = std::min(int64_t(a.start.GetSeconds()) + int64_t(a.minutes) * 60, to);
    if (t < from)
      t += (from - t + 3599) / 3600 * 3600;
    for (; t < end && t <= int64_t(DateTime::Invalid) - 1; t += 3600) {
      const DateTime at = DateTime::FromSeconds(uint32_t(t));
      const int32_t diff = MonthIndex(at) - shown;
      if (diff >= -1 && diff <= 1)
        SetDayMarks(p, at, GetDayMarks(p, at) | (1u << at.GetHour()));
    }
  }
}

void Calendar::Create() {
  SetWindowFlags(0x62, 0);
  FormDataElement::Create();
}

bool Calendar::InitCalendar(AttributeSet* a, NodeId*) {
  if (!a)
    return true;
  m_options = ParseOptions(a->GetString(String(u"options"), String()));
  if (a->Has(String(u"monthDate"))) {
    DateTime d;
    if (d.ParseWide(a->GetString(String(u"monthDate"), String()).GetWChars()) && d.IsValid())
      m_monthDate = d;
  }
  for (int32_t i = 0; i < ColorCount; ++i) {
    const String text = a->GetString(String(kColorNames[i]), String());
    m_colors[i] = text.Length() == 7 && text.GetWChars()[0] == u'#' ? ParseColor(text) : NoColor;
  }
  m_marksDirty = true;
  return true;
}
