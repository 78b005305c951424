// Typed writers and readers of the stream interfaces, and the text writers.
#include "core/DT_Stream.h"
#include "core/DT_String.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

// 8-bit text leaves the process as UTF-8.
StringA To8Bit(const char16_t* text, int length) {
  // The length counts UTF-16 units, while the result holds UTF-8 bytes, so callers take the byte
  // count from the result. One unit such as U+00E9 becomes two bytes.
  return String(text, length).ToUtf8();
}

constexpr char16_t kCrLfW[2] = {u'\r', u'\n'};
constexpr char kCrLfA[2] = {'\r', '\n'};
// Counts UTF-16 units of the formatted text, before any conversion to UTF-8 and without the line
// end.
constexpr int kPrintFLimit = 2000;

}  // namespace

// --- OutputStream ---------------------------------------------------------------

int OutputStream::HookedWrite(const void* data, int bytes) {
  // Both hooks get the size that was asked for; a short write shows only in the returned count.
  BeforeWrite(data, bytes);
  int written = Write(data, bytes);
  AfterWrite(data, bytes);
  return written;
}

int OutputStream::PrintLine(const char16_t* text, int length) {
  if (!text) text = u"";
  if (length < 0) length = TextLength(text);
  // The line hooks get the UTF-16 text and its size in either text mode; the write hooks inside
  // see the bytes really sent. Text and line end are separate writes, so a non-empty line runs the
  // write hooks twice, an empty or null one once.
  BeforeLine(text, length * 2);
  if (OutputIsUtf16()) {
    if (length) HookedWrite(text, length * 2);
    HookedWrite(kCrLfW, sizeof kCrLfW);
  } else {
    StringA bytes = To8Bit(text, length);
    if (bytes.Length()) HookedWrite(bytes.GetChars(), bytes.Length());
    HookedWrite(kCrLfA, sizeof kCrLfA);
  }
  AfterLine(text, length * 2);
  // Derived from the length alone, not from what Write answered: "abc" in 8-bit mode sends 5 bytes
  // with the line end, yet gives 6.
  return length * 2;
}

int OutputStream::WriteString(const char16_t* text) {
  int length = TextLength(text);
  if (length == 0) return 0;
  if (OutputIsUtf16()) return HookedWrite(text, length * 2);
  StringA bytes = To8Bit(text, length);
  return HookedWrite(bytes.GetChars(), bytes.Length());
}

int OutputStream::Print(const char16_t* text, int count) {
  if (!text || count <= 0) return 0;
  if (OutputIsUtf16()) return HookedWrite(text, count * 2);
  StringA bytes = To8Bit(text, count);
  return HookedWrite(bytes.GetChars(), bytes.Length());
}

int OutputStream::WriteUtf16(const char16_t* text) {
  int length = TextLength(text);
  return length ? HookedWrite(text, length * 2) : 0;
}

int OutputStream::PrintF(const char16_t* format, ...) {
  String text;
  va_list ap;
  va_start(ap, format);
  text.FormatV(format, ap);
  va_end(ap);
  // The whole text is formatted first and then cut, so the limit bounds the output and not the
  // work.
  text.Truncate(kPrintFLimit);
  return WriteString(text.GetWChars());
}

int OutputStream::PrintLineF(const char16_t* format, ...) {
  String text;
  va_list ap;
  va_start(ap, format);
  text.FormatV(format, ap);
  va_end(ap);
  // Cut before PrintLine adds CR LF, so a shortened line still ends properly.
  text.Truncate(kPrintFLimit);
  return PrintLine(text.GetWChars(), text.Length());
}

OutputStream& OutputStream::Write16Bytes(const void* value) {
  HookedWrite(value, 16);
  return *this;
}

OutputStream& OutputStream::WriteUInt32(const uint32_t& value) {
  uint32_t v = OutputIsNative() ? value : htonl(value);
  HookedWrite(&v, 4);
  return *this;
}

OutputStream& OutputStream::WriteInt32(const int32_t& value) {
  // The cast keeps the bit pattern, so negative values survive the swap: -2 is 0xFFFFFFFE and goes
  // out in network order as FF FF FF FE.
  uint32_t v = OutputIsNative() ? uint32_t(value) : htonl(uint32_t(value));
  HookedWrite(&v, 4);
  return *this;
}

