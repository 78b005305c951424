// Binding from type information: what a script object's type declares
// becomes properties, functions, constants, classes and named children of its
// engine object. Members marked for lazy loading are defined when a script
// first names them (ScriptResolve); the others when the object is bound.
// Objects of one interface share a prototype, made on first use and rooted
// until the engine shuts down. A prototype's members are defined when it is
// first reached: the first name looked up on it, or through it from one of
// its objects, and the first listing of its names define all of them, in the
// order and by the rules of defining them when it is made, so scripts see
// the same properties in the same order; a type no lookup reaches (an
// element no script names) costs no definitions.
#include <jsfriendapi.h>
#include <js/Conversions.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

using namespace script_objects;

namespace {

struct NoCase {
  bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
};
std::map<String, Ref<ScriptObject>, NoCase>& Prototypes() {
  static auto* map = new std::map<String, Ref<ScriptObject>, NoCase>();
  return *map;
}
// A constructor's class record: a copy of the object class under the type's
// name. The engine keeps pointers to both parts while it runs, so records are
// made once and kept, like the rest of the binding's process-wide state.
struct ClassRecord {
  std::string name;
  JSClass clasp;
};
std::vector<std::unique_ptr<ClassRecord>>& ClassRecords() {
  static auto* records = new std::vector<std::unique_ptr<ClassRecord>>();
  return *records;
}

String IdToString(JSContext* cx, JS::HandleId id) {
  JS::RootedValue v(cx);
  if (!JS_IdToValue(cx, id, &v)) return String();
  JSString* str = v.isString() ? v.toString() : JS::ToString(cx, v);
  if (!str) return String();
  JS::RootedString s(cx, str);
  std::u16string buffer(JS_GetStringLength(s), u'\0');
  if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(buffer.data(), buffer.size()), s)) return String();
  return String(buffer.data(), (int)buffer.size());
}

}  // namespace

namespace script_objects {

bool ScriptAddProperty(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::HandleValue v) {
  if (!v.isObject() || !JS_ObjectIsFunction(&v.toObject()) || !id.isString()) return true;
  ScriptObject* object = ToScriptObject(cx, obj);
  if (!object || !object->IsNativeBinding()) return true;
  String name = IdToString(cx, id);
  if (name.Length() > 2 && name.Left(2).EqualsNoCase(u"on")) static_cast<NativeObjectBinding*>(object)->KeepForHandlers();
  return true;
}

bool ScriptResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  *resolved = false;
  Status::ClearError();
  ScriptObject* object = ToScriptObject(cx, obj);
  if (!object || g_lazyOff || (object->GetBindFlags() & ScriptFlagShared)) return true;
  if (!id.isString() && !id.isInt()) return true;
  String name = IdToString(cx, id);
  if (object->IsResolved(name)) return true;
  object->SetResolved(name);
  if (name.EqualsNoCase(u"w4ScriptObject")) return true;
  Ref<ScriptObject> keep(object);
  Ref<TypeNamespace> ns = object->GetTypeNamespace();
  if (!ns) return true;
  if (Ref<IdentifierTI> member = ns->FindMember(name)) {
    if (member->IsLazyLoad()) {
      object->DefineMember(member.Get());
      if (!Status::IsOK()) {
        ReportStatusToScript(cx);
        return false;
      }
      *resolved = true;
    }
    return true;
  }
  if (object->GetCOMObject()) {
    // The cached method functions and the handlers of the type's events
    // ("on" + event name, onDispatchEvent among them) are plain properties;
    // every other name reaches the automation object through the accessors.
    if (HasComMethodPrefix(name)) return true;
    Ref<InterfaceTI> iface;
    if (name.Length() > 2 && name.Left(2).EqualsNoCase(u"on") && ns.CastTo(iface) && iface->FindEvent(name.Mid(2)))
      return true;
    // Names the prototype chain answers (the type's shared prototype) stay its own.
    JS::RootedObject proto(cx);
    bool inherited = false;
    if (!JS_GetPrototype(cx, obj, &proto)) return false;
    if (proto && !JS_HasPropertyById(cx, proto, id, &inherited)) return false;
    if (inherited) return true;
    JS::RootedValue undefined(cx);
    if (!DefineScriptProperty(cx, obj, name, 0, undefined, false, nullptr)) {
      ReportStatusToScript(cx);
      return false;
    }
    *resolved = true;
    return true;
  }
  if (Ref<NodeId> node = object->GetNode()) {
    String text = node->GetAttribute(name, String());
    if (!text.IsEmpty()) {
      JS::RootedValue v(cx, JS::StringValue(JS_NewUCStringCopyN(cx, text.GetWChars(), (size_t)text.Length())));
      if (!JS_DefinePropertyById(cx, obj, id, v, JSPROP_ENUMERATE)) return false;
      *resolved = true;
      return true;
    }
  }
  Ref<InterfaceTI> iface;
  ns.CastTo(iface);
  if (iface && iface->IsExtensible() && object->ResolveName(name)) {
    // A child bound now is a property of the object: tell the engine, which
    // otherwise goes on to the prototype chain as if there were none.
    bool defined = false;
    if (!JS_AlreadyHasOwnPropertyById(cx, obj, id, &defined)) return false;
    *resolved = defined;
    return true;
  }
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  return !JS_IsExceptionPending(cx);
}

