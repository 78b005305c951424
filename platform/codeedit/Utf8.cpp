// UTF-8 stepping and widening (rules in Utf8.h).
#include "platform/codeedit/Utf8.h"

#include "platform/kernel/Utf8.h"

namespace plat::codeedit {

namespace {

// Steps through UTF-8 text and converts it to and from UTF-16. Decode is the single judge of what
// is well formed; the stepping functions and the mapped widening rely on it, so they agree on
// where characters begin. This test is also false past the end, so a sequence cut short counts as
// malformed without reading beyond the text.
bool Cont(std::string_view s, size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// Length and value of a well-formed sequence at i; length 0 when malformed.
size_t Decode(std::string_view s, size_t i, uint32_t* cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t n = 0;
  uint32_t v = 0, min = 0;
  if ((b & 0xE0) == 0xC0) { n = 2; v = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; v = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; v = b & 0x07; min = 0x10000; }
  else return 0;
  // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
  for (size_t k = 1; k < n; ++k) {
    if (!Cont(s, i + k)) return 0;
    v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  // Refuses overlong forms (C0 80 would give 0, below the minimum 0x80), values past the Unicode
  // range and surrogates.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return 0;
  *cp = v;
  return n;
}

}  // namespace

size_t CharLength(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  uint32_t cp;
  size_t n = Decode(s, i, &cp);
  // A malformed byte still advances by one, so a loop stepping by this length always moves on
  // before the end.
  return n ? n : 1;
}

uint32_t CodePointAt(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  uint32_t cp;
  return Decode(s, i, &cp) ? cp : 0xFFFD;
}

size_t CharStartAt(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  // A character is at most four bytes: look back that far for its lead byte.
  for (size_t back = 1; back <= 3 && back <= pos; ++back) {
    // Every byte after the candidate lead up to pos must be a continuation byte; the first other
    // one ends the search.
    if (!Cont(s, pos - back + 1)) break;
    size_t start = pos - back;
    // The candidate counts only if its character reaches pos. In E2 82 AC at pos 2, one back is a
    // stray byte of length 1, but two back has length 3, so the answer is 0.
    if (CharLength(s, start) > back) return start;
  }
  return pos;
}

size_t PrevCharStart(std::string_view s, size_t pos) {
  if (pos == 0) return 0;
  if (pos > s.size()) pos = s.size();
  return CharStartAt(s, pos - 1);
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string Widen(std::string_view run, std::vector<uint32_t>* unitOfByte) {
  if (!unitOfByte) return plat::FromUtf8(run, Utf8Bad::Replace);
  std::u16string out;
  // No character needs more UTF-16 units than it has bytes, so this reserve is enough.
  out.reserve(run.size());
  if (unitOfByte) unitOfByte->assign(run.size() + 1, 0);
  for (size_t i = 0; i < run.size();) {
    uint32_t cp;
    size_t n = Decode(run, i, &cp);
    if (!n) {
      n = 1;
      cp = 0xFFFD;
    }
    // All bytes of a character map to its first unit: a four-byte character followed by "x" gives
    // 0, 0, 0, 0, 2 and the end entry 3.
    if (unitOfByte)
      for (size_t k = 0; k < n; ++k) (*unitOfByte)[i + k] = static_cast<uint32_t>(out.size());
    if (cp >= 0x10000) {
      // A pair carries the value less 0x10000 in two halves of ten bits: U+1F600 leaves 0xF600,
      // giving D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  if (unitOfByte) (*unitOfByte)[run.size()] = static_cast<uint32_t>(out.size());
  return out;
}

// Whole texts go through the project's codec; the control keeps only the
// stepping above and the widening with its byte-to-unit map.
std::string Narrow(std::u16string_view s) { return plat::ToUtf8(s, Utf8Bad::Replace); }

}  // namespace plat::codeedit
