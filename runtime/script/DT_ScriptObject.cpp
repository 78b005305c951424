// Script objects, the script-object table, classes built from type
// information, native member dispatch and the event relay.
//
// Table invariants:
//  - slot 0 is taken when the table is made and never used, so no bound
//    object has index 0 and private value 0 means "no runtime object";
//  - a used slot is on the used chain (first..last), a freed slot on the free
//    chain (head = most recently freed), never both;
//  - an engine object's private value is its index * 2 from AllocTableSlot
//    until its finalisation frees the slot.
#include "script/DT_ScriptObject.h"

#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/GCAPI.h>
#include <js/TracingAPI.h>

#include <map>
#include <typeinfo>
#include <set>
#include <string>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "script/DT_ComEventSink.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptModule.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "platform/automation/AutoConnectionPointContainer.h"

struct ScriptObjectEngineData {
  JS::Heap<JSObject*> object;
  JS::Heap<JSObject*> parent;
  ScriptObject* owner = nullptr;
  int32_t index = 0;
};

static bool DefineScriptProperty(JSContext* cx, JS::HandleObject target, const String& name, unsigned attrs,
                                 JS::HandleValue value, bool readOnly, PropertyTI* member);

namespace {

struct Slot {
  int32_t next = -1;
  int32_t prev = -1;
  ScriptObject* object = nullptr;
};

struct Table {
  std::vector<Slot> slots;
  int32_t firstUsed = -1, lastUsed = -1, firstFree = -1, used = 0;
  Table() {
    slots.reserve(4);
    slots.push_back(Slot{});  // slot 0 is never used
  }
};

// The binding's process-wide state is never destroyed: the engine host can
// shut down from an exit handler, after function-local statics are gone.
Table& GetTable() {
  static Table* table = new Table();
  return *table;
}

// Every script object that holds an engine object or a parent engine object.
std::set<ScriptObjectEngineData*>& LiveData() {
  static auto* live = new std::set<ScriptObjectEngineData*>();
  return *live;
}

struct NoCase {
  bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
};
std::map<String, Ref<ScriptObject>, NoCase>& Prototypes() {
  static auto* map = new std::map<String, Ref<ScriptObject>, NoCase>();
  return *map;
}
// Constructor class records (copies of the object class under the type's name).
std::vector<std::pair<std::string*, JSClass*>>& ClassRecords() {
  static auto* records = new std::vector<std::pair<std::string*, JSClass*>>();
  return *records;
}

bool g_lazyOff = false;

// What a native property's getter and setter need on every call, made once
// per property member and shared by every accessor defined from it (the
// accessor functions keep the entry's index in their reserved slot 0). The
// member found by name is cached for the last type namespace seen, so the
// case-insensitive lookup runs only when an accessor meets objects of another
// type. The entry holds its namespace and member counted, so a cached pointer
// can never stand for a different, later object at the same address.
//
// A native getter or setter takes the pointer that the object's AsScriptType
// answers for the native's script type: a name comparison along the type's
// chain. That answer depends on the object's dynamic type alone, so it is kept
// per native as the dynamic type last seen (compared by the identity of its
// type record) and the pointer's offset from the object.
struct NativeSelf {
  const std::type_info* type = nullptr;
  ptrdiff_t offset = 0;
  bool matches = false;

  void* For(Object* object, const NativeMember* native) {
    const std::type_info* dynamic = &typeid(*object);
    if (dynamic != type) {
      Object* self = object->AsScriptType(native->GetTypeChars());
      type = dynamic;
      matches = self != nullptr;
      offset = self ? reinterpret_cast<char*>(self) - reinterpret_cast<char*>(object) : 0;
    }
    return matches ? reinterpret_cast<char*>(object) + offset : nullptr;
  }
};

struct PropertyAccess {
  Ref<PropertyTI> defined;  // the member the accessors were defined from
  String name;
  Ref<TypeNamespace> seen;  // the namespace of the last lookup
  Ref<PropertyTI> found;    // its member of that name, when it is a property
  bool looked = false;
  NativeSelf getSelf, putSelf;  // for found's getter and setter

  PropertyTI* Resolve(TypeNamespace* ns) {
    if (looked && ns == seen.Get()) return found.Get();
    seen = ns;
    found = nullptr;
    if (ns) ns->FindMember(name).CastTo(found);
    looked = true;
    getSelf = NativeSelf();
    putSelf = NativeSelf();
    return found.Get();
  }
  // PropertyTI::CallGetter and CallSetter of found, with the cached pointer.
  void Get(Object* object, Var& out) {
    const NativeMember* native = found ? found->GetGetter() : nullptr;
    if (!native || !object) return;
    if (void* self = getSelf.For(object, native)) native->AsGetter()(self, out);
  }
  void Put(Object* object, const Var& in) {
    const NativeMember* native = found ? found->GetSetter() : nullptr;
    if (!native || !object) return;
    if (void* self = putSelf.For(object, native)) native->AsSetter()(self, in);
  }
};
// Entries live until the engine is gone (accessor functions die with it).
std::vector<PropertyAccess*>& PropertyAccesses() {
  static auto* list = new std::vector<PropertyAccess*>();
  return *list;
}
std::map<PropertyTI*, int32_t>& PropertyAccessIndex() {
  static auto* map = new std::map<PropertyTI*, int32_t>();
  return *map;
}
// The entry index (1-based; 0 = none) for the member's accessors.
int32_t PropertyAccessFor(PropertyTI* member) {
  auto& index = PropertyAccessIndex();
  auto found = index.find(member);
  if (found != index.end()) return found->second;
  auto* access = new PropertyAccess();
  access->defined = member;
  access->name = member->GetName();
  PropertyAccesses().push_back(access);
  int32_t number = (int32_t)PropertyAccesses().size();
  index[member] = number;
  return number;
}
void ForgetPropertyAccesses() {
  for (PropertyAccess* access : PropertyAccesses()) delete access;
  PropertyAccesses().clear();
  PropertyAccessIndex().clear();
}
// The entry of the called accessor, or null for an accessor made without one.
PropertyAccess* CalledPropertyAccess(const JS::CallArgs& args) {
  const JS::Value& slot = js::GetFunctionNativeReserved(&args.callee(), 0);
  if (!slot.isInt32()) return nullptr;
  int32_t number = slot.toInt32();
  auto& list = PropertyAccesses();
  if (number <= 0 || (size_t)number > list.size()) return nullptr;
  return list[(size_t)number - 1];
}

bool ScriptResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool ScriptCallMethod(JSContext* cx, unsigned argc, JS::Value* vp);
void ScriptFinalize(JS::GCContext* gcx, JSObject* obj);
bool ScriptConstruct(JSContext* cx, unsigned argc, JS::Value* vp);

const JSClassOps kObjectOps = {nullptr, nullptr, nullptr, nullptr, ScriptResolve, nullptr, ScriptFinalize,
                               nullptr, nullptr, nullptr};
const JSClassOps kGlobalOps = {nullptr, nullptr, nullptr, nullptr, ScriptResolve, nullptr, ScriptFinalize,
                               nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass kObjectClass = {"w4ScriptObject", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                              &kObjectOps};
const JSClass kGlobalClass = {"w4ScriptObject", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                              &kGlobalOps};

bool IsOurClass(const JSClass* clasp) {
  if (!clasp) return false;
  return clasp->cOps == &kObjectOps || clasp->cOps == &kGlobalOps;
}

JSContext* Cx() {
  ScriptEngine* engine = GetScriptEngine();
  return engine ? engine->GetContext() : nullptr;
}

std::u16string U16(const String& s) { return std::u16string(s.GetWChars(), (size_t)s.Length()); }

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

String JsStringText(JSContext* cx, JSString* str) {
  if (!str) return String();
  JS::RootedString s(cx, str);
  std::u16string buffer(JS_GetStringLength(s), u'\0');
  if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(buffer.data(), buffer.size()), s)) return String();
  return String(buffer.data(), (int)buffer.size());
}

