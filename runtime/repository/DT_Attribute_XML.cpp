// Attribute_XML and AttributeSet_XML: typed reads, writes with change
// notification, and the name rules of XML element attributes.
#include "repository/DT_Attribute_XML.h"

#include <bit>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository_XML.h"

// --- AttributeSet: the event part, made on demand ----------------------------------

AttributeSet::~AttributeSet() { delete m_events; }

EventSource& AttributeSet::Events() {
  EventSource* have = __atomic_load_n(&m_events, __ATOMIC_ACQUIRE);
  if (have) return *have;
  auto* made = new EventSource();
  if (__atomic_compare_exchange_n(&m_events, &have, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return *made;
  delete made;  // another thread installed one first
  return *have;
}

const EventSource& AttributeSet::Events() const {
  static const EventSource* const none = new EventSource();  // never subscribed to, never freed
  EventSource* have = __atomic_load_n(&m_events, __ATOMIC_ACQUIRE);
  return have ? *have : *none;
}

bool AttributeSet::HasEventEntries() const {
  EventSource* have = __atomic_load_n(&m_events, __ATOMIC_ACQUIRE);
  return have && have->HasEntries();
}

// --- Attribute_XML -------------------------------------------------------------

void Attribute_XML::SetName(const String& name) {
  m_name = name;
  m_isName = name.EqualsNoCase(u"name");
}

String Attribute_XML::GetValueString() const { return m_value.GetString(); }

// Tells the name index about a new Name, keeps the old value, assigns, then
// reports the change to the owner.
void Attribute_XML::Assign(const Var& value, const String* asText) {
  if (m_isName && m_owner) {
    Node* element = m_owner->AsNode();
    if (element && element->HasDocument()) {
      if (StoreRoot_XML* store = StoreRoot_XML::Get())
        store->RenameNode(m_value.GetString(), asText ? *asText : value.GetString(), element);
    }
  }
  Var old = m_value;
  m_value = value;
  if (m_owner) m_owner->OnAttributeChanged(m_name, m_value, old);
}

void Attribute_XML::SetValue(const Var& value) { Assign(value, nullptr); }

void Attribute_XML::SetParsedValue(const String& text) {
  DT_ASSERT_MSG(!m_owner && !m_isName, "only fresh parsed attributes take a parsed value");
  m_value.SetStringW(text);
}

void Attribute_XML::SetParsedValue(String&& text) {
  DT_ASSERT_MSG(!m_owner && !m_isName, "only fresh parsed attributes take a parsed value");
  m_value.SetStringW(std::move(text));
}

void Attribute_XML::SetValueString(const String& text) {
  Var v = Var::VarFromString(text);
  Assign(v, &text);
}

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace

// --- The shared names of packed attributes ------------------------------------------
//
// A packed block names its attributes by number in this table instead of
// holding a counted String each: an application's elements use a few dozen
// attribute names over and over, and a count per attribute is an atomic
// step per attribute for every element made, shared and freed. Each entry
// also says whether the name is the one the store reads the identity or
// the Name from, so the store finds both without comparing texts.
//
// Invariants:
//  - An entry, once made, is never changed, moved nor freed: blocks refer to
//    it by number, without a count, on any thread, for the life of the
//    process (the table itself is never destroyed).
//  - Entries are made and numbered under m_lock; a number is handed out
//    only after its entry is complete and its chunk published (release
//    store), and reaches other threads only inside a block handed over by
//    the usual means, so a reader always finds a complete entry.
//  - The table holds at most kMaxNames names and kMaxUnits units of text:
//    the elements of a document with more distinct names than that keep
//    those names in full form, so no input grows it without bound.
namespace {

class SharedNames {
public:
  enum Tag : uint8_t { kPlain, kGuid, kName };
  struct Entry {
    String text;
    Tag tag;
  };

  static SharedNames& Get() {
    static SharedNames* const table = new SharedNames();
    return *table;
  }

  uint32_t Number(const String& name) {
    std::u16string_view key(name.GetWChars(), size_t(name.Length()));
    std::lock_guard<std::mutex> guard(m_lock);
    if (auto found = m_numbers.find(key); found != m_numbers.end()) return found->second;
    if (m_count == kMaxNames || m_units + key.size() > kMaxUnits) return AttributeSet_XML::kUnshared;
    uint32_t number = m_count;
    Entry* chunk = m_chunks[number / kChunk];
    if (!chunk) {
      chunk = static_cast<Entry*>(::operator new(sizeof(Entry) * kChunk));
      __atomic_store_n(&m_chunks[number / kChunk], chunk, __ATOMIC_RELEASE);
    }
    Tag tag = name.EqualsNoCase(u"GUID") ? kGuid : name.EqualsNoCase(u"Name") ? kName : kPlain;
    Entry* made = new (chunk + number % kChunk) Entry{String::FromUnits(key.data(), int(key.size())), tag};
    m_numbers.emplace(std::u16string_view(made->text.GetWChars(), key.size()), number);
    m_units += key.size();
    m_count = number + 1;
    return number;
  }

  const Entry& At(uint32_t number) const {
    DT_ASSERT_MSG(number < kMaxNames, "not a shared name's number");
    return __atomic_load_n(&m_chunks[number / kChunk], __ATOMIC_ACQUIRE)[number % kChunk];
  }

private:
  static constexpr uint32_t kChunk = 256;
  static constexpr uint32_t kMaxNames = 1 << 16;
  static constexpr size_t kMaxUnits = size_t(1) << 20;

  std::mutex m_lock;
  std::unordered_map<std::u16string_view, uint32_t> m_numbers;  // keys are the entries' texts
  Entry* m_chunks[kMaxNames / kChunk] = {};
  uint32_t m_count = 0;
  size_t m_units = 0;
};

}  // namespace

uint32_t AttributeSet_XML::ShareName(const String& name) { return SharedNames::Get().Number(name); }

const String& AttributeSet_XML::SharedName(uint32_t number) { return SharedNames::Get().At(number).text; }
AttributeSet_XML::SharedKind AttributeSet_XML::SharedNameKind(uint32_t number) {
  SharedNames::Tag tag = SharedNames::Get().At(number).tag;
  return tag == SharedNames::kGuid ? kGuidName : tag == SharedNames::kName ? kNameName : kOtherName;
}

// --- The shared array ---------------------------------------------------------------

// A counted block: a two-word header, then the slots, of which the first
// `count` hold attributes. In the full form a slot is an Attribute_XML;
// blocks are made for exactly n attributes up to eight, then for the next
// power of two (CapacityFor). A full block of up to eight slots comes from
// the slab for its slot count, and `slabSlots` says which; a packed block
// of up to 128 bytes from the slab for its size (PackedSlabFor); any other
// comes from the heap (slabSlots 0), and a full one's slots are what the
// heap block holds.
//
// The packed form (`packed` set) is written once and holds exactly `count`
// attributes: after the header a PackedHead, then a PackedSlot per
// attribute, then the values in the slots' order, back to back. A value
// ends where the next one starts, the last at `end`. The head also says
// which attributes are the GUID and the Name, which the store reads from
// every element (a packed set has fewer than kNone attributes). The values are all
// Latin-1 bytes or all UTF-16 units (`wide`; the header and slots take an
// even number of bytes, so units are aligned); a slot marked `guid` holds
// the 16 bytes of a GUID instead (NodeGuid::GetBytes), whose text is what
// NodeGuid::Format writes for it.
//
// A full block has one more header word: the packed block it was made from
// (`retired`, one reference held), kept until the full block goes. Sets
// are read on several threads (a build reads the application on its own
// thread), and a reader may still be in the packed block when another
// thread makes the full one.
struct AttributeSet_XML::Array {
  static constexpr size_t kSlabbedSlots = 8;

  struct PackedHead {
    uint32_t end : 31;
    uint32_t wide : 1;
    uint16_t guidAt;  // the GUID attribute's index, kNone for none
    uint16_t nameAt;  // the Name attribute's index, kNone for none
  };
  static constexpr uint16_t kNone = 0xFFFF;
  struct PackedSlot {
    uint32_t name;  // its number among the shared names
    uint32_t at : 31;
    uint32_t guid : 1;
  };
  // One packed value, where it lies.
  struct PackedValue {
    const uint8_t* bytes;
    uint32_t size;
    bool wide;
    bool guid;
  };

  int32_t refs;
  uint32_t count : 27;
  uint32_t packed : 1;
  uint32_t slabSlots : 4;

  static constexpr size_t kFullHeader = sizeof(int32_t) + sizeof(uint32_t) + sizeof(Array*);
  static constexpr size_t kPackedHeader = sizeof(int32_t) + sizeof(uint32_t) + sizeof(PackedHead);
  static constexpr size_t kMaxPacked = kNone;
  static constexpr size_t kMaxPackedBytes = size_t(1) << 31;

  static size_t CapacityFor(size_t n) { return n <= kSlabbedSlots ? n : std::bit_ceil(n); }
  size_t Capacity() const {
    return slabSlots ? slabSlots : (MemBlockSize(this) - kFullHeader) / sizeof(Attribute_XML);
  }
  Array*& Retired() { return *reinterpret_cast<Array**>(reinterpret_cast<char*>(this) + sizeof(Array)); }
  Attribute_XML* Items() { return reinterpret_cast<Attribute_XML*>(reinterpret_cast<char*>(this) + kFullHeader); }
  PackedHead& Head() { return *reinterpret_cast<PackedHead*>(this + 1); }
  PackedSlot* Packed() { return reinterpret_cast<PackedSlot*>(reinterpret_cast<char*>(this) + kPackedHeader); }

  PackedValue ValueOf(size_t index) {
    PackedSlot* slots = Packed();
    uint32_t end = index + 1 < count ? slots[index + 1].at : Head().end;
    return {reinterpret_cast<const uint8_t*>(this) + slots[index].at, end - slots[index].at, Head().wide != 0,
            slots[index].guid != 0};
  }
  // The packed value as text.
  String TextOf(size_t index) {
    PackedValue v = ValueOf(index);
    if (v.guid) {
      NodeGuid id;
      id.SetBytes(v.bytes);
      return id.ToString();
    }
    if (v.wide) return String::FromUnits(reinterpret_cast<const char16_t*>(v.bytes), int(v.size / 2));
    return String(reinterpret_cast<const char*>(v.bytes), int(v.size));
  }

  static size_t BlockBytes(size_t slots) { return kFullHeader + slots * sizeof(Attribute_XML); }
  // The slab for full blocks of that many slots (1..8); never destroyed,
  // since sets may be released during the process's exit.
  static BlockSlab& SlabFor(size_t slots) {
    static BlockSlab* const slabs[kSlabbedSlots] = {
        new BlockSlab(BlockBytes(1)), new BlockSlab(BlockBytes(2)), new BlockSlab(BlockBytes(3)),
        new BlockSlab(BlockBytes(4)), new BlockSlab(BlockBytes(5)), new BlockSlab(BlockBytes(6)),
        new BlockSlab(BlockBytes(7)), new BlockSlab(BlockBytes(8))};
    return *slabs[slots - 1];
  }
  // Packed blocks of up to kSlabbedPackedBytes come from a slab per step of
  // kPackedStep bytes (a loaded application holds one per element that has
  // attributes: most have a handful, and seven short ones fit 128 bytes), so
  // they take no heap header, a large document's come from regions filled
  // ahead instead of fresh heap pages, and a thread hands them out from runs
  // without a lock (see DT_BlockSlab.h). `slabSlots` of a packed block
  // is its size in steps (2..8), 0 for a block from the heap.
  static constexpr size_t kPackedStep = 16;
  static constexpr size_t kSlabbedPackedBytes = 128;
  static BlockSlab& PackedSlabFor(size_t steps) {
    static BlockSlab* const slabs[kSlabbedPackedBytes / kPackedStep - 1] = {
        new BlockSlab(2 * kPackedStep, true), new BlockSlab(3 * kPackedStep, true),
        new BlockSlab(4 * kPackedStep, true), new BlockSlab(5 * kPackedStep, true),
        new BlockSlab(6 * kPackedStep, true), new BlockSlab(7 * kPackedStep, true),
        new BlockSlab(8 * kPackedStep, true)};
    return *slabs[steps - 2];
  }

  // A full block with room for at least `wanted` attributes.
  static Array* New(size_t wanted) {
    size_t slots = wanted ? CapacityFor(wanted) : 1;
    DT_ASSERT_MSG(slots < (size_t(1) << 27), "too many attributes on one element");
    size_t slab = slots <= kSlabbedSlots ? slots : 0;
    auto* a = static_cast<Array*>(slab ? SlabFor(slab).Alloc() : DT_ALLOC(BlockBytes(slots)));
    a->refs = 1;
    a->count = 0;
    a->packed = 0;
    a->slabSlots = uint32_t(slab);
    a->Retired() = nullptr;
    return a;
  }
  // A packed block of that many bytes for `count` attributes, its head and
  // slots still to be written.
  static Array* NewPacked(size_t count, size_t bytes) {
    DT_ASSERT_MSG(count < kMaxPacked && bytes < kMaxPackedBytes, "packed attributes too large");
    size_t steps = bytes <= kSlabbedPackedBytes ? (bytes + kPackedStep - 1) / kPackedStep : 0;
    if (steps == 1) steps = 2;
    auto* a = static_cast<Array*>(steps ? PackedSlabFor(steps).Alloc() : DT_ALLOC(bytes));
    a->refs = 1;
    a->count = uint32_t(count);
    a->packed = 1;
    a->slabSlots = uint32_t(steps);
    return a;
  }
  // A private full array with copies of src's attributes, in either form.
  static Array* CopyOf(Array* src) {
    Array* a = New(src->count);
    Attribute_XML* to = a->Items();
    if (src->packed) {
      PackedSlot* from = src->Packed();
      for (uint32_t i = 0; i < src->count; ++i) {
        Attribute_XML* made = new (to + i) Attribute_XML();
        made->m_name = SharedName(from[i].name);
        made->m_value.SetStringW(src->TextOf(i));
      }
    } else {
      Attribute_XML* from = src->Items();
      for (uint32_t i = 0; i < src->count; ++i) new (to + i) Attribute_XML(from[i]);
    }
    a->count = src->count;
    return a;
  }
  static void AddRef(Array* a) { __atomic_add_fetch(&a->refs, 1, __ATOMIC_RELAXED); }
  // A packed block holds nothing that needs letting go: its names are
  // shared for good, its values are its own bytes.
  static void Release(Array* a) {
    if (!a || __atomic_sub_fetch(&a->refs, 1, __ATOMIC_ACQ_REL) != 0) return;
    if (!a->packed) {
      Attribute_XML* items = a->Items();
      for (uint32_t i = 0; i < a->count; ++i) items[i].~Attribute_XML();
      Release(a->Retired());
    }
    if (!a->slabSlots) MemFree(a);
    else if (a->packed) PackedSlabFor(a->slabSlots).Free(a);
    else SlabFor(a->slabSlots).Free(a);
  }
  bool IsShared() const { return __atomic_load_n(&refs, __ATOMIC_ACQUIRE) > 1; }
};
AttributeSet_XML::~AttributeSet_XML() {
  static_assert(Array::kFullHeader % alignof(Attribute_XML) == 0 && Array::kPackedHeader % alignof(Array::PackedSlot) == 0 &&
                    sizeof(Array::PackedSlot) % 2 == 0 && Array::kPackedHeader % 2 == 0,
                "attributes follow the header aligned, and packed UTF-16 values start at an even byte");
  DropArray();
}

// --- The identity kept as bytes ------------------------------------------------------

namespace {

const String& IdentityName() {
  static const String name(u"GUID");
  return name;
}

// Held while an identity's attribute is made and while its bytes are read,
// and while the full form of a packed array is made: a reader on another
// thread may be making it at the same moment.
std::mutex& IdentityLock() {
  static std::mutex lock;
  return lock;
}

// The identities kept as bytes: one per element of a loaded application
// that had none, so they take no heap header. Never destroyed (sets may be
// released during the process's exit).
BlockSlab& IdentitySlab() {
  static BlockSlab* slab = new BlockSlab(16, true);
  return *slab;
}

}  // namespace

void AttributeSet_XML::DropArray() {
  if (m_array == OwedMark()) return;
  if (IsCompact(m_array))
    IdentitySlab().Free(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(m_array) & ~uintptr_t(1)));
  else
    Array::Release(m_array);
}

bool AttributeSet_XML::SetCompactIdentity(const NodeGuid& id) {
  if (m_array || id.instance != 0) return false;
  auto* bytes = static_cast<uint8_t*>(IdentitySlab().Alloc());
  id.GetBytes(bytes);
  __atomic_store_n(&m_array, reinterpret_cast<Array*>(reinterpret_cast<uintptr_t>(bytes) | 1), __ATOMIC_RELEASE);
  m_adoptOnWrite = false;
  return true;
}

namespace {
std::atomic<AttributeSet_XML::IdentityMadeHook> g_identityMade{nullptr};
}

void AttributeSet_XML::SetIdentityMadeHook(IdentityMadeHook hook) { g_identityMade.store(hook); }

bool AttributeSet_XML::OweIdentity() {
  if (m_array) return false;
  __atomic_store_n(&m_array, OwedMark(), __ATOMIC_RELEASE);
  m_adoptOnWrite = false;
  return true;
}

AttributeSet_XML::Array* AttributeSet_XML::MakeOwedIdentityLocked(bool tell) const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  if (a != OwedMark()) return a;
  NodeGuid id = NodeGuid::Create();
  auto* bytes = static_cast<uint8_t*>(IdentitySlab().Alloc());
  id.GetBytes(bytes);
  a = reinterpret_cast<Array*>(reinterpret_cast<uintptr_t>(bytes) | 1);
  __atomic_store_n(&m_array, a, __ATOMIC_RELEASE);
  if (IdentityMadeHook hook = g_identityMade.load(); tell && hook) hook(*const_cast<AttributeSet_XML*>(this), id);
  return a;
}

