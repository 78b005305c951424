// DateTime: calendar conversions, parts, texts and the time-zone offset.
#include "values/DT_DateTime.h"

#include <string>

#include <cmath>
#include <ctime>
#include <string>

#include "core/DT_Stream.h"
#include "core/DT_String.h"
#include "values/DT_Var.h"

namespace {

// Indexed by wDayOfWeek, where Sunday is 0, so the order must match the weekday arithmetic below.
constexpr const char16_t* LongDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday",
                                        u"Thursday", u"Friday", u"Saturday"};
constexpr const char16_t* ShortDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* LongMonths[] = {u"January", u"February", u"March", u"April",
                                          u"May", u"June", u"July", u"August",
                                          u"September", u"October", u"November", u"December"};
constexpr const char16_t* ShortMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                           u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table. 1900 gives 28 for February, 2000 gives
// 29.
int DaysOf(int year, int month) { return month == 2 && IsLeap(year) ? 29 : MonthDays[month - 1]; }

// Days from 1 March of year 0 of the proleptic Gregorian calendar; the
// standard era-based conversion, exact for every year we accept.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula free of leap cases.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to get the floor.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Months run from March = 0, and (153 * month + 2) / 5 is the number of days before the month: 0
  // for March, 31 for April, 61 for May.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// The inverse of DaysFromCivil, with the same years starting in March.
void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The corrections take out leap days so that the division by 365 lands on the right year. On the
  // last day of an era, 146096, they give 145999 / 365 = 399; without the final term it would be
  // 400, one year too far.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula: day 30 gives 152 / 153 = 0, still March, and day 31 gives 157 / 153
  // = 1, April.
  int64_t mp = (5 * doy + 2) / 153;
  *day = (int)(doy - (153 * mp + 2) / 5 + 1);
  *month = (int)(mp < 10 ? mp + 3 : mp - 9);
  *year = (int)(y + (*month <= 2));
}

// Day 0 of automation dates, 693899 in the DaysFromCivil count. Adding or subtracting it converts
// between the two counts.
const int64_t EpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

// Checks the complete date, including the length of the month, and leaves *oleDate alone on
// failure. Milliseconds are ignored.
bool SystemTimeToOleDate(const SystemTime& st, double* oleDate) {
  // The month test has to stand before DaysOf, because short-circuiting is what keeps the table
  // index in range.
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysOf(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59)
    return false;
  // For 29 December 1899 06:00 this is -1 and the fraction 0.25, which combine to -1.25, not
  // -0.75.
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - EpochDays;
  double frac = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
  // Before the epoch the fraction counts forwards from the day's start while
  // the whole part counts backwards, as automation dates do.
  *oleDate = days >= 0 ? (double)days + frac : (double)days - frac;
  return true;
}

bool OleDateToSystemTime(double oleDate, SystemTime* st) {
  // The limits are 1 January 100 and, exclusive, 1 January 10000. The finite test comes first
  // because converting NaN or infinity to an integer is undefined.
  if (!std::isfinite(oleDate) || oleDate < -657434.0 || oleDate >= 2958466.0)
    return false;
  double whole = std::trunc(oleDate);
  // The sign belongs to the day alone: -1.25 is day -1 at 06:00, the reverse of
  // SystemTimeToOleDate.
  double frac = std::fabs(oleDate - whole);
  int64_t days = (int64_t)whole;
  // Rounds to the nearest second, as a time such as 08:30:01 has no exact binary fraction and
  // truncation could lose a second.
  int64_t secs = (int64_t)std::floor(frac * 86400.0 + 0.5);
  if (secs >= 86400) {
    secs -= 86400;
    days += oleDate < 0 ? -1 : 1;
  }
  int y, m, d;
  CivilFromDays(days + EpochDays, &y, &m, &d);
  st->wYear = (uint16_t)y;
  st->wMonth = (uint16_t)m;
  st->wDay = (uint16_t)d;
  // The remainder of a negative day count is negative or zero, so 7 is added before the Saturday
  // offset. Day -1 gives 12 % 7 = 5, a Friday.
  st->wDayOfWeek = (uint16_t)((days % 7 + 7 + 6) % 7);  // the epoch was a Saturday
  st->wHour = (uint16_t)(secs / 3600);
  st->wMinute = (uint16_t)(secs / 60 % 60);
  st->wSecond = (uint16_t)(secs % 60);
  st->wMilliseconds = 0;
  return true;
}

