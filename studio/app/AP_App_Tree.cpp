// The project tree: a handler for every node of the open applications, made
// with the application, and an item for every node the tree shows, made as
// it is shown. Items are dropped first (the handler goes when the tree
// reports the item's deletion), then the handlers of nodes without items.
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppTransferNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/commands/AP_Menu.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeFactory.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_Panels.h"

#include "core/DT_Fatal.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_NoCaseKey.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository_XML.h"
#include "ui/DT_UI.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_TreeView_Win32.h"

namespace {

void ShowImages(TreeView* tree, const String& key, NodeHandler* handler) {
  String image, selected, overlay1, overlay2;
  handler->GetImages(image, selected, overlay1, overlay2);
  tree->SetItemImagesNamed(key.GetWChars(), image.GetWChars(), selected.GetWChars(), overlay1.GetWChars(),
                           overlay2.GetWChars());
}

// Makes the children's items of a folded item as it first unfolds, through
// the controller that made the item, while there is one.
class ProjectItemSource : public TreeItemSource {
  DT_OBJECT(ProjectItemSource, TreeItemSource)

public:
  // The studio is held as a plain pointer, so this object neither keeps it alive nor notices its
  // end. Forget() has to run before the studio goes, because a tree may hold the source for
  // longer.
  explicit ProjectItemSource(StudioApp* studio) : m_studio(studio) {}
  void Forget() { m_studio = nullptr; }
  void MakeChildItems(TreeView* tree, const String& key) override {
    if (m_studio)
      m_studio->MakeChildItems(tree, key);
  }

private:
  StudioApp* m_studio;
};

}  // namespace

// A tree given to SetProjectTree wins; otherwise the main form is searched for "tvDoc" on each
// call, so a rebuilt form is picked up. The result is null without a form, without that element,
// or when it is not a TreeView, and callers treat null as having no tree. The caller gets no
// reference with it.
TreeView* StudioApp::GetProjectTree() const {
  if (m_tree)
    return m_tree.Get();
  Ref<Element> form = GetMainForm();
  Ref<Element> tree = form ? form->FindElement(u"tvDoc") : nullptr;
  return tree && tree->IsKindOf(u"TreeView") ? static_cast<TreeView*>(tree.Get()) : nullptr;
}

// The old tree is let go completely before m_tree changes, since both the listener and the item
// source are taken off through it. Null is allowed and returns GetProjectTree to the main form's
// tree.
void StudioApp::SetProjectTree(TreeView* tree) {
  if (m_tree)
    m_tree->RemoveListener(this, u"ItemDeleted");
  // Only this studio's own source is taken off; a source set by someone else stays on the tree.
  if (m_tree && m_itemSource && m_tree->GetItemSource() == m_itemSource.Get())
    m_tree->SetItemSource(nullptr);
  m_tree = tree;
  // The main form's tree reports deletions through the handler table; a tree
  // of its own reports them here.
  if (m_tree)
    m_tree->AddListener(this, u"ItemDeleted", true);
}

Ref<NodeHandler> StudioApp::CreateNodeHandler(NodeId* node) {
  Ref<NodeHandler> handler = MakeNodeHandler(node);
  handler->SetNode(node);
  handler->SetStudio(this);
  handler->Events().AddListener(this, String(), false);
  // Attach comes last, when the handler already has its node, its studio and the event listener.
  handler->Attach();
  return handler;
}

// Decides only whether the node gets an item now and where; AddNodeUnder makes the handlers in
// either case. The node must already stand in its place among its siblings, because the item's
// position is read from its parent and previous sibling. total and counter may be null when no
// progress is shown.
NodeHandler* StudioApp::AddNodeToTree(NodeId* node, int32_t* total, int32_t* counter) {
  Ref<NodeId> parent = node->GetParent();
  NodeHandler* parentHandler = parent ? GetNodeHandler(parent.Get()) : nullptr;
  TreeView* tree = GetProjectTree();
  if (!tree)
    return AddNodeUnder(node, parentHandler, nullptr, total, counter);
  // Below a folded item whose children have no items yet (or below a node
  // whose item is not made either), the node gets its item with them.
  ItemPlace place;
  if (parent)
    place.parentKey = GuidTextOf(parent.Get());
  // A row of 0 or less means the parent has no item. A null place then makes handlers only, and
  // MakeChildItems adds the items later from those handlers. Making one here as well would put a
  // lone child under a parent whose other children are still waiting.
  if (parentHandler && (tree->FindItemRow(place.parentKey.GetWChars()) <= 0 ||
                        tree->HasChildrenOnDemand(place.parentKey.GetWChars())))
    return AddNodeUnder(node, parentHandler, nullptr, total, counter);
  Ref<NodeId> previous = node->GetPrevSibling();
  if (previous)
    place.afterKey = GuidTextOf(previous.Get());
  // With siblings A and B, a node added behind B gets afterKey B and first false; one added ahead
  // of A gets no afterKey and first true. A node without a parent is never marked first.
  place.first = !previous && parent;
  return AddNodeUnder(node, parentHandler, &place, total, counter);
}

