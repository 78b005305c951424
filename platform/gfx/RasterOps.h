// Bitwise raster operations on 32-bit pixels. Internal to the drawing layer.
//
// Only the colour bits take part; the alpha byte of the result is 0xFF, since
// raster operations draw opaque pixels.
#pragma once

#include <cstdint>

#include "platform/gfx/Color.h"
#include "platform/gfx/DC.h"

namespace plat::rop {

// Pen P over destination D by a raster operation of lines and fills. Its
// number minus one is a truth table: bit 3 gives the result for P=1, D=1,
// bit 2 for P=1, D=0, bit 1 for P=0, D=1, bit 0 for P=0, D=0.
inline Pixel Apply2(Rop2 op, Pixel p, Pixel d) {
  uint32_t t = uint32_t(op) - 1;
  uint32_t r = 0;
  if (t & 8) r |= p & d;
  if (t & 4) r |= p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 1) r |= ~p & ~d;
  return (r & 0x00FFFFFFu) | 0xFF000000u;
}

// Pattern P, source S and destination D by the truth table in bits 16-23 of a
// blit raster operation: bit (P << 2 | S << 1 | D) gives the result.
inline Pixel Apply3(uint8_t table, Pixel p, Pixel s, Pixel d) {
  switch (table) {
    case 0xCC: return s | 0xFF000000u;
    case 0x66: return ((s ^ d) & 0x00FFFFFFu) | 0xFF000000u;
    case 0x88: return (s & d) | 0xFF000000u;
    case 0xEE: return s | d | 0xFF000000u;
    case 0x55: return ~d | 0xFF000000u;
    case 0xF0: return p | 0xFF000000u;
    case 0x00: return 0xFF000000u;
    case 0xFF: return 0xFFFFFFFFu;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return (r & 0x00FFFFFFu) | 0xFF000000u;
}

inline uint8_t TableOf(uint32_t rop3) { return uint8_t((rop3 >> 16) & 0xFF); }
// Whether the operation reads the source (or the pattern).
inline bool UsesSource(uint8_t t) { return ((t >> 2) & 0x33) != (t & 0x33); }
inline bool UsesPattern(uint8_t t) { return ((t >> 4) & 0x0F) != (t & 0x0F); }

}  // namespace plat::rop