// Packs an automation date into 32-bit seconds since 30 December 1899. The largest accepted value,
// 4294967294 seconds, is 5 February 2036 06:28:14.
uint32_t OleDateToSeconds(double oleDate) {
  // Moments before the epoch or after the last representable second would
  // wrap into some other date; they are the invalid value instead.
  if (!std::isfinite(oleDate) || oleDate < 0.0 || oleDate > 4294967294.0 / 86400.0)
    return DateTime::Invalid;
  double whole = std::trunc(oleDate);
  double frac = oleDate - whole;
  // Rounding up at the end of a day needs no special carry: 0.999999 becomes 86400 seconds, which
  // is midnight of day 1.
  int64_t secs = (int64_t)whole * 86400 + (int64_t)std::floor(frac * 86400.0 + 0.5);
  // Tested again after rounding, so that a valid moment cannot end up as the Invalid mark.
  if (secs < 0 || secs >= (int64_t)DateTime::Invalid)
    return DateTime::Invalid;
  return (uint32_t)secs;
}

// The offset in force now, daylight saving included, in seconds east of UTC and rounded to whole
// minutes.
int32_t GetTimeZoneOffset() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  long off = local.tm_gmtoff;
  long minutes = off / 60;
  // The remainder has the sign of the offset, so halves round away from zero on both sides: 3630
  // gives 3660 and -3630 gives -3660.
  long rest = off % 60;
  if (rest >= 30)
    minutes++;
  else if (rest <= -30)
    minutes--;
  return (int32_t)(minutes * 60);
}

DateTime DateTime::Now() {
  DateTime d;
  d.SetNow();
  return d;
}

namespace {
// Breaks seconds since 1970 into local calendar parts; false when the system
// cannot. A leap second reads as the 59th.
bool LocalParts(time_t t, SystemTime& st) {
  struct tm local;
  if (!localtime_r(&t, &local))
    return false;
  st = SystemTime();
  // struct tm counts years from 1900 and months from 0. The weekday is not copied; ToSystemTime
  // derives it from the day count.
  st.wYear = (uint16_t)(local.tm_year + 1900);
  st.wMonth = (uint16_t)(local.tm_mon + 1);
  st.wDay = (uint16_t)local.tm_mday;
  st.wHour = (uint16_t)local.tm_hour;
  st.wMinute = (uint16_t)local.tm_min;
  st.wSecond = (uint16_t)(local.tm_sec > 59 ? 59 : local.tm_sec);
  return true;
}
}  // namespace

// When the system cannot supply local time, the old value stays.
void DateTime::SetNow() {
  SystemTime st;
  if (LocalParts(time(nullptr), st))
    SetSystemTime(st);
}

// The result holds local wall-clock time, with no record of the zone. A moment the system cannot
// convert yields the current time, not Invalid.
DateTime DateTime::FromUnixTime(int64_t seconds) {
  SystemTime st;
  if (!LocalParts(static_cast<time_t>(seconds), st))
    return Now();
  return FromSystemTime(st);
}

// Reads the stored parts as local time in the process's zone. mktime reports failure as -1, which
// is also the value of the second before 1970.
int64_t DateTime::ToUnixTime() const {
  SystemTime s = ToSystemTime();
  struct tm local = {};
  local.tm_year = s.wYear - 1900;
  local.tm_mon = s.wMonth - 1;
  local.tm_mday = s.wDay;
  local.tm_hour = s.wHour;
  local.tm_min = s.wMinute;
  local.tm_sec = s.wSecond;
  local.tm_isdst = -1;  // the zone rules of that date decide
  return int64_t(mktime(&local));
}

DateTime DateTime::FromSystemTime(const SystemTime& st) {
  DateTime d;
  d.SetSystemTime(st);
  return d;
}

DateTime DateTime::FromOleDate(double oleDate) {
  DateTime d;
  d.SetOleDate(oleDate);
  return d;
}

