// Script objects: runtime objects that scripts can see, each bound to one
// engine object.
//
// Ownership: the engine object holds exactly one reference to its runtime
// object (taken when the table slot is allocated, given back when the engine
// finalises the engine object). The runtime object holds no strong reference
// to its engine object: unless it is rooted (the global object, shared
// prototypes) the engine object lives while scripts can reach it. The
// process-wide script-object table leads from an engine object (its private
// value, index * 2) back to the runtime object; its engine-object pointers are
// weak and follow the collector when it moves objects.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/DT_String.h"
#include "repository/DT_Dispatch.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ComEventSink.h"
#include "system/DT_COM.h"
#include "system/DT_Event.h"

class JSObject;
class Module;
class MessageRelay;
class InterfaceTI;
class EventTI;
struct ScriptObjectEngineData;

// ScriptObject::InitScript options.
enum ScriptInitOption : uint32_t {
  InitGlobal = 0x1,
  InitRunModules = 0x2,
  InitNewObject = 0x4,
  InitClass = 0x8,
  InitNamed = 0x10,
  InitShared = 0x20,
};

// Binding flags.
enum ScriptBindFlag : uint32_t {
  ScriptFlagRooted = 0x1,
  ScriptFlagNamed = 0x2,
  ScriptFlagGlobal = 0x4,
  ScriptFlagBound = 0x8,
  ScriptFlagShared = 0x20,
  // A binding of an XML node or document on whose engine object a script set
  // a handler: the engine object lives while the node does (see
  // IsEngineObjectRooted).
  ScriptFlagHandlersKept = 0x40,
  // A shared prototype whose members are not defined yet: they are defined,
  // all at once, when the prototype is first reached (see
  // DefinePendingMembers).
  ScriptFlagMembersPending = 0x80,
};

// An object built from a repository node (or made at run time): the node and
// the object's name.
class ScriptNodeObject : public DispatchObject {
  DT_OBJECT(ScriptNodeObject, DispatchObject)
  DT_SCRIPT_TYPE("rep-RepositoryNode", Object)

public:
  ScriptNodeObject();
  ~ScriptNodeObject() override;

  Ref<NodeId> GetNode() const { return m_node; }
  void SetNode(NodeId* node);
  const String& GetName() const { return m_name; }
  void SetName(const String& name);
  // Called before a rename to text that differs other than in letter case.
  virtual bool OnNameChange(const String& oldName, const String& newName) { return true; }

protected:
  Ref<NodeId> m_node;
  String m_name;
};

class ScriptObject : public ScriptNodeObject, public EventSource {
  DT_OBJECT(ScriptObject, ScriptNodeObject)
  DT_SCRIPT_TYPE("sys-ScriptObject", ScriptNodeObject)

public:
  ScriptObject();
  ~ScriptObject() override;

  // Binds the object (or re-parents it); see ScriptInitOption. False, or
  // true with an error pending, as the binding rules say.
  bool InitScript(JSObject* parent, JSObject* engineObject, const String& name, uint32_t options);
  // Detaches from the engine; the engine object dies at a later collection.
  void ReleaseScriptObject(bool collect);
  // Work that goes on after the script let go of the object (a build on a
  // worker thread) holds the engine object, and with it the handlers scripts
  // set on it, until the work's last event has been delivered: a collection
  // meanwhile would end the work unheard. Counted; main thread only.
  void HoldEngineObject();
  void ReleaseEngineObject();
  // Whether collections keep the engine object whatever reaches it (a global,
  // shared or held object, or a wrapped node with handlers that something
  // besides its binding still holds).
  bool IsEngineObjectRooted() const;

  JSObject* GetEngineObject() const;
  JSObject* GetParentEngineObject() const;
  // Forgets the parent engine object when that object is being finalised:
  // nothing may be read from it or removed from it afterwards.
  void ForgetParentEngineObject();
  uint32_t GetBindFlags() const { return m_flags; }
  const String& GetScriptName() const { return m_scriptName; }
  // The table slot index (0 when unbound).
  int32_t GetTableIndex() const;

