// The script members of ui-Calendar and the attributes its ~init reads.
#include "widgets/DT_UI_Calendar_Win32.h"

#include "repository/DT_NativeMember.h"

namespace {

// Connects script access on ui-Calendar to the Calendar object: each native turns the untyped self
// into a Calendar, converts between Var and the calendar's own types, and calls one of its
// methods. Dates cross as seconds, options as words and colours as "#rrggbb" text. The setters
// store the value and ask for a repaint, and the appointment calls and the month also mark the
// hour marks for rebuilding. The table at the end ties the functions to their script names.
Calendar* CA(void* self) { return static_cast<Calendar*>(static_cast<Object*>(self)); }

Object* CalendarCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Calendar(); }
bool CalendarInit(void* self, AttributeSet* a, NodeId* node) { return CA(self)->InitCalendar(a, node); }

DateTime ToDate(const Var& v) { return DateTime::FromSeconds(v.GetDateTime()); }

void GetMonthDateP(void* self, Var& out) { out.SetDateTime(CA(self)->GetMonthDate().GetSeconds()); }
void PutMonthDateP(void* self, const Var& in) { CA(self)->SetMonthDate(ToDate(in)); }
void GetOptionsP(void* self, Var& out) { out.SetStringW(Calendar::FormatOptions(CA(self)->GetOptions())); }
// Replaces the whole set of options; words left out of the text are switched off.
void PutOptionsP(void* self, const Var& in) { CA(self)->SetOptions(Calendar::ParseOptions(in.GetStringW())); }

template <int Slot>
void GetColorP(void* self, Var& out) {
  // Red is in the lowest byte, so the bytes are written from low to high: 0x336699 becomes
  // "#996633". A slot without a colour reads as an empty string.
  const ColorRef c = CA(self)->GetColor(Slot);
  out.SetStringW(c == NoColor ? String()
                              : String().Format(u"#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}
template <int Slot>
void PutColorP(void* self, const Var& in) {
  const String text = in.GetStringW();
  // Only seven characters starting with "#" are parsed. Other text, such as "red" or "#fff",
  // resets the slot to NoColor.
  CA(self)->SetColor(Slot, text.Length() == 7 && text.GetWChars()[0] == u'#' ? ParseColor(text) : NoColor);
}

void GetFirstVisibleP(void* self, Var& out) {
  DateTime first, last;
  // The range is worked out from the current month and options on each read; the empty clip
  // rectangle only fills the parameter.
  GetVisibleDateRange(CA(self)->Params(plat::Rect{}), first, last);
  out.SetDateTime(first.GetSeconds());
}
void GetLastVisibleP(void* self, Var& out) {
  DateTime first, last;
  GetVisibleDateRange(CA(self)->Params(plat::Rect{}), first, last);
  out.SetDateTime(last.GetSeconds());
}

void AddAppointmentM(void* self, Var& named, Var&, Var&) {
  Calendar::Appointment a;
  // Without a start time the entry is still stored under its key, but RebuildMarks skips it. Zero
  // would not do, as it is a real date, the epoch.
  a.start = named.HasElement(u"startTime") ? ToDate(named[u"startTime"]) : DateTime::FromSeconds(DateTime::Invalid);
  // Minutes, counted from the start: 90 from 10:30 ends at 12:00 and marks hours 10 and 11. A
  // missing duration is 0, which marks nothing at 10:00 but marks hour 10 at 10:30.
  a.minutes = named.GetElementInt32(u"duration", 0);
  a.title = named.GetElementStringW(u"title", u"");
  a.description = named.GetElementStringW(u"description", u"");
  CA(self)->AddAppointment(named.GetElementStringW(u"key", u""), a);
}
void RemoveAppointmentM(void* self, Var& named, Var&, Var&) {
  // An unknown key removes nothing, yet the marks are still rebuilt at the next paint.
  CA(self)->RemoveAppointment(named.GetElementStringW(u"key", u""));
}
void RemoveAllAppointmentsM(void* self, Var&, Var&, Var&) { CA(self)->RemoveAllAppointments(); }

}  // namespace

DT_NATIVE_BEGIN(UiCalendar)
  DT_NATIVE(u"ui-Calendar", u"~ctor", CalendarCtor);
  DT_NATIVE(u"ui-Calendar", u"~init", CalendarInit);
  DT_NATIVE(u"ui-Calendar", u"monthDate-~get", GetMonthDateP);
  DT_NATIVE(u"ui-Calendar", u"monthDate-~put", PutMonthDateP);
  DT_NATIVE(u"ui-Calendar", u"options-~get", GetOptionsP);
  DT_NATIVE(u"ui-Calendar", u"options-~put", PutOptionsP);
  DT_NATIVE(u"ui-Calendar", u"dayColor-~get", GetColorP<Calendar::DayColor>);
  DT_NATIVE(u"ui-Calendar", u"dayColor-~put", PutColorP<Calendar::DayColor>);
  DT_NATIVE(u"ui-Calendar", u"otherDayColor-~get", GetColorP<Calendar::OtherDayColor>);
  DT_NATIVE(u"ui-Calendar", u"otherDayColor-~put", PutColorP<Calendar::OtherDayColor>);
  DT_NATIVE(u"ui-Calendar", u"headerColor-~get", GetColorP<Calendar::HeaderColor>);
  DT_NATIVE(u"ui-Calendar", u"headerColor-~put", PutColorP<Calendar::HeaderColor>);
  DT_NATIVE(u"ui-Calendar", u"gridColor-~get", GetColorP<Calendar::GridColor>);
  DT_NATIVE(u"ui-Calendar", u"gridColor-~put", PutColorP<Calendar::GridColor>);
  DT_NATIVE(u"ui-Calendar", u"borderColor-~get", GetColorP<Calendar::BorderColor>);
  DT_NATIVE(u"ui-Calendar", u"borderColor-~put", PutColorP<Calendar::BorderColor>);
  DT_NATIVE(u"ui-Calendar", u"todayColor-~get", GetColorP<Calendar::TodayColor>);
  DT_NATIVE(u"ui-Calendar", u"todayColor-~put", PutColorP<Calendar::TodayColor>);
  DT_NATIVE(u"ui-Calendar", u"hoursColor-~get", GetColorP<Calendar::HoursColor>);
  DT_NATIVE(u"ui-Calendar", u"hoursColor-~put", PutColorP<Calendar::HoursColor>);
  // The two visible dates have getters only, since they follow from monthDate and options.
  DT_NATIVE(u"ui-Calendar", u"firstVisibleDate-~get", GetFirstVisibleP);
  DT_NATIVE(u"ui-Calendar", u"lastVisibleDate-~get", GetLastVisibleP);
  DT_NATIVE(u"ui-Calendar", u"addAppointment", AddAppointmentM);
  DT_NATIVE(u"ui-Calendar", u"removeAppointment", RemoveAppointmentM);
  DT_NATIVE(u"ui-Calendar", u"removeAllAppointments", RemoveAllAppointmentsM);
DT_NATIVE_END(UiCalendar)
