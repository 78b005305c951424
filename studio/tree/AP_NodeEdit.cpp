// Insertion walks from the insertion point upwards: a node that the parent
// cannot hold goes after that parent, inside the grandparent, and so on until
// a container accepts it. Within one fragment the walk carries over from one
// child to the next, so a later child starts where the earlier one went.
// InsertNodes runs the walk once to check and then again to insert, so a
// fragment goes in whole or not at all.
#include "studio/tree/AP_NodeEdit.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/tree/AP_Action_MoveNode.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_COMWizDialog.h"
#include "studio/dialogs/AP_Menu_Toggles.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_NewObjectWizard.h"
#include "studio/tree/AP_NodeHandler.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

namespace {

bool IsListItemType(const String& typeName) {
  for (const char16_t* type : {u"ui-GridColumn", u"ui-ComboBoxValue", u"db-Column", u"db-IndexColumn"})
    if (typeName.EqualsNoCase(type))
      return true;
  return false;
}

constexpr const char16_t* kAppType = u"app-Application";
// New identities for copies without one or with one in use.
constexpr uint32_t kInsertFlags = 7;

AppLockQuery& LockQuery() {
  static AppLockQuery query = nullptr;
  return query;
}

Ref<InterfaceTI> TypeInfoOf(NodeId* node) {
  if (!node)
    return nullptr;
  return FindInterfaceTI(node, node->GetType());
}

String NameOf(NodeId* node) { return node->GetAttribute(u"Name", String()); }

// The two cursors of the placement walk.
struct Walk {
  Ref<NodeId> parent, before;

  explicit Walk(const InsertionPoint& where)
      : parent(NodeIdFromGuidText(where.parent)), before(NodeIdFromGuidText(where.before)) {}

  // Climbs until the parent accepts the type; false when no parent is left.
  bool Place(const String& typeName) {
    while (parent && !CanContain(parent.Get(), typeName)) {
      before = parent->GetNextSibling();
      parent = parent->GetParent();
    }
    return parent.Exists();
  }
};

String PlacementError(Node* child) {
  String text;
  text.Format(u"Unable to locate a valid insertion point for %s (%s).", child->GetName().GetWChars(),
              child->GetString(u"Name", String()).GetWChars());
  return text;
}

void ApplyOffset(Node* node, const InsertionPoint& where) {
  int32_t x = node->GetInt32(u"x", 0) + where.dx;
  int32_t y = node->GetInt32(u"y", 0) + where.dy;
  if (where.snapToGrid)
    SnapToGrid(x, y, where.gridX, where.gridY);
  String text;
  node->SetString(u"x", text.Format(u"%d", x));
  node->SetString(u"y", text.Format(u"%d", y));
}

// Gives the fragment's nodes the identities their inserted copies got, so
// that a redo inserts them again under the same identities while those are
// free.
void KeepIdentities(Node* fragmentNode, NodeId* inserted) {
  fragmentNode->SetString(u"GUID", inserted->GetGuid().ToString());
  Node* child = fragmentNode->FirstChild();
  for (Ref<NodeId> copy = inserted->GetFirstChild(); child && copy; copy = copy->GetNextSibling()) {
    KeepIdentities(child, copy.Get());
    child = child->NextSibling();
  }
}

bool SameNode(NodeId* a, NodeId* b) { return a && b && a->GetGuid() == b->GetGuid(); }

// Whether a node of the scope's subtree other than node holds the name;
// nested scopes keep their own names and are not searched.
bool NameInSubtree(NodeId* parent, NodeId* node, const String& name, bool byType, bool& decided) {
  for (Ref<NodeId> child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!SameNode(child.Get(), node) && NameOf(child.Get()).EqualsNoCase(name)) {
      decided = true;
      return !byType || child->GetType().EqualsNoCase(node->GetType());
    }
    Ref<InterfaceTI> ti = TypeInfoOf(child.Get());
    if (ti && ti->HasChildNameScope())
      continue;
    bool inUse = NameInSubtree(child.Get(), node, name, byType, decided);
    if (decided)
      return inUse;
  }
  return false;
}

}  // namespace

void SetAppLockQuery(AppLockQuery query) { LockQuery() = query; }

Ref<NodeId> ApplicationOf(NodeId* node) { return node ? node->FindRoot(kAppType) : nullptr; }

bool IsApplicationLocked(NodeId* node) {
  Ref<NodeId> app = ApplicationOf(node);
  return app && LockQuery() && LockQuery()(app.Get());
}

