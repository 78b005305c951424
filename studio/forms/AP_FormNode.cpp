// Handlers of forms and form elements: the design page of a form (a device
// emulator in design mode holding a live copy of the form) and the mirroring
// of document changes onto that copy.
#include "studio/forms/AP_FormNode.h"
#include "studio/tree/AP_NodeFactory.h"

#include "core/DT_List.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_MoveNode.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_Clipboard.h"
#include "studio/dialogs/AP_Menu_Toggles.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/forms/AP_FormLayout.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/panels/AP_OutputPanel.h"
#include "studio/panels/AP_PropPanel.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Keeps a live copy of a form inside a device emulator and in step with the document. OpenDesign
// builds the page and starts listening, after which attribute and child changes in the document
// are repeated on the matching live elements. These are found by node id through an index that is
// filled on first use and corrects itself when an entry has gone stale. Selection flows the other
// way round the same link: ids are turned into live elements, whose marks the emulator's hook
// draws. CloseDesign drops the form, index and emulator together, and the destructor relies on it.
String PropertyText(Element* e, const char16_t* name) {
  Var v;
  if (!e || !e->GetProperty(String(name), v))
    return String();
  return v.GetStringW();
}

// A Desktop form without a size shows at 500 x 600; the document keeps its
// empty values.
void GiveDesktopFormItsSize(Element* form) {
  if (PropertyText(form, u"width").IsEmpty())
    SetElementText(form, u"width", u"500");
  if (PropertyText(form, u"height").IsEmpty())
    SetElementText(form, u"height", u"600");
}

// Shown together with every windowed ancestor up to the form.
bool IsShownInForm(Element* e) {
  // A window that does not answer for the property counts as shown. The form's own visibility is
  // tested before the loop stops there; windows around the form play no part.
  for (Element* w = e; w; w = w->GetParentWindow()) {
    Var shown;
    if (w->GetProperty(String(u"visible"), shown) && !shown.GetBool())
      return false;
    if (w->IsForm())
      break;
  }
  return true;
}

// Whether the element still stands for the node in the form: built from it
// and not taken out of the form since.
bool StandsFor(Element* e, const NodeGuid& id, Element* form) {
  // A matching id is not enough, since an element taken out of the form keeps its node. The walk
  // up the parents shows whether it still hangs in this form.
  Ref<NodeId> node = e->GetNode();
  if (!node || !(node->GetGuid() == id))
    return false;
  for (Element* up = e; up; up = up->GetParent())
    if (up == form)
      return true;
  return false;
}

}  // namespace

// The Refs keep elements alive even after they leave the form, so an entry can be outdated but
// never dangling. That is why each hit goes through StandsFor before it is used.
struct FormNode::LiveIndex {
  std::unordered_map<NodeGuid, Ref<Element>, NodeGuidHash> elements;
  bool built = false;
};

// A node is marked as either form or element, never both, and the focused one gets the primary
// flag on top. A focused button thus has kDesignMarkElement and kDesignMarkPrimary.
uint32_t DesignMarkFlags(const String& nodeType, bool focused) {
  uint32_t flags = nodeType.EqualsNoCase(u"ui-Form") ? kDesignMarkForm : kDesignMarkElement;
  return focused ? flags | kDesignMarkPrimary : flags;
}

// --- FormElementNode -----------------------------------------------------------------------------------

Ref<Element> FormElementNode::FindDesignElement(NodeId* node) {
  // Null if the element is not below a form, and also while that form has no design page open.
  // Callers take null as nothing to mirror.
  NodeHandler* up = FindUp(u"FormNode");
  if (!up || !node)
    return nullptr;
  return static_cast<FormNode*>(up)->FindLiveElement(node->GetGuid());
}

