// Type information objects: the run-time description of the script API
// (namespaces, script types, their properties, methods, events, enumerations,
// constants and named instances).
//
// Each object is built from one of two sources and answers from it:
//  - node-built: a node of a type-library tree (a `TypeInfo` document), read
//    through the HiveSourceNode view of the node;
//  - compiled: a record of the compiled type-information block, read through
//    the block reader CompHelp (DT_TypeInfoBlock.h).
// A namespace or interface holds its members by counted reference; a member
// points back to its owner without one. Nothing here reports an error: a
// missing attribute takes its default, a missing base or enumeration is
// null, and a member without a registered native does nothing when called.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/DT_NoCaseKey.h"

#include "repository/DT_Dispatch.h"
#include "repository/DT_HiveImage.h"
#include "repository/DT_NativeMember.h"
#include "types/DT_TypeInfoBlockFormat.h"
#include "values/DT_Var.h"

class CompHelp;
class TypeNamespace;
class InterfaceTI;
class EnumTI;
class ArgTI;

enum IdentifierKind : int32_t {
  IdentifierUnknown = 0,
  IdentifierProperty = 1,
  IdentifierMethod = 2,
  IdentifierConstant = 3,
  IdentifierInterface = 4,
  IdentifierNamespace = 5,
  IdentifierEnum = 6,
  IdentifierEvent = 7,
  IdentifierInstance = 8,
  IdentifierArg = 9,
};

using TypeLibNodePtr = std::shared_ptr<HiveSourceNode>;

class TypeInfoNode : public DispatchObject {
  DT_OBJECT(TypeInfoNode, DispatchObject)

public:
  String GetName() const;
  // The describing node (null for compiled objects).
  TypeLibNodePtr GetNode() const { return m_node; }
  // The node's "Description" attribute (always empty for compiled objects).
  String GetDescription() const;
  // The node's text without leading and trailing white space.
  String GetText() const;
  bool IsCompiled() const { return m_comp != nullptr; }
  uint32_t GetRecord() const { return m_record; }

  // Node attributes (names compared ignoring case).
  bool HasAttr(const char16_t* name) const;
  String Attr(const char16_t* name, const char16_t* fallback = u"") const;
  bool BoolAttr(const char16_t* name, bool fallback) const;

protected:
  TypeInfoNode(TypeLibNodePtr node);
  TypeInfoNode(CompHelp* comp, uint32_t record);
  String RecordString(uint32_t field) const;
  uint32_t RecordField(uint32_t field) const;

  String m_name;
  TypeLibNodePtr m_node;
  CompHelp* m_comp = nullptr;
  uint32_t m_record = kHiveNone;
};

class IdentifierTI : public TypeInfoNode {
  DT_OBJECT(IdentifierTI, TypeInfoNode)

public:
  int32_t GetKind() const { return m_kind; }
  TypeNamespace* GetOwner() const { return m_owner; }
  String GetFullName() const;
  bool IsHidden() const;
  // Whether the script binding may create this member on first use.
  virtual bool IsLazyLoad() const { return true; }

protected:
  IdentifierTI(int32_t kind, TypeLibNodePtr node, TypeNamespace* owner);
  IdentifierTI(int32_t kind, CompHelp* comp, uint32_t record, TypeNamespace* owner);

  TypeNamespace* m_owner = nullptr;
  int32_t m_kind = IdentifierUnknown;
};

// A container of identifiers that qualifies its members' names.
class TypeNamespace : public IdentifierTI {
  DT_OBJECT(TypeNamespace, IdentifierTI)

public:
  virtual Ref<IdentifierTI> GetMember(int32_t index);
  virtual Ref<IdentifierTI> FindMember(const String& name);
  virtual int32_t GetMemberCount();
  // The kind and name of the index-th member, read without making its
  // object (IdentifierUnknown and an empty name outside the list).
  int32_t GetMemberKind(int32_t index);
  std::u16string GetMemberName(int32_t index);
  virtual void AddMember(IdentifierTI* member);
  // The registration for member text under this type (and, for interfaces, its bases).
  virtual const NativeMember* FindNative(const String& memberText);

