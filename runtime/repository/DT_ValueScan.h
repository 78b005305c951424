// Reading the parser's attribute values: each value's length and, in the
// same pass, its units as bytes while they fit Latin-1.
//
// The parser hands an element's values over as terminated UTF-16 texts
// without their lengths. A packed attribute block (AttributeSet_XML) keeps
// them as bytes when every unit fits one, so the builder reads each value
// once, finding its end and narrowing it at the same time, and the block
// copies the narrowed values in one go.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define DT_SCAN_BY_BLOCKS 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#undef DT_SCAN_BY_BLOCKS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef DT_SCAN_BY_BLOCKS
#endif
#endif

// The values of one element's attributes as bytes, back to back, in the
// order they were scanned. `fits` is cleared when a value did not fit in
// `bytes` (the caller then gives the values as units); `wide` is set when a
// unit lies beyond Latin-1 (the bytes are then of no use).
struct NarrowValues {
  static constexpr size_t kBytes = 4096;
  uint8_t bytes[kBytes];
  size_t used = 0;
  bool fits = true;
  bool wide = false;
  void Clear() { used = 0, fits = true, wide = false; }
};

// Reads a terminated value: answers its length in units and appends its
// units to `out` as bytes. The read never passes the page the terminator
// lies in (see its definition below).
inline uint32_t ScanValue(const char16_t* value, NarrowValues& out);

// A text of at most kMaxUnits units, kept with its terminator and padded
// with zeros, for IsShortText.
struct ShortText {
  static constexpr size_t kMaxUnits = 15;
  char16_t units[kMaxUnits + 1] = {};
  uint32_t length = 0;
  // False, and nothing kept, for a longer text.
  bool Keep(const char16_t* text, size_t count);
};

// Whether the terminated text is exactly `known`, read as ScanValue reads.
inline bool IsShortText(const char16_t* text, const ShortText& known);

// Both run on every attribute the parser reports, and are inline for that.
//
// Eight units are read at a time, the terminator found among them by one
// comparison, and narrowed to bytes by one saturating pack (a unit beyond
// Latin-1 packs to 0xFF, but then `wide` says the bytes are of no use). A
// read of eight units may pass the terminator by up to seven units, beyond
// the end of the parser's block but never into the next page: a read that
// would cross a page boundary is made unit by unit up to it. Under the
// address sanitizer, which would see the reads past the terminator, every
// value is read unit by unit.
inline uint32_t ScanValue(const char16_t* value, NarrowValues& out) {
  const char16_t* p = value;
  size_t at = out.used;
#if DT_SCAN_BY_BLOCKS
  constexpr uintptr_t kPage = 4096;
  const __m128i zero = _mm_setzero_si128();
  __m128i bits = zero;
  for (;;) {
    if ((reinterpret_cast<uintptr_t>(p) & (kPage - 1)) > kPage - 16) {
      char16_t c = *p;
      if (c == 0) break;
      out.wide |= c > 0xFF;
      if (at < NarrowValues::kBytes) out.bytes[at] = uint8_t(c);
      ++at;
      ++p;
      continue;
    }
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned zeros = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)));
    unsigned n = zeros ? unsigned(__builtin_ctz(zeros)) >> 1 : 8;  // units before the terminator
    if (zeros) v = _mm_and_si128(v, _mm_cmpgt_epi16(_mm_set1_epi16(short(n)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
    bits = _mm_or_si128(bits, v);
    if (at + 8 <= NarrowValues::kBytes)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out.bytes + at), _mm_packus_epi16(v, v));
    else
      out.fits = false;
    at += n;
    p += n;
    if (zeros) break;
  }
  // A unit beyond Latin-1 has a high byte.
  out.wide |= _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(bits, 8), zero)) != 0xFFFF;
#else
  for (char16_t c; (c = *p) != 0; ++p, ++at) {
    out.wide |= c > 0xFF;
    if (at < NarrowValues::kBytes) out.bytes[at] = uint8_t(c);
  }
#endif
  if (at > NarrowValues::kBytes) out.fits = false;
  out.used = at;
  return uint32_t(p - value);
}

inline bool IsShortText(const char16_t* text, const ShortText& known) {
#if DT_SCAN_BY_BLOCKS
  // The units up to the known text's terminator, eight at a time: one
  // block for a text of up to seven units, two for a longer one.
  const bool twoBlocks = known.length >= 8;
  if ((reinterpret_cast<uintptr_t>(text) & 4095) <= (twoBlocks ? 4096 - 32 : 4096 - 16)) {
    auto sameUnits = [&](size_t from) {
      __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
      __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.units + from));
      return uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(have, want))));
    };
    uint64_t same = sameUnits(0);
    if (twoBlocks) same |= sameUnits(8) << 16;
    uint64_t needed = (uint64_t(1) << (2 * (known.length + 1))) - 1;
    return (same & needed) == needed;
  }
#endif
  // A shorter text ends at its terminator, which no unit of a name equals.
  for (uint32_t i = 0; i <= known.length; ++i)
    if (text[i] != known.units[i]) return false;
  return true;
}
