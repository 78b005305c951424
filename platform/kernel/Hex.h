// The value of one hexadecimal digit, for the parsers of identities, class
// ids and stored byte strings. Header-only: build tools use it too. A table
// lookup, because identity parsing sits on the document-loading path.
#pragma once

#include <array>
#include <cstdint>

namespace plat {

inline constexpr std::array<int8_t, 128> kHexDigitValues = [] {
  std::array<int8_t, 128> v{};
  for (auto& d : v) d = -1;
  for (int i = 0; i < 10; ++i) v['0' + i] = int8_t(i);
  for (int i = 0; i < 6; ++i) v['a' + i] = v['A' + i] = int8_t(10 + i);
  return v;
}();

// 0-15 for '0'-'9', 'a'-'f' and 'A'-'F' (of any character width); -1 otherwise.
constexpr int HexDigitValue(uint32_t c) { return c < 128 ? kHexDigitValues[c] : -1; }

}  // namespace plat
