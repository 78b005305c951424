// NodeGuid: text form, parsing, ordering and creation of node identities.
#include "repository/DT_NodeGuid.h"

#include "platform/kernel/Hex.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/DT_Status.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

uint32_t ReadHex(const char16_t* p, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = (v << 4) | uint32_t(plat::HexDigitValue(p[i]));
  return v;
}

char16_t* WriteHex(char16_t* out, uint32_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) *out++ = char16_t(kHexDigits[(v >> (i * 4)) & 0xF]);
  return out;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reads a decimal number the way atol does: leading blanks, an optional sign,
// digits up to the first other character. The result wraps to 32 bits, so a
// negative number is kept as its two's complement and an over-long digit run
// keeps its low 32 bits.
uint32_t ReadDecimal(const char16_t* p, const char16_t* end) {
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == u'+' || *p == u'-')) negative = *p++ == u'-';
  uint32_t v = 0;
  for (; p < end && *p >= u'0' && *p <= u'9'; ++p) v = v * 10 + uint32_t(*p - u'0');
  return negative ? uint32_t(0) - v : v;
}

// Random bytes for new identities, fetched from the kernel sixty-four
// identities at a time (a load that gives every element an identity would
// otherwise make one system call per element). The bytes are used once each.
// A forked child starts with an empty buffer, so it never repeats the
// identities its parent makes.
struct RandomPool {
  uint8_t bytes[1024];
  size_t left = 0;
};
thread_local RandomPool t_random;

void ForgetRandomBytes() { t_random.left = 0; }

bool TakeRandomBytes(uint8_t* out, size_t count) {
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetRandomBytes) == 0;
  (void)registered;
  RandomPool& pool = t_random;
  if (pool.left < count) {
    size_t got = 0;
    while (got < sizeof pool.bytes) {
      ssize_t n = getrandom(pool.bytes + got, sizeof pool.bytes - got, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        pool.left = 0;
        return false;
      }
      got += size_t(n);
    }
    pool.left = sizeof pool.bytes;
  }
  uint8_t* from = pool.bytes + sizeof pool.bytes - pool.left;
  std::memcpy(out, from, count);
  std::memset(from, 0, count);
  pool.left -= count;
  return true;
}

}  // namespace

NodeGuid NodeGuid::Create() {
  uint8_t bytes[16];
  if (!TakeRandomBytes(bytes, sizeof bytes)) {
    DT_SET_ERROR(DT_ERR_GUID_CREATE_FAIL, {u"hr", int32_t(0x80000000u | uint32_t(errno))});
    return NodeGuid();
  }
  NodeGuid g;
  g.SetBytes(bytes);
  // Mark it as a random (version 4, RFC 4122 variant) GUID, as the system's
  // own generator does.
  g.Data3 = uint16_t((g.Data3 & 0x0FFF) | 0x4000);
  g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

void NodeGuid::Parse(const String& text) { Parse(text.GetWChars(), size_t(text.Length())); }

void NodeGuid::Parse(const char16_t* text, size_t length) {
  if (length < 32) {
    *this = NodeGuid();
    return;
  }
  for (size_t i = 0; i < 32; ++i) {
    if (plat::HexDigitValue(text[i]) < 0) {
      *this = NodeGuid();
      return;
    }
  }
  Data1 = ReadHex(text, 8);
  Data2 = uint16_t(ReadHex(text + 8, 4));
  Data3 = uint16_t(ReadHex(text + 12, 4));
  for (int i = 0; i < 8; ++i) Data4[i] = uint8_t(ReadHex(text + 16 + 2 * i, 2));
  // The first ":" of the text: the 32 digits hold none, so the search starts
  // after them.
  const char16_t* end = text + length;
  for (const char16_t* p = text + 32; p < end; ++p) {
    if (*p == u':') {
      instance = ReadDecimal(p + 1, end);
      break;
    }
  }
}

namespace {

// The 16 bytes written as digits in text[0..32), in text order, or false
// when a unit is not a digit Format writes (0-9, A-F: lower case is not).
#ifdef __SSE2__
// Sixteen digits at a time: the units narrowed to bytes (a unit above 0xFF
// saturates to one that is no digit), checked against both ranges, turned
// into their values, and each pair joined into a byte.
bool ReadDigitBytes(const char16_t* text, uint8_t out[16]) {
  const __m128i belowDigits = _mm_set1_epi8('0' - 1), aboveDigits = _mm_set1_epi8('9' + 1);
  const __m128i belowLetters = _mm_set1_epi8('A' - 1), aboveLetters = _mm_set1_epi8('F' + 1);
  __m128i joined[2];
  for (int half = 0; half < 2; ++half) {
    const char16_t* p = text + 16 * half;
    __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowDigits), _mm_cmplt_epi8(bytes, aboveDigits));
    __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowLetters), _mm_cmplt_epi8(bytes, aboveLetters));
    if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
    __m128i offset = _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8('0')), _mm_and_si128(letter, _mm_set1_epi8('A' - 10)));
    __m128i values = _mm_sub_epi8(bytes, offset);
    // Each 16-bit lane holds a pair: its first digit in the low byte.
    __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
    joined[half] = _mm_or_si128(high, _mm_srli_epi16(values, 8));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(joined[0], joined[1]));
  return true;
}
#else
bool ReadDigitBytes(const char16_t* text, uint8_t out[16]) {
  for (size_t i = 0; i < 32; ++i) {
    uint32_t c = text[i], digit = c - u'0';
    if (digit > 9) {
      digit = c - u'A' + 10;
      if (digit < 10 || digit > 15) return false;
    }
    out[i / 2] = uint8_t(i % 2 ? out[i / 2] | digit : digit << 4);
  }
  return true;
}
#endif

}  // namespace

bool NodeGuid::ReadFormatted(const char16_t* text, size_t length, NodeGuid& out) {
  uint8_t bytes[16];
  if (length != 32 || !ReadDigitBytes(text, bytes)) return false;
  // The digits are Data1, Data2 and Data3 as numbers, then Data4's bytes.
  NodeGuid g;
  g.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  g.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
  g.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  out = g;
  return true;
}

size_t NodeGuid::Format(char16_t* out) const {
  char16_t* p = out;
  p = WriteHex(p, Data1, 8);
  p = WriteHex(p, Data2, 4);
  p = WriteHex(p, Data3, 4);
  for (int i = 0; i < 8; ++i) p = WriteHex(p, Data4[i], 2);
  if (instance != 0) {
    *p++ = u':';
    char16_t digits[10];
    int n = 0;
    for (uint32_t v = instance; v != 0; v /= 10) digits[n++] = char16_t(u'0' + v % 10);
    while (n > 0) *p++ = digits[--n];
  }
  return size_t(p - out);
}

String NodeGuid::ToString() const {
  char16_t buf[MaxTextLength];
  size_t n = Format(buf);
  return String(buf, n);
}

int NodeGuid::Compare(const NodeGuid& other) const {
  uint8_t a[16], b[16];
  GetBytes(a);
  other.GetBytes(b);
  int c = std::memcmp(a, b, 16);
  if (c != 0) return c < 0 ? -1 : 1;
  if (instance != other.instance) return instance < other.instance ? -1 : 1;
  return 0;
}

NodeGuid ParseNodeGuid(const String& text) {
  NodeGuid g;
  g.Parse(text);
  return g;
}