void AttributeSet_XML::SettleOwedIdentity() {
  if (!IsIdentityOwed()) return;
  std::lock_guard<std::mutex> guard(IdentityLock());
  MakeOwedIdentityLocked(false);
}

bool AttributeSet_XML::GetCompactIdentity(NodeGuid& out) const {
  if (!IsCompact(__atomic_load_n(&m_array, __ATOMIC_ACQUIRE))) return false;
  std::lock_guard<std::mutex> guard(IdentityLock());
  Array* a = MakeOwedIdentityLocked(true);
  if (!IsCompact(a)) return false;
  out = NodeGuid();
  out.SetBytes(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(a) & ~uintptr_t(1)));
  return true;
}

// Makes the attribute the store's SetString would have made: appended to an
// empty set, owned by it, not the Name, its value the identity's text. No
// change is reported: the set reads as if it had held it all along.
AttributeSet_XML::Array* AttributeSet_XML::ExpandIdentity() const {
  std::lock_guard<std::mutex> guard(IdentityLock());
  Array* a = MakeOwedIdentityLocked(true);
  if (!IsCompact(a)) return a;
  auto* bytes = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(a) & ~uintptr_t(1));
  NodeGuid id;
  id.SetBytes(bytes);
  Array* made = Array::New(1);
  Attribute_XML* slot = new (made->Items()) Attribute_XML();
  made->count = 1;
  slot->m_owner = const_cast<AttributeSet_XML*>(this);
  slot->SetName(IdentityName());
  slot->m_value = Var::VarFromString(id.ToString());
  __atomic_store_n(&m_array, made, __ATOMIC_RELEASE);
  IdentitySlab().Free(bytes);
  return made;
}

