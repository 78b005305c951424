// The list the XML store indexes a tree from.
#include "repository/DT_StoreList.h"

#include "core/DT_FlatIndex.h"

size_t StoreNameHash::operator()(const String& s) const {
  uint64_t h = 1469598103934665603ull;
  const char16_t* t = s.GetWChars();
  for (int i = 0, n = s.Length(); i < n; ++i) {
    char16_t c = t[i];
    c = c < 0x80 ? char16_t((c >= u'A' && c <= u'Z') ? c + 32 : c) : CharToLower(c);
    h = (h ^ c) * 1099511628211ull;
  }
  return size_t(h);
}

void StoreList::Append(Ref<Node>&& node, uint32_t depth) {
  Node& n = *node;
  int32_t guid = -1, name = -1;
  n.IdentityIndexes(guid, name);
  if (name >= 0) {
    Name& named = m_names.emplace_back();
    named.name = n.ValueStringAt(size_t(name));
    named.node = &n;
    named.tag = FlatIndexTag<StoreNameHash>(named.name);
    named.at = uint32_t(m_nodes.size());
  }
  Entry& e = m_nodes.emplace_back();
  if (guid >= 0) n.IdentityAt(size_t(guid), e.id);
  e.depth = depth;
  e.node = std::move(node);
}

size_t StoreList::SubtreeEnd(size_t i) {
  uint32_t depth = m_nodes[i].depth;
  size_t end = i + 1;
  while (end < m_nodes.size() && m_nodes[end].depth > depth) ++end;
  return end;
}
