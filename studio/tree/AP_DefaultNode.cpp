// The default node handler: labels, images and the node's change batches.
#include "studio/tree/AP_DefaultNode.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "core/DT_KeepAlive.h"

#include "core/DT_List.h"
#include "host/DT_AppCheck.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "types/DT_TypeInfo.h"
#include "values/DT_RegEx.h"
#include "values/DT_Var.h"

namespace {

// The repository node of a changed child's "GUID" attribute; null when the
// child or its identity is missing.
Ref<NodeId> FindByGuidAttribute(Node* child) {
  if (!child)
    return nullptr;
  String text = child->GetString(u"GUID", String());
  // Batch records hold document nodes, while handlers and the tree work with repository nodes; the
  // GUID attribute links the two.
  return text.IsEmpty() ? nullptr : Repository::FindById(ParseNodeGuid(text));
}

Node* ChildOf(const Var& record) {
  Ref<Object> object = record.GetElementObject(u"Child");
  // The kind test guards the cast; a record without a "Child", or with an object of another kind,
  // gives null.
  return object && object->IsKindOf(u"Node") ? static_cast<Node*>(object.Get()) : nullptr;
}

// Page names are compared without regard to case, so "Details" and "details" count as one page.
bool HasPage(List<String>* pages, const String& page) {
  for (auto* entry = pages->GetHead(); entry; entry = entry->next) {
    if (entry->value.EqualsNoCase(page))
      return true;
  }
  return false;
}

}  // namespace

DefaultNode::DefaultNode() = default;

DefaultNode::~DefaultNode() { EventListener::DetachAll(); }

// Subscribes to the node's events, which then arrive in OnEvent; the destructor detaches again. A
// handler without a node listens to nothing.
void DefaultNode::Attach() {
  if (NodeId* node = GetNode())
    node->AddListener(this, String(), false);
}

// Name "btnOk" with caption "OK" gives btnOk "OK". Without a name the node's type stands in, and
// the tooltip title is quoted only when the caption is empty.
String DefaultNode::GetLabel() {
  String caption = CutTreeText(GetAttr(u"Caption"));
  String name = CutTreeText(GetAttr(u"Name"));
  String tooltip = CutTreeText(GetAttr(u"TooltipTitle"));
  String label = name;
  if (label.IsEmpty() && GetNode())
    label = GetNode()->GetType();
  String quoted = caption.IsEmpty() ? tooltip : caption;
  if (quoted.IsEmpty())
    return label;
  return label + u" \"" + quoted + u"\"";
}

void DefaultNode::GetImages(String& image, String& selectedImage, String&, String&) {
  Ref<InterfaceTI> ti = GetTypeInfo();
  // An element read as data (a device, its skin) has the picture of its own
  // element name; an element no type knows is marked as an error.
  const String type = GetNode() ? GetNode()->GetType() : String();
  // Type information is asked first, so a known type uses its interface name rather than its
  // element name.
  image = ti                   ? String(u"Element") + ti->GetName()
          : IsDataElement(type) ? String(u"Element") + type
                                : String(u"ErrorIcon");
  selectedImage = image;
}

String DefaultNode::GetName() { return GetAttr(u"Name"); }
void DefaultNode::OnAfterSave() {}
void DefaultNode::OnAttributeChanged(const String&, const String&, const String&) {}
void DefaultNode::OnChildAdded(NodeId*, NodeId*) {}
void DefaultNode::OnChildRemoved(NodeId*) {}
void DefaultNode::OnTextChanged(const String&) {}

void DefaultNode::OnEvent(EventRecord& record) { OnNodeEvent(record.GetName(), record.GetArgs()); }

// "Changed" only sets marks; the details of an edit come in "NodeModification", whose batch
// OnModification works through.
void DefaultNode::OnNodeEvent(const String& name, const Var& args) {
  KeepAlive<DefaultNode> keep(this);  // a removed child may drop the last reference
  if (name.EqualsNoCase(u"Changed")) {
    m_changed = true;
    MarkApplicationChanged();
  } else if (name.EqualsNoCase(u"AfterSave")) {
    // Resets this node's own mark only; the application's unsaved mark is taken away by
    // AppNode::ClearModified.
    m_changed = false;
    OnAfterSave();
  } else if (name.EqualsNoCase(u"NodeModification")) {
    OnModification(args);
  }
}