// The 170 error: "Morvane Runtime Error : {0} : {1}".
const JSErrorFormatString kRuntimeErrorFormat = {"MorvaneRuntimeError", "Morvane Runtime Error : {0} : {1}", 2,
                                                 JSEXN_ERR};
const JSErrorFormatString* RuntimeErrorCallback(void*, const unsigned number) {
  return number == (unsigned)kScriptRuntimeErrorNumber ? &kRuntimeErrorFormat : nullptr;
}

// --- Automation fallback -------------------------------------------------------------

// Engine functions that stand for members of an attached automation object
// are named, and cached on the engine object, with this prefix.
constexpr char16_t kComMethodPrefix[] = u"_IDispatch_meth_";
constexpr int kComMethodPrefixLength = 16;

bool HasComMethodPrefix(const String& name) {
  return name.Length() >= kComMethodPrefixLength &&
         std::u16string_view(name.GetWChars(), kComMethodPrefixLength) == kComMethodPrefix;
}

// The engine function standing for the automation method name, cached on
// target under the prefixed name.
bool ComMethodFunction(JSContext* cx, JS::HandleObject target, const String& name, JS::MutableHandleValue out) {
  std::u16string cached = std::u16string(kComMethodPrefix) + U16(name);
  if (!JS_GetUCProperty(cx, target, cached.data(), cached.size(), out)) return false;
  if (!out.isUndefined()) return true;
  JSFunction* fun = JS_DefineUCFunction(cx, target, cached.data(), cached.size(), ScriptCallMethod, 0, 0);
  if (!fun) return false;
  out.setObject(*JS_GetFunctionObject(fun));
  return true;
}

// --- Native member callbacks ------------------------------------------------------

// The call's arguments as an array of unnamed values, in order.
void ArgumentsToArray(JSContext* cx, const JS::CallArgs& args, Var& out) {
  out.Clear();
  out.Coerce(VarTypeArray);
  JS::RootedValue in(cx);
  for (unsigned i = 0; i < args.length(); ++i) {
    in = args[i];
    Var value;
    ValToVar(cx, in.address(), value);
    out.AsArray()->Append(String(), value);
  }
}

String CalleeName(JSContext* cx, const JS::CallArgs& args) {
  // Native functions carry the member's name as their own name.
  JSFunction* fun = JS_GetObjectFunction(&args.callee());
  return fun ? JsStringText(cx, JS_GetFunctionId(fun)) : String();
}

ScriptObject* ThisObject(JSContext* cx, const JS::CallArgs& args) {
  // A bare call ("ping()") passes no receiver: members of the global object
  // then act on the global.
  if (args.thisv().isNullOrUndefined()) return ToScriptObject(cx, JS::CurrentGlobalOrNull(cx));
  if (!args.thisv().isObject()) return nullptr;
  return ToScriptObject(cx, &args.thisv().toObject());
}

// The property member an accessor call reaches on object: looked up in the
// object's own interface for a script object, in the binding's type for a
// wrapped object (what DispatchObject::GetProperty and SetProperty look up).
// Answers the accessor's cache entry, or, for an accessor made without one,
// the member looked up by the function's name in slowHold.
PropertyAccess* AccessedProperty(JSContext* cx, const JS::CallArgs& args, ScriptObject* object, Object* target,
                                 Ref<PropertyTI>& slowHold) {
  TypeNamespace* ns = target == object ? static_cast<TypeNamespace*>(PeekInterfaceTI(object))
                                       : object->PeekTypeNamespace();
  if (PropertyAccess* access = CalledPropertyAccess(args)) {
    access->Resolve(ns);
    return access;
  }
  String name = CalleeName(cx, args);
  if (ns) ns->FindMember(name).CastTo(slowHold);
  return nullptr;
}

