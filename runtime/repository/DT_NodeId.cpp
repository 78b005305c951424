// Shared parts of the node interfaces: the iterator, the empty compiled-data
// block and the handle that stands for no node.
#include "repository/DT_NodeId.h"

#include "repository/DT_Node.h"
#include "repository/DT_Repository.h"

// Keeps an ordered list of node handles with a cursor that walks it, and gives the no-node handle
// its empty answers.
void NodeId::SetGuid(const String& text) {
  NodeGuid g;
  // Parse leaves the instance alone when the text has no ":", so a fresh value is used and the
  // handle's old instance cannot survive.
  g.Parse(text);
  m_guid = g;
}

Ref<CompileDataStream> CompileDataStream::Create() { return Ref<CompileDataStream>(DT_NEW CompileDataStream()); }

Ref<NodeIdIterator> NodeIdIterator::Create() { return Ref<NodeIdIterator>(DT_NEW NodeIdIterator()); }

void NodeIdIterator::Append(NodeId* node) {
  m_entries.emplace_back(node);
  // Only the first entry places the cursor: once a walk has ended at -1, later appends do not
  // revive it, Reset does.
  if (m_cursor == -1 && m_entries.size() == 1) m_cursor = 0;
}

Ref<NodeId> NodeIdIterator::GetCurrent() const {
  if (m_cursor < 0 || size_t(m_cursor) >= m_entries.size()) return nullptr;
  return m_entries[size_t(m_cursor)];
}

void NodeIdIterator::MoveNext() {
  if (m_cursor < 0) return;
  // With two entries the cursor goes 0, 1, -1.
  if (size_t(++m_cursor) >= m_entries.size()) m_cursor = -1;
}

void NodeIdIterator::Reset() { m_cursor = m_entries.empty() ? -1 : 0; }

Ref<AttributeSet> EmptyNodeId::GetAttributes() { return Repository::GetEmptyAttributeSet(); }

Ref<Node> EmptyNodeId::Duplicate(bool) { return nullptr; }