// The live element is asked first, as its interface is that of the object actually running.
// Without a page, or if it has no such interface, the node's own type information serves.
Ref<InterfaceTI> FormElementNode::GetTypeInfo() {
  Ref<Element> live = FindDesignElement(GetNode());
  if (live) {
    Ref<InterfaceTI> ti = GetInterfaceTI(live.Get());
    if (ti && ti->IsKindOf(u"InterfaceTI"))
      return ti;
  }
  return DefaultNode::GetTypeInfo();
}

void FormElementNode::OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) {
  DefaultNode::OnAttributeChanged(attribute, newValue, oldValue);
  if (Ref<Element> live = FindDesignElement(GetNode()))
    SetElementText(live.Get(), attribute.GetWChars(), newValue);
}

void FormElementNode::OnChildAdded(NodeId* child, NodeId* next) {
  DefaultNode::OnChildAdded(child, next);
  Ref<Element> parent = FindDesignElement(GetNode());
  if (!parent || !child)
    return;
  Ref<Object> made = CreateInstanceFromNode(child, Var(), true);
  if (!made || !made->IsKindOf(u"Element")) {
    // A child that does not become an element has nothing to show on the surface. The document
    // change stands, and the error is cleared so that it is not taken for the failure of some
    // later step.
    Status::ClearError(true);
    return;
  }
  // Before the first following sibling that has a live element, else last.
  Ref<Element> before;
  // Siblings that have no live element are passed over. If A is followed by B without one and then
  // by C, a child added before B goes in front of C.
  for (Ref<NodeId> n(next); n && !before; n = n->GetNextSibling())
    before = FindDesignElement(n.Get());
  parent->ChildInsert(static_cast<Element*>(made.Get()), before.Get(), true);
  // The child may bring a whole subtree, and all of it is indexed. This comes after the insertion,
  // when the new elements hang in the form.
  if (NodeHandler* up = FindUp(u"FormNode"))
    static_cast<FormNode*>(up)->AddLiveElements(static_cast<Element*>(made.Get()));
}

void FormElementNode::OnChildRemoved(NodeId* child) {
  DefaultNode::OnChildRemoved(child);
  Ref<Element> parent = FindDesignElement(GetNode());
  Ref<Element> gone = FindDesignElement(child);
  // The index is not told. Once the element is out of the form, its entry fails StandsFor at the
  // next lookup and is replaced or erased.
  if (parent && gone)
    parent->ChildRemove(gone.Get(), true);
}

// --- FormNode --------------------------------------------------------------------------------------------

FormNode::FormNode() : m_sink(this), m_index(new LiveIndex()) {}

// CloseDesign leaves the property panel's listener in place, so it is removed here, before the
// sink goes away with this object.
FormNode::~FormNode() {
  CloseDesign();
  if (m_listensToProps)
    if (PropPanel* props = GetPropPanel())
      props->Events().RemoveListener(&m_sink, u"");
}

Ref<Form> FormNode::GetDesignForm() const {
  if (!m_designForm || !m_designForm->IsKindOf(u"Form"))
    return nullptr;
  return Ref<Form>(static_cast<Form*>(m_designForm.Get()));
}

// Does nothing until the first lookup has built the index, because that lookup walks the entire
// form anyway. The walk uses its own stack instead of recursion.
void FormNode::AddLiveElements(Element* element) {
  if (!m_index->built || !element)
    return;
  std::vector<Element*> stack{element};
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    Ref<NodeId> node = e->GetNode();
    if (node && !node->GetGuid().IsNull()) {
      // Depth first, the first element of a node is the one found; an entry
      // that no longer stands for its node is replaced.
      auto [at, added] = m_index->elements.try_emplace(node->GetGuid(), e);
      if (!added && !StandsFor(at->second.Get(), at->first, m_designForm.Get()))
        at->second = e;
    }
    // Children are pushed last to first so that they come off the stack in their own order: A, B,
    // C go on as C, B, A. The rule that a node's first element wins depends on it.
    for (int32_t i = e->GetChildCount() - 1; i >= 0; --i)
      stack.push_back(e->GetChild(i));
  }
}

