// ScriptNodeSet: an ordered selection of XML nodes, as selections are handed
// to scripts (xml-NodeSet).
#pragma once

#include <cstdint>
#include <vector>

#include "repository/DT_Node.h"

class ScriptNodeSet : public Object {
public:
  DT_OBJECT(ScriptNodeSet, Object)
  DT_SCRIPT_TYPE("xml-NodeSet", Object)

public:

  static Ref<ScriptNodeSet> Create();

  int32_t GetCount() const { return int32_t(m_nodes.size()); }
  // The node at index, null for an index outside 0 .. count - 1.
  Ref<Node> GetNode(int32_t index) const;
  void Append(Node* node) { m_nodes.emplace_back(node); }
  // The array that the selections fill.
  std::vector<Ref<Node>>& Nodes() { return m_nodes; }

private:
  ScriptNodeSet() { m_nodes.reserve(4); }
  std::vector<Ref<Node>> m_nodes;
};
