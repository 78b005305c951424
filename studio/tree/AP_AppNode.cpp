// The application node in the tree: marks, label, the session's state shown
// on its image, and the forms and databases it names.
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_NodeFactory.h"
#include "studio/AP_Studio.h"

#include <unistd.h>

#include "core/DT_Util.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "system/DT_Path.h"
#include "values/DT_Var.h"

// The kind test comes before the static_cast, so a null handler or one of another kind gives null
// instead of a wrongly typed pointer.
AppNode* CastToAppNode(NodeHandler* handler) {
  return handler && handler->IsKindOf(u"AppNode") ? static_cast<AppNode*>(handler) : nullptr;
}

AppNode* ApplicationOfHandler(NodeHandler* handler) {
  return handler ? CastToAppNode(handler->FindUp(u"AppNode")) : nullptr;
}

AppNode::AppNode() = default;
AppNode::~AppNode() = default;

String AppNode::GetLabel() {
  String label = DefaultNode::GetLabel();
  return IsModified() ? label + u"*" : label;
}

// A session that is still starting (state 5) already gets the play overlay, as a running one (10)
// does: whatever is neither idle nor paused falls into the second branch. When idle, overlay1
// keeps what the caller put there.
void AppNode::GetImages(String& image, String& selectedImage, String& overlay1, String&) {
  image = u"ElementApplication";
  selectedImage = image;
  if (m_sessionState == kSessionPaused)
    overlay1 = u"PauseOverlay";
  else if (m_sessionState != kSessionIdle)
    overlay1 = u"PlayOverlay";
}

void AppNode::MarkModified() {
  // DefaultNode calls this for each change event, so the early return keeps it to one refresh and
  // one "DirtyChanged" until ClearModified takes the unsaved mark away.
  if (IsModified())
    return;
  // The bits go in before Refresh, because GetLabel reads the unsaved bit to decide on the "*".
  SetFlags(kUnsavedChanges | kChangedSinceBuild);
  Refresh();
  Var self;
  self.SetObject(this);
  Events().FireEvent(u"DirtyChanged", self);
}

void AppNode::ClearModified() {
  // Only the unsaved bit goes; kChangedSinceBuild stays set, since saving does not build anything.
  ClearFlags(kUnsavedChanges);
  Refresh();
}

bool AppNode::TargetsDesktop() { return GetAttr(u"Target").EqualsNoCase(u"WIN32"); }

// Goes from the attribute's text to a repository node of the given type, then to that node's
// handler, which must also pass the kind test before callers get it.
NodeHandler* AppNode::FindNamedHandler(const char16_t* attribute, const char16_t* type, const char16_t* kind) {
  String name = GetAttr(attribute);
  StudioApp* studio = GetStudio();
  if (name.IsEmpty() || !studio || !GetNode())
    return nullptr;
  Ref<NodeId> node = GetNode()->FindByName(name, type);
  NodeHandler* handler = node ? studio::FindNodeHandler(node.Get(), studio) : nullptr;
  return handler && handler->IsKindOf(kind) ? handler : nullptr;
}

NodeHandler* AppNode::GetDefaultFormNode() { return FindNamedHandler(u"DefaultForm", u"ui-Form", u"FormNode"); }

NodeHandler* AppNode::GetDefaultDatabaseNode() {
  return FindNamedHandler(u"DefaultDatabase", u"db-Database", u"DatabaseNode");
}

bool AppNode::EnterApplicationDirectory() {
  Path file(m_path);
  std::string folder;
  if (m_path.IsEmpty() || !ToNativePath(file.GetDrive() + file.GetDirectory(), &folder))
    return false;
  // A path that is only a file name has an empty folder and counts as success without a chdir.
  // Otherwise the current directory changes for the whole process.
  return folder.empty() || ::chdir(folder.c_str()) == 0;
}

// With form A marked main, setting "defaultForm" to B appends "isMain" = "" for A and "true" for
// B. Turning on B's own "isMain" appends only A's removal, as B's change is already the caller's.
// Turning "isMain" off matches neither branch and appends nothing.
void AppendMainFormMove(List<PropertyValue>& changes, NodeId* target, const String& name, const String& value) {
  if (!target)
    return;
  Ref<NodeId> application, main;
  if (name.EqualsNoCase(u"defaultForm") && target->GetType().EqualsNoCase(u"app-Application")) {
    application = target;
    // An empty value or a name without a form leaves main null, so the present main form keeps its
    // mark.
    main = value.IsEmpty() ? nullptr : target->FindByName(value, u"ui-Form");
  } else if (name.EqualsNoCase(u"isMain") && target->GetType().EqualsNoCase(u"ui-Form") &&
             ParseBool(value.GetWChars())) {
    application = target->FindRoot(u"app-Application");
    main = target;
  }
  if (!application || !main)
    return;
  const String mainName = main->GetAttribute(u"Name", String());
  Ref<NodeIdIterator> forms = application->GetChildren(u"ui-Form", -1);
  for (Ref<NodeId> form = forms ? forms->GetCurrent() : nullptr; form; forms->MoveNext(), form = forms->GetCurrent()) {
    const bool isMain = ParseBool(form->GetAttribute(u"isMain", String()).GetWChars());
    const bool picked = form->GetAttribute(u"Name", String()).EqualsNoCase(mainName);
    if (isMain == picked || (picked && main.Get() == target))
      continue;  // as it should be, or the picked form's own change
    PropertyValue change;
    change.target = form;
    change.name = u"isMain";
    change.value = picked ? u"true" : u"";
    changes.AddTail(change);
  }
}

MRV_NODE_HANDLER(u"app-application", AppNode);