bool ScriptPrototypeResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  *resolved = false;
  ScriptObject* object = ToScriptObject(cx, obj);
  if (!object || !(object->GetBindFlags() & ScriptFlagMembersPending)) return true;
  object->DefinePendingMembers();
  if (JS_IsExceptionPending(cx)) return false;
  return JS_AlreadyHasOwnPropertyById(cx, obj, id, resolved);
}

bool ScriptPrototypeEnumerate(JSContext* cx, JS::HandleObject obj, JS::MutableHandleIdVector, bool) {
  // The members, once defined, are own properties: the engine lists them
  // after this hook, in the order they were defined.
  if (ScriptObject* object = ToScriptObject(cx, obj)) object->DefinePendingMembers();
  return !JS_IsExceptionPending(cx);
}

bool DefineScriptProperty(JSContext* cx, JS::HandleObject target, const String& name, unsigned attrs,
                                 JS::HandleValue value, bool readOnly, PropertyTI* member) {
  std::u16string n = U16(name);
  JS::RootedString str(cx, JS_NewUCStringCopyN(cx, n.data(), n.size()));
  if (!str) return false;
  JS::RootedId id(cx);
  if (!JS_StringToId(cx, str, &id)) return false;
  JS::RootedValue existing(cx);
  g_lazyOff = true;
  bool present = false;
  JS_HasOwnPropertyById(cx, target, id, &present);
  if (present) JS_GetPropertyById(cx, target, id, &existing);
  g_lazyOff = false;
  if (present && !existing.isUndefined()) {
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP, {u"parent", HolderName(cx, target)}, {u"prop", name});
    return false;
  }
  bool ok;
  if (value.isUndefined()) {
    // The accessors keep their member's entry (see PropertyAccess) in
    // reserved slot 0; they are named after the member all the same.
    PropertyAccess* access = member ? PropertyAccessFor(member) : nullptr;
    JS::Value entry = access ? JS::PrivateValue(access) : JS::UndefinedValue();
    StringA name8 = name.ToUtf8();
    JSFunction* getterFunction = js::NewFunctionWithReserved(cx, ScriptGetProperty, 0, 0, name8.GetChars());
    if (!getterFunction) return false;
    // The same getter, which the engine's generated code may also call
    // through its typed entry point.
    if (const JSJitInfo* typed = TypedGetterInfo(access)) SET_JITINFO(getterFunction, typed);
    JS::RootedObject getter(cx, JS_GetFunctionObject(getterFunction));
    js::SetFunctionNativeReserved(getter, 0, entry);
    JS::RootedObject setter(cx);
    if (!readOnly) {
      setter = JS_GetFunctionObject(js::NewFunctionWithReserved(cx, ScriptSetProperty, 1, 0, name8.GetChars()));
      if (!setter) return false;
      js::SetFunctionNativeReserved(setter, 0, entry);
    }
    ok = JS_DefinePropertyById(cx, target, id, getter, setter, attrs | JSPROP_ENUMERATE);
  } else {
    ok = JS_DefinePropertyById(cx, target, id, value, attrs | JSPROP_ENUMERATE);
  }
  if (!ok) {
    JS_ClearPendingException(cx);
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP);
    return false;
  }
  return true;
}

JSObject* GetTypePrototype(JSContext* cx, JSObject* parent, InterfaceTI* iface) {
  String name = iface->GetFullName();
  auto& map = Prototypes();
  auto found = map.find(name);
  if (found != map.end()) return found->second->GetEngineObject();
  Ref<ScriptObject> prototype = DT_NEW ScriptObject();
  prototype->SetTypeNamespace(iface);
  map[name] = prototype;
  prototype->InitScript(nullptr, nullptr, String(), InitNewObject | InitShared);
  (void)cx;
  (void)parent;
  return prototype->GetEngineObject();
}

JSObject* InitTypeClass(JSContext* cx, JS::HandleObject parent, const String& name) {
  StringA className(name);
  auto record = std::make_unique<ClassRecord>();
  record->name = className.GetChars();
  record->clasp = kObjectClass;
  record->clasp.name = record->name.c_str();
  const JSClass* clasp = &record->clasp;
  ClassRecords().push_back(std::move(record));
  JS::RootedObject noProto(cx);
  JSObject* engineObject =
      JS_InitClass(cx, parent, noProto, clasp, ScriptConstruct, 0, nullptr, nullptr, nullptr, nullptr);
  if (!engineObject) {
    JS_ClearPendingException(cx);
    DT_FAIL(nullptr, DT_ERR_JS_OBJECT_INIT);
  }
  return engineObject;
}

}  // namespace script_objects

