// Resolving native type declarations into their memory layout. The rules
// are in the header; every refusal happens before anything is allocated.
#include "host/DT_NativeType.h"

#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

namespace {

// Resolves declarations, found by name through a declaration source, into types with a size, an
// alignment and member offsets. Resolution is recursive: ResolveAt looks a type definition up,
// Build turns it into a type, and ResolveStruct lays a structure out by calling ResolveAt for its
// members. Named types and structures are kept in maps under lower-case keys, so a second use of a
// name meets the first result. Both public entry points run CheckSizes last, because by-reference
// types can only be measured once their structures are complete.
struct KindName {
  const char16_t* name;
  NativeKind kind;
  uint8_t size;
};

// Serves lookups both by name and by kind. None has no row, so an unknown name ends as None and
// None ends as size 0.
constexpr KindName kKinds[] = {
    {u"Char", NativeKind::Char, 1},     {u"UChar", NativeKind::UChar, 1},   {u"Boolean", NativeKind::Boolean, 1},
    {u"Int16", NativeKind::Int16, 2},   {u"UInt16", NativeKind::UInt16, 2}, {u"Int32", NativeKind::Int32, 4},
    {u"UInt32", NativeKind::UInt32, 4}, {u"Float", NativeKind::Float, 4},   {u"Int64", NativeKind::Int64, 8},
    {u"UInt64", NativeKind::UInt64, 8}, {u"Double", NativeKind::Double, 8}, {u"StringA", NativeKind::StringA, 8},
    {u"StringW", NativeKind::StringW, 8},
};

// Lower-case key, so that names differing only in case share one entry in the type and structure
// maps.
std::u16string Key(const String& name) {
  String lower(name);
  lower.MakeLower();
  return std::u16string(lower.GetWChars(), (size_t)lower.Length());
}

bool Flag(const String& text) { return !text.IsEmpty() && Var::VarFromString(text).GetBool(); }

// Smallest multiple of align that is not below value: 5 with align 4 gives (5 + 3) / 4 * 4 = 8,
// and 8 stays 8. An unknown simple type has alignment 0, which must not reach the division.
uint64_t RoundUp(uint64_t value, uint64_t align) { return align == 0 ? value : (value + align - 1) / align * align; }

NativeJsType JsTypeFromName(const String& text) {
  if (text.EqualsNoCase(u"String"))
    return NativeJsType::String;
  if (text.EqualsNoCase(u"Integer"))
    return NativeJsType::Integer;
  if (text.EqualsNoCase(u"Float"))
    return NativeJsType::Float;
  if (text.EqualsNoCase(u"Date"))
    return NativeJsType::Date;
  if (text.EqualsNoCase(u"Boolean"))
    return NativeJsType::Boolean;
  return NativeJsType::None;
}

void LayoutError(const String& type, const char16_t* reason) {
  DT_SET_ERROR(DT_ERR_TYPE_LAYOUT, {u"type", type}, {u"err", reason});
}

}  // namespace

NativeKind NativeKindFromName(const String& simpleType) {
  for (const KindName& k : kKinds)
    if (simpleType.EqualsNoCase(k.name))
      return k.kind;
  return NativeKind::None;
}

uint64_t NativeKindSize(NativeKind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind)
      return k.size;
  return 0;
}

uint64_t NativeType::ElementSize() const { return structure ? structure->size : NativeKindSize(kind); }
uint64_t NativeType::ElementAlign() const { return structure ? structure->align : NativeKindSize(kind); }

// --- Declarations of a document ----------------------------------------------------------------

NativeTypeDecl NodeDeclSource::ReadTypeDef(NodeId* node) {
  NativeTypeDecl decl;
  decl.simpleType = node->GetAttribute(u"simpleType", String());
  decl.objectType = node->GetAttribute(u"objectType", String());
  decl.isRef = node->GetAttribute(u"isRef", String());
  decl.isArray = node->GetAttribute(u"isArray", String());
  decl.arrayLength = node->GetAttribute(u"arrayLength", String());
  decl.jsType = node->GetAttribute(u"jsType", String());
  return decl;
}

bool NodeDeclSource::FindTypeDef(const String& name, NativeTypeDecl* out) {
  Ref<NodeId> node = FindNodeInApplication(m_context, name, u"app-TypeDefinition");
  if (!node)
    return false;
  *out = ReadTypeDef(node.Get());
  return true;
}

bool NodeDeclSource::FindStructure(const String& name, NativeStructDecl* out) {
  Ref<NodeId> node = FindNodeInApplication(m_context, name, u"app-DataStructure");
  if (!node)
    return false;
  out->members.clear();
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->GetType().EqualsNoCase(u"app-Property"))
      out->members.emplace_back(child->GetAttribute(u"name", String()), child->GetAttribute(u"typedef", String()));
  }
  return true;
}

// --- Resolution ----------------------------------------------------------------------------------

const NativeType* NativeTypeSet::Resolve(const String& typedefName) {
  const NativeType* type = ResolveAt(typedefName, 0);
  return type && CheckSizes(typedefName) ? type : nullptr;
}

const NativeType* NativeTypeSet::ResolveDecl(const String& name, const NativeTypeDecl& decl) {
  // The result stays among the anonymous types and is not entered under its name, so a later
  // Resolve of that name still asks the source.
  const NativeType* type = Build(name, decl, 0);
  return type && CheckSizes(name) ? type : nullptr;
}

