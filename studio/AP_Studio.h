// What the studio's areas ask of its controller, as free functions. The
// controller (app/AP_App.h) implements them; every area below it reaches the
// controller through this header alone, so that no area names the class that
// owns them all.
//
// Each function does nothing (and answers null, false or empty) while the
// studio has no controller: before the studio application's "Init", after its
// "Term", and in a second studio process. A function given a node handler
// (`near`) asks the controller that made that handler when it has one.
// Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class AppNode;
class Element;
class NodeHandler;
class NodeId;
class Object;
template <class T>
class List;

namespace studio {

// The controller exists.
bool IsUp();
// The exit has begun (the studio is closing).
bool IsClosing();

// --- Messages ---------------------------------------------------------------
// The "Morvane Error" box owned by the main window.
void ShowError(const String& text, NodeHandler* near = nullptr);
// The pending status error, if any, in the error box; the status is cleared
// either way (also without a controller). False when there was none.
bool ShowStatusError();

// --- The studio's own forms --------------------------------------------------
// One of the studio's own forms (by its name in the studio's document), made
// and owned by the owner; null when the document lacks it.
Ref<Object> ShowStudioForm(const String& name, Object* owner);

// --- Progress of long operations ---------------------------------------------
void SetProgress(const String& text, int32_t position);
void EndProgress();

// --- Open applications ---------------------------------------------------------
// The open application of the selection (the last opened one while nothing
// is selected); null when none is open.
AppNode* CurrentApp();
// Some open application has unsaved changes.
bool AnyAppDirty();
// Saves the current application (asking for a file when it has none or with
// saveAs); false when cancelled, refused or failed, and without a controller.
bool SaveApplication(bool saveAs, bool force, NodeHandler* near = nullptr);

// --- Nodes and the selection -------------------------------------------------
// The handler of a node of an open application, by the node or its identity
// text; null when it has none.
NodeHandler* FindNodeHandler(NodeId* node, NodeHandler* near = nullptr);
NodeHandler* FindNodeHandler(const String& guidText, NodeHandler* near = nullptr);
// The identities of the selected tree items, in tree order; null without a
// controller.
Ref<List<String>> SelectedNodeIds();
// The handler of the one selected node; null for none or several.
NodeHandler* SelectedNodeHandler(NodeHandler* near = nullptr);
// The application every selected node belongs to; null when nothing is
// selected or the selection spans applications.
AppNode* SelectionApp(NodeHandler* near = nullptr);
// Shows the page of the nodes (identity texts) that have handlers, unless
// they are already the tree's selection in this order (always when forced).
void NavigateToNodes(List<String>* ids, bool force);
// Shows the page of the tree's selection (the Get Started page when nothing
// is selected).
void NavigateToSelection();
// The options of the one selected node, else the Properties panel.
void ShowSelectedNodeOptions();
// Shows the label and images of the node's handler on its tree item again.
void UpdateTreeItem(const String& guidText);
// Removes the node's tree item (its handler goes with it).
void RemoveTreeItem(NodeId* node);

// --- Refreshing ----------------------------------------------------------------
// Pauses the studio's refreshing for its lifetime (counted: the outermost
// pause refreshes when it ends).
class RefreshPause {
public:
  RefreshPause();
  ~RefreshPause();
  RefreshPause(const RefreshPause&) = delete;
  RefreshPause& operator=(const RefreshPause&) = delete;

private:
  bool m_paused;
};
// 2: menu states, 4: caption, 8: panels (in that order).
void RefreshUi(int32_t flags);

}  // namespace studio