  Ref<IdentifierTI> FindIdentifier(const String& name, bool qualified, int32_t kind);
  // The qualified name of this container followed by "-" and text (when not empty).
  String QualifyName(const String& text) const;
  bool HasInstanceOrNamespaceMembers();
  // Completes every member: properties and methods bind their natives,
  // interfaces resolve, nested namespaces recurse.
  void BindNatives(NodeId* context);
  // The root of the tree this container belongs to (node-built form).
  TypeNamespace* GetRoot();

protected:
  TypeNamespace(int32_t kind, TypeLibNodePtr node, TypeNamespace* owner);
  TypeNamespace(int32_t kind, CompHelp* comp, uint32_t record, TypeNamespace* owner);
  // The compiled member list of the record, and the context its members are reached through.
  virtual uint32_t MemberList() const = 0;
  virtual InterfaceTI* MemberContext() { return nullptr; }
  // The member named so (case ignored), looked up by the name's units.
  Ref<IdentifierTI> FindMemberNamed(std::u16string_view name);
  Ref<IdentifierTI> FindIdentifierNamed(std::u16string_view name, bool qualified, int32_t kind);

  std::vector<Ref<IdentifierTI>> m_members;
  // The first member of each name, kept by AddMember (node-built form).
  std::unordered_map<String, IdentifierTI*, NoCaseKeyHash, NoCaseKeyEqual> m_byName;
  int32_t m_hasContainers = 0;  // 0 not computed, 1 no, 2 yes
};

class NamespaceTI : public TypeNamespace {
  DT_OBJECT(NamespaceTI, TypeNamespace)

public:
  NamespaceTI(TypeLibNodePtr node, TypeNamespace* owner);
  NamespaceTI(CompHelp* comp, uint32_t record, TypeNamespace* owner);
  // A root namespace: every child of the node, no name.
  static Ref<NamespaceTI> CreateRoot(TypeLibNodePtr node);

protected:
  uint32_t MemberList() const override;
};

class InterfaceTI : public TypeNamespace {
  DT_OBJECT(InterfaceTI, TypeNamespace)

public:
  InterfaceTI(TypeLibNodePtr node, TypeNamespace* owner);
  InterfaceTI(CompHelp* comp, uint32_t record, TypeNamespace* owner);

  Ref<IdentifierTI> FindMember(const String& name) override;
  const NativeMember* FindNative(const String& memberText) override;
  Ref<class MethodTI> FindMethod(const String& name);
  Ref<class EventTI> FindEvent(const String& name);
  // The n-th event, counting events only.
  Ref<class EventTI> GetEvent(int32_t index);

  Ref<InterfaceTI> GetBase();
  String GetPrefix() const;
  bool IsExtensible() const { return Flag(m_extensible, kTIIfaceExtensible); }
  bool IsNewable() const { return Flag(m_newable, kTIIfaceNewable); }
  bool IsGeneralized() const { return Flag(m_generalized, kTIIfaceGeneralized); }
  bool CanDesign() const { return Flag(m_canDesign, kTIIfaceCanDesign); }
  bool IsContextExclusive() const { return Flag(m_contextExclusive, kTIIfaceContextExclusive); }
  bool HasChildNameScope() const;
  bool IsChildNameByTypeScope() const { return !m_comp && m_childNameByTypeScope; }
  String GetProgId() const { return m_progId; }
  bool IsDerivedFrom(const String& qualifiedName);

  // Completion of a node-built interface: base, constructor, rules, hooks,
  // inherited members, property defaults, natives. Runs once.
  void Resolve(NodeId* context);
  bool IsResolved() const { return m_resolved; }
  // The compiled counterpart, run when a compiled interface is made.
  void BindCompiledNatives();
  void AddHooks(const String& typeName);

  bool RunInitHooks(Object* object, AttributeSet* attributes, NodeId* node);
  bool RunValHooks(NodeId* node, int32_t flag, OutputStream* log);
  void RunCompHooks(NodeId* node, OutputStream* out);
  bool RunCompnHooks(NodeId* node, const Var& reference);

