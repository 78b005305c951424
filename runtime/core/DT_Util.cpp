// Plain memory and wide-text routines.
#include "core/DT_Util.h"

// Copies, fills, compares and joins raw memory and zero-terminated text in buffers the caller
// owns, and converts between text, numbers and flags. The comparing routines share one rule for
// null: two nulls are equal, and a null orders after a non-null pointer. Reading a number from a
// String first narrows it through AsciiForNumbers, then hands it to the C library; writing one
// goes through String's own formatting. MemCopy runs upward byte by byte, so overlapping ranges
// copy correctly only when the target starts at or below the source.
void MemCopy(void* target, const void* source, size_t count) {
  uint8_t* t = static_cast<uint8_t*>(target);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < count; ++i)
    t[i] = s[i];
}

void MemFill(void* target, uint8_t byte, size_t count) {
  uint8_t* t = static_cast<uint8_t*>(target);
  // At most three single bytes bring t to a 4-byte boundary, so the word loop below writes
  // aligned.
  while (count && (reinterpret_cast<uintptr_t>(t) & 3)) {
    *t++ = byte;
    --count;
  }
  // The multiplication repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
  uint32_t word = byte * 0x01010101u;
  while (count >= 4) {
    __builtin_memcpy(t, &word, 4);
    t += 4;
    count -= 4;
  }
  while (count--)
    *t++ = byte;
}

int MemCompare(const void* a, const void* b, size_t count) {
  if (!a || !b)
    return a ? -1 : (b ? 1 : 0);
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i])
      return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t WStrLen(const char16_t* text) {
  if (!text)
    return 0;
  size_t n = 0;
  while (text[n])
    ++n;
  return n;
}

// The terminator ends the search before it is compared, so looking for unit 0 gives null.
const char16_t* WStrChr(const char16_t* text, char16_t unit) {
  if (!text)
    return nullptr;
  for (; *text; ++text) {
    if (*text == unit)
      return text;
  }
  return nullptr;
}

// Copies the terminator too, so the target needs room for the source length plus one. Neither
// pointer is checked here; WStrCat checks both before calling.
void WStrCopy(char16_t* target, const char16_t* source) {
  while ((*target++ = *source++) != 0) {
  }
}

// Stops after the terminator or after n units, whichever comes first. A source of n or more units
// leaves the target without a terminator, and nothing is padded.
void WStrNCopy(char16_t* target, const char16_t* source, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    target[i] = source[i];
    if (!source[i])
      return;
  }
}

void StrNCopy(char* target, const char* source, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    target[i] = source[i];
    if (!source[i])
      return;
  }
}

int WStrNCompare(const char16_t* a, const char16_t* b, size_t n) {
  if (!a || !b)
    return a ? -1 : (b ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
    if (!a[i])
      return 0;
  }
  return 0;
}

int WStrICompare(const char16_t* a, const char16_t* b) {
  if (!a || !b)
    return a ? -1 : (b ? 1 : 0);
  for (;; ++a, ++b) {
    char16_t x = CharFold(*a), y = CharFold(*b);
    // A text that ends first orders first, because its zero is below the other's unit: "ab"
    // against "ABC" gives -1.
    if (x != y)
      return x < y ? -1 : 1;
    if (!x)
      return 0;
  }
}