  // Calls the script handler "on" + the event's name with the declared
  // arguments (iface: the declarations; null for the object's own type).
  void DispatchScriptEvent(const EventRecord& record, InterfaceTI* iface);
  // The event part whose events reach the script handlers: the object's own,
  // or the wrapped object's for a binding.
  EventSource& ScriptEvents();
  // Waits in nested wait steps for one of the named events ("a|onB").
  void WaitUntil(const String& events, Var& result);

  // Modules bound to this object (counted).
  int32_t GetModuleCount() const { return (int32_t)m_modules.size(); }
  Module* GetModule(int32_t index) const;
  void AddModule(Module* module);
  bool RunModules();

  // Hooks for derived classes.
  virtual void AfterInitScript() {}
  virtual void BeforeFinalize() {}
  virtual bool ResolveName(const String& name);

  // Runs from the engine's finalize hook.
  void OnFinalize();

  // An attached automation object answers the names the object's type does
  // not know: scripts read, write and call them by name on it. Attaching
  // releases a previous one; an empty event interface means the automation
  // interface itself. When the object has a connection point for the event
  // interface, a sink is advised to it: the object's events reach the
  // script handler onDispatchEvent(id, parameters...). Detaching (also done
  // by the destructor) unadvises the sink and cuts it loose.
  void AttachCOMObject(plat::AutoObject* dispatch, const String& eventInterface);
  void DetachCOMObject();
  plat::AutoObject* GetCOMObject() const { return m_com.Get(); }
  // The attached automation object: wherever a value holding this object
  // crosses to automation, the peer gets that object itself.
  plat::AutoUnknown* AutomationObject() const override;
  const String& GetCOMEventInterface() const { return m_comEvents; }
  // The connection's cookie; 0 when no sink is advised.
  uint32_t GetCOMEventCookie() const { return m_comCookie; }
  // _dispCall: calls the method named by "methodName" with the further
  // arguments; without an automation object the result stays empty.
  void DispatchCall(const Var& named, const Var& further, Var& result);

  // Internals of the binding sources.
  ScriptObjectEngineData* EngineData() const { return m_data.get(); }
  bool DefineName();
  // The instances and namespaces the type declares, not marked for lazy
  // loading: objects of their own, made when the object is bound.
  void DefineMembers();
  void DefineMember(class IdentifierTI* member);
  // A shared prototype's members, each defined when its name is first looked
  // up on the prototype (or on an object that inherits from it). The list of
  // the names they define, in the order they are defined when all are, is
  // made on the first lookup or listing (see PrototypeMembers).
  struct PrototypeMembers* GetPrototypeMembers();
  // Defines the pending members of the name whose first entry that is;
  // false when none is pending.
  bool DefinePendingMember(int32_t first);
  bool IsResolved(const String& name);
  void SetResolved(const String& name);
  void SetTypeNamespace(class TypeNamespace* ns);
  Ref<class TypeNamespace> GetTypeNamespace();
  // The same without taking a reference (hot paths of the binding).
  class TypeNamespace* PeekTypeNamespace();
  // Whether the object's script type is sys-ScriptObject or derives from it,
  // and whether it is a NativeObjectBinding: asked once per object (the
  // dynamic type does not change once constructed), then answered from bits.
  bool IsScriptObjectType() { return (KindBits() & kKindScriptObject) != 0; }
  bool IsNativeBinding() { return (KindBits() & kKindNativeBinding) != 0; }

protected:
  void AddBindFlags(uint32_t flags) { m_flags |= flags; }

private:
  // The steps of InitScript, in the order it runs them.
  bool NameBoundObject(JSObject* parent, const String& name, uint32_t options);
  void BeginBinding(JSObject* parent, JSObject* engineObject, const String& name);
  // The object's engine object, made (or given its prototype) for
  // InitNewObject, or the constructor for InitClass; null with the status set.
  JSObject* MakeEngineObject(JSObject* parent, JSObject* engineObject, uint32_t options);
  // Rooted for InitGlobal and InitShared; InitGlobal makes it the global.
  bool TakeRootedRoles(uint32_t options);
  void EnterTable();
  bool CompileIfModule();
  // Carries the object's events (and a wrapped node's) to its script handlers.
  void RelayEvents();