AttributeSet_XML::Array* AttributeSet_XML::Arr() const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  return IsCompact(a) ? ExpandIdentity() : a;
}

// --- Reading and writing the array ----------------------------------------------------

size_t AttributeSet_XML::Count() const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  if (IsCompact(a)) return 1;
  return a ? a->count : 0;
}

bool AttributeSet_XML::IsPacked() const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  return a && !IsCompact(a) && a->packed;
}

const String& AttributeSet_XML::NameAt(size_t index) const {
  Array* a = Arr();
  DT_ASSERT_MSG(a && index < a->count, "attribute index out of range");
  return a->packed ? SharedName(a->Packed()[index].name) : a->Items()[index].m_name;
}

String AttributeSet_XML::ValueStringAt(size_t index) const {
  Array* a = Arr();
  DT_ASSERT_MSG(a && index < a->count, "attribute index out of range");
  if (a->packed) return a->TextOf(index);
  const Var& value = a->Items()[index].m_value;
  const String* text = value.PeekStringW();
  return text ? *text : value.GetString();
}

bool AttributeSet_XML::IsIdentityBytesAt(size_t index) const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  return a && !IsCompact(a) && a->packed && index < a->count && a->Packed()[index].guid;
}

void AttributeSet_XML::IdentityAt(size_t index, NodeGuid& out) const {
  out = NodeGuid();
  if (GetCompactIdentity(out)) return;
  Array* a = Arr();
  DT_ASSERT_MSG(a && index < a->count, "attribute index out of range");
  if (!a->packed) {
    const Var& value = a->Items()[index].m_value;
    if (const String* text = value.PeekStringW()) out.Parse(*text);
    else out.Parse(value.GetString());
    return;
  }
  Array::PackedValue v = a->ValueOf(index);
  if (v.guid) {
    out.SetBytes(v.bytes);
  } else if (v.wide) {
    out.Parse(reinterpret_cast<const char16_t*>(v.bytes), v.size / 2);
  } else {
    char16_t units[NodeGuid::MaxTextLength];
    if (v.size > NodeGuid::MaxTextLength) {
      out.Parse(a->TextOf(index));
      return;
    }
    for (uint32_t i = 0; i < v.size; ++i) units[i] = v.bytes[i];
    out.Parse(units, v.size);
  }
}

