// The conversion table of Var: 24 x 24 cells indexed by (current tag, target
// tag). A cell is empty (only on the diagonal: nothing changes), a converter,
// or the unsupported-conversion routine, which records DT_ERR_COERCION_NYI
// and leaves the target's initial value.
//
// Every converter follows one pattern: take what it needs from the old value,
// release the old value to Uninit, prepare the target tag's initial value
// (the Uninit row), then store the result. So a value that reaches a tag always
// has that tag's storage, and nothing the old value held is leaked.
//
// Every number tag (Char to UInt64, Float, Double, Numeric, Bool) converts to
// every other number tag and to and from text. A number that does not fit the
// target records DT_ERR_COERCION_RANGE and leaves the target's initial value,
// rather than silently changing the number. Pairs that have no meaning (a
// Blob to a number, an object to a date) stay with the unsupported-conversion
// routine.
//
// Numeric is a decimal in three 32-bit words: word 0 holds the scale (digits
// after the point, 0 to 28) in its low byte and the sign in its top bit;
// words 1 and 2 hold the unsigned 64-bit magnitude, low word first.
#include "values/DT_VarCoerce.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "values/DT_DateTime.h"
#include "platform/automation/AutoValue.h"

namespace {

using Converter = void (*)(Var& v, int32_t target);
using A = VarCoerceAccess;

// --- Releasing and preparing --------------------------------------------------

// Releases what the value holds and leaves it Uninit with a zero word. The
// tags this switch passes over are the ones HoldsNothing (DT_Var.cpp) lists:
// a tag that comes to hold something must leave that list.
void ToUninit(Var& v, int32_t = VarTypeUninit) {
  int32_t& t = A::Tag(v);
  Var::Word& w = A::Word(v);
  switch (t) {
    case VarTypeStringW:
      A::Str(v).~String();
      break;
    case VarTypeStringA:
    case VarTypeJSFunction:
      A::StrA(v).~StringA();
      break;
    case VarTypeNumeric:
      MemFree(w.numeric);
      break;
    case VarTypeBlob:
      if (w.blob)
        w.blob->Release();
      break;
    case VarTypeArray:
    case VarTypeJSObj:
      if (w.arr)
        w.arr->Release();
      break;
    case VarTypeObject:
      if (w.obj)
        w.obj->Release();
      break;
    case VarTypeCOMObject:
      if (w.com)
        w.com->Release();
      break;
    case VarTypeJSObjRef:
      if (w.arr)
        VarRegistryRemove(w.arr);
      break;
    default:
      break;
  }
  t = VarTypeUninit;
  w.raw = 0;
}

// The Uninit row: the initial value of every tag. The value must be Uninit.
void FromUninit(Var& v, int32_t target) {
  int32_t& t = A::Tag(v);
  Var::Word& w = A::Word(v);
  w.raw = 0;
  switch (target) {
    case VarTypeStringW:
      new (w.text) String();
      break;
    case VarTypeStringA:
    case VarTypeJSFunction:
      new (w.text) StringA();
      break;
    case VarTypeNumeric:
      w.numeric = static_cast<uint8_t*>(MemCalloc(1, 12, __FILE__, __LINE__));
      break;
    case VarTypeDateTime:
      w.u32 = VarNowDateTime();
      break;
    case VarTypeBlob:
      w.blob = DT_NEW Buffer(0);
      w.blob->AddRef();
      break;
    case VarTypeArray:
    case VarTypeJSObj:
      w.arr = DT_NEW VarArray();
      w.arr->AddRef();
      break;
    default:
      break;  // numbers are zero, references null, JSObjRef refers to nothing
  }
  t = target;
}

void Unsupported(Var& v, int32_t target) {
  String from = VarTypeToName(A::Tag(v), false);
  String to = VarTypeToName(target, false);
  ToUninit(v);
  FromUninit(v, target);
  DT_SET_ERROR(DT_ERR_COERCION_NYI, {u"from", from}, {u"to", to});
}

// Clears the value and prepares the target tag.
void Reset(Var& v, int32_t target) {
  ToUninit(v);
  FromUninit(v, target);
}

// --- Storing results --------------------------------------------------------------

void StoreText(Var& v, int32_t target, const String& text) {
  Reset(v, target);
  if (target == VarTypeStringW)
    A::Str(v) = text;
  else
    A::StrA(v) = StringA(text);
}

void StoreTextA(Var& v, int32_t target, const StringA& text) {
  Reset(v, target);
  if (target == VarTypeStringW)
    A::Str(v) = String(text);
  else
    A::StrA(v) = text;
}

// Stores a signed 64-bit integer in any integer, floating or Bool target; a
// number the target cannot hold is refused as an unsupported conversion.
void OutOfRange(Var& v, int32_t target, const String& value) {
  String to = VarTypeToName(target, false);
  ToUninit(v);
  FromUninit(v, target);
  DT_SET_ERROR(DT_ERR_COERCION_RANGE, {u"value", value}, {u"to", to});
}

String IntegerText(int64_t n, bool fromUnsigned, uint64_t un) {
  String s;
  if (fromUnsigned)
    s.Format(u"%llu", (unsigned long long)un);
  else
    s.Format(u"%lld", (long long)n);
  return s;
}

String RealText(double d) {
  String s;
  s.Format(u"%.17g", d);
  return s;
}

void StoreNumeric(Var& v, int32_t target, bool negative, uint64_t magnitude, uint32_t scale);

void StoreInteger(Var& v, int32_t target, int64_t n, bool fromUnsigned, uint64_t un) {
  if (fromUnsigned && un <= uint64_t(INT64_MAX))
    n = int64_t(un);
  auto refuse = [&] { OutOfRange(v, target, IntegerText(n, fromUnsigned && un > uint64_t(INT64_MAX), un)); };
  auto fits = [&](int64_t lo, int64_t hi) { return !fromUnsigned ? (n >= lo && n <= hi) : un <= uint64_t(hi); };
  switch (target) {
    case VarTypeChar:
      if (!fits(INT8_MIN, INT8_MAX)) return refuse();
      Reset(v, target); A::Word(v).i32 = int8_t(n); return;
    case VarTypeUChar:
      if (!fits(0, UINT8_MAX)) return refuse();
      Reset(v, target); A::Word(v).u32 = uint8_t(n); return;
    case VarTypeInt16:
      if (!fits(INT16_MIN, INT16_MAX)) return refuse();
      Reset(v, target); A::Word(v).i32 = int16_t(n); return;
    case VarTypeUInt16:
      if (!fits(0, UINT16_MAX)) return refuse();
      Reset(v, target); A::Word(v).u32 = uint16_t(n); return;
    case VarTypeInt32:
      if (!fits(INT32_MIN, INT32_MAX)) return refuse();
      Reset(v, target); A::Word(v).i32 = int32_t(n); return;
    case VarTypeUInt32:
      if (!fits(0, UINT32_MAX)) return refuse();
      Reset(v, target); A::Word(v).u32 = uint32_t(n); return;
    case VarTypeInt64:
      if (!fits(INT64_MIN, INT64_MAX)) return refuse();
      Reset(v, target); A::Word(v).i64 = n; return;
    case VarTypeUInt64:
      if (!fromUnsigned && n < 0) return refuse();
      Reset(v, target); A::Word(v).u64 = fromUnsigned ? un : uint64_t(n); return;
    case VarTypeFloat:
      Reset(v, target); A::Word(v).f = fromUnsigned ? float(un) : float(n); return;
    case VarTypeDouble:
      Reset(v, target); A::Word(v).d = fromUnsigned ? double(un) : double(n); return;
    case VarTypeNumeric:
      if (fromUnsigned) return StoreNumeric(v, target, false, un, 0);
      return StoreNumeric(v, target, n < 0, n < 0 ? 0 - uint64_t(n) : uint64_t(n), 0);
    case VarTypeBool:
      Reset(v, target); A::Word(v).u32 = (fromUnsigned ? un != 0 : n != 0) ? 1 : 0; return;
    default:
      return Unsupported(v, target);
  }
}

// Stores a floating-point number in a number target: integers truncated
// toward zero; a number out of the target's range (or not a number) is
// refused.
void StoreReal(Var& v, int32_t target, double d) {
  switch (target) {
    case VarTypeFloat:
      if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
        return OutOfRange(v, target, RealText(d));
      Reset(v, target);
      A::Word(v).f = float(d);
      return;
    case VarTypeDouble:
      Reset(v, target);
      A::Word(v).d = d;
      return;
    case VarTypeBool:
      Reset(v, target);
      A::Word(v).u32 = d != 0 ? 1 : 0;
      return;
    case VarTypeNumeric: {
      if (!std::isfinite(d) || std::fabs(d) >= 18446744073709551616.0)
        return OutOfRange(v, target, RealText(d));
      // The fewest decimals (up to 17 significant digits) that give the
      // same double back.
      double m = std::fabs(d);
      for (uint32_t scale = 0; scale <= 19; ++scale) {
        double scaled = m * std::pow(10.0, double(scale));
        if (scaled >= 18446744073709551616.0)
          break;
        uint64_t magnitude = uint64_t(std::round(scaled));  // below 2^64, checked above
        if (double(magnitude) / std::pow(10.0, double(scale)) == m || scale == 19)
          return StoreNumeric(v, target, d < 0 && magnitude != 0, magnitude, scale);
      }
      double whole = std::trunc(m);
      return StoreNumeric(v, target, d < 0, uint64_t(whole), 0);
    }
    default:
      break;
  }
  if (std::isnan(d))
    return OutOfRange(v, target, RealText(d));
  double t = std::trunc(d);
  // 2^64 and 2^63 are the doubles nearest to the largest 64-bit integers: a
  // 64-bit maximum written as a double (a store without unsigned integers)
  // reads back as that maximum.
  if (t == 18446744073709551616.0 && target == VarTypeUInt64)
    return StoreInteger(v, target, 0, true, UINT64_MAX);
  if (t == 9223372036854775808.0 && target == VarTypeInt64)
    return StoreInteger(v, target, INT64_MAX, false, 0);
  if (t >= 0) {
    if (t >= 18446744073709551616.0)
      return OutOfRange(v, target, RealText(d));
    return StoreInteger(v, target, 0, true, uint64_t(t));
  }
  if (t < -9223372036854775808.0)
    return OutOfRange(v, target, RealText(d));
  return StoreInteger(v, target, int64_t(t), false, 0);
}

// --- Numeric ------------------------------------------------------------------------

struct Decimal {
  bool negative = false;
  uint32_t scale = 0;  // digits after the point
  uint64_t magnitude = 0;
};

constexpr uint32_t kMaxScale = 28;

Decimal DecimalOf(const Var& v) {
  uint32_t words[3];
  std::memcpy(words, A::Word(v).numeric, 12);
  Decimal d;
  d.negative = (words[0] & 0x80000000u) != 0;
  d.scale = std::min<uint32_t>(words[0] & 0xFF, kMaxScale);
  d.magnitude = uint64_t(words[1]) | (uint64_t(words[2]) << 32);
  return d;
}

void StoreNumeric(Var& v, int32_t target, bool negative, uint64_t magnitude, uint32_t scale) {
  Reset(v, target);
  uint32_t words[3] = {(negative && magnitude ? 0x80000000u : 0u) | std::min(scale, kMaxScale), uint32_t(magnitude),
                       uint32_t(magnitude >> 32)};
  std::memcpy(A::Word(v).numeric, words, 12);
}

double DecimalToDouble(const Decimal& d) {
  // Through the decimal text, so that the nearest double is found.
  char text[48];
  snprintf(text, sizeof text, "%s%llue-%u", d.negative ? "-" : "", (unsigned long long)d.magnitude, d.scale);
  return strtod(text, nullptr);
}

String DecimalText(const Decimal& d) {
  char digits[24];
  int n = snprintf(digits, sizeof digits, "%llu", (unsigned long long)d.magnitude);
  std::string out = d.negative ? "-" : "";
  if (d.scale == 0) {
    out += digits;
  } else if (uint32_t(n) > d.scale) {
    out.append(digits, size_t(n) - d.scale);
    out += '.';
    out.append(digits + n - d.scale);
  } else {
    out += "0.";
    out.append(d.scale - uint32_t(n), '0');
    out += digits;
  }
  return String(out.c_str(), int(out.size()));
}

// Decimal text: white space, a sign, digits with one point. Digits past what
// the magnitude holds are dropped from the fraction (rounded half away from
// zero); a text with an exponent or an integer part too large goes through
// the floating reading. False when no digit is found.
bool ParseDecimalText(const char* s, Decimal* out) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
    ++s;
  Decimal d;
  if (*s == '+' || *s == '-')
    d.negative = *s++ == '-';
  bool any = false, point = false, dropped = false;
  for (; (*s >= '0' && *s <= '9') || (*s == '.' && !point); ++s) {
    if (*s == '.') {
      point = true;
      continue;
    }
    any = true;
    uint64_t digit = uint64_t(*s - '0');
    bool fits = !dropped && d.magnitude <= (UINT64_MAX - digit) / 10 && (!point || d.scale < kMaxScale);
    if (!fits) {
      if (!point)
        return false;  // the whole part alone does not fit
      if (!dropped && digit >= 5 && d.magnitude < UINT64_MAX)
        ++d.magnitude;
      dropped = true;
      continue;
    }
    d.magnitude = d.magnitude * 10 + digit;
    if (point)
      ++d.scale;
  }
  if (!any || *s == 'e' || *s == 'E')
    return false;
  *out = d;
  return true;
}

