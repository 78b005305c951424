#include "studio/tree/AP_Action_DeleteNode.h"

#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"

namespace {

bool SameParent(NodeId* child, NodeId* parent) {
  Ref<NodeId> actual = child->GetParent();
  return actual && actual->GetGuid() == parent->GetGuid();
}
}  // namespace

void Action_DeleteNode::Do() {
  m_locations = DT_NEW LocationList();
  DeleteNodes(*m_nodeIds, m_locations.Get());
  // The page of a deleted node goes with it: the selection left behind is
  // shown instead.
  if (m_navigate)
    studio::NavigateToSelection();
}

void Action_DeleteNode::Undo() {
  if (!m_locations)
    return;
  for (LocationList::Node* n = m_locations->GetTail(); n; n = n->prev) {
    // A parent that no longer resolves belonged to an application that was
    // closed: the node is not put back anywhere (not as a root of its own).
    Ref<NodeId> parent = NodeIdFromGuidText(n->value.where.parent);
    if (!parent)
      continue;
    Ref<NodeId> before = NodeIdFromGuidText(n->value.where.before);
    if (before && !SameParent(before.Get(), parent.Get()))
      before = nullptr;
    (void)RestoreNode(n->value, parent.Get(), before.Get());
  }
  m_locations = nullptr;
  if (m_navigate)
    studio::NavigateToNodes(m_nodeIds.Get(), false);
}

bool Action_DeleteNode::IsValid() {
  if (IsDone()) {
    for (LocationList::Node* n = m_locations ? m_locations->GetHead() : nullptr; n; n = n->next) {
      Ref<NodeId> parent = NodeIdFromGuidText(n->value.where.parent);
      if (parent && IsApplicationLocked(parent.Get()))
        return false;
    }
    return true;
  }
  for (IdList::Node* n = m_nodeIds->GetHead(); n; n = n->next) {
    Ref<NodeId> node = NodeIdFromGuidText(n->value);
    if (node && IsApplicationLocked(node.Get()))
      return false;
  }
  return true;
}
