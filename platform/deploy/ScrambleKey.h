// The scramble key of deployment packages: the compiler XORs byte i of an
// application hive with character i mod 36 of this key, and the loaders undo
// it. It is one value, here, because both sides must agree on it. Scrambling
// only keeps a hive from being read at a glance; it protects nothing (anyone
// with a loader has the key).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::deploy {

inline constexpr char kScrambleKey[] = "5E0B7D2A_9C41_4F6E_8A3D_1B7F0C9E2D64";
inline constexpr size_t kScrambleKeyLength = 36;
static_assert(sizeof kScrambleKey == kScrambleKeyLength + 1, "the scramble key has 36 characters");

// XORs `size` bytes that sit at file offset `offset` with the key (the same
// call scrambles and unscrambles).
inline void Scramble(uint8_t* bytes, size_t size, uint64_t offset) {
  size_t k = size_t(offset % kScrambleKeyLength);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] ^= uint8_t(kScrambleKey[k]);
    if (++k == kScrambleKeyLength)
      k = 0;
  }
}

}  // namespace plat::deploy