bool ScriptGetProperty(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  ScriptObject* object = ThisObject(cx, args);
  // No extra reference: the engine's own reference lasts while the engine
  // object, rooted as this call's receiver, is alive.
  if (!object) {
    args.rval().setUndefined();
    return true;
  }
  Object* target = ScriptCallTarget(object);
  Ref<PropertyTI> slowHold;
  // The result shares its slot with the callee: find the member first.
  PropertyAccess* access = AccessedProperty(cx, args, object, target, slowHold);
  String comName = !access && !slowHold && object->GetCOMObject() ? CalleeName(cx, args) : String();
  args.rval().setUndefined();
  Var value;
  if (access)
    access->Get(target, value);
  else if (slowHold)
    slowHold->CallGetter(target, value);
  else if (plat::AutoObject* dispatch = object->GetCOMObject()) {
    // A name the type does not know: a property of the automation object,
    // else one of its methods.
    ComPtr hold(dispatch);
    const String& name = comName;
    if (ComDispatchInvoke(dispatch, name, plat::AI_PROPERTYGET, Var(), value, false) != 0) {
      Status::ClearError();
      JS::RootedObject self(cx, &args.thisv().toObject());
      JS::RootedValue function(cx);
      if (!ComMethodFunction(cx, self, name, &function)) return false;
      args.rval().set(function);
      return true;
    }
  }
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  VarToVal(cx, value, args.rval().address());
  return true;
}

bool ScriptSetProperty(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  ScriptObject* object = ThisObject(cx, args);
  if (!object) return false;
  Var value;
  if (args.length() > 0) {
    JS::RootedValue in(cx, args[0]);
    ValToVar(cx, in.address(), value);
  }
  Object* target = ScriptCallTarget(object);
  Ref<PropertyTI> slowHold;
  if (PropertyAccess* access = AccessedProperty(cx, args, object, target, slowHold))
    access->Put(target, value);
  else if (slowHold)
    slowHold->CallSetter(target, value);
  else if (plat::AutoObject* dispatch = object->GetCOMObject()) {
    ComPtr hold(dispatch);
    Var arguments, ignored;
    arguments.Coerce(VarTypeArray);
    arguments.AsArray()->Append(String(), value);
    ComDispatchInvoke(dispatch, CalleeName(cx, args), plat::AI_PROPERTYPUT, arguments, ignored, true);
  }
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  args.rval().setUndefined();
  return true;
}

// The method named on object's interface.
Ref<MethodTI> FindScriptMethod(ScriptObject* object, const String& name) {
  Ref<TypeNamespace> ns = object->GetTypeNamespace();
  Ref<InterfaceTI> iface;
  ns.CastTo(iface);
  return iface ? iface->FindMethod(name) : Ref<MethodTI>();
}

// The object of the global object's "global" instance: the one whose members
// scripts call as plain functions (shutdown(0), msgBox(...)).
ScriptObject* GlobalInstance(JSContext* cx) {
  JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
  JS::RootedValue value(cx);
  if (!global || !JS_GetProperty(cx, global, "global", &value) || !value.isObject()) return nullptr;
  return ToScriptObject(cx, &value.toObject());
}

bool ScriptCallMethod(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  ScriptObject* object = ThisObject(cx, args);
  if (!object) return false;
  String name = CalleeName(cx, args);
  if (object->GetCOMObject() && HasComMethodPrefix(name)) {
    ComPtr dispatch(object->GetCOMObject());
    String member = name.Mid(kComMethodPrefixLength);
    Var arguments, result;
    ArgumentsToArray(cx, args, arguments);
    int32_t outcome = ComDispatchInvoke(dispatch.Get(), member, plat::AI_METHOD, arguments, result, false);
    // A parameterised property is reached with the method syntax.
    if (outcome == 2) outcome = ComDispatchInvoke(dispatch.Get(), member, plat::AI_PROPERTYGET, arguments, result, true);
    if (outcome != 0 || !Status::IsOK()) {
      ReportStatusToScript(cx);
      return false;
    }
    VarToVal(cx, result, args.rval().address());
    if (ScriptEngine* engine = GetScriptEngine()) engine->MaybeCollectGarbage(false);
    return true;
  }
  Ref<MethodTI> method = FindScriptMethod(object, name);
  // A plain call of a member of the global instance reaches the root object
  // (the scripts' global object) through its prototype chain: run it on the
  // instance it belongs to.
  if (!method && object->GetEngineObject() == JS::CurrentGlobalOrNull(cx)) {
    if (ScriptObject* instance = GlobalInstance(cx)) {
      object = instance;
      method = FindScriptMethod(object, name);
    }
  }
  Ref<ScriptObject> keep(object);
  if (!method) return false;
  std::vector<Var> values(args.length());
  JS::RootedValue in(cx);
  for (unsigned i = 0; i < args.length(); ++i) {
    in = args[i];
    ValToVar(cx, in.address(), values[i]);
  }
  Var named, further, result;
  method->Invoke((int32_t)args.length(), values.data(), named, further);
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  method->CallNative(ScriptCallTarget(object), named, further, result);
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  VarToVal(cx, result, args.rval().address());
  if (ScriptEngine* engine = GetScriptEngine()) engine->MaybeCollectGarbage(false);
  return true;
}

bool ScriptConstruct(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  if (!args.isConstructing()) {
    JS_ReportErrorASCII(cx, "a constructor needs the new operator");
    return false;
  }
  // The stub is the runtime object behind the constructor's prototype.
  JS::RootedObject callee(cx, &args.callee());
  JS::RootedValue protoValue(cx);
  if (!JS_GetProperty(cx, callee, "prototype", &protoValue) || !protoValue.isObject()) return false;
  ScriptObject* stub = ToScriptObject(cx, &protoValue.toObject());
  if (!stub) return false;
  Ref<TypeNamespace> ns = stub->GetTypeNamespace();
  if (!ns) return false;
  String type = ns->GetFullName();
  if (type.IsEmpty()) return false;
  Var arguments;
  ArgumentsToArray(cx, args, arguments);
  Ref<Object> made = CreateInstanceByType(stub->GetNode().Get(), type, arguments, nullptr);
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  Ref<ScriptObject> object;
  if (made && !made.CastTo(object)) object = NativeObjectBinding::For(made.Get());
  const JSClass* clasp = JS::GetClass(&protoValue.toObject());
  JS::RootedObject self(cx, JS_NewObjectForConstructor(cx, clasp, args));
  if (!self) return false;
  if (object) object->InitScript(nullptr, self, String(), InitNewObject);
  args.rval().setObject(*self);
  return true;
}

