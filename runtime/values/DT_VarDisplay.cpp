// Values as display text (see DT_VarDisplay.h).
#include "values/DT_VarDisplay.h"

#include <charconv>

namespace {

// Fixed from a millionth up to 1e21 (a count or an amount never shows as
// "5e+05"), the exponent form beyond.
template <typename T>
String Shortest(T value) {
  if (value == 0)
    return String(u"0");  // negative zero too
  char text[400];
  const T size = value < 0 ? -value : value;
  const bool fixed = size == 0 || (size >= T(1e-6) && size < T(1e21));
  const auto done = std::to_chars(text, text + sizeof text - 1, value,
                                  fixed ? std::chars_format::fixed : std::chars_format::scientific);
  *done.ptr = 0;
  return String(text);
}

}  // namespace

String ShortestNumberText(double value) { return Shortest(value); }

String ShortestNumberText(float value) { return Shortest(value); }

String VarDisplayText(const Var& value) {
  switch (value.GetType()) {
    case VarTypeUninit:
    case VarTypeNull:
      return String();
    case VarTypeDouble:
      return ShortestNumberText(value.GetDouble());
    case VarTypeFloat:
      return ShortestNumberText(value.GetFloat());
    default: {
      Var copy = value;
      copy.CoerceUtf8(VarTypeStringW);
      return copy.GetStringW();
    }
  }
}