// Failure has two results. A field outside its plain range, such as month 13, stores Invalid;
// fields that pass but form no accepted date, such as 31 April or a year below 100, store 0, which
// is 30 December 1899. A real date that does not fit the seconds, such as one in 2040, becomes
// Invalid through OleDateToSeconds.
void DateTime::SetSystemTime(const SystemTime& st) {
  if (st.wDay < 1 || st.wDay > 31 || st.wMonth < 1 || st.wMonth > 12 || st.wHour > 23 ||
      st.wMinute > 59 || st.wSecond > 59) {
    m_seconds = Invalid;
    return;
  }
  double ole;
  if (!SystemTimeToOleDate(st, &ole)) {
    m_seconds = 0;
    return;
  }
  m_seconds = OleDateToSeconds(ole);
}

SystemTime DateTime::ToSystemTime() const {
  // Straight from the seconds: the same result as going through the
  // automation date, without its rounding.
  SystemTime st;
  int64_t days = m_seconds / 86400;
  uint32_t secs = m_seconds % 86400;
  int y, m, d;
  CivilFromDays(days + EpochDays, &y, &m, &d);
  st.wYear = (uint16_t)y;
  st.wMonth = (uint16_t)m;
  st.wDay = (uint16_t)d;
  // The day count cannot be negative here, so the extra 7 used in OleDateToSystemTime is not
  // needed.
  st.wDayOfWeek = (uint16_t)((days + 6) % 7);  // the epoch was a Saturday
  st.wHour = (uint16_t)(secs / 3600);
  st.wMinute = (uint16_t)(secs / 60 % 60);
  st.wSecond = (uint16_t)(secs % 60);
  return st;
}

DateTime DateTime::DateOnly() const {
  SystemTime st = ToSystemTime();
  // Subtracts the time of day, which is never more than the total, so the unsigned result cannot
  // wrap: 90061 - 3600 - 60 - 1 = 86400.
  return DateTime(m_seconds - st.wHour * 3600u - st.wMinute * 60u - st.wSecond);
}

int DateTime::GetYear(bool shortYear) const {
  int y = ToSystemTime().wYear;
  // The short year is a plain number, so 2005 gives 5 without a leading zero.
  return shortYear ? y % 100 : y;
}
int DateTime::GetMonth() const { return ToSystemTime().wMonth; }
int DateTime::GetDay() const { return ToSystemTime().wDay; }
int DateTime::GetWeekday() const { return ToSystemTime().wDayOfWeek; }
// In 12-hour form 13 becomes 1, but midnight stays 0; ToLocaleString shows that hour as 12.
int DateTime::GetHour(bool hour24) const {
  int h = ToSystemTime().wHour;
  return hour24 || h <= 12 ? h : h - 12;
}
int DateTime::GetMinute() const { return ToSystemTime().wMinute; }
int DateTime::GetSecond() const { return ToSystemTime().wSecond; }

// The setters change one field and revalidate the whole date through SetSystemTime; the day is not
// clamped. Setting February on 31 January therefore stores 0.
void DateTime::SetYear(int year) {
  SystemTime st = ToSystemTime();
  // A year that does not fit 16 bits becomes 0, which is refused later. A bare cast would turn
  // 67536 into 2000.
  st.wYear = (uint16_t)(year < 0 || year > 0xFFFF ? 0 : year);
  SetSystemTime(st);
}

void DateTime::SetMonth(int month) {
  SystemTime st = ToSystemTime();
  // Month 0 is outside the plain range, so an unusable argument ends as Invalid, whereas an
  // unusable year ends as 0.
  st.wMonth = (uint16_t)(month < 0 || month > 0xFFFF ? 0 : month);
  SetSystemTime(st);
}

void DateTime::SetDay(int day) {
  SystemTime st = ToSystemTime();
  st.wDay = (uint16_t)(day < 0 || day > 0xFFFF ? 0 : day);
  SetSystemTime(st);
}

int DateTime::DaysInMonth() const {
  SystemTime st = ToSystemTime();
  return DaysOf(st.wYear, st.wMonth);
}

// Returns a pointer to a constant literal, which the caller must not free.
const char16_t* DateTime::GetDayName(bool shortName) const {
  int d = GetWeekday();
  return shortName ? ShortDays[d] : LongDays[d];
}