// --- Resolution and finalisation ---------------------------------------------------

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
    // A child bound by the name is defined on this object: the lookup that
    // asked must see it now, not only the next one.
    bool defined = false;
    if (!JS_HasOwnPropertyById(cx, obj, id, &defined)) return false;
    *resolved = defined;
    return true;
  }
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  return !JS_IsExceptionPending(cx);
}

void ScriptFinalize(JS::GCContext*, JSObject* obj) {
  JS::Value value = JS::GetReservedSlot(obj, 0);
  if (!value.isInt32() || value.toInt32() == 0) return;
  int32_t index = value.toInt32() / 2;
  Table& table = GetTable();
  if (index <= 0 || (size_t)index >= table.slots.size()) return;
  ScriptObject* object = table.slots[(size_t)index].object;
  if (!object || object->GetTableIndex() != index) return;
  object->OnFinalize();
}

}  // namespace

// --- Table ---------------------------------------------------------------------------

int32_t ScriptObjectTableUsedCount() { return GetTable().used; }
int32_t ScriptObjectTableSize() { return (int32_t)GetTable().slots.size(); }

ScriptObject* FindScriptObject(JSContext*, JSObject* obj) {
  if (!obj || !IsOurClass(JS::GetClass(obj))) return nullptr;
  JS::Value value = JS::GetReservedSlot(obj, 0);
  if (!value.isInt32() || value.toInt32() == 0) return nullptr;
  int32_t index = value.toInt32() / 2;
  Table& table = GetTable();
  if (index <= 0 || (size_t)index >= table.slots.size()) return nullptr;
  ScriptObject* object = table.slots[(size_t)index].object;
  // A pointer comparison needs no read barrier.
  if (!object || object->EngineData()->object.unbarrieredGet() != obj) return nullptr;
  return object;
}

ScriptObject* ToScriptObject(JSContext* cx, JSObject* obj) {
  ScriptObject* object = FindScriptObject(cx, obj);
  return (object && object->IsScriptObjectType()) ? object : nullptr;
}

void ScriptObjectsTraceRoots(JSTracer* trc) {
  for (ScriptObjectEngineData* data : LiveData()) {
    if (data->owner && (data->owner->GetBindFlags() & ScriptFlagRooted) && data->object)
      JS::TraceEdge(trc, &data->object, "script object root");
  }
}

void ScriptObjectsUpdateWeak(JSTracer* trc) {
  for (ScriptObjectEngineData* data : LiveData()) {
    if (data->object && !(data->owner && (data->owner->GetBindFlags() & ScriptFlagRooted)))
      JS_UpdateWeakPointerAfterGC(trc, &data->object);
    if (data->parent) JS_UpdateWeakPointerAfterGC(trc, &data->parent);
  }
}

void ScriptObjectsShutdown() {
  auto& map = Prototypes();
  for (auto& entry : map) entry.second->ReleaseScriptObject(false);
  map.clear();
}

void ScriptObjectsEngineGone() {
  // Whatever the engine did not finalise loses its engine objects now; the
  // table starts empty with the next engine.
  for (ScriptObjectEngineData* data : LiveData()) {
    data->object.unbarrieredSet(nullptr);
    data->parent.unbarrieredSet(nullptr);
    data->index = 0;
  }
  LiveData().clear();
  GetTable() = Table();
  ForgetPropertyAccesses();
}

void ReportStatusToScript(JSContext* cx) {
  String text = Status::GetErrorText();
  String id = Status::GetErrorId();
  if (ScriptEngine* engine = GetScriptEngine()) {
    Ref<ScriptErrorRecord> record = engine->GetErrorRecord();
    record->description = Status::GetErrorMessage();
    record->shortDescription = text;
    record->name = id;
    record->number = Status::GetErrorValue();
  }
  Status::ClearError(true);
  StringA id8 = String(id).ToUtf8();
  StringA text8 = String(text).ToUtf8();
  JS_ReportErrorNumberUTF8(cx, RuntimeErrorCallback, nullptr, (unsigned)kScriptRuntimeErrorNumber,
                           id8.GetChars(), text8.GetChars());
}

// --- ScriptNodeObject ---------------------------------------------------------------

ScriptNodeObject::ScriptNodeObject() = default;

ScriptNodeObject::~ScriptNodeObject() {
  if (m_node) UnregisterNodeObject(m_node.Get());
}

void ScriptNodeObject::SetNode(NodeId* node) {
  m_node = node;
  if (node) RegisterNodeObject(node, this);
}

void ScriptNodeObject::SetName(const String& name) {
  if (name.NotEqualsNoCase(m_name)) {
    if (!OnNameChange(m_name, name)) return;
  }
  m_name = name;
}

// --- ScriptObject -------------------------------------------------------------------

ScriptObject::ScriptObject() {
  m_data = new ScriptObjectEngineData();
  m_data->owner = this;
}

ScriptObject::~ScriptObject() {
  // The automation object may live on: it must not reach this object again.
  DetachCOMObject();
  if (m_data->object) ReleaseScriptObject(false);
  if (m_data->index) FreeTableSlot();
  LiveData().erase(m_data);
  if (m_relay) {
    m_relay->Detach();
    m_relay->DetachAll();
  }
  m_relay.Release();
  m_modules.clear();
  delete m_data;
}

JSObject* ScriptObject::GetEngineObject() const { return m_data->object; }
JSObject* ScriptObject::GetParentEngineObject() const { return m_data->parent; }
int32_t ScriptObject::GetTableIndex() const { return m_data->index; }
bool ScriptObject::IsResolved(const String& name) {
  return m_resolved.count(std::u16string(name.GetWChars(), (size_t)name.Length())) != 0;
}
void ScriptObject::SetResolved(const String& name) {
  m_resolved.insert(std::u16string(name.GetWChars(), (size_t)name.Length()));
}

