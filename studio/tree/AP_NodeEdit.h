// Where new nodes go in an application document, which container accepts
// which node type, how inserted nodes get unique names, and how deletion
// records what an undo needs. The undoable wrappers are the actions
// (AP_Action_*.h); these operations change the documents at once.
//
// A container accepts a node type when its type information allows that
// child type. Nodes are named by their identity written as text, so that an
// action can refer to nodes that were deleted and put back.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "repository/DT_Document.h"
#include "studio/AP_Studio.h"

class EventRecord;
class Node;
class NodeId;

// Where nodes go: under parent, before the sibling before (empty: at the
// end). An empty parent means there is no place. The designers fill the
// position fields; every other caller leaves them zero.
struct InsertionPoint {
  String before;
  String parent;
  bool offsetPosition = false;
  int32_t dx = 0, dy = 0;
  bool snapToGrid = false;
  int32_t gridX = 0, gridY = 0;
};

// One deleted node: a deep copy of it, its former parent and the former next
// sibling (empty when it was the last child), and the comments and processing
// instructions its document kept for it and the nodes below it.
struct NodeLocation {
  Ref<Node> node;
  InsertionPoint where;
  std::vector<Document::KeptAt> markup;
};

using IdList = List<String>;
using LocationList = List<NodeLocation>;

// Whether an application is being run or debugged, so that its nodes may not
// change. Installed by whoever runs applications; none means none is.
using AppLockQuery = bool (*)(NodeId* applicationRoot);
void SetAppLockQuery(AppLockQuery query);
// The root of the application that holds the node, or null.
Ref<NodeId> ApplicationOf(NodeId* node);
bool IsApplicationLocked(NodeId* node);

// Whether the container's type accepts a child of that element name.
bool CanContain(NodeId* container, const String& typeName);

// The empty text when every child of the fragment root finds a container
// from the point upwards, else the error text for the first that does not.
String CheckInsertionPoint(Node* root, const InsertionPoint& where);
// Inserts copies of the root's children, each with the comments and
// processing instructions the fragment's document keeps for it and the
// nodes below it; the identities of the new nodes in fragment order, or null
// with the error text set (nothing inserted then).
Ref<IdList> InsertNodes(Node* root, const InsertionPoint& where, String& error);

// The XML element behind the identity, or null (a node of a compiled hive).
Node* XmlElementOf(NodeId* node);
// A fragment of the nodes: a document whose root (MorvaneDocument) wraps a
// deep copy of each, in list order, with the comments and processing
// instructions kept for it and the nodes below it.
Ref<Document> MakeFragment(const std::vector<Ref<NodeId>>& nodes);

// Deletes the nodes (each once, never an application root) and, when
// locations is given, records how to put each back.
void DeleteNodes(IdList& ids, LocationList* locations);
// Puts a copy of a deleted node back under parent before `before` (at the
// end when null), with the markup kept for it, so that the document is
// written as it was before the delete. The copy put back, or null.
Ref<NodeId> RestoreNode(const NodeLocation& location, NodeId* parent, NodeId* before);
// The nodes of the identities, in list order, leaving out those below
// another listed node.
void CollectTopmostNodes(IdList& ids, std::vector<Ref<NodeId>>& out);
// Whether node is one of the listed nodes (when counting itself) or lies
// below one of them.
bool IsInOrBelowAny(NodeId* node, IdList& ids, bool countSelf);

// Gives the node a Name no other node of its name scope has; with
// recursive, then each of its descendants, in document order.
void MakeUniqueName(NodeId* node, bool recursive);
// The nearest ancestor whose type declares a child name scope (null for an
// application root, which is compared with the other open applications).
Ref<NodeId> FindNameScope(NodeId* node, bool& byType);
bool NameInUse(NodeId* scope, NodeId* node, const String& name, bool byType);

// A detached new node of that element name, with the property defaults of
// its type; null when the type is unknown.
Ref<Node> CreateNewNode(const String& typeName);

// A new application, named uniquely among the open ones, opened in the
// studio and marked modified (it has no file until its first save); false,
// with the reason shown, when the repository refuses it.
bool NewApplication(StudioApp& studio);

// Where the commands Up (0), Down (1), Left (2) and Right (3) move the node:
// before its previous sibling; after its next sibling; after its parent,
// inside the grandparent; at the end of its previous sibling's children.
// The point is left empty where the node cannot go that way.
void GetMovePoint(NodeId* node, int32_t direction, InsertionPoint& where);

// The place for new nodes of the type (empty: any) from the selection: its
// first node, or the first container above it that accepts the type, at the
// start (never in front of a script module); the current application's root
// without a selection. A new application is made when the selection belongs
// to none. Empty parent when there is no place.
void FindInsertionPoint(StudioApp& studio, const String& typeName, InsertionPoint& where);
// The selected nodes deleted as one undo step.
void DeleteSelectedNodes(StudioApp& studio);
// The first selected node moved Up (0), Down (1), Left (2) or Right (3) as
// one undo step; nothing where it cannot go that way.
void MoveSelectedNodes(StudioApp& studio, int32_t direction);
// A new node of the type with its defaults, inserted as one undo step.
void InsertNewNodeOfType(StudioApp& studio, const String& typeName);
// Inserts the detached node (with its subtree) where new nodes go, as one
// undo step; the error box when there is no place for it.
void InsertFragmentAtSelection(StudioApp& studio, Node* node);

// The prefix followed by the counter ("%d"), counting on until no node of
// any store of the repository has that Name; the caller keeps the counter.
String MakeUniqueRepositoryName(const String& prefix, int32_t& counter);

// --- ActiveX controls ---------------------------------------------------------------
// A new ui-COMControl node for the class: "progid" always, "clsid",
// "defaultIID" and "eventsIID" when not empty.
Ref<Node> MakeCOMControlNode(const String& progId, const String& classId, const String& defaultIID,
                             const String& eventsIID);
// A new ui-COMControl for the class inserted where new nodes of its type go
// (from the selection, else the current application) as one
// undoable step: "progid" always, "clsid", "defaultIID" and "eventsIID"
// when not empty.
void InsertCOMControl(StudioApp& studio, const String& progId, const String& classId, const String& defaultIID,
                      const String& eventsIID);
// frmMain's btnInsertCOMControl: the wizard over the form (controls only),
// then the new control inserted at the selection as one undoable step.
void OnInsertCOMControl(EventRecord& event);
