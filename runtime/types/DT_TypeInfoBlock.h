// CompHelp: the reader of a compiled type-information block. It validates
// the block once (every offset and count against its size), then makes the
// type-information objects of its records on first request and caches them
// by key for its own life.
#pragma once

#include <unordered_map>

#include "types/DT_TypeInfo.h"
#include "types/DT_TypeInfoBlockFormat.h"

class CompHelp : public DispatchObject {
  DT_OBJECT(CompHelp, DispatchObject)

public:
  // A reader over the block, or null (with DT_ERR_HIVE_CORRUPT in the
  // status) when the block breaks its layout. The block is not copied: it
  // must outlive the reader.
  static Ref<CompHelp> Create(const uint8_t* block, size_t size);
  ~CompHelp() override;

  const TypeInfoBlockView& View() const { return m_view; }
  String GetString(uint32_t offset) const;
  uint32_t GetField(uint32_t record, uint32_t field) const { return m_view.GetField(record, field); }

  // The object of a record. With a context (an interface through whose
  // member list the record was reached) the object is cached under the
  // context's name and binds its natives from the context upwards.
  Ref<TypeInfoNode> GetTypeInfo(uint32_t record, InterfaceTI* context = nullptr);
  Ref<IdentifierTI> FindIdentifier(int32_t kind, const String& name);
  Ref<IdentifierTI> FindIdentifierLinear(int32_t kind, const String& name);
  Ref<IdentifierTI> FindMember(uint32_t list, const String& name, InterfaceTI* context);

  // Drops every cached object (they point back at this reader).
  void Clear();

private:
  CompHelp() = default;
  struct NoCaseHash {
    size_t operator()(const String& a) const { return HashNoCase(a.GetWChars(), size_t(a.Length())); }
  };
  struct NoCaseEqual {
    bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) == 0; }
  };

  TypeInfoBlockView m_view;
  // Every type and member an application's binding reaches is looked up
  // here, several times each, at every start.
  std::unordered_map<String, Ref<TypeInfoNode>, NoCaseHash, NoCaseEqual> m_cache;
};