// Makes handlers for the node and its whole subtree, but items only where a place is given. Below
// an application's item the children get places; below any other item they get null, and so does
// everything deeper. The returned pointer is not a reference: m_handlers keeps the handler alive
// until it is unregistered.
NodeHandler* StudioApp::AddNodeUnder(NodeId* node, NodeHandler* parentHandler, const ItemPlace* place,
                                     int32_t* total, int32_t* counter) {
  Ref<NodeHandler> handler = CreateNodeHandler(node);
  // The handler is registered before its item and its children are made, so lookups by identity
  // already find it during those steps. Nodes without an identity share one key, so a later one
  // replaces the earlier.
  m_handlers[HandlerKeyOf(node)] = handler;
  handler->SetParent(parentHandler);
  TreeView* tree = place ? GetProjectTree() : nullptr;
  // The application's item shows its children; every other item starts
  // folded, and its children's items wait until it first unfolds (in a large
  // application, making an item for every node took most of the open).
  const bool open = tree && node->GetType().EqualsNoCase(u"app-Application");
  String key;
  if (tree) {
    key = GuidTextOf(node);
    InsertNodeItem(tree, node, handler.Get(), key, *place, open);
  }
  // The counter is shared by the whole recursion and goes up once per node, with or without an
  // item. Adding half of the total rounds to the nearest percent: with a total of 3 the steps are
  // 101/3 = 33, 201/3 = 67 and 301/3 = 100. The test for a total above 0 also guards the division.
  if (counter && total && *total > 0) {
    ++*counter;
    SetProgressPos((*counter * 100 + *total / 2) / *total);
  }
  ItemPlace childPlace;
  childPlace.parentKey = key;
  childPlace.first = true;
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    AddNodeUnder(child.Get(), handler.Get(), open ? &childPlace : nullptr, total, counter);
    // Each child's item goes behind the one before it, which keeps the tree in the repository's
    // order. A childPlace that is not open is never passed on, so it needs no update.
    if (open) {
      childPlace.afterKey = GuidTextOf(child.Get());
      childPlace.first = false;
    }
  }
  // Runs after the loop, so the handlers of all the node's descendants exist and have had their
  // own call by then.
  handler->OnAddedToTree();
  return handler.Get();
}

void StudioApp::InsertNodeItem(TreeView* tree, NodeId* node, NodeHandler* handler, const String& key,
                               const ItemPlace& place, bool expand) {
  // The identity text is stored as the item's data as well as its key; GetSelectedNodeIds and
  // GetFocusedNodeId read it back from the data.
  Var data;
  data.SetStringW(key);
  tree->InsertItem(place.parentKey.GetWChars(), key.GetWChars(), handler->GetLabel().GetWChars(), nullptr, nullptr,
                   data, place.afterKey.GetWChars(), place.first, expand, true);
  ShowImages(tree, key, handler);
  // An item without children is not marked as waiting for them. AddNodeToTree therefore gives a
  // child added to it later its item at once.
  if (expand || !node->GetFirstChild())
    return;
  if (!m_itemSource)
    m_itemSource = DT_NEW ProjectItemSource(this);
  // One source serves whichever tree is current, and it is set on a tree when the first folded
  // item with children needs it. It has to be in place before the item is marked below.
  if (tree->GetItemSource() != m_itemSource.Get())
    tree->SetItemSource(static_cast<TreeItemSource*>(m_itemSource.Get()));
  tree->SetChildrenOnDemand(key.GetWChars());
}

void StudioApp::ReleaseItemSource() {
  if (!m_itemSource)
    return;
  // A tree that still holds it (the main form's, going later) then only
  // drops its folded items' stand-ins as they unfold.
  static_cast<ProjectItemSource*>(m_itemSource.Get())->Forget();
  if (m_tree && m_tree->GetItemSource() == m_itemSource.Get())
    m_tree->SetItemSource(nullptr);
  m_itemSource = nullptr;
}

