/*
 * Makes the menu definition that lists what can be inserted under the selected node and puts it
 * into the repository. The candidates are gathered from the elements of frmMain, then filtered by
 * what the selected node's type can contain. When there is no usable selection or no candidate
 * passes, a fixed definition holding only a text takes its place. Both kinds carry the same GUID,
 * so the earlier one is removed before the next is registered.
 */
#include "studio/commands/AP_Menu.h"

#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/dialogs/AP_Common.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

const char16_t kInsertMenuGuid[] = u"7D90AFF1DF7148f7894349577A258A91";

namespace {

constexpr uint32_t kAddFlags = 7;

constexpr const char16_t* kEmptyInsertMenu =
    u"<SubMenu GUID=\"7D90AFF1DF7148f7894349577A258A91\" noshading=\"1\">"
    u"<Text Caption=\"There are no items that can be inserted under the currently selected node.  Select a "
    u"different node to insert more items.\"/></SubMenu>";

// The previous definition goes before a new one is added.
void RemovePrevious() {
  NodeGuid id;
  id.Parse(kInsertMenuGuid);
  // On the first build there is nothing to find and nothing is removed.
  if (Ref<NodeId> previous = Repository::FindById(id))
    previous->Remove();
}

Ref<NodeId> Register(Ref<Document> document) {
  return Repository::AddXmlDocument(document.Get(), kAddFlags, nullptr, nullptr);
}

// Depth first, an element before its own children, which keeps the order of the form. The node
// passed in is not tested itself.
void CollectToolbox(NodeId* node, std::vector<InsertableType>& out) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    String type = child->GetAttribute(u"_TypeInsert", String());
    if (!type.IsEmpty())
      out.push_back({type, child->GetAttribute(u"Image", String())});
    CollectToolbox(child.Get(), out);
  }
}

}  // namespace

std::vector<InsertableType> GetInsertableTypes() {
  std::vector<InsertableType> types;
  Ref<NodeId> studio = FindStudioDocument();
  // Without the studio document or its form the list stays empty, and BuildInsertMenu then ends
  // with the fixed text.
  Ref<NodeId> form = studio ? studio->FindByName(u"frmMain", String()) : nullptr;
  if (form)
    CollectToolbox(form.Get(), types);
  return types;
}

Ref<NodeId> BuildEmptyInsertMenu() {
  RemovePrevious();
  Ref<Document> document = Document::Create();
  if (!document->ParseString(kEmptyInsertMenu))
    return nullptr;
  return Register(document);
}

Ref<NodeId> BuildInsertMenu(NodeId* selected, const std::vector<InsertableType>& toolbox) {
  Ref<InterfaceTI> container = selected ? FindInterfaceTI(selected, selected->GetType()) : nullptr;
  if (!container)
    return BuildEmptyInsertMenu();
  RemovePrevious();
  Ref<Document> document = Document::Create();
  Ref<Node> root = Node::Create(u"SubMenu");
  root->SetString(u"GUID", kInsertMenuGuid);
  root->SetString(u"Caption", u"Insert");
  document->SetRoot(root.Get());
  int32_t commands = 0;
  for (const InsertableType& entry : toolbox) {
    // A type that cannot be found for the selected node is skipped like one it cannot contain.
    Ref<InterfaceTI> type = FindInterfaceTI(selected, entry.type);
    if (!type || !container->CanContain(type.Get()))
      continue;
    String name = entry.type;
    Ref<Node> command = Node::Create(u"Command");
    // The type "ui-PushButton" gives the command name "Insert_ui_PushButton".
    command->SetString(u"Name", String(u"Insert_") + name.ReplaceChar(u'-', u'_'));
    command->SetString(u"Caption", type->GetName());
    command->SetString(u"Image", entry.image);
    // The tree's context popup asks for "TreeNode" first, so this word lets the generated commands
    // appear there as well as in the Insert drop-down.
    command->SetString(u"ContextDefault", u"TreeNode");
    if (!root->InsertChild(command.Get(), nullptr, false))
      continue;
    ++commands;
  }
  // The document made above is dropped without having been registered; only the fixed definition
  // reaches the repository.
  if (commands == 0)
    return BuildEmptyInsertMenu();
  return Register(document);
}
