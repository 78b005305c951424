// Reading the parser's attribute values (see the header).
//
// Eight units are read at a time, the terminator found among them by one
// comparison, and narrowed to bytes by one saturating pack (a unit beyond
// Latin-1 packs to 0xFF, but then `wide` says the bytes are of no use). A
// read of eight units may pass the terminator by up to seven units, beyond
// the end of the parser's block but never into the next page: a read that
// would cross a page boundary is made unit by unit up to it. Under the
// address sanitizer, which would see the reads past the terminator, every
// value is read unit by unit.
#include "repository/DT_ValueScan.h"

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

uint32_t ScanValue(const char16_t* value, NarrowValues& out) {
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

bool ShortText::Keep(const char16_t* text, size_t count) {
  if (count > kMaxUnits) return false;
  for (size_t i = 0; i <= kMaxUnits; ++i) units[i] = i < count ? text[i] : 0;
  length = uint32_t(count);
  return true;
}

bool IsShortText(const char16_t* text, const ShortText& known) {
#if DT_SCAN_BY_BLOCKS
  if ((reinterpret_cast<uintptr_t>(text) & 4095) <= 4096 - 16) {
    // The units up to the known text's terminator, all at once.
    __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.units));
    unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(have, want)));
    unsigned needed = (1u << (2 * (known.length + 1))) - 1;
    return (same & needed) == needed;
  }
#endif
  // A shorter text ends at its terminator, which no unit of a name equals.
  for (uint32_t i = 0; i <= known.length; ++i)
    if (text[i] != known.units[i]) return false;
  return true;
}