// Makes one level of items from handlers that already exist; it creates no handlers. The new items
// are folded in turn, so deeper levels wait for their own unfolding. An unknown identity or a null
// tree does nothing.
void StudioApp::MakeChildItems(TreeView* tree, const String& guidText) {
  NodeHandler* parent = GetNodeHandler(guidText);
  NodeId* node = parent ? parent->GetNode() : nullptr;
  if (!node || !tree)
    return;
  ItemPlace place;
  place.parentKey = guidText;
  place.first = true;
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    NodeHandler* handler = GetNodeHandler(child.Get());
    // A child without a handler is skipped and leaves the place as it was, so in A, X, B with no
    // handler for X, B goes directly behind A.
    if (!handler)
      continue;
    String key = GuidTextOf(child.Get());
    InsertNodeItem(tree, child.Get(), handler, key, place, false);
    place.afterKey = key;
    place.first = false;
  }
}

// Returns whether the node has an item in the end; false also covers a null node or no tree.
bool StudioApp::MakeItemsDownTo(NodeId* node) {
  TreeView* tree = GetProjectTree();
  if (!tree || !node)
    return false;
  std::vector<Ref<NodeId>> above;
  for (Ref<NodeId> up = node->GetParent(); up; up = up->GetParent())
    above.push_back(up);
  // The ancestors were collected from the nearest up, so they are walked backwards: a level's
  // items can only be made once the item above them exists. For a form in a folder of an
  // application, the application's children come first, then the folder's.
  for (auto up = above.rbegin(); up != above.rend(); ++up)
    tree->MakeChildItems(GuidTextOf(up->Get()).GetWChars());
  return tree->FindItemRow(GuidTextOf(node).GetWChars()) > 0;
}

// Counts the node itself and all its descendants, the same nodes for which AddNodeUnder raises its
// counter, so the result fits as its total. The node must not be null.
int32_t StudioApp::CountNodes(NodeId* node) {
  int32_t count = 1;
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    count += CountNodes(child.Get());
  return count;
}

void StudioApp::RemoveTreeItem(NodeId* node) {
  // The node is still read after its handler has been dropped, so it is held until the end. The
  // parent's handler is fetched now for a similar reason: once the node's own handler is
  // unregistered, there is no way to it from here.
  KeepAlive<NodeId> keep(node);
  NodeHandler* handler = GetNodeHandler(node);
  Ref<NodeHandler> parent = handler ? handler->GetParent() : nullptr;
  TreeView* tree = GetProjectTree();
  // Removing the item reports the deletion of every item of its subtree;
  // the nodes without items (below folded items, or all of them without a
  // tree) have none reported.
  if (tree)
    tree->RemoveItem(GuidTextOf(node).GetWChars());
  UnregisterSubtree(node);
  // A folded parent whose children are not made, left without any, shows no
  // expander any more.
  NodeId* parentNode = parent ? parent->GetNode() : nullptr;
  if (!tree || !parentNode)
    return;
  String parentKey = GuidTextOf(parentNode);
  if (!tree->HasChildrenOnDemand(parentKey.GetWChars()))
    return;
  // The removed node may still be among the parent's children, so it is left out by its identity.
  // Any other child means the expander is still needed.
  for (Ref<NodeId> child = parentNode->GetFirstChild(); child; child = child->GetNextSibling())
    if (child->GetGuid() != node->GetGuid())
      return;
  tree->MakeChildItems(parentKey.GetWChars());
}

// Works from the leaves up and needs the node's children still linked to it. Nodes whose handlers
// went with their items are simply not found, so running it after the tree's reports is harmless.
void StudioApp::UnregisterSubtree(NodeId* node) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    UnregisterSubtree(child.Get());
  auto found = m_handlers.find(HandlerKeyOf(node));
  if (found == m_handlers.end())
    return;
  // The reference keeps the handler alive past the erase. Closing its design then happens when
  // lookups by identity no longer return it.
  Ref<NodeHandler> handler = found->second;
  m_handlers.erase(found);
  DropHandler(handler.Get());
}

void StudioApp::UpdateTreeItem(const String& guidText) {
  NodeHandler* handler = GetNodeHandler(guidText);
  TreeView* tree = GetProjectTree();
  // A node without an item needs no update: InsertNodeItem asks the handler for its label and
  // images when the item is made.
  if (!handler || !tree || tree->FindItemRow(guidText.GetWChars()) <= 0)
    return;
  tree->SetItemText(guidText.GetWChars(), handler->GetLabel().GetWChars());
  ShowImages(tree, guidText, handler);
}

