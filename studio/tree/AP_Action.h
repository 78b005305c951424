// Undoable actions and the studio's history of them.
//
// Every change that the studio makes to an application document on the
// user's behalf, and that can be taken back, is an Action performed through
// PerformAction. The history is one per process (not one per application):
// a list of actions, oldest first, and a cursor on the newest action whose
// effect is in the document.
//
// Invariants:
//  - Every action after the cursor is undone; the cursor's action and every
//    action before it are done (group markers included).
//  - A new action drops every undone action after the cursor first.
//  - Only the outermost Begin/EndActionGroup pair pushes markers, so nested
//    groups form one undo step.
//
// Undo and redo stop, without moving the cursor, at an action that says it
// is not valid now (its application is running); they go on once it is.
// Main thread only; nothing is locked.
#pragma once

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "studio/tree/AP_NodeEdit.h"

class Action : public Object {
  DT_OBJECT(Action, Object)

public:
  virtual String GetDescription() { return String(); }
  // Carries the action out; also the redo.
  virtual void Do() {}
  virtual void Undo() {}
  // Whether the action may be done, undone or redone now.
  virtual bool IsValid() { return true; }

  bool IsDone() const { return m_done; }
  void SetDone(bool done) { m_done = done; }

private:
  bool m_done = false;
};

// Opens an undo group.
class StartAction : public Action {
  DT_OBJECT(StartAction, Action)
};

// Closes an undo group; carries the group's description.
class EndAction : public Action {
  DT_OBJECT(EndAction, Action)

public:
  explicit EndAction(const String& description) : m_description(description) {}
  String GetDescription() override { return m_description; }

private:
  String m_description;
};

using ActionHistory = List<Ref<Action>>;

// Appends the action as the newest, without running it.
void PushAction(Action* action);
// Runs a new action and records it; an action that is not valid now is
// dropped and leaves no trace.
void PerformAction(Ref<Action> action);
// Takes back the newest done action, or the whole group that ends at the
// cursor; false when there was nothing to undo.
bool UndoAction();
// Carries out again the oldest undone action, or the whole group that starts
// there.
void RedoAction();
void BeginActionGroup();
void EndActionGroup(const String& description);
bool CanUndo();
bool CanRedo();
// The node of the action that a redo starts at, or null.
ActionHistory::Node* GetRedoPosition();
// The node of the newest done action, or null.
ActionHistory::Node* GetUndoPosition();
// The history, or null before the first push and after clearing.
ActionHistory* GetActionHistory();
// Releases the history with every action in it (the studio's shut-down).
void ClearActionHistory();

// ---------------------------------------------------------------------------
// The node actions. They name nodes by their identity as text and keep deep
// copies of what they must put back, so they outlive the nodes they touch.
// An action whose application was closed does nothing when undone or redone.


// Adds the children of a fragment root (the root itself is a wrapper that is
// never inserted), with the comments and processing instructions that the
// root's document keeps for them.
class Action_AddNodes : public Action {
public:
  Action_AddNodes(Node* fragment, const InsertionPoint& where, bool navigate, bool runOptions);
  void Do() override;
  void Undo() override;
  bool IsValid() override;
  // The identities the last Do inserted, or null.
  IdList* GetNewNodes() const { return m_newNodes.Get(); }

private:
  // A copy of the fragment in a document of its own, markup included.
  Ref<Document> m_fragment;
  Ref<IdList> m_newNodes;
  InsertionPoint m_where;
  bool m_navigate, m_runOptions;
  bool m_hasRun = false;
};

// One value change; after each Do, value and text hold what was replaced.
struct PropertyValue {
  Ref<NodeId> target;
  String name;
  String value;
  String text;
  bool setText = false;
  // An empty value is stored as an empty attribute instead of removing it.
  bool keepEmpty = false;
};
using PropertyValueList = List<PropertyValue>;

// Sets attribute values (and texts). Every record swaps the new value with
// the old one, so undoing is doing again.
class Action_ChangeValues : public Action {
public:
  explicit Action_ChangeValues(Ref<PropertyValueList> changes) : m_changes(std::move(changes)) {}
  String GetDescription() override { return u"Change values"; }
  void Do() override;
  void Undo() override { Do(); }
  bool IsValid() override;

private:
  Ref<PropertyValueList> m_changes;
};

// Sets the node's attribute as one undoable step.
void ChangeNodeValue(NodeId* node, const String& name, const String& value);
