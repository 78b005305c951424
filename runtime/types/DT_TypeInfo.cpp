// Type information objects: construction from either source, accessors,
// member lookups and calls through properties and methods.
#include "types/DT_TypeInfo.h"

#include <algorithm>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "types/DT_TypeInfoBlock.h"

namespace {

String ToString(const std::u16string& text) {
  return String(text.c_str(), static_cast<int>(text.size()));
}

std::u16string ToU16(const String& text) {
  return std::u16string(text.GetWChars(), static_cast<size_t>(text.Length()));
}

// CompHelp::GetTypeInfo hands out objects as nodes, so the compiled accessors below use this to
// narrow the result to the class they return.
template <class T>
Ref<T> As(const Ref<TypeInfoNode>& node) {
  Ref<T> out;
  node.CastTo(out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TypeInfoNode

TypeInfoNode::TypeInfoNode(TypeLibNodePtr node) : m_node(std::move(node)) {
  // The name is copied once from the node. GetName and QualifyName read this copy and not the
  // attribute, which is why CreateRoot can make a root nameless by emptying it.
  m_name = Attr(u"Name");
}

// m_name and m_node stay empty in the compiled form, so HasAttr answers false and Attr gives its
// fallback. An accessor therefore has to test m_comp and go to the record before it falls back on
// attributes.
TypeInfoNode::TypeInfoNode(CompHelp* comp, uint32_t record) : m_comp(comp), m_record(record) {}

String TypeInfoNode::GetName() const {
  return m_comp ? RecordString(kTIRecName) : m_name;
}

// The field holds a reference into the block's strings, which GetString turns into text. m_comp is
// used without a test, so this and RecordField may be called on compiled objects only.
String TypeInfoNode::RecordString(uint32_t field) const {
  return m_comp->GetString(m_comp->GetField(m_record, field));
}

uint32_t TypeInfoNode::RecordField(uint32_t field) const {
  return m_comp->GetField(m_record, field);
}

bool TypeInfoNode::HasAttr(const char16_t* name) const {
  if (!m_node)
    return false;
  std::u16string key(name);
  for (uint32_t i = 0; i < m_node->GetAttributeCount(); ++i) {
    if (HiveCompareNoCase(m_node->GetAttributeName(i), key) == 0)
      return true;
  }
  return false;
}

// The first attribute that matches wins. An attribute that is present but empty gives its empty
// text; the fallback stands for a missing attribute or a missing node, so callers that must tell
// the two apart ask HasAttr first.
String TypeInfoNode::Attr(const char16_t* name, const char16_t* fallback) const {
  if (m_node) {
    std::u16string key(name);
    for (uint32_t i = 0; i < m_node->GetAttributeCount(); ++i) {
      if (HiveCompareNoCase(m_node->GetAttributeName(i), key) == 0)
        return ToString(m_node->GetAttributeText(i));
    }
  }
  return String(fallback);
}

// The fallback serves twice: it is the answer when the attribute is missing, and it is handed to
// the parser along with the text when the attribute is there.
bool TypeInfoNode::BoolAttr(const char16_t* name, bool fallback) const {
  if (!HasAttr(name))
    return fallback;
  return TypeInfoParseBool(ToU16(Attr(name)), fallback);
}

String TypeInfoNode::GetDescription() const {
  return m_comp ? String() : Attr(u"Description");
}

String TypeInfoNode::GetText() const {
  if (!m_node)
    return String();
  String text = ToString(m_node->GetText());
  text.Trim();
  return text;
}

// ---------------------------------------------------------------------------
// IdentifierTI

IdentifierTI::IdentifierTI(int32_t kind, TypeLibNodePtr node, TypeNamespace* owner)
    : TypeInfoNode(std::move(node)), m_owner(owner), m_kind(kind) {}

IdentifierTI::IdentifierTI(int32_t kind, CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : TypeInfoNode(comp, record), m_owner(owner), m_kind(kind) {}

// A compiled record stores the whole qualified name, while the node-built form puts it together
// from the owner chain on each call. Without an owner the bare name is the full name.
String IdentifierTI::GetFullName() const {
  if (m_comp)
    return RecordString(kTIRecIdentifier);
  return m_owner ? m_owner->QualifyName(m_name) : m_name;
}

bool IdentifierTI::IsHidden() const {
  return m_comp ? false : BoolAttr(u"Hidden", false);
}

// ---------------------------------------------------------------------------
// TypeNamespace

TypeNamespace::TypeNamespace(int32_t kind, TypeLibNodePtr node, TypeNamespace* owner)
    : IdentifierTI(kind, std::move(node), owner) {}

TypeNamespace::TypeNamespace(int32_t kind, CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : IdentifierTI(kind, comp, record, owner) {}

// The index is checked against the list of the form in use. In the compiled form the list item is
// a record, and GetTypeInfo answers with its object; MemberContext passes the interface the member
// is reached through, or null when the container is a plain namespace.
Ref<IdentifierTI> TypeNamespace::GetMember(int32_t index) {
  if (index < 0 || index >= GetMemberCount())
    return Ref<IdentifierTI>();
  if (!m_comp)
    return m_members[static_cast<size_t>(index)];
  return As<IdentifierTI>(m_comp->GetTypeInfo(m_comp->View().GetListItem(MemberList(), static_cast<uint32_t>(index)),
                                              MemberContext()));
}

int32_t TypeNamespace::GetMemberCount() {
  if (!m_comp)
    return static_cast<int32_t>(m_members.size());
  return static_cast<int32_t>(m_comp->View().GetListCount(MemberList()));
}

int32_t TypeNamespace::GetMemberKind(int32_t index) {
  if (index < 0 || index >= GetMemberCount())
    return IdentifierUnknown;
  if (!m_comp)
    return m_members[static_cast<size_t>(index)]->GetKind();
  const TypeInfoBlockView& view = m_comp->View();
  // The record's kind is returned as an IdentifierKind by a plain cast, so both numberings have to
  // stay equal.
  return static_cast<int32_t>(view.GetKind(view.GetListItem(MemberList(), static_cast<uint32_t>(index))));
}

std::u16string TypeNamespace::GetMemberName(int32_t index) {
  if (index < 0 || index >= GetMemberCount())
    return std::u16string();
  if (!m_comp)
    return ToU16(m_members[static_cast<size_t>(index)]->GetName());
  const TypeInfoBlockView& view = m_comp->View();
  return view.GetFieldString(view.GetListItem(MemberList(), static_cast<uint32_t>(index)), kTIRecName);
}

Ref<IdentifierTI> TypeNamespace::FindMember(const String& name) { return FindMemberNamed(KeyView(name)); }

// This is not virtual, and FindIdentifierNamed calls it directly. Such a search looks in the
// container's own member list and does not pass through a FindMember override like the one in
// InterfaceTI.
Ref<IdentifierTI> TypeNamespace::FindMemberNamed(std::u16string_view name) {
  if (m_comp)
    return m_comp->FindMember(MemberList(), String(name.data(), int(name.size())), MemberContext());
  auto found = m_byName.find(name);
  return found == m_byName.end() ? Ref<IdentifierTI>() : Ref<IdentifierTI>(found->second);
}

void TypeNamespace::AddMember(IdentifierTI* member) {
  DT_ASSERT_MSG(!m_comp, "Members are added to node-built type information only");
  // This counted reference keeps the member alive for the plain pointer stored in m_byName. Code
  // that drops a member from m_members has to drop its name entry too.
  m_members.emplace_back(member);
  // A later member of a name already taken is reached by index only, as the
  // first one always answered the name.
  m_byName.emplace(member->GetName(), member);
  // The new member may itself be an instance or a namespace, so the cached answer of
  // HasInstanceOrNamespaceMembers is put back to "not computed".
  m_hasContainers = 0;
}

// Natives are registered under the full hyphenated name. For a container "a-b", the member text
// "c" asks for "a-b-c", and a property's "c-~get" asks for "a-b-c-~get".
const NativeMember* TypeNamespace::FindNative(const String& memberText) {
  return FindNativeMember(QualifyName(memberText));
}

String TypeNamespace::QualifyName(const String& text) const {
  if (m_comp) {
    String name = RecordString(kTIRecIdentifier);
    return text.IsEmpty() ? name : name + u"-" + text;
  }
  String result = text;
  // The walk goes from this container outwards and puts each name in front. With text "c", this
  // named "b", an owner "a" and a nameless root, the result grows from "c" to "b-c" to "a-b-c".
  // Empty text gives "a-b" with no trailing hyphen, because the first name found replaces the
  // empty result.
  for (const TypeNamespace* at = this; at; at = at->m_owner) {
    if (at->m_name.IsEmpty())
      continue;
    result = result.IsEmpty() ? at->m_name : at->m_name + u"-" + result;
  }
  return result;
}

Ref<IdentifierTI> TypeNamespace::FindIdentifier(const String& name, bool qualified, int32_t kind) {
  return FindIdentifierNamed(KeyView(name), qualified, kind);
}

Ref<IdentifierTI> TypeNamespace::FindIdentifierNamed(std::u16string_view name, bool qualified, int32_t kind) {
  // IdentifierUnknown accepts a member of whatever kind; a null member does not fit.
  auto fits = [kind](const Ref<IdentifierTI>& m) { return m && (kind == IdentifierUnknown || m->GetKind() == kind); };
  // A qualified name is used up one part per container: "a-b-c" finds "a" here, then looks for
  // "b-c" inside it, then for "c" inside that. The kind is tested on the last part alone. A
  // leading part that is no container ends the search with null, and no other branch is tried.
  if (qualified) {
    size_t hyphen = name.find(u'-');
    if (hyphen != std::u16string_view::npos) {
      Ref<IdentifierTI> inner = FindMemberNamed(name.substr(0, hyphen));
      Ref<TypeNamespace> container;
      if (!inner.CastTo(container))
        return Ref<IdentifierTI>();
      return container->FindIdentifierNamed(name.substr(hyphen + 1), true, kind);
    }
    Ref<IdentifierTI> member = FindMemberNamed(name);
    return fits(member) ? member : Ref<IdentifierTI>();
  }
  // An unqualified name is tried among the container's own members first and then depth first
  // through nested containers in index order. A direct member of the wrong kind does not end the
  // search: it goes on inside the containers, and the first fit is returned.
  Ref<IdentifierTI> member = FindMemberNamed(name);
  if (fits(member))
    return member;
  int32_t count = GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    Ref<IdentifierTI> inner = GetMember(i);
    Ref<TypeNamespace> container;
    if (!inner.CastTo(container))
      continue;
    Ref<IdentifierTI> found = container->FindIdentifierNamed(name, false, kind);
    if (found)
      return found;
  }
  return Ref<IdentifierTI>();
}

// HasInstanceOrNamespaceMembers compares raw record kinds in one branch and object kinds in the
// other; this keeps the two branches giving the same answer.
static_assert(uint32_t(IdentifierInstance) == kTIInstance && uint32_t(IdentifierNamespace) == kTINamespace,
              "a record's kind is its object's kind");

bool TypeNamespace::HasInstanceOrNamespaceMembers() {
  if (m_hasContainers == 0 && m_comp) {
    // The kinds are in the block's records: reading them makes no
    // type-information object for members nobody may ask for.
    m_hasContainers = 1;
    const TypeInfoBlockView& view = m_comp->View();
    const uint32_t list = MemberList();
    const uint32_t count = view.GetListCount(list);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t kind = view.GetKind(view.GetListItem(list, i));
      if (kind == kTIInstance || kind == kTINamespace) {
        m_hasContainers = 2;
        break;
      }
    }
  }
  // Node-built containers get here with the answer still open. The compiled branch above has
  // already left 1 or 2, so it skips this loop and its calls to GetMember.
  if (m_hasContainers == 0) {
    m_hasContainers = 1;
    int32_t count = GetMemberCount();
    for (int32_t i = 0; i < count; ++i) {
      Ref<IdentifierTI> member = GetMember(i);
      if (member && (member->GetKind() == IdentifierInstance || member->GetKind() == IdentifierNamespace)) {
        m_hasContainers = 2;
        break;
      }
    }
  }
  return m_hasContainers == 2;
}

// The loop covers m_members, which AddMember fills for node-built containers alone; on a compiled
// container this does nothing, and compiled properties and methods bind in their constructors
// instead.
void TypeNamespace::BindNatives(NodeId* context) {
  for (size_t i = 0; i < m_members.size(); ++i) {
    // The index and the extra reference stay valid even if m_members grows while a member is being
    // completed, which an iterator or a reference into the vector would not.
    Ref<IdentifierTI> member = m_members[i];
    switch (member->GetKind()) {
    case IdentifierProperty:
      // With a null context the lookup starts at the member's owner. The cast trusts GetKind, so a
      // class derived from IdentifierTI has to pass its own kind to the base constructor.
      static_cast<PropertyTI*>(member.Get())->BindNatives(nullptr);
      break;
    case IdentifierMethod:
      static_cast<MethodTI*>(member.Get())->BindNative(nullptr);
      break;
    case IdentifierInterface:
      static_cast<InterfaceTI*>(member.Get())->Resolve(context);
      break;
    case IdentifierNamespace:
      static_cast<NamespaceTI*>(member.Get())->BindNatives(context);
      break;
    // Constants, enumerations, events and instances have no native to bind.
    default:
      break;
    }
  }
}

// A container without an owner is its own root. Since m_owner is set by the base constructor, this
// already works while the tree is being built, when methods and events ask for the root to give to
// their arguments.
TypeNamespace* TypeNamespace::GetRoot() {
  TypeNamespace* at = this;
  while (at->m_owner)
    at = at->m_owner;
  return at;
}

// ---------------------------------------------------------------------------
// NamespaceTI

NamespaceTI::NamespaceTI(TypeLibNodePtr node, TypeNamespace* owner)
    : TypeNamespace(IdentifierNamespace, std::move(node), owner) {
  // Building a namespace builds its whole subtree, as the factory comes back to this constructor
  // for nested namespaces. The children are read through m_node because the node parameter has
  // been moved from. An enumeration's constants are added by the factory before the enumeration
  // itself, so they come earlier in index order and win a name that both use.
  for (auto child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    Ref<IdentifierTI> member = TypeInfoFactory::Create(child, this);
    if (member)
      AddMember(member.Get());
  }
}

NamespaceTI::NamespaceTI(CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : TypeNamespace(IdentifierNamespace, comp, record, owner) {}

Ref<NamespaceTI> NamespaceTI::CreateRoot(TypeLibNodePtr node) {
  // Members point back to their container with plain pointers, so the caller has to hold the
  // returned reference for as long as it uses the tree.
  Ref<NamespaceTI> root(DT_NEW NamespaceTI(std::move(node), nullptr));
  // QualifyName skips empty names. Without this line a Name attribute on the top node would be put
  // in front of the qualified names below it, and lookups of natives would ask for the longer
  // names.
  root->m_name.Empty();
  return root;
}

uint32_t NamespaceTI::MemberList() const {
  return RecordField(kTINsMembers);
}

// ---------------------------------------------------------------------------
// EnumTI

EnumTI::EnumTI(TypeLibNodePtr node, TypeNamespace* owner) : IdentifierTI(IdentifierEnum, std::move(node), owner) {
  m_isMask = BoolAttr(u"isMask", false);
}

EnumTI::EnumTI(CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : IdentifierTI(IdentifierEnum, comp, record, owner) {}

int32_t EnumTI::GetConstantCount() const {
  if (!m_comp)
    return static_cast<int32_t>(m_constants.size());
  return static_cast<int32_t>(m_comp->View().GetListCount(RecordField(kTIEnumConstants)));
}

Ref<ConstantTI> EnumTI::GetConstant(int32_t index) {
  if (index < 0 || index >= GetConstantCount())
    return Ref<ConstantTI>();
  if (!m_comp)
    return m_constants[static_cast<size_t>(index)];
  return As<ConstantTI>(m_comp->GetTypeInfo(m_comp->View().GetListItem(RecordField(kTIEnumConstants), index)));
}

// ---------------------------------------------------------------------------
// PropertyTI

PropertyTI::PropertyTI(TypeLibNodePtr node, TypeNamespace* owner)
    : IdentifierTI(IdentifierProperty, std::move(node), owner) {}

PropertyTI::PropertyTI(CompHelp* comp, uint32_t record, TypeNamespace* owner, InterfaceTI* context)
    : IdentifierTI(IdentifierProperty, comp, record, owner) {
  // The compiled form has its default from the start. A node-built property answers an empty
  // default until SetDefaultValue is called.
  m_default = RecordString(kTIPropDefault);
  // A compiled property binds as soon as it is made, while a node-built one waits for BindNatives
  // on its container.
  BindNatives(context);
}

String PropertyTI::GetType() const {
  return m_comp ? RecordString(kTIPropType) : Attr(u"Type");
}

String PropertyTI::GetCategory() const {
  return m_comp ? RecordString(kTIPropCategory) : Attr(u"Category");
}

bool PropertyTI::IsReadOnly() const {
  return m_comp ? (RecordField(kTIPropFlags) & kTIPropReadOnly) != 0 : BoolAttr(u"ReadOnly", false);
}

bool PropertyTI::IsPropertyHidden() const {
  return m_comp ? (RecordField(kTIPropFlags) & kTIPropHidden) != 0 : BoolAttr(u"Hidden", false);
}

bool PropertyTI::IsRuntimeOnly() const {
  return m_comp ? (RecordField(kTIPropFlags) & kTIPropRuntimeOnly) != 0 : BoolAttr(u"RuntimeOnly", false);
}

// The compiled record refers to the enumeration directly. The node-built form takes the type name
// as a qualified name and looks it up from the root on each call, so the type "a-b" means
// enumeration "b" in the top-level namespace "a".
Ref<EnumTI> PropertyTI::GetEnum() {
  if (m_comp)
    return As<EnumTI>(m_comp->GetTypeInfo(RecordField(kTIPropEnum)));
  String type = GetType();
  if (type.IsEmpty() || !m_owner)
    return Ref<EnumTI>();
  Ref<EnumTI> found;
  m_owner->GetRoot()->FindIdentifier(type, true, IdentifierEnum).CastTo(found);
  return found;
}

bool PropertyTI::IsBoolType() const {
  return VarTypeFromName(GetType().GetWChars()) == VarTypeBool;
}

bool PropertyTI::IsStringType() const {
  String type = GetType();
  int32_t tag = VarTypeFromName(type.GetWChars());
  return type.EqualsNoCase(u"js-String") || tag == VarTypeStringA || tag == VarTypeStringW;
}

// The context, when given, replaces the owner as the place where the lookup starts, so the natives
// asked for are those of the type the property is reached through. FindNative is virtual, which
// lets an interface widen the lookup to its bases.
void PropertyTI::BindNatives(TypeNamespace* context) {
  TypeNamespace* start = context ? context : m_owner;
  if (!start)
    return;
  m_get = start->FindNative(GetName() + u"-~get");
  m_put = start->FindNative(GetName() + u"-~put");
}

// When nothing can be called, out keeps what the caller had in it, so a caller that needs a known
// value has to set one beforehand.
void PropertyTI::CallGetter(Object* object, Var& out) {
  if (!m_get || !object)
    return;
  // A thunk needs the object's pointer for its type; an object that has none is not called.
  void* self = object->AsScriptType(m_get->GetTypeChars());
  if (self)
    m_get->AsGetter()(self, out);
}

void PropertyTI::CallSetter(Object* object, const Var& in) {
  // Without a registered setter or an object the value is dropped without notice.
  if (!m_put || !object)
    return;
  void* self = object->AsScriptType(m_put->GetTypeChars());
  if (self)
    m_put->AsSetter()(self, in);
}

// ---------------------------------------------------------------------------
// MethodTI

MethodTI::MethodTI(TypeLibNodePtr node, TypeNamespace* owner)
    : IdentifierTI(IdentifierMethod, std::move(node), owner) {
  // An argument is no identifier and has no owner, so it is given the root, which ArgTI::GetEnum
  // needs to find an enumeration by its qualified name.
  TypeNamespace* root = owner ? owner->GetRoot() : nullptr;
  for (auto child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (TypeInfoKindOfElement(child->GetType()) != kTIArg)
      continue;
    Ref<ArgTI> arg(DT_NEW ArgTI(child, root));
    // The required count is the number of arguments not marked optional: two plain ones and one
    // optional give 2, so Invoke refuses a single value and accepts two.
    if (!arg->IsOptional())
      ++m_required;
    m_args.push_back(arg);
  }
  m_variableArgs = BoolAttr(u"VariableArgs", false);
  // This has to follow the loop above, because it reads the arguments back through GetArgCount and
  // GetArg.
  NotePassThroughArgs();
}

MethodTI::MethodTI(CompHelp* comp, uint32_t record, TypeNamespace* owner, InterfaceTI* context)
    : IdentifierTI(IdentifierMethod, comp, record, owner) {
  // The record carries the required count ready-made, so the arguments' optional flags are not
  // counted here.
  m_required = static_cast<int32_t>(RecordField(kTIMethodRequired));
  NotePassThroughArgs();
  BindNative(context);
}

void MethodTI::NotePassThroughArgs() {
  // The mask has 64 bits, and IsPassThroughArg answers false from index 64 on; stopping here also
  // keeps the shift below within the width of the type.
  const int32_t count = std::min<int32_t>(GetArgCount(), 64);
  for (int32_t i = 0; i < count; ++i) {
    Ref<ArgTI> arg = GetArg(i);
    // Bit i stands for argument i, so pass-through arguments at 0 and 2 give 1 + 4 = 5. The one is
    // widened to 64 bits first, as shifting a plain int that far would be undefined.
    if (arg && arg->IsPassThrough())
      m_passThrough |= uint64_t(1) << i;
  }
}

String MethodTI::GetReturnType() const {
  return m_comp ? String() : Attr(u"Type");
}

int32_t MethodTI::GetArgCount() const {
  if (!m_comp)
    return static_cast<int32_t>(m_args.size());
  return static_cast<int32_t>(m_comp->View().GetListCount(RecordField(kTIMethodArgs)));
}

int32_t MethodTI::GetRequiredArgCount() const {
  return m_required;
}

Ref<ArgTI> MethodTI::GetArg(int32_t index) {
  if (index < 0 || index >= GetArgCount())
    return Ref<ArgTI>();
  if (!m_comp)
    return m_args[static_cast<size_t>(index)];
  return As<ArgTI>(m_comp->GetTypeInfo(m_comp->View().GetListItem(RecordField(kTIMethodArgs), index)));
}

bool MethodTI::IsVariableArgs() const {
  return m_comp ? (RecordField(kTIMethodFlags) & kTIMethodVariableArgs) != 0 : m_variableArgs;
}

bool MethodTI::Invoke(int32_t given, const Var* values, Var& namedArgs, Var& furtherArgs) {
  // Both outputs are emptied before the count checks, so a refused call does not leave values of
  // an earlier call behind.
  namedArgs.Clear();
  furtherArgs.Clear();
  int32_t declared = GetArgCount(), required = GetRequiredArgCount();
  // With three declared arguments of which one is required, no value is refused, one to three are
  // accepted, and four pass only when the method takes variable arguments.
  if (given > declared && !IsVariableArgs()) {
    DT_FAIL(false, DT_ERR_JS_TOO_MANY_ARGS, {u"type", m_owner ? m_owner->GetName() : String()}, {u"func", GetName()},
            {u"expect", declared}, {u"got", given});
  }
  if (given < required) {
    DT_FAIL(false, DT_ERR_JS_TOO_FEW_ARGS, {u"type", m_owner ? m_owner->GetName() : String()}, {u"func", GetName()},
            {u"expect", required}, {u"got", given});
  }
  // Every declared argument gets an entry under its name, whether the caller gave it or not. With
  // three declared and two given, the first two take the given values and the third its default,
  // which is the text of the declaration and is not converted to the argument's type.
  for (int32_t i = 0; i < declared; ++i) {
    Ref<ArgTI> arg = GetArg(i);
    String argName = arg->GetName();
    Var& slot = namedArgs.ElementByName(argName.GetWChars());
    slot = i < given ? values[i] : arg->GetDefault();
  }
  // The surplus is renumbered from zero: with two declared and four given, values 2 and 3 become
  // elements 0 and 1. The check above lets this loop run only for methods with variable arguments.
  for (int32_t i = declared; i < given; ++i)
    furtherArgs.ElementAt(i - declared) = values[i];
  return true;
}

// A method's key is its plain name, without the "-~get" or "-~put" ending that properties add. If
// neither a context nor an owner exists, m_native keeps its value.
void MethodTI::BindNative(TypeNamespace* context) {
  TypeNamespace* start = context ? context : m_owner;
  if (start)
    m_native = start->FindNative(GetName());
}

// When there is no native, no object or no pointer of the native's type, the call does nothing and
// result keeps what it held.
void MethodTI::CallNative(Object* object, Var& namedArgs, Var& furtherArgs, Var& result) {
  if (!m_native || !object)
    return;
  void* self = object->AsScriptType(m_native->GetTypeChars());
  if (self)
    m_native->AsMethod()(self, namedArgs, furtherArgs, result);
}

// ---------------------------------------------------------------------------
// EventTI

EventTI::EventTI(TypeLibNodePtr node, TypeNamespace* owner) : IdentifierTI(IdentifierEvent, std::move(node), owner) {
  // As with methods, the arguments need the root to resolve their enumerations. No required count
  // is kept here.
  TypeNamespace* root = owner ? owner->GetRoot() : nullptr;
  for (auto child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (TypeInfoKindOfElement(child->GetType()) == kTIArg)
      m_args.emplace_back(DT_NEW ArgTI(child, root));
  }
}

EventTI::EventTI(CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : IdentifierTI(IdentifierEvent, comp, record, owner) {}

int32_t EventTI::GetArgCount() const {
  if (!m_comp)
    return static_cast<int32_t>(m_args.size());
  return static_cast<int32_t>(m_comp->View().GetListCount(RecordField(kTIEventArgs)));
}

Ref<ArgTI> EventTI::GetArg(int32_t index) {
  if (index < 0 || index >= GetArgCount())
    return Ref<ArgTI>();
  if (!m_comp)
    return m_args[static_cast<size_t>(index)];
  return As<ArgTI>(m_comp->GetTypeInfo(m_comp->View().GetListItem(RecordField(kTIEventArgs), index)));
}

// ---------------------------------------------------------------------------
// ArgTI

ArgTI::ArgTI(TypeLibNodePtr node, TypeNamespace* root) : TypeInfoNode(std::move(node)), m_root(root) {
  // The test keeps a missing default apart from an empty one: Default="" stores an empty string,
  // while a missing attribute leaves the value unset.
  if (HasAttr(u"Default"))
    m_default.SetStringW(Attr(u"Default"));
}

ArgTI::ArgTI(CompHelp* comp, uint32_t record) : TypeInfoNode(comp, record) {
  // kHiveNone marks a record without a default and must not be passed on as a string reference.
  // m_root stays null in this form, since GetEnum reads the enumeration from the record.
  uint32_t text = RecordField(kTIArgDefault);
  if (text != kHiveNone)
    m_default.SetStringW(m_comp->GetString(text));
}

bool ArgTI::IsOptional() const {
  return m_comp ? (RecordField(kTIArgFlags) & kTIArgOptional) != 0 : BoolAttr(u"Optional", false);
}

bool ArgTI::IsPassThrough() const {
  return m_comp ? (RecordField(kTIArgFlags) & kTIArgPassThrough) != 0 : BoolAttr(u"PassThrough", false);
}

String ArgTI::GetType() const {
  return m_comp ? String() : Attr(u"Type");
}

// An argument whose type is empty, or which was made without a root, has no enumeration to look
// for and gives null.
Ref<EnumTI> ArgTI::GetEnum() {
  if (m_comp)
    return As<EnumTI>(m_comp->GetTypeInfo(RecordField(kTIArgEnum)));
  String type = GetType();
  Ref<EnumTI> found;
  if (!type.IsEmpty() && m_root)
    m_root->FindIdentifier(type, true, IdentifierEnum).CastTo(found);
  return found;
}

// ---------------------------------------------------------------------------
// ConstantTI

ConstantTI::ConstantTI(TypeLibNodePtr node, TypeNamespace* owner, EnumTI* enumeration)
    : IdentifierTI(IdentifierConstant, std::move(node), owner), m_enum(enumeration) {
  // The value is stored as text first and converted afterwards, so ConvertValue has to come last
  // in both constructors.
  if (HasAttr(u"Value"))
    m_value.SetStringW(Attr(u"Value"));
  ConvertValue(Attr(u"Type"));
}

ConstantTI::ConstantTI(CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : IdentifierTI(IdentifierConstant, comp, record, owner) {
  uint32_t value = RecordField(kTIConstValue);
  if (value != kHiveNone)
    m_value.SetStringW(m_comp->GetString(value));
  ConvertValue(RecordString(kTIConstType));
}

// Without a type the value stays a string. The two script type names are handled here and other
// names go through VarTypeFromName: the text "12" with type "js-Number" becomes the double 12.
void ConstantTI::ConvertValue(const String& type) {
  if (type.IsEmpty())
    return;
  if (type.EqualsNoCase(u"js-String"))
    m_value.Coerce(VarTypeStringW);
  else if (type.EqualsNoCase(u"js-Number"))
    m_value.Coerce(VarTypeDouble);
  else
    m_value.Coerce(VarTypeFromName(type.GetWChars()));
}

Ref<EnumTI> ConstantTI::GetEnum() {
  if (m_comp)
    return As<EnumTI>(m_comp->GetTypeInfo(RecordField(kTIConstEnum)));
  // m_enum is a plain pointer because the enumeration already holds its constants by counted
  // reference, and counting both ways would keep the pair alive for good. It is null for a
  // constant declared outside an enumeration.
  return Ref<EnumTI>(m_enum);
}

// ---------------------------------------------------------------------------
// InstanceTI

InstanceTI::InstanceTI(TypeLibNodePtr node, TypeNamespace* owner)
    : IdentifierTI(IdentifierInstance, std::move(node), owner) {}

InstanceTI::InstanceTI(CompHelp* comp, uint32_t record, TypeNamespace* owner)
    : IdentifierTI(IdentifierInstance, comp, record, owner) {}

// A node without the attribute counts as lazy, which agrees with the default in IdentifierTI.
bool InstanceTI::IsLazyLoad() const {
  return m_comp ? (RecordField(kTIInstFlags) & kTIInstLazyLoad) != 0 : BoolAttr(u"LazyLoad", true);
}

String InstanceTI::GetTarget() const {
  return m_comp ? RecordString(kTIInstTarget) : Attr(u"Target");
}

// ---------------------------------------------------------------------------
// TypeInfoFactory

Ref<IdentifierTI> TypeInfoFactory::Create(TypeLibNodePtr node, TypeNamespace* owner) {
  switch (TypeInfoKindOfElement(node->GetType())) {
  case kTIProperty:
    return Ref<IdentifierTI>(DT_NEW PropertyTI(node, owner));
  case kTIMethod:
    return Ref<IdentifierTI>(DT_NEW MethodTI(node, owner));
  case kTIConstant:
    // A constant met directly under a container belongs to no enumeration, hence the null.
    return Ref<IdentifierTI>(DT_NEW ConstantTI(node, owner, nullptr));
  case kTINamespace:
    return Ref<IdentifierTI>(DT_NEW NamespaceTI(node, owner));
  case kTIInterface:
    return Ref<IdentifierTI>(DT_NEW InterfaceTI(node, owner));
  case kTIEvent:
    return Ref<IdentifierTI>(DT_NEW EventTI(node, owner));
  case kTIInstance:
    return Ref<IdentifierTI>(DT_NEW InstanceTI(node, owner));
  case kTIEnum: {
    Ref<EnumTI> enumeration(DT_NEW EnumTI(node, owner));
    for (auto child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
      if (TypeInfoKindOfElement(child->GetType()) != kTIConstant)
        continue;
      // The constant's owner is the container and not the enumeration, so constant "c" of
      // enumeration "e" in namespace "a" has the full name "a-c".
      Ref<ConstantTI> constant(DT_NEW ConstantTI(child, owner, enumeration.Get()));
      // The constant is held from two sides: here for GetConstant, and below by the owner, so that
      // it can be found by name without going through the enumeration.
      enumeration->m_constants.push_back(constant);
      if (owner)
        owner->AddMember(constant.Get());
    }
    return Ref<IdentifierTI>(enumeration.Get());
  }
  default:
    // Null tells the caller to skip the element; the namespace constructor adds nothing for it.
    return Ref<IdentifierTI>();
  }
}