// Only names starting with g or n can match; other ASCII letters are passed
// over without the full comparison. A packed set's names say which they are.
void AttributeSet_XML::IdentityIndexes(int32_t& guid, int32_t& name) const {
  guid = name = -1;
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  if (IsCompact(a)) {
    guid = 0;
    return;
  }
  if (!a) return;
  if (a->packed) {
    const Array::PackedHead& head = a->Head();
    if (head.guidAt != Array::kNone) guid = head.guidAt;
    if (head.nameAt != Array::kNone) name = head.nameAt;
    return;
  }
  const Attribute_XML* items = a->Items();
  for (uint32_t i = 0; i < a->count; ++i) {
    const String& have = items[i].m_name;
    char16_t c = have.GetWChars()[0];
    bool ascii = c < 0x80;
    if (ascii) c = char16_t(c | 0x20);
    if (guid < 0 && (!ascii || c == u'g') && have.EqualsNoCase(IdentityName()))
      guid = int32_t(i);
    else if (name < 0 && (!ascii || c == u'n') && have.EqualsNoCase(u"Name"))
      name = int32_t(i);
    if (guid >= 0 && name >= 0) break;
  }
}

// A packed set's head names both attributes, and a GUID kept as bytes is
// read from its slot: the store reads this from every element it takes.
void AttributeSet_XML::Identity(int32_t& guid, int32_t& name, NodeGuid& id) const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  if (a && !IsCompact(a) && a->packed) {
    const Array::PackedHead& head = a->Head();
    guid = head.guidAt != Array::kNone ? head.guidAt : -1;
    name = head.nameAt != Array::kNone ? head.nameAt : -1;
    id = NodeGuid();
    if (guid < 0) return;
    const Array::PackedSlot& slot = a->Packed()[guid];
    if (slot.guid) id.SetBytes(reinterpret_cast<const uint8_t*>(a) + slot.at);
    else IdentityAt(size_t(guid), id);
    return;
  }
  IdentityIndexes(guid, name);
  id = NodeGuid();
  if (guid >= 0) IdentityAt(size_t(guid), id);
}

