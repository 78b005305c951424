// Date and time values: the epoch, parts, leap years, texts and conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/DT_String.h"
#include "types/DT_Macro.h"
#include "values/DT_DateTime.h"
#include "spine_memstream.h"

namespace {

// Checks a date value kept as unsigned 32-bit seconds since 1899-12-30, going from calendar
// fields, day numbers, texts and streams to seconds and back. Most tests build their input here
// from plain numbers, convert it with FromSystemTime and compare seconds or the ISO text. Two
// results stand for failure and must be kept apart: the largest count marks an invalid value,
// while 0, the epoch itself, is also what an impossible calendar date gives. The time zone test
// changes the process environment and restores it before it ends.
SystemTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SystemTime st;
  st.wYear = (uint16_t)y;
  st.wMonth = (uint16_t)mo;
  st.wDay = (uint16_t)d;
  st.wHour = (uint16_t)h;
  st.wMinute = (uint16_t)mi;
  st.wSecond = (uint16_t)s;
  return st;
}

TEST(ServicesDateTime, EpochAndSystemTimeRecords) {
  EXPECT_EQ(DateTime(0).FormatIso(), u"1899-12-30 00:00:00");
  EXPECT_EQ(DateTime(2).FormatIso(), u"1899-12-30 00:00:02");
  // 172800 is two days of 86400 seconds, and 30 December plus two days is 1 January.
  EXPECT_EQ(DateTime(172800).FormatIso(), u"1900-01-01 00:00:00");
  // 36526 days of 86400 seconds. This is beyond the signed 32-bit range, so the count has to be
  // unsigned.
  EXPECT_EQ(DateTime::FromSystemTime(Make(2000, 1, 1)).GetSeconds(), 3155846400u);
  EXPECT_EQ(DateTime::FromSystemTime(Make(1899, 12, 30)).GetSeconds(), 0u);

  // Fields out of range make the value invalid; a record the calendar
  // refuses gives the epoch.
  struct Case {
    SystemTime st;
    // DateTime::Invalid where a single field is out of range or the moment does not fit; 0 where
    // each field is in range but the day does not exist, as with 29 February 1900. The last row is
    // a real moment whose count is 4294967295, the very value that marks an invalid date, so it
    // cannot be told from one.
    uint32_t seconds;
  } cases[] = {
      {Make(2004, 13, 1), DateTime::Invalid},     {Make(2004, 0, 1), DateTime::Invalid},
      {Make(2004, 1, 32), DateTime::Invalid},     {Make(2004, 1, 0), DateTime::Invalid},
      {Make(2004, 1, 1, 24), DateTime::Invalid},  {Make(2004, 1, 1, 0, 60), DateTime::Invalid},
      {Make(2004, 1, 1, 0, 0, 60), DateTime::Invalid},
      {Make(2003, 2, 29), 0},                     {Make(1900, 2, 29), 0},
      {Make(2004, 4, 31), 0},
      // Real moments outside the range do not wrap into other dates.
      {Make(1800, 1, 1), DateTime::Invalid},      {Make(2100, 2, 15), DateTime::Invalid},
      {Make(2036, 2, 5, 6, 28, 15), DateTime::Invalid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateTime::FromSystemTime(c.st).GetSeconds(), c.seconds);

  // Leap days that exist.
  EXPECT_EQ(DateTime::FromSystemTime(Make(2004, 2, 29)).FormatIso(), u"2004-02-29 00:00:00");
  // 2000 is divisible by 400 and so has a leap day, unlike 1900.
  EXPECT_EQ(DateTime::FromSystemTime(Make(2000, 2, 29)).FormatIso(), u"2000-02-29 00:00:00");

  // The invalid value passes through as the latest moment.
  DateTime invalid(DateTime::Invalid);
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.FormatIso(), u"2036-02-05 06:28:15");
  // Comparison is on the plain count, so an invalid value sorts after real dates. Callers that
  // sort or look for the newest date must check IsValid first.
  EXPECT_TRUE(invalid.IsLaterThan(DateTime::FromSystemTime(Make(2030, 1, 1))));
}