const char16_t* DateTime::GetMonthName(bool shortName) const {
  int m = GetMonth() - 1;
  return shortName ? ShortMonths[m] : LongMonths[m];
}

const char16_t* DateTime::GetAmPm(bool shortName) const {
  bool pm = GetHour(true) >= 12;
  if (shortName)
    return pm ? u"P" : u"A";
  return pm ? u"PM" : u"AM";
}

// --- Named parts ---------------------------------------------------------------

bool DateTime::GetPart(const char16_t* name, Var& out) const {
  // Part names are matched without regard to case. Numeric parts are stored as integers and names
  // as strings; an unknown name returns false and leaves out untouched.
  if (!name)
    return false;
  auto is = [name](const char16_t* n) { return CompareNoCase(name, n) == 0; };
  if (is(u"DOW") || is(u"ShortDOW"))
    out.SetStringW(GetDayName(true));
  else if (is(u"LongDOW"))
    out.SetStringW(GetDayName(false));
  else if (is(u"DayNum"))
    out.SetInt32(GetDay());
  else if (is(u"MonthNum"))
    out.SetInt32(GetMonth());
  else if (is(u"Month") || is(u"MonthLong"))
    out.SetStringW(GetMonthName(false));
  else if (is(u"ShortMonth"))
    out.SetStringW(GetMonthName(true));
  else if (is(u"YearNum") || is(u"LongYearNum"))
    out.SetInt32(GetYear(false));
  else if (is(u"ShortYearNum"))
    out.SetInt32(GetYear(true));
  else if (is(u"Hour"))
    out.SetInt32(GetHour(false));
  else if (is(u"Hour24"))
    out.SetInt32(GetHour(true));
  else if (is(u"Minute"))
    out.SetInt32(GetMinute());
  else if (is(u"Second"))
    out.SetInt32(GetSecond());
  else if (is(u"AMPM"))
    out.SetStringW(GetAmPm(false));
  else if (is(u"AP"))
    out.SetStringW(GetAmPm(true));
  else
    return false;
  return true;
}

// A null date means now, and an empty format means "%s". An unknown part returns false before
// anything is written to out.
bool ResolveDatePart(const DateTime* date, const String& part, const String& format, String& out) {
  DateTime d = date ? *date : DateTime::Now();
  Var value;
  if (!d.GetPart(part.GetWChars(), value))
    return false;
  return value.Format(out, format.IsEmpty() ? u"%s" : format.GetWChars());
}

// --- Texts -----------------------------------------------------------------------

namespace {

// Writes v in decimal, at least minDigits digits (zeros in front); returns
// the end of what it wrote.
template <typename Char>
Char* PutDecimal(Char* out, uint32_t v, int minDigits) {
  // Ten places hold the largest 32-bit value, 4294967295, so minDigits must not exceed 10.
  Char digits[10];
  int n = 0;
  // Digits are produced lowest first and copied out in reverse below. Testing at the end lets 0
  // still give one digit.
  do {
    digits[n++] = Char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n < minDigits)
    digits[n++] = Char('0');
  while (n)
    *out++ = digits[--n];
  return out;
}

// "%d-%02d-%02d %02d:%02d:%02d" of the time's fields; returns the end.
template <typename Char>
Char* PutIso(Char* p, const SystemTime& st) {
  // The year is not padded and no terminator is written, so callers must use the returned end.
  p = PutDecimal(p, st.wYear, 1);
  *p++ = Char('-');
  p = PutDecimal(p, st.wMonth, 2);
  *p++ = Char('-');
  p = PutDecimal(p, st.wDay, 2);
  *p++ = Char(' ');
  p = PutDecimal(p, st.wHour, 2);
  *p++ = Char(':');
  p = PutDecimal(p, st.wMinute, 2);
  *p++ = Char(':');
  return PutDecimal(p, st.wSecond, 2);
}

// A run of decimal digits at p (at least one), its value capped at 0xFFFF.
bool ReadField(const char16_t*& p, const char16_t* end, uint32_t* out) {
  const char16_t* start = p;
  uint64_t v = 0;
  // Digits past the cap are still consumed but no longer added, so a long run cannot overflow and
  // is read to its end. 70000 comes out as 65535, which later fails the date check.
  for (; p < end && *p >= u'0' && *p <= u'9'; p++)
    if (v <= 0xFFFF)
      v = v * 10 + uint64_t(*p - u'0');
  *out = v > 0xFFFF ? 0xFFFF : uint32_t(v);
  return p > start;
}

// "Y-M-D +h:m:s" (digit runs of any length, one or more spaces) starting at p.
bool ReadIsoAt(const char16_t* p, const char16_t* end, uint32_t f[6]) {
  // The character required after each field; 0 marks the last one, after which further text is
  // left unread.
  static const char16_t kAfter[6] = {u'-', u'-', u' ', u':', u':', 0};
  for (int i = 0; i < 6; i++) {
    if (!ReadField(p, end, &f[i]))
      return false;
    if (!kAfter[i])
      break;
    if (p >= end || *p != kAfter[i])
      return false;
    p++;
    if (kAfter[i] == u' ')
      while (p < end && *p == u' ')
        p++;
  }
  return true;
}

}  // namespace