int32_t AttributeSet_XML::NamespaceAt(size_t index) const {
  Array* a = Arr();
  DT_ASSERT_MSG(a && index < a->count, "attribute index out of range");
  return a->packed ? -1 : a->Items()[index].m_namespace;
}

Var AttributeSet_XML::ValueAt(size_t index) const {
  Array* a = Arr();
  if (!a->packed) return a->Items()[index].m_value;
  Var v;
  v.SetStringW(a->TextOf(index));
  return v;
}

Attribute_XML AttributeSet_XML::CopyAt(size_t index) const {
  Attribute_XML copy;
  Array* a = Arr();
  if (a->packed) {
    copy.m_name = SharedName(a->Packed()[index].name);
    copy.m_value.SetStringW(a->TextOf(index));
  } else {
    copy = a->Items()[index];
    copy.m_owner = nullptr;
  }
  return copy;
}

void AttributeSet_XML::SetParsedAttributes(const ParsedAttribute* attrs, size_t count, bool wide,
                                           const uint8_t* narrow, const ParsedLayout* layout) {
  DT_ASSERT_MSG(!m_array, "parsed attributes go to a set without attributes");
  if (count == 0) return;
  m_adoptOnWrite = false;
  // The block's size, and the GUID and Name attributes (names are distinct
  // without regard to case, so there is one of each at most); the GUID's
  // text may be kept as bytes.
  bool packable = count < Array::kMaxPacked, guidAsBytes = false;
  const size_t isWide = wide ? 1 : 0;
  uint16_t guidAt = Array::kNone, nameAt = Array::kNone;
  const size_t valuesAt = Array::kPackedHeader + count * sizeof(Array::PackedSlot);
  size_t bytes = valuesAt;
  NodeGuid id;
  static_assert(kNoIndex == Array::kNone, "the layout's indexes are the head's");
  if (layout && packable) {
    bytes += layout->units << isWide;
    guidAt = layout->guidAt;
    nameAt = layout->nameAt;
    if (guidAt != Array::kNone) {
      const ParsedAttribute& p = attrs[guidAt];
      guidAsBytes = NodeGuid::ReadFormatted(p.value, p.length, id);
      if (guidAsBytes) bytes = bytes - (size_t(p.length) << isWide) + 16;
    }
  }
  SharedNames& names = SharedNames::Get();
  for (size_t i = 0; i < count && packable && !layout; ++i) {
    const ParsedAttribute& p = attrs[i];
    packable = p.ns == -1 && p.shared != kUnshared;
    if (!packable) break;
    bytes += size_t(p.length) << isWide;
    SharedNames::Tag tag = names.At(p.shared).tag;
    if (tag == SharedNames::kName) nameAt = uint16_t(i);
    if (tag != SharedNames::kGuid) continue;
    guidAt = uint16_t(i);
    guidAsBytes = NodeGuid::ReadFormatted(p.value, p.length, id);
    if (guidAsBytes) bytes = bytes - (size_t(p.length) << isWide) + 16;
  }
  if (packable && bytes < Array::kMaxPackedBytes) {
    Array* a = Array::NewPacked(count, bytes);
    Array::PackedHead& head = a->Head();
    head.end = uint32_t(bytes);
    head.wide = isWide;
    head.guidAt = guidAt;
    head.nameAt = nameAt;
    Array::PackedSlot* slots = a->Packed();
    auto* block = reinterpret_cast<uint8_t*>(a);
    size_t at = valuesAt;
    for (size_t i = 0; i < count; ++i) {
      bool asBytes = guidAsBytes && i == guidAt;
      slots[i].name = attrs[i].shared;
      slots[i].at = uint32_t(at);
      slots[i].guid = asBytes;
      at += asBytes ? 16 : size_t(attrs[i].length) << isWide;
    }
    DT_ASSERT_MSG(at == bytes, "packed attributes fill their block");
    if (narrow && !wide) {
      // The values as they lie in `narrow`, the GUID's 16 bytes in place
      // of its text.
      uint8_t* to = block + valuesAt;
      if (!guidAsBytes) {
        std::memcpy(to, narrow, bytes - valuesAt);
      } else {
        size_t before = slots[guidAt].at - valuesAt, text = attrs[guidAt].length;
        std::memcpy(to, narrow, before);
        id.GetBytes(to + before);
        std::memcpy(to + before + 16, narrow + before + text, bytes - valuesAt - before - 16);
      }
      m_array = a;
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      // Byte stores may alias the attribute: its fields are read first.
      const char16_t* from = attrs[i].value;
      size_t length = attrs[i].length;
      uint8_t* to = block + slots[i].at;
      if (slots[i].guid) {
        id.GetBytes(to);
      } else if (wide) {
        std::memcpy(to, from, length * sizeof(char16_t));
      } else {
        for (size_t k = 0; k < length; ++k) to[k] = uint8_t(from[k]);
      }
    }
    m_array = a;
    return;
  }
  Array* a = Array::New(count);
  Attribute_XML* items = a->Items();
  for (size_t i = 0; i < count; ++i) {
    Attribute_XML* made = new (items + i) Attribute_XML();
    made->m_name = attrs[i].Name();
    made->m_value.SetStringW(String::FromUnits(attrs[i].value, int(attrs[i].length)));
    made->m_namespace = attrs[i].ns;
  }
  a->count = uint32_t(count);
  m_array = a;
}