// Turns identity text into the map's key and returns whether the text names one. The key may
// already hold a parsed value when the result is false, so callers must test the result before
// looking anything up.
bool StudioApp::HandlerKeyOfText(const String& guidText, NodeGuid& key) {
  key = NodeGuid();
  if (guidText.IsEmpty())
    return true;  // the key of nodes without an identity
  key.Parse(guidText);
  if (key.IsNull())
    return false;
  // Only the text the identity is written as names it (in any letter case).
  char16_t text[NodeGuid::MaxTextLength];
  const size_t length = key.Format(text);
  return NoCaseKeyEqual()(std::u16string_view(text, length), KeyView(guidText));
}

NodeGuid StudioApp::HandlerKeyOf(NodeId* node) {
  NodeGuid id = node->GetGuid();
  return id.IsNull() ? NodeGuid() : id;
}

// Drops this one handler and leaves those of the node's children, unlike UnregisterSubtree,
// because the tree reports each deleted item by itself.
void StudioApp::UnregisterNodeHandler(const String& guidText) {
  NodeGuid key;
  auto found = HandlerKeyOfText(guidText, key) ? m_handlers.find(key) : m_handlers.end();
  if (found == m_handlers.end())
    return;
  Ref<NodeHandler> handler = found->second;
  m_handlers.erase(found);
  DropHandler(handler.Get());
}

void StudioApp::DropHandler(NodeHandler* handler) {
  // A page still open on the node closes with it: its design surface (the
  // form designer's marks and handles among it) goes with the node.
  if (handler && handler->IsDesignOpen()) {
    handler->CloseDesign();
    handler->SetDesignOpen(false);
  }
}

// The pointer belongs to m_handlers and lasts only until the handler is unregistered or replaced;
// hold a Ref across anything that may remove nodes.
NodeHandler* StudioApp::GetNodeHandler(const String& guidText) const {
  NodeGuid key;
  if (!HandlerKeyOfText(guidText, key))
    return nullptr;
  auto found = m_handlers.find(key);
  return found == m_handlers.end() ? nullptr : found->second.Get();
}

NodeHandler* StudioApp::GetNodeHandler(NodeId* node) const {
  if (!node)
    return nullptr;
  auto found = m_handlers.find(HandlerKeyOf(node));
  return found == m_handlers.end() ? nullptr : found->second.Get();
}

AppTransferNode* StudioApp::AddAppTransferNode(SocketClient* connection, const String& name, const String& appId,
                                   const String& hash) {
  Ref<Node> element = Node::Create(u"AppTransfer");
  // A fresh identity gives each transfer its own entry in m_handlers and its own item key.
  element->SetString(u"GUID", NodeGuid::Create().ToString());
  element->SetString(u"Name", name);
  element->SetString(u"AppId", appId);
  element->SetString(u"Hash", hash);
  Ref<NodeId> node = NodeId_XML::Create(element.Get());
  NodeHandler* handler = AddNodeToTree(node.Get(), nullptr, nullptr);
  // MakeNodeHandler chooses the handler's class, so it is checked before the cast. The transfer
  // starts only after its handler is registered.
  if (!handler || !handler->IsKindOf(u"AppTransferNode"))
    return nullptr;
  AppTransferNode* transfer = static_cast<AppTransferNode*>(handler);
  transfer->Start(connection);
  return transfer;
}

// --- Selection -----------------------------------------------------------------------

Ref<Element> StudioApp::GetMainForm() {
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> form = app ? app->GetDefaultForm() : nullptr;
  return form && form->IsKindOf(u"Element") ? Ref<Element>(static_cast<Element*>(form.Get())) : nullptr;
}

Ref<Element> StudioApp::GetContentGroup() {
  Ref<Element> form = GetMainForm();
  return form ? form->FindGroup(u"grpContent") : nullptr;
}

// The list is never null: it is empty without a tree or a selection, and items without data are
// left out.
Ref<List<String>> StudioApp::GetSelectedNodeIds() const {
  Ref<List<String>> ids(DT_NEW List<String>());
  TreeView* tree = GetProjectTree();
  if (!tree)
    return ids;
  for (const String& key : tree->GetSelectedKeys()) {
    Var data;
    tree->GetItemData(key.GetWChars(), data);
    String id = data.GetStringW();
    if (!id.IsEmpty())
      ids->AddTail(id);
  }
  return ids;
}

