// The hive image at byte level: the layout constants, a validating read-only
// view over an image (HiveImage) and the two-pass builder that produces one
// (HiveImageBuilder).
//
// This layer depends on the C++ standard library alone, so that the build-time
// hive tool can compile it without the rest of the runtime. The runtime's
// HiveHeader and HiveWriter objects sit on top of it.
//
// Image layout (all integers unsigned 32-bit little-endian, offsets from the
// first byte, 0xFFFFFFFF = none): header (32 + 4 x roots), GUID index (24 bytes
// an entry), name index (12 bytes an entry), node-offset lists, node records
// (60 + 8 x attributes), string items, data blocks.
//
// Invariants that HiveImage::Attach establishes before it accepts an image, so
// that every later read can trust the image without further checks:
//  - every section, record, attribute pair, string item and data block lies
//    inside the image (all sums computed in 64 bits);
//  - the GUID index is strictly ascending by (GUID bytes, instance), and each
//    entry's identity equals that of the record it points at;
//  - the records are exactly those of the GUID index, and they form a forest:
//    walking from the roots through first-child and next-sibling links reaches
//    every record exactly once, each child's parent and previous-sibling links
//    agree with the walk, and a root has no parent; so parent chains and child
//    lists always end;
//  - every link, root and node-offset list entry is none or a record offset;
//  - the name index is strictly ascending by name ignoring case, and each node
//    listed under a name carries that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

constexpr uint32_t kHiveMagic = 0x07271970u;
constexpr uint32_t kHiveVersion = 1;
constexpr uint32_t kHiveStringModeWide = 2;
constexpr uint32_t kHiveStringModeNarrow = 1;
constexpr uint32_t kHiveNone = 0xFFFFFFFFu;

constexpr uint32_t kHiveHeaderSize = 32;
constexpr uint32_t kHiveGuidEntrySize = 24;
constexpr uint32_t kHiveNameEntrySize = 12;
constexpr uint32_t kHiveRecordSize = 60;
constexpr uint32_t kHiveAttrPairSize = 8;

// Field offsets inside a node record.
enum HiveRecordField : uint32_t {
  kHiveRecInstance = 16,
  kHiveRecType = 20,
  kHiveRecText = 24,
  kHiveRecName = 28,
  kHiveRecParent = 32,
  kHiveRecNext = 36,
  kHiveRecPrev = 40,
  kHiveRecFirstChild = 44,
  kHiveRecData = 48,
  kHiveRecDataLength = 52,
  kHiveRecAttrCount = 56,
  kHiveRecAttrs = 60,
};

// Kinds of string item (the low two bits of the item's header word).
enum HiveStringKind : uint32_t {
  kHiveStringNarrow = 0,
  kHiveStringWide = 1,
  kHiveStringBinary = 2,
  kHiveStringOther = 3,
};

// A node identity as the hive stores it: the 16 GUID bytes in memory order and
// the instance number.
struct HiveKey {
  uint8_t guid[16] = {};
  uint32_t instance = 0;
};

// Orders identities by the GUID bytes (unsigned, from the first), then by
// instance: the order of the GUID index.
int HiveCompareKeys(const HiveKey& a, const HiveKey& b);

// Compares UTF-16 texts the way the name index orders them: A to Z taken as
// a to z, then unit by unit by value; a shorter prefix sorts first.
int HiveCompareNoCase(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength);
inline int HiveCompareNoCase(const std::u16string& a, const std::u16string& b) {
  return HiveCompareNoCase(a.data(), a.size(), b.data(), b.size());
}

uint32_t HiveReadU32(const uint8_t* p);
void HiveWriteU32(std::vector<uint8_t>& out, uint32_t value);

// One string item as found in an image.
struct HiveString {
  uint32_t kind = kHiveStringOther;
  uint32_t length = 0;            // characters for kinds 0 and 1, bytes otherwise
  const uint8_t* chars = nullptr; // first byte after the header word; null for none
};

// How Attach takes an image. An image from outside the program (a file, a
// compiled application, a block handed to start-up) is checked in full. The
// program's own built-in image passed the same checks when the build made it
// (the hive tool refuses to write one that does not), so its header is read
// and its records are trusted.
enum class HiveTrust { Check, BuiltIn };

