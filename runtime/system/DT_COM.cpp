// Automation object creation, the checked access of ComPtr, and member calls
// by name.
#include "system/DT_COM.h"

#include <string>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

void ComPtrUsedEmpty(int line) {
  AssertFailed(u"Attempting to use a COM ptr without initializing it", u"m_pobj != NULL", u"DT_COM_Win32", line);
}

bool CreateDispatchObject(const plat::ClassId& classId, plat::AutoObject** out) {
  Status::ClearError(true);
  plat::AutoObject* object = nullptr;
  int32_t hr = plat::CreateAutoObject(classId, plat::AC_ALL, &object);
  if (hr == plat::AR_NOINTERFACE)
    hr = plat::CreateAutoObject(classId, plat::AC_LOCAL_SERVER, &object);
  if (hr < 0 || !object) {
    if (out)
      *out = nullptr;
    if (hr >= 0)
      hr = plat::AR_FAIL;
    Status::SetError(u"DT_ERR_COM_METHOD_FAILED",
                     FormatErrorMessage(u"DT_ERR_COM_METHOD_FAILED", {{u"method", u"CoCreateInstance"},
                                                                      {u"hr", (uint32_t)hr},
                                                                      {u"desc", u"instantiate object"}}),
                     hr);
    return false;
  }
  if (out)
    *out = object;
  else
    object->Release();
  return true;
}

String GetComErrorDescription() {
  plat::AutoErrorInfo info;
  if (!plat::TakeAutoErrorInfo(&info))
    return String();
  return String(info.description.data(), (int)info.description.size());
}

namespace {

std::u16string U16(const String& s) { return std::u16string(s.GetWChars(), (size_t)s.Length()); }

void RecordBadName(const String& name, int32_t hr) {
  String desc = GetComErrorDescription();
  DT_SET_ERROR(DT_ERR_COM_BAD_NAME, {u"name", name}, {u"hr", (uint32_t)hr}, {u"desc", desc});
}

// The call's arguments in the order InvokeNamed takes them: the named ones
// (with their names) first, then the positional ones in call order.
struct CallArguments {
  std::vector<plat::AutoValue> values;
  std::vector<std::u16string> names;
  std::vector<const char16_t*> namePointers;

  explicit CallArguments(const Var& args) {
    if (args.GetType() == VarTypeUninit)
      return;
    Ref<VarArray> array = args.GetType() == VarTypeArray ? args.AsArray() : Ref<VarArray>();
    if (!array) {
      values.emplace_back();
      args.ToVARIANT(values.back());
      return;
    }
    int32_t count = array->GetValueCount();
    values.reserve((size_t)count);
    for (int32_t i = 0; i < count; ++i) {
      if (array->GetName(i).IsEmpty())
        continue;
      names.push_back(U16(array->GetName(i)));
      values.emplace_back();
      array->GetValue(i).ToVARIANT(values.back());
    }
    for (int32_t i = 0; i < count; ++i) {
      if (!array->GetName(i).IsEmpty())
        continue;
      values.emplace_back();
      array->GetValue(i).ToVARIANT(values.back());
    }
    for (const std::u16string& name : names)
      namePointers.push_back(name.c_str());
  }

  int32_t Invoke(plat::AutoObject* dispatch, const std::u16string& member, uint32_t kind,
                 plat::AutoValue* answer) const {
    plat::ClearAutoErrorInfo();
    answer->Clear();
    return dispatch->InvokeNamed(member.c_str(), kind, values.data(), values.size(), namePointers.data(),
                                 names.size(), answer);
  }
};

}  // namespace

bool GetDispId(plat::AutoObject* dispatch, const String& name, bool report, int32_t* id) {
  int32_t found = plat::AUTO_ID_UNKNOWN;
  plat::ClearAutoErrorInfo();
  int32_t hr = dispatch->GetIdOfName(U16(name).c_str(), &found);
  if (id)
    *id = hr == plat::AR_OK ? found : plat::AUTO_ID_UNKNOWN;
  if (hr == plat::AR_OK || hr == plat::AR_NOTIMPL)
    return true;
  if (report)
    RecordBadName(name, hr);
  return false;
}

int32_t ComDispatchInvoke(plat::AutoObject* dispatch, const String& name, uint32_t kind, const Var& args,
                          Var& result, bool report) {
  Status::ClearError();
  result = Var();
  if (!dispatch)
    return 1;
  // Member: the name, the enumerator member, or for a read of a name the
  // object does not know, its "get" method.
  String getter = String(u"get") + name;
  std::u16string member = name.EqualsNoCase(u"#NEWENUM") ? std::u16string(plat::AutoNewEnumName) : U16(name);
  int32_t id = plat::AUTO_ID_UNKNOWN;
  bool known = member == plat::AutoNewEnumName || GetDispId(dispatch, name, false, &id);
  if (!known && kind == plat::AI_PROPERTYGET && GetDispId(dispatch, getter, true)) {
    member = U16(getter);
    kind = plat::AI_METHOD;
    known = true;
  }
  if (!known) {
    if (report)
      RecordBadName(name, plat::AR_UNKNOWNNAME);
    return 2;
  }
  CallArguments arguments(args);
  plat::AutoValue answer;
  int32_t hr = arguments.Invoke(dispatch, member, kind, &answer);
  // An object that does not say which names it has answers that at the call:
  // its read of an unknown name tries the "get" method too.
  if (hr == plat::AR_UNKNOWNNAME && kind == plat::AI_PROPERTYGET && id == plat::AUTO_ID_UNKNOWN &&
      member == U16(name))
    hr = arguments.Invoke(dispatch, U16(getter), plat::AI_METHOD, &answer);
  result.FromVARIANT(answer);
  if (hr >= 0)
    return 0;
  if (hr == plat::AR_UNKNOWNNAME) {
    if (report)
      RecordBadName(name, hr);
    return 2;
  }
  // A known name without a member of this kind (a property called as a
  // method) is not found either; it is an error only when asked for.
  if (hr != plat::AR_MEMBERNOTFOUND || report) {
    String desc = GetComErrorDescription();
    DT_SET_ERROR(DT_ERR_COM_METHOD_FAILED, {u"method", name}, {u"hr", (uint32_t)hr}, {u"desc", desc});
  }
  return hr == plat::AR_MEMBERNOTFOUND ? 2 : 1;
}
