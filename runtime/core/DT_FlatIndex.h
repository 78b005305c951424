// A hash index kept in two flat arrays: the entries, densely in insertion
// order, and an open-addressing table of slots that point into them.
//
// Adding costs one probe of the slot table and an append to the entries; a
// node-based map would allocate a block per entry and follow two pointers on
// every probe, which is what loading a large document into the repository
// spends its time on.
//
// Invariants:
//  - The slot table's size is a power of two and it is at most half full, so
//    every probe sequence ends at an empty slot.
//  - A slot is empty when its tag is 0; otherwise its tag is the entry's
//    mixed hash (never 0) and its index names the entry. Each entry has
//    exactly one slot.
//  - Linear probing without tombstones: erasing shifts the following slots of
//    the run back, so no slot sits further from its home than it must.
//  - Erasing moves the last entry into the freed place: pointers to entries
//    stay valid only until the next add or erase.
//
// Both arrays come from the allocator template, so that an index of a million
// entries can take its memory where its owner keeps large arrays. An
// allocator that can answer memory already zeroed (allocate_zeroed) spares
// the slot table's first write: fresh pages of the system are zero, and an
// index reserved ahead then leaves them untouched until its first adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The tag a FlatIndex with this hash gives a key (FlatIndex::HashOf): the
// hash, mixed so that its low bits (the home slot) depend on all of its
// bits; 0 is kept for empty slots. For a caller that takes a key's tag
// before the index it goes to is at hand.
template <class Hash, class Key>
uint32_t FlatIndexTag(const Key& key) {
  uint64_t h = uint64_t(Hash()(key));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  uint32_t tag = uint32_t(h);
  return tag ? tag : 1;
}

template <class Key, class Value, class Hash, class Equal, template <class> class Allocator = std::allocator>
class FlatIndex {
public:
  struct Entry {
    // Made in place by the index (compilers without parenthesised
    // aggregate initialisation need the constructor).
    template <class K>
    Entry(K&& k, Value&& v) : key(std::forward<K>(k)), value(std::move(v)) {}
    Key key;
    Value value;
  };

  size_t Size() const { return m_entries.size(); }

  // Room for count entries in all without growing.
  void Reserve(size_t count) {
    m_entries.reserve(count);
    size_t want = 16;
    while (want < count * 2) want *= 2;
    if (want > m_slots.size()) Rehash(want);
  }

  Value* Find(const Key& key) {
    if (m_entries.empty()) return nullptr;
    size_t at = Locate(key, Mix(key));
    return at == kNone ? nullptr : &m_entries[m_slots[at].index].value;
  }
  const Value* Find(const Key& key) const { return const_cast<FlatIndex*>(this)->Find(key); }

  // The value of key, added default-made when missing; *added tells which.
  template <class K>
  Value& FindOrAdd(K&& key, bool* added = nullptr) {
    return FindOrAddHashed(std::forward<K>(key), HashOf(key), added);
  }

  // The tag the index uses for key: a caller that has the key at hand early
  // may take it then and add later without reading the key again.
  static uint32_t HashOf(const Key& key) { return Mix(key); }

