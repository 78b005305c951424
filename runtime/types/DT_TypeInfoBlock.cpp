// CompHelp: the compiled type-information block reader.
#include "types/DT_TypeInfoBlock.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "repository/DT_HiveHeader.h"

namespace {

String FromU16(const std::u16string& text) {
  return String(text.c_str(), static_cast<int>(text.size()));
}

std::u16string ToU16(const String& text) {
  return std::u16string(text.GetWChars(), static_cast<size_t>(text.Length()));
}

}  // namespace

Ref<CompHelp> CompHelp::Create(const uint8_t* block, size_t size) {
  // The reader is held by reference from the start, so a failed Attach frees it on return. The
  // error text, which names the offset that failed, has to be read before that.
  Ref<CompHelp> reader(DT_NEW CompHelp());
  if (!reader->m_view.Attach(block, size, GetHiveTrust(block, size))) {
    String text = String(u"The compiled type information is damaged: ") + String(reader->m_view.GetError().c_str());
    Status::SetErrorAt(u"DT_ERR_HIVE_CORRUPT", text, 1, 0, __FILE__, __LINE__);
    return Ref<CompHelp>();
  }
  return reader;
}

CompHelp::~CompHelp() {
  Clear();
}

void CompHelp::Clear() {
  // Cached objects point back here without a reference; drop them first.
  auto cache = std::move(m_cache);
  // The objects die with the local map when this method returns, by which time m_cache is already
  // empty. Anything that looks into the cache while they are destroyed finds no half-removed
  // entry.
  m_cache.clear();
}

String CompHelp::GetString(uint32_t offset) const {
  return FromU16(m_view.GetString(offset));
}

Ref<TypeInfoNode> CompHelp::GetTypeInfo(uint32_t record, InterfaceTI* context) {
  if (record == kHiveNone || !m_view.IsAttached())
    return Ref<TypeInfoNode>();
  // With a context the key is built from the interface the member was reached through, not from
  // the one that declares it. An inherited member therefore gets a separate object for each
  // interface it is looked up on.
  String key = context ? context->GetFullName() + u"-" + GetString(GetField(record, kTIRecName))
                       : GetString(GetField(record, kTIRecIdentifier));
  // Keys compare without case, and an interface may hold a property and an
  // event whose names differ only in case ("connected", "Connected"): the
  // record tells them apart.
  if (context) {
    // One character for the sign and at most ten digits for a 32-bit offset, so twelve are enough.
    // The digits come out lowest first and are turned round: record 1204 gives "@1204".
    char16_t at[12];
    int n = 0;
    at[n++] = u'@';
    char16_t digits[10];
    int d = 0;
    uint32_t left = record;
    do digits[d++] = char16_t(u'0' + left % 10); while ((left /= 10) != 0);
    while (d) at[n++] = digits[--d];
    key = key + String(at, n);
  }
  auto it = m_cache.find(key);
  if (it != m_cache.end())
    return it->second;

  uint32_t kind = m_view.GetKind(record);
  // Fetches the owner through this same method, without a context, so making a member first makes
  // and caches the containers above it. A field that holds kHiveNone gives a null owner.
  auto owner = [&](uint32_t field) -> TypeNamespace* {
    Ref<TypeNamespace> ns;
    GetTypeInfo(GetField(record, field)).CastTo(ns);
    return ns.Get();  // cached, so it outlives this call
  };
  Ref<TypeInfoNode> made;
  switch (kind) {
  case kTIProperty:
    made = DT_NEW PropertyTI(this, record, owner(kTIPropOwner), context);
    break;
  case kTIMethod:
    made = DT_NEW MethodTI(this, record, owner(kTIMethodOwner), context);
    break;
  case kTIConstant:
    made = DT_NEW ConstantTI(this, record, owner(kTIConstOwner));
    break;
  case kTIInterface:
    made = DT_NEW InterfaceTI(this, record, owner(kTIIfaceOwner));
    break;
  case kTINamespace:
    made = DT_NEW NamespaceTI(this, record, nullptr);
    break;
  case kTIEnum:
    made = DT_NEW EnumTI(this, record, owner(kTIEnumOwner));
    break;
  case kTIEvent:
    made = DT_NEW EventTI(this, record, owner(kTIEventOwner));
    break;
  case kTIInstance:
    made = DT_NEW InstanceTI(this, record, owner(kTIInstOwner));
    break;
  case kTIArg:
    made = DT_NEW ArgTI(this, record);
    break;
  default:
    return Ref<TypeInfoNode>();
  }
  // Stored only now, because the owner lookups above may have added entries and rehashed the map,
  // which makes the earlier iterator unusable.
  m_cache[key] = made;
  return made;
}

// The kind is handed on as a record kind unchanged, so both sets of constants must keep the same
// numbers. A miss is kHiveNone, which GetTypeInfo turns into a null object.
Ref<IdentifierTI> CompHelp::FindIdentifier(int32_t kind, const String& name) {
  DT_ASSERT_MSG(kind != IdentifierUnknown, "Compiled type search without a kind");
  Ref<IdentifierTI> found;
  GetTypeInfo(m_view.FindIdentifier(static_cast<uint32_t>(kind), ToU16(name))).CastTo(found);
  return found;
}

// Takes the first entry in table order that matches ignoring case, whereas FindIdentifier also
// wants the exact spelling.
Ref<IdentifierTI> CompHelp::FindIdentifierLinear(int32_t kind, const String& name) {
  DT_ASSERT_MSG(kind != IdentifierUnknown, "Compiled type search without a kind");
  Ref<IdentifierTI> found;
  GetTypeInfo(m_view.FindIdentifierLinear(static_cast<uint32_t>(kind), ToU16(name))).CastTo(found);
  return found;
}

Ref<IdentifierTI> CompHelp::FindMember(uint32_t list, const String& name, InterfaceTI* context) {
  Ref<IdentifierTI> found;
  GetTypeInfo(m_view.FindMember(list, ToU16(name)), context).CastTo(found);
  return found;
}