String DateTime::FormatIso() const {
  // ToSystemTime gives years 1899 to 2036, so the text is 19 characters long.
  char16_t text[kIsoBytes];
  return String(text, int(PutIso(text, ToSystemTime()) - text));
}

// The caller supplies the room and adds a terminator if it needs one; the return value is the
// number of characters written.
int DateTime::FormatIso(char* out) const { return int(PutIso(out, ToSystemTime()) - out); }

// The first place in the text that reads "Y-M-D h:m:s": each separator is a
// non-digit, so a digit run is read whole wherever a try starts.
void DateTime::ParseIso(const String& text) {
  const char16_t* begin = text.GetWChars();
  const char16_t* end = begin + text.Length();
  uint32_t f[6];
  const char16_t* at = begin;
  // In "99-2024-01-15 08:30:00" the tries at both 9s fail on a wrong separator, and the one at
  // 2024 succeeds. Leaving the loop by break keeps at below end, which is how a match is told from
  // none.
  for (; at < end; at++)
    if (*at >= u'0' && *at <= u'9' && ReadIsoAt(at, end, f))
      break;
  if (at >= end) {
    m_seconds = Invalid;
    return;
  }
  SystemTime st;
  st.wYear = (uint16_t)f[0];
  st.wMonth = (uint16_t)f[1];
  st.wDay = (uint16_t)f[2];
  st.wHour = (uint16_t)f[3];
  st.wMinute = (uint16_t)f[4];
  st.wSecond = (uint16_t)f[5];
  double ole;
  // A match that is no real date gives 0, while text without a match gave Invalid above.
  m_seconds = SystemTimeToOleDate(st, &ole) ? OleDateToSeconds(ole) : 0;
}

String DateTime::ToLocaleString() const {
  SystemTime st = ToSystemTime();
  // Hours 0 and 12 both show as 12.
  int h12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
  const char16_t* ampm = st.wHour >= 12 ? u"PM" : u"AM";
  // Midnight drops the time and day 0 drops the date: 3600 reads "1:00:00 AM" and 86400 reads
  // "12/31/1899". The value 0 has neither and falls through to the date form.
  bool hasTime = m_seconds % 86400 != 0;
  bool hasDate = m_seconds >= 86400;
  String s;
  if (hasDate && hasTime)
    s.Format(u"%d/%d/%d %d:%02d:%02d %s", st.wMonth, st.wDay, st.wYear, h12, st.wMinute, st.wSecond, ampm);
  else if (hasTime)
    s.Format(u"%d:%02d:%02d %s", h12, st.wMinute, st.wSecond, ampm);
  else
    s.Format(u"%d/%d/%d", st.wMonth, st.wDay, st.wYear);
  return s;
}