// Replays the records in order. For added and removed children the virtual hook runs before the
// studio tree is updated, so an override still sees the tree as it was.
void DefaultNode::OnModification(const Var& batch) {
  StudioApp* studio = GetStudio();
  // A batch that is not an array has no records to replay, yet the application is still marked as
  // changed at the end.
  int32_t count = batch.IsArray() ? batch.GetValueCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const Var& record = const_cast<Var&>(batch).ElementAt(i);
    String type = record.GetElementStringW(u"Type", u"");
    if (type.EqualsNoCase(u"AttrChange")) {
      String attribute = record.GetElementStringW(u"Attr", u"");
      OnAttributeChanged(attribute, record.GetElementStringW(u"Val", u""), record.GetElementStringW(u"Old", u""));
      studio::ShowAttributeChange(GetNode(), attribute);
      RefreshTreeItem();
    } else if (type.EqualsNoCase(u"ChildAdd")) {
      Node* child = ChildOf(record);
      // TypeLib children get neither a hook call nor a tree item.
      if (!child || child->GetName().EqualsNoCase(u"TypeLib"))
        continue;
      Ref<NodeId> added = FindByGuidAttribute(child);
      // Null when the child is the last one or when its next sibling carries no GUID; OnChildAdded
      // must accept that.
      Ref<NodeId> next = FindByGuidAttribute(child->NextSibling());
      // The child may no longer be found in the repository when the batch is read; then there is
      // nothing to show.
      if (!added)
        continue;
      OnChildAdded(added.Get(), next.Get());
      if (studio)
        studio::AddNodeToTree(added.Get(), studio);
    } else if (type.EqualsNoCase(u"ChildRem")) {
      Node* child = ChildOf(record);
      Ref<NodeId> removed = FindByGuidAttribute(child);
      // The hook and the tree both need the repository node, so a removed child that can no longer
      // be found by its identity is passed over.
      if (!removed)
        continue;
      OnChildRemoved(removed.Get());
      if (studio)
        studio::RemoveTreeItem(removed.Get(), studio);
    } else if (type.EqualsNoCase(u"TextChange")) {
      OnTextChanged(record.GetElementStringW(u"TextHash", u""));
    }
  }
  // Marking again after each batch is cheap, as MarkModified returns at once while the application
  // is already marked.
  MarkApplicationChanged();
}

void DefaultNode::MarkApplicationChanged() {
  if (AppNode* app = CastToAppNode(FindUp(u"AppNode")))
    app->MarkModified();
}

// Pages listed in the form's options come first, in their order, then those found on this node and
// below it. Options of "All|Details||all" give All and Details: the empty piece and the repeated
// name are dropped. Outside a form the list is left untouched.
void DefaultNode::GetPageList(List<String>* pages) {
  NodeHandler* form = FindUp(u"FormNode");
  if (!form || !pages)
    return;
  String options = form->GetAttr(u"PageFilterOptions");
  if (!options.IsEmpty()) {
    Ref<RegEx> split(DT_NEW RegEx());
    // The bar is escaped because a bare one means alternation in a regular expression.
    split->Compile(u"\\|");
    int count = split->Split(options);
    for (int i = 0; i < count; ++i) {
      String page = split->GetCapture(i, String());
      if (!page.IsEmpty() && !HasPage(pages, page))
        pages->AddTail(page);
    }
  }
  // Starts at this node, not at the form, so a page used only elsewhere in the form appears only
  // if the options name it.
  CollectPages(GetNode(), pages);
}

// Visits a node before its children, depth first, so new pages are added in document order;
// HasPage also checks against those the caller already put in.
void DefaultNode::CollectPages(NodeId* node, List<String>* pages) {
  if (!node || !pages)
    return;
  String page = node->GetAttribute(u"Page", String());
  if (!page.IsEmpty() && !HasPage(pages, page))
    pages->AddTail(page);
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    CollectPages(child.Get(), pages);
}

// The default is the event at index 0 of the type information; a type without events, or an
// unknown type, gives an empty name.
String DefaultNode::GetDefaultEventName() {
  Ref<InterfaceTI> ti = GetTypeInfo();
  Ref<EventTI> first = ti ? ti->GetEvent(0) : nullptr;
  return first ? first->GetName() : String();
}