int WStrNICompare(const char16_t* a, const char16_t* b, size_t n) {
  if (!a || !b)
    return a ? -1 : (b ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    char16_t x = CharFold(a[i]), y = CharFold(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
    if (!x)
      return 0;
  }
  return 0;
}

void WStrCat(char16_t* target, const char16_t* source) {
  if (!target || !source)
    return;
  WStrCopy(target + WStrLen(target), source);
}

void WStrNCat(char16_t* target, const char16_t* source, size_t n) {
  if (!target || !source)
    return;
  WStrNCopy(target + WStrLen(target), source, n);
}

// The size counts units including the terminator: "abcdef" into size 4 leaves "abc". A null source
// leaves an empty text.
void WStrCopyBounded(char16_t* buffer, const char16_t* source, size_t size) {
  if (!buffer || size == 0)
    return;
  size_t i = 0;
  if (source) {
    for (; i + 1 < size && source[i]; ++i)
      buffer[i] = source[i];
  }
  buffer[i] = 0;
}

// Here size is the capacity of the whole buffer, while n limits only the units taken from source.
// With "abc" in a buffer of 8 and "defghij" to add, n being 10, four units fit and the result is
// "abcdefg".
void WStrCatBounded(char16_t* buffer, const char16_t* source, size_t size, size_t n) {
  if (!buffer || size == 0)
    return;
  size_t len = 0;
  while (len < size && buffer[len])
    ++len;
  if (len + 1 >= size) {
    // Full (or unterminated): make sure it ends inside the buffer.
    buffer[size - 1] = 0;
    return;
  }
  if (!source)
    return;
  size_t i = 0;
  for (; i < n && len + 1 < size && source[i]; ++i)
    buffer[len++] = source[i];
  buffer[len] = 0;
}

// Digits are not checked and the sum wraps modulo 2^32, so the caller passes plain decimal digits
// without sign or spaces.
uint32_t WStrToUInt(const char16_t* text) {
  uint32_t value = 0;
  if (!text)
    return 0;
  // Accumulating from the first digit gives the same sum as the digits taken
  // from the last one up with growing powers of ten.
  for (; *text; ++text)
    value = value * 10 + uint32_t(*text - u'0');
  return value;
}

// Writes up to count bytes and then a terminator, so the buffer needs count + 1 bytes. The result
// leaves out the terminator.
size_t WideToNarrowCopy(char* buffer, const char16_t* text, size_t count) {
  size_t i = 0;
  if (text) {
    for (; i < count && text[i]; ++i)
      buffer[i] = char(text[i] & 0xFF);
  }
  buffer[i] = 0;
  return i;
}

// Only the first unit decides: "Yes" and "10" are true, while "on", " 1" and an empty text are
// false.
bool ParseBool(const char16_t* text) {
  if (!text)
    return false;
  switch (text[0]) {
    case u'1': case u'T': case u'Y': case u't': case u'y':
      return true;
    default:
      return false;
  }
}

bool ParseBoolA(const char* text) {
  if (!text)
    return false;
  switch (text[0]) {
    case '1': case 'T': case 'Y': case 't': case 'y':
      return true;
    default:
      return false;
  }
}

// --- Texts and numbers -----------------------------------------------------------

#include <cstdarg>
#include <cstdlib>

#include "core/DT_Mem.h"

namespace {

// The text as ASCII for the C library's number readers: units outside ASCII
// become '?', so that no wide character is read as a digit by its low byte.
StringA AsciiForNumbers(const String& text, int maxUnits) {
  StringA out;
  int n = text.Length();
  // A negative maxUnits means no limit.
  if (maxUnits >= 0 && n > maxUnits)
    n = maxUnits;
  for (int i = 0; i < n; ++i) {
    char16_t c = text.GetAt(i);
    out += char(c < 0x80 ? c : '?');
  }
  return out;
}

}  // namespace

// Each end is tested on its own, so a text that already opens with a quote gains only the closing
// one. Quotes inside stay as they are.
String EnsureQuoted(const String& text) {
  if (text.IsEmpty())
    return String(u"\"");
  String out;
  if (text.GetAt(0) != u'"')
    out += u'"';
  out += text;
  if (text.GetAt(text.Length() - 1) != u'"')
    out += u'"';
  return out;
}

String IntToString(int32_t value) {
  String s;
  s.Format(u"%d", value);
  return s;
}

String UIntToString(uint32_t value) {
  String s;
  s.Format(u"%u", value);
  return s;
}

int32_t StringToInt(const String& text) {
  StringA ascii = AsciiForNumbers(text, 20);
  long long v = strtoll(ascii.GetChars(), nullptr, 10);
  // The value is parsed in 64 bits and then clamped: "3000000000" gives 2147483647 instead of
  // wrapping negative. Text without a leading number gives 0.
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return int32_t(v);
}

double StringToDouble(const String& text) {
  StringA ascii = AsciiForNumbers(text, -1);
  return strtod(ascii.GetChars(), nullptr);
}

String FormatString(const char16_t* format, ...) {
  String s;
  va_list args;
  va_start(args, format);
  s.FormatV(format, args);
  va_end(args);
  // The cap comes after formatting, so the full text is built first however long it is.
  s.Truncate(2000);
  return s;
}