const NativeType* NativeTypeSet::ResolveAt(const String& name, int depth) {
  std::u16string key = Key(name);
  auto found = m_types.find(key);
  if (found != m_types.end())
    return found->second.get();
  NativeTypeDecl decl;
  if (!m_source->FindTypeDef(name, &decl))
    DT_FAIL(nullptr, DT_ERR_MISSING_TYPE, {u"type", name});
  const NativeType* type = Build(name, decl, depth);
  if (!type)
    return nullptr;
  // Build keeps the new type among the anonymous ones; it now has a name,
  // unless a structure that refers to itself named it meanwhile: then both
  // stay alive, as members already point at the other one.
  if (m_types.count(key))
    return type;
  // Build adds its own type last, after any nested ones, so the back entry is the type just
  // returned. Moving the owning pointer does not move the object, and type stays valid.
  std::unique_ptr<NativeType> owned = std::move(m_anonymous.back());
  m_anonymous.pop_back();
  m_types[key] = std::move(owned);
  return type;
}

const NativeType* NativeTypeSet::Build(const String& name, const NativeTypeDecl& decl, int depth) {
  // Each structure level adds two, one in Build and one in ResolveStruct. Types are thus built at
  // depths 0, 2, 4 and so on: the 33rd nested type, at 64, passes and the 34th, at 66, is refused.
  if (depth > kNativeNestingLimit) {
    LayoutError(name, u"the declarations are nested too deeply");
    return nullptr;
  }
  auto type = std::make_unique<NativeType>();
  type->name = name;
  type->isRef = Flag(decl.isRef);
  type->isArray = Flag(decl.isArray);
  type->jsType = JsTypeFromName(decl.jsType);
  if (type->isArray) {
    String length(decl.arrayLength);
    length.Trim();
    uint64_t count = 0;
    // A missing length means one element, whereas a written 0 gives an array with no elements.
    if (length.IsEmpty()) {
      count = 1;
    } else {
      for (int i = 0; i < length.Length(); i++) {
        char16_t c = length.GetAt(i);
        if (c < u'0' || c > u'9') {
          LayoutError(name, u"the array length is not a decimal number");
          return nullptr;
        }
        count = count * 10 + uint64_t(c - u'0');
        // Checked after each digit, so count is at most 2^30 before the next multiplication by ten
        // and cannot overflow 64 bits however long the text is.
        if (count > kNativeSizeLimit) {
          LayoutError(name, u"the array is too large");
          return nullptr;
        }
      }
    }
    type->count = count;
  }
  if (!decl.objectType.IsEmpty()) {
    type->structure = ResolveStruct(decl.objectType, type->isRef, name, depth + 1);
    if (!type->structure)
      return nullptr;
  } else {
    type->kind = NativeKindFromName(decl.simpleType);
  }
  // A by-reference type may name a structure still being resolved: its own
  // size is a pointer's, and the structure is complete before any use.
  if (!type->isRef && type->ValueSize() > kNativeSizeLimit) {
    LayoutError(name, u"the type is too large");
    return nullptr;
  }
  m_anonymous.push_back(std::move(type));
  return m_anonymous.back().get();
}

const NativeStruct* NativeTypeSet::ResolveStruct(const String& name, bool byRef, const String& user, int depth) {
  std::u16string key = Key(name);
  auto found = m_structs.find(key);
  if (found != m_structs.end()) {
    NativeStruct* known = found->second.get();
    // By value the size would be needed now, and it is not known yet: A holding B by value while B
    // holds A by value is refused here. By reference the address of the unfinished structure is
    // enough.
    if (known->resolving && !byRef) {
      LayoutError(user, u"the structure contains itself");
      return nullptr;
    }
    return known;
  }
  NativeStructDecl decl;
  if (!m_source->FindStructure(name, &decl))
    DT_FAIL(nullptr, DT_ERR_MISSING_TYPE, {u"type", name});
  auto owned = std::make_unique<NativeStruct>();
  NativeStruct* s = owned.get();
  s->name = name;
  s->resolving = true;
  // Entered before the members are resolved, so that a member leading back here finds this
  // structure instead of starting it again.
  m_structs[key] = std::move(owned);

  uint64_t offset = 0;
  // Members Char, Int32 and Int16 land at offsets 0, 4 and 8 and end at 10; the largest alignment
  // is 4, so the size becomes 12.
  for (const auto& [memberName, typedefName] : decl.members) {
    const NativeType* member = ResolveAt(typedefName, depth + 1);
    if (!member)
      return nullptr;
    uint64_t align = member->Align();
    offset = RoundUp(offset, align);
    s->members.push_back({memberName, member, offset});
    offset += member->Size();
    if (align > s->align)
      s->align = align;
    if (offset > kNativeSizeLimit) {
      LayoutError(name, u"the structure is too large");
      return nullptr;
    }
  }
  s->size = RoundUp(offset, s->align);
  s->resolving = false;
  return s;
}

// By-reference types were sized before their structures were complete: each
// value they point to must fit the limit as well.
bool NativeTypeSet::CheckSizes(const String& name) {
  auto fits = [](const NativeType& t) {
    uint64_t element = t.ElementSize();
    // Same as count * element <= limit without the product: elements of 12 bytes may number
    // 89478485 at most. Size 0 passes first, which keeps the division valid.
    return element == 0 || t.count <= kNativeSizeLimit / element;
  };
  for (const auto& [key, type] : m_types) {
    if (!fits(*type)) {
      LayoutError(type->name, u"the type is too large");
      return false;
    }
  }
  for (const auto& type : m_anonymous) {
    if (!fits(*type)) {
      LayoutError(name, u"the type is too large");
      return false;
    }
  }
  return true;
}
