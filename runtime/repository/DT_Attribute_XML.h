// Attribute_XML and AttributeSet_XML: the attributes of an XML element.
//
// The set is an array of attributes in insertion order; lookups take the first
// match by name without regard to case. An attribute reports its changes to
// its owner set (OnAttributeChanged) only while it has one: the parser and the
// binary reader make attributes without an owner, so parsing a document
// records no changes; an attribute handed out to be written (set, found,
// removed) belongs to its set, so every later change is recorded.
//
// An attribute named "name" through SetName is marked as the node's Name: when
// its value changes, the XML store's name index follows it.
//
// Sharing. Copy does not copy the attributes: both sets then hold one counted
// array, and the first of them that writes takes a private copy of it first
// (copy-on-write). The XML store copies every document it loads, so this
// spares it a copy of every attribute of every element.
//
// The parser's form. The attributes a document is parsed with are kept
// packed in one block written once, values included (an application has
// many elements, most with a handful of short attributes): per attribute
// the number of its name in the table of shared names (see SharedNames in
// the source) and where its value lies in the block. A value is kept as
// bytes of Latin-1 when every value of the block fits them, else as UTF-16
// units; a GUID attribute whose text is exactly what NodeGuid::Format
// writes for an identity without instance (32 upper-case digits) is kept
// as the GUID's 16 bytes and formatted when read as text, which gives back
// the same text. A packed set reads as the attributes the parser would
// otherwise have made (no owner, not marked as the Name, no namespace, the
// value a text); it takes the full form (an Attribute_XML per attribute)
// when an attribute is first handed out to be written (Find, FindByValue,
// GetAt, FindOrAdd) or the set changes. Reads by name or by index
// (GetString, NameAt, ...) and sharing leave it packed. Attributes in a
// namespace, and names the shared table has no room for, are never packed.
//
// The identity kept as its bytes. A set without attributes can hold the
// identity the store gives its element as the GUID's 16 bytes instead of a
// GUID attribute holding 32 digits of text: an application has many
// elements, and the store's indexes keep the identity as bytes anyway. Such
// a set reads exactly as one holding that attribute (its only one, named
// "GUID", its value the text form, this set its owner): the attribute is
// made when it is first read, when the set is read as a whole (iterated,
// copied, written out) or changed. Lookups of any other name, the count and
// the store's identity reads do not make it. Making it takes a lock, so
// readers on several threads may meet there.
//
// Invariants of the shared array:
//  - An array held by more than one set is never written in place, and no
//    pointer that allows writing (Find, FindByValue, GetAt, FindOrAdd) is
//    handed out into it: every such path calls MakeWritable first, which
//    gives the set an array of its own.
//  - An attribute's owner pointer is read only through a writable array. A
//    set made by Copy (m_adoptOnWrite) becomes the owner of every attribute
//    when it takes its array; any other set becomes the owner of those that
//    had one. So the owners of a shared array are never used, and an
//    attribute of one set never reports its changes to the other.
#pragma once

#include <cstdint>

#include "repository/DT_Attribute.h"

class AttributeSet_XML;
struct NodeGuid;

class Attribute_XML final : public Attribute {
public:
  Attribute_XML() = default;

  String GetName() const override { return m_name; }
  void SetName(const String& name) override;
  Var GetValue() const override { return m_value; }
  void SetValue(const Var& value) override;
  String GetValueString() const override;
  void SetValueString(const String& text) override;
  void SerializeOut(OutputStream& out) const override;
  void SerializeIn(InputStream& in) override;
  // As SerializeIn, answering false (Status set) on bad input.
  bool Read(InputStream& in);

  const String& Name() const { return m_name; }
  const Var& Value() const { return m_value; }
  int32_t NamespaceIndex() const { return m_namespace; }
  void SetNamespaceIndex(int32_t index) { m_namespace = index; }
  bool IsNameAttribute() const { return m_isName; }
  // Stores a text value as the parser reads it: no owner is told, no old
  // value is kept.
  void SetParsedValue(const String& text);
  void SetParsedValue(String&& text);

private:
  friend class AttributeSet_XML;

  void Assign(const Var& value, const String* asText);

