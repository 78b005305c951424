// Binding from type information: what a script object's type declares
// becomes properties, functions, constants, classes and named children of its
// engine object. Members marked for lazy loading are defined when a script
// first names them (ScriptResolve); the others when the object is bound.
// Objects of one interface share a prototype, made on first use and rooted
// until the engine shuts down. A prototype's member is defined when its name
// is first looked up on the prototype, or through it from one of its
// objects, by the rules of defining all of them when it is made; a listing
// of the prototype's names gives every member's name in the type's order,
// defined yet or not, so scripts see the same properties in the same order
// whichever they named first. A start defines only what its scripts name.
#include <jsfriendapi.h>
#include <js/Conversions.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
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

// The first entry of the id's name in the list, or -1.
int32_t FindMemberOfId(const PrototypeMembers& members, JS::HandleId id) {
  JSLinearString* name = JS::AtomToLinearString(id.toAtom());
  const size_t length = JS::GetLinearStringLength(name);
  if (!members.MayHave(length, length ? JS::GetLinearStringCharAt(name, 0) : u'\0',
                       length ? JS::GetLinearStringCharAt(name, length - 1) : u'\0'))
    return -1;
  char16_t units[64];
  if (length > sizeof(units) / sizeof(units[0])) {
    std::u16string copy(length, u'\0');
    JS::CopyLinearStringChars(copy.data(), name, length);
    return members.Find(copy);
  }
  JS::CopyLinearStringChars(units, name, length);
  return members.Find(std::u16string_view(units, length));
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
  if (!object || !(object->GetBindFlags() & ScriptFlagMembersPending) || !id.isString()) return true;
  PrototypeMembers* members = object->GetPrototypeMembers();
  // Every name a script looks up through the prototype comes here while a
  // member is pending, most of them names it has none of: found without a
  // copy of the name.
  const int32_t first = members ? FindMemberOfId(*members, id) : -1;
  if (first < 0 || !object->DefinePendingMember(first)) return true;
  if (JS_IsExceptionPending(cx)) return false;
  return JS_AlreadyHasOwnPropertyById(cx, obj, id, resolved);
}

bool ScriptPrototypeEnumerate(JSContext* cx, JS::HandleObject obj, JS::MutableHandleIdVector properties,
                              bool enumerableOnly) {
  // The engine lists the names given here first, then the own properties it
  // has not listed yet: those a script added, in the order they were added.
  ScriptObject* object = ToScriptObject(cx, obj);
  PrototypeMembers* members = object ? object->GetPrototypeMembers() : nullptr;
  if (!members) return true;
  for (size_t i = 0; i < members->entries.size(); ++i) {
    const PrototypeMembers::Entry& entry = members->entries[i];
    if (members->Find(entry.name) != (int32_t)i) continue;
    // A name stands where its first member stands, while any of its members
    // is pending or defined and not deleted since.
    bool pending = false, defined = false;
    for (int32_t at = (int32_t)i; at >= 0; at = members->entries[(size_t)at].next) {
      pending |= members->entries[(size_t)at].state == PrototypeMembers::kPending;
      defined |= members->entries[(size_t)at].state == PrototypeMembers::kDefined;
    }
    if (!pending && !defined) continue;
    JS::RootedString str(cx, JS_AtomizeUCStringN(cx, entry.name.data(), entry.name.size()));
    if (!str) return false;
    JS::RootedId id(cx, JS::PropertyKey::NonIntAtom(str));
    if (!pending) {
      // Defined: a script may have made it read-only or hidden since.
      JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
      if (!JS_GetOwnPropertyDescriptorById(cx, obj, id, &desc)) return false;
      if (desc.isNothing() || (enumerableOnly && !desc->enumerable())) continue;
    } else if (enumerableOnly && !entry.enumerable) {
      continue;
    }
    if (!properties.append(id)) return false;
  }
  return true;
}

bool ScriptPrototypeDelete(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::ObjectOpResult& result) {
  if (!ScriptDeleteProperty(cx, obj, id, result)) return false;
  if (!result.ok() || !id.isString()) return true;
  // The lookup before a delete defined the name's pending members: they are
  // gone now, and a listing no longer gives the name in their place.
  ScriptObject* object = ToScriptObject(cx, obj);
  PrototypeMembers* members = object ? object->GetPrototypeMembers() : nullptr;
  if (!members) return true;
  for (int32_t at = FindMemberOfId(*members, id); at >= 0; at = members->entries[(size_t)at].next) {
    PrototypeMembers::Entry& entry = members->entries[(size_t)at];
    if (entry.state == PrototypeMembers::kPending) --members->pending;
    entry.state = PrototypeMembers::kDeleted;
  }
  return true;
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

void ScriptObject::DefineMembers() {
  Ref<TypeNamespace> ns = GetTypeNamespace();
  if (!ns || !ns->HasInstanceOrNamespaceMembers()) return;
  int32_t count = ns->GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = ns->GetMemberKind(i);
    if (kind != IdentifierNamespace && kind != IdentifierInstance) continue;
    Ref<IdentifierTI> member = ns->GetMember(i);
    if (!member || member->IsLazyLoad()) continue;
    Status::Push();
    DefineMember(member.Get());
    Status::Pop();
  }
}