  bool CanContain(InterfaceTI* child);
  bool CanContainType(const String& typeName);
  bool CanDesignChild(InterfaceTI* child);

  // A new object of this type (generalised types are made by their base's
  // constructor); null without a constructor.
  Ref<Object> CreateInstance(const Var& args, NodeId* node, AttributeSet* attributes);
  const NativeMember* GetConstructor() const { return m_ctor; }
  const std::vector<const NativeMember*>& GetHooks(int32_t kind) const { return m_hooks[kind - NativeKindInit]; }

protected:
  uint32_t MemberList() const override;
  InterfaceTI* MemberContext() override { return this; }

private:
  bool Flag(bool nodeValue, uint32_t bit) const;
  struct NoCaseLess {
    bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
  };
  bool RuleWalk(std::map<String, bool, NoCaseLess>& rules, InterfaceTI* child);

  std::vector<const NativeMember*> m_hooks[5];  // ~init, ~pinit, ~val, ~comp, ~compn
  std::map<String, bool, NoCaseLess> m_containment;
  std::map<String, bool, NoCaseLess> m_designChildren;
  Ref<InterfaceTI> m_base;
  bool m_resolved = false;
  bool m_resolving = false;
  bool m_extensible = false, m_newable = false, m_generalized = false, m_canDesign = false;
  bool m_contextExclusive = false, m_childNameScope = false, m_childNameByTypeScope = false;
  String m_progId;
  String m_prefix;
  const NativeMember* m_ctor = nullptr;
};

class ConstantTI;

class EnumTI : public IdentifierTI {
  DT_OBJECT(EnumTI, IdentifierTI)

public:
  EnumTI(TypeLibNodePtr node, TypeNamespace* owner);
  EnumTI(CompHelp* comp, uint32_t record, TypeNamespace* owner);
  bool IsLazyLoad() const override { return false; }
  bool IsMask() const { return !m_comp && m_isMask; }
  int32_t GetConstantCount() const;
  Ref<ConstantTI> GetConstant(int32_t index);

private:
  friend class TypeInfoFactory;
  bool m_isMask = false;
  std::vector<Ref<ConstantTI>> m_constants;
};

class PropertyTI : public IdentifierTI {
  DT_OBJECT(PropertyTI, IdentifierTI)

public:
  PropertyTI(TypeLibNodePtr node, TypeNamespace* owner);
  PropertyTI(CompHelp* comp, uint32_t record, TypeNamespace* owner, InterfaceTI* context);

  String GetType() const;
  String GetCategory() const;
  String GetDefaultValue() const { return m_default; }
  void SetDefaultValue(const String& value) { m_default = value; }
  bool IsReadOnly() const;
  bool IsPropertyHidden() const;
  bool IsRuntimeOnly() const;
  Ref<EnumTI> GetEnum();
  bool IsBoolType() const;
  bool IsStringType() const;
  bool IsPathType() const { return GetType().EqualsNoCase(u"path"); }
  bool IsFolderType() const { return GetType().EqualsNoCase(u"dir"); }
  bool IsFontType() const { return GetType().EqualsNoCase(u"ui-Font"); }
  bool IsColorType() const { return GetType().EqualsNoCase(u"color"); }
  bool IsDataLinkType() const { return GetType().EqualsNoCase(u"datalink"); }
  bool IsFormPageType() const { return GetType().EqualsNoCase(u"formpage"); }

  void BindNatives(TypeNamespace* context);
  const NativeMember* GetGetter() const { return m_get; }
  const NativeMember* GetSetter() const { return m_put; }
  void CallGetter(Object* object, Var& out);
  void CallSetter(Object* object, const Var& in);

private:
  String m_default;
  const NativeMember* m_get = nullptr;
  const NativeMember* m_put = nullptr;
};

