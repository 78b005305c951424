// Deleting nodes as an undoable action: Do records, for every deleted node,
// a deep copy and where it stood; Undo puts the copies back, the last
// recorded first, so each goes in before a sibling already restored and the
// former order returns.
#pragma once

#include "studio/tree/AP_Action.h"

class Action_DeleteNode : public Action {
public:
  Action_DeleteNode(Ref<IdList> nodeIds, bool navigate) : m_nodeIds(std::move(nodeIds)), m_navigate(navigate) {}
  String GetDescription() override { return u"Delete nodes"; }
  void Do() override;
  void Undo() override;
  bool IsValid() override;

private:
  Ref<IdList> m_nodeIds;
  bool m_navigate;
  Ref<LocationList> m_locations;
};