void ScriptObject::SetTypeNamespace(TypeNamespace* ns) { m_override = ns; }

Ref<TypeNamespace> ScriptObject::GetTypeNamespace() { return Ref<TypeNamespace>(PeekTypeNamespace()); }

TypeNamespace* ScriptObject::PeekTypeNamespace() {
  if (m_override) return m_override.Get();
  return PeekInterfaceTI(this);
}

namespace {
constexpr uint8_t kKindKnown = 0x1, kKindScriptObject = 0x2, kKindNativeBinding = 0x4;
}

bool ScriptObject::IsScriptObjectType() {
  if (!(m_kindBits & kKindKnown)) {
    m_kindBits = kKindKnown | (IsScriptType(u"sys-ScriptObject") ? kKindScriptObject : 0) |
                 (IsKindOf(u"NativeObjectBinding") ? kKindNativeBinding : 0);
  }
  return (m_kindBits & kKindScriptObject) != 0;
}

bool ScriptObject::IsNativeBinding() {
  IsScriptObjectType();
  return (m_kindBits & kKindNativeBinding) != 0;
}

Module* ScriptObject::GetModule(int32_t index) const {
  return (index >= 0 && index < (int32_t)m_modules.size()) ? m_modules[(size_t)index].Get() : nullptr;
}

void ScriptObject::AddModule(Module* module) { m_modules.push_back(Ref<Module>(module)); }

bool ScriptObject::ResolveName(const String& name) {
  if (!m_node) return true;
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->GetAttribute(u"Name", String()).EqualsNoCase(name)) continue;
    Ref<Object> found = FindNodeObject(child.Get());
    Ref<ScriptObject> object;
    if (found && found.CastTo(object)) return true;
    Ref<Object> made = CreateInstanceFromNode(child.Get(), Var(), true);
    if (!made || !made.CastTo(object) || !Status::IsOK()) return false;
    JSObject* parent = GetEngineObject() ? GetEngineObject() : GetParentEngineObject();
    object->InitScript(parent, nullptr, child->GetAttribute(u"Name", String()),
                       InitRunModules | InitNewObject | InitNamed);
    return Status::IsOK();
  }
  return true;
}

namespace {

// The connection point of the automation object for the event interface
// text, with one reference; null when the object raises no such events.
plat::AutoConnectionPoint* FindEventPoint(plat::AutoObject* dispatch, const String& eventInterface,
                                          plat::ClassId* iid) {
  std::u16string text(eventInterface.GetWChars(), (size_t)eventInterface.Length());
  if (!plat::ParseClassId(text.c_str(), iid)) return nullptr;
  plat::AutoConnectionPointContainer* container = dispatch->GetConnectionPointContainer();
  plat::AutoConnectionPoint* point = nullptr;
  if (!container || container->FindConnectionPoint(*iid, &point) != plat::AR_OK) return nullptr;
  return point;
}

}  // namespace

void ScriptObject::AttachCOMObject(plat::AutoObject* dispatch, const String& eventInterface) {
  // A previous object's events stop before its place is taken (the new
  // object is held meanwhile: the old one may hold its only reference).
  ComPtr keep(dispatch);
  if (m_com.Exists() && m_com.Get() != dispatch) DetachCOMObject();
  if (m_comSink.Exists()) DetachCOMEvents();
  m_com.Assign(dispatch);
  m_comEvents = eventInterface.IsEmpty() ? String(u"{00020400-0000-0000-C000-000000000046}") : eventInterface;
  m_comCookie = 0;
  if (!dispatch) return;
  plat::ClassId iid;
  plat::AutoConnectionPoint* point = FindEventPoint(dispatch, m_comEvents, &iid);
  if (!point) return;
  // The sink's first reference is this object's; the point takes its own.
  ComEventSink* sink = new ComEventSink(iid, this);
  m_comSink.Attach(sink);
  uint32_t cookie = 0;
  if (point->Advise(sink, &cookie) == plat::AR_OK) {
    m_comCookie = cookie;
  } else {
    sink->ClearOwner();
    m_comSink.Release();
  }
  point->Release();
}

void ScriptObject::DetachCOMEvents() {
  if (m_comSink.Exists()) m_comSink->ClearOwner();
  if (m_com.Exists() && m_comCookie != 0 && !m_comEvents.IsEmpty()) {
    plat::ClassId iid;
    if (plat::AutoConnectionPoint* point = FindEventPoint(m_com.Get(), m_comEvents, &iid)) {
      point->Unadvise(m_comCookie);
      point->Release();
    }
  }
  m_comCookie = 0;
  m_comSink.Release();
}

void ScriptObject::DetachCOMObject() {
  if (!m_com.Exists()) return;
  DetachCOMEvents();
  m_comEvents = String();
  m_com.Release();
}

void ScriptObject::DispatchCall(const Var& named, const Var& further, Var& result) {
  if (!m_com.Exists()) return;
  ComPtr dispatch(m_com);
  ComDispatchInvoke(dispatch.Get(), named.GetElementString(u"methodName", u""), plat::AI_METHOD, further, result,
                    true);
}

static void SetPrivate(JSObject* obj, int32_t value) { JS::SetReservedSlot(obj, 0, JS::Int32Value(value)); }

static void AllocTableSlot(ScriptObject* object, ScriptObjectEngineData* data) {
  Table& table = GetTable();
  int32_t index;
  if (table.firstFree >= 0) {
    index = table.firstFree;
    table.firstFree = table.slots[(size_t)index].next;
  } else {
    DT_ASSERT_MSG(table.slots.size() < (size_t(1) << 31) - 1, "Too many script objects allocated");
    index = (int32_t)table.slots.size();
    if (table.slots.size() == table.slots.capacity()) table.slots.reserve(table.slots.capacity() * 2);
    table.slots.push_back(Slot{});
  }
  Slot& slot = table.slots[(size_t)index];
  slot.next = slot.prev = -1;
  if (table.lastUsed >= 0) {
    table.slots[(size_t)table.lastUsed].next = index;
    slot.prev = table.lastUsed;
  }
  table.lastUsed = index;
  if (table.firstUsed < 0) table.firstUsed = index;
  ++table.used;
  slot.object = object;
  data->index = index;
  SetPrivate(data->object, index * 2);
}