// Makes the full form of a packed array under the lock (another thread may
// be making it too), its attributes owned as MakeWritable would own them,
// and keeps the packed block until the full one goes (see Array).
void AttributeSet_XML::TakeFullForm() {
  std::lock_guard<std::mutex> guard(IdentityLock());
  Array* packed = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  if (!packed->packed) return;
  Array* full = Array::CopyOf(packed);
  for (uint32_t i = 0; i < full->count; ++i) full->Items()[i].m_owner = m_adoptOnWrite ? this : nullptr;
  full->Retired() = packed;
  __atomic_store_n(&m_array, full, __ATOMIC_RELEASE);
}

// A store may hold nodes waiting for its name index under the Name they
// have now (StoreRoot_XML::QueueNames): they are entered before any
// attribute changes.
static void BeforeAttributesChange() {
  if (StoreRoot_XML::AnyNamesQueued()) StoreRoot_XML::EnterEveryQueuedName();
}

Attribute_XML* AttributeSet_XML::MakeWritable() {
  BeforeAttributesChange();
  Arr();
  if (!m_array) {
    m_adoptOnWrite = false;
    return nullptr;
  }
  if (m_array->packed) TakeFullForm();
  if (m_array->IsShared()) {
    Array* own = Array::CopyOf(m_array);
    Array::Release(m_array);
    m_array = own;
  }
  // An attribute handed out to be written reports its changes, whoever made
  // it (the parser's and the binary reader's attributes are made ownerless).
  for (uint32_t i = 0; i < m_array->count; ++i) m_array->Items()[i].m_owner = this;
  m_adoptOnWrite = false;
  return m_array->Items();
}