String StudioApp::GetFocusedNodeId() const {
  TreeView* tree = GetProjectTree();
  if (!tree)
    return String();
  String key = tree->GetSelectedItem();
  if (key.IsEmpty())
    return String();
  Var data;
  tree->GetItemData(key.GetWChars(), data);
  return data.GetStringW();
}

NodeHandler* StudioApp::GetSelectedNodeHandler() const {
  Ref<List<String>> ids = GetSelectedNodeIds();
  // Exactly one selected node counts; none or several give null.
  return ids->GetCount() == 1 ? GetNodeHandler(ids->GetHead()->value) : nullptr;
}

void StudioApp::SelectTreeNodes(List<String>* ids) {
  TreeView* tree = GetProjectTree();
  if (!tree)
    return;
  std::vector<String> keys;
  for (auto* entry = ids ? ids->GetHead() : nullptr; entry; entry = entry->next) {
    // A node below folded items whose children have no items yet gets its
    // item first.
    if (NodeHandler* handler = GetNodeHandler(entry->value))
      MakeItemsDownTo(handler->GetNode());
    // Identities without a handler are passed on too. A null or empty list hands the tree no keys
    // at all.
    keys.push_back(entry->value);
  }
  tree->SetSelectedKeys(keys);
}

// The last listed node that has a parent decides: for A under P followed by B under Q the result
// is Q.
NodeHandler* StudioApp::GetParentHandlerOfNodes(List<String>* ids) const {
  NodeHandler* parent = nullptr;
  for (auto* entry = ids ? ids->GetHead() : nullptr; entry; entry = entry->next) {
    NodeHandler* handler = GetNodeHandler(entry->value);
    if (handler && handler->GetParent())
      parent = handler->GetParent();
  }
  return parent;
}

AppNode* StudioApp::GetSelectionAppNode() const {
  Ref<List<String>> ids = GetSelectedNodeIds();
  AppNode* found = nullptr;
  for (auto* entry = ids->GetHead(); entry; entry = entry->next) {
    AppNode* app = ApplicationOfHandler(GetNodeHandler(entry->value));
    if (!app)
      continue;
    // A selection that spans two applications has no single answer, so the result is null.
    // Applications are compared by identity, and selected nodes that belong to none are ignored.
    if (found && found->GetNode()->GetGuid() != app->GetNode()->GetGuid())
      return nullptr;
    found = app;
  }
  return found;
}

bool StudioApp::AnyAppDirty() const {
  for (const OpenApp& app : m_openApps) {
    if (app.appNode && app.appNode->IsModified())
      return true;
  }
  return false;
}

bool StudioApp::AnyAppUntitled() const {
  for (const OpenApp& app : m_openApps) {
    if (app.appNode && app.appNode->GetPath().IsEmpty())
      return true;
  }
  return false;
}

// Adds to what out already holds without clearing it. A node that has no handler leaves a null
// entry.
void StudioApp::FindNodeHandlersByType(const String& type, std::vector<Ref<NodeHandler>>& out) const {
  for (const OpenApp& app : m_openApps) {
    Ref<NodeIdIterator> nodes = app.root->GetChildren(type, -1);
    for (; Ref<NodeId> node = nodes->GetCurrent(); nodes->MoveNext())
      out.push_back(GetNodeHandler(node.Get()));
  }
}

void StudioApp::RemoveIdentitiesWithoutHandler(List<String>* ids) const {
  for (auto* entry = ids ? ids->GetHead() : nullptr; entry;) {
    // The next entry is read before this one may be removed from the list.
    auto* next = entry->next;
    if (!GetNodeHandler(entry->value))
      ids->RemoveNode(entry);
    entry = next;
  }
}

void StudioApp::ReduceToTopmostNodes(List<String>* ids) const {
  if (!ids)
    return;
  std::vector<Ref<NodeId>> nodes;
  for (auto* entry = ids->GetHead(); entry; entry = entry->next) {
    NodeHandler* handler = GetNodeHandler(entry->value);
    // One slot per entry, null for an unknown identity, so that nodes[index] matches the list's
    // original positions.
    nodes.push_back(handler ? Ref<NodeId>(handler->GetNode()) : nullptr);
  }
  size_t index = 0;
  // The index moves on for removed entries too, and each node is tested against the full original
  // set, so the list's order does not matter. A folder, a form in it and a control on that form
  // reduce to the folder. Unknown identities stay in the list.
  for (auto* entry = ids->GetHead(); entry; ++index) {
    auto* next = entry->next;
    bool below = false;
    for (Ref<NodeId> up = nodes[index] ? nodes[index]->GetParent() : nullptr; up && !below; up = up->GetParent()) {
      for (const Ref<NodeId>& other : nodes)
        below = below || (other && other->GetGuid() == up->GetGuid());
    }
    if (below)
      ids->RemoveNode(entry);
    entry = next;
  }
}