namespace {

// A small reader over the text for ParseWide.
struct Reader {
  // The text must end in a zero, which is what stops the scans.
  const char16_t* p;
  void Blanks() {
    while (*p == u' ' || *p == u'\t')
      p++;
  }
  // Stops after maxDigits and leaves further digits unread, so an overlong number fails at
  // whatever the caller expects next.
  bool Number(int* out, int maxDigits) {
    int n = 0, v = 0;
    while (*p >= u'0' && *p <= u'9' && n < maxDigits) {
      v = v * 10 + (*p - u'0');
      p++;
      n++;
    }
    *out = v;
    return n > 0;
  }
  bool Take(char16_t c) {
    if (*p != c)
      return false;
    p++;
    return true;
  }
};

// Reads h:mm with optional seconds and AM or PM, and writes to st on success alone. Values such as
// 25:70 pass here and are refused by SystemTimeToOleDate.
bool ParseTime(Reader& r, SystemTime* st) {
  int h, m, s = 0;
  if (!r.Number(&h, 2) || !r.Take(u':') || !r.Number(&m, 2))
    return false;
  if (r.Take(u':') && !r.Number(&s, 2))
    return false;
  r.Blanks();
  // Setting bit 0x20 turns an ASCII capital into its small letter. The character after it is
  // looked at just when this one is a or p, so the read stays within the text.
  char16_t c = (char16_t)(*r.p | 0x20);
  if ((c == u'a' || c == u'p') && (r.p[1] | 0x20) == u'm') {
    if (h < 1 || h > 12)
      return false;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    h = h % 12 + (c == u'p' ? 12 : 0);
    r.p += 2;
  }
  st->wHour = (uint16_t)h;
  st->wMinute = (uint16_t)m;
  st->wSecond = (uint16_t)s;
  return true;
}

// Month names, long and three-letter ("March", "Mar"), case ignored.
bool MonthName(Reader& r, int* month) {
  static const char16_t* const kMonths[] = {u"january", u"february", u"march",     u"april",   u"may",      u"june",
                                            u"july",    u"august",   u"september", u"october", u"november", u"december"};
  const char16_t* p = r.p;
  int n = 0;
  // Counting up to 10 letters, one more than "september", makes a longer word fail instead of
  // matching by its beginning.
  while (((p[n] | 0x20) >= u'a' && (p[n] | 0x20) <= u'z') && n < 10)
    ++n;
  if (n < 3)
    return false;
  for (int m = 0; m < 12; ++m) {
    int length = 0;
    while (kMonths[m][length])
      ++length;
    // Three letters or the full name are accepted, so "Sept" is refused.
    if (n != 3 && n != length)
      continue;
    bool same = true;
    for (int i = 0; i < n && same; ++i)
      same = char16_t(p[i] | 0x20) == kMonths[m][i];
    if (same) {
      *month = m + 1;
      r.p += n;
      return true;
    }
  }
  return false;
}

// A year of one or two digits is 1930..2029, as date texts were always read.
int FullYear(int year, int digits) {
  // The number of digits decides, not the value: "24" is 2024, but "0024" stays year 24 and is
  // refused later.
  if (digits > 2)
    return year;
  return year < 30 ? 2000 + year : 1900 + year;
}

bool Year(Reader& r, int* year) {
  const char16_t* start = r.p;
  if (!r.Number(year, 4))
    return false;
  *year = FullYear(*year, int(r.p - start));
  return true;
}

// The date forms: "YYYY-MM-DD", "YYYY/MM/DD", "M/D/YY[YY]", "M-D-YY[YY]",
// "D-Mon-YY[YY]", "D Month YYYY" and "Month D[,] YYYY".
bool ParseDate(Reader& r, SystemTime* st) {
  const char16_t* start = r.p;
  int a, b, c, month;
  // The length of the first number selects the form: three or four digits mean a year, one or two
  // a month or a day.
  if (r.Number(&a, 4)) {
    int digits = int(r.p - start);
    char16_t sep = *r.p;
    if (digits > 2 && (sep == u'-' || sep == u'/')) {
      if (!r.Take(sep) || !r.Number(&b, 2) || !r.Take(sep) || !r.Number(&c, 2))
        return false;
      st->wYear = (uint16_t)a, st->wMonth = (uint16_t)b, st->wDay = (uint16_t)c;
      return true;
    }
    if (digits > 2)
      return false;
    if (sep == u'/' || sep == u'-') {
      r.Take(sep);
      // MonthName does not move the reader when it fails, so "3-4-24" goes on to the numeric form
      // below and reads as 4 March 2024.
      if (sep == u'-' && MonthName(r, &month)) {
        if (!r.Take(u'-') || !Year(r, &c))
          return false;
        st->wYear = (uint16_t)c, st->wMonth = (uint16_t)month, st->wDay = (uint16_t)a;
        return true;
      }
      if (!r.Number(&b, 2) || !r.Take(sep) || !Year(r, &c))
        return false;
      st->wYear = (uint16_t)c, st->wMonth = (uint16_t)a, st->wDay = (uint16_t)b;
      return true;
    }
    r.Blanks();
    if (!MonthName(r, &month))
      return false;
    r.Blanks();
    if (!Year(r, &c))
      return false;
    st->wYear = (uint16_t)c, st->wMonth = (uint16_t)month, st->wDay = (uint16_t)a;
    return true;
  }
  if (!MonthName(r, &month))
    return false;
  r.Blanks();
  if (!r.Number(&b, 2))
    return false;
  // The comma is optional, so the result is ignored.
  r.Take(u',');
  r.Blanks();
  if (!Year(r, &c))
    return false;
  st->wYear = (uint16_t)c, st->wMonth = (uint16_t)month, st->wDay = (uint16_t)b;
  return true;
}

}  // namespace

