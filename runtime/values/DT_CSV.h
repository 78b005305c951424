// Splitting one line of text into fields with CSV quoting: a field may be
// enclosed in double quotes, inside which the separator is an ordinary
// character and two quotes in a row stand for one.
#pragma once

#include "core/DT_Array.h"
#include "core/DT_String.h"

// Appends each field of text (length units, no terminator needed) to fields.
// A misplaced quote records DT_MSG_CSV_UNEXPECTED_QUOTE and ends the split;
// the fields appended before it stay. A separator as the very last character
// stays in the last field.
void SplitCSVLine(const char16_t* text, int length, char16_t separator, ObjArray<String>& fields);
