// Member names, arguments and failures of the data-access objects.
#include "platform/automation/ado/AdoSupport.h"

#include <cmath>

#include "platform/kernel/Utf8.h"

namespace plat::ado {

namespace {

// Shared plumbing for the data-access objects: name matching, argument reading, results and
// failures. A call enters at AdoObject::Invoke, which checks the name against the method table and
// passes the rest to the class's own Answer. Case folding covers only A to Z, so other letters
// must match exactly. Results are written only when the caller gave a place for them.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

const AutoValue& Empty() {
  static const AutoValue empty;
  return empty;
}

}  // namespace

bool NameIs(const char16_t* name, const char16_t* want) {
  for (; *name && *want; ++name, ++want)
    if (FoldAscii(*name) != FoldAscii(*want))
      return false;
  // Both strings must end together: "Open" against "OpenSchema" leaves the loop with want at "S"
  // and does not match.
  return *name == 0 && *want == 0;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  return true;
}

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    c = FoldAscii(c);
  return s;
}

// The reference points into the caller's arguments, to the variant they refer to, or to the shared
// empty value, so it must not outlive the call's arguments.
const AutoValue& Arg(const AutoValue* args, size_t argc, size_t i) {
  if (i >= argc)
    return Empty();
  const AutoValue& v = args[i];
  // One level is followed; a by-reference variant holding a null pointer is returned as it stands.
  if (v.Type() == (AV_BYREF | AV_VARIANT) && v.ByRef())
    return *static_cast<const AutoValue*>(v.ByRef());
  return v;
}

bool IsMissing(const AutoValue& v) {
  return v.Type() == AV_EMPTY || (v.Type() == AV_ERROR && v.Error() == AE_PARAMNOTFOUND);
}

AutoValue* OutArg(const AutoValue* args, size_t argc, size_t i) {
  if (i >= argc || args[i].Type() != (AV_BYREF | AV_VARIANT))
    return nullptr;
  return static_cast<AutoValue*>(args[i].ByRef());
}

bool ToText(const AutoValue& v, std::u16string* out) {
  switch (v.Type()) {
    case AV_BSTR:
      // The stored length is used rather than a search for the terminator, so zeros inside the
      // text are kept.
      out->assign(v.Bstr() ? v.Bstr() : u"", AutoStringLen(v.Bstr()));
      return true;
    case AV_LPWSTR:
      out->assign(v.LpWStr() ? v.LpWStr() : u"");
      return true;
    case AV_LPSTR:
      *out = Widen(v.LpStr() ? v.LpStr() : "");
      return true;
    // Empty and null succeed as empty text, so a caller that must tell an omitted argument from ""
    // needs IsMissing first.
    case AV_EMPTY:
    case AV_NULL:
      out->clear();
      return true;
    default:
      return false;
  }
}

bool ToInt(const AutoValue& v, int64_t* out) {
  switch (v.Type()) {
    case AV_I1: *out = v.I1(); return true;
    case AV_UI1: *out = v.UI1(); return true;
    case AV_I2: *out = v.I2(); return true;
    case AV_UI2: *out = v.UI2(); return true;
    case AV_I4: case AV_INT: *out = v.I4(); return true;
    case AV_UI4: case AV_UINT: *out = v.UI4(); return true;
    case AV_I8: *out = v.I8(); return true;
    case AV_UI8: *out = int64_t(v.UI8()); return true;
    case AV_BOOL: *out = v.BoolRaw() ? 1 : 0; return true;
    default: break;
  }
  double d;
  // The limit lies below 2^63 (about 9.22e18), so the cast that follows cannot overflow;
  // infinities and NaN are refused too. Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives
  // -2. On failure out keeps its value.
  if (!v.ToDouble(&d) || !std::isfinite(d) || std::fabs(d) > 9.0e18)
    return false;
  *out = int64_t(d);
  return true;
}

bool ToBool(const AutoValue& v, bool* out) {
  int64_t n;
  if (!ToInt(v, &n))
    return false;
  *out = n != 0;
  return true;
}

const std::vector<AdoClassMethods>& AdoMethodTable() {
  static const std::vector<AdoClassMethods> table = {
      {u"ADODB.Connection", {u"Open", u"Close", u"Execute", u"OpenSchema"}},
      {u"ADODB.Recordset", {u"Open", u"Close", u"MoveNext"}},
      {u"ADODB.Command", {u"Execute"}},
      {u"ADODB.Fields", {}},
      {u"ADODB.Field", {}},
      {u"ADODB.Properties", {}},
      {u"ADODB.Property", {}},
      {u"DataLinks", {u"PromptNew"}},
      {u"ADOX.Catalog", {u"Create"}},
      {u"ADOX.Tables", {u"Append", u"Delete", u"Refresh"}},
      {u"ADOX.Table", {}},
      {u"ADOX.Columns", {u"Append"}},
      {u"ADOX.Column", {}},
      {u"ADOX.Indexes", {u"Append"}},
      {u"ADOX.Index", {}},
  };
  return table;
}

bool IsAdoMethod(const char16_t* className, const char16_t* name) {
  for (const AdoClassMethods& entry : AdoMethodTable()) {
    if (!NameIs(className, entry.className))
      continue;
    for (const char16_t* method : entry.methods)
      if (NameIs(name, method))
        return true;
    return false;
  }
  return false;
}

int32_t AdoObject::Invoke(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) {
  // Only a kind without the AI_METHOD bit is refused; a call that combines it with a property read
  // still reaches Answer.
  if (!(kind & AI_METHOD) && IsAdoMethod(ClassName(), name))
    return AR_MEMBERNOTFOUND;
  return Answer(name, kind, args, argc, result);
}

int32_t Fail(const char16_t* source, const std::u16string& description, int32_t code) {
  // AR_EXCEPTION says only that the call failed; the source, description and code are left in the
  // error info for the caller to fetch.
  SetAutoErrorInfo({source, description, code});
  return AR_EXCEPTION;
}

void PutText(AutoValue* result, const std::u16string& text) {
  if (result)
    result->SetBstr(text.data(), uint32_t(text.size()));
}

void PutObject(AutoValue* result, AutoObject* object) {
  if (result)
    result->SetDispatch(object);
}

// Driver text is UTF-8; a byte that is not reads as Latin-1.
std::u16string Widen(const std::string& s) { return plat::FromUtf8(s, Utf8Bad::Latin1); }

std::string Narrow(const std::u16string& t) { return plat::ToUtf8(t, Utf8Bad::Replace); }

}  // namespace plat::ado