  AttributeSet_XML* m_owner = nullptr;  // not counted; null: changes are not reported
  String m_name;
  Var m_value;
  int32_t m_namespace = -1;
  bool m_isName = false;
};

class AttributeSet_XML : public AttributeSet {
public:
  DT_OBJECT(AttributeSet_XML, AttributeSet)

public:
  AttributeSet_XML() = default;
  ~AttributeSet_XML() override;

  // Shares the other set's attributes (see Sharing above).
  void Copy(const AttributeSet& other) override;
  String GetString(const String& name, const String& defaultValue) const override;
  bool GetBool(const String& name, bool defaultValue) const override;
  int32_t GetInt32(const String& name, int32_t defaultValue) const override;
  void GetValue(const String& name, Var& out) const override;
  void SetString(const String& name, const String& value) override;
  int32_t GetCount() const override { return int32_t(Count()); }
  void Remove(const String& name) override;
  void RemoveAll() override;
  bool Has(const String& name) const override { return FindIndex(name) >= 0; }
  Attribute* FindByValue(const String& name, const Var& value) override;
  Attribute* Find(const String& name) override;
  Attribute* GetAt(int32_t index) override;
  void SerializeOut(OutputStream& out) const override;
  bool SerializeIn(InputStream& in) override;

  // The first attribute of that name, appended (no owner, not marked as the
  // Name, no namespace) when missing. The parser fills attributes through it.
  Attribute_XML& FindOrAdd(const String& name);
  // Room for count more attributes.
  void ReserveAttributes(size_t count);

  // The number of a name in the table of shared names, or kUnshared when
  // the table has no room for it. Numbers are never reused: the name is
  // kept for the life of the process.
  static constexpr uint32_t kUnshared = ~uint32_t(0);
  static uint32_t ShareName(const String& name);
  static const String& SharedName(uint32_t number);
  // Whether a shared name is the GUID or the Name attribute's (case ignored).
  enum SharedKind : uint8_t { kOtherName, kGuidName, kNameName };
  static SharedKind SharedNameKind(uint32_t number);

  // One parsed attribute, for SetParsedAttributes: its name (the shared
  // one when it has a number, else `name`) and its value's units, which
  // stay the caller's.
  struct ParsedAttribute {
    uint32_t shared = kUnshared;
    String name;
    const char16_t* value = nullptr;
    uint32_t length = 0;
    int32_t ns = -1;
    const String& Name() const { return shared != kUnshared ? SharedName(shared) : name; }
  };
  // What the parser may already know of the attributes it hands over, when
  // every name is shared and in no namespace: the sum of the values'
  // lengths and the indexes of the GUID and Name attributes (kNoIndex for
  // none).
  static constexpr uint16_t kNoIndex = 0xFFFF;
  struct ParsedLayout {
    size_t units = 0;
    uint16_t guidAt = kNoIndex;
    uint16_t nameAt = kNoIndex;
  };
  // Gives a set without attributes the parser's attributes (names distinct
  // without regard to case). `wide`: some value has a unit beyond Latin-1.
  // `narrow`, when given (and not wide), holds every value's units as bytes,
  // in order, back to back: the block copies them from there in one go.
  // `layout`, when given, spares reading every name and length once more.
  void SetParsedAttributes(const ParsedAttribute* attrs, size_t count, bool wide, const uint8_t* narrow,
                           const ParsedLayout* layout = nullptr);

  // Reads by index for the writer, the binary form and the store, which
  // leave a packed set packed. Valid until the set's attributes next change.
  // An identity kept as bytes is made first, as for any read of the whole
  // set.
  int32_t IndexOf(const String& name) const { return FindIndex(name); }
  const String& NameAt(size_t index) const;
  String ValueStringAt(size_t index) const;
  // The identity the attribute at index holds, read as NodeGuid::Parse
  // reads its text (a zero GUID when it is none).
  void IdentityAt(size_t index, NodeGuid& out) const;
  // The indexes of the first GUID and the first Name attribute (names
  // compared without regard to case), -1 for a missing one, in one pass.
  void IdentityIndexes(int32_t& guid, int32_t& name) const;
  // IdentityIndexes, and IdentityAt the GUID attribute (a zero GUID when
  // there is none), in one read of the set.
  void Identity(int32_t& guid, int32_t& name, NodeGuid& id) const;
  // Whether the attribute at index is kept as a GUID's bytes (for tests).
  bool IsIdentityBytesAt(size_t index) const;
  int32_t NamespaceAt(size_t index) const;
  // A free copy of the attribute (no owner).
  Attribute_XML CopyAt(size_t index) const;
  // Whether the attributes are held in the parser's packed form (for tests).
  bool IsPacked() const;
  // True when both sets hold one shared array (for tests of the sharing).
  bool SharesAttributesWith(const AttributeSet_XML& other) const {
    return m_array != nullptr && m_array == other.m_array;
  }

