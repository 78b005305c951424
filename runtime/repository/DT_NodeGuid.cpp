// NodeGuid: text form, parsing, ordering and creation of node identities.
#include "repository/DT_NodeGuid.h"

#include "platform/kernel/Hex.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>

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

void NodeGuid::GetBytes(uint8_t out[16]) const {
  std::memcpy(out, &Data1, 4);
  std::memcpy(out + 4, &Data2, 2);
  std::memcpy(out + 6, &Data3, 2);
  std::memcpy(out + 8, Data4, 8);
}

void NodeGuid::SetBytes(const uint8_t in[16]) {
  std::memcpy(&Data1, in, 4);
  std::memcpy(&Data2, in + 4, 2);
  std::memcpy(&Data3, in + 6, 2);
  std::memcpy(Data4, in + 8, 8);
}

bool NodeGuid::IsNull() const {
  uint8_t b[16];
  GetBytes(b);
  for (uint8_t x : b)
    if (x != 0) return false;
  return true;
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
