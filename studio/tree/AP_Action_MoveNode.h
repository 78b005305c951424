// Moving nodes as an undoable action: a deletion and then an insertion of
// copies, made afresh by every Do. Deleting first frees the moved nodes'
// identities, so the inserted copies keep them.
#pragma once

#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"

class Action_MoveNode : public Action {
public:
  Action_MoveNode(Ref<IdList> nodeIds, const InsertionPoint& where) : m_nodeIds(std::move(nodeIds)), m_where(where) {}
  void Do() override;
  void Undo() override;
  bool IsValid() override;

private:
  Ref<IdList> m_nodeIds;
  InsertionPoint m_where;
  Ref<Action_DeleteNode> m_deleteStep;
  Ref<Action_AddNodes> m_addStep;
};
