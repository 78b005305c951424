// Reading the parser's attribute values (see the header).
#include "repository/DT_ValueScan.h"

bool ShortText::Keep(const char16_t* text, size_t count) {
  if (count > kMaxUnits) return false;
  for (size_t i = 0; i <= kMaxUnits; ++i) units[i] = i < count ? text[i] : 0;
  length = uint32_t(count);
  return true;
}
