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