class MethodTI : public IdentifierTI {
  DT_OBJECT(MethodTI, IdentifierTI)

public:
  MethodTI(TypeLibNodePtr node, TypeNamespace* owner);
  MethodTI(CompHelp* comp, uint32_t record, TypeNamespace* owner, InterfaceTI* context);
  bool IsLazyLoad() const override { return false; }

  String GetReturnType() const;
  int32_t GetArgCount() const;
  int32_t GetRequiredArgCount() const;
  Ref<ArgTI> GetArg(int32_t index);
  bool IsVariableArgs() const;
  // Whether the argument at the index is PassThrough: its script value is
  // handed to the native as it is (see PassThroughToVar).
  bool IsPassThroughArg(int32_t index) const { return index >= 0 && index < 64 && (m_passThrough >> index & 1); }

  // Prepares a script call's arguments: refuses too many or too few values
  // (DT_ERR_JS_TOO_MANY_ARGS, DT_ERR_JS_TOO_FEW_ARGS) before anything runs,
  // then fills namedArgs with each declared argument (given value or
  // default) and furtherArgs with the values beyond the declared ones.
  // values are the script values already converted by the binding (a
  // PassThrough argument arrives as the engine's raw word in an Int32).
  bool Invoke(int32_t given, const Var* values, Var& namedArgs, Var& furtherArgs);

  void BindNative(TypeNamespace* context);
  const NativeMember* GetNative() const { return m_native; }
  void CallNative(Object* object, Var& namedArgs, Var& furtherArgs, Var& result);

private:
  friend class TypeInfoFactory;
  std::vector<Ref<ArgTI>> m_args;
  int32_t m_required = 0;
  uint64_t m_passThrough = 0;
  void NotePassThroughArgs();
  bool m_variableArgs = false;  // node-built: read once from the node
  const NativeMember* m_native = nullptr;
};

class EventTI : public IdentifierTI {
  DT_OBJECT(EventTI, IdentifierTI)

public:
  EventTI(TypeLibNodePtr node, TypeNamespace* owner);
  EventTI(CompHelp* comp, uint32_t record, TypeNamespace* owner);
  bool IsLazyLoad() const override { return false; }
  int32_t GetArgCount() const;
  Ref<ArgTI> GetArg(int32_t index);

private:
  friend class TypeInfoFactory;
  std::vector<Ref<ArgTI>> m_args;
};

class ArgTI : public TypeInfoNode {
  DT_OBJECT(ArgTI, TypeInfoNode)

public:
  ArgTI(TypeLibNodePtr node, TypeNamespace* root);
  ArgTI(CompHelp* comp, uint32_t record);
  bool IsOptional() const;
  bool IsPassThrough() const;
  Var GetDefault() const { return m_default; }
  String GetType() const;
  Ref<EnumTI> GetEnum();

private:
  Var m_default;
  TypeNamespace* m_root = nullptr;
};

class ConstantTI : public IdentifierTI {
  DT_OBJECT(ConstantTI, IdentifierTI)

public:
  ConstantTI(TypeLibNodePtr node, TypeNamespace* owner, EnumTI* enumeration);
  ConstantTI(CompHelp* comp, uint32_t record, TypeNamespace* owner);
  Var GetValue() const { return m_value; }
  Ref<EnumTI> GetEnum();

private:
  void ConvertValue(const String& type);
  Var m_value;
  EnumTI* m_enum = nullptr;
};

class InstanceTI : public IdentifierTI {
  DT_OBJECT(InstanceTI, IdentifierTI)

public:
  InstanceTI(TypeLibNodePtr node, TypeNamespace* owner);
  InstanceTI(CompHelp* comp, uint32_t record, TypeNamespace* owner);
  bool IsLazyLoad() const override;
  String GetTarget() const;
};

// Builds the object a type-library node stands for (by its element name,
// ignoring case); null for elements that describe nothing (Constraint,
// Example, SeeAlso, Arg outside a method or event). An enumeration's
// constants are added to the owner too.
class TypeInfoFactory {
public:
  static Ref<IdentifierTI> Create(TypeLibNodePtr node, TypeNamespace* owner);
};