// A validated, read-only view of one hive image. The image is never copied or
// written; whoever attached it keeps it alive for the view's life.
class HiveImage {
public:
  enum AttachResult {
    Accepted = 0,
    NotAHive = 1,  // wrong magic, version or string mode: refused without an error
    Corrupt = 2,   // looks like a hive but breaks a rule: GetError says which
  };

  AttachResult Attach(const uint8_t* image, size_t size, HiveTrust trust = HiveTrust::Check);
  void Detach();

  bool IsAttached() const { return m_image != nullptr; }
  const uint8_t* GetImage() const { return m_image; }
  size_t GetSize() const { return m_size; }

  // Why the last Attach answered Corrupt, and the offset that broke the rule.
  const std::string& GetError() const { return m_error; }
  uint32_t GetErrorOffset() const { return m_errorOffset; }

  uint32_t GetRootCount() const { return m_rootCount; }
  uint32_t GetRoot(uint32_t index) const;  // record offset or none
  uint32_t GetNodeCount() const { return m_guidCount; }
  uint32_t GetNameCount() const { return m_nameCount; }

  // The record with this identity (binary search of the GUID index), or none.
  uint32_t FindById(const HiveKey& key) const;

  // The first record listed under the name (case ignored) whose element name
  // equals type (case ignored; an empty type matches every record) and that is
  // the scope node or lies below it. A null scope accepts every record.
  uint32_t FindByName(const std::u16string& name, const HiveKey* scope, const std::u16string& type) const;

  // Calls visit(record) for every record, each once, from the roots down; the
  // walk ends because an accepted image's records form a forest.
  template <class Visit>
  void ForEachRecord(Visit visit) const {
    std::vector<uint32_t> pending;
    for (uint32_t r = 0; r < m_rootCount; ++r) {
      if (GetRoot(r) != kHiveNone)
        pending.push_back(GetRoot(r));
    }
    while (!pending.empty()) {
      uint32_t record = pending.back();
      pending.pop_back();
      visit(record);
      for (uint32_t child = GetField(record, kHiveRecFirstChild); child != kHiveNone;
           child = GetField(child, kHiveRecNext))
        pending.push_back(child);
    }
  }

  // Record fields.
  uint32_t GetField(uint32_t record, uint32_t field) const { return HiveReadU32(m_image + record + field); }
  HiveKey GetKey(uint32_t record) const;
  uint32_t GetAttrCount(uint32_t record) const { return GetField(record, kHiveRecAttrCount); }
  uint32_t GetAttrName(uint32_t record, uint32_t index) const;
  uint32_t GetAttrValue(uint32_t record, uint32_t index) const;
  // The data block: null with length 0 when the record has none.
  const uint8_t* GetData(uint32_t record, uint32_t* length) const;

  // String items: the item at an offset (kind Other and no characters for none).
  HiveString GetString(uint32_t offset) const;
  // The item read as text: kinds 0 (widened unsigned) and 1; others and none give "".
  std::u16string GetText(uint32_t offset) const;
  // The string field of a record read as text.
  std::u16string GetFieldText(uint32_t record, uint32_t field) const { return GetText(GetField(record, field)); }

private:
  bool Fail(const char* what, uint64_t offset);
  bool CheckString(uint32_t offset, bool textOnly);
  bool IsRecord(uint32_t offset) const;
  size_t RecordIndex(uint32_t offset) const;
  bool ValidateRecords();
  bool ValidateTree();
  bool ValidateNames();
  bool TextEqualsNoCase(uint32_t offset, const std::u16string& text) const;
  int CompareText(const std::u16string& text, uint32_t offset) const;

  const uint8_t* m_image = nullptr;
  size_t m_size = 0;
  uint32_t m_rootCount = 0;
  uint32_t m_guidOffset = 0;
  uint32_t m_guidCount = 0;
  uint32_t m_nameOffset = 0;
  uint32_t m_nameCount = 0;
  std::vector<uint32_t> m_records;  // record offsets, ascending: the membership test
  std::string m_error;
  uint32_t m_errorOffset = 0;
};