TEST(ServicesDateTime, OleDates) {
  // Whole days count from the same epoch and the fraction is the part of a day: 1.5 * 86400 =
  // 129600.
  EXPECT_EQ(OleDateToSeconds(1.5), 129600u);
  EXPECT_EQ(OleDateToSeconds(0.5 / 86400.0), 1u);  // a half second rounds up
  EXPECT_EQ(OleDateToSeconds(0.49 / 86400.0), 0u);
  EXPECT_EQ(OleDateToSeconds(-1.0), DateTime::Invalid);
  // 60000 days are 5184000000 seconds, more than 32 bits hold.
  EXPECT_EQ(OleDateToSeconds(60000.0), DateTime::Invalid);
  EXPECT_DOUBLE_EQ(DateTime(129600).ToOleDate(), 1.5);
  double ole = 0;
  ASSERT_TRUE(SystemTimeToOleDate(Make(2004, 3, 7, 12), &ole));
  // 7 March 2004 is day 38053, and noon adds one half.
  EXPECT_DOUBLE_EQ(ole, 38053.5);
  SystemTime st;
  ASSERT_TRUE(OleDateToSystemTime(38053.5, &st));
  EXPECT_EQ(st.wYear, 2004);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 7);
  EXPECT_EQ(st.wHour, 12);
  EXPECT_EQ(st.wDayOfWeek, 0);  // a Sunday
  // Before the epoch the fraction still counts forwards within the day.
  ASSERT_TRUE(OleDateToSystemTime(-1.25, &st));
  // The whole part, -1, gives 29 December, and the fraction 0.25 adds six hours forwards. Plain
  // arithmetic on -1.25 would give 18:00 on the 28th instead.
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wHour, 6);
  EXPECT_FALSE(OleDateToSystemTime(1e12, &st));
}

