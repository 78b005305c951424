// The multiply-divide every user-interface rule rounds with: a * b / c in 64
// bits, rounded to the nearest integer with halves away from zero; -1 when c
// is 0 or the result does not fit a signed 32-bit value. Colour mixes,
// gradients, drawing utilities and image sizes all round through this one
// function so that their pixels agree.
#pragma once

#include <cstdint>

inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0)
    return -1;
  int64_t num = int64_t(a) * b;
  int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  int64_t q = num < 0 ? (num - den / 2) / den : (num + den / 2) / den;
  if (q > 2147483647 || q < -2147483647)
    return -1;
  return int32_t(q);
}
