// See Crc32c.h. The value is the usual reflected CRC-32C: start from all ones,
// end inverted, so Crc32c("123456789") is 0xE3069283.
#include "platform/kernel/Crc32c.h"

#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace plat {

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected

struct Table {
  uint32_t entry[256];
  constexpr Table() : entry() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Takes the byte low bit first: 0x80 shifts down to 1 in seven steps, and the eighth makes
      // entry[0x80] 0x82F63B78.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (c & 1 ? kPolynomial : 0);
      entry[i] = c;
    }
  }
};

constexpr Table kTable;

uint32_t TableRun(const uint8_t* p, size_t size, uint32_t c) {
  while (size--) c = kTable.entry[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
// The attribute allows SSE4.2 instructions in this function alone, so it may be called only after
// HasInstruction answers true.
__attribute__((target("sse4.2"))) uint32_t InstructionRun(const uint8_t* p, size_t size, uint32_t c) {
  uint64_t wide = c;
  for (; size >= 8; p += 8, size -= 8) {
    uint64_t word;
    // Copied because p may not be aligned for a 64-bit load.
    memcpy(&word, p, sizeof word);
    wide = _mm_crc32_u64(wide, word);
  }
  c = uint32_t(wide);
  for (; size; --size) c = _mm_crc32_u8(c, *p++);
  return c;
}

bool HasInstruction() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

uint32_t Crc32cByTable(const void* data, size_t size, uint32_t crc) {
  // Inverting crc undoes the end inversion of the previous call, so a buffer may be fed in pieces;
  // 0 becomes the all-ones start.
  return ~TableRun(static_cast<const uint8_t*>(data), size, ~crc);
}

uint32_t Crc32c(const void* data, size_t size, uint32_t crc) {
#if defined(__x86_64__)
  if (HasInstruction())
    return ~InstructionRun(static_cast<const uint8_t*>(data), size, ~crc);
#endif
  return Crc32cByTable(data, size, crc);
}

}  // namespace plat