void AttributeSet_XML::ReserveAttributes(size_t count) {
  if (count == 0) return;
  MakeWritable();
  size_t have = Count();
  if (m_array && m_array->Capacity() >= have + count) return;
  Array* grown = Array::New(have + count);
  if (m_array) {
    Attribute_XML* from = m_array->Items();
    for (size_t i = 0; i < have; ++i) new (grown->Items() + i) Attribute_XML(std::move(from[i]));
    grown->count = uint32_t(have);
    Array::Release(m_array);
  }
  m_array = grown;
}

// A new attribute at the end, with the array made this set's own.
Attribute_XML& AttributeSet_XML::Append() {
  MakeWritable();
  size_t have = Count();
  // A full block grows to the next size Array::CapacityFor allows. Most
  // elements that gain an attribute outside the parser gain just one (the
  // identity the store gives them).
  if (!m_array || m_array->Capacity() <= have) ReserveAttributes(1);
  Attribute_XML* slot = m_array->Items() + have;
  new (slot) Attribute_XML();
  ++m_array->count;
  return *slot;
}

void AttributeSet_XML::DropLast() {
  if (Count() == 0) return;
  Attribute_XML* items = MakeWritable();
  items[m_array->count - 1].~Attribute_XML();
  --m_array->count;
}

// --- AttributeSet_XML ------------------------------------------------------------