void ScriptObject::FreeTableSlot() {
  Table& table = GetTable();
  int32_t index = m_data->index;
  if (index <= 0) return;
  if (JSObject* obj = m_data->object.unbarrieredGet()) SetPrivate(obj, 0);
  Slot& slot = table.slots[(size_t)index];
  if (slot.next >= 0) table.slots[(size_t)slot.next].prev = slot.prev;
  if (slot.prev >= 0) table.slots[(size_t)slot.prev].next = slot.next;
  if (table.firstUsed == index) table.firstUsed = slot.next;
  if (table.lastUsed == index) table.lastUsed = slot.prev;
  slot.object = nullptr;
  slot.prev = -1;
  slot.next = table.firstFree;
  table.firstFree = index;
  --table.used;
  m_data->index = 0;
}

void ScriptObject::OnFinalize() {
  BeforeFinalize();
  FreeTableSlot();
  m_data->object.unbarrieredSet(nullptr);
  m_data->parent.unbarrieredSet(nullptr);
  LiveData().erase(m_data);
  m_resolved.clear();
  m_modules.clear();
  if (m_relay) {
    m_relay->Detach();
    m_relay->DetachAll();
    m_relay.Release();
  }
  m_flags &= ~(uint32_t)ScriptFlagBound;
  Release();
}

void ScriptObject::ReleaseScriptObject(bool collect) {
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = Cx();
  if (!engine || !cx) return;
  if ((m_flags & ScriptFlagNamed) && !engine->IsShuttingDown()) {
    if (m_data->parent && !engine->IsCollecting()) {
      JS::RootedObject parent(cx, m_data->parent);
      JSAutoRealm ar(cx, parent);
      std::u16string name = U16(m_scriptName);
      JS::ObjectOpResult result;
      JS_DeleteUCProperty(cx, parent, name.data(), name.size(), result);
    }
    m_data->parent = nullptr;
    m_flags &= ~(uint32_t)ScriptFlagNamed;
  }
  m_flags &= ~(uint32_t)ScriptFlagRooted;
  if (collect && !engine->IsShuttingDown()) engine->MaybeCollectGarbage(true);
}

bool ScriptObject::DefineName() {
  JSContext* cx = Cx();
  JS::RootedObject parent(cx, m_data->parent);
  JS::RootedObject self(cx, m_data->object);
  if (!parent || !self) return false;
  if (m_scriptName.IsEmpty()) {
    for (int i = 1;; ++i) {
      String candidate;
      candidate.Format(u"__unnamed%d", i);
      std::u16string name = U16(candidate);
      JS::RootedValue v(cx);
      g_lazyOff = true;
      bool ok = JS_GetUCProperty(cx, parent, name.data(), name.size(), &v);
      g_lazyOff = false;
      if (ok && v.isUndefined()) {
        m_scriptName = candidate;
        break;
      }
    }
  }
  std::u16string name = U16(m_scriptName);
  JS::RootedValue existing(cx);
  g_lazyOff = true;
  bool found = JS_GetUCProperty(cx, parent, name.data(), name.size(), &existing);
  g_lazyOff = false;
  if (found && !existing.isUndefined()) {
    ScriptObject* holder = ToScriptObject(cx, parent);
    String parentName = holder ? (holder->GetName().IsEmpty() ? String(u"(") + holder->GetClassName() + u")"
                                                               : holder->GetName())
                               : String(u"(unknown)");
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP, {u"parent", parentName}, {u"prop", m_scriptName});
    m_data->object = nullptr;
    return false;
  }
  JS::RootedValue value(cx, JS::ObjectValue(*self));
  if (!JS_DefineUCProperty(cx, parent, name.data(), name.size(), value, JSPROP_READONLY | JSPROP_ENUMERATE)) {
    JS_ClearPendingException(cx);
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP);
    m_data->object = nullptr;
    return false;
  }
  m_flags |= ScriptFlagNamed;
  return true;
}