Ref<Element> FormNode::FindLiveElement(const NodeGuid& id) {
  Ref<Form> form = GetDesignForm();
  if (!form)
    return nullptr;
  if (!m_index->built) {
    // Set before the walk, since AddLiveElements returns at once while it is false.
    m_index->built = true;
    AddLiveElements(form.Get());
  }
  auto at = m_index->elements.find(id);
  if (at != m_index->elements.end() && StandsFor(at->second.Get(), id, form.Get()))
    return at->second;
  // Not indexed, or the entry went stale: the form itself is searched.
  Ref<Element> found = form->FindByNodeId(id);
  // The search repairs the index: a find replaces the old entry, a miss erases it and releases the
  // element it held. Misses are not remembered, so a node without a live element is searched for
  // each time.
  if (found)
    m_index->elements.insert_or_assign(id, found);
  else if (at != m_index->elements.end())
    m_index->elements.erase(at);
  return found;
}

void FormNode::OpenDesign(List<String>* selection, Element* container) {
  // The ids are copied, so the caller may change its list afterwards. A null selection becomes an
  // empty one.
  m_selection = DT_NEW List<String>();
  for (auto* item = selection ? selection->GetHead() : nullptr; item; item = item->next)
    m_selection->AddTail(item->value);
  if (StudioApp* studio = GetStudio()) {
    // The flag keeps a second OpenDesign without a CloseDesign between from adding the sink twice.
    if (!m_listensToStudio)
      studio::Events(studio)->AddListener(&m_sink, u"", false);
    m_listensToStudio = true;
  }
  if (container)
    BuildDesignPage(container);
  // If the panel does not exist yet, the flag stays false and the next OpenDesign tries again.
  if (!m_listensToProps)
    if (PropPanel* props = GetPropPanel()) {
      props->Events().AddListener(&m_sink, u"", false);
      m_listensToProps = true;
    }
  // Comes last because it needs both the live form and the emulator, and does nothing if the page
  // could not be built.
  ApplyDesignSelection();
}

void FormNode::BuildDesignPage(Element* container) {
  // Clears any earlier error, so that the status tested after the form is created does not report
  // an older failure.
  Status::ClearError(true);
  // An emulator already in the container is used again. Otherwise the container is emptied and the
  // preview group built from its studio node; the group is inserted only after its emulator has
  // been found.
  Ref<Element> found = container->FindElement(u"Emulator");
  if (found && found->IsKindOf(u"DeviceEmulator")) {
    m_emulator = static_cast<DeviceEmulator*>(found.Get());
  } else {
    container->RemoveAllChildren(true);
    SetElementText(container, u"childMargin", u"3");
    Ref<NodeId> node = studio::FindStudioNode(u"grpFormPreview", String());
    Ref<Object> made = node ? CreateInstanceFromNode(node.Get(), Var(), true) : nullptr;
    if (!made || !made->IsKindOf(u"Group"))
      return;
    Ref<Element> group(static_cast<Element*>(made.Get()));
    found = group->FindElement(u"Emulator");
    if (!found || !found->IsKindOf(u"DeviceEmulator"))
      return;
    m_emulator = static_cast<DeviceEmulator*>(found.Get());
    container->ChildInsert(group.Get(), nullptr, true);
    container->RequestLayout();
  }
  StudioApp* studio = GetStudio();
  AppNode* app = studio ? studio::SelectionApp(studio) : nullptr;
  // Device and shading are set before the HAL is fetched, so that it is asked of an emulator that
  // already knows its device.
  SetElementText(m_emulator.Get(), u"deviceGUID", app ? app->GetAttr(u"deviceGUID") : String());
  SetElementText(m_emulator.Get(), u"uiShading", app ? app->GetAttr(u"uiShading") : String());
  m_emulator->AddListener(&m_sink, u"", false);

  Ref<HAL> hal = m_emulator->GetDeviceHAL();
  if (!hal)
    return;
  Var args;
  args[u"HAL"].SetObject(hal.Get());
  Ref<Object> made = CreateInstanceFromNode(GetNode(), args, true);
  if (!Status::IsOK()) {
    // The page stays without a form; the reason goes to the Output panel.
    String reason = Status::GetErrorText();
    Status::ClearError(true);
    if (OutputPanel* output = GetOutputPanel())
      output->Append(reason, false);
  }
  if (!made || !made->IsKindOf(u"Form"))
    return;
  m_designForm = static_cast<Element*>(made.Get());
  // A fresh index for the new form, as entries of an earlier one would point at elements outside
  // it.
  m_index.reset(new LiveIndex());
  ApplyLayoutMode();
  // Only the live copy moves to the corner; the document keeps its x and y.
  SetElementText(m_designForm.Get(), u"x", u"0");
  SetElementText(m_designForm.Get(), u"y", u"0");
  if (PropertyText(m_designForm.Get(), u"size").EqualsNoCase(u"Desktop"))
    GiveDesktopFormItsSize(m_designForm.Get());
  // Opened after grid, place and size have been set, so the form first appears as it is meant to
  // be seen.
  Var ignored;
  static_cast<Form*>(m_designForm.Get())->Open(ignored, false, nullptr, String());
}