TEST(ServicesDateTime, PartsAndNames) {
  DateTime d = DateTime::FromSystemTime(Make(2004, 3, 7, 14, 5, 9));
  EXPECT_EQ(d.GetYear(), 2004);
  // The short year is a number, so 2004 gives 4 without a leading zero.
  EXPECT_EQ(d.GetYear(true), 4);
  EXPECT_EQ(d.GetMonth(), 3);
  EXPECT_EQ(d.GetDay(), 7);
  EXPECT_EQ(d.GetWeekday(), 0);
  EXPECT_EQ(d.GetHour(), 14);
  EXPECT_EQ(d.GetHour(false), 2);
  EXPECT_EQ(d.GetMinute(), 5);
  EXPECT_EQ(d.GetSecond(), 9);
  EXPECT_EQ(String(d.GetDayName()), u"Sunday");
  EXPECT_EQ(String(d.GetDayName(true)), u"Sun");
  EXPECT_EQ(d.DateOnly().FormatIso(), u"2004-03-07 00:00:00");
  EXPECT_EQ(DateTime(0).GetWeekday(), 6);  // the epoch was a Saturday

  // 12-hour reading and the AM/PM texts.
  struct HourCase {
    int h, m;
    // Midnight reads as 0 and noon as 12. Code that shows a clock time has to turn the 0 into 12
    // itself, as the locale text does.
    int hour12;
    const char16_t* ap;
    const char16_t* ampm;
  } hours[] = {{0, 30, 0, u"A", u"AM"}, {11, 59, 11, u"A", u"AM"}, {12, 0, 12, u"P", u"PM"},
               {12, 30, 12, u"P", u"PM"}, {13, 30, 1, u"P", u"PM"}, {23, 59, 11, u"P", u"PM"}};
  for (const HourCase& c : hours) {
    DateTime t = DateTime::FromSystemTime(Make(2004, 3, 7, c.h, c.m));
    EXPECT_EQ(t.GetHour(false), c.hour12);
    EXPECT_EQ(String(t.GetAmPm(true)), c.ap);
    EXPECT_EQ(String(t.GetAmPm()), c.ampm);
  }

  // Month names and days in month, February of leap years included.
  const char16_t* names[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                             u"July",    u"August",   u"September", u"October", u"November", u"December"};
  const char16_t* shortNames[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  for (int m = 1; m <= 12; m++) {
    // The 15th exists in each month, so none of these dates is refused.
    DateTime t = DateTime::FromSystemTime(Make(2003, m, 15));
    EXPECT_EQ(String(t.GetMonthName()), names[m - 1]);
    EXPECT_EQ(String(t.GetMonthName(true)), shortNames[m - 1]);
  }
  // The century years are the point here: 1900 is a common year and 2000 is a leap year.
  struct Feb {
    int year;
    int days;
  } febs[] = {{2003, 28}, {2004, 29}, {1900, 28}, {2000, 29}, {1996, 29}};
  for (const Feb& f : febs)
    EXPECT_EQ(DateTime::FromSystemTime(Make(f.year, 2, 15)).DaysInMonth(), f.days) << f.year;
  EXPECT_EQ(DateTime::FromSystemTime(Make(2004, 4, 1)).DaysInMonth(), 30);
}

TEST(ServicesDateTime, SettersAndArithmetic) {
  DateTime d = DateTime::FromSystemTime(Make(2004, 1, 31, 10));
  // A setter replaces one field and converts the whole record again, so the day and time stay and
  // the new combination has to be a real date.
  d.SetMonth(3);
  EXPECT_EQ(d.FormatIso(), u"2004-03-31 10:00:00");
  d.SetMonth(4);  // 31 April is refused: the epoch
  EXPECT_EQ(d.GetSeconds(), 0u);
  // Built again because the refused date above left the epoch in d, and the old day and time are
  // gone.
  d = DateTime::FromSystemTime(Make(2004, 1, 31, 10));
  // Month 13 is out of range by itself, so the result is the invalid value and not the epoch.
  d.SetMonth(13);
  EXPECT_FALSE(d.IsValid());
  d = DateTime::FromSystemTime(Make(2004, 2, 29));
  // 29 February survives because 2008 is a leap year too.
  d.SetYear(2008);
  EXPECT_EQ(d.FormatIso(), u"2008-02-29 00:00:00");
  d.SetDay(1);
  EXPECT_EQ(d.FormatIso(), u"2008-02-01 00:00:00");

  DateTime a(1000);
  a.AddSeconds(500);
  EXPECT_EQ(a.GetSeconds(), 1500u);
  a.SubtractSeconds(2000);  // unsigned arithmetic wraps
  // 1500 - 2000 is -500, which wraps to 4294966796. The result still counts as valid and lies near
  // the end of the range.
  EXPECT_EQ(a.GetSeconds(), 0xFFFFFFFFu - 499u);
  EXPECT_EQ(DateTime(5).PlusSeconds(5).GetSeconds(), 10u);
  EXPECT_TRUE(DateTime(5).Equals(DateTime(5)));
  EXPECT_TRUE(DateTime(5).NotEquals(DateTime(6)));
  EXPECT_TRUE(DateTime(6).IsLaterThan(DateTime(5)));
  // The comparison is strict: equal moments are not later.
  EXPECT_FALSE(DateTime(5).IsLaterThan(DateTime(5)));
}

TEST(ServicesDateTime, IsoTextRoundTrips) {
  // The last text is one second before the count that marks an invalid value, so it is the latest
  // date that can be told apart from one.
  const char16_t* texts[] = {u"1899-12-30 00:00:00", u"1900-01-01 00:00:00", u"1999-12-31 23:59:59",
                             u"2000-02-29 12:00:00", u"2004-03-07 14:05:09", u"2036-02-05 06:28:14"};
  for (const char16_t* t : texts) {
    DateTime d;
    d.ParseIso(t);
    EXPECT_EQ(d.FormatIso(), t);
    char bytes[DateTime::kIsoBytes];
    // FormatIso fills the buffer before FromUtf8OrLatin1 runs, whichever argument is evaluated
    // first, because the first one is just the address.
    EXPECT_EQ(String::FromUtf8OrLatin1(bytes, d.FormatIso(bytes)), t);
  }
  DateTime d;
  // The text is searched, so words around the date are skipped. Single digits and repeated spaces
  // are accepted.
  d.ParseIso(u"saved at 2004-3-7  14:05:09 by x");
  EXPECT_EQ(d.FormatIso(), u"2004-03-07 14:05:09");
  // A T between date and time is not accepted, so nothing matches.
  d.ParseIso(u"2004-03-07T14:05:09");
  EXPECT_FALSE(d.IsValid());
  // A try that fails part way does not hide a date further on.
  d.ParseIso(u"1-2-3 4:5:x, 12-1-2004 08:00, then 2001-02-03 04:05:06.75");
  // The first try breaks off at "x" and the second has no seconds, so the third one counts. Its
  // fraction .75 is dropped, not rounded.
  EXPECT_EQ(d.FormatIso(), u"2001-02-03 04:05:06");
  d.ParseIso(u"2004-03-07 14:05:");
  EXPECT_FALSE(d.IsValid());
  d.ParseIso(u"");
  EXPECT_FALSE(d.IsValid());
  d.ParseIso(u"2004-13-07 14:05:09");  // matches, but no such month: the epoch
  // FromSystemTime calls month 13 invalid, but here the same month gives the epoch. After parsing,
  // IsValid alone does not reveal a bad date.
  EXPECT_EQ(d.GetSeconds(), 0u);
  d.ParseIso(u"99999999999-1-1 0:0:0");
  EXPECT_EQ(d.GetSeconds(), 0u);
}

TEST(ServicesDateTime, LocaleTexts) {
  DateTime d = DateTime::FromSystemTime(Make(2004, 3, 7, 14, 5, 9));
  EXPECT_EQ(d.ToLocaleString(), u"3/7/2004 2:05:09 PM");
  // A time of midnight is left out, so the text is the date alone.
  EXPECT_EQ(d.DateOnly().ToLocaleString(), u"3/7/2004");
  // On the epoch day the date is left out instead: 32400 seconds print as a time only.
  EXPECT_EQ(DateTime(3600 * 9).ToLocaleString(), u"9:00:00 AM");
  // The hour 0 is written as 12 here, unlike GetHour(false), which returns 0.
  EXPECT_EQ(DateTime::FromSystemTime(Make(2004, 3, 7, 0, 5)).ToLocaleString(), u"3/7/2004 12:05:00 AM");

  struct Case {
    const char16_t* text;
    // A text with a time alone lands on the epoch day. Unlike ParseIso, the whole text has to
    // match, so trailing words make it fail, and so does an hour of 13 with PM.
    const char16_t* iso;  // null: does not parse
  } cases[] = {
      {u"3/7/2004 2:05:09 PM", u"2004-03-07 14:05:09"}, {u"3/7/2004", u"2004-03-07 00:00:00"},
      {u"12/31/1999 12:00 am", u"1999-12-31 00:00:00"}, {u"2004-03-07 14:05", u"2004-03-07 14:05:00"},
      {u"  9:30  ", u"1899-12-30 09:30:00"},            {u"2/30/2004", nullptr},
      {u"13:00 PM", nullptr},                           {u"yesterday", nullptr},
      {u"3/7/2004 2:05:09 PM extra", nullptr},
  };
  for (const Case& c : cases) {
    // A start value that none of the texts produces, so a failed parse that still wrote something
    // would show.
    DateTime v(12345);
    bool ok = v.ParseString(c.text);
    EXPECT_EQ(ok, c.iso != nullptr);
    if (c.iso)
      EXPECT_EQ(v.FormatIso(), c.iso);
    else
      EXPECT_EQ(v.GetSeconds(), 12345u);  // unchanged when the text does not parse
  }
  // The locale text reads back.
  DateTime back;
  ASSERT_TRUE(back.ParseString(d.ToLocaleString()));
  EXPECT_TRUE(back.Equals(d));
}

TEST(ServicesDateTime, TimeZoneOffset) {
  const char* old = getenv("TZ");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  // POSIX zone texts count westwards, so -2 means two hours ahead of universal time and the offset
  // is +7200.
  setenv("TZ", "XST-2", 1);  // two hours east of universal time
  tzset();
  EXPECT_EQ(GetTimeZoneOffset(), 7200);
  DateTime d(100000);
  // Local time minus the offset gives universal time: 100000 - 7200 = 92800. The call below adds
  // it back.
  d.LocalToUtc();
  EXPECT_EQ(d.GetSeconds(), 100000u - 7200u);
  d.UtcToLocal();
  EXPECT_EQ(d.GetSeconds(), 100000u);
  setenv("TZ", "YST+5:30", 1);
  tzset();
  // Five and a half hours west: -(5 * 3600 + 1800).
  EXPECT_EQ(GetTimeZoneOffset(), -19800);
  // Restores the earlier state, including a variable that was not set, so that the check of Now
  // below and later tests use the machine's own zone.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // Now is today's local date.
  time_t t = time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  // Read after t, so only year and month are compared; a second or a day may pass between the two
  // readings.
  DateTime now = DateTime::Now();
  EXPECT_EQ(now.GetYear(), local.tm_year + 1900);
  EXPECT_EQ(now.GetMonth(), local.tm_mon + 1);
}

TEST(ServicesDateTime, StreamForm) {
  VectorStream s;
  // Both directions need the same byte order, or the value would come back with its bytes
  // reversed.
  s.SetOutputMode(StreamNetworkOrder);
  s.SetInputMode(StreamNetworkOrder);
  DateTime(0x01020304).Write(s);
  // Four bytes, highest first, with nothing before or after them.
  EXPECT_EQ(s.bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
  // Reading has to start again at the first byte written.
  s.Rewind();
  DateTime back;
  back.Read(s);
  EXPECT_EQ(back.GetSeconds(), 0x01020304u);
}

}  // namespace

#include "values/DT_Var.h"

namespace {

TEST(ServicesDateTimeParts, NamedPartsTable) {
  DateTime d = DateTime::FromSystemTime(Make(2004, 2, 7, 14, 5, 9));
  struct Case {
    const char16_t* name;
    // The kind of value stored for the part: names are text and numbers are integers. The loop
    // also reads the integers as text, which gives plain digits without padding.
    int32_t type;
    const char16_t* text;
  } cases[] = {
      {u"DOW", VarTypeStringW, u"Sat"},          {u"ShortDOW", VarTypeStringW, u"Sat"},
      {u"LongDOW", VarTypeStringW, u"Saturday"}, {u"daynum", VarTypeInt32, u"7"},
      {u"MonthNum", VarTypeInt32, u"2"},         {u"Month", VarTypeStringW, u"February"},
      {u"MonthLong", VarTypeStringW, u"February"}, {u"ShortMonth", VarTypeStringW, u"Feb"},
      {u"YearNum", VarTypeInt32, u"2004"},       {u"LongYearNum", VarTypeInt32, u"2004"},
      {u"ShortYearNum", VarTypeInt32, u"4"},     {u"Hour", VarTypeInt32, u"2"},
      {u"Hour24", VarTypeInt32, u"14"},          {u"Minute", VarTypeInt32, u"5"},
      {u"Second", VarTypeInt32, u"9"},           {u"AMPM", VarTypeStringW, u"PM"},
      {u"ap", VarTypeStringW, u"P"},
  };
  for (const Case& c : cases) {
    Var v;
    // Names match whatever their case, as "daynum" and "ap" show. "Hour" is the 12-hour reading,
    // so 14 gives 2, and "Hour24" keeps 14.
    ASSERT_TRUE(d.GetPart(c.name, v)) << (const char*)String(c.name).ToUtf8().GetChars();
    EXPECT_EQ(v.GetType(), c.type);
    EXPECT_EQ(v.GetStringW(), c.text);
  }
  Var v = Var::VarFromInt32(99);
  EXPECT_FALSE(d.GetPart(u"Weekday", v));
  // An unknown name returns false and leaves the caller's value alone.
  EXPECT_EQ(v.GetInt32(), 99);

  // Through the macro expander, with the placeholder's format.
  DateMacroResolver r(d);
  // The text after the equals sign formats the part: month 2 and day 7 become 02 and 07. Text
  // outside the braces is copied as it is.
  EXPECT_EQ(r.Expand(u"{YearNum}{MonthNum=%02d}{DayNum=%02d}-{Month}"), u"20040207-February");
  // The resolver has no way to report failure here: an unknown name just gives empty text.
  EXPECT_EQ(r.Resolve(u"Weekday", u"%s"), u"");
  String out;
  EXPECT_TRUE(ResolveDatePart(&d, u"ShortMonth", u"", out));
  EXPECT_EQ(out, u"Feb");
}

}  // namespace