bool CanContain(NodeId* container, const String& typeName) {
  Ref<InterfaceTI> ti = TypeInfoOf(container);
  return ti && ti->CanContainType(typeName);
}

String CheckInsertionPoint(Node* root, const InsertionPoint& where) {
  Walk walk(where);
  for (Node* child = root->FirstChild(); child; child = child->NextSibling()) {
    if (!walk.Place(child->GetName()))
      return PlacementError(child);
  }
  return String();
}

Ref<IdList> InsertNodes(Node* root, const InsertionPoint& where, String& error) {
  error = CheckInsertionPoint(root, where);
  if (!error.IsEmpty())
    return nullptr;
  Ref<IdList> added = DT_NEW IdList();
  Walk walk(where);
  for (Node* child = root->FirstChild(); child; child = child->NextSibling()) {
    walk.Place(child->GetName());
    // The offset goes on a copy: the fragment stays as given, so a redo
    // places the nodes where the first insertion did.
    Ref<Node> copy = child->Duplicate(true);
    if (where.offsetPosition)
      ApplyOffset(copy.Get(), where);
    Ref<NodeId> inserted = Repository::AddXmlNode(copy.Get(), kInsertFlags, nullptr, walk.parent.Get(),
                                                  walk.before.Get(), nullptr);
    if (!inserted) {
      error = Status::GetErrorText();
      Status::ClearError(true);
      return added->IsEmpty() ? nullptr : added;
    }
    if (Node* element = XmlElementOf(inserted.Get()))
      Document::CopyKeptMarkup(*child, *element);
    KeepIdentities(child, inserted.Get());
    MakeUniqueName(inserted.Get(), true);
    added->AddTail(GuidTextOf(inserted.Get()));
  }
  return added;
}

Node* XmlElementOf(NodeId* node) {
  return node && node->IsKindOf(u"NodeId_XML") ? static_cast<NodeId_XML*>(node)->GetNode() : nullptr;
}

Ref<Document> MakeFragment(const std::vector<Ref<NodeId>>& nodes) {
  Ref<Document> fragment = Document::Create();
  Ref<Node> root = Node::Create(u"MorvaneDocument");
  fragment->SetRoot(root.Get());
  for (const Ref<NodeId>& node : nodes) {
    Ref<Node> copy = node ? node->Duplicate(true) : nullptr;
    if (!copy || !root->InsertChild(copy.Get(), nullptr, false))
      continue;
    if (Node* element = XmlElementOf(node.Get()))
      Document::CopyKeptMarkup(*element, *copy);
  }
  return fragment;
}

bool IsInOrBelowAny(NodeId* node, IdList& ids, bool countSelf) {
  Ref<NodeId> at = countSelf ? Ref<NodeId>(node) : node->GetParent();
  for (; at; at = at->GetParent()) {
    String id = GuidTextOf(at.Get());
    if (!id.IsEmpty() && ids.ContainsNoCase(id))
      return true;
  }
  return false;
}

void CollectTopmostNodes(IdList& ids, std::vector<Ref<NodeId>>& out) {
  for (IdList::Node* n = ids.GetHead(); n; n = n->next) {
    Ref<NodeId> node = NodeIdFromGuidText(n->value);
    if (!node || IsInOrBelowAny(node.Get(), ids, false))
      continue;
    bool listed = false;
    for (const Ref<NodeId>& seen : out)
      listed = listed || SameNode(seen.Get(), node.Get());
    if (!listed)
      out.push_back(node);
  }
}

void DeleteNodes(IdList& ids, LocationList* locations) {
  // Application roots are never deleted; they are taken out first, so that
  // what else was selected inside them still goes.
  Ref<IdList> work = DT_NEW IdList();
  int32_t roots = 0;
  String names;
  for (IdList::Node* n = ids.GetHead(); n; n = n->next) {
    Ref<NodeId> node = NodeIdFromGuidText(n->value);
    if (!node || !node->GetType().EqualsNoCase(kAppType)) {
      work->AddTail(n->value);
      continue;
    }
    if (!names.IsEmpty())
      names += u", ";
    names += NameOf(node.Get());
    ++roots;
  }
  if (roots > 0) {
    String text;
    text.Format(u"You can not delete the application%s '%s' from the project tree.\nSelect the application and "
                u"click the Close button to remove it from the project window.",
                roots > 1 ? u"s" : u"", names.GetWChars());
    ShowMessageBox(text, MbkInformation, MbkOk);
  }
  std::vector<Ref<NodeId>> nodes;
  CollectTopmostNodes(*work, nodes);
  for (const Ref<NodeId>& node : nodes) {
    if (locations) {
      NodeLocation location;
      location.where.parent = GuidTextOf(node->GetParent().Get());
      if (!node->IsLast())
        location.where.before = GuidTextOf(node->GetNextSibling().Get());
      location.node = node->Duplicate(true);
      if (Node* element = XmlElementOf(node.Get()))
        location.markup = Document::KeptMarkupBelow(*element);
      locations->AddTail(location);
    }
    node->Remove();
  }
}

