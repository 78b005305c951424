// Interfaces: resolution of bases and inherited members, native binding, the
// life-cycle hook runners, containment rules and creation of instances.
//
// Hook lists hold the hooks registered for the interface itself first, then
// those of its base, its base's base and so on; the runners walk them from the
// last entry to the first, so the most basic type's hook runs first.
#include <cstring>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeInfoBlock.h"
#include "types/DT_TypeLookup.h"

namespace {

// The position in this table is the index into m_hooks, which the runners use as fixed numbers: 0
// init, 1 pinit, 2 val, 3 comp, 4 compn. A changed order would call hooks through the wrong
// signature.
const char16_t* const kHookNames[] = {u"~init", u"~pinit", u"~val", u"~comp", u"~compn"};

}  // namespace

// Builds the interface from its source node. Only its own members are created here; the base,
// inherited members, rules and hooks are missing until Resolve has run. Children for which the
// factory gives nothing are skipped.
InterfaceTI::InterfaceTI(TypeLibNodePtr node, TypeNamespace* owner)
    : TypeNamespace(IdentifierInterface, std::move(node), owner) {
  m_extensible = BoolAttr(u"Extensible", false);
  m_newable = BoolAttr(u"Newable", false);
  m_generalized = BoolAttr(u"Generalized", false);
  m_canDesign = BoolAttr(u"CanDesign", false);
  m_contextExclusive = BoolAttr(u"ContextExclusive", false);
  m_childNameByTypeScope = BoolAttr(u"ChildNameByTypeScope", false);
  m_childNameScope = BoolAttr(u"ChildNameScope", false);
  m_progId = Attr(u"ProgId");
  m_prefix = Attr(u"Prefix");
  for (auto child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    Ref<IdentifierTI> member = TypeInfoFactory::Create(child, this);
    if (member)
      AddMember(member.Get());
  }
}