// Defines a property on the target: with an undefined value, a native
// property whose getter and setter reach the runtime object.
static bool DefineScriptProperty(JSContext* cx, JS::HandleObject target, const String& name, unsigned attrs,
                                 JS::HandleValue value, bool readOnly, PropertyTI* member = nullptr) {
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
    ScriptObject* holder = ToScriptObject(cx, target);
    String parentName = holder ? (holder->GetName().IsEmpty() ? String(u"(") + holder->GetClassName() + u")"
                                                               : holder->GetName())
                               : String(u"(unknown)");
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP, {u"parent", parentName}, {u"prop", name});
    return false;
  }
  bool ok;
  if (value.isUndefined()) {
    // The accessors keep their member's entry (see PropertyAccess) in
    // reserved slot 0; they are named after the member all the same.
    JS::Value entry = JS::Int32Value(member ? PropertyAccessFor(member) : 0);
    StringA name8 = name.ToUtf8();
    JS::RootedObject getter(cx, JS_GetFunctionObject(js::NewFunctionWithReserved(cx, ScriptGetProperty, 0, 0, name8.GetChars())));
    if (!getter) return false;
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

static JSObject* GetTypePrototype(JSContext* cx, JSObject* parent, InterfaceTI* iface) {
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

bool ScriptObject::InitScript(JSObject* parentArg, JSObject* engineObjectArg, const String& name, uint32_t options) {
  Status::ClearError();
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = Cx();
  if (!engine || !cx) DT_FAIL(false, DT_ERR_JS_OBJECT_INIT);
  JS::RootedObject parent(cx, parentArg);
  JS::RootedObject engineObject(cx, engineObjectArg);
  if (m_flags & ScriptFlagBound) {
    if (parent && m_data->object && (options & InitNamed) && !(m_flags & ScriptFlagNamed)) {
      m_data->parent = parent;
      m_scriptName = name;
      LiveData().insert(m_data);
      return DefineName();
    }
    return true;
  }
  JS::RootedObject realmObject(cx, parent ? parent.get() : engine->GetGlobal());
  if (!realmObject && engineObject) realmObject = engineObject;
  mozilla::Maybe<JSAutoRealm> ar;
  if (realmObject) ar.emplace(cx, realmObject);

  m_data->object = engineObject;
  m_data->parent = parent;
  m_scriptName = name;
  LiveData().insert(m_data);
  if (options & InitNewObject) {
    if (!engineObject && (options & InitGlobal)) {
      // The global comes first: the prototype is made inside its realm.
      JS::RealmOptions realmOptions;
      engineObject = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realmOptions);
      if (!engineObject) DT_FAIL(false, DT_ERR_JS_OBJECT_INIT);
      ar.reset();
      ar.emplace(cx, engineObject);
      m_data->object = engineObject;
    }
    JS::RootedObject proto(cx);
    if (!(options & InitShared)) {
      Ref<TypeNamespace> ns = GetTypeNamespace();
      Ref<InterfaceTI> iface;
      if (ns && ns.CastTo(iface)) proto = GetTypePrototype(cx, parent, iface.Get());
    }
    if (engineObject) {
      if (!JS_SetPrototype(cx, engineObject, proto)) JS_ClearPendingException(cx);
    } else {
      engineObject = JS_NewObjectWithGivenProto(cx, &kObjectClass, proto);
      if (!engineObject) DT_FAIL(false, DT_ERR_JS_OBJECT_INIT);
      m_data->object = engineObject;
    }
  } else if (options & InitClass) {
    StringA className(m_scriptName);
    auto* nameCopy = new std::string(className.GetChars());
    auto* clasp = new JSClass(kObjectClass);
    clasp->name = nameCopy->c_str();
    ClassRecords().emplace_back(nameCopy, clasp);
    JS::RootedObject noProto(cx);
    engineObject = JS_InitClass(cx, parent, noProto, clasp, ScriptConstruct, 0, nullptr, nullptr, nullptr, nullptr);
    if (!engineObject) {
      JS_ClearPendingException(cx);
      DT_FAIL(false, DT_ERR_JS_OBJECT_INIT);
    }
    m_data->object = engineObject;
  }
  if (options & (InitGlobal | InitShared)) m_flags |= ScriptFlagRooted;
  if (options & InitGlobal) {
    if (!engine->InitGlobalObject(this)) return false;
    m_flags |= ScriptFlagGlobal;
  }
  if ((options & InitNamed) && m_data->object) DefineName();
  if (m_data->object) {
    AllocTableSlot(this, m_data);
    AddRef();
  }
  DefineMembers((options & InitShared) != 0);
  if (IsKindOf(u"Module")) {
    static_cast<Module*>(this)->Compile();
    if (!Status::IsOK()) return false;
  }
  if (!(options & InitShared)) {
    m_relay = DT_NEW MessageRelay(this);
    AddListener(m_relay.Get(), String(), false);
    if (!BindNodeModules()) return false;
  }
  AfterInitScript();
  if (options & InitShared) m_flags |= ScriptFlagShared;
  m_flags |= ScriptFlagBound;
  bool result = true;
  if (options & InitRunModules) result = RunModules();
  if (!(options & InitShared)) CreateAutoChildren();
  return result;
}

void ScriptObject::WaitUntil(const String& events, Var& result) {
  result.Clear();
  // "onA | b": each part trimmed of blanks, without its "on".
  std::vector<String> names;
  const char16_t* text = events.GetWChars();
  int length = events.Length();
  for (int start = 0; start <= length;) {
    int end = start;
    while (end < length && text[end] != u'|') ++end;
    int from = start, to = end;
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    if (to - from >= 2 && text[from] == u'o' && text[from + 1] == u'n') from += 2;
    names.push_back(String(text + from, to - from));
    start = end + 1;
  }
  Ref<ScriptObject> keep(this);
  EventWaiter* waiter = AddEventWaiter(this, names.data(), names.size());
  if (!waiter) return;
  String name;
  Var data;
  bool received = false;
  // Handlers and other scripts run re-entrantly in the nested steps.
  for (;;) {
    bool goesOn = RunScriptWaitStep();
    if (TakeEventWaiterResult(waiter, name, data)) {
      received = true;
      break;
    }
    if (!goesOn || !Status::IsOK()) break;
  }
  RemoveEventWaiter(waiter);
  if (!received) return;
  result.Coerce(VarTypeJSObj);
  Ref<VarArray> response = result.AsArray();
  response->Append(u"event").SetStringW(String(u"on") + name);
  response->Append(u"data", data);
}

bool ScriptObject::BindNodeModules() {
  if (!m_node) return true;
  // Modules run against this object's engine object, or, when it has none,
  // against the engine object that holds it.
  JSObject* scope = m_data->object ? m_data->object.get() : m_data->parent.get();
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->GetType().EqualsNoCase(u"app-ScriptModule")) continue;
    Ref<Object> made = CreateInstanceFromNode(child.Get(), Var(), true);
    Ref<Module> module;
    if (!made || !made.CastTo(module)) DT_FAIL(false, DT_ERR_JS_MOD);
    module->AttachToEngine(GetScriptEngine());
    module->SetOwner(this);
    String prefix = child->GetAttribute(u"Prefix", String());
    // A prefixed module has handlers of its own and hears this object's
    // events itself; an unprefixed one defines its handlers on this object,
    // whose relay calls them.
    if (!prefix.IsEmpty()) AddListener(module.Get(), String(), false);
    AddModule(module.Get());
    (void)module->InitScript(scope, nullptr, prefix, prefix.IsEmpty() ? 0 : (InitNewObject | InitNamed));
    if (!Status::IsOK()) return false;
  }
  return true;
}

bool ScriptObject::RunModules() {
  for (size_t i = 0; i < m_modules.size(); ++i) {
    Ref<Module> module = m_modules[i];
    if (!module->Run()) return false;
    if (!module->RunModules()) return false;
  }
  return true;
}

