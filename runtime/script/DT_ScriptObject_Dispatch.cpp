// Member dispatch: the engine's accessors and functions that stand for native
// members reach the runtime object (or the object a binding wraps) through
// its type information; a name the type does not know reaches an attached
// automation object. A failure in a native becomes a script exception.
#include <jsfriendapi.h>
#include <js/CallAndConstruct.h>
#include <js/experimental/JitInfo.h>

#include <array>
#include <map>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "script/DT_ComEventSink.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "platform/automation/AutoConnectionPointContainer.h"

using namespace script_objects;

// Every read of a native property reads its accessor's reserved slot: called
// through the global offset table rather than a procedure-linkage stub.
namespace js {
JS_PUBLIC_API const JS::Value& GetFunctionNativeReserved(JSObject* fun, size_t which) __attribute__((noplt));
}  // namespace js

namespace script_objects {
namespace {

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

}  // namespace

// The getter's answer for the receiver last met, when that receiver is a
// script object of the accessor's own type: its interface (held by the
// entry's `seen`, so the pointer cannot stand for a later namespace), its
// dynamic type, the native and the offset of the pointer it takes. A read
// that matches both calls the native without a lookup.
struct DirectGetter {
  const TypeNamespace* ns = nullptr;
  const std::type_info* type = nullptr;
  NativeGetFn fn = nullptr;
  ptrdiff_t offset = 0;

  NativeGetFn For(ScriptObject* object, void*& self) const {
    if (PeekInterfaceTI(object) != ns || &typeid(*object) != type) return nullptr;
    self = reinterpret_cast<char*>(static_cast<Object*>(object)) + offset;
    return fn;
  }
};

struct PropertyAccess {
  Ref<PropertyTI> defined;  // the member the accessors were defined from
  String name;
  Ref<TypeNamespace> seen;  // the namespace of the last lookup
  Ref<PropertyTI> found;    // its member of that name, when it is a property
  bool looked = false;
  NativeSelf getSelf, putSelf;  // for found's getter and setter
  DirectGetter direct;          // of found's getter, for seen only
  const JSJitInfo* typed = nullptr;  // the getter's typed entry point, when one was free

