// Script objects: binding a runtime object to its engine object. InitScript
// runs the steps of a binding in order (see DT_ScriptObjectPrivate.h for the
// sources of the other areas: the table, naming, members from type
// information, member dispatch, events and children).
#include "script/DT_ScriptObject.h"

#include <jsfriendapi.h>

#include <memory>
#include <string>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_RepId.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptModule.h"
#include "script/DT_ScriptObjectPrivate.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

using namespace script_objects;

// --- Engine classes ------------------------------------------------------------------

namespace {

const JSClassOps kObjectOps = {ScriptAddProperty, ScriptDeleteProperty, nullptr, nullptr, ScriptResolve, nullptr,
                               ScriptFinalize, nullptr, nullptr, nullptr};
// The global's standard classes (Object, Array, JSON, ...) are made when a
// script first names them, before the application's own names are looked
// up, as if they had been defined at the start; listing the global's own
// names lists those not made yet as well.
bool ScriptGlobalResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  if (!JS_ResolveStandardClass(cx, obj, id, resolved)) return false;
  return *resolved || ScriptResolve(cx, obj, id, resolved);
}

// The members come first in a listing of the prototype's names, as the
// listing hook runs before the own properties are read.
const JSClassOps kPrototypeOps = {ScriptAddProperty,       ScriptPrototypeDelete, nullptr, ScriptPrototypeEnumerate,
                                  ScriptPrototypeResolve, nullptr,              ScriptFinalize, nullptr,
                                  nullptr,                 nullptr};

const JSClassOps kGlobalOps = {nullptr, ScriptDeleteProperty, nullptr, JS_NewEnumerateStandardClasses,
                               ScriptGlobalResolve, nullptr, ScriptFinalize, nullptr, nullptr,
                               JS_GlobalObjectTraceHook};

}  // namespace

namespace script_objects {

// Objects and prototypes are of the typed-access class family (see
// InstallTypedAccess); the global object is not.
const JSClass kObjectClass = {"w4ScriptObject",
                              JSCLASS_HAS_RESERVED_SLOTS(kReservedSlots) | JSCLASS_FOREGROUND_FINALIZE |
                                  JSCLASS_IS_DOMJSCLASS,
                              &kObjectOps};
const JSClass kPrototypeClass = {"w4ScriptObject",
                                 JSCLASS_HAS_RESERVED_SLOTS(kReservedSlots) | JSCLASS_FOREGROUND_FINALIZE |
                                     JSCLASS_IS_DOMJSCLASS,
                                 &kPrototypeOps};
const JSClass kGlobalClass = {"w4ScriptObject", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(kReservedSlots) | JSCLASS_FOREGROUND_FINALIZE,
                              &kGlobalOps};

namespace {

// Every typed getter of ours serves any receiver of our classes: it finds the
// receiver's binding and member as the plain getter does.
bool TypedAccessClassMatches(const JSClass* clasp, uint32_t, uint32_t) { return IsOurClass(clasp); }
const js::DOMCallbacks kTypedAccessCallbacks = {TypedAccessClassMatches};

}  // namespace

JSContext* Cx() {
  ScriptEngine* engine = GetScriptEngine();
  return engine ? engine->GetContext() : nullptr;
}

std::u16string U16(const String& s) { return std::u16string(s.GetWChars(), (size_t)s.Length()); }

}  // namespace script_objects

void InstallTypedAccess(JSContext* cx) { js::SetDOMCallbacks(cx, &kTypedAccessCallbacks); }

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
  m_data = std::make_unique<ScriptObjectEngineData>();
  m_data->owner = this;
}

ScriptObject::~ScriptObject() {
  // The automation object may live on: it must not reach this object again.
  DetachCOMObject();
  if (m_data->object) ReleaseScriptObject(false);
  if (m_data->index) FreeTableSlot();
  LiveData().erase(m_data.get());
  if (m_relay) {
    m_relay->Detach();
    m_relay->DetachAll();
  }
  m_relay.Release();
  m_modules.clear();
}

JSObject* ScriptObject::GetEngineObject() const { return m_data->object; }
JSObject* ScriptObject::GetParentEngineObject() const { return m_data->parent; }

void ScriptObject::ForgetParentEngineObject() { m_data->parent.unbarrieredSet(nullptr); }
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

uint8_t ScriptObject::LearnKind() {
  m_kindBits = kKindKnown | (IsScriptType(u"sys-ScriptObject") ? kKindScriptObject : 0) |
               (IsKindOf(u"NativeObjectBinding") ? kKindNativeBinding : 0);
  return m_kindBits;
}

Module* ScriptObject::GetModule(int32_t index) const {
  return (index >= 0 && index < (int32_t)m_modules.size()) ? m_modules[(size_t)index].Get() : nullptr;
}

void ScriptObject::AddModule(Module* module) { m_modules.push_back(Ref<Module>(module)); }

// --- Binding ---------------------------------------------------------------------------

namespace {

// Enters the realm the binding runs in: the parent's, else the global's, else
// the given engine object's.
void EnterBindingRealm(JSContext* cx, mozilla::Maybe<JSAutoRealm>& realm, JSObject* parent, JSObject* engineObject) {
  ScriptEngine* engine = GetScriptEngine();
  JS::RootedObject realmObject(cx, parent ? parent : engine->GetGlobal());
  if (!realmObject && engineObject) realmObject = engineObject;
  if (realmObject) realm.emplace(cx, realmObject);
}

// A new global object; the binding goes on inside its realm, where the
// prototype is made.
JSObject* NewGlobalObject(JSContext* cx, mozilla::Maybe<JSAutoRealm>& realm) {
  JS::RealmOptions realmOptions;
  JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realmOptions));
  if (!global) DT_FAIL(nullptr, DT_ERR_JS_OBJECT_INIT);
  realm.reset();
  realm.emplace(cx, global);
  return global;
}

}  // namespace