OutputStream& OutputStream::WriteUInt16(const uint16_t& value) {
  uint16_t v = OutputIsNative() ? value : htons(value);
  HookedWrite(&v, 2);
  return *this;
}

OutputStream& OutputStream::WriteInt16(const int16_t& value) {
  uint16_t v = OutputIsNative() ? uint16_t(value) : htons(uint16_t(value));
  HookedWrite(&v, 2);
  return *this;
}

OutputStream& OutputStream::WriteBool(const bool& value) {
  // Fixes the stored form at one byte, 0 or 1, whatever the size of bool.
  uint8_t v = value ? 1 : 0;
  HookedWrite(&v, 1);
  return *this;
}

OutputStream& OutputStream::WriteUInt8(const uint8_t& value) {
  HookedWrite(&value, 1);
  return *this;
}

OutputStream& OutputStream::WriteInt8(const int8_t& value) {
  HookedWrite(&value, 1);
  return *this;
}

OutputStream& OutputStream::WriteDouble(const double& value) {
  HookedWrite(&value, 8);
  return *this;
}

OutputStream& OutputStream::WriteFloat(const float& value) {
  HookedWrite(&value, 4);
  return *this;
}

// --- InputStream ------------------------------------------------------------------

namespace {

// Reads exactly n bytes into out, asking again while the stream delivers
// part of them; false (out untouched) when it ends first.
bool ReadExact(InputStream& in, void* out, int n) {
  // Bounds n at 8, the size of a double; a wider typed reader needs a larger buffer.
  unsigned char tmp[8];
  int have = 0;
  while (have < n) {
    int got = in.Read(tmp + have, n - have);
    // Zero and negative counts both end the read. Bytes already taken are not put back: if 3 of 4
    // arrive, the stream stays 3 bytes further on.
    if (got <= 0) return false;
    have += got;
  }
  std::memcpy(out, tmp, size_t(n));
  return true;
}

}  // namespace

InputStream& InputStream::ReadUInt32(uint32_t& value) {
  uint32_t v;
  // A failed read is not reported here; the caller can only notice that value kept its earlier
  // content.
  if (ReadExact(*this, &v, 4)) value = InputIsNative() ? v : ntohl(v);
  return *this;
}

InputStream& InputStream::ReadInt32(int32_t& value) {
  uint32_t v;
  if (ReadExact(*this, &v, 4)) value = int32_t(InputIsNative() ? v : ntohl(v));
  return *this;
}

InputStream& InputStream::ReadUInt16(uint16_t& value) {
  uint16_t v;
  if (ReadExact(*this, &v, 2)) value = InputIsNative() ? v : ntohs(v);
  return *this;
}

InputStream& InputStream::ReadInt16(int16_t& value) {
  uint16_t v;
  if (ReadExact(*this, &v, 2)) value = int16_t(InputIsNative() ? v : ntohs(v));
  return *this;
}

InputStream& InputStream::ReadBool(bool& value) {
  uint8_t v;
  // Accepts any non-zero byte as true, not just the 1 that WriteBool sends.
  if (ReadExact(*this, &v, 1)) value = v != 0;
  return *this;
}

InputStream& InputStream::ReadDouble(double& value) {
  // No byte swap in either mode, matching WriteDouble.
  ReadExact(*this, &value, 8);
  return *this;
}

InputStream& InputStream::ReadFloat(float& value) {
  ReadExact(*this, &value, 4);
  return *this;
}

InputStream& InputStream::ReadUInt8(uint8_t& value) {
  ReadExact(*this, &value, 1);
  return *this;
}

InputStream& InputStream::ReadInt8(int8_t& value) {
  ReadExact(*this, &value, 1);
  return *this;
}

// --- SeekStream --------------------------------------------------------------------

int SeekStream::GetSize() {
  // Really moves the stream, so nothing else may use its position meanwhile. At 10 in a 100-byte
  // stream it goes to 100 and back to 10. Offset 0 means the end whether the stream adds or
  // subtracts it.
  int position = GetPosition();
  Seek(0, SeekFromEnd);
  int size = GetPosition();
  Seek(position, SeekFromStart);
  return size;
}
