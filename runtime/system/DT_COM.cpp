// Automation object creation, the checked access of ComPtr, and member calls
// by name.
#include "system/DT_COM.h"

#include <string>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"
#include "platform/registry/Registry.h"

namespace {

// DT_ERR_COM_METHOD_FAILED for a failed call, with its failure code as the
// status value.
void RecordMethodFailure(const char16_t* method, int32_t hr, const String& desc) {
  Status::SetError(u"DT_ERR_COM_METHOD_FAILED",
                   FormatErrorMessage(u"DT_ERR_COM_METHOD_FAILED",
                                      {{u"method", method}, {u"hr", (uint32_t)hr}, {u"desc", desc}}),
                   hr);
}

}  // namespace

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
    RecordMethodFailure(u"CoCreateInstance", hr, u"instantiate object");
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
// (with their names) first, then the positional ones in call order. Every
// value crossing to automation passes through Add; the first that has no
// automation form is kept in `refused` (which argument, and why), and the
// call is then not made.
struct CallArguments {
  std::vector<plat::AutoValue> values;
  std::vector<std::u16string> names;
  std::vector<const char16_t*> namePointers;
  String refused;

  CallArguments(const Var& args, uint32_t kind) {
    if (args.GetType() == VarTypeUninit)
      return;
    Ref<VarArray> array = args.GetType() == VarTypeArray ? args.AsArray() : Ref<VarArray>();
    if (!array) {
      Add(args, kind == plat::AI_PROPERTYPUT ? String(u"the value") : String(u"argument 1"));
      return;
    }
    int32_t count = array->GetValueCount();
    values.reserve((size_t)count);
    for (int32_t i = 0; i < count; ++i) {
      if (array->GetName(i).IsEmpty())
        continue;
      names.push_back(U16(array->GetName(i)));
      Add(array->GetValue(i), String(u"argument '") + array->GetName(i) + u"'");
    }
    int32_t positional = count - int32_t(names.size());
    for (int32_t i = 0, n = 0; i < count; ++i) {
      if (!array->GetName(i).IsEmpty())
        continue;
      ++n;
      String which;
      if (kind == plat::AI_PROPERTYPUT && n == positional)
        which = u"the value";
      else
        which.Format(u"argument %d", int(n));
      Add(array->GetValue(i), which);
    }
    for (const std::u16string& name : names)
      namePointers.push_back(name.c_str());
  }

