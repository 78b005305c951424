#include "values/DT_XsdDateTime.h"

#include <cstdio>
#include <initializer_list>

#include "platform/kernel/Decimal.h"

namespace {

// Days from 30 December 1899 (the DateTime epoch) to 1 January 1970.
constexpr int64_t kUnixEpochSeconds = 25569LL * 86400;

// The largest value a field may hold (the date-time fields are 16-bit).
constexpr uint64_t kFieldBound = 65535;

// The leading decimal number of the part (an optional sign, then digits);
// 0 when it does not start with one; -1 when it is negative or past the
// bound of a field, which no field accepts.
int Number(const String& part) {
  int i = 0;
  bool negative = false;
  if (i < part.Length() && (part.GetAt(i) == u'-' || part.GetAt(i) == u'+'))
    negative = part.GetAt(i++) == u'-';
  const plat::DecimalResult r = plat::ReadDecimal(part.GetWChars() + i, size_t(part.Length() - i), kFieldBound);
  if (r.status == plat::DecimalRead::None)
    return 0;
  if (r.status == plat::DecimalRead::TooLarge || (negative && r.value != 0))
    return -1;
  return int(r.value);
}

// Splits at the separator into at most three numbers.
void Fields(const String& text, char16_t separator, int out[3]) {
  int start = 0;
  for (int field = 0; field < 3; ++field) {
    int end = start;
    while (end < text.Length() && text.GetAt(end) != separator)
      ++end;
    out[field] = start <= text.Length() ? Number(text.Mid(start, end - start)) : 0;
    start = end + 1;
  }
}

// The zone suffix: "Z" when the text ends with it; otherwise the text from
// the last "+" (or, when there is none, the last "-") to the end when a ":"
// follows that sign; otherwise none.
String ZoneSuffix(const String& text) {
  int n = text.Length();
  if (n > 0 && text.GetAt(n - 1) == u'Z')
    return String(u"Z");
  int sign = -1;
  for (int i = n; i-- > 0;)
    if (text.GetAt(i) == u'+') {
      sign = i;
      break;
    }
  if (sign < 0)
    for (int i = n; i-- > 0;)
      if (text.GetAt(i) == u'-') {
        sign = i;
        break;
      }
  if (sign < 0 || !text.FindChar(u':', sign + 1))
    return String();
  return text.Mid(sign);
}

}  // namespace

DateTime ParseXsdDateTime(const String& text) {
  int date[3] = {1900, 1, 1}, time[3] = {0, 0, 0};
  String zone;
  int t = 0;
  if (text.FindChar(u'T', 0, &t)) {
    String timePart = text.Mid(t + 1);
    zone = ZoneSuffix(timePart);
    Fields(text.Left(t).Left(10), u'-', date);
    Fields(timePart.Left(8), u':', time);
  } else if (text.FindChar(u'-')) {
    zone = ZoneSuffix(text);
    Fields(text.Left(10), u'-', date);
  } else if (text.FindChar(u':')) {
    zone = ZoneSuffix(text);
    Fields(text.Left(8), u':', time);
  }
  // A field that is negative or too large for any date makes no date (it is
  // never wrapped or taken as 0).
  for (int v : {date[0], date[1], date[2], time[0], time[1], time[2]})
    if (v < 0)
      return DateTime(DateTime::Invalid);
  SystemTime st;
  st.wYear = uint16_t(date[0]);
  st.wMonth = uint16_t(date[1]);
  st.wDay = uint16_t(date[2]);
  st.wHour = uint16_t(time[0]);
  st.wMinute = uint16_t(time[1]);
  st.wSecond = uint16_t(time[2]);
  // A day the month lacks (30 February), or a year outside the calendar's
  // range, is no date either: it is never taken as the epoch.
  double ole = 0;
  if (!SystemTimeToOleDate(st, &ole))
    return DateTime(DateTime::Invalid);
  DateTime value = DateTime::FromSystemTime(st);
  if (zone.IsEmpty() || !value.IsValid())
    return value;
  // The fields name a time in the zone: move them to UTC, then to local
  // time by the rules of that date.
  int64_t utc = int64_t(value.GetSeconds()) - kUnixEpochSeconds;
  if (zone.GetAt(0) != u'Z') {
    int hm[3] = {0, 0, 0};
    Fields(zone.Mid(1), u':', hm);
    // A zone is at most 14 hours from UTC, its minutes under 60.
    if (hm[0] < 0 || hm[1] < 0 || hm[0] > 14 || hm[1] > 59 || (hm[0] == 14 && hm[1] > 0))
      return DateTime(DateTime::Invalid);
    int64_t offset = int64_t(hm[0]) * 3600 + int64_t(hm[1]) * 60;
    utc += zone.GetAt(0) == u'+' ? -offset : offset;
  }
  return DateTime::FromUnixTime(utc);
}

String FormatXsdDateTime(const DateTime& date, bool utc) {
  char text[48];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", date.GetYear(), date.GetMonth(), date.GetDay(),
           date.GetHour(), date.GetMinute(), date.GetSecond(), utc ? "Z" : "");
  return String(text);
}