// One node of a tree to be written, as the builder sees it. The runtime's
// writer answers these from repository nodes; the hive tool from its own tree.
class HiveSourceNode {
public:
  virtual ~HiveSourceNode() = default;
  virtual HiveKey GetKey() const = 0;
  virtual std::u16string GetType() const = 0;
  virtual std::u16string GetText() const = 0;
  // Attributes in order, values as text; "Name" and "GUID" may be among them.
  virtual uint32_t GetAttributeCount() const = 0;
  virtual std::u16string GetAttributeName(uint32_t index) const = 0;
  virtual std::u16string GetAttributeText(uint32_t index) const = 0;
  // Linked nodes, null when none.
  virtual std::shared_ptr<HiveSourceNode> GetParent() const = 0;
  virtual std::shared_ptr<HiveSourceNode> GetFirstChild() const = 0;
  virtual std::shared_ptr<HiveSourceNode> GetNextSibling() const = 0;
  virtual std::shared_ptr<HiveSourceNode> GetPrevSibling() const = 0;
};

// What a build with data asks of its caller.
class HiveBuildHooks {
public:
  virtual ~HiveBuildHooks() = default;
  // Appends the node's compiled data to out (nothing when it has none). False
  // with an error text drops whatever was appended: the node gets no data block.
  virtual bool Compile(const HiveSourceNode& node, std::vector<uint8_t>& out, std::u16string& error) = 0;
  virtual void OnBuildInfo(const HiveSourceNode& node, uint32_t length) {}
  virtual void OnBuildError(const HiveSourceNode& node, const std::u16string& error) {}
};

// Builds one image in two passes: AddRoot lays nodes out (record offsets,
// pooled strings, names), Build writes the sections in order.
class HiveImageBuilder {
public:
  // Alignment 0 or 4 and string mode 0, 1 or 2; set before the first root.
  void SetAlignment(uint32_t alignment) { m_alignment = alignment == 4 ? 4 : 0; }
  void SetStringMode(uint32_t mode) { m_stringMode = mode; }

  // Lays the node (and with recurse its descendants) out and appends it to the
  // roots. False, with nothing changed, when an identity of the tree is already
  // laid out or appears twice in it (the image would lose a record).
  bool AddRoot(std::shared_ptr<HiveSourceNode> node, bool recurse, std::string* error = nullptr);

  // Writes the image into out. With hooks, each node's data comes from them.
  // False when the image would exceed the 32-bit offsets.
  bool Build(std::vector<uint8_t>& out, HiveBuildHooks* hooks, std::string* error = nullptr);

  uint32_t GetRootCount() const { return static_cast<uint32_t>(m_roots.size()); }

private:
  struct NameEntry {
    std::u16string spelling;
    std::vector<uint32_t> records;
  };
  struct Root {
    std::shared_ptr<HiveSourceNode> node;
    bool recurse;
  };

  void AddString(const std::u16string& text);
  void Layout(const HiveSourceNode& node, bool recurse);
  bool CollectKeys(const HiveSourceNode& node, bool recurse, std::vector<HiveKey>& keys);
  uint32_t StringOffset(const std::u16string& text) const;
  uint32_t LinkOffset(const std::shared_ptr<HiveSourceNode>& node) const;
  void WriteNode(std::vector<uint8_t>& out, std::vector<uint8_t>& data, const HiveSourceNode& node, bool recurse,
                 HiveBuildHooks* hooks);

  struct KeyLess {
    bool operator()(const HiveKey& a, const HiveKey& b) const { return HiveCompareKeys(a, b) < 0; }
  };
  struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return HiveCompareNoCase(a, b) < 0; }
  };

  uint32_t m_alignment = 0;
  uint32_t m_stringMode = 0;
  std::vector<Root> m_roots;
  std::map<HiveKey, uint32_t, KeyLess> m_identities;       // identity -> relative record offset
  std::unordered_map<std::u16string, uint32_t> m_stringIndex;  // text (exact) -> relative item offset
  std::vector<std::u16string> m_strings;                       // in the order met
  std::map<std::u16string, NameEntry, NoCaseLess> m_names;     // name (case ignored) -> records
  uint64_t m_nodeAreaSize = 0;
  uint64_t m_stringAreaSize = 0;
  uint64_t m_nameListSize = 0;
  // Section offsets of the build in progress.
  uint32_t m_recordsOffset = 0;
  uint32_t m_stringsOffset = 0;
  uint32_t m_dataOffset = 0;
};

// Whether an attribute is kept out of the pairs ("Name" and "GUID", any case).
bool HiveIsReservedAttribute(const std::u16string& name);