  void Add(const Var& value, const String& which) {
    values.emplace_back();
    value.ToVARIANT(values.back());
    if (values.back().Type() != plat::AV_EMPTY || !refused.IsEmpty())
      return;
    refused = which + u": " + Status::GetErrorText();
    Status::ClearError();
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
  CallArguments arguments(args, kind);
  if (!arguments.refused.IsEmpty()) {
    // Never an empty value in place of the one the caller gave.
    DT_SET_ERROR(DT_ERR_COM_METHOD_FAILED, {u"method", name}, {u"hr", (uint32_t)plat::AR_TYPEMISMATCH},
                 {u"desc", arguments.refused});
    return 1;
  }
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

// --- Type information ----------------------------------------------------------------------------

namespace {

// A failed type-information call, described by the thread's error info.
void RecordMethodFailure(const char16_t* method, int32_t hr) { RecordMethodFailure(method, hr, GetComErrorDescription()); }

// The referenced type info of implemented type index, into out.
bool ReferencedInterface(plat::AutoTypeInfo* classInfo, uint32_t index, const char16_t* refMethod,
                         const char16_t* infoMethod, ComTypeInfoPtr* out) {
  uint32_t refType = 0;
  int32_t hr = classInfo->GetRefTypeOfImplType(index, &refType);
  if (hr < 0) {
    RecordMethodFailure(refMethod, hr);
    return false;
  }
  plat::AutoTypeInfo* info = nullptr;
  hr = classInfo->GetRefTypeInfo(refType, &info);
  if (hr < 0 || !info) {
    RecordMethodFailure(infoMethod, hr < 0 ? hr : plat::AR_FAIL);
    return false;
  }
  out->Attach(info);
  return true;
}

// The leading decimal number of a text ("2" of "2abc"; 0 without digits).
uint16_t LeadingNumber(const std::u16string& text, size_t from) {
  uint32_t n = 0;
  for (size_t i = from; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n <= 0xFFFF; i++)
    n = n * 10 + uint32_t(text[i] - u'0');
  return uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

}  // namespace

bool GetDefaultInterfaces(plat::AutoTypeInfo* classInfo, ComTypeInfoPtr* defaultInterface,
                          ComTypeInfoPtr* eventsInterface) {
  defaultInterface->Release();
  eventsInterface->Release();
  plat::AutoTypeAttr* attr = nullptr;
  int32_t hr = classInfo->GetTypeAttr(&attr);
  if (hr < 0 || !attr) {
    RecordMethodFailure(u"rti->GetTypeAttr(&pTypeAttr)", hr < 0 ? hr : plat::AR_FAIL);
    return false;
  }
  int32_t iDefault = -1, iEvents = -1;
  for (uint32_t i = 0; i < attr->implTypeCount; i++) {
    int32_t flags = 0;
    if (classInfo->GetImplTypeFlags(i, &flags) < 0 || !(flags & plat::AIF_DEFAULT))
      continue;
    if (flags & plat::AIF_SOURCE) {
      if (iEvents < 0)
        iEvents = int32_t(i);
    } else if (iDefault < 0) {
      iDefault = int32_t(i);
    }
  }
  classInfo->ReleaseTypeAttr(attr);
  if (iDefault >= 0 &&
      !ReferencedInterface(classInfo, uint32_t(iDefault), u"rti->GetRefTypeOfImplType(iDefault, &hrt)",
                           u"rti->GetRefTypeInfo(hrt, &(ITypeInfo *)rtiDefault)", defaultInterface))
    return false;
  if (iEvents >= 0 &&
      !ReferencedInterface(classInfo, uint32_t(iEvents), u"rti->GetRefTypeOfImplType(iEvents, &hrt)",
                           u"rti->GetRefTypeInfo(hrt, &(ITypeInfo *)rtiEvent)", eventsInterface))
    return false;
  return true;
}

ComTypeInfoPtr GetClassTypeInfo(const plat::ClassId& classId) {
  ComTypeInfoPtr found;
  // The class's key names its library; a built-in class answers the same
  // texts from its registration.
  std::u16string classKey = u"CLSID\\" + plat::FormatClassId(classId);
  std::u16string libText, version;
  plat::reg::Key* key = nullptr;
  if (plat::reg::OpenKey(plat::reg::Root::ClassesRoot, classKey, false, &key) == 0) {
    plat::reg::CloseKey(key);
    plat::ReadClassesRootDefault(classKey + u"\\Typelib", &libText);
    plat::ReadClassesRootDefault(classKey + u"\\Version", &version);
  } else if (!plat::GetAutoClassTypeLib(classId, &libText, &version)) {
    return found;
  }
  if (libText.empty())
    return found;

  uint16_t major = 1, minor = 0;
  if (!version.empty()) {
    size_t dot = version.find(u'.');
    major = LeadingNumber(version, 0);
    minor = dot == std::u16string::npos ? 0 : LeadingNumber(version, dot + 1);
  }
  plat::ClassId libId;
  plat::AutoTypeLib* lib = nullptr;
  int32_t hr = plat::ParseClassId(libText.c_str(), &libId) ? plat::LoadRegTypeLib(libId, major, minor, 0x00, &lib)
                                                           : plat::AR_LIBNOTREGISTERED;
  if (hr < 0 || !lib) {
    RecordMethodFailure(u"LoadRegTypeLib(guid, iMajor, iMinor, 0x00, &(ITypeLib *)rtl)", hr < 0 ? hr : plat::AR_FAIL);
    return found;
  }
  plat::AutoTypeInfo* info = nullptr;
  hr = lib->GetTypeInfoOfGuid(classId, &info);
  lib->Release();
  if (hr < 0 || !info) {
    RecordMethodFailure(u"rtl->GetTypeInfoOfGuid(clsid, &(ITypeInfo *)rti)", hr < 0 ? hr : plat::AR_FAIL);
    return found;
  }
  found.Attach(info);
  return found;
}