Ref<NodeId> RestoreNode(const NodeLocation& location, NodeId* parent, NodeId* before) {
  Ref<NodeId> restored =
      Repository::AddXmlNode(location.node.Get(), kInsertFlags, nullptr, parent, before, nullptr);
  if (Node* element = XmlElementOf(restored.Get()))
    Document::KeepMarkupBelow(*element, location.markup);
  return restored;
}

Ref<NodeId> FindNameScope(NodeId* node, bool& byType) {
  byType = false;
  if (!node || node->GetType().EqualsNoCase(kAppType))
    return nullptr;
  for (Ref<NodeId> at = node->GetParent(); at; at = at->GetParent()) {
    Ref<InterfaceTI> ti = TypeInfoOf(at.Get());
    if (ti && ti->HasChildNameScope()) {
      byType = ti->IsChildNameByTypeScope();
      return at;
    }
  }
  return nullptr;
}

bool NameInUse(NodeId* scope, NodeId* node, const String& name, bool byType) {
  if (!scope) {
    // Application names are compared with the other open applications'.
    StoreRoot_XML* store = StoreRoot_XML::Get();
    Ref<NodeId> other = store ? store->FindByName(name, kAppType) : nullptr;
    return other && !SameNode(other.Get(), node);
  }
  if (!SameNode(scope, node) && NameOf(scope).EqualsNoCase(name))
    return !byType || scope->GetType().EqualsNoCase(node->GetType());
  bool decided = false;
  return NameInSubtree(scope, node, name, byType, decided);
}

void MakeUniqueName(NodeId* node, bool recursive) {
  if (!node)
    return;
  bool byType = false;
  Ref<NodeId> scope = FindNameScope(node, byType);
  String read = NameOf(node);
  String result = MakeSafeIdentifier(read);
  if (result.IsEmpty() || NameInUse(scope.Get(), node, result, byType)) {
    String base = result;
    if (base.IsEmpty()) {
      Ref<InterfaceTI> ti = TypeInfoOf(node);
      base = ti ? ti->GetPrefix() : String();
    }
    if (base.IsEmpty())
      base = u"node";
    int end = base.Length();
    while (end > 0 && base.GetWChars()[end - 1] >= u'0' && base.GetWChars()[end - 1] <= u'9')
      --end;
    base = base.Left(end);
    for (int32_t n = 1;; ++n) {
      result.Format(u"%s%d", base.GetWChars(), n);
      if (!NameInUse(scope.Get(), node, result, byType))
        break;
    }
  }
  if (!result.EqualsNoCase(read))
    node->GetAttributes()->SetString(u"Name", result);
  if (!recursive)
    return;
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    MakeUniqueName(child.Get(), true);
}