// --- Refresh -------------------------------------------------------------------------

void StudioApp::RefreshPause() {
  // Pauses nest; only the outermost one clears the pending navigation and fires the event.
  if (m_refreshPauseCount++ == 0) {
    m_navigationPending = false;
    m_events.FireEvent(u"RefreshPause", Var(), 0, true);
  }
}

void StudioApp::RefreshResume() {
  // A resume without a pause is ignored, and the count never drops below 0. After two pauses the
  // first resume goes from 2 to 1 and returns; the second reaches 0 and refreshes.
  if (m_refreshPauseCount <= 0 || --m_refreshPauseCount > 0)
    return;
  RefreshUi(2 | 4);
  // However many navigations were asked for during the pause, one runs now, for the selection as
  // it is at this point.
  if (m_navigationPending) {
    m_navigationPending = false;
    NavigateToSelection();
  }
  m_events.FireEvent(u"RefreshResume", Var(), 0, true);
}

// The flags are bits: 2 for the menus, 4 for the caption, 8 for the panel toggles.
// NavigateToSelection passes 7, which is 1 + 2 + 4, so it refreshes the menus and the caption but
// not the toggles; bit 1 has no branch here.
void StudioApp::RefreshUi(int32_t flags) {
  if (flags & 2)
    UpdateMenuStates();
  if (flags & 4)
    UpdateCaption();
  if (flags & 8)
    UpdatePanelToggles();
}

void StudioApp::NavigateToSelection() {
  if (!IsRefreshEnabled()) {
    m_navigationPending = true;
    return;
  }
  Ref<List<String>> ids = GetSelectedNodeIds();
  if (ids->GetCount() > 0)
    Navigate(Ref<Navigation>(DT_NEW NodeNavigation(ids.Get())), true);
  else
    Navigate(Ref<Navigation>(DT_NEW GetStartedNavigation()), true);
  RefreshUi(7);
}

void StudioApp::ShowSelectedNodeOptions() {
  NodeHandler* handler = GetSelectedNodeHandler();
  // No single selected node, or one without options of its own, brings up the Properties panel
  // instead.
  if (!handler || !handler->HasOptions()) {
    SetPanelVisible(u"Properties", true, true, true);
    return;
  }
  AppNode* app = ApplicationOfHandler(handler);
  // A running application only brings a notice; the options are shown afterwards all the same.
  if (app && app->IsRunning()) {
    PlatformMessageBox(String(u"The application '") + app->GetAttr(u"Name") +
                           u"' is currently in a state that\nthat does not allow editing.  Any property changes you "
                           u"make will not be saved.",
                       u"Morvane Message", MbkInformation, MbkOk, GetMainForm().Get());
  }
  handler->ShowOptions();
}

// --- Handlers of the tree and the application nodes ----------------------------------

void OnTreeSelectionChanged(EventRecord& event) {
  StudioApp* studio = GetStudioApp();
  // Only changes marked as the user's navigate; a missing mark counts as not the user's.
  if (studio && event.GetArgs().GetElementBool(u"ByUser", false))
    studio->NavigateToSelection();
}

void OnTreeItemDeleted(EventRecord& event) {
  if (StudioApp* studio = GetStudioApp())
    studio->UnregisterNodeHandler(event.GetArgs().GetElementStringW(u"Key", u""));
}

void OnNodeStateChanged(EventRecord&) {
  if (StudioApp* studio = GetStudioApp())
    studio->RefreshUi(2);
}

void OnDirtyChanged(EventRecord& event) {
  StudioApp* studio = GetStudioApp();
  Ref<Object> argument = event.GetArgs().GetObject();
  if (!studio || !argument || !argument->IsKindOf(u"AppNode"))
    return;
  static_cast<AppNode*>(argument.Get())->RefreshTreeItem();
  studio->RefreshUi(2 | 4);
}

void OnGetStartedClicked(EventRecord&) { ShowGetStartedPage(); }