// --- Reading texts -------------------------------------------------------------------

// The text as 8-bit characters for the number readers. Units above 0x7F can
// never be part of a number and become '?', so that a wide character is never
// mistaken for a digit by keeping its low byte.
std::string NumberText(const Var& v) {
  if (v.GetType() != VarTypeStringW)
    return std::string(A::StrA(v).GetChars(), size_t(A::StrA(v).Length()));
  const String& s = A::Str(v);
  const char16_t* p = s.GetWChars();
  std::string out(size_t(s.Length()), '?');
  for (size_t i = 0; i < out.size(); ++i) {
    if (p[i] < 0x80)
      out[i] = char(p[i]);
  }
  return out;
}

// Leading white space, optional sign, decimal digits: the value saturates at
// the limits of a 64-bit integer; no digits give 0.
struct ParsedInteger {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;
};

ParsedInteger ParseDecimal(const char* s) {
  ParsedInteger p;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
    ++s;
  if (*s == '+' || *s == '-')
    p.negative = *s++ == '-';
  for (; *s >= '0' && *s <= '9'; ++s) {
    uint64_t digit = uint64_t(*s - '0');
    if (p.magnitude > (UINT64_MAX - digit) / 10) {
      p.overflow = true;
      p.magnitude = UINT64_MAX;
      continue;
    }
    p.magnitude = p.magnitude * 10 + digit;
  }
  return p;
}