void ScriptObject::DefineMember(IdentifierTI* member) {
  JSContext* cx = Cx();
  JS::RootedObject target(cx, m_data->object ? m_data->object : m_data->parent);
  if (!target) return;
  String name = member->GetName();
  switch (member->GetKind()) {
    case IdentifierProperty: {
      auto* property = static_cast<PropertyTI*>(member);
      JS::RootedValue undefined(cx);
      bool readOnly = property->IsReadOnly();
      DefineScriptProperty(cx, target, name, 0, undefined, readOnly, property);
      break;
    }
    case IdentifierMethod: {
      auto* method = static_cast<MethodTI*>(member);
      std::u16string n = U16(name);
      if (!JS_DefineUCFunction(cx, target, n.data(), n.size(), ScriptCallMethod, (unsigned)method->GetArgCount(),
                               JSPROP_ENUMERATE)) {
        JS_ClearPendingException(cx);
        DT_SET_ERROR(DT_ERR_JS_OBJECT_FUNC);
      }
      break;
    }
    case IdentifierConstant: {
      JS::RootedValue value(cx);
      VarToVal(cx, static_cast<ConstantTI*>(member)->GetValue(), value.address());
      DefineScriptProperty(cx, target, name, JSPROP_READONLY | JSPROP_PERMANENT, value, true);
      break;
    }
    case IdentifierEnum: {
      auto* enumeration = static_cast<EnumTI*>(member);
      for (int32_t i = 0; i < enumeration->GetConstantCount(); ++i) {
        DefineMember(enumeration->GetConstant(i).Get());
        if (!Status::IsOK()) break;
      }
      break;
    }
    case IdentifierInterface: {
      auto* iface = static_cast<InterfaceTI*>(member);
      if (!iface->IsNewable()) break;
      Ref<ClassStub> stub = DT_NEW ClassStub();
      stub->SetTypeNamespace(iface);
      stub->InitScript(target, nullptr, name, InitClass);
      break;
    }
    case IdentifierNamespace: {
      Ref<NamespaceStub> stub = DT_NEW NamespaceStub();
      stub->SetTypeNamespace(static_cast<TypeNamespace*>(member));
      stub->InitScript(target, nullptr, name, InitNewObject | InitNamed);
      break;
    }
    case IdentifierInstance: {
      String targetType = static_cast<InstanceTI*>(member)->GetTarget();
      Ref<InterfaceTI> iface = FindInterfaceTI(m_node.Get(), targetType);
      if (!iface) {
        Ref<IdentifierTI> ns = FindTypeInfo(m_node.Get(), targetType, IdentifierNamespace, true);
        if (!ns) break;
        Ref<NamespaceStub> stub = DT_NEW NamespaceStub();
        stub->SetTypeNamespace(static_cast<TypeNamespace*>(ns.Get()));
        stub->InitScript(target, nullptr, name, InitNewObject | InitNamed);
        break;
      }
      Ref<Object> made = iface->CreateInstance(Var(), nullptr, nullptr);
      Ref<ScriptObject> object;
      if (made && made.CastTo(object)) object->InitScript(target, nullptr, name, InitNewObject | InitNamed);
      break;
    }
    default:
      break;
  }
}

void ScriptObject::DefineMembers(bool all) {
  Ref<TypeNamespace> ns = GetTypeNamespace();
  if (!ns) return;
  if (!all && !ns->HasInstanceOrNamespaceMembers()) return;
  int32_t count = ns->GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    Ref<IdentifierTI> member = ns->GetMember(i);
    if (!member) continue;
    int32_t kind = member->GetKind();
    bool container = kind == IdentifierNamespace || kind == IdentifierInstance;
    if (all ? container : (!container || member->IsLazyLoad())) continue;
    Status::Push();
    DefineMember(member.Get());
    Status::Pop();
  }
}

void ScriptObject::DefinePendingMembers() {
  if (!(m_flags & ScriptFlagMembersPending)) return;
  // Cleared first: defining a member looks its name up on this object,
  // which comes back through the resolve hook.
  m_flags &= ~ScriptFlagMembersPending;
  JSContext* cx = Cx();
  if (!cx || !m_data->object) return;
  JS::RootedObject self(cx, m_data->object);
  JSAutoRealm realm(cx, self);
  // Defined as when the prototype is made, whatever lookup reached it: with
  // resolution on, and leaving the caller's status as it was.
  const bool lazyOff = g_lazyOff;
  g_lazyOff = false;
  Status::Push();
  DefineMembers(true);
  Status::Pop();
  g_lazyOff = lazyOff;
}

void ScriptObjectsShutdown() {
  auto& map = Prototypes();
  for (auto& entry : map) entry.second->ReleaseScriptObject(false);
  map.clear();
}

