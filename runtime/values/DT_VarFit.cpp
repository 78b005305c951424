// The checks a field write makes before it converts a value into its
// column's type.
#include "values/DT_VarFit.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/DT_Status.h"
#include "values/DT_DateTime.h"

namespace {

using Wide = __int128;

// Relies on the whole-number tags running without a gap from VarTypeUChar to VarTypeUInt64. A tag
// added between them would count as whole here and fall into the UInt64 default of WholeRange and
// SetWhole.
bool IsWholeType(int32_t type) { return type >= VarTypeUChar && type <= VarTypeUInt64; }
bool IsRealType(int32_t type) { return type == VarTypeFloat || type == VarTypeDouble; }

// Bounds are held in 128 bits because no 64-bit type covers both INT64_MIN and UINT64_MAX. Call it
// only for a type that passes IsWholeType, since the default case answers for UInt64.
void WholeRange(int32_t type, Wide& lo, Wide& hi) {
  switch (type) {
    case VarTypeUChar: lo = 0, hi = UINT8_MAX; return;
    case VarTypeInt16: lo = INT16_MIN, hi = INT16_MAX; return;
    case VarTypeUInt16: lo = 0, hi = UINT16_MAX; return;
    case VarTypeInt32: lo = INT32_MIN, hi = INT32_MAX; return;
    case VarTypeUInt32: lo = 0, hi = UINT32_MAX; return;
    case VarTypeInt64: lo = INT64_MIN, hi = INT64_MAX; return;
    default: lo = 0, hi = UINT64_MAX; return;
  }
}

double RealLimit(int32_t type) { return type == VarTypeFloat ? double(FLT_MAX) : DBL_MAX; }

// The casts cut off high bits silently, so the caller checks v against WholeRange first.
void SetWhole(Var& value, int32_t type, Wide v) {
  switch (type) {
    case VarTypeUChar: value.SetUChar(uint8_t(v)); return;
    case VarTypeInt16: value.SetInt16(int16_t(v)); return;
    case VarTypeUInt16: value.SetUInt16(uint16_t(v)); return;
    case VarTypeInt32: value.SetInt32(int32_t(v)); return;
    case VarTypeUInt32: value.SetUInt32(uint32_t(v)); return;
    case VarTypeInt64: value.SetInt64(int64_t(v)); return;
    default: value.SetUInt64(uint64_t(v)); return;
  }
}

void SetReal(Var& value, int32_t type, double d) {
  if (type == VarTypeFloat)
    value.SetFloat(float(d));
  else
    value.SetDouble(d);
}

// A real number against a number type: whole, in range, then stored.
VarFit FitReal(Var& value, int32_t type, long double x) {
  // NaN is tested before the finite check, which would otherwise report it as OutOfRange instead
  // of NotNumber.
  if (std::isnan(x)) return VarFit::NotNumber;
  if (!std::isfinite(x)) return VarFit::OutOfRange;
  if (IsWholeType(type)) {
    // 12.7 differs from its floor 12 and is refused, while 12.0 goes on. A fraction is reported
    // ahead of the range, so 70000.5 for an Int16 is NotWhole.
    if (x != std::floor(x)) return VarFit::NotWhole;
    Wide lo, hi;
    WholeRange(type, lo, hi);
    if (x < static_cast<long double>(lo) || x > static_cast<long double>(hi)) return VarFit::OutOfRange;
    SetWhole(value, type, static_cast<Wide>(x));
    return VarFit::Fits;
  }
  // Tested before the narrowing in SetReal: 1e39 is beyond FLT_MAX and is refused for a Float, but
  // fits a Double.
  if (std::fabs(x) > static_cast<long double>(RealLimit(type))) return VarFit::OutOfRange;
  SetReal(value, type, double(x));
  return VarFit::Fits;
}

VarFit FitWhole(Var& value, int32_t type, Wide v) {
  if (IsWholeType(type)) {
    Wide lo, hi;
    WholeRange(type, lo, hi);
    if (v < lo || v > hi) return VarFit::OutOfRange;
    SetWhole(value, type, v);
    return VarFit::Fits;
  }
  // A real type may round a whole number rather than refuse it: 16777217 stored in a Float becomes
  // 16777216.
  SetReal(value, type, double(v));
  return VarFit::Fits;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads number text whole; false when it is no number. plain: digits
// alone (with a sign), read exactly into whole; otherwise real holds it.
struct NumberText {
  // When blank is set the read still succeeds, and the other fields carry no meaning.
  bool blank = false;
  bool plain = false;
  Wide whole = 0;
  long double real = 0;
};

// The scan settles the syntax by itself before strtold is called, because strtold would also
// accept "inf", "nan" and "0x10", and would read "12,5" as far as it could.
bool ReadNumberText(const String& text, NumberText& out) {
  const StringA utf8 = text.ToUtf8();
  const char* p = utf8.GetChars();
  const char* end = p + utf8.Length();
  while (p < end && IsBlankChar(*p)) ++p;
  while (end > p && IsBlankChar(end[-1])) --end;
  if (p == end) {
    out.blank = true;
    return true;
  }
  // The trimmed copy ends in a zero character, which stops the scan and strtold without a bounds
  // test.
  const std::string number(p, size_t(end - p));
  const char* q = number.c_str();
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  const char* digitsStart = q;
  // Digits on both sides of the point are counted together, so ".5" and "5." read, while "." and
  // "-" are refused.
  int digits = 0;
  while (IsDigit(*q)) ++q, ++digits;
  const char* intEnd = q;
  bool fraction = false, exponent = false;
  if (*q == '.') {
    fraction = true;
    ++q;
    while (IsDigit(*q)) ++q, ++digits;
  }
  if (digits == 0) return false;
  if (*q == 'e' || *q == 'E') {
    exponent = true;
    ++q;
    if (*q == '+' || *q == '-') ++q;
    // An exponent needs a digit of its own: "1e" and "1e+" are no numbers.
    if (!IsDigit(*q)) return false;
    while (IsDigit(*q)) ++q;
  }
  if (*q) return false;
  if (!fraction && !exponent) {
    // Exact: whole numbers beyond 64 bits are only ever out of range.
    const Wide cap = Wide(1) << 100;
    Wide v = 0;
    for (const char* d = digitsStart; d < intEnd; ++d)
      if (v < cap) v = v * 10 + (*d - '0');
    out.plain = true;
    out.whole = negative ? -v : v;
    return true;
  }
  errno = 0;
  // "1e5" comes this way and can still fit an Int32 as 100000. "1e9999" becomes infinity, which
  // FitReal reports as OutOfRange.
  out.real = std::strtold(number.c_str(), nullptr);
  return true;
}

}  // namespace

// Writes to value only through FitWhole and FitReal, and only when they return Fits, so a refused
// value keeps its type and content for the caller.
VarFit FitValueToType(Var& value, int32_t type) {
  const int32_t tag = value.GetType();
  const bool text = tag == VarTypeStringA || tag == VarTypeStringW;
  if (type == VarTypeDateTime) {
    if (!text) return VarFit::Fits;
    // A real calendar moment the value cannot hold reads, but as no date.
    DateTime date;
    if (date.ParseString(value.GetStringW()) && !date.IsValid()) return VarFit::DateOutOfRange;
    return VarFit::Fits;
  }
  const bool numeric = type == VarTypeNumeric;
  if (!IsWholeType(type) && !IsRealType(type) && !numeric) return VarFit::Fits;
  if (text) {
    String wide;
    if (tag == VarTypeStringA) {
      // Widened in a copy, because value has to stay untouched if the text is refused.
      Var copy = value;
      copy.WidenUtf8();
      wide = copy.GetStringW();
    } else {
      wide = value.GetStringW();
    }
    NumberText n;
    if (!ReadNumberText(wide, n)) return VarFit::NotNumber;
    if (n.blank) return VarFit::Blank;
    if (numeric) return VarFit::Fits;  // the exact decimal is read by the store's conversion
    return n.plain ? FitWhole(value, type, n.whole) : FitReal(value, type, n.real);
  }
  if (numeric) return VarFit::Fits;
  switch (tag) {
    case VarTypeUChar:
    case VarTypeInt16:
    case VarTypeUInt16:
    case VarTypeInt32:
    case VarTypeUInt32:
    case VarTypeInt64: return FitWhole(value, type, Wide(value.GetInt64()));
    // Read apart from the other whole types because values above INT64_MAX have no Int64 form.
    case VarTypeUInt64: return FitWhole(value, type, Wide(value.GetUInt64()));
    case VarTypeFloat:
    case VarTypeDouble:
    case VarTypeNumeric: return FitReal(value, type, value.GetDouble());
    // Other tags, Null among them, pass without a check or a conversion.
    default: return VarFit::Fits;
  }
}

bool NumberTypeRange(int32_t type, String& smallest, String& largest) {
  char lo[64], hi[64];
  if (IsWholeType(type)) {
    Wide a, b;
    WholeRange(type, a, b);
    // The low bound is at least INT64_MIN and the high bound at most UINT64_MAX, so each is
    // printed through the 64-bit type that holds it; printf has no format for Wide.
    snprintf(lo, sizeof lo, "%lld", static_cast<long long>(a));
    snprintf(hi, sizeof hi, "%llu", static_cast<unsigned long long>(b));
  } else if (IsRealType(type)) {
    const double limit = RealLimit(type);
    // Nine significant digits identify a Float and seventeen a Double, so the text reads back as
    // the same limit.
    snprintf(lo, sizeof lo, type == VarTypeFloat ? "%.9g" : "%.17g", -limit);
    snprintf(hi, sizeof hi, type == VarTypeFloat ? "%.9g" : "%.17g", limit);
  } else {
    return false;
  }
  smallest = String::FromUtf8(lo);
  largest = String::FromUtf8(hi);
  return true;
}

String DateRangeText() {
  // DateTime::Invalid is reserved as the mark of no date, so the last usable second is the one
  // before it.
  return DateTime::FromSeconds(0).FormatIso() + u" to " + DateTime::FromSeconds(DateTime::Invalid - 1).FormatIso();
}

namespace {

// A numeric's text without the zeros that end its fraction ("12.5000" is "12.5").
std::string SignificantDigits(const Var& number) {
  std::string text = number.GetStringW().ToUtf8().GetChars();
  // Only text with a point is trimmed, or "100" would shrink to "1". "-0.000" is cut to "-0" and
  // returned as "0".
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

}  // namespace

// The type of value picks the comparison; data is converted towards it in a copy.
bool VarDataMatches(const Var& data, const Var& value) {
  const int32_t type = value.GetType();
  const bool number = IsWholeType(type) || IsRealType(type) || type == VarTypeNumeric;
  if (!number && type != VarTypeDateTime) return data.Equals(value);
  const int32_t tag = data.GetType();
  // Has to come before FitValueToType, which answers Fits for a Null.
  if (tag <= VarTypeNull) return false;
  const bool text = tag == VarTypeStringA || tag == VarTypeStringW;
  if (text && data.GetStringW().IsEmpty()) return false;
  if (type == VarTypeDateTime) {
    if (!text) return tag == VarTypeDateTime && data.GetDateTime() == value.GetDateTime();
    DateTime date;
    return date.ParseString(data.GetStringW()) && date.IsValid() && date.GetSeconds() == value.GetDateTime();
  }
  Var copy = data;
  // The fit check keeps a lossy conversion from matching: "12.7" is refused for an Int32 and so
  // never equals 12. Text of blanks returns Blank and matches nothing either.
  if (FitValueToType(copy, type) != VarFit::Fits) return false;
  if (type != VarTypeNumeric) return value.Equals(copy);
  // Numerics of another scale (12.5 and 12.5000) hold the same number in
  // other digits: compared by their digits without the trailing zeros.
  copy.Coerce(VarTypeNumeric);
  if (!Status::IsOK() || copy.GetType() != VarTypeNumeric) {
    // A failed conversion only means no match here, so its error is cleared and does not reach the
    // caller.
    Status::ClearError();
    return false;
  }
  return SignificantDigits(copy) == SignificantDigits(value);
}