Ref<Node> CreateNewNode(const String& typeName) {
  Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, typeName);
  if (!ti)
    return nullptr;
  Ref<Node> node = Node::Create(typeName);
  for (int32_t i = 0, count = ti->GetMemberCount(); i < count; ++i) {
    Ref<IdentifierTI> member = ti->GetMember(i);
    if (!member || !member->IsKindOf(PropertyTI::ClassName()))
      continue;
    String value = static_cast<PropertyTI*>(member.Get())->GetDefaultValue();
    if (!value.IsEmpty())
      node->SetString(member->GetName(), value);
  }
  // Elements whose natural size is next to nothing without a caption or
  // children start at a size that can be seen, pointed at and sized, set as
  // a user sets it in the Properties panel.
  static const struct {
    const char16_t *type, *width, *height;
  } kStartSizes[] = {{u"ui-PushButton", u"75px", u"23px"},     {u"ui-StaticText", u"100px", u"20px"},
                     {u"ui-Group", u"200px", u"100px"},         {u"ui-ListBox", u"120px", u"90px"},
                     {u"ui-TreeView", u"150px", u"120px"},      {u"ui-Grid", u"250px", u"150px"},
                     {u"ui-ProgressBar", u"150px", u"20px"},    {u"ui-Calendar", u"230px", u"160px"},
                     {u"ui-SignatureCapture", u"200px", u"80px"}, {u"ui-COMControl", u"100px", u"50px"},
                     {u"ui-Separator", u"100px", nullptr}};
  for (const auto& start : kStartSizes)
    if (typeName.EqualsNoCase(start.type) && ti->FindMember(u"width") && ti->FindMember(u"height")) {
      if (!node->Has(u"width"))
        node->SetString(u"width", start.width);
      if (start.height && !node->Has(u"height"))
        node->SetString(u"height", start.height);
    }
  // A new element of a form designed in absolute layout starts at the form's
  // top-left corner.
  if (!typeName.EqualsNoCase(u"ui-Form") && ti->FindMember(u"x") && ti->FindMember(u"y") && IsFormLayoutAbsolute()) {
    NodeHandler* page = studio::CurrentDesignHandler();
    if (page && page->IsKindOf(u"FormNode")) {
      node->SetString(u"x", u"0");
      node->SetString(u"y", u"0");
    }
  }
  return node;
}

bool NewApplication(StudioApp& studio) {
  Ref<Node> root = CreateNewNode(kAppType);
  if (!root)
    return false;
  root->SetString(u"runtimeVersion", GetRuntimeVersionText());
  if (Ref<NamespaceTI> types = GetRootNamespace())
    root->SetString(u"defaultNamespace", types->Attr(u"GUID"));
  Ref<Document> document = Document::Create();
  document->SetRoot(root.Get());
  Status::ClearError(true);
  Ref<NodeId> added = Repository::AddXmlDocument(document.Get(), kInsertFlags, nullptr, nullptr);
  if (studio::ShowStatusError(&studio) || !added)
    return false;
  MakeUniqueName(added.Get(), false);
  // Opened as modified: the exit offers to save it.
  studio::OpenApplication(added.Get(), true, &studio);
  return true;
}

void GetMovePoint(NodeId* node, int32_t direction, InsertionPoint& where) {
  where.parent = String();
  where.before = String();
  Ref<NodeId> parent = node ? node->GetParent() : nullptr;
  if (!parent)
    return;
  switch (direction) {
    case 0: {  // up: a first child stays where it is
      Ref<NodeId> previous = node->GetPrevSibling();
      if (!previous)
        return;
      where.parent = GuidTextOf(parent.Get());
      where.before = GuidTextOf(previous.Get());
      break;
    }
    case 1: {  // down: the last two children go to the end
      where.parent = GuidTextOf(parent.Get());
      Ref<NodeId> next = node->GetNextSibling();
      where.before = next ? GuidTextOf(next->GetNextSibling().Get()) : String();
      break;
    }
    case 2: {  // left: not out of the application's root
      if (parent->GetGuid().IsNull())
        return;
      Ref<NodeId> grandparent = parent->GetParent();
      if (!grandparent)
        return;
      where.parent = GuidTextOf(grandparent.Get());
      where.before = GuidTextOf(parent->GetNextSibling().Get());
      break;
    }
    case 3: {  // right: into the previous sibling, at its end
      Ref<NodeId> previous = node->GetPrevSibling();
      where.parent = GuidTextOf(previous.Get());
      break;
    }
    default:
      break;
  }
}

