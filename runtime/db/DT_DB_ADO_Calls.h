// Calls into the data-access automation objects for the ADO provider's
// files: members by name with automation values; failures recorded as
// DT_ERR_COM_METHOD_FAILED with the call's text.
#pragma once

#include "core/DT_Status.h"
#include "core/DT_String.h"
#include "system/DT_COM.h"
#include "values/DT_Var.h"

#include <initializer_list>
#include <vector>

namespace ado_calls {

using plat::AutoValue;

inline AutoValue Text(const String& s) {
  AutoValue v;
  v.SetBstr(s.GetWChars(), uint32_t(s.Length()));
  return v;
}

inline AutoValue Int(int32_t n) {
  AutoValue v;
  v.SetI4(n);
  return v;
}

inline AutoValue Bool(bool b) {
  AutoValue v;
  v.SetBool(b);
  return v;
}

inline AutoValue Dispatch(const ComPtr& p) {
  AutoValue v;
  v.SetDispatch(p.Get());
  return v;
}

// Calls the member; false with DT_ERR_COM_METHOD_FAILED {method, hr, desc}.
inline bool Call(const ComPtr& o, const char16_t* name, uint32_t kind, std::initializer_list<AutoValue> args,
          AutoValue* result, const char16_t* method) {
  std::vector<AutoValue> a(args);
  plat::ClearAutoErrorInfo();
  int32_t hr = o->Invoke(name, kind, a.data(), a.size(), result);
  if (hr == plat::AR_OK) return true;
  String desc = GetComErrorDescription();
  DT_SET_ERROR(DT_ERR_COM_METHOD_FAILED, {u"method", method}, {u"hr", (uint32_t)hr}, {u"desc", desc});
  return false;
}

inline bool Get(const ComPtr& o, const char16_t* name, std::initializer_list<AutoValue> args, AutoValue* result,
         const char16_t* method) {
  return Call(o, name, plat::AI_PROPERTYGET, args, result, method);
}

inline bool Put(const ComPtr& o, const char16_t* name, const AutoValue& value, const char16_t* method) {
  return Call(o, name, plat::AI_PROPERTYPUT, {value}, nullptr, method);
}

inline bool GetObject(const ComPtr& o, const char16_t* name, std::initializer_list<AutoValue> args, ComPtr& out,
               const char16_t* method) {
  AutoValue v;
  if (!Get(o, name, args, &v, method)) return false;
  out.QueryDispatch(v.Type() == plat::AV_DISPATCH ? v.Object() : nullptr);
  if (out.Exists()) return true;
  DT_SET_ERROR(DT_ERR_COM_METHOD_FAILED, {u"method", method}, {u"hr", (uint32_t)plat::AR_NOINTERFACE},
               {u"desc", u"no object"});
  return false;
}

inline String AsText(const AutoValue& v) {
  if (v.Type() == plat::AV_BSTR) return String(v.Bstr(), int(plat::AutoStringLen(v.Bstr())));
  return Var::VarFromVARIANT(v).GetStringW();
}

inline int32_t AsInt(const AutoValue& v) {
  if (v.Type() == plat::AV_BOOL) return v.BoolRaw() ? 1 : 0;
  double d = 0;
  if (v.ToDouble(&d)) return int32_t(d);
  Var var = Var::VarFromVARIANT(v);
  return var.GetInt32();
}

inline bool AsBool(const AutoValue& v) {
  if (v.Type() == plat::AV_BOOL) return v.BoolRaw() != 0;
  return AsInt(v) != 0;
}

// A property of a Properties collection; false (nothing recorded) when the
// object has no such property.
inline bool ReadProperty(const ComPtr& owner, const char16_t* name, AutoValue* value) {
  ComPtr props, prop;
  Status::Push();
  bool ok = GetObject(owner, u"Properties", {}, props, u"Properties") &&
            GetObject(props, u"Item", {Text(name)}, prop, u"Item") && Get(prop, u"Value", {}, value, u"Value");
  Status::Pop();
  return ok;
}

inline bool WriteProperty(const ComPtr& owner, const char16_t* name, const AutoValue& value) {
  ComPtr props, prop;
  Status::Push();
  bool ok = GetObject(owner, u"Properties", {}, props, u"Properties") &&
            GetObject(props, u"Item", {Text(name)}, prop, u"Item") && Put(prop, u"Value", value, u"Value");
  Status::Pop();
  return ok;
}

// A value as read into a result cell; 64-bit integers and exact decimals are
// taken here, since the general conversion does not keep them.
// Byte data (a binary column's value): a one-dimensional array of bytes.
inline bool IsByteArray(const AutoValue& v) {
  return (v.Type() & plat::AV_ARRAY) && v.Array() && v.Array()->ElementType() == plat::AV_UI1 && v.Array()->Dims() == 1;
}

// The bytes of a byte array.
inline StringA BytesOf(const AutoValue& v) {
  std::string bytes;
  const plat::AutoArray* array = v.Array();
  int32_t lower = 0;
  array->GetLBound(1, &lower);
  AutoValue element;
  for (size_t i = 0; i < array->ElementCount(); ++i) {
    int32_t index = lower + int32_t(i);
    if (array->GetElement(&index, &element)) bytes += char(element.UI1());
  }
  return StringA::FromBytes(bytes.data(), int(bytes.size()));
}

inline void CellFromValue(const AutoValue& v, Var& cell) {
  if (v.Type() == plat::AV_I8) {
    cell.SetInt64(v.I8());
    return;
  }
  if (v.Type() == plat::AV_UI8) {
    cell.SetUInt64(v.UI8());
    return;
  }
  if (v.Type() == plat::AV_DECIMAL) {
    // An exact decimal (a numeric column) as its digits: converted to the
    // column's type from there, it keeps every digit a double would lose.
    const plat::AutoDecimal& d = v.Decimal();
    unsigned __int128 magnitude = (static_cast<unsigned __int128>(d.hi32) << 64) | d.lo64;
    char digits[48];
    int n = 0;
    do {
      digits[n++] = char('0' + int(magnitude % 10));
      magnitude /= 10;
    } while (magnitude);
    while (n <= d.scale) digits[n++] = '0';  // a leading "0." for a value below 1
    String text = d.negative && (d.lo64 || d.hi32) ? u"-" : u"";
    for (int i = n - 1; i >= 0; --i) {
      text.Append(char16_t(digits[i]));
      if (i == d.scale && i > 0) text.Append(u'.');
    }
    cell.SetStringW(text);
    return;
  }
  cell = Var::VarFromVARIANT(v);
}

// The length of a fixed-length column's text without the blanks the server
// padded it with.
inline int PaddedLength(const char16_t* text, int length) {
  while (length > 0 && text[length - 1] == u' ') --length;
  return length;
}

inline String Lower(const String& s) {
  String out = s;
  return out.MakeLower();
}

}  // namespace ado_calls
