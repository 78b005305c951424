// The command dispatcher: every studio operation that menus, toolbars and
// accelerators offer is named by a command, and ExecuteCommand turns the
// name into the call. It holds no state and tests no requirements: a
// disabled item's accelerator still runs its command, and an entry that
// needs a target (a selected node of some class, a page) does nothing
// without it.
//
// The calls go to a CommandTarget: the studio's own (the controller's
// operations and the editing model) unless a test installs another.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "studio/dialogs/AP_Menu_Toggles.h"

// What the commands act on. Each operation belongs to the part of the
// studio that owns it; an operation whose part is not there yet does
// nothing.
class CommandTarget {
public:
  virtual ~CommandTarget() = default;
  virtual void OpenFile() {}
  virtual void NewApplicationFromTemplate(const String& kind) { (void)kind; }  // "Win", "Con", "PDA", "Svc"
  virtual void ShowAbout() {}
  virtual void Save(bool saveAs) { (void)saveAs; }
  virtual void SaveAll() {}
  virtual void CloseApplication() {}
  virtual void Exit() {}
  virtual void DeleteSelection() {}
  virtual void MoveSelection(int32_t direction) { (void)direction; }
  virtual void CopySelection(bool cut) { (void)cut; }
  virtual void Paste() {}
  virtual void ShowOptions() {}
  // Run commands by name: "Go", "GoForce", "Stop", "Pause", "Step",
  // "StepOver", "StepOut", "ToggleBP", "ClearAllBP".
  virtual void Run(const String& what) { (void)what; }
  virtual void Navigate(const String& where) { (void)where; }  // "Back", "Next", "Home"
  virtual void Undo() {}
  virtual void Redo() {}
  virtual void CreateDeployment() {}
  // Database commands: "Connect", "Disconnect", "EditTable", "EditQuery".
  virtual void Database(const String& what) { (void)what; }
  virtual void SetFormLayout(bool absolute) { (void)absolute; }
  virtual void SetFormLayoutSnap() {}
  virtual void ShowGridSize() {}
  virtual void GroupElements(const String& alignment) { (void)alignment; }
  virtual void CollapseScript(bool collapse) { (void)collapse; }
  virtual void TogglePanel(const String& panel) { (void)panel; }
  // Script search commands: "Activate", "Next", "Word".
  virtual void ScriptSearch(const String& what) { (void)what; }
  virtual void StartSupportTool() {}
  // Help commands: "QuickStart", "GotoDef", "LibIndex", "LibSearch",
  // "WebSite", "CheckUpdates", "Overview".
  virtual void Help(const String& what) { (void)what; }
  virtual void InsertNewNode(const String& typeName) { (void)typeName; }
};

// Runs the command (its name compared without case); unknown names do
// nothing.
void ExecuteCommand(const String& command);
// The target the commands go to; null restores the studio's own.
void SetCommandTarget(CommandTarget* target);
CommandTarget& GetCommandTarget();

// The support tool beside the studio's programs; false, with its message
// shown, when it is not installed. It starts without a shell and runs on
// its own.
bool StartSupportTool();

class Object;
class NodeId;

// Whether an accelerator's key belongs to the element that has the focus:
// the five edit commands in a line editor, an entry field or a grid that is
// editing a cell act on that element's own text.
bool AcceleratorGoesToEditor(const String& command, Object* source);
// Registers the accelerator of every item of the menu definition on the
// form; the number registered.
int32_t RegisterMenuAccelerators(Object* form, NodeId* menuDefinition);

class EventRecord;
// Rows of the studio's handler table: frmMain "AfterOpen" builds the menu
// bars (which register the items' accelerators); frmMain "CustomAccelerator" runs the command unless a
// text editor keeps the key; "MenuCommand" runs the item's command.
void OnMainOpened(EventRecord& event);
void OnMainAccelerator(EventRecord& event);
void OnMenuCommand(EventRecord& event);
// "ScriptFunctionsChanged" goes on to the controller's listeners;
// "MenuSelect" of the Insert menu rebuilds it for the selection.
void OnScriptFunctionsChanged(EventRecord& event);
void OnMenuSelect(EventRecord& event);
// The project tree: a double click shows the node's options, its context
// popup, the delete key, drops on it, drags of its items.
void OnTreeDoubleClicked(EventRecord& event);
void OnTreeContextMenu(EventRecord& event);
void OnTreeDeleteRequested(EventRecord& event);
void OnTreeDropRequest(EventRecord& event);
void OnTreeDragRequest(EventRecord& event);
// The selected node as a fragment on the clipboard.
void OnCopyClicked(EventRecord& event);
// A new folder named "Folder" + the next number of this run.
void OnNewFolderClicked(EventRecord& event);
// A toolbox button clicked inserts a new node of its type; dragged, it
// carries the new node as a fragment (copy only).
void OnToolboxClicked(EventRecord& event);
void OnToolboxDragRequest(EventRecord& event);
// The child-layout picture of the property pages shows the alignment and
// direction toggles' combination ("FormLayout" + alignment + direction).
class Element;
void UpdateFormLayoutPicture(Element* form);
void OnFormLayoutButton(EventRecord& event);
// The property panel's tabular and normal views, kept in "PropertyGrid".
void OnPropertyGridTabular(EventRecord& event);
void OnPropertyGridNormal(EventRecord& event);
// Rows whose events need nothing done.
void OnNothing(EventRecord& event);

