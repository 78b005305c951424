// The project tree: a handler and an item for every node of the open
// applications, made together and dropped separately (the item first, the
// handler when the tree reports the item's deletion).
#include "studio/AP_App.h"
#include "studio/AP_AppTransferNode.h"
#include "studio/AP_Common.h"
#include "studio/AP_NodeHandler.h"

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

// The project tree of the main form, or null (no form yet, or a form
// without it).
TreeView* ProjectTree() {
  // Looked up afresh on each call and not owned by the caller, so use the pointer at once and do
  // not store it.
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> form = app ? app->GetDefaultForm() : nullptr;
  if (!form || !form->IsKindOf(u"Element"))
    return nullptr;
  Ref<Element> tree = static_cast<Element*>(form.Get())->FindElement(u"tvDoc");
  return tree && tree->IsKindOf(u"TreeView") ? static_cast<TreeView*>(tree.Get()) : nullptr;
}

void ShowImages(TreeView* tree, const String& key, NodeHandler* handler) {
  String image, selected, overlay1, overlay2;
  handler->GetImages(image, selected, overlay1, overlay2);
  tree->SetItemImagesNamed(key.GetWChars(), image.GetWChars(), selected.GetWChars(), overlay1.GetWChars(),
                           overlay2.GetWChars());
}

}  // namespace

// Works from the parent down: a node's handler is registered and its item inserted before its
// children are visited, because each child looks up its parent's handler and names its parent's
// item by key.
NodeHandler* StudioApp::AddNodeToTree(NodeId* node, int32_t* total, int32_t* counter) {
  Ref<NodeHandler> handler = CreateNodeHandler(node);
  String key = GuidTextOf(node);
  m_handlers[key] = handler;
  Ref<NodeId> parent = node->GetParent();
  Ref<NodeId> previous = node->GetPrevSibling();
  handler->SetParent(parent ? GetNodeHandler(parent.Get()) : nullptr);
  if (TreeView* tree = ProjectTree()) {
    String parentKey = parent ? GuidTextOf(parent.Get()) : String();
    String afterKey = previous ? GuidTextOf(previous.Get()) : String();
    Var data;
    data.SetStringW(key);
    // Of two children A and B, A has no previous sibling and goes in as first; B goes in after A's
    // key. A node without parent or previous sibling passes an empty key and first = false. The
    // image names are empty here because ShowImages sets all four just below.
    tree->InsertItemNamed(parentKey.GetWChars(), key.GetWChars(), handler->GetLabel().GetWChars(), u"", u"", data,
                          afterKey.GetWChars(), !previous && parent, true);
    ShowImages(tree, key, handler.Get());
  }
  if (counter) {
    // The recursion shares one counter, so a whole call raises it by CountNodes(node).
    ++*counter;
    (void)total;
  }
  // Siblings are added in document order, so the item that afterKey names has already been
  // inserted by this loop.
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    AddNodeToTree(child.Get(), total, counter);
  // The tree is looked up again after the recursion. Applications end unfolded and other nodes
  // folded, each once its own subtree is in place.
  if (TreeView* tree = ProjectTree()) {
    if (node->GetType().EqualsNoCase(u"app-Application"))
      tree->ExpandItem(key.GetWChars());
    else
      tree->CollapseItem(key.GetWChars());
  }
  // Runs after the subtree is in, so the children's OnAddedToTree calls come before their
  // parent's.
  handler->OnAddedToTree();
  return handler.Get();
}

int32_t StudioApp::CountNodes(NodeId* node) {
  // The node itself counts: a leaf gives 1, a node with two leaves 3.
  int32_t count = 1;
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    count += CountNodes(child.Get());
  return count;
}

void StudioApp::RemoveTreeItem(NodeId* node) {
  TreeView* tree = ProjectTree();
  String key = GuidTextOf(node);
  if (tree)
    tree->RemoveItem(key.GetWChars());
  else
    UnregisterNodeHandler(key);  // no tree to report the deletion
}

void StudioApp::UpdateTreeItem(const String& guidText) {
  NodeHandler* handler = GetNodeHandler(guidText);
  TreeView* tree = ProjectTree();
  // An identity without a registered handler, or a missing tree, leaves everything as it was.
  if (!handler || !tree)
    return;
  tree->SetItemText(guidText.GetWChars(), handler->GetLabel().GetWChars());
  ShowImages(tree, guidText, handler);
}

// Erasing drops the map's reference, which may destroy the handler, so pointers from
// GetNodeHandler must not be used afterwards unless a Ref holds them. An unknown identity does
// nothing.
void StudioApp::UnregisterNodeHandler(const String& guidText) { m_handlers.erase(guidText); }

NodeHandler* StudioApp::GetNodeHandler(const String& guidText) const {
  // Keys compare without case, as the tree's item keys do.
  auto found = m_handlers.find(guidText);
  return found == m_handlers.end() ? nullptr : found->second.Get();
}

NodeHandler* StudioApp::GetNodeHandler(NodeId* node) const { return node ? GetNodeHandler(GuidTextOf(node)) : nullptr; }

AppTransferNode* StudioApp::AddAppTransferNode(SocketClient* connection, const String& name, const String& appId,
                                   const String& hash) {
  Ref<Node> element = Node::Create(u"AppTransfer");
  // The map and the tree both key by this identity, so a fresh one keeps two transfers of the same
  // AppId apart.
  element->SetString(u"GUID", NodeGuid::Create().ToString());
  element->SetString(u"Name", name);
  element->SetString(u"AppId", appId);
  element->SetString(u"Hash", hash);
  Ref<NodeId> node = NodeId_XML::Create(element.Get());
  NodeHandler* handler = AddNodeToTree(node.Get(), nullptr, nullptr);
  // The handler's class follows from the element name, so it is checked before the cast.
  if (!handler || !handler->IsKindOf(u"AppTransferNode"))
    return nullptr;
  AppTransferNode* transfer = static_cast<AppTransferNode*>(handler);
  // Started last, when the handler is registered and its item is in the tree.
  transfer->Start(connection);
  return transfer;
}