// May be called with nothing open, as the destructor can do: each part tests what it takes down.
void FormNode::CloseDesign() {
  if (m_listensToStudio)
    if (StudioApp* studio = GetStudio())
      studio::Events(studio)->RemoveListener(&m_sink, u"");
  m_listensToStudio = false;
  if (Ref<Form> form = GetDesignForm()) {
    form->Close();
    form->Destroy();
  }
  // The index goes with the form, because its Refs would otherwise keep the destroyed form's
  // elements.
  m_designForm = nullptr;
  m_index.reset(new LiveIndex());
  if (m_emulator) {
    // The marks and handles go with the page.
    if (DesignHook* hook = m_emulator->GetDesignHook()) {
      // An empty selection hides the group outline as well.
      hook->SetSelection({});
      hook->ClearInsertionPoint();
    }
    // The emulator may stay in its container and be picked up by the next BuildDesignPage, which
    // adds the sink again.
    m_emulator->RemoveListener(&m_sink, u"");
  }
  m_emulator = nullptr;
}

// Also works before a page exists: the ids are kept and the marks follow when the page is opened.
void FormNode::SetDesignSelection(List<String>* selection) {
  m_selection = DT_NEW List<String>();
  for (auto* item = selection ? selection->GetHead() : nullptr; item; item = item->next)
    m_selection->AddTail(item->value);
  ApplyDesignSelection();
}

// Reads mode and grid from the settings each time, so it has to be called again after they change.
// The steps are set before the grid is shown.
void FormNode::ApplyLayoutMode() {
  Ref<Form> form = GetDesignForm();
  if (!form)
    return;
  if (IsFormLayoutAbsolute()) {
    form->SetDesignGrid(GetFormGridX(), GetFormGridY());
    form->ShowDesignGrid(true);
  } else {
    form->ShowDesignGrid(false);
  }
  form->Invalidate();
}

void FormNode::ApplyDesignSelection() {
  if (!m_designForm || !m_emulator)
    return;
  StudioApp* studio = GetStudio();
  String focused = studio ? studio::FocusedNodeId(studio) : String();
  std::vector<DesignHook::Item> items;
  for (auto* item = m_selection ? m_selection->GetHead() : nullptr; item; item = item->next) {
    NodeHandler* handler = studio ? studio::FindNodeHandler(item->value, studio) : nullptr;
    NodeId* node = handler ? handler->GetNode() : nullptr;
    Ref<Element> live = node ? m_designForm->FindByNodeId(node->GetGuid()) : nullptr;
    // Nodes without a live window get no mark but stay in m_selection.
    if (!live || !live->IsWindow())
      continue;
    items.push_back(DesignHook::Item{live, DesignMarkFlags(node->GetType(), item->value.EqualsNoCase(focused))});
  }
  // Passed on even when empty, which removes the marks of the previous selection.
  if (DesignHook* hook = m_emulator->GetDesignHook())
    hook->SetSelection(items);
  UpdateInsertionTarget();
}

