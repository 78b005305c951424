// Text values: String (UTF-16 in char16_t) and StringA (8-bit).
//
// A string is one pointer to its text. The text is the tail of one heap block
// that starts with a header of three 32-bit fields (reference count, capacity,
// length) and ends with a terminating zero. Copies share the block; a block
// shared by more than one string is never written: every change in place
// first makes the block private (copy-on-write). All empty strings point at
// one static empty representation that is never freed.
//
// Blocks are never larger than needed when made; in-place append resizes the
// block to the new length through the heap. Only the reference count is
// thread-safe: strings sharing a block may live on different threads, one
// string variable is used by one thread at a time.
//
// Conversions inside the core are by code unit: 8-bit text widens to UTF-16 as
// Latin-1 (byte 0xE9 becomes U+00E9); UTF-16 narrows to 8-bit by keeping the
// low byte. Text that crosses to the operating system is UTF-8 (ToUtf8 and
// FromUtf8).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class OutputStream;
class InputStream;
class StringA;

// --- Characters: the runtime's own case mapping and classification ----------
char16_t CharToLower(char16_t c);
char16_t CharToUpper(char16_t c);
// The unit every comparison without case compares: Unicode simple case
// folding over the Basic Multilingual Plane (A-Z fold to a-z).
char16_t CharFold(char16_t c);
bool CharIsSpace(char16_t c);   // Unicode white space
bool CharIsAlpha(char16_t c);   // letters (Unicode general category L)
bool CharIsDigit(char16_t c);   // '0'..'9'
bool CharIsAlnum(char16_t c);

// Widens the leading bytes of `bytes` that are ASCII and not zero
// (0x01..0x7F) into `out` and answers how many there were: it stops at the
// first zero byte or byte above 0x7F. Reads at most count bytes.
size_t WidenAscii(const char* bytes, size_t count, char16_t* out);

// Length of a zero-terminated text; 0 for null.
int TextLength(const char16_t* text);
int TextLength(const char* text);
// Three-way comparisons by code unit; null counts as empty.
int CompareText(const char16_t* a, const char16_t* b);
// Without case: both texts folded unit by unit (CharFold).
int CompareNoCase(const char16_t* a, const char16_t* b);
int CompareNoCase(const char16_t* a, const char16_t* b, int count);
int CompareTextA(const char* a, const char* b);
// 8-bit texts ignore case for ASCII letters only (bytes of UTF-8 text must
// not be changed).
int CompareNoCaseA(const char* a, const char* b);
// A hash that agrees with CompareNoCase: texts equal without case hash alike
// (each unit folded by CharFold). A hash over texts read one after another
// goes on from the last one's value, starting from HashNoCaseSeed.
constexpr size_t HashNoCaseSeed = 14695981039346656037ull;
size_t HashNoCase(const char16_t* text, size_t length, size_t hash = HashNoCaseSeed);

// One value for FormatValueText.
struct FormatValue {
  enum Kind { Int, Real, Text } kind;
  long long i;
  double d;
  const char16_t* s;
};
class String;
// Formats one value with a printf-style format holding one conversion (text
// around it is kept, as in "0x%08x" or "%s'"). A value of another kind than
// the conversion asks for is converted first (a number for %s is written in
// decimal; a text for %d is written as text), so no format can misread it.
String FormatValueText(const char16_t* format, const FormatValue& value);

// --- String -------------------------------------------------------------------
class String {
public:
  String();
  String(const char16_t* text);
  // A count of -1 takes the text up to its terminator; a zero unit inside the
  // first count units ends the text there (also for Assign).
  String(const char16_t* text, int count);
  explicit String(char16_t c);
  explicit String(const StringA& text);     // Latin-1 widening of all its bytes, zero bytes included
  explicit String(const char* text);        // Latin-1 widening
  String(const char* text, int count);      // Latin-1 widening
  String(const String& other);
  String(String&& other) noexcept;
  ~String();

  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(const char16_t* text);
  String& operator=(char16_t c);
  String& operator=(const StringA& text);
  String& operator=(const char* text);
  String& Assign(const char16_t* text, int count);

