// The compiled type-information block: a flat image of a whole type library
// that the runtime reads in place. This file holds the layout, the writer that
// compiles a type-library tree into a block, and a validating raw view of a
// block. Like the byte-level hive layer it depends on the standard library
// only, so the build-time hive tool can compile libraries.
//
// Layout (unsigned 32-bit little-endian words, absolute offsets, 0xFFFFFFFF =
// none): a 16-byte header (table, strings, records, lists offsets), the
// identifier table (count, then {identifier string, kind, record} entries
// sorted by kind, then identifier ignoring case), the records (a 32-byte head
// {GUID, instance, short name, identifier, kind} and a body by kind), the
// lists (count, then record offsets) and the strings (length in UTF-16 units,
// the units, a 0 unit, padding to 4 bytes).
//
// Invariants that TypeInfoBlockView::Attach establishes:
//  - every table entry, record, list and string lies inside the block, and
//    every record field that names a record names one listed in the table;
//  - each record's kind is 1 to 9 and its body fits;
//  - interface base chains end (no interface is its own base, however far).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "repository/DT_HiveImage.h"

// Identifier kinds, as in the table and in the type-information objects.
enum TypeInfoKind : uint32_t {
  kTIUnknown = 0,
  kTIProperty = 1,
  kTIMethod = 2,
  kTIConstant = 3,
  kTIInterface = 4,
  kTINamespace = 5,
  kTIEnum = 6,
  kTIEvent = 7,
  kTIInstance = 8,
  kTIArg = 9,
};

// Record head fields.
enum TypeInfoRecordField : uint32_t {
  kTIRecInstance = 16,
  kTIRecName = 20,
  kTIRecIdentifier = 24,
  kTIRecKind = 28,
  kTIRecBody = 32,
};

// Body fields (offsets from the record start), by kind.
enum : uint32_t {
  kTIPropOwner = 32, kTIPropFlags = 36, kTIPropType = 40, kTIPropTypeRecord = 44, kTIPropCategory = 48,
  kTIPropDefault = 52, kTIPropEnum = 56,
  kTIMethodOwner = 32, kTIMethodFlags = 36, kTIMethodRequired = 40, kTIMethodArgs = 44,
  kTIConstOwner = 32, kTIConstValue = 36, kTIConstType = 40, kTIConstEnum = 44,
  kTIIfaceOwner = 32, kTIIfaceMembers = 36, kTIIfaceFlags = 40, kTIIfaceBase = 44, kTIIfacePrefix = 48,
  kTIIfaceSpare = 52,
  kTINsOwner = 32, kTINsMembers = 36,
  kTIEnumOwner = 32, kTIEnumConstants = 36,
  kTIEventOwner = 32, kTIEventArgs = 36,
  kTIInstOwner = 32, kTIInstFlags = 36, kTIInstTarget = 40, kTIInstTargetRecord = 44,
  kTIArgFlags = 32, kTIArgDefault = 36, kTIArgEnum = 40,
};

// Flag bits.
enum : uint32_t {
  kTIPropReadOnly = 1, kTIPropHidden = 2, kTIPropRuntimeOnly = 4,
  kTIMethodVariableArgs = 1,
  kTIIfaceExtensible = 1, kTIIfaceNewable = 2, kTIIfaceGeneralized = 4, kTIIfaceCanDesign = 8,
  kTIIfaceContextExclusive = 16, kTIIfaceChildNameScope = 32,
  kTIInstLazyLoad = 1,
  kTIArgOptional = 1, kTIArgPassThrough = 2,
};

// Size of a record of each kind (0 for kinds outside 1 to 9).
uint32_t TypeInfoRecordSize(uint32_t kind);

// The kind an element name of the type library becomes (case ignored), or 0.
uint32_t TypeInfoKindOfElement(const std::u16string& element);

// Reads a type-library boolean ("1", "true", ...): the first character 1, T, Y, t or y.
bool TypeInfoParseBool(const std::u16string& text, bool fallback);

// Compiles the type library under a `TypeInfo` node into a block.
// False with an error text when the library cannot be laid out.
bool WriteTypeInfoBlock(const HiveSourceNode& root, std::vector<uint8_t>& block, std::string* error = nullptr);

// A validated raw view of a block. The block is not copied.
class TypeInfoBlockView {
public:
  // A block inside the built-in hive (HiveTrust::BuiltIn) was checked when
  // the build made the hive: only its header and table bounds are read.
  bool Attach(const uint8_t* block, size_t size, HiveTrust trust = HiveTrust::Check);
  bool IsAttached() const { return m_block != nullptr; }
  const std::string& GetError() const { return m_error; }
  const uint8_t* GetBlock() const { return m_block; }

  uint32_t GetEntryCount() const { return m_count; }
  uint32_t GetEntryIdentifier(uint32_t index) const { return Word(m_table + 4 + 12 * index); }
  uint32_t GetEntryKind(uint32_t index) const { return Word(m_table + 4 + 12 * index + 4); }
  uint32_t GetEntryRecord(uint32_t index) const { return Word(m_table + 4 + 12 * index + 8); }

  uint32_t Word(uint32_t offset) const { return HiveReadU32(m_block + offset); }
  uint32_t GetField(uint32_t record, uint32_t field) const { return Word(record + field); }
  uint32_t GetKind(uint32_t record) const { return Word(record + kTIRecKind); }
  HiveKey GetKey(uint32_t record) const;

  // The text at a string offset; the empty text for none.
  std::u16string GetString(uint32_t offset) const;
  std::u16string GetFieldString(uint32_t record, uint32_t field) const { return GetString(GetField(record, field)); }

  uint32_t GetListCount(uint32_t list) const { return list == kHiveNone ? 0 : Word(list); }
  uint32_t GetListItem(uint32_t list, uint32_t index) const;  // none outside the list

  // The record of (kind, identifier): binary search, case included.
  uint32_t FindIdentifier(uint32_t kind, const std::u16string& name) const;
  // The first record in table order of that kind whose identifier equals name ignoring case.
  uint32_t FindIdentifierLinear(uint32_t kind, const std::u16string& name) const;
  // The record in a sorted member or constant list whose short name equals name, case included.
  uint32_t FindMember(uint32_t list, const std::u16string& name) const;

private:
  bool Fail(const char* what, uint64_t offset);
  bool CheckString(uint32_t offset);
  bool CheckList(uint32_t offset);
  bool CheckRecordRef(uint32_t offset) const;
  int CompareNoCase(const std::u16string& text, uint32_t offset) const;
  bool EqualsExact(const std::u16string& text, uint32_t offset) const;

  const uint8_t* m_block = nullptr;
  size_t m_size = 0;
  uint32_t m_table = 0;
  uint32_t m_count = 0;
  std::vector<uint32_t> m_records;  // sorted record offsets of the table
  std::vector<uint64_t> m_recordBits;  // while attaching: a bit per byte, set where a record starts
  std::string m_error;
};