  void FreeTableSlot();
  void CreateAutoChildren();
  // The object of a child node: the one already made for it, else made and
  // bound under this object with the child's Name (its modules run). A
  // binding error is reported, not left pending; null when none can be made.
  Ref<ScriptObject> GetChildScriptObject(NodeId* child);
  void DetachCOMEvents();
  // Makes, attaches and binds the app-ScriptModule children of the node, in
  // document order. False with the status set when one fails.
  bool BindNodeModules();

  std::vector<Ref<Module>> m_modules;
  std::unique_ptr<ScriptObjectEngineData> m_data;
  uint32_t m_flags = 0;
  int32_t m_holds = 0;
  String m_scriptName;
  Ref<MessageRelay> m_relay;
  std::set<std::u16string> m_resolved;
  std::unique_ptr<struct PrototypeMembers> m_prototypeMembers;
  Ref<class TypeNamespace> m_override;
  static constexpr uint8_t kKindKnown = 0x1, kKindScriptObject = 0x2, kKindNativeBinding = 0x4;
  uint8_t KindBits() { return (m_kindBits & kKindKnown) ? m_kindBits : LearnKind(); }
  uint8_t LearnKind();
  uint8_t m_kindBits = 0;
  ComPtr m_com;
  String m_comEvents;
  uint32_t m_comCookie = 0;
  ComPtrT<ComEventSink> m_comSink;
};

// Binding stubs: a constructor's class and a namespace object.
class ClassStub : public ScriptObject {
  DT_OBJECT(ClassStub, ScriptObject)
};
class NamespaceStub : public ScriptObject {
  DT_OBJECT(NamespaceStub, ScriptObject)
};

// Stands for a runtime object of a registered script type that is not a
// ScriptObject itself (XML nodes and documents, repository identifiers): it
// holds the object and the engine calls its members through this binding.
// One binding per object while the binding lives.
class NativeObjectBinding : public ScriptObject {
  DT_OBJECT(NativeObjectBinding, ScriptObject)

public:
  // The binding of the object, made when missing; null for an object whose
  // script type has no type information.
  static Ref<NativeObjectBinding> For(Object* target);
  ~NativeObjectBinding() override;
  Object* GetTarget() const { return m_target.Get(); }
  // The event part of the wrapped object (XML nodes and documents), whose
  // events reach the script handlers and waitUntil; null when it has none.
  EventSource* GetTargetEvents() const;
  // A script set a handler on the engine object: for a wrapped object with
  // events, the engine object (and the handler) then lives as long as the
  // wrapped object is held by anything besides this binding. A node nobody
  // else holds can no longer change, so its handlers could never run again.
  void KeepForHandlers();
  bool IsTargetHeldElsewhere() const { return m_target && m_target->GetRefCount() > 1; }

private:
  explicit NativeObjectBinding(Object* target) : m_target(target) {}
  Ref<Object> m_target;
};

// The object whose natives a script call reaches: the wrapped object of a
// binding, else the script object itself.
Object* ScriptCallTarget(ScriptObject* object);

// Carries an object's events to its script handlers.
class MessageRelay : public Object, public EventListener {
  DT_OBJECT(MessageRelay, Object)

public:
  explicit MessageRelay(ScriptObject* owner) : m_owner(owner) {}
  void OnEvent(EventRecord& record) override;
  void Detach() { m_owner = nullptr; }

private:
  ScriptObject* m_owner;
};

// The script-object table, for tests and diagnostics.
int32_t ScriptObjectTableUsedCount();
int32_t ScriptObjectTableSize();