void FormNode::UpdateInsertionTarget() {
  if (!m_designForm)
    return;
  Ref<Element> container, child;
  bool absolute = IsFormLayoutAbsolute();
  StudioApp* studio = GetStudio();
  // Only the relative layout has an insertion target, and only the first selected node decides it.
  // In absolute mode, or without a selection, both stay null and the mark is cleared below.
  if (!absolute && studio && m_selection && m_selection->GetHead()) {
    NodeHandler* handler = studio::FindNodeHandler(m_selection->GetHead()->value, studio);
    NodeId* node = handler ? handler->GetNode() : nullptr;
    Ref<Element> live = node ? m_designForm->FindByNodeId(node->GetGuid()) : nullptr;
    if (live && live->IsWindow()) {
      // A selected container is itself the target, without a child. For any other window the
      // target is its parent, with the window as the child: a button selected in a group gives the
      // group and the button.
      if (live->IsKindOf(u"ParentWindow")) {
        container = live;
      } else {
        container = live->GetParentWindow();
        child = live;
      }
    }
  }
  if (!m_emulator)
    return;
  m_emulator->SetAbsoluteMode(absolute);
  if (DesignHook* hook = m_emulator->GetDesignHook()) {
    if (container)
      hook->SetInsertionPoint(container.Get(), child.Get());
    else
      hook->ClearInsertionPoint();
  }
}

void FormNode::OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) {
  // The design form stays at the emulator's origin.
  if (attribute.EqualsNoCase(u"x") || attribute.EqualsNoCase(u"y")) {
    // Calls DefaultNode directly and so steps over FormElementNode, which would move the live
    // form.
    DefaultNode::OnAttributeChanged(attribute, newValue, oldValue);
    return;
  }
  FormElementNode::OnAttributeChanged(attribute, newValue, oldValue);
  // Comes after the new size has reached the live form, whose width and height are then tested for
  // being empty.
  if (attribute.EqualsNoCase(u"size") && newValue.EqualsNoCase(u"Desktop") && m_designForm)
    GiveDesktopFormItsSize(m_designForm.Get());
  if (attribute.EqualsNoCase(u"pageFilter")) {
    DropHiddenFromSelection();
  } else if (attribute.EqualsNoCase(u"pageFilterOptions")) {
    // The panel shows this form's pages again when it shows this form.
    FiltersPanel* filters = GetFiltersPanel();
    if (filters && filters->GetForm() == this) {
      Ref<List<String>> self = DT_NEW List<String>();
      self->AddTail(GuidTextOf(GetNode()));
      filters->Refresh(self.Get());
    }
  }
}

// Takes elements hidden on the live form out of the selection. Nodes without a live element are
// kept, since nothing shows that they are hidden.
void FormNode::DropHiddenFromSelection() {
  if (!m_designForm || !m_selection)
    return;
  StudioApp* studio = GetStudio();
  Ref<List<String>> kept = DT_NEW List<String>();
  bool dropped = false;
  for (auto* item = m_selection->GetHead(); item; item = item->next) {
    NodeHandler* handler = studio ? studio::FindNodeHandler(item->value, studio) : nullptr;
    NodeId* node = handler ? handler->GetNode() : nullptr;
    Ref<Element> live = node ? m_designForm->FindByNodeId(node->GetGuid()) : nullptr;
    if (live && !IsShownInForm(live.Get()))
      dropped = true;
    else
      kept->AddTail(item->value);
  }
  if (!dropped)
    return;
  // Goes through navigation instead of changing m_selection here. If nothing visible is left, the
  // form itself is selected.
  if (kept->GetHead())
    NavigateToNodes(kept.Get(), false);
  else
    NavigateToNode(GetNode(), false);
}

