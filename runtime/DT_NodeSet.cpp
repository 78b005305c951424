// ScriptNodeSet: the selection object returned to scripts.
#include "DT_NodeSet.h"

Ref<ScriptNodeSet> ScriptNodeSet::Create() { return Ref<ScriptNodeSet>(DT_NEW ScriptNodeSet()); }

Ref<Node> ScriptNodeSet::GetNode(int32_t index) const {
  if (index < 0 || size_t(index) >= m_nodes.size()) return nullptr;
  return m_nodes[size_t(index)];
}