  // Keeps the identity as its bytes (see above); false, and nothing done,
  // when the set has attributes or the identity has an instance number.
  bool SetCompactIdentity(const NodeGuid& id);
  // The identity kept as bytes, when the set holds one that way.
  bool GetCompactIdentity(NodeGuid& out) const;
  // Whether the identity is still kept as bytes (for tests).
  bool HasCompactIdentity() const { return IsCompact(__atomic_load_n(&m_array, __ATOMIC_ACQUIRE)); }

  // Identities given when first asked for. A store gives an element of its
  // tree that has neither attributes nor an identity one that is made the
  // first time anything reads it (the set reads as holding it all along, as
  // one kept as bytes does): an application of many plain elements holds no
  // identity, and no index entry, for the elements nobody asks about. Made,
  // it is kept as bytes and the installed hook is told under the identity
  // lock, before anyone can read it. False when the set has attributes.
  bool OweIdentity();
  bool IsIdentityOwed() const { return __atomic_load_n(&m_array, __ATOMIC_ACQUIRE) == OwedMark(); }
  // Makes an owed identity without telling the hook (a node that leaves its
  // store keeps the identity it would have had); nothing for any other set.
  void SettleOwedIdentity();
  using IdentityMadeHook = void (*)(AttributeSet_XML& set, const NodeGuid& id);
  static void SetIdentityMadeHook(IdentityMadeHook hook);

protected:
  int32_t FindIndex(const String& name) const;
  // Copy without the kind check: element duplication.
  void ShareAttributes(const AttributeSet_XML& other);
  // Makes this set behave as a set that ShareAttributes filled: on its
  // first write it becomes the owner of every attribute.
  void AdoptAttributesOnWrite() { m_adoptOnWrite = m_array != nullptr; }
  // Asks the processor to start loading the attribute array (a hint for walks
  // over many elements; changes nothing).
  void PrefetchAttributes() const {
    if (m_array && !IsCompact(m_array)) {
      __builtin_prefetch(m_array);
      __builtin_prefetch(reinterpret_cast<const char*>(m_array) + 64);
    }
  }

private:
  struct Array;

  // A compact identity is a 16-byte block of the identity slab whose address
  // is stored in m_array with its lowest bit set (its blocks are aligned to 8).
  // An owed identity is the compact mark without a block.
  static bool IsCompact(const Array* a) { return (reinterpret_cast<uintptr_t>(a) & 1) != 0; }
  static Array* OwedMark() { return reinterpret_cast<Array*>(uintptr_t(1)); }
  // Under the identity lock: gives an owed identity its bytes, telling the
  // hook when asked to; answers m_array.
  Array* MakeOwedIdentityLocked(bool tell) const;
  // The array, the identity attribute made first when it was kept as bytes.
  Array* Arr() const;
  // The value of attribute index as a Var, for typed reads.
  Var ValueAt(size_t index) const;
  Array* ExpandIdentity() const;
  // Lets go of the array or the identity bytes; m_array is left dangling.
  void DropArray();

  size_t Count() const;
  // Gives this set an array of its own (see the invariants above) and
  // answers its attributes, ready to be written.
  Attribute_XML* MakeWritable();
  void TakeFullForm();
  Attribute_XML& Append();
  void DropLast();

  mutable Array* m_array = nullptr;  // null: no attributes; lowest bit set: the identity as bytes
  bool m_flag = false;          // copied by Copy, cleared by SerializeIn
  bool m_adoptOnWrite = false;  // set by Copy: own every attribute on the first write
};

// Maximum number of attributes the binary reader accepts on one element.
constexpr int32_t MaxSerializedAttributes = 1 << 20;