// The whole text must be used up, and on false the old value stays. True means the text was read:
// a date past the 32-bit range still returns true with Invalid stored, so callers need IsValid as
// well.
bool DateTime::ParseWide(const char16_t* text) {
  if (!text)
    return false;
  Reader r{text};
  r.Blanks();
  SystemTime st;
  // Day 0 stands in for a missing date, so a time alone gives fewer than 86400 seconds.
  st.wYear = 1899;
  st.wMonth = 12;
  st.wDay = 30;
  // ParseDate may use up digits before failing, as with the 8 of "8:30", so the time is read again
  // from here.
  const char16_t* start = r.p;
  bool haveDate = ParseDate(r, &st);
  if (!haveDate)
    r.p = start;
  if (haveDate) {
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31)
      return false;
    r.Blanks();
    if (*r.p && !ParseTime(r, &st))
      return false;
  } else if (!ParseTime(r, &st)) {
    return false;
  }
  r.Blanks();
  if (*r.p)
    return false;
  double ole;
  if (!SystemTimeToOleDate(st, &ole))
    return false;
  m_seconds = OleDateToSeconds(ole);
  return true;
}

bool DateTime::ParseString(const String& text) { return ParseWide(text.GetWChars()); }

bool DateTime::ParseStored(const String& text) {
  if (ParseString(text))
    return true;
  // The seconds' fraction: digits after "ss." at the end, blanks aside.
  std::u16string whole(text.GetWChars(), size_t(text.Length()));
  while (!whole.empty() && (whole.back() == u' ' || whole.back() == u'\t'))
    whole.pop_back();
  size_t digits = whole.size();
  while (digits > 0 && whole[digits - 1] >= u'0' && whole[digits - 1] <= u'9')
    --digits;
  // Requires a colon, two characters and a point before the digits. The test for at least 4 comes
  // first and keeps the indexes inside the text.
  if (digits == whole.size() || digits < 4 || whole[digits - 1] != u'.' || whole[digits - 4] != u':')
    return false;
  // Must be taken before the resize drops the digit. "08:30:59.5" is cut to "08:30:59", and the
  // added second gives 08:31:00.
  const bool roundUp = whole[digits] >= u'5';
  whole.resize(digits - 1);
  // Parsed into a separate object so that a failure leaves this one unchanged.
  DateTime read;
  if (!read.ParseWide(whole.c_str()) || !read.IsValid())
    return false;
  // The added second must not turn the last valid value into the Invalid mark.
  if (roundUp && read.GetSeconds() + 1 == Invalid)
    return false;
  m_seconds = read.GetSeconds() + (roundUp ? 1 : 0);
  return true;
}

// --- Streams -------------------------------------------------------------------------

void DateTime::Write(OutputStream& out) const { out.WriteUInt32(m_seconds); }

// The raw count is taken without a range check, so Invalid survives being written and read back.
void DateTime::Read(InputStream& in) { in.ReadUInt32(m_seconds); }