  // Append in place; count -1 takes the text up to its terminator.
  String& Append(const char16_t* text, int count = -1);
  String& Append(const String& other);
  String& Append(char16_t c);
  String& operator+=(const String& other) { return Append(other); }
  String& operator+=(const char16_t* text) { return Append(text); }
  String& operator+=(char16_t c) { return Append(c); }

  String operator+(const String& other) const;
  String operator+(const char16_t* text) const;
  String operator+(char16_t c) const;
  friend String operator+(const char16_t* text, const String& s);

  bool EqualsNoCase(const String& other) const;
  bool EqualsNoCase(const char16_t* text) const;
  bool NotEqualsNoCase(const String& other) const { return !EqualsNoCase(other); }
  bool NotEqualsNoCase(const char16_t* text) const { return !EqualsNoCase(text); }
  int Compare(const String& other) const;
  int CompareNoCase(const String& other) const;
  friend bool operator==(const String& a, const String& b);
  friend bool operator==(const String& a, const char16_t* b);
  friend bool operator<(const String& a, const String& b) { return a.Compare(b) < 0; }

  // The text is always preceded by its length (see the block layout in
  // DT_String.cpp), so reading it needs no call.
  int Length() const { return reinterpret_cast<const int32_t*>(m_text)[-1]; }
  bool IsEmpty() const { return Length() == 0; }
  // The unit at index, 0 outside the text.
  char16_t GetAt(int index) const;

  String Left(int count) const;
  String Right(int count) const;
  String Mid(int start, int count) const;
  String Mid(int start) const;

  bool FindChar(char16_t c, int start = 0, int* foundIndex = nullptr) const;
  bool Find(const char16_t* text, int start = 0, int* foundIndex = nullptr) const;
  bool FindNoCase(const char16_t* text, int start = 0, int* foundIndex = nullptr) const;
  // The last match that ends at or before index.
  bool ReverseFind(const char16_t* text, int index, int* foundIndex = nullptr) const;
  bool ReverseFindNoCase(const char16_t* text, int index, int* foundIndex = nullptr) const;

  // Replaces every occurrence, searching on after the inserted text.
  String& ReplaceAll(const char16_t* find, const char16_t* replace);
  String& ReplaceChar(char16_t oldChar, char16_t newChar);
  String& Fill(char16_t c, int count);
  String& MakeLower();
  String& MakeUpper();
  String& Trim();
  String& TrimLeft();
  String& TrimRight();
  String& Truncate(int length);

  // printf-style: %s takes a char16_t text, %hs an 8-bit text, %c a unit; the
  // integer, floating-point, %p and %% conversions as in C.
  String& Format(const char16_t* format, ...);
  String& FormatV(const char16_t* format, va_list args);

  // A signed 32-bit byte count through the stream's integer writer, then the
  // units as raw bytes. Read fails (false, string emptied) on a short stream
  // or a negative count.
  bool Write(OutputStream& out) const;
  bool Read(InputStream& in);

  const char16_t* GetWChars() const { return m_text; }
  void Empty();

  // Writing units in place. GetWriteBuffer makes the text a private block
  // with room for `capacity` units (at least 1), keeps its first units up to
  // that many, and answers where to write; the text is unchanged until
  // SetWrittenLength ends it after `length` units (0 <= length <= capacity).
  // The block is as large as asked: no unit beyond the capacity is written.
  char16_t* GetWriteBuffer(int capacity);
  void SetWrittenLength(int length);

  StringA ToUtf8() const;
  static String FromUtf8(const char* text, int byteCount = -1);
  // Exactly byteCount bytes of 8-bit text read back from a store, a file or a
  // library: UTF-8, with each byte that starts no UTF-8 sequence widened as
  // Latin-1 (text written before it was UTF-8 reads back as written).
  static String FromUtf8OrLatin1(const char* bytes, int byteCount);
  // Exactly count units, a NUL among them included (the constructors stop at
  // the first NUL). Script text comes in whole this way, so that a name that
  // holds a NUL is refused where it reaches the system, not cut short.
  static String FromUnits(const char16_t* units, int count);
  // Text of a file: UTF-8 (a leading byte-order mark dropped) when every
  // byte sequence is UTF-8, else each byte widened as Latin-1.
  static String FromFileText(const char* bytes, int byteCount);

private:
  char16_t* m_text;
};