PrototypeMembers* ScriptObject::GetPrototypeMembers() {
  if (!(m_flags & ScriptFlagShared)) return nullptr;
  if (m_prototypeMembers) return m_prototypeMembers.get();
  m_prototypeMembers = std::make_unique<PrototypeMembers>();
  PrototypeMembers& members = *m_prototypeMembers;
  Ref<TypeNamespace> ns = GetTypeNamespace();
  int32_t count = ns ? ns->GetMemberCount() : 0;
  auto add = [&members](std::u16string name, int32_t member, int32_t constant, bool enumerable) {
    const int32_t at = (int32_t)members.entries.size();
    PrototypeMembers::Entry entry;
    entry.member = member;
    entry.constant = constant;
    entry.enumerable = enumerable;
    members.AddToFilter(name);
    auto placed = members.first.emplace(name, at);
    if (!placed.second) {
      int32_t last = placed.first->second;
      while (members.entries[(size_t)last].next >= 0) last = members.entries[(size_t)last].next;
      members.entries[(size_t)last].next = at;
    }
    entry.name = std::move(name);
    members.entries.push_back(std::move(entry));
  };
  // What DefineMember defines of each kind: a property, a method or a
  // constant its name; an enumeration its constants' names; a newable
  // interface its constructor (not enumerable); the rest nothing here.
  for (int32_t i = 0; i < count; ++i) {
    switch (ns->GetMemberKind(i)) {
      case IdentifierProperty:
      case IdentifierMethod:
      case IdentifierConstant:
        add(ns->GetMemberName(i), i, -1, true);
        break;
      case IdentifierEnum: {
        Ref<IdentifierTI> member = ns->GetMember(i);
        auto* enumeration = static_cast<EnumTI*>(member.Get());
        for (int32_t c = 0; enumeration && c < enumeration->GetConstantCount(); ++c) {
          Ref<ConstantTI> constant = enumeration->GetConstant(c);
          if (constant) add(U16(constant->GetName()), i, c, true);
        }
        break;
      }
      case IdentifierInterface: {
        Ref<IdentifierTI> member = ns->GetMember(i);
        if (member && static_cast<InterfaceTI*>(member.Get())->IsNewable()) add(ns->GetMemberName(i), i, -1, false);
        break;
      }
      default:
        break;
    }
  }
  members.pending = members.entries.size();
  if (!members.pending) m_flags &= ~ScriptFlagMembersPending;
  return m_prototypeMembers.get();
}

bool ScriptObject::DefinePendingMember(int32_t first) {
  PrototypeMembers* members = GetPrototypeMembers();
  if (!members || !members->pending || first < 0 || (size_t)first >= members->entries.size()) return false;
  JSContext* cx = Cx();
  if (!cx || !m_data->object) return false;
  JS::RootedObject self(cx, m_data->object);
  JSAutoRealm realm(cx, self);
  Ref<TypeNamespace> ns = GetTypeNamespace();
  // Defined as when the prototype defined all its members at once, whatever
  // lookup reached it: with resolution on, leaving the caller's status as
  // it was. Each entry is marked first: defining it looks its name up here
  // again, which must find nothing pending.
  const bool lazyOff = g_lazyOff;
  g_lazyOff = false;
  bool any = false;
  for (int32_t at = first; at >= 0; at = members->entries[(size_t)at].next) {
    PrototypeMembers::Entry& entry = members->entries[(size_t)at];
    if (entry.state != PrototypeMembers::kPending) continue;
    entry.state = PrototypeMembers::kDefined;
    --members->pending;
    any = true;
    Ref<IdentifierTI> member = ns ? ns->GetMember(entry.member) : Ref<IdentifierTI>();
    if (member && entry.constant >= 0) member = static_cast<EnumTI*>(member.Get())->GetConstant(entry.constant);
    if (!member) continue;
    Status::Push();
    DefineMember(member.Get());
    Status::Pop();
  }
  g_lazyOff = lazyOff;
  if (!members->pending) m_flags &= ~ScriptFlagMembersPending;
  return any;
}

void ScriptObjectsShutdown() {
  auto& map = Prototypes();
  for (auto& entry : map) entry.second->ReleaseScriptObject(false);
  map.clear();
}