// Builds the interface from a compiled record. It counts as resolved from the start, so Resolve
// returns at once and never reads a source node; only the natives are left to bind.
InterfaceTI::InterfaceTI(CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : TypeNamespace(IdentifierInterface, comp, record, owner) {
  m_prefix = RecordString(kTIIfacePrefix);
  m_resolved = true;
  BindCompiledNatives();
}

uint32_t InterfaceTI::MemberList() const {
  return RecordField(kTIIfaceMembers);
}

bool InterfaceTI::Flag(bool nodeValue, uint32_t bit) const {
  return m_comp ? (RecordField(kTIIfaceFlags) & bit) != 0 : nodeValue;
}

// The node form keeps two attributes, either of which gives a scope; the compiled form has one bit
// for the answer.
bool InterfaceTI::HasChildNameScope() const {
  if (m_comp)
    return (RecordField(kTIIfaceFlags) & kTIIfaceChildNameScope) != 0;
  return m_childNameScope || m_childNameByTypeScope;
}

String InterfaceTI::GetPrefix() const {
  return m_prefix;
}

// In the node form this is null until Resolve has set m_base. In the compiled form the base is
// looked up by its record on each call.
Ref<InterfaceTI> InterfaceTI::GetBase() {
  if (!m_comp)
    return m_base;
  Ref<InterfaceTI> base;
  m_comp->GetTypeInfo(RecordField(kTIIfaceBase)).CastTo(base);
  return base;
}

Ref<IdentifierTI> InterfaceTI::FindMember(const String& name) {
  return TypeNamespace::FindMember(name);
}

// Searches from this interface up through its bases, so a native of a derived type hides one of
// the same name further up.
const NativeMember* InterfaceTI::FindNative(const String& memberText) {
  for (Ref<InterfaceTI> at(this); at; at = at->GetBase()) {
    if (const NativeMember* found = FindNativeMember(at->QualifyName(memberText)))
      return found;
  }
  return nullptr;
}

// In the compiled form only the first member of that name is considered. In the node form a
// property "Close" followed by a method "Close" still gives the method, through the scan below.
Ref<MethodTI> InterfaceTI::FindMethod(const String& name) {
  Ref<MethodTI> method;
  Ref<IdentifierTI> first = FindMember(name);
  if (m_comp || !first || first->GetKind() == IdentifierMethod) {
    first.CastTo(method);
    return method;
  }
  // A member of another kind took the name first: the method may follow it.
  for (const auto& member : m_members) {
    if (member->GetKind() == IdentifierMethod && member->GetName().EqualsNoCase(name))
      return Ref<MethodTI>(static_cast<MethodTI*>(member.Get()));
  }
  return method;
}

Ref<EventTI> InterfaceTI::FindEvent(const String& name) {
  Ref<EventTI> event;
  Ref<IdentifierTI> first = FindMember(name);
  if (m_comp || !first || first->GetKind() == IdentifierEvent) {
    first.CastTo(event);
    return event;
  }
  // A member of another kind took the name first: the event may follow it.
  for (const auto& member : m_members) {
    if (member->GetKind() == IdentifierEvent && member->GetName().EqualsNoCase(name))
      return Ref<EventTI>(static_cast<EventTI*>(member.Get()));
  }
  return event;
}

// The index counts events only. With the members property, event A, method, event B, index 1 gives
// B. An index outside the range gives null.
Ref<EventTI> InterfaceTI::GetEvent(int32_t index) {
  int32_t count = GetMemberCount(), seen = 0;
  for (int32_t i = 0; i < count; ++i) {
    Ref<IdentifierTI> member = GetMember(i);
    if (!member || member->GetKind() != IdentifierEvent)
      continue;
    if (seen++ == index)
      return Ref<EventTI>(static_cast<EventTI*>(member.Get()));
  }
  return Ref<EventTI>();
}

// The interface itself counts, so a type is derived from its own name.
bool InterfaceTI::IsDerivedFrom(const String& qualifiedName) {
  for (Ref<InterfaceTI> at(this); at; at = at->GetBase()) {
    if (at->GetFullName().EqualsNoCase(qualifiedName))
      return true;
  }
  return false;
}

// For the type name "X" this looks up "X-~init", "X-~pinit" and so on. Each call appends, so
// callers must go from the interface itself up to its most distant base to keep the list order the
// runners rely on.
void InterfaceTI::AddHooks(const String& typeName) {
  for (int i = 0; i < 5; ++i) {
    if (const NativeMember* hook = FindNativeMember(typeName + u"-" + kHookNames[i]))
      m_hooks[i].push_back(hook);
  }
}

// Completes an interface built from a node: base first, then own rules and hooks, then what is
// inherited, then property defaults. Later calls do nothing, and m_resolving stops a call that
// comes back here while the work is under way.
void InterfaceTI::Resolve(NodeId* context) {
  if (m_resolved || m_resolving)
    return;
  m_resolving = true;

  String baseName = Attr(u"Base");
  if (!baseName.IsEmpty()) {
    Ref<InterfaceTI> base = FindInterfaceIn(GetRoot(), baseName);
    // A base chain that leads back here would never end: that base is dropped.
    if (base && base.Get() != this && !base->m_resolving) {
      // The base is completed first, so the loops below can follow m_base to the end. If A names B
      // and B names A, resolving A first makes B drop A, while A keeps B.
      base->Resolve(context);
      m_base = base;
    }
  }
  // Only the type's own constructor is bound; CreateInstance goes up the chain when it needs
  // another.
  m_ctor = FindNativeMember(QualifyName(u"~ctor"));

  for (auto child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (HiveCompareNoCase(child->GetType(), u"Constraint") != 0)
      continue;
    auto attr = [&](const char16_t* name) {
      for (uint32_t i = 0; i < child->GetAttributeCount(); ++i) {
        if (HiveCompareNoCase(child->GetAttributeName(i), name) == 0) {
          std::u16string v = child->GetAttributeText(i);
          return String(v.c_str(), static_cast<int>(v.size()));
        }
      }
      return String();
    };
    String type = attr(u"Type"), ref = attr(u"Ref");
    // A later constraint with the same Ref replaces an earlier one, and other Type values are
    // ignored.
    if (type.EqualsNoCase(u"CanContain"))
      m_containment[ref] = true;
    else if (type.EqualsNoCase(u"CanNotContain"))
      m_containment[ref] = false;
    else if (type.EqualsNoCase(u"CanDesignChild"))
      m_designChildren[ref] = true;
  }

  AddHooks(QualifyName(String()));
  for (Ref<InterfaceTI> base = m_base; base; base = base->m_base) {
    for (const auto& inherited : base->m_members) {
      // A name already present wins, so own members hide inherited ones and a nearer base hides a
      // more distant one.
      if (TypeNamespace::FindMember(inherited->GetName()))
        continue;
      // The member is created anew from its node with this interface as owner, so the default set
      // further down does not alter the base's own member.
      Ref<IdentifierTI> copy = TypeInfoFactory::Create(inherited->GetNode(), this);
      if (copy)
        AddMember(copy.Get());
    }
    AddHooks(base->QualifyName(String()));
    // emplace leaves existing keys alone: if this interface forbids a type its base allows, the
    // entry stays false.
    for (const auto& [key, value] : base->m_containment)
      m_containment.emplace(key, value);
    for (const auto& [key, value] : base->m_designChildren)
      m_designChildren.emplace(key, value);
  }

  // Property defaults: "Default-<name>" on this interface's node, then on each base's.
  for (const auto& member : m_members) {
    // This runs after the inherited members were added, so they get defaults too. The kind test
    // also makes the cast to PropertyTI valid.
    if (member->GetKind() != IdentifierProperty)
      continue;
    String key = String(u"Default-") + member->GetName();
    for (InterfaceTI* at = this; at; at = at->m_base.Get()) {
      if (at->HasAttr(key.GetWChars())) {
        static_cast<PropertyTI*>(member.Get())->SetDefaultValue(at->Attr(key.GetWChars()));
        break;
      }
    }
  }

  m_resolving = false;
  // Set before the natives are bound, so a call to Resolve from there returns at once.
  m_resolved = true;
  BindNatives(context);
}

// Does for a compiled interface the hook part of Resolve, in the same order. It merges no members
// or rules.
void InterfaceTI::BindCompiledNatives() {
  m_ctor = FindNativeMember(QualifyName(u"~ctor"));
  AddHooks(QualifyName(String()));
  for (Ref<InterfaceTI> base = GetBase(); base; base = base->GetBase())
    AddHooks(base->QualifyName(String()));
}

// Runs every init hook before the first pinit hook. For a type D with base B the order is B init,
// D init, B pinit, D pinit. The first hook that answers false stops the run; what earlier hooks
// did is not undone here.
bool InterfaceTI::RunInitHooks(Object* object, AttributeSet* attributes, NodeId* node) {
  const auto& init = m_hooks[0];
  for (size_t i = init.size(); i-- > 0;) {
    // Each hook expects a pointer to its own type, which may lie at another address than the
    // object itself, so it is asked for by the hook's type name.
    void* pvThis = object->AsScriptType(init[i]->GetTypeChars());
    DT_ASSERT_MSG(pvThis != NULL, "Unable to locate this ptr for interface");
    if (!init[i]->AsInit()(pvThis, attributes, node))
      return false;
  }
  const auto& pinit = m_hooks[1];
  for (size_t i = pinit.size(); i-- > 0;) {
    void* pvThis = object->AsScriptType(pinit[i]->GetTypeChars());
    DT_ASSERT_MSG(pvThis != NULL, "Unable to locate this ptr for interface");
    if (!pinit[i]->AsPInit()(pvThis))
      return false;
  }
  return true;
}

bool InterfaceTI::RunValHooks(NodeId* node, int32_t flag, OutputStream* log) {
  bool changed = false;
  const auto& val = m_hooks[2];
  for (size_t i = val.size(); i-- > 0;)
    changed = val[i]->AsVal()(node, flag, log) || changed;
  return changed;
}

void InterfaceTI::RunCompHooks(NodeId* node, OutputStream* out) {
  // A node read from a hive keeps the data it was compiled with.
  if (node && !node->IsWritable()) {
    Ref<CompileDataStream> data = node->GetCompileData();
    if (data->GetData() && data->GetSize())
      out->Write(data->GetData(), static_cast<int>(data->GetSize()));
    // A node that is not writable ends here even without stored data; its hooks are never run.
    return;
  }
  const auto& comp = m_hooks[3];
  for (size_t i = comp.size(); i-- > 0;) {
    comp[i]->AsComp()(node, out);
    // The hooks return nothing, so Status is the only sign of failure. The caller must clear it
    // beforehand, or an old error stops the run after the first hook. Bytes already written stay
    // in the stream.
    if (!Status::IsOK())
      return;
  }
}

// The first hook that answers true ends the walk, so hooks of more derived types are then not
// asked.
bool InterfaceTI::RunCompnHooks(NodeId* node, const Var& reference) {
  const auto& compn = m_hooks[4];
  for (size_t i = compn.size(); i-- > 0;) {
    if (compn[i]->AsCompN()(node, reference))
      return true;
  }
  return false;
}

// The rule nearest to the child's own type decides. With Control allowed and Button forbidden, a
// Button derived from Control is refused, while a Label derived from Control is accepted. Without
// a rule on the whole chain the answer is no. A compiled interface answers yes to everything, even
// a null child.
bool InterfaceTI::RuleWalk(std::map<String, bool, NoCaseLess>& rules, InterfaceTI* child) {
  if (m_comp)
    return true;
  if (!child)
    return false;
  for (Ref<InterfaceTI> at(child); at; at = at->GetBase()) {
    auto it = rules.find(at->GetFullName());
    if (it != rules.end())
      return it->second;
  }
  return false;
}

bool InterfaceTI::CanContain(InterfaceTI* child) {
  return RuleWalk(m_containment, child);
}

// A name that finds no interface gives a null child and so false, except in the compiled form,
// which answers before the lookup.
bool InterfaceTI::CanContainType(const String& typeName) {
  if (m_comp)
    return true;
  Ref<InterfaceTI> child = FindInterfaceIn(GetRoot(), typeName);
  return CanContain(child.Get());
}

bool InterfaceTI::CanDesignChild(InterfaceTI* child) {
  return RuleWalk(m_designChildren, child);
}

// Generalized types are passed over until a base that is not generalized is found. If that one has
// no constructor the result is null; the search does not go on above it. RunInitHooks is not
// called here.
Ref<Object> InterfaceTI::CreateInstance(const Var& args, NodeId* node, AttributeSet* attributes) {
  Ref<InterfaceTI> maker(this);
  while (maker && maker->IsGeneralized())
    maker = maker->GetBase();
  if (!maker || !maker->m_ctor)
    return Ref<Object>();
  Ref<Object> object(maker->m_ctor->AsCtor()(args, node, attributes, String()));
  if (!object)
    return object;
  // The object's type is the interface that was asked for, not the base whose constructor ran.
  if (object->IsKindOf(u"DispatchObject"))
    SetInterfaceTI(static_cast<DispatchObject*>(object.Get()), this);
  return object;
}
