// The history of undoable actions: a list of actions, oldest first, a cursor
// on the newest done one, and a depth counter of open groups.
//
// Undo walks back from the cursor: an EndAction opens the group, the actions
// inside are undone newest first, and its StartAction closes it. Redo walks
// forward the same way, oldest first. Markers are never "run".
#include "studio/tree/AP_Action.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_NodeHandler.h"

namespace {

struct History {
  Ref<ActionHistory> actions;
  ActionHistory::Node* cursor = nullptr;
  int32_t groupDepth = 0;
};

History& TheHistory() {
  static History history;
  return history;
}

bool IsStart(Action* action) { return action->IsKindOf(StartAction::ClassName()); }
bool IsEnd(Action* action) { return action->IsKindOf(EndAction::ClassName()); }

}  // namespace

void PushAction(Action* action) {
  History& h = TheHistory();
  if (!h.actions)
    h.actions = DT_NEW ActionHistory();
  // Undone actions after the cursor go, newest first.
  while (ActionHistory::Node* tail = h.actions->GetTail()) {
    if (tail == h.cursor)
      break;
    h.actions->RemoveNode(tail);
  }
  h.cursor = h.actions->AddTail(Ref<Action>(action));
}

void PerformAction(Ref<Action> action) {
  if (!action || !action->IsValid())
    return;
  PushAction(action.Get());
  action->Do();
  action->SetDone(true);
}

bool UndoAction() {
  History& h = TheHistory();
  if (!h.cursor)
    return false;
  bool inGroup = false;
  do {
    Ref<Action> action = h.cursor->value;
    if (!action || !action->IsValid())
      break;
    h.cursor = h.cursor->prev;
    if (IsEnd(action.Get()))
      inGroup = true;
    else if (IsStart(action.Get()))
      inGroup = false;
    else
      action->Undo();
    action->SetDone(false);
  } while (inGroup && h.cursor);
  return true;
}

void RedoAction() {
  History& h = TheHistory();
  bool inGroup = false;
  do {
    ActionHistory::Node* next = GetRedoPosition();
    if (!next)
      break;
    Ref<Action> action = next->value;
    if (!action || !action->IsValid())
      break;
    h.cursor = next;
    if (IsStart(action.Get())) {
      inGroup = true;
    } else if (IsEnd(action.Get())) {
      inGroup = false;
    } else {
      action->Do();
      action->SetDone(true);
    }
  } while (inGroup);
}

void BeginActionGroup() {
  if (TheHistory().groupDepth++ == 0)
    PushAction(DT_NEW StartAction());
}

void EndActionGroup(const String& description) {
  History& h = TheHistory();
  if (h.groupDepth <= 0)
    return;  // an end without its begin closes nothing
  if (--h.groupDepth == 0)
    PushAction(DT_NEW EndAction(description));
}

bool CanUndo() { return TheHistory().cursor != nullptr; }

bool CanRedo() {
  History& h = TheHistory();
  if (h.cursor)
    return h.cursor->next != nullptr;
  return h.actions && !h.actions->IsEmpty();
}

ActionHistory::Node* GetRedoPosition() {
  History& h = TheHistory();
  if (h.cursor)
    return h.cursor->next;
  return h.actions ? h.actions->GetHead() : nullptr;
}

ActionHistory::Node* GetUndoPosition() { return TheHistory().cursor; }

ActionHistory* GetActionHistory() { return TheHistory().actions.Get(); }

void ClearActionHistory() {
  History& h = TheHistory();
  h.cursor = nullptr;
  h.groupDepth = 0;
  h.actions = nullptr;
}

// --- Adding nodes ----------------------------------------------------------

Action_AddNodes::Action_AddNodes(Node* fragment, const InsertionPoint& where, bool navigate, bool runOptions)
    : m_fragment(Document::CopyOf(fragment ? *fragment : *Node::Create())),
      m_where(where),
      m_navigate(navigate),
      m_runOptions(runOptions) {}

void Action_AddNodes::Do() {
  // A redo after the target's application was closed finds no parent: it
  // does nothing rather than report a failure the user did not cause.
  if (m_hasRun && !m_where.parent.IsEmpty() && !NodeIdFromGuidText(m_where.parent))
    return;
  m_hasRun = true;
  String error;
  m_newNodes = InsertNodes(m_fragment->GetRoot(), m_where, error);
  if (!m_newNodes || !error.IsEmpty())
    ShowMessageBox(String(u"Could not add node(s) because of the following error:\n") + error, MbkInformation,
                   MbkOk);
  if (!m_newNodes)
    return;
  if (m_navigate)
    studio::NavigateToNodes(m_newNodes.Get(), false);
  // A single new node whose type has no wizard gets its options asked for.
  if (m_runOptions && studio::IsUp() && m_newNodes->GetCount() == 1) {
    NodeHandler* handler = studio::FindNodeHandler(m_newNodes->GetHead()->value);
    if (handler && !handler->HasNewObjectWizard() && handler->HasOptions())
      handler->ShowOptions();
  }
}

void Action_AddNodes::Undo() {
  if (!m_newNodes)
    return;
  Ref<IdList> ids = DT_NEW IdList();
  for (IdList::Node* n = m_newNodes->GetHead(); n; n = n->next)
    ids->AddTail(n->value);
  DeleteNodes(*ids, nullptr);
}

bool Action_AddNodes::IsValid() {
  Ref<NodeId> parent = NodeIdFromGuidText(m_where.parent);
  return !parent || !IsApplicationLocked(parent.Get());
}

// --- Changing values -------------------------------------------------------

void Action_ChangeValues::Do() {
  for (PropertyValueList::Node* n = m_changes->GetHead(); n; n = n->next) {
    PropertyValue& change = n->value;
    // A node whose application was closed is left alone. A node that was
    // moved since (taken out and put in again under its identity) is found
    // again by that identity.
    Ref<NodeId> current = change.target ? Repository::FindById(change.target->GetGuid()) : nullptr;
    if (!current)
      continue;
    change.target = current;
    Ref<AttributeSet> attributes = change.target->GetAttributes();
    String old = attributes->GetString(change.name, String());
    if (!change.keepEmpty && change.value.IsEmpty()) {
      attributes->Remove(change.name);
    } else {
      attributes->SetString(change.name, change.value);
      if (change.name.EqualsNoCase(u"name"))
        MakeUniqueName(change.target.Get(), false);
    }
    change.value = old;
    if (change.setText) {
      String text = change.target->GetText();
      if (!text.EqualsNoCase(change.text)) {
        change.target->SetText(change.text);
        change.text = text;
      }
    }
  }
}

bool Action_ChangeValues::IsValid() {
  for (PropertyValueList::Node* n = m_changes->GetHead(); n; n = n->next) {
    if (n->value.target && IsApplicationLocked(n->value.target.Get()))
      return false;
  }
  return true;
}

void ChangeNodeValue(NodeId* node, const String& name, const String& value) {
  if (!node)
    return;
  Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
  PropertyValue change;
  change.target = node;
  change.name = name;
  change.value = value;
  changes->AddTail(change);
  PerformAction(Ref<Action>(DT_NEW Action_ChangeValues(changes)));
}