bool ScriptObject::InitScript(JSObject* parentArg, JSObject* engineObjectArg, const String& name, uint32_t options) {
  Status::ClearError();
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = Cx();
  if (!engine || !cx) DT_FAIL(false, DT_ERR_JS_OBJECT_INIT);
  JS::RootedObject parent(cx, parentArg);
  JS::RootedObject engineObject(cx, engineObjectArg);
  // Naming a bound object looks its name up on the parent: inside the
  // parent's realm too, as the call may come from outside any script.
  mozilla::Maybe<JSAutoRealm> realm;
  EnterBindingRealm(cx, realm, parent, engineObject);
  if (m_flags & ScriptFlagBound) return NameBoundObject(parent, name, options);
  BeginBinding(parent, engineObject, name);
  if ((options & InitNewObject) && (options & InitGlobal) && !engineObject) {
    engineObject = NewGlobalObject(cx, realm);
    if (!engineObject) return false;
    m_data->object = engineObject;
  }
  if (options & (InitNewObject | InitClass)) {
    engineObject = MakeEngineObject(parent, engineObject, options);
    if (!engineObject) return false;
    m_data->object = engineObject;
  }
  if (!TakeRootedRoles(options)) return false;
  if ((options & InitNamed) && m_data->object) DefineName();
  EnterTable();
  // A shared prototype defines its members when first reached: a type whose
  // objects no script and no lookup touches costs no definitions.
  if (options & InitShared) m_flags |= ScriptFlagMembersPending;
  else DefineMembers();
  if (!CompileIfModule()) return false;
  if (!(options & InitShared)) {
    RelayEvents();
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

bool ScriptObject::NameBoundObject(JSObject* parent, const String& name, uint32_t options) {
  // A bound object is only ever given the name it lacks on a new parent.
  if (parent && m_data->object && (options & InitNamed) && !(m_flags & ScriptFlagNamed)) {
    m_data->parent = parent;
    m_scriptName = name;
    LiveData().insert(m_data.get());
    return DefineName();
  }
  return true;
}

void ScriptObject::BeginBinding(JSObject* parent, JSObject* engineObject, const String& name) {
  m_data->object = engineObject;
  m_data->parent = parent;
  m_scriptName = name;
  LiveData().insert(m_data.get());
}

JSObject* ScriptObject::MakeEngineObject(JSObject* parentArg, JSObject* engineObjectArg, uint32_t options) {
  JSContext* cx = Cx();
  JS::RootedObject parent(cx, parentArg);
  JS::RootedObject engineObject(cx, engineObjectArg);
  if ((options & InitClass) && !(options & InitNewObject)) return InitTypeClass(cx, parent, m_scriptName);
  JS::RootedObject proto(cx);
  // Shared prototypes end in the standard object prototype, so every
  // script object converts to text and answers hasOwnProperty like any
  // other object.
  if (options & InitShared) proto = JS::GetRealmObjectPrototype(cx);
  if (!(options & InitShared)) {
    Ref<TypeNamespace> ns = GetTypeNamespace();
    Ref<InterfaceTI> iface;
    if (ns && ns.CastTo(iface)) proto = GetTypePrototype(cx, parent, iface.Get());
  }
  if (engineObject) {
    if (!JS_SetPrototype(cx, engineObject, proto)) JS_ClearPendingException(cx);
    return engineObject;
  }
  JSObject* made = JS_NewObjectWithGivenProto(cx, (options & InitShared) ? &kPrototypeClass : &kObjectClass, proto);
  if (!made) DT_FAIL(nullptr, DT_ERR_JS_OBJECT_INIT);
  return made;
}

bool ScriptObject::TakeRootedRoles(uint32_t options) {
  if (options & (InitGlobal | InitShared)) m_flags |= ScriptFlagRooted;
  if (!(options & InitGlobal)) return true;
  if (!GetScriptEngine()->InitGlobalObject(this)) return false;
  m_flags |= ScriptFlagGlobal;
  return true;
}

void ScriptObject::EnterTable() {
  // The engine object holds the table's one reference until it is finalised.
  if (!m_data->object) return;
  AllocTableSlot(this, m_data.get());
  AddRef();
}

bool ScriptObject::CompileIfModule() {
  if (!IsKindOf(u"Module")) return true;
  static_cast<Module*>(this)->Compile();
  return Status::IsOK();
}

// --- Script members of rep-RepositoryNode and sys-ScriptObject ---------------------------

namespace {
void NodeObject_GetName(void* self, Var& out) { out.SetStringW(static_cast<ScriptNodeObject*>(self)->GetName()); }
void NodeObject_PutName(void* self, const Var& in) { static_cast<ScriptNodeObject*>(self)->SetName(in.GetStringW()); }
// A new rep-Id for the node; one over no node for an object made at run time.
void NodeObject_GetId(void* self, Var& out) {
  Ref<NodeIdScript> id = DT_NEW NodeIdScript(static_cast<ScriptNodeObject*>(self)->GetNode().Get());
  out.SetObject(id.Get());
}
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
  DT_NATIVE(u"rep-RepositoryNode", u"id-~get", NodeObject_GetId);
  DT_NATIVE(u"sys-ScriptObject", u"~ctor", ScriptObject_New);
  DT_NATIVE(u"sys-ScriptObject", u"waitUntil", ScriptObject_WaitUntil);
  DT_NATIVE(u"sys-ScriptObject", u"_dispCall", ScriptObject_DispCall);
DT_NATIVE_END(ScriptObject)