void FindInsertionPoint(StudioApp& studio, const String& typeName, InsertionPoint& where) {
  where.parent = String();
  where.before = String();
  if (studio::CurrentAppIndex(&studio) < 0 && !NewApplication(studio))
    return;
  Ref<List<String>> selected = studio::SelectedNodeIds(&studio);
  Ref<NodeId> parent, before;
  if (selected && selected->GetHead()) {
    NodeHandler* handler = studio::FindNodeHandler(selected->GetHead()->value, &studio);
    parent = handler ? Ref<NodeId>(handler->GetNode()) : nullptr;
    before = parent ? parent->GetFirstChild() : nullptr;
    if (!typeName.IsEmpty()) {
      // Up to the first container of the type, before the next sibling of
      // the node climbed out of.
      while (handler && !CanContain(handler->GetNode(), typeName)) {
        before = handler->GetNode()->GetNextSibling();
        handler = handler->GetParent();
      }
      if (!handler)
        return;
      // The items of a list (a grid's columns, a combo box's values, a
      // table's or an index's columns) are shown in child order: a new one
      // inserted into the selected list itself goes last.
      if (handler->GetNode() == parent.Get() && IsListItemType(typeName))
        before = nullptr;
      parent = handler->GetNode();
      // New nodes never go in front of a script module.
      while (before && before->GetType().EqualsNoCase(u"app-ScriptModule"))
        before = before->GetNextSibling();
    }
  } else {
    int32_t current = studio::CurrentAppIndex(&studio);
    std::vector<Ref<NodeId>> roots = studio::OpenAppRoots(&studio);
    if (current >= 0 && size_t(current) < roots.size())
      parent = roots[size_t(current)];
    else if (!roots.empty())
      parent = roots.back();
  }
  where.parent = GuidTextOf(parent.Get());
  where.before = GuidTextOf(before.Get());
}

void DeleteSelectedNodes(StudioApp& studio) {
  Ref<List<String>> selected = studio::SelectedNodeIds(&studio);
  if (selected && selected->GetCount() > 0)
    PerformAction(DT_NEW Action_DeleteNode(selected, true));
}

void MoveSelectedNodes(StudioApp& studio, int32_t direction) {
  Ref<List<String>> selected = studio::SelectedNodeIds(&studio);
  NodeHandler* handler = selected && selected->GetHead() ? studio::FindNodeHandler(selected->GetHead()->value, &studio) : nullptr;
  if (!handler)
    return;
  InsertionPoint where;
  GetMovePoint(handler->GetNode(), direction, where);
  if (where.parent.IsEmpty())
    return;
  Ref<IdList> first = DT_NEW IdList();
  first->AddTail(selected->GetHead()->value);
  PerformAction(DT_NEW Action_MoveNode(first, where));
}

void InsertNewNodeOfType(StudioApp& studio, const String& typeName) {
  // The type's new-object wizard fills the node first; cancelling it
  // inserts nothing.
  Ref<Node> node = CreateNewNode(typeName);
  if (node && RunNewObjectWizard(node))
    InsertFragmentAtSelection(studio, node.Get());
}

void InsertFragmentAtSelection(StudioApp& studio, Node* node) {
  if (!node)
    return;
  InsertionPoint where;
  FindInsertionPoint(studio, node->GetName(), where);
  if (where.parent.IsEmpty()) {
    String text;
    studio::ShowError(text.Format(u"Unable to locate a suitable insertion point for object: %s", node->GetName().GetWChars()), &studio);
    return;
  }
  Ref<Node> wrapper = Node::Create();
  if (!wrapper->InsertChild(node, nullptr, true))
    return;
  PerformAction(DT_NEW Action_AddNodes(wrapper.Get(), where, true, true));
}

String MakeUniqueRepositoryName(const String& prefix, int32_t& counter) {
  String name;
  for (;;) {
    name.Format(u"%s%d", prefix.GetWChars(), counter++);
    if (!Repository::FindByName(name, String()))
      return name;
  }
}

Ref<Node> MakeCOMControlNode(const String& progId, const String& classId, const String& defaultIID,
                             const String& eventsIID) {
  Ref<Node> node = CreateNewNode(u"ui-COMControl");
  if (!node)
    return nullptr;
  node->SetString(u"progid", progId);
  const struct {
    const char16_t* name;
    const String& value;
  } optional[] = {{u"clsid", classId}, {u"defaultIID", defaultIID}, {u"eventsIID", eventsIID}};
  for (const auto& o : optional) {
    if (!o.value.IsEmpty())
      node->SetString(o.name, o.value);
  }
  return node;
}

void InsertCOMControl(StudioApp& studio, const String& progId, const String& classId, const String& defaultIID,
                      const String& eventsIID) {
  if (Ref<Node> node = MakeCOMControlNode(progId, classId, defaultIID, eventsIID))
    InsertFragmentAtSelection(studio, node.Get());
}

void OnInsertCOMControl(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  String progId, classId, defaultIID, eventsIID;
  StudioApp* studio = studio::Controller();
  if (studio && ShowCOMWizard(form.Get(), true, false, progId, classId, defaultIID, eventsIID))
    InsertCOMControl(*studio, progId, classId, defaultIID, eventsIID);
}