// Names made by the parser are shared strings, so the same name is often the
// same text block; and two names whose first characters are different ASCII
// letters (case ignored) cannot be equal, which settles most other pairs
// without the full comparison.
int32_t AttributeSet_XML::FindIndex(const String& name) const {
  Array* a = __atomic_load_n(&m_array, __ATOMIC_ACQUIRE);
  // An identity kept as bytes answers its name without being made.
  if (IsCompact(a))
    return name.GetWChars() == IdentityName().GetWChars() || name.EqualsNoCase(IdentityName()) ? 0 : -1;
  if (!a) return -1;
  const char16_t* want = name.GetWChars();
  char16_t first = AsciiLower(want[0]);
  auto matches = [&](const String& have) {
    const char16_t* h = have.GetWChars();
    if (h == want) return true;
    if (first < 0x80 && h[0] < 0x80 && AsciiLower(h[0]) != first) return false;
    return have.EqualsNoCase(name);
  };
  if (a->packed) {
    const Array::PackedSlot* slots = a->Packed();
    for (uint32_t i = 0; i < a->count; ++i)
      if (matches(SharedName(slots[i].name))) return int32_t(i);
  } else {
    const Attribute_XML* items = a->Items();
    for (uint32_t i = 0; i < a->count; ++i)
      if (matches(items[i].m_name)) return int32_t(i);
  }
  return -1;
}

void AttributeSet_XML::Copy(const AttributeSet& other) {
  DT_ASSERT_MSG(other.IsKindOf(u"AttributeSet_XML"), "Copy needs another XML attribute set");
  ShareAttributes(static_cast<const AttributeSet_XML&>(other));
}

void AttributeSet_XML::ShareAttributes(const AttributeSet_XML& src) {
  if (&src == this) return;
  BeforeAttributesChange();
  Array* shared = src.Arr();
  if (shared != m_array) {
    if (shared) Array::AddRef(shared);
    DropArray();
    m_array = shared;
  }
  m_adoptOnWrite = m_array != nullptr;
  m_flag = src.m_flag;
}

String AttributeSet_XML::GetString(const String& name, const String& defaultValue) const {
  int32_t i = FindIndex(name);
  return i < 0 ? defaultValue : ValueStringAt(size_t(i));
}

bool AttributeSet_XML::GetBool(const String& name, bool defaultValue) const {
  int32_t i = FindIndex(name);
  return i < 0 ? defaultValue : ValueAt(size_t(i)).GetBool();
}

int32_t AttributeSet_XML::GetInt32(const String& name, int32_t defaultValue) const {
  int32_t i = FindIndex(name);
  return i < 0 ? defaultValue : ValueAt(size_t(i)).GetInt32();
}

void AttributeSet_XML::GetValue(const String& name, Var& out) const {
  out.Clear();
  int32_t i = FindIndex(name);
  if (i >= 0) out = ValueAt(size_t(i));
}

void AttributeSet_XML::SetString(const String& name, const String& value) {
  DT_ASSERT_MSG(!name.IsEmpty(), "Attempting to set an invalid Attribute_XML name");
  int32_t i = FindIndex(name);
  if (i >= 0) {
    if (ValueStringAt(size_t(i)) == value) return;
    MakeWritable()[i].SetValueString(value);
    return;
  }
  Attribute_XML& a = Append();
  a.m_owner = this;
  a.SetName(name);
  // SetValueString may reach listeners that add attributes: work on the index.
  size_t index = Count() - 1;
  MakeWritable()[index].SetValueString(value);
}

void AttributeSet_XML::Remove(const String& name) {
  int32_t i = FindIndex(name);
  if (i < 0) return;
  Attribute_XML* items = MakeWritable();
  Attribute_XML removed = std::move(items[i]);
  size_t n = Count();
  for (size_t k = size_t(i); k + 1 < n; ++k) items[k] = std::move(items[k + 1]);
  DropLast();
  OnAttributeChanged(removed.m_name, Var(), removed.m_value);
}

void AttributeSet_XML::RemoveAll() {
  BeforeAttributesChange();
  DropArray();
  m_array = nullptr;
  m_adoptOnWrite = false;
}

Attribute* AttributeSet_XML::FindByValue(const String& name, const Var& value) {
  for (size_t i = 0, n = Count(); i < n; ++i)
    if (NameAt(i).EqualsNoCase(name) && ValueAt(i).Equals(value)) return MakeWritable() + i;
  return nullptr;
}

Attribute* AttributeSet_XML::Find(const String& name) {
  int32_t i = FindIndex(name);
  return i < 0 ? nullptr : MakeWritable() + i;
}

Attribute* AttributeSet_XML::GetAt(int32_t index) {
  if (index < 0 || size_t(index) >= Count()) return nullptr;
  return MakeWritable() + index;
}

Attribute_XML& AttributeSet_XML::FindOrAdd(const String& name) {
  int32_t i = FindIndex(name);
  if (i >= 0) return MakeWritable()[i];
  Attribute_XML& a = Append();
  a.m_name = name;
  return a;
}