void ScriptObject::CreateAutoChildren() {
  if (!m_node) return;
  JSObject* parent = m_data->object ? m_data->object.get() : m_data->parent.get();
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    String flag = child->GetAttribute(u"AutoCreate", String());
    char16_t c = flag.IsEmpty() ? 0 : flag.GetWChars()[0];
    if (!(c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y')) continue;
    Ref<Object> made = CreateInstanceFromNode(child.Get(), Var(), true);
    Ref<ScriptObject> object;
    if (!made || !made.CastTo(object)) continue;
    object->InitScript(parent, nullptr, child->GetAttribute(u"Name", String()),
                       InitRunModules | InitNewObject | InitNamed);
  }
}

void ScriptObject::DispatchScriptEvent(const EventRecord& record, InterfaceTI* ifaceArg) {
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = Cx();
  if (!engine || !cx || engine->IsShuttingDown()) return;
  JS::RootedObject target(cx, m_data->object ? m_data->object : m_data->parent);
  if (!target) return;
  Ref<ScriptObject> keep(this);
  JSAutoRealm ar(cx, target);
  String handler = String(u"on") + record.GetName();
  std::u16string h = U16(handler);
  JS::RootedValue fval(cx);
  if (!JS_GetUCProperty(cx, target, h.data(), h.size(), &fval)) {
    engine->ReportPendingException(true);
    return;
  }
  if (!fval.isObject() || !JS_ObjectIsFunction(&fval.toObject())) return;
  Ref<InterfaceTI> iface(ifaceArg);
  if (!iface) GetTypeNamespace().CastTo(iface);
  Ref<EventTI> decl;
  if (iface) {
    decl = iface->FindEvent(handler);
    if (!decl) decl = iface->FindEvent(record.GetName());
  }
  JS::RootedValueVector argv(cx);
  Ref<VarArray> block = record.GetArgs().AsArray();
  if (block && block->GetValueCount() > 0) {
    int32_t declared = decl ? decl->GetArgCount() : 0;
    JS::RootedValue v(cx);
    for (int32_t i = 0; i < declared; ++i) {
      Ref<ArgTI> arg = decl->GetArg(i);
      v.setUndefined();
      for (int32_t e = 0; arg && e < block->GetValueCount(); ++e) {
        const String& elementName = block->GetName(e);
        if (elementName.IsEmpty() || !elementName.EqualsNoCase(arg->GetName())) continue;
        VarToVal(cx, block->GetValue(e), v.address());
        break;
      }
      if (!argv.append(v)) return;
    }
    for (int32_t e = 0; e < block->GetValueCount(); ++e) {
      if (!block->GetName(e).IsEmpty()) continue;
      VarToVal(cx, block->GetValue(e), v.address());
      if (!argv.append(v)) return;
    }
  }
  JS::RootedValue rval(cx);
  if (!JS_CallFunctionValue(cx, target, fval, JS::HandleValueArray(argv), &rval))
    engine->ReportPendingException(true);
}

void MessageRelay::OnEvent(EventRecord& record) {
  if (m_owner) m_owner->DispatchScriptEvent(record, nullptr);
}

// --- Bindings of objects that are not script objects ---------------------------------

namespace {
std::map<Object*, NativeObjectBinding*>& Bindings() {
  static auto* map = new std::map<Object*, NativeObjectBinding*>();
  return *map;
}
}  // namespace

Ref<NativeObjectBinding> NativeObjectBinding::For(Object* target) {
  if (!target) return nullptr;
  auto found = Bindings().find(target);
  if (found != Bindings().end()) return found->second;
  Ref<InterfaceTI> iface = FindInterfaceTI(nullptr, target->GetScriptTypeName());
  if (!iface) return nullptr;
  Ref<NativeObjectBinding> binding = DT_NEW NativeObjectBinding(target);
  binding->SetTypeNamespace(iface.Get());
  Bindings()[target] = binding.Get();
  return binding;
}

NativeObjectBinding::~NativeObjectBinding() {
  auto found = Bindings().find(m_target.Get());
  if (found != Bindings().end() && found->second == this) Bindings().erase(found);
}

Object* ScriptCallTarget(ScriptObject* object) {
  if (object->IsNativeBinding()) return static_cast<NativeObjectBinding*>(object)->GetTarget();
  return object;
}

// --- Script members of rep-RepositoryNode and sys-ScriptObject ---------------------------

namespace {
void NodeObject_GetName(void* self, Var& out) { out.SetStringW(static_cast<ScriptNodeObject*>(self)->GetName()); }
void NodeObject_PutName(void* self, const Var& in) { static_cast<ScriptNodeObject*>(self)->SetName(in.GetStringW()); }
bool NodeObject_Init(void* self, AttributeSet*, NodeId* node) {
  auto* object = static_cast<ScriptNodeObject*>(self);
  if (node) {
    object->SetNode(node);
    object->SetName(node->GetAttribute(u"Name", String()));
  }
  return true;
}
Object* ScriptObject_New(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ScriptObject(); }
void ScriptObject_WaitUntil(void* self, Var& named, Var&, Var& result) {
  static_cast<ScriptObject*>(self)->WaitUntil(named.GetElementString(u"events", u""), result);
}
void ScriptObject_DispCall(void* self, Var& named, Var& further, Var& result) {
  static_cast<ScriptObject*>(self)->DispatchCall(named, further, result);
}

}  // namespace

DT_NATIVE_BEGIN(ScriptObject)
  DT_NATIVE(u"rep-RepositoryNode", u"~init", NodeObject_Init);
  DT_NATIVE(u"rep-RepositoryNode", u"name-~get", NodeObject_GetName);
  DT_NATIVE(u"rep-RepositoryNode", u"name-~put", NodeObject_PutName);
  DT_NATIVE(u"sys-ScriptObject", u"~ctor", ScriptObject_New);
  DT_NATIVE(u"sys-ScriptObject", u"waitUntil", ScriptObject_WaitUntil);
  DT_NATIVE(u"sys-ScriptObject", u"_dispCall", ScriptObject_DispCall);
DT_NATIVE_END(ScriptObject)