// Either sets the alignment on a container that already holds exactly the selection, or wraps the
// selection in a new group. Both are one undoable step.
void FormNode::GroupSelectedElements(const String& alignment) {
  StudioApp* studio = GetStudio();
  Ref<List<String>> ids = studio ? studio::SelectedNodeIds(studio) : nullptr;
  if (!ids || !ids->GetHead())
    return;
  // A node whose ancestor is also selected drops out, as it moves along with that ancestor.
  studio::ReduceToTopmostNodes(ids.Get(), studio);
  if (!ids->GetHead())
    return;
  std::vector<NodeHandler*> handlers;
  for (auto* item = ids->GetHead(); item; item = item->next)
    handlers.push_back(studio::FindNodeHandler(item->value, studio));
  NodeHandler* first = handlers.front();
  // An existing container takes the alignment: the one selected group or
  // form, or a parent other than the form all of whose children are selected.
  NodeHandler* container = nullptr;
  if (handlers.size() == 1) {
    NodeId* node = first ? first->GetNode() : nullptr;
    if (node && (node->GetType().EqualsNoCase(u"ui-Group") || node->GetType().EqualsNoCase(u"ui-Form")))
      container = first;
  } else {
    NodeHandler* parent = first ? first->GetParent() : nullptr;
    bool same = parent != nullptr;
    // Stays false after the first handler that is missing or has another parent.
    for (NodeHandler* h : handlers)
      same = same && h && h->GetParent() == parent;
    if (same && parent->GetNode() && !parent->GetNode()->GetType().EqualsNoCase(u"ui-Form")) {
      size_t children = 0;
      for (Ref<NodeId> c = parent->GetNode()->GetFirstChild(); c; c = c->GetNextSibling())
        ++children;
      // With all of them under one parent, equal counts mean the whole content is selected. Three
      // of three children align the parent; two of three get a new group.
      if (children == handlers.size())
        container = parent;
    }
  }
  if (container) {
    Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
    PropertyValue change;
    change.target = container->GetNode();
    change.name = u"ChildAlign";
    change.value = alignment;
    change.text = alignment;
    changes->AddTail(change);
    PerformAction(DT_NEW Action_ChangeValues(changes));
    return;
  }
  // The new group needs a parent to be inserted into.
  if (!first || !first->GetParent())
    return;
  // The alignment is a command's text: escaped, it stays one attribute value.
  String fragment = u"<MorvaneDocument><ui-Group childAlign=\"" + XmlEscape(alignment) + u"\"/></MorvaneDocument>";
  InsertionPoint where;
  where.before = ids->GetHead()->value;
  where.parent = GuidTextOf(first->GetParent()->GetNode());
  // From here both the group and the pause must be ended, so a failed insertion only skips the
  // move.
  studio::PauseRefresh(studio);
  BeginActionGroup();
  // The group has to exist first, because the move needs its id as the target. It goes in before
  // the first selected element and so takes that element's place.
  Ref<IdList> made = InsertFragmentText(fragment, where);
  if (made && made->GetHead()) {
    InsertionPoint into;
    into.parent = made->GetHead()->value;
    PerformAction(DT_NEW Action_MoveNode(ids, into));
  }
  EndActionGroup(u"Group Elements");
  studio::ResumeRefresh(studio);
}

void FormNode::OnEvent(EventRecord& record) { DefaultNode::OnEvent(record); }

// Keeps the events of objects listened to apart from the handler's own, which go to DefaultNode
// above.
void FormNode::Sink::OnEvent(EventRecord& record) { OnFormDesignEvent(*m_owner, record); }

MRV_NODE_HANDLER(u"ui-form", FormNode);
