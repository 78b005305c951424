// XML Schema date and time texts: "2004-05-06", "10:30:00" and
// "2004-05-06T10:30:00", each optionally followed by a zone ("Z", "+02:00",
// "-05:30").
#pragma once

#include "core/DT_String.h"
#include "values/DT_DateTime.h"

// The local time the text names. A date alone is midnight, a time alone is
// on 1 January 1900; fields that are not numbers count as 0 (which makes the
// value invalid where 0 is no valid month or day). With a zone the time is
// taken in that zone and moved to local time by the zone rules of its date;
// without one it is local time already. Only the first 10 characters of a
// date and the first 8 of a time are read. A field out of its range (a day
// the month lacks, a zone past 14 hours, minutes past 59) makes no date.
DateTime ParseXsdDateTime(const String& text);
// "YYYY-MM-DDThh:mm:ss" of the date's fields, followed by "Z" when utc is
// set (the value is not converted: the caller says it already is UTC).
String FormatXsdDateTime(const DateTime& date, bool utc);
