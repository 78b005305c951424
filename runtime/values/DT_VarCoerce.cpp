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
// 64-bit integers convert to and from the other integer, floating and text
// tags. A number that does not fit the target records DT_ERR_COERCION_NYI and
// leaves the target's initial value, rather than silently changing the number.
#include "values/DT_VarCoerce.h"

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
void StoreInteger(Var& v, int32_t target, int64_t n, bool fromUnsigned, uint64_t un) {
  if (fromUnsigned && un <= uint64_t(INT64_MAX))
    n = int64_t(un);
  auto refuse = [&] { Unsupported(v, target); };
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
    default:
      return refuse();
  }
}

// Stores a floating-point number in a 64-bit integer target, truncated toward
// zero; a number out of range (or not a number) is refused.
void StoreFloatingAsInteger(Var& v, int32_t target, double d) {
  if (std::isnan(d))
    return Unsupported(v, target);
  double t = std::trunc(d);
  if (target == VarTypeInt64) {
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
      return Unsupported(v, target);
    return StoreInteger(v, target, int64_t(t), false, 0);
  }
  if (target == VarTypeUInt64) {
    if (t < 0 || t >= 18446744073709551616.0)
      return Unsupported(v, target);
    return StoreInteger(v, target, 0, true, uint64_t(t));
  }
  if (target == VarTypeInt32) {
    if (t < -2147483648.0 || t > 2147483647.0)
      return Unsupported(v, target);
    return StoreInteger(v, target, int64_t(t), false, 0);
  }
  Unsupported(v, target);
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
      int32_t c = wide ? int8_t(A::Str(v).GetAt(0) & 0xFF) : (A::StrA(v).IsEmpty() ? 0 : int8_t(A::StrA(v).GetAt(0)));
      Reset(v, target);
      A::Word(v).i32 = c;
      return;
    }
    case VarTypeInt16:
    case VarTypeInt32: {
      int32_t n = TextToInt32(NumberText(v).c_str());
      Reset(v, target);
      A::Word(v).i32 = target == VarTypeInt16 ? int16_t(n) : n;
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
      ParsedInteger p = ParseDecimal(NumberText(v).c_str());
      if (p.overflow)
        return Unsupported(v, target);
      if (p.negative) {
        if (p.magnitude > 0x8000000000000000ull)
          return Unsupported(v, target);
        return StoreInteger(v, target, int64_t(0 - p.magnitude), false, 0);
      }
      return StoreInteger(v, target, 0, true, p.magnitude);
    }
    case VarTypeDouble: {
      std::string s = NumberText(v);
      double d = strtod(s.c_str(), nullptr);
      Reset(v, target);
      A::Word(v).d = d;
      return;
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

// Char, UChar, Int16, UInt16: the documented rows plus the 64-bit targets.
void FromSmallInteger(Var& v, int32_t target) {
  int64_t n;
  bool isUnsigned;
  uint64_t un;
  IntegerOf(v, &n, &isUnsigned, &un);
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      if (v.GetType() == VarTypeChar) {
        char c = char(int8_t(n));
        return StoreTextA(v, target, StringA(c));
      }
      return StoreText(v, target, NumberToText(u"%d", int32_t(n)));
    case VarTypeInt64:
    case VarTypeUInt64:
      return StoreInteger(v, target, n, false, un);
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

void FromInt32(Var& v, int32_t target) {
  int32_t n = A::Word(v).i32;
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, NumberToText(u"%d", n));
    case VarTypeUInt32:
      A::Tag(v) = target;  // the same 32 bits
      return;
    case VarTypeDateTime:
      // Whole days since the epoch, read as an unsigned number.
      Reset(v, target);
      A::Word(v).u32 = uint32_t(n) * 86400u;
      return;
    case VarTypeBool:
      Reset(v, target);
      A::Word(v).u32 = n != 0;
      return;
    case VarTypeInt64:
    case VarTypeUInt64:
      return StoreInteger(v, target, n, false, 0);
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

void FromUInt32(Var& v, int32_t target) {
  uint32_t n = A::Word(v).u32;
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, NumberToText(u"%u", n));
    case VarTypeInt32:
      A::Tag(v) = target;  // the same 32 bits
      return;
    case VarTypeInt64:
    case VarTypeUInt64:
      return StoreInteger(v, target, n, false, 0);
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

void From64(Var& v, int32_t target) {
  int64_t n;
  bool isUnsigned;
  uint64_t un;
  IntegerOf(v, &n, &isUnsigned, &un);
  switch (target) {
    case VarTypeUninit:
      return ToUninit(v);
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, isUnsigned ? NumberToText(u"%llu", (unsigned long long)un)
                                             : NumberToText(u"%lld", (long long)n));
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return StoreInteger(v, target, n, isUnsigned, un);
  }
}

void FromFloat(Var& v, int32_t target) {
  float f = A::Word(v).f;
  switch (target) {
    case VarTypeDouble:
      Reset(v, target);
      A::Word(v).d = double(f);
      return;
    case VarTypeInt64:
    case VarTypeUInt64:
      return StoreFloatingAsInteger(v, target, f);
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

void FromDouble(Var& v, int32_t target) {
  double d = A::Word(v).d;
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, NumberToText(u"%lf", d));
    case VarTypeInt32:
    case VarTypeInt64:
    case VarTypeUInt64:
      // Truncated toward zero; a number beyond the target's range is refused
      // instead of producing an arbitrary value.
      return StoreFloatingAsInteger(v, target, d);
    case VarTypeFloat:
      Reset(v, target);
      A::Word(v).f = float(d);
      return;
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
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

void FromBool(Var& v, int32_t target) {
  bool b = A::Word(v).u32 != 0;
  switch (target) {
    case VarTypeStringA:
    case VarTypeStringW:
      return StoreText(v, target, String(b ? u"true" : u"false"));
    case VarTypeInt32:
      Reset(v, target);
      A::Word(v).i32 = b ? 1 : 0;
      return;
    case VarTypeArray:
    case VarTypeJSObj:
      return Wrap(v, target);
    default:
      return ToUninit(v);
  }
}

// Numeric, Blob, JSFunction: release or wrap.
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
      Allow(f, FromText, {U, f == SA ? SW : SA, VarTypeChar, VarTypeInt16, VarTypeInt32, VarTypeUInt32,
                          VarTypeDouble, VarTypeDateTime, VarTypeBool, AR, JO, I64, U64});
    }
    Allow(VarTypeChar, FromSmallInteger, {U, SA, SW, AR, JO, I64, U64});
    Allow(VarTypeUChar, FromSmallInteger, {U, AR, JO, I64, U64});
    Allow(VarTypeInt16, FromSmallInteger, {U, SA, SW, AR, JO, I64, U64});
    Allow(VarTypeUInt16, FromSmallInteger, {U, AR, JO, I64, U64});
    Allow(VarTypeInt32, FromInt32, {U, SA, SW, VarTypeUInt32, VarTypeDateTime, VarTypeBool, AR, JO, I64, U64});
    Allow(VarTypeUInt32, FromUInt32, {U, SA, SW, VarTypeInt32, AR, JO, I64, U64});
    for (int32_t f : {I64, U64}) {
      Allow(f, From64, {U, AR, JO, SA, SW, VarTypeChar, VarTypeUChar, VarTypeInt16, VarTypeUInt16, VarTypeInt32,
                        VarTypeUInt32, f == I64 ? U64 : I64, VarTypeFloat, VarTypeDouble});
    }
    Allow(VarTypeFloat, FromFloat, {U, VarTypeDouble, AR, JO, I64, U64});
    Allow(VarTypeDouble, FromDouble, {U, SA, SW, VarTypeInt32, VarTypeFloat, AR, JO, I64, U64});
    Allow(VarTypeNumeric, FromHeld, {U, AR, JO});
    Allow(VarTypeDateTime, FromDateTime, {U, SA, SW, VarTypeInt32, VarTypeUInt32, AR, JO});
    Allow(VarTypeBool, FromBool, {U, SA, SW, VarTypeInt32, AR, JO});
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
