// A value as the text an element shows it: in a field, a caption, a grid
// cell, a list item. Text stays as it is (8-bit text read as UTF-8, with
// Latin-1 widening for bytes that are not UTF-8); a Float or Double shows
// the shortest text that reads back as the same number ("0.1", "1e-07",
// "12345678.123456789", "4"), where the conversion to text writes six
// decimals and would lose what a user stored. A format the element applies
// is its own business: this is the text without one.
#pragma once

#include "values/DT_Var.h"

// Null and Uninit show as nothing.
String VarDisplayText(const Var& value);

// The shortest text of a number that reads back as the same number: the
// fixed or the exponent form, whichever is shorter (fixed on a tie).
String ShortestNumberText(double value);
String ShortestNumberText(float value);