  PropertyTI* Resolve(TypeNamespace* ns) {
    if (looked && ns == seen.Get()) return found.Get();
    seen = ns;
    found = nullptr;
    if (ns) ns->FindMember(name).CastTo(found);
    looked = true;
    getSelf = NativeSelf();
    putSelf = NativeSelf();
    direct = DirectGetter();
    return found.Get();
  }
  // PropertyTI::CallGetter and CallSetter of found, with the cached pointer.
  // A member of every script object (name, id) that the wrapped object of a
  // binding does not have runs on the binding.
  void Get(Object* object, ScriptObject* binding, Var& out) {
    const NativeMember* native = found ? found->GetGetter() : nullptr;
    if (!native || !object) return;
    void* self = getSelf.For(object, native);
    if (!self && binding != object) self = binding->AsScriptType(native->GetTypeChars());
    if (!self) return;
    NativeGetFn fn = native->AsGetter();
    // A script object read through its own interface: the next read of the
    // same kind of object goes straight to the native.
    if (fn && binding == object && seen.Get() == PeekInterfaceTI(binding))
      direct = DirectGetter{seen.Get(), getSelf.type, fn, getSelf.offset};
    if (fn) fn(self, out);
  }
  void Put(Object* object, ScriptObject* binding, const Var& in) {
    const NativeMember* native = found ? found->GetSetter() : nullptr;
    if (!native || !object) return;
    void* self = putSelf.For(object, native);
    if (!self && binding != object) self = binding->AsScriptType(native->GetTypeChars());
    if (self) native->AsSetter()(self, in);
  }
};

namespace {

// Entries live until the engine is gone (accessor functions die with it).
std::vector<std::unique_ptr<PropertyAccess>>& PropertyAccesses() {
  static auto* list = new std::vector<std::unique_ptr<PropertyAccess>>();
  return *list;
}
std::map<PropertyTI*, PropertyAccess*>& PropertyAccessIndex() {
  static auto* map = new std::map<PropertyTI*, PropertyAccess*>();
  return *map;
}

}  // namespace

namespace {
const JSJitInfo* TakeTypedGetter(PropertyAccess* entry);
void ForgetTypedGetters();
}  // namespace

PropertyAccess* PropertyAccessFor(PropertyTI* member) {
  auto& index = PropertyAccessIndex();
  auto found = index.find(member);
  if (found != index.end()) return found->second;
  auto access = std::make_unique<PropertyAccess>();
  access->defined = member;
  access->name = member->GetName();
  PropertyAccess* entry = access.get();
  entry->typed = TakeTypedGetter(entry);
  PropertyAccesses().push_back(std::move(access));
  index[member] = entry;
  return entry;
}
const JSJitInfo* TypedGetterInfo(const PropertyAccess* entry) { return entry ? entry->typed : nullptr; }
void ForgetPropertyAccesses() {
  ForgetTypedGetters();
  PropertyAccesses().clear();
  PropertyAccessIndex().clear();
}

namespace {

// The entry of the called accessor, or null for an accessor made without one.
PropertyAccess* CalledPropertyAccess(const JS::CallArgs& args) {
  const JS::Value& slot = js::GetFunctionNativeReserved(&args.callee(), 0);
  return slot.isUndefined() ? nullptr : static_cast<PropertyAccess*>(slot.toPrivate());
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

}  // namespace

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

namespace {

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

inline ScriptObject* ThisObject(JSContext* cx, JS::HandleValue thisv) {
  ScriptObject* object;
  if (thisv.isObject()) object = BoundScriptObject(&thisv.toObject());
  // A bare call ("ping()") passes no receiver: members of the global object
  // then act on the global.
  else if (thisv.isNullOrUndefined()) object = BoundScriptObject(JS::CurrentGlobalOrNull(cx));
  else return nullptr;
  return (object && object->IsScriptObjectType()) ? object : nullptr;
}

// The property member an accessor call reaches on object: looked up in the
// object's own interface for a script object, in the binding's type for a
// wrapped object (what DispatchObject::GetProperty and SetProperty look up).
// Answers the accessor's cache entry, or, for an accessor made without one
// (entry null), the member looked up by the name of the called function
// (named: the call's arguments while its callee is still in place) in slowHold.
inline PropertyAccess* AccessedProperty(JSContext* cx, PropertyAccess* entry, const JS::CallArgs* named,
                                        ScriptObject* object, Object* target, Ref<PropertyTI>& slowHold) {
  TypeNamespace* ns = target == object ? static_cast<TypeNamespace*>(PeekInterfaceTI(object))
                                       : object->PeekTypeNamespace();
  if (entry) {
    entry->Resolve(ns);
    return entry;
  }
  String name = named ? CalleeName(cx, *named) : String();
  if (ns) ns->FindMember(name).CastTo(slowHold);
  return nullptr;
}

ScriptObject* GlobalInstance(JSContext* cx);

// The object a native runs on: the call's target when it is of the native's
// script type, else the script object itself (a binding answers the members
// every script object has: name, id, waitUntil).
Object* NativeTarget(ScriptObject* object, Object* target, const NativeMember* native) {
  if (!native || target == object || target->AsScriptType(native->GetTypeChars())) return target;
  return object;
}

// The global object is the root object, whose type declares none of the
// properties of its "global" instance; a plain name (tickCount,
// keyboardAlphaMode = true) reaches the global through its prototype chain
// and is answered by the instance, as plain calls of its methods are.
PropertyAccess* GlobalInstanceProperty(JSContext* cx, PropertyAccess* entry, const JS::CallArgs* named,
                                       ScriptObject*& object, Object*& target, Ref<PropertyTI>& slowHold,
                                       PropertyAccess* access) {
  if ((access && access->found) || slowHold) return access;
  if (object->GetEngineObject() != JS::CurrentGlobalOrNull(cx)) return access;
  ScriptObject* instance = GlobalInstance(cx);
  if (!instance || instance == object) return access;
  object = instance;
  target = ScriptCallTarget(instance);
  return AccessedProperty(cx, entry, named, object, target, slowHold);
}

// A getter's end: its error as a script exception, else its value as the
// call's result (an Int32 without the conversion's switch).
inline bool AnswerGot(JSContext* cx, const Var& value, JS::Value* result) {
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  if (!Int32ToVal(value, result)) VarToVal(cx, value, result);
  return true;
}

}  // namespace

namespace {

// Every read the direct path does not answer: receivers of other types, the
// global object and its instance, wrapped objects, automation objects. entry
// is the accessor's cache entry (null for an accessor made without one);
// named the call's arguments when the engine called the accessor as a
// function (its callee shares its slot with result, so everything that
// reads the callee runs before result is written).
__attribute__((noinline)) bool GetPropertyLooked(JSContext* cx, JS::HandleValue thisv, PropertyAccess* entry,
                                                 const JS::CallArgs* named, JS::MutableHandleValue result) {
  ScriptObject* object = ThisObject(cx, thisv);
  // No extra reference: the engine's own reference lasts while the engine
  // object, rooted as this call's receiver, is alive.
  if (!object) {
    result.setUndefined();
    return true;
  }
  Object* target = ScriptCallTarget(object);
  Ref<PropertyTI> slowHold;
  PropertyAccess* access = AccessedProperty(cx, entry, named, object, target, slowHold);
  Var value;
  if (access && access->found) {
    // The usual case: a member of the receiver's own type.
    result.setUndefined();
    access->Get(target, object, value);
    return AnswerGot(cx, value, result.address());
  }
  access = GlobalInstanceProperty(cx, entry, named, object, target, slowHold, access);
  String comName = !access && !slowHold && named && object->GetCOMObject() ? CalleeName(cx, *named) : String();
  result.setUndefined();
  if (access)
    access->Get(target, object, value);
  else if (slowHold)
    slowHold->CallGetter(NativeTarget(object, target, slowHold->GetGetter()), value);
  else if (plat::AutoObject* dispatch = named ? object->GetCOMObject() : nullptr) {
    // A name the type does not know: a property of the automation object,
    // else one of its methods.
    ComPtr hold(dispatch);
    const String& name = comName;
    if (ComDispatchInvoke(dispatch, name, plat::AI_PROPERTYGET, Var(), value, false) != 0) {
      Status::ClearError();
      JS::RootedObject self(cx, &thisv.toObject());
      JS::RootedValue function(cx);
      if (!ComMethodFunction(cx, self, name, &function)) return false;
      result.set(function);
      return true;
    }
  }
  return AnswerGot(cx, value, result.address());
}

// The usual read: a script object's own member, of the kind of object the
// accessor met last. False when the read is not of that kind (nothing done).
inline bool DirectRead(JSContext* cx, ScriptObject* object, const PropertyAccess* access, JS::Value* result,
                       bool* ok) {
  if (!object || !object->IsScriptObjectType() || object->IsNativeBinding()) return false;
  void* self;
  NativeGetFn fn = access ? access->direct.For(object, self) : nullptr;
  if (!fn) return false;
  result->setUndefined();
  Var value;
  fn(self, value);
  *ok = AnswerGot(cx, value, result);
  return true;
}

}  // namespace

bool ScriptGetProperty(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  // The result shares its slot with the callee: read the entry first.
  PropertyAccess* entry = CalledPropertyAccess(args);
  bool ok;
  if (args.thisv().isObject() &&
      DirectRead(cx, BoundScriptObject(&args.thisv().toObject()), entry, args.rval().address(), &ok))
    return ok;
  return GetPropertyLooked(cx, args.thisv(), entry, &args, args.rval());
}

// --- Typed getters ----------------------------------------------------------------
//
// Our object classes are declared to the engine as a class family whose
// accessors may carry typed entry points (see InstallTypedAccess). A getter
// with one is called by the engine's generated code once it has checked the
// receiver's shape, without the frame of a native call: the entry point gets
// the receiver alone. It is not told which accessor it serves, so each
// property's entry gets an entry point of its own from a fixed set, each
// reading its entry from one slot of a table. An entry made when the set is
// used up keeps the plain native getter, which does the same work. The
// engine also passes what the receiver's first reserved slot holds: its bound
// runtime object (see kBoundObjectSlot), checked as every read checks it.
namespace {

constexpr size_t kTypedGetterCount = 2048;
PropertyAccess* g_typedEntries[kTypedGetterCount];
JSJitInfo g_typedInfos[kTypedGetterCount];
size_t g_typedUsed = 0;

__attribute__((noinline)) bool TypedGet(JSContext* cx, JS::HandleObject receiver, void* slotBits,
                                        PropertyAccess* entry, JSJitGetterCallArgs args) {
  Status::ClearError();
  bool ok;
  if (DirectRead(cx, BoundSlotObject(receiver, slotBits), entry, args.rval().address(), &ok)) return ok;
  JS::RootedValue thisv(cx, JS::ObjectValue(*receiver));
  return GetPropertyLooked(cx, thisv, entry, nullptr, args.rval());
}

template <size_t N>
bool TypedGetAt(JSContext* cx, JS::HandleObject receiver, void* slotBits, JSJitGetterCallArgs args) {
  return TypedGet(cx, receiver, slotBits, g_typedEntries[N], args);
}

template <size_t... N>
constexpr std::array<JSJitGetterOp, sizeof...(N)> MakeTypedGetters(std::index_sequence<N...>) {
  return {&TypedGetAt<N>...};
}
constexpr std::array<JSJitGetterOp, kTypedGetterCount> kTypedGetters =
    MakeTypedGetters(std::make_index_sequence<kTypedGetterCount>());

const JSJitInfo* TakeTypedGetter(PropertyAccess* entry) {
  if (g_typedUsed == kTypedGetterCount) return nullptr;
  const size_t n = g_typedUsed++;
  g_typedEntries[n] = entry;
  JSJitInfo& info = g_typedInfos[n];
  info = JSJitInfo();
  info.getter = kTypedGetters[n];
  info.protoID = 0;
  info.depth = 0;
  info.type_ = JSJitInfo::Getter;
  // A native may do anything (run handlers, change other objects) and may fail.
  info.aliasSet_ = JSJitInfo::AliasEverything;
  info.returnType_ = JSVAL_TYPE_UNKNOWN;
  info.isInfallible = false;
  info.isMovable = false;
  info.isEliminatable = false;
  info.isAlwaysInSlot = false;
  info.isLazilyCachedInSlot = false;
  info.isTypedMethod = false;
  info.slotIndex = 0;
  return &info;
}

// The engine is gone, and with it every accessor that named an entry point.
void ForgetTypedGetters() {
  for (size_t n = 0; n < g_typedUsed; ++n) g_typedEntries[n] = nullptr;
  g_typedUsed = 0;
}

}  // namespace

bool ScriptSetProperty(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  ScriptObject* object = ThisObject(cx, args.thisv());
  if (!object) return false;
  Var value;
  if (args.length() > 0) {
    JS::RootedValue in(cx, args[0]);
    ValToVar(cx, in.address(), value);
  }
  Object* target = ScriptCallTarget(object);
  Ref<PropertyTI> slowHold;
  PropertyAccess* entry = CalledPropertyAccess(args);
  PropertyAccess* access = AccessedProperty(cx, entry, &args, object, target, slowHold);
  access = GlobalInstanceProperty(cx, entry, &args, object, target, slowHold, access);
  Ref<ScriptObject> keep(object);
  if (access)
    access->Put(target, object, value);
  else if (slowHold)
    slowHold->CallSetter(NativeTarget(object, target, slowHold->GetSetter()), value);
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

namespace {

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

}  // namespace

bool ScriptCallMethod(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Status::ClearError();
  ScriptObject* object = ThisObject(cx, args.thisv());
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
    if (method->IsPassThroughArg(int32_t(i)))
      PassThroughToVar(cx, in.address(), values[i]);
    else
      ValToVar(cx, in.address(), values[i]);
  }
  Var named, further, result;
  method->Invoke((int32_t)args.length(), values.data(), named, further);
  if (!Status::IsOK()) {
    ReportStatusToScript(cx);
    return false;
  }
  method->CallNative(NativeTarget(object, ScriptCallTarget(object), method->GetNative()), named, further, result);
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
  // The type is looked up from the node of the object that defines the
  // constructor, so that an application's own type library is searched.
  ScriptObject* container = ToScriptObject(cx, stub->GetParentEngineObject());
  Ref<NodeId> context = container ? container->GetNode() : stub->GetNode();
  Ref<Object> made = CreateInstanceByType(context.Get(), type, arguments, nullptr);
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

}  // namespace script_objects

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

Object* ScriptCallTarget(ScriptObject* object) {
  if (object->IsNativeBinding()) return static_cast<NativeObjectBinding*>(object)->GetTarget();
  return object;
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

// --- Attached automation objects ----------------------------------------------------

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

// A script object that wraps an automation object is that object wherever a
// value crosses to automation (an argument, a property's new value, an
// element of an array argument).
plat::AutoUnknown* ScriptObject::AutomationObject() const { return m_com.Get(); }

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