// atol on a 32-bit long: saturates at the 32-bit limits.
int32_t TextToInt32(const char* s) {
  ParsedInteger p = ParseDecimal(s);
  if (p.negative)
    return p.magnitude > 0x80000000ull ? INT32_MIN : int32_t(-int64_t(p.magnitude));
  return p.magnitude > 0x7FFFFFFFull ? INT32_MAX : int32_t(p.magnitude);
}

// strtoul on a 32-bit long: saturates at 0xFFFFFFFF, a minus sign negates.
uint32_t TextToUInt32(const char* s) {
  ParsedInteger p = ParseDecimal(s);
  if (p.magnitude > 0xFFFFFFFFull)
    return 0xFFFFFFFFu;
  uint32_t m = uint32_t(p.magnitude);
  return p.negative ? uint32_t(0u - m) : m;
}

bool ParseBoolUnit(char16_t c) { return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y'; }

// --- Texts of values -------------------------------------------------------------------

String NumberToText(const char16_t* format, ...) {
  String s;
  va_list args;
  va_start(args, format);
  s.FormatV(format, args);
  va_end(args);
  return s;
}

// --- Wrapping -----------------------------------------------------------------------------

// A new array whose element 0 is the old value (unless it was Uninit).
void Wrap(Var& v, int32_t target) {
  Var old;
  old.Swap(v);
  FromUninit(v, target);
  if (old.GetType() != VarTypeUninit) {
    Var& element = A::Word(v).arr->Append(String());
    element.Swap(old);
  }
}

// --- Converters by source tag ----------------------------------------------------------

void FromNull(Var& v, int32_t target) {
  switch (target) {
    case VarTypeDateTime:
      Reset(v, target);
      A::Word(v).u32 = VarInvalidDateTime;
      return;
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return Reset(v, target);  // empty text, 0, false
  }
}

void FromText(Var& v, int32_t target) {
  bool wide = A::Tag(v) == VarTypeStringW;
  switch (target) {
    case VarTypeStringW: {
      String s(A::StrA(v));
      Reset(v, target);
      A::Str(v) = s;
      return;
    }
    case VarTypeStringA: {
      StringA s(A::Str(v));
      Reset(v, target);
      A::StrA(v) = s;
      return;
    }
    case VarTypeChar: {
      // A character holds one byte: a character beyond Latin-1 is refused, never cut to its low byte.
      if (wide && A::Str(v).GetAt(0) > 0xFF) return OutOfRange(v, target, String(A::Str(v)));
      int32_t c = wide ? int8_t(A::Str(v).GetAt(0)) : (A::StrA(v).IsEmpty() ? 0 : int8_t(A::StrA(v).GetAt(0)));
      Reset(v, target);
      A::Word(v).i32 = c;
      return;
    }
    case VarTypeInt16:
    case VarTypeInt32:
    case VarTypeUChar:
    case VarTypeUInt16: {
      // Decimal text; the small tags keep the number's low bits.
      int32_t n = TextToInt32(NumberText(v).c_str());
      Reset(v, target);
      if (target == VarTypeInt16)
        A::Word(v).i32 = int16_t(n);
      else if (target == VarTypeUInt16)
        A::Word(v).u32 = uint16_t(n);
      else if (target == VarTypeUChar)
        A::Word(v).u32 = uint8_t(n);
      else
        A::Word(v).i32 = n;
      return;
    }
    case VarTypeUInt32: {
      uint32_t n = TextToUInt32(NumberText(v).c_str());
      Reset(v, target);
      A::Word(v).u32 = n;
      return;
    }
    case VarTypeInt64:
    case VarTypeUInt64: {
      std::string text = NumberText(v);
      // Digits followed by a fraction or an exponent (a number a store kept
      // as floating point) are read as floating text.
      size_t end = text.find_first_not_of(" \t\n\v\f\r+-0123456789");
      if (end != std::string::npos && (text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
        return StoreReal(v, target, strtod(text.c_str(), nullptr));
      ParsedInteger p = ParseDecimal(text.c_str());
      if (p.overflow || (p.negative && p.magnitude > 0x8000000000000000ull))
        return StoreReal(v, target, strtod(text.c_str(), nullptr));  // range-checked there
      if (p.negative) {
        return StoreInteger(v, target, int64_t(0 - p.magnitude), false, 0);
      }
      return StoreInteger(v, target, 0, true, p.magnitude);
    }
    case VarTypeFloat:
    case VarTypeDouble: {
      std::string s = NumberText(v);
      return StoreReal(v, target, strtod(s.c_str(), nullptr));
    }
    case VarTypeNumeric: {
      std::string s = NumberText(v);
      Decimal d;
      if (ParseDecimalText(s.c_str(), &d))
        return StoreNumeric(v, target, d.negative, d.magnitude, d.scale);
      return StoreReal(v, target, strtod(s.c_str(), nullptr));
    }
    case VarTypeDateTime: {
      // A text that holds no date is a conversion error, never a made-up date.
      DateTime date;
      String text = wide ? A::Str(v) : String(A::StrA(v));
      if (!date.ParseString(text)) {
        ToUninit(v);
        FromUninit(v, target);
        DT_SET_ERROR(DT_ERR_DATE_TEXT, {u"text", text});
        return;
      }
      Reset(v, target);
      A::Word(v).u32 = date.GetSeconds();
      return;
    }
    case VarTypeBool: {
      bool b = wide ? (A::Str(v).IsEmpty() ? false : ParseBoolUnit(A::Str(v).GetAt(0)))
                    : (A::StrA(v).IsEmpty() ? false : ParseBoolUnit(char16_t(uint8_t(A::StrA(v).GetAt(0)))));
      Reset(v, target);
      A::Word(v).u32 = b ? 1 : 0;
      return;
    }
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

// Integer tags (Char to UInt64): the value as a signed or unsigned 64-bit number.
void IntegerOf(const Var& v, int64_t* n, bool* isUnsigned, uint64_t* un) {
  const Var::Word& w = A::Word(v);
  *isUnsigned = false;
  switch (v.GetType()) {
    case VarTypeChar: *n = int8_t(w.i32); break;
    case VarTypeUChar: *n = uint8_t(w.u32); break;
    case VarTypeInt16: *n = int16_t(w.i32); break;
    case VarTypeUInt16: *n = uint16_t(w.u32); break;
    case VarTypeInt32: *n = w.i32; break;
    case VarTypeUInt32: *n = w.u32; break;
    case VarTypeInt64: *n = w.i64; break;
    case VarTypeUInt64: *n = 0; *isUnsigned = true; *un = w.u64; return;
    default: *n = 0; break;
  }
  *un = uint64_t(*n);
}

// Any number tag to another number tag: the number itself,
// range-checked, in the target.
void StoreNumberOf(Var& v, int32_t target) {
  switch (v.GetType()) {
    case VarTypeFloat:
      return StoreReal(v, target, double(A::Word(v).f));
    case VarTypeDouble:
      return StoreReal(v, target, A::Word(v).d);
    case VarTypeBool:
      return StoreInteger(v, target, A::Word(v).u32 != 0 ? 1 : 0, false, 0);
    case VarTypeNumeric: {
      Decimal d = DecimalOf(v);
      if (target == VarTypeFloat || target == VarTypeDouble)
        return StoreReal(v, target, DecimalToDouble(d));
      if (target == VarTypeBool)
        return StoreInteger(v, target, d.magnitude != 0, false, 0);
      // Integers: the whole part, truncated toward zero.
      uint64_t whole = d.magnitude;
      for (uint32_t i = 0; i < d.scale && whole; ++i)
        whole /= 10;
      if (!d.negative || whole == 0)
        return StoreInteger(v, target, 0, true, whole);
      if (whole > 0x8000000000000000ull)
        return OutOfRange(v, target, DecimalText(d));
      return StoreInteger(v, target, int64_t(0 - whole), false, 0);
    }
    default: {
      int64_t n;
      bool isUnsigned;
      uint64_t un;
      IntegerOf(v, &n, &isUnsigned, &un);
      return StoreInteger(v, target, n, isUnsigned, un);
    }
  }
}

String TextOfNumber(const Var& v) {
  const Var::Word& w = A::Word(v);
  switch (v.GetType()) {
    case VarTypeUChar:
    case VarTypeUInt16:
    case VarTypeUInt32:
      return NumberToText(u"%u", w.u32);
    case VarTypeChar:
    case VarTypeInt16:
    case VarTypeInt32:
      return NumberToText(u"%d", w.i32);
    case VarTypeInt64:
      return NumberToText(u"%lld", (long long)w.i64);
    case VarTypeUInt64:
      return NumberToText(u"%llu", (unsigned long long)w.u64);
    case VarTypeFloat:
      return NumberToText(u"%lf", double(w.f));
    case VarTypeDouble:
      return NumberToText(u"%lf", w.d);
    case VarTypeNumeric:
      return DecimalText(DecimalOf(v));
    default:
      return String(w.u32 ? u"true" : u"false");  // Bool
  }
}

// Every number tag (Char to UInt64, Float, Double, Numeric, Bool): the cells
// that keep their own rules (Char to text is a one-character text; Int32 and
// UInt32 to each other keep the same 32 bits; Int32 to DateTime counts days),
// every other number target by StoreNumberOf.
void FromNumber(Var& v, int32_t target) {
  int32_t from = v.GetType();
  switch (target) {
    case VarTypeUninit:
      return ToUninit(v);
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    case VarTypeStringA:
    case VarTypeStringW:
      if (from == VarTypeChar)
        return StoreTextA(v, target, StringA(char(int8_t(A::Word(v).i32))));
      return StoreText(v, target, TextOfNumber(v));
    case VarTypeDateTime: {
      if (from != VarTypeInt32)
        return Unsupported(v, target);
      // Whole days since the epoch, read as an unsigned number.
      int32_t n = A::Word(v).i32;
      Reset(v, target);
      A::Word(v).u32 = uint32_t(n) * 86400u;
      return;
    }
    case VarTypeInt32:
    case VarTypeUInt32:
      if ((from == VarTypeInt32 || from == VarTypeUInt32) && from != target) {
        A::Tag(v) = target;  // the same 32 bits
        return;
      }
      return StoreNumberOf(v, target);
    default:
      return StoreNumberOf(v, target);
  }
}

void FromDateTime(Var& v, int32_t target) {
  uint32_t seconds = A::Word(v).u32;
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, DateTime(seconds).ToLocaleString());
    case VarTypeInt32:
    case VarTypeUInt32:
      A::Tag(v) = target;  // the seconds value itself
      A::Word(v).raw = seconds;
      return;
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

// Blob, JSFunction: release or wrap.
void FromHeld(Var& v, int32_t target) {
  if (target == VarTypeArray || target == VarTypeJSObj)
    return Wrap(v, target);
  ToUninit(v);
}

void FromArray(Var& v, int32_t target) {
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, VarArrayText(A::Word(v).arr));
    case VarTypeArray:
    case VarTypeJSObj:
      A::Tag(v) = target;  // the same elements
      return;
    default:
      return ToUninit(v);
  }
}

void FromObject(Var& v, int32_t target) {
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW: {
      Object* o = A::Word(v).obj;
      return StoreText(v, target, String(o ? o->GetClassName() : u"(object)"));
    }
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

void FromCOMObject(Var& v, int32_t target) {
  switch (target) {
    case VarTypeStringW: {
      // The object's "Value" property; an object without member calls gives
      // an empty text.
      String text;
      plat::AutoUnknown* com = A::Word(v).com;
      plat::AutoValue result;
      if (com && com->GetPropertyByName(u"Value", &result)) {
        Var value;
        value.FromVARIANT(result);
        text = value.GetStringW();
      }
      return StoreText(v, target, text);
    }
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

void FromJSObjRef(Var& v, int32_t target) {
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, VarRefText(A::Word(v).arr));
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

// --- The table -----------------------------------------------------------------------------

struct Table {
  Converter cells[VarTypeMAC][VarTypeMAC];

  void Allow(int32_t from, Converter c, std::initializer_list<int32_t> targets) {
    for (int32_t t : targets)
      cells[from][t] = c;
  }

  Table() {
    for (int32_t f = 0; f < VarTypeMAC; ++f) {
      for (int32_t t = 0; t < VarTypeMAC; ++t)
        cells[f][t] = f == t ? nullptr : Unsupported;
    }
    const int32_t U = VarTypeUninit, SA = VarTypeStringA, SW = VarTypeStringW, AR = VarTypeArray,
                  JO = VarTypeJSObj, I64 = VarTypeInt64, U64 = VarTypeUInt64;
    for (int32_t t = 1; t < VarTypeMAC; ++t)
      cells[U][t] = FromUninit;
    Allow(VarTypeNull, FromNull, {U, SA, SW, VarTypeInt32, VarTypeDateTime, VarTypeBool, AR, JO});
    for (int32_t f : {SA, SW}) {
      Allow(f, FromText, {U, f == SA ? SW : SA, VarTypeChar, VarTypeUChar, VarTypeInt16, VarTypeUInt16,
                          VarTypeInt32, VarTypeUInt32, VarTypeFloat, VarTypeDouble, VarTypeNumeric, VarTypeDateTime,
                          VarTypeBool, AR, JO, I64, U64});
    }
    const std::initializer_list<int32_t> numbers = {
        VarTypeChar,  VarTypeUChar, VarTypeInt16, VarTypeUInt16, VarTypeInt32,   VarTypeUInt32,
        VarTypeInt64, U64,          VarTypeFloat, VarTypeDouble, VarTypeNumeric, VarTypeBool};
    for (int32_t f : numbers) {
      Allow(f, FromNumber, {U, SA, SW, AR, JO});
      for (int32_t t : numbers) {
        if (t != f)
          cells[f][t] = FromNumber;
      }
    }
    Allow(VarTypeInt32, FromNumber, {VarTypeDateTime});
    Allow(VarTypeDateTime, FromDateTime, {U, SA, SW, VarTypeInt32, VarTypeUInt32, AR, JO});
    Allow(VarTypeBlob, FromHeld, {U, AR, JO});
    Allow(VarTypeArray, FromArray, {U, SA, SW, JO});
    Allow(VarTypeObject, FromObject, {U, SA, SW, AR, JO});
    Allow(VarTypeCOMObject, FromCOMObject, {U, SW, AR, JO});
    Allow(VarTypeJSObjRef, FromJSObjRef, {U, SA, SW, JO});
    Allow(VarTypeJSFunction, FromHeld, {U, JO});
    Allow(VarTypeJSObj, FromArray, {U, SA, SW, AR});
  }
};

const Table& TheTable() {
  static const Table table;
  return table;
}

}  // namespace

void Var::Coerce(int32_t t) {
  if (t < 0 || t >= VarTypeMAC) [[unlikely]]
    AssertFailed(u"Var type out of range", u"t >= 0 && t < VarTypeMAC", u"DT_VarCoerce", __LINE__);
  Converter c = TheTable().cells[m_t][t];
  if (c)
    c(*this, t);
}

bool Var::CanCoerce(int32_t t) const {
  if (t < 0 || t >= VarTypeMAC)
    return false;
  Converter c = TheTable().cells[m_t][t];
  return c != nullptr && c != Unsupported;
}

uint32_t VarNowDateTime() { return DateTime::Now().GetSeconds(); }
