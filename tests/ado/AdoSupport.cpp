/*
 * Drives automation objects by member name for the tests. The Obj methods go through one Invoke
 * helper, which either hands the status to the caller or fails the test with the thread's error
 * text. Objects that come back inside values are wrapped as counted Obj references, so calls can
 * be chained. ExecSql reports failure through its result, leaving the description for TakeError to
 * fetch.
 */
#include "AdoSupport.h"

#include <gtest/gtest.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/ado/AdoClasses.h"

namespace adotest {

using namespace plat;

namespace {

AutoValue Invoke(AutoObject* o, const char16_t* name, uint32_t kind, std::vector<AutoValue>& args, int32_t* hr) {
  AutoValue result;
  // A non-fatal check, so the test goes on: the return below avoids the null call and leaves *hr
  // unwritten.
  EXPECT_NE(o, nullptr) << "member " << Utf8(name) << " of no object";
  if (!o)
    return result;
  int32_t code = o->Invoke(name, kind, args.data(), args.size(), &result);
  if (hr)
    *hr = code;
  else
    EXPECT_EQ(code, AR_OK) << Utf8(o->ClassName()) << "." << Utf8(name) << ": " << Utf8(TakeError());
  // On failure without hr, the message above has already taken the error text, so a later
  // TakeError won't find it.
  return result;
}

// Obj releases what it holds, so it needs a reference of its own besides the value's. Anything but
// a non-null object gives an empty Obj.
Obj ObjectOf(const AutoValue& v) {
  if (v.Type() != AV_DISPATCH || !v.Object())
    return Obj();
  AutoObject* o = static_cast<AutoObject*>(v.Object());
  o->AddRef();
  return Obj(o);
}

}  // namespace

AutoValue Obj::Get(const char16_t* name, std::vector<AutoValue> args, int32_t* hr) const {
  return Invoke(m_p, name, AI_PROPERTYGET, args, hr);
}

AutoValue Obj::Call(const char16_t* name, std::vector<AutoValue> args, int32_t* hr) const {
  return Invoke(m_p, name, AI_METHOD, args, hr);
}

void Obj::Put(const char16_t* name, const AutoValue& value, int32_t* hr) const {
  std::vector<AutoValue> args{value};
  Invoke(m_p, name, AI_PROPERTYPUT, args, hr);
}

Obj Obj::GetObj(const char16_t* name, std::vector<AutoValue> args) const {
  return ObjectOf(Get(name, std::move(args)));
}

Obj Obj::CallObj(const char16_t* name, std::vector<AutoValue> args) const {
  return ObjectOf(Call(name, std::move(args)));
}

Obj Create(const char16_t* progId) {
  RegisterAdoClasses();
  ClassId id;
  if (ClassIdFromProgId(progId, &id) != AR_OK)
    return Obj();
  AutoObject* o = nullptr;
  if (CreateAutoObject(id, AC_ALL, &o) != AR_OK)
    return Obj();
  // Adopts the new reference without another AddRef.
  return Obj(o);
}

AutoValue Text(const std::u16string& s) {
  AutoValue v;
  v.SetBstr(s.data(), uint32_t(s.size()));
  return v;
}

AutoValue Int(int32_t n) {
  AutoValue v;
  v.SetI4(n);
  return v;
}

AutoValue Object(const Obj& o) {
  AutoValue v;
  v.SetDispatch(o.get());
  return v;
}

std::u16string AsText(const AutoValue& v) {
  if (v.Type() != AV_BSTR)
    return u"<kind " + std::u16string(std::to_string(v.Type()).begin(), std::to_string(v.Type()).end()) + u">";
  return std::u16string(v.Bstr(), AutoStringLen(v.Bstr()));
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes: 0xE9 gives 0xC3, then 0xA9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int32_t ExecSql(const Obj& connection, const std::u16string& sql, int32_t* affected) {
  AutoValue count;
  // Stays -1 if Execute writes no count through the reference.
  count.SetI4(-1);
  AutoValue ref;
  ref.SetByRef(AV_VARIANT, &count);
  int32_t hr = 0;
  connection.Call(u"Execute", {Text(sql), ref}, &hr);
  if (affected)
    *affected = count.I4();
  return hr;
}

std::u16string TakeError() {
  AutoErrorInfo info;
  if (!TakeAutoErrorInfo(&info))
    return std::u16string();
  return info.description;
}

}  // namespace adotest
