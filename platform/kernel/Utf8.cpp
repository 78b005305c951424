/*
 * Converts text between UTF-16 and UTF-8, with the caller's policy deciding what bad input
 * becomes. The pointer forms do the work and report how far they got through counts and an ok
 * flag; the string forms size the output for the worst case, call them and trim it. Decoding and
 * validation share ReadSequence, so they differ only in whether encoded surrogates pass. Both
 * directions take ASCII runs on a short path first.
 */
#include "platform/kernel/Utf8.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// The well-formed sequence at `s` (at most `n` bytes): its length and code
// point, or 0 when none starts there. Surrogates are taken only when
// `surrogates` is set (the Keep policy's own encoding of unpaired units).
size_t ReadSequence(const unsigned char* s, size_t n, bool surrogates, uint32_t* cp) {
  unsigned char b = s[0];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  // The lead byte's top bits give the number of continuation bytes: 0xE2 >> 4 is 14, so two
  // follow. Stray continuation bytes and 0xF8 upward match nothing and give 0, which is refused.
  size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
  if (extra == 0 || extra >= n) return 0;
  uint32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k <= extra; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[k] & 0x3F);
  }
  // Refuses values that a shorter form could hold: C0 80 carries 0, which is below 0x80. F4 90 80
  // 80 gives 0x110000, past the last code point.
  if ((extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000) || c > 0x10FFFF) return 0;
  if (c >= 0xD800 && c <= 0xDFFF && !surrogates) return 0;
  *cp = c;
  return extra + 1;
}

size_t PutCodePoint(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

// Bytes below 0x80 from `i` on, eight at a time.
size_t AsciiRun(const unsigned char* s, size_t n, size_t i) {
  // memcpy lets the word be read from an unaligned address; the mask tests the top bit of all
  // eight bytes at once.
  uint64_t word;
  while (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

}  // namespace

size_t EncodeUtf8(const char16_t* in, size_t count, char* out, size_t cap, Utf8Bad bad, size_t* used, bool* ok) {
  size_t i = 0, n = 0;
  bool fine = true;
  while (i < count) {
    // A run of ASCII units: a byte each, copied without the general step.
    const size_t run = i + std::min(count - i, cap - n);
    while (i < run && in[i] < 0x80) out[n++] = char(in[i++]);
    if (i == count) break;
    uint32_t c = in[i];
    size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      units = 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (bad == Utf8Bad::Refuse) {
        fine = false;
        break;
      }
      // Under Keep the surrogate goes on unchanged and takes three bytes: D800 becomes ED A0 80.
      if (bad != Utf8Bad::Keep) c = 0xFFFD;
    }
    char bytes[4];
    size_t k = PutCodePoint(c, bytes);
    // Lack of room leaves ok true; the caller sees it only by used being below count.
    if (n + k > cap) break;
    std::memcpy(out + n, bytes, k);
    n += k;
    i += units;
  }
  if (used) *used = i;
  if (ok) *ok = fine;
  return n;
}

size_t DecodeUtf8(const char* in, size_t count, char16_t* out, Utf8Bad bad, bool* ok) {
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  size_t i = 0, n = 0;
  bool fine = true;
  while (i < count) {
    if (s[i] < 0x80) {
      size_t end = AsciiRun(s, count, i);
      for (; i < end; ++i) out[n++] = char16_t(s[i]);
      continue;
    }
    uint32_t c;
    size_t k = ReadSequence(s + i, count - i, bad == Utf8Bad::Keep, &c);
    if (k == 0) {
      if (bad == Utf8Bad::Refuse || bad == Utf8Bad::Keep) {
        fine = false;
        break;
      }
      // Only one byte is given up, and reading resumes at the next: under Replace, E2 82 41
      // becomes FFFD, FFFD, 'A'. One unit per bad byte keeps the output within count units.
      out[n++] = bad == Utf8Bad::Latin1 ? char16_t(s[i]) : char16_t(0xFFFD);
      ++i;
      continue;
    }
    i += k;
    if (c >= 0x10000) {
      c -= 0x10000;
      out[n++] = char16_t(0xD800 + (c >> 10));
      out[n++] = char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = char16_t(c);
    }
  }
  if (ok) *ok = fine;
  return n;
}

bool ToUtf8(std::u16string_view in, std::string& out, Utf8Bad bad, std::vector<int32_t>* unitToByte) {
  // Three bytes per unit is the worst case, so the encoder never stops for room.
  out.resize(in.size() * kUtf8BytesPerUnit);
  if (!unitToByte) {
    bool ok = true;
    out.resize(EncodeUtf8(in.data(), in.size(), out.data(), out.size(), bad, nullptr, &ok));
    return ok;
  }
  // Character by character, noting where each unit's bytes begin.
  unitToByte->clear();
  unitToByte->reserve(in.size() + 1);
  size_t i = 0, n = 0;
  bool ok = true;
  while (i < in.size()) {
    bool pair = in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
    size_t used = 0;
    size_t k = EncodeUtf8(in.data() + i, pair ? 2 : 1, out.data() + n, 4, bad, &used, &ok);
    if (!ok) break;
    // Both halves of a pair get the same offset: 'a', U+00E9 and U+1F600 map to 0, 1, 3, 3, then
    // the total 7. After a refusal the map covers just the units before it, plus the total.
    for (size_t u = 0; u < used; ++u) unitToByte->push_back(int32_t(n));
    n += k;
    i += used;
  }
  unitToByte->push_back(int32_t(n));
  out.resize(n);
  return ok;
}

std::string ToUtf8(std::u16string_view in, Utf8Bad bad) {
  std::string out;
  ToUtf8(in, out, bad);
  return out;
}

bool FromUtf8(std::string_view in, std::u16string& out, Utf8Bad bad) {
  out.resize(in.size());
  bool ok = true;
  out.resize(DecodeUtf8(in.data(), in.size(), out.data(), bad, &ok));
  return ok;
}

std::u16string FromUtf8(std::string_view in, Utf8Bad bad) {
  std::u16string out;
  FromUtf8(in, out, bad);
  return out;
}

bool IsValidUtf8(const char* in, size_t count) {
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  for (size_t i = 0; i < count;) {
    if (s[i] < 0x80) {
      i = AsciiRun(s, count, i);
      continue;
    }
    uint32_t c;
    // Surrogates are refused here, so text that Keep wrote for an unpaired unit is not valid.
    size_t k = ReadSequence(s + i, count - i, false, &c);
    if (k == 0) return false;
    i += k;
  }
  return true;
}

}  // namespace plat
