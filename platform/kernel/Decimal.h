// Reading a decimal number out of text that came from outside: lengths,
// sizes, status codes and ports that a peer sends, fields of files the
// system reads. The value never overflows: it saturates at the caller's
// bound, and a number past the bound is reported as such, so that the
// caller refuses it with a clear error instead of using a wrapped value.
// Header-only: build tools use it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

enum class DecimalRead {
  Ok,        // the digits make a number within the bound
  None,      // the text does not start with a digit
  TooLarge,  // the digits make a number past the bound (the value is the bound)
};

struct DecimalResult {
  DecimalRead status = DecimalRead::None;
  uint64_t value = 0;  // the number, or the bound when it is too large
  size_t digits = 0;   // how many digits were read (all of them, also past the bound)
};

// Reads the decimal digits at the start of the text, at most length units
// (characters of any width); stops at the first unit that is not a digit.
template <class Unit>
constexpr DecimalResult ReadDecimal(const Unit* text, size_t length, uint64_t bound) {
  DecimalResult r;
  for (; r.digits < length; ++r.digits) {
    const uint64_t c = uint64_t(text[r.digits]);
    if (c < '0' || c > '9')
      break;
    const uint64_t digit = c - '0';
    if (r.status != DecimalRead::TooLarge) {
      if (digit > bound || r.value > (bound - digit) / 10) {
        r.status = DecimalRead::TooLarge;
        r.value = bound;
      } else {
        r.value = r.value * 10 + digit;
        r.status = DecimalRead::Ok;
      }
    }
  }
  return r;
}

}  // namespace plat
