// Whether a value fits a typed column before a field takes it. Conversion
// alone would store "abc" as 0, "12,5" as 12, 40000 in an Int16 as -25536
// and 12.7 in an Int32 as 12; these checks tell such values apart so that
// the write is refused instead.
//
// Text for a number reads whole: blanks around it, a sign, digits with at
// most one decimal point, an exponent; nothing else. A whole-number type
// takes no fraction; every number type takes only what its range holds.
// Text for a date names a moment that the date value holds (30 December
// 1899 to 5 February 2036 06:28:14).
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "values/DT_Var.h"

enum class VarFit {
  Fits,            // the value is taken (converted into the type when it was a number)
  Blank,           // text of blanks for a number: the column gets NULL
  NotNumber,       // text that is no number, or a value that is no number (NaN)
  NotWhole,        // a fraction for a whole-number type
  OutOfRange,      // a number the type cannot hold
  DateOutOfRange,  // a real moment the date value cannot hold
};

// Checks the value against the column type. A number that fits is
// converted in place into the type (text into the number it reads as);
// every other value is left as it is for the store's own conversion.
VarFit FitValueToType(Var& value, int32_t type);

// The range of a number type as text ("-32768" and "32767"); false for a
// type that is no number.
bool NumberTypeRange(int32_t type, String& smallest, String& largest);

// The range of the date value as the messages name it.
String DateRangeText();

// Whether a choice's data (text from a document or a query, mostly) stands
// for a value read from a typed column. Numbers and dates compare as what
// they are: "12.5" is the Numeric 12.5000 and the Float 12.5, and
// "2004-03-07 17:04:09" the date however it is shown. Empty data, and text
// that reads as no number or no date, stands for none (an empty choice is
// not 0). Values of other types compare as before, as text.
bool VarDataMatches(const Var& data, const Var& value);
