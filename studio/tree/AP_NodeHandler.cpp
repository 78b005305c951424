// The node handler base: what every node of the project tree answers when
// its type adds nothing.
#include "studio/tree/AP_NodeHandler.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_NewObjectWizard.h"

#include "core/DT_List.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"

namespace {
// Counted in UTF-16 units and without the dots, so a cut text can be 33 units long.
constexpr int kTreeTextLength = 30;
}  // namespace

String CutTreeText(const String& text) {
  if (text.Length() <= kTreeTextLength)
    return text;
  int cut = kTreeTextLength;
  // Only a high surrogate in the last kept place needs care: its partner would be cut off. With
  // one at index 29, the cut moves to 29 and the result is 29 units plus the dots. A low surrogate
  // there already has its partner before it.
  char16_t last = text.GetAt(cut - 1);
  if (last >= 0xD800 && last <= 0xDBFF)
    --cut;  // keep the pair whole: leave both halves out
  return text.Left(cut) + u"...";
}

NodeHandler::NodeHandler() = default;
NodeHandler::~NodeHandler() = default;

void NodeHandler::SetNode(NodeId* node) { m_node = node; }
void NodeHandler::SetParent(NodeHandler* parent) { m_parent = parent; }

void NodeHandler::Attach() {}

void NodeHandler::OpenDesign(List<String>*, Element* container) {
  // Emptying the container keeps an earlier node's page from staying on show.
  if (container)
    container->RemoveAllChildren(true);
}

void NodeHandler::CloseDesign() {}
void NodeHandler::SetDesignSelection(List<String>*) {}
void NodeHandler::OnPageEnter() {}
void NodeHandler::OnPageLeave() {}
void NodeHandler::OnAddedToTree() {}
String NodeHandler::GetContextName() { return String(); }

String NodeHandler::GetLabel() {
  String name = GetAttr(u"Name");
  return name.IsEmpty() ? String(u"(unknown)") : name;
}

// The error icon shows up for a handler class that supplies no images; the overlays stay as the
// caller passed them.
void NodeHandler::GetImages(String& image, String& selectedImage, String&, String&) {
  image = u"ErrorIcon";
  selectedImage = u"ErrorIcon";
}

Ref<InterfaceTI> NodeHandler::GetTypeInfo() { return m_node ? FindInterfaceTIForNode(m_node.Get()) : nullptr; }

bool NodeHandler::HasOptions() { return false; }
void NodeHandler::ShowOptions() {}

// The leading :: is needed: without it the name would find this member, which takes no argument,
// instead of the free function.
bool NodeHandler::HasNewObjectWizard() const { return m_node && ::HasNewObjectWizard(m_node->GetType()); }

void NodeHandler::RefreshTreeItem() {
  // Does nothing until both links are set, or once the controller has cleared its own. The tree
  // item is found by the node's identity text, not by this handler.
  if (m_studio && m_node)
    studio::UpdateTreeItem(GuidTextOf(m_node.Get()), m_studio);
}

String NodeHandler::GetAttr(const char16_t* name) const {
  return m_node ? m_node->GetAttribute(name, String()) : String();
}

NodeHandler* NodeHandler::FindUp(const char16_t* className) {
  // The search starts with this handler itself and ends at the root's empty parent; a cycle of
  // parents would never end.
  NodeHandler* handler = this;
  while (handler && !handler->IsKindOf(className))
    handler = handler->GetParent();
  return handler;
}
