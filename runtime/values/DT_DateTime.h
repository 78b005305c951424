// DateTime: a moment in local time as an unsigned count of seconds since
// 30 December 1899 00:00:00 (the epoch of automation dates), small enough for
// a Var's value word. All bits set (Invalid) means an invalid or missing date;
// the latest moment is 5 February 2036 06:28:14.
#pragma once

#include <cstdint>


class String;
class Var;
class OutputStream;
class InputStream;

// A calendar record with the conventional field names. Milliseconds and the
// day of the week are filled by conversions and ignored by the setters.
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// Converts a record to an automation date (days since the epoch, the
// fraction the time of day). False for a record that names no real moment
// (year outside 100..9999, month, day or time out of range, 30 February).
bool SystemTimeToOleDate(const SystemTime& st, double* oleDate);
// The other way, rounded to the nearest second; false for dates outside
// years 100..9999.
bool OleDateToSystemTime(double oleDate, SystemTime* st);

// Seconds from an automation date: whole days x 86400 plus the day fraction x
// 86400 rounded to the nearest second (a half second rounds up). A moment
// before the epoch or after 5 February 2036 06:28:14 gives DateTime::Invalid.
uint32_t OleDateToSeconds(double oleDate);

// Local time minus universal time now, in seconds, rounded to whole minutes.
int32_t GetTimeZoneOffset();

class DateTime {
public:
  static constexpr uint32_t Invalid = 0xFFFFFFFFu;

  DateTime() = default;
  explicit DateTime(uint32_t seconds) : m_seconds(seconds) {}

  static DateTime Now();
  static DateTime FromSeconds(uint32_t seconds) { return DateTime(seconds); }
  static DateTime FromSystemTime(const SystemTime& st);
  // The local time of a count of seconds since 1970 (UTC), the form the
  // system gives file and clock times in; the current time when the system
  // cannot convert it.
  static DateTime FromUnixTime(int64_t seconds);
  // Seconds since 1970 (UTC) of this local time, by the zone rules of its
  // date; -1 when it has no such time.
  int64_t ToUnixTime() const;
  static DateTime FromOleDate(double oleDate);

  void SetNow();
  void Copy(const DateTime& other) { m_seconds = other.m_seconds; }
  void Assign(const DateTime& other) { m_seconds = other.m_seconds; }
  // Out-of-range fields make the value Invalid; a record the calendar
  // refuses (30 February) gives the epoch; a real moment outside the
  // representable range is Invalid.
  void SetSystemTime(const SystemTime& st);
  void SetOleDate(double oleDate) { m_seconds = OleDateToSeconds(oleDate); }

  uint32_t GetSeconds() const { return m_seconds; }
  bool IsValid() const { return m_seconds != Invalid; }
  double ToOleDate() const { return (double)m_seconds / 86400.0; }
  SystemTime ToSystemTime() const;

  // Unsigned 32-bit arithmetic; the invalid value is not special.
  void AddSeconds(uint32_t s) { m_seconds += s; }
  void SubtractSeconds(uint32_t s) { m_seconds -= s; }
  DateTime PlusSeconds(uint32_t s) const { return DateTime(m_seconds + s); }
  DateTime DateOnly() const;
  bool Equals(const DateTime& o) const { return m_seconds == o.m_seconds; }
  bool NotEquals(const DateTime& o) const { return m_seconds != o.m_seconds; }
  bool IsLaterThan(const DateTime& o) const { return m_seconds > o.m_seconds; }
  bool operator==(const DateTime& o) const { return m_seconds == o.m_seconds; }

  int GetYear(bool shortYear = false) const;
  int GetMonth() const;
  int GetDay() const;
  int GetWeekday() const;  // 0 = Sunday
  // On the 12-hour reading, hours above 12 lose 12 (0 at midnight, 12 at noon).
  int GetHour(bool hour24 = true) const;
  int GetMinute() const;
  int GetSecond() const;
  void SetYear(int year);
  void SetMonth(int month);
  void SetDay(int day);
  // Days of the value's month, February in leap years included.
  int DaysInMonth() const;

  const char16_t* GetDayName(bool shortName = false) const;
  const char16_t* GetMonthName(bool shortName = false) const;
  const char16_t* GetAmPm(bool shortName = false) const;

  // A named part ("DayNum", "Month", "AMPM", ...; case is ignored) as an
  // Int32 or a String; false for any other name.
  bool GetPart(const char16_t* name, Var& out) const;

  // "2004-03-07 14:05:09".
  String FormatIso() const;
  // The same text as bytes (it is ASCII) into out, which holds at least
  // kIsoBytes; answers its length.
  static constexpr int kIsoBytes = 32;
  int FormatIso(char* out) const;
  // Finds "y-m-d h:m:s" anywhere in the text (blanks between date and time);
  // no match makes the value Invalid.
  void ParseIso(const String& text);

  // The fixed locale form "M/D/YYYY h:mm:ss AM": the date alone at midnight,
  // the time alone on the epoch's day.
  String ToLocaleString() const;
  // Reads the locale form, "YYYY-MM-DD[ hh:mm[:ss]]" or a time alone; the
  // value changes only when the text parses.
  bool ParseString(const String& text);
  bool ParseWide(const char16_t* text);
  // Reads a moment as a database keeps it in text: what ParseString reads,
  // or "YYYY-MM-DD hh:mm:ss" with a fraction of a second ("06.789"), rounded
  // to the nearest second as a timestamp read from a database is.
  bool ParseStored(const String& text);

  // Moves by the current offset, whatever the date held.
  void LocalToUtc() { m_seconds -= (uint32_t)GetTimeZoneOffset(); }
  void UtcToLocal() { m_seconds += (uint32_t)GetTimeZoneOffset(); }

  // The seconds as a 32-bit integer through the typed stream writers.
  void Write(OutputStream& out) const;
  void Read(InputStream& in);

private:
  uint32_t m_seconds = 0;
};

// The same for the expander's built-in date parts (MacroHooks::datePart; a
// null date is the current local time): false for an unknown part.
bool ResolveDatePart(const DateTime* date, const String& part, const String& format, String& out);