  // Starts fetching the slot a key with this tag is looked for at first. A
  // caller that adds many keys in a row asks for a key some places ahead:
  // in a table larger than the caches each add would otherwise wait for its
  // slot's memory in turn.
  size_t SlotBytes() const { return m_slots.size() * sizeof(Slot); }
  void PrefetchSlot(uint32_t tag) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[tag & Mask()], 1);
  }

  // FindOrAdd with tag = HashOf(key), taken earlier.
  template <class K>
  Value& FindOrAddHashed(K&& key, uint32_t tag, bool* added = nullptr) {
    if (!m_entries.empty()) {
      size_t at = Locate(key, tag);
      if (at != kNone) {
        if (added) *added = false;
        return m_entries[m_slots[at].index].value;
      }
    }
    if ((m_entries.size() + 1) * 2 > m_slots.size()) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    size_t at = tag & Mask();
    while (m_slots[at].tag != 0) at = (at + 1) & Mask();
    m_slots[at] = Slot{tag, uint32_t(m_entries.size())};
    m_entries.emplace_back(std::forward<K>(key), Value());
    if (added) *added = true;
    return m_entries.back().value;
  }

  // False when the key is not held.
  bool Erase(const Key& key) {
    if (m_entries.empty()) return false;
    size_t at = Locate(key, Mix(key));
    if (at == kNone) return false;
    uint32_t index = m_slots[at].index;
    RemoveSlot(at);
    uint32_t last = uint32_t(m_entries.size() - 1);
    if (index != last) {
      // The last entry takes the freed place; its slot follows it.
      size_t moved = SlotOf(last, Mix(m_entries[last].key));
      m_slots[moved].index = index;
      m_entries[index] = std::move(m_entries[last]);
    }
    m_entries.pop_back();
    return true;
  }

  // Calls f(key, value) for every entry, in the entries' order.
  template <class F>
  void ForEach(F&& f) const {
    for (const Entry& e : m_entries) f(e.key, e.value);
  }

  // The invariants above, walking the whole index: null when they hold,
  // else what broke. For consistency checks (platform/kernel/Invariant.h).
  const char* CheckConsistency() const {
    if (m_slots.empty()) return m_entries.empty() ? nullptr : "a flat index holds entries but no slots";
    if ((m_slots.size() & Mask()) != 0) return "a flat index's slot table is not a power of two";
    if (m_entries.size() * 2 > m_slots.size()) return "a flat index's slot table is more than half full";
    size_t used = 0;
    for (const Slot& s : m_slots) used += s.tag != 0;
    if (used != m_entries.size()) return "a flat index has not exactly one slot per entry";
    for (size_t i = 0; i < m_entries.size(); ++i) {
      size_t at = Locate(m_entries[i].key, Mix(m_entries[i].key));
      if (at == kNone || m_slots[at].index != i) return "a flat index entry cannot be found from its key";
    }
    return nullptr;
  }

private:
  struct Slot {
    uint32_t tag;    // 0: empty
    uint32_t index;  // into m_entries
  };

  // The slot table, every slot empty when made.
  class SlotTable {
  public:
    SlotTable() = default;
    explicit SlotTable(size_t count) : m_size(count) {
      Allocator<Slot> allocator;
      if constexpr (requires { allocator.allocate_zeroed(count); }) {
        m_slots = allocator.allocate_zeroed(count);
      } else {
        m_slots = allocator.allocate(count);
        std::uninitialized_fill_n(m_slots, count, Slot{0, 0});
      }
    }
    ~SlotTable() {
      if (m_slots) Allocator<Slot>().deallocate(m_slots, m_size);
    }
    SlotTable(SlotTable&& other) noexcept
        : m_slots(std::exchange(other.m_slots, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    SlotTable& operator=(SlotTable&& other) noexcept {
      std::swap(m_slots, other.m_slots);
      std::swap(m_size, other.m_size);
      return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Slot& operator[](size_t i) { return m_slots[i]; }
    const Slot& operator[](size_t i) const { return m_slots[i]; }
    const Slot* begin() const { return m_slots; }
    const Slot* end() const { return m_slots + m_size; }

  private:
    Slot* m_slots = nullptr;
    size_t m_size = 0;
  };
  static constexpr size_t kNone = ~size_t(0);

  size_t Mask() const { return m_slots.size() - 1; }

  static uint32_t Mix(const Key& key) { return FlatIndexTag<Hash>(key); }

  size_t Locate(const Key& key, uint32_t tag) const {
    for (size_t at = tag & Mask();; at = (at + 1) & Mask()) {
      const Slot& s = m_slots[at];
      if (s.tag == 0) return kNone;
      if (s.tag == tag && Equal()(m_entries[s.index].key, key)) return at;
    }
  }

  size_t SlotOf(uint32_t index, uint32_t tag) const {
    size_t at = tag & Mask();
    while (m_slots[at].index != index || m_slots[at].tag == 0) at = (at + 1) & Mask();
    return at;
  }

  void RemoveSlot(size_t hole) {
    m_slots[hole].tag = 0;
    for (size_t at = (hole + 1) & Mask(); m_slots[at].tag != 0; at = (at + 1) & Mask()) {
      size_t home = m_slots[at].tag & Mask();
      // The slot may move into the hole when its home is not inside the
      // cyclic range (hole, at].
      bool homeInRange = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
      if (homeInRange) continue;
      m_slots[hole] = m_slots[at];
      m_slots[at].tag = 0;
      hole = at;
    }
  }

  void Rehash(size_t size) {
    SlotTable old(std::move(m_slots));
    m_slots = SlotTable(size);
    for (const Slot& s : old) {
      if (s.tag == 0) continue;
      size_t at = s.tag & Mask();
      while (m_slots[at].tag != 0) at = (at + 1) & Mask();
      m_slots[at] = s;
    }
  }

  std::vector<Entry, Allocator<Entry>> m_entries;
  SlotTable m_slots;
};
