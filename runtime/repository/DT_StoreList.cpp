// The list the XML store indexes a tree from.
#include "repository/DT_StoreList.h"

#include <cstring>

namespace {

constexpr uint64_t kHighUnits = 0xFF80FF80FF80FF80ull;  // a unit of 0x80 or more

// Up to four units of t (n of them), lower-cased, as one word, each in its
// 16 bits. Units below 0x80 are lowered together (an upper-case letter
// gains 0x20); a word with any other unit is lowered unit by unit, to the
// same word.
uint64_t LowerWord(uint64_t word, const char16_t* t, size_t n) {
  if (word & kHighUnits) {
    word = 0;
    for (size_t i = 0; i < n; ++i) word |= uint64_t(CharToLower(t[i])) << (16 * i);
    return word;
  }
  // Per unit u < 0x80: u + 0x3F reaches 0x80 from 'A' on, u + 0x25 from
  // past 'Z' on; the letters between gain 0x20.
  uint64_t fromA = word + 0x003F003F003F003Full;
  uint64_t pastZ = word + 0x0025002500250025ull;
  return word | (((fromA & ~pastZ) & 0x0080008000800080ull) >> 2);
}

uint64_t MixWord(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}

}  // namespace

// Over the lower-cased units, four at a time: a Name is hashed once for
// every named element of a loaded application.
size_t StoreNameHash::operator()(const String& s) const {
  const char16_t* t = s.GetWChars();
  size_t n = size_t(s.Length());
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t word;
    std::memcpy(&word, t + i, 8);
    h = MixWord(h, LowerWord(word, t + i, 4));
  }
  if (i < n) {
    uint64_t word = 0;
    for (size_t k = 0; k < n - i; ++k) word |= uint64_t(t[i + k]) << (16 * k);
    h = MixWord(h, LowerWord(word, t + i, n - i));
  }
  return size_t(h);
}

void StoreList::Append(Ref<Node>&& node, uint32_t depth) {
  Node& n = *node;
  int32_t guid = -1, name = -1;
  NodeGuid id;
  n.Identity(guid, name, id);
  if (name >= 0) ListName(Ref<Node>(&n));
  ListNode(id, depth, std::move(node));
}

void StoreList::AppendUnshared(Node& node, uint32_t depth) {
  int32_t guid = -1, name = -1;
  NodeGuid id;
  node.Identity(guid, name, id);
  node.AddUnsharedRefs(name >= 0 ? 2 : 1);
  if (name >= 0) ListName(Ref<Node>::Adopt(&node));
  ListNode(id, depth, Ref<Node>::Adopt(&node));
}

void StoreList::ListName(Ref<Node>&& held) {
  Name& named = m_names.emplace_back();
  named.node = std::move(held);
  named.at = uint32_t(m_nodes.size());
}

void StoreList::ListNode(const NodeGuid& id, uint32_t depth, Ref<Node>&& held) {
  Entry& e = m_nodes.emplace_back();
  e.id = id;
  e.depth = depth;
  e.node = std::move(held);
}

size_t StoreList::SubtreeEnd(size_t i) {
  uint32_t depth = m_nodes[i].depth;
  size_t end = i + 1;
  while (end < m_nodes.size() && m_nodes[end].depth > depth) ++end;
  return end;
}
