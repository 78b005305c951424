// Values as display text (see DT_VarDisplay.h).
#include "values/DT_VarDisplay.h"

#include <charconv>

namespace {

template <typename T>
String Shortest(T value) {
  char text[64];
  const auto done = std::to_chars(text, text + sizeof text - 1, value);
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
