#include "studio/tree/AP_Action_MoveNode.h"

#include "core/DT_Fatal.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"

void Action_MoveNode::Do() {
  if (m_where.parent.IsEmpty())
    return;
  // A node cannot move into itself or in front of itself; such a move stays
  // a no-op from then on.
  Ref<NodeId> parent = NodeIdFromGuidText(m_where.parent);
  if ((parent && IsInOrBelowAny(parent.Get(), *m_nodeIds, true)) ||
      (!m_where.before.IsEmpty() && m_nodeIds->ContainsNoCase(m_where.before))) {
    m_where.parent = String();
    m_where.before = String();
    return;
  }
  // Nodes below another moved node move with it.
  std::vector<Ref<NodeId>> topmost;
  CollectTopmostNodes(*m_nodeIds, topmost);
  Ref<IdList> reduced = DT_NEW IdList();
  for (const Ref<NodeId>& node : topmost)
    reduced->AddTail(GuidTextOf(node.Get()));
  // The copies take along the comments and processing instructions kept
  // for the moved nodes, which stand with them at their new place.
  Ref<Document> fragment = MakeFragment(topmost);
  size_t copied = 0;
  for (Node* c = fragment->GetRoot()->FirstChild(); c; c = c->NextSibling())
    ++copied;
  if (copied != topmost.size())
    return;  // a node that cannot be copied is not taken out either
  String error = CheckInsertionPoint(fragment->GetRoot(), m_where);
  if (!error.IsEmpty()) {
    if (studio::IsUp())
      studio::ShowError(error);
    else
      ShowMessageBox(error, MbkError, MbkOk);
    return;
  }
  m_deleteStep = DT_NEW Action_DeleteNode(reduced, false);
  m_addStep = DT_NEW Action_AddNodes(fragment->GetRoot(), m_where, false, false);
  studio::RefreshPause pause;
  m_deleteStep->Do();
  m_addStep->Do();
  // The moved nodes stay selected at their new place.
  studio::NavigateToNodes(reduced.Get(), false);
}

void Action_MoveNode::Undo() {
  if (!m_deleteStep || !m_addStep)
    return;
  m_addStep->Undo();
  m_deleteStep->Undo();
  studio::NavigateToNodes(m_nodeIds.Get(), false);
}

bool Action_MoveNode::IsValid() {
  for (IdList::Node* n = m_nodeIds->GetHead(); n; n = n->next) {
    Ref<NodeId> node = NodeIdFromGuidText(n->value);
    if (node && IsApplicationLocked(node.Get()))
      return false;
  }
  return true;
}