String operator+(const char16_t* text, const String& s);
bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char16_t* b);

// --- StringA ------------------------------------------------------------------
class StringA {
public:
  StringA();
  StringA(const char* text);
  StringA(const char* text, int count);
  explicit StringA(char c);
  explicit StringA(const char16_t* text);  // keeps the low byte of each unit
  explicit StringA(const String& text);    // keeps the low byte of each unit
  // Exactly count bytes, zero bytes included (bytes received from a device).
  static StringA FromBytes(const char* data, int count);
  StringA(const StringA& other);
  StringA(StringA&& other) noexcept;
  ~StringA();

  StringA& operator=(const StringA& other);
  StringA& operator=(StringA&& other) noexcept;
  StringA& operator=(const char* text);
  StringA& operator=(char c);
  StringA& operator=(const char16_t* text);
  StringA& Assign(const char* text, int count);

  StringA& Append(const char* text, int count = -1);
  StringA& Append(const StringA& other);
  StringA& Append(char c);
  StringA& operator+=(const StringA& other) { return Append(other); }
  StringA& operator+=(const char* text) { return Append(text); }
  StringA& operator+=(char c) { return Append(c); }

  StringA operator+(const StringA& other) const;
  StringA operator+(const char* text) const;
  StringA operator+(char c) const;
  friend StringA operator+(const char* text, const StringA& s);

  bool EqualsNoCase(const StringA& other) const;
  bool EqualsNoCase(const char* text) const;
  bool NotEqualsNoCase(const StringA& other) const { return !EqualsNoCase(other); }
  bool NotEqualsNoCase(const char* text) const { return !EqualsNoCase(text); }
  int Compare(const StringA& other) const;
  friend bool operator==(const StringA& a, const StringA& b);
  friend bool operator==(const StringA& a, const char* b);
  friend bool operator<(const StringA& a, const StringA& b) { return a.Compare(b) < 0; }

  // The text is always preceded by its length (see the block layout in
  // DT_String.cpp), so reading it needs no call.
  int Length() const { return reinterpret_cast<const int32_t*>(m_text)[-1]; }
  bool IsEmpty() const { return Length() == 0; }
  // Fatal outside the text.
  char GetAt(int index) const;

  StringA Left(int count) const;
  StringA Right(int count) const;
  StringA Mid(int start, int count) const;
  StringA Mid(int start) const;

  bool FindChar(char c, int start = 0, int* foundIndex = nullptr) const;
  bool Find(const char* text, int start = 0, int* foundIndex = nullptr) const;
  bool FindNoCase(const char* text, int start = 0, int* foundIndex = nullptr) const;
  bool ReverseFind(const char* text, int index, int* foundIndex = nullptr) const;
  bool ReverseFindNoCase(const char* text, int index, int* foundIndex = nullptr) const;

  StringA& ReplaceAll(const char* find, const char* replace);
  StringA& ReplaceChar(char oldChar, char newChar);
  StringA& Fill(char c, int count);
  StringA& MakeLower();
  StringA& MakeUpper();
  StringA& Trim();
  StringA& TrimLeft();
  StringA& TrimRight();
  StringA& Truncate(int length);

  // printf-style formatting of the C library.
  StringA& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  StringA& FormatV(const char* format, va_list args);

  bool Write(OutputStream& out) const;
  bool Read(InputStream& in);

  const char* GetChars() const { return m_text; }
  void Empty();

private:
  char* m_text;
  friend class String;
};

StringA operator+(const char* text, const StringA& s);
bool operator==(const StringA& a, const StringA& b);
bool operator==(const StringA& a, const char* b);
