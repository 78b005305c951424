// A value as the text an element shows it: in a field, a caption, a grid
// cell, a list item. Text stays as it is (8-bit text read as UTF-8, with
// Latin-1 widening for bytes that are not UTF-8); a Float or Double shows
// the shortest text that reads back as the same number ("0.1", "1e-07",
// "12345678.12345679", "4"), where the conversion to text writes six
// decimals and would lose what a user stored. A format the element applies
// is its own business: this is the text without one.
#pragma once

#include "values/DT_Var.h"

// Null and Uninit show as nothing.
String VarDisplayText(const Var& value);

// The shortest text of a number that reads back as the same number: in the
// fixed form from 0.000001 up to 1e21 ("500000", "0.000123"), in the
// exponent form beyond ("1e-07", "1e+21"); infinities and NaN as "inf",
// "-inf" and "nan".
String ShortestNumberText(double value);
String ShortestNumberText(float value);
