// What the studio's areas ask of its controller, as free functions. The
// controller (app/AP_App.h) implements them; every area below it reaches the
// controller through this header alone, so that no area names the class that
// owns them all.
//
// Each function does nothing (and answers null, false or empty) while the
// studio has no controller: before the studio application's "Init", after its
// "Term", and in a second studio process. A function that takes `Near` asks
// the controller it names (see there), else the process's. Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

class AppNode;
class Element;
class EventListener;
class EventSource;
class NodeHandler;
class NodeId;
class Object;
// The controller. Areas hold one only to hand it back to these functions:
// a panel or a node handler is given the controller that made it (tests run
// controllers of their own beside the process's).
class StudioApp;
template <class T>
class List;

namespace studio {

// Which controller answers a call: the one given, else the one that made the
// node handler given, else the process's.
struct Near {
  Near() = default;
  Near(std::nullptr_t) {}
  Near(StudioApp* controller) : studio(controller) {}
  Near(NodeHandler* handler) : handler(handler) {}
  StudioApp* studio = nullptr;
  NodeHandler* handler = nullptr;
};

// The process's controller; null before "Init", after "Term" and in a second
// studio process.
StudioApp* Controller();
// The controller as a listener (the menu bars hand it their events).
EventListener* ControllerListener(Near near = {});
// The controller's events: "AppAdded", "RefreshPause", "RefreshResume",
// "ModeChange", and what attached processes send ("IPC").
EventSource* Events(Near near = {});

// The controller exists.
bool IsUp();
// The exit has begun (the studio is closing).
bool IsClosing();

// --- Messages ---------------------------------------------------------------
// The "Morvane Error" box owned by the main window (without a controller,
// a box of its own).
void ShowError(const String& text, Near near = {});
// The pending status error, if any, in the error box, and the status
// cleared. False when there was none.
bool ShowStatusError(Near near = {});
// The "Morvane Question" box owned by the main window: the button chosen;
// 0 without a controller.
int AskQuestion(const String& text, int buttons, Near near = {});

// --- The studio's own forms --------------------------------------------------
// One of the studio's own forms (by its name in the studio's document), made
// and owned by the owner; null when the document lacks it.
Ref<Object> ShowStudioForm(const String& name, Object* owner);
// A node of the studio's own document by name and element name, and an
// element made from it (its initialisation run); null when it lacks one.
Ref<NodeId> FindStudioNode(const String& name, const String& type);
Ref<Element> CreateStudioElement(const String& name, const String& type);
// A new element of that type with the attributes, not yet in any form.
Ref<Element> MakeUiElement(const char16_t* type,
                           std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes);
// The studio's main form and its content group; null before they exist.
Ref<Element> MainForm();
Ref<Element> ContentGroup();

// --- Progress of long operations ---------------------------------------------
void SetProgress(const String& text, int32_t position);
void EndProgress();

// --- Open applications ---------------------------------------------------------
// The roots of the open applications, in the order they were opened.
std::vector<Ref<NodeId>> OpenAppRoots(Near near = {});
// The open application of the selection (the last opened one while nothing
// is selected), and its place in OpenAppRoots; null and -1 when none is open.
AppNode* CurrentApp(Near near = {});
int32_t CurrentAppIndex(Near near = {});
// Some open application has unsaved changes.
bool AnyAppDirty();
// The recent files, most recent first.
std::vector<String> RecentFiles();
// Opens an application file, or shows the one already open from that path.
void LoadApplicationFile(const String& path);
// The open dialog (starting at the path, or the folder of the last load),
// then the chosen file is loaded.
void OpenFile(const String& start);
// Adds an application already in the repository to the studio (fixed: marked
// modified); its AppNode.
AppNode* OpenApplication(NodeId* root, bool fixed, Near near = {});
// Saves the current application (asking for a file when it has none or with
// saveAs); false when cancelled, refused or failed, and without a controller.
bool SaveApplication(bool saveAs, bool force, Near near = {});
// The same save for that open application; false also when it is not open.
bool SaveApplicationOf(AppNode* app, bool saveAs, bool force, Near near = {});
// Saves every changed application (with prompt, the save list asks which).
bool SaveAllApplications(bool prompt);
// Every open application's editors put their pending edits in.
void CommitPendingEdits();
// Closes the current application, asking to save its changes first.
void CloseApplication();
// The exit: changed applications are offered for saving; with quit the
// runtime is asked to end.
void ExitStudio(bool quit);

// --- Nodes and the selection -------------------------------------------------
// The handler of a node of an open application, by the node or its identity
// text; null when it has none.
NodeHandler* FindNodeHandler(NodeId* node, Near near = {});
NodeHandler* FindNodeHandler(const String& guidText, Near near = {});
// The identities of the selected tree items, in tree order; null without a
// controller.
Ref<List<String>> SelectedNodeIds(Near near = {});
// The identity of the tree's focused item.
String FocusedNodeId(Near near = {});
// The handler of the one selected node; null for none or several.
NodeHandler* SelectedNodeHandler(Near near = {});
// The application every selected node belongs to; null when nothing is
// selected or the selection spans applications.
AppNode* SelectionApp(Near near = {});
// The root of that application; null as above.
NodeId* SelectionAppRoot(Near near = {});
// Makes exactly the listed items the tree's selection (null: none).
void SelectTreeNodes(List<String>* ids, Near near = {});
// The parent handler of the last listed node that has one.
NodeHandler* ParentHandlerOfNodes(List<String>* ids, Near near = {});
// Shows the page of the nodes (identity texts) that have handlers, unless
// they are already the tree's selection in this order (always when forced).
void NavigateToNodes(List<String>* ids, bool force);
// Shows the page of the tree's selection (the Get Started page when nothing
// is selected).
void NavigateToSelection();
// The handler of the node whose design page is shown; null for none.
NodeHandler* CurrentDesignHandler();
// The panels follow a changed attribute of the node: the Properties panel,
// and the page's path bar when the attribute is its Name.
void ShowAttributeChange(NodeId* node, const String& attribute);
// The options of the one selected node, else the Properties panel.
void ShowSelectedNodeOptions(Near near = {});
// Makes the handlers of a node new in an open application and its subtree,
// and the tree items the project tree shows; the node's handler.
NodeHandler* AddNodeToTree(NodeId* node, Near near = {});
// Shows the label and images of the node's handler on its tree item again.
void UpdateTreeItem(const String& guidText, Near near = {});
// Removes the node's tree item; its handler and those of its subtree go
// with it.
void RemoveTreeItem(NodeId* node, Near near = {});
// Removes, in place, every identity without a handler (the empty one too).
void RemoveIdentitiesWithoutHandler(List<String>* ids, Near near = {});
// Removes, in place, every identity whose node lies below another listed
// node; identities without a handler stay.
void ReduceToTopmostNodes(List<String>* ids, Near near = {});
// The handlers of every node of that element name in the open applications.
void FindNodeHandlersByType(const String& type, std::vector<Ref<NodeHandler>>& out, Near near = {});

// --- Menus ---------------------------------------------------------------------
// The menus' states follow the studio's state word again.
void UpdateMenuStates();
// The context popup of the main menu bar for the "|"-separated contexts.
void ShowPopupMenu(const String& contexts);

// --- Refreshing ----------------------------------------------------------------
// Counted pauses of the studio's refreshing: only the outermost pair fires
// "RefreshPause"/"RefreshResume" and refreshes. Each pause is ended by one
// resume; RefreshPause holds one for its lifetime.
void PauseRefresh(Near near = {});
void ResumeRefresh(Near near = {});
class RefreshPause {
public:
  RefreshPause();
  ~RefreshPause();
  RefreshPause(const RefreshPause&) = delete;
  RefreshPause& operator=(const RefreshPause&) = delete;

private:
  bool m_paused;
};
// Fires one of the controller's events to its listeners ("ModeChange").
void FireStudioEvent(const char16_t* name);

}  // namespace studio
