// Handlers of databases and their elements.
#include "studio/database/AP_DatabaseNode.h"
#include "studio/tree/AP_NewObjectWizard.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_NodeFactory.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Recordset.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/database/AP_DatabaseOptions.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"

// The static_cast relies on the kind check before it; null or a handler of another kind gives
// null, so callers can pass the result of FindUp directly.
DatabaseNode* CastToDatabaseNode(NodeHandler* handler) {
  return handler && handler->IsKindOf(u"DatabaseNode") ? static_cast<DatabaseNode*>(handler) : nullptr;
}

String DatabaseElementNode::GetLabel() { return GetAttr(u"Name"); }

DatabaseNode* DatabaseElementNode::FindDatabase() { return CastToDatabaseNode(FindUp(u"DatabaseNode")); }

// Elements pass their changes up to the database above them, which keeps what depends on them in
// one place. An element with no database above it drops the notice.
void DatabaseElementNode::OnAttributeChanged(const String& attribute, const String& newValue,
                                             const String& oldValue) {
  if (DatabaseNode* database = FindDatabase())
    database->OnElementAttributeChanged(GetNode(), attribute, newValue, oldValue);
}

void DatabaseElementNode::OnChildAdded(NodeId* child, NodeId* next) {
  if (DatabaseNode* database = FindDatabase())
    database->OnTableChildAdded(GetNode(), child, next);
}

void DatabaseElementNode::OnChildRemoved(NodeId* child) {
  if (DatabaseNode* database = FindDatabase())
    database->OnTableChildRemoved(GetNode(), child);
}


void RunDatabaseCommand(NodeHandler* selected, const String& what) {
  // A counted reference, so the database handler outlives the command even if the command causes
  // the tree to let it go. Without a database above the selection nothing happens, and an unknown
  // command name is ignored.
  Ref<DatabaseNode> database(CastToDatabaseNode(selected ? selected->FindUp(u"DatabaseNode") : nullptr));
  if (!database) return;
  if (what.EqualsNoCase(u"Connect")) database->Connect();
  else if (what.EqualsNoCase(u"Disconnect")) database->Disconnect();
  else if (what.EqualsNoCase(u"EditTable")) database->EditTableData(selected);
  else if (what.EqualsNoCase(u"EditQuery")) database->EditQuery();
}

bool NewIndexWizard(NodeHandler* selected, Node* index) {
  NodeHandler* table = selected ? selected->FindUp(u"TableNode") : nullptr;
  // The index is edited in place, but its table goes to the dialog as a copy, so the dialog cannot
  // alter the real table. With no table above the selection the wizard answers false.
  Ref<Node> copy = table && table->GetNode() ? table->GetNode()->Duplicate(true) : nullptr;
  return copy && ShowIndexDialog(index, copy.Get());
}

// --- Options ---------------------------------------------------------------------

void ApplyAttributesFrom(NodeId* target, Node* copy, std::initializer_list<const char16_t*> names) {
  // All changes go into one list and one action, so the user undoes them in a single step. Listed
  // attributes are included even if their value is unchanged.
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  for (const char16_t* name : names) {
    PropertyValue change;
    change.target = target;
    change.name = name;
    // An attribute the copy lacks is applied as an empty text.
    change.value = copy->GetString(name, String());
    changes->AddTail(change);
  }
  PerformAction(Ref<Action>(DT_NEW Action_ChangeValues(changes)));
}

void TableNode::ShowOptions() {
  Ref<Node> copy = GetNode() ? GetNode()->Duplicate(true) : nullptr;
  // Just these two attributes are carried over; other changes the dialog may make to the copy are
  // dropped.
  if (copy && ShowTableDialog(copy.Get())) ApplyAttributesFrom(GetNode(), copy.Get(), {u"Name", u"caption"});
}

void IndexNode::ShowOptions() {
  NodeId* index = GetNode();
  Ref<NodeId> table = index ? index->FindRoot(u"db-Table") : nullptr;
  if (!table) return;
  // The dialog edits a copy that keeps the comments and processing
  // instructions standing with the index and its columns.
  Ref<Document> fragment = MakeFragment({Ref<NodeId>(index)});
  Node* indexCopy = fragment->GetRoot()->FirstChild();
  Ref<Node> tableCopy = table->Duplicate(true);
  // The position is noted while the index still stands in the tree, as its parent and next sibling
  // can no longer be asked for once it is deleted.
  InsertionPoint where;
  where.parent = GuidTextOf(index->GetParent().Get());
  where.before = GuidTextOf(index->GetNextSibling().Get());
  // Tested before the first action, so a cancelled dialog leaves the tree and the undo history
  // untouched.
  if (!indexCopy || !tableCopy || !ShowIndexDialog(indexCopy, tableCopy.Get())) return;
  // Taking the index out and putting the edited one in its place is one
  // step for the user: one undo brings the previous index back.
  Ref<IdList> ids(DT_NEW IdList());
  ids->AddTail(GuidTextOf(index));
  // From here to EndActionGroup there must be no early return, or the group would stay open.
  BeginActionGroup();
  PerformAction(Ref<Action>(DT_NEW Action_DeleteNode(ids, false)));
  PerformAction(Ref<Action>(DT_NEW Action_AddNodes(fragment->GetRoot(), where, true, false)));
  EndActionGroup(u"Change index");
}

DatabaseNode::DatabaseNode() = default;

// The editor's form goes before its recordset and the connection goes last, so neither of them is
// let go after the connection.
DatabaseNode::~DatabaseNode() {
  m_tables.clear();
  m_tableOfElement.clear();
  m_content = nullptr;
  m_editorForm = nullptr;
  m_editorRecordset = nullptr;
  m_connection = nullptr;
}

// The editor is asked first; the page sees only what the editor did not take, and the base only
// what neither took.
void DatabaseNode::OnEvent(EventRecord& record) {
  // The editor's form and recordset and the page's elements fire events of
  // their own ("Changed" among them): they are no changes of the node and
  // never reach the base, which would mark the application changed.
  if (OnEditorEvent(record) || OnPageEvent(record)) return;
  DefaultNode::OnEvent(record);
}

void DatabaseNode::GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) {
  DefaultNode::GetImages(image, selectedImage, overlay1, overlay2);
  // Set after the base call, which would otherwise overwrite it. The image depends on
  // m_connection, so each change of that member needs a RefreshTreeItem to show.
  image = selectedImage = m_connection ? u"ElementDatabaseConnected" : u"ElementDatabase";
}

void DatabaseNode::ShowOptions() {
  Ref<Node> copy = GetNode() ? GetNode()->Duplicate(true) : nullptr;
  if (copy && ShowDatabaseOptions(copy.Get()))
    ApplyAttributesFrom(GetNode(), copy.Get(), {u"name", u"driver", u"path", u"datalink", u"connectoptions"});
}

// --- The design-time connection --------------------------------------------------

bool DatabaseNode::IsConnected() const { return m_connection.Exists(); }
// The pointer is borrowed and null while not connected; a caller that keeps it past Connect or
// Disconnect must hold its own reference.
Connection* DatabaseNode::GetConnection() const { return m_connection.Get(); }

void DatabaseNode::FireNodeStateChanged() { Events().FireEvent(u"NodeStateChanged", Var()); }

// Replaces the current connection with a new one made from the node. The outcome is read from the
// shared Status, so errors are cleared at set points and no other call should come between setting
// and testing them. On failure the node ends up unconnected and the user sees a report.
void DatabaseNode::Connect() {
  String name = GetAttr(u"Name");
  StudioApp* studio = GetStudio();
  AppNode* application = CastToAppNode(FindUp(u"AppNode"));
  // A modified application is saved first. If that fails, the method returns before touching the
  // present connection.
  if (studio && application && application->IsModified()) {
    Status::ClearError();
    bool saved = studio::SaveApplication(false, false, studio);
    if (studio::ShowStatusError(studio) || !saved) return;
  }
  // Clears what saving may have left, so the test after opening sees errors from this attempt
  // alone.
  Status::ClearError();
  m_connection = nullptr;
  Ref<Object> made = GetNode() ? CreateInstanceFromNode(GetNode(), Var(), true) : nullptr;
  // The general message is set only if creation reported no error itself; a more exact one is
  // kept.
  if (made && made->IsKindOf(u"Connection")) m_connection = static_cast<Connection*>(made.Get());
  else if (Status::IsOK()) Status::SetError(u"DT_ERR_INVALID_ARG", u"The database element makes no database object.");
  String report;
  if (m_connection) {
    m_connection->Open(nullptr);
    // Fetched before the failure branch, which drops the connection and its report with it.
    report = m_connection->GetConnectReport();
  }
  if (!Status::IsOK()) {
    // The text is taken before the status is cleared, since clearing would lose it.
    String error = Status::GetErrorText();
    Status::ClearError();
    if (m_connection) m_connection->ReleaseScriptObject(true);
    m_connection = nullptr;
    ShowConnectResult(name, report, error);
  }
  // Runs after success and failure alike, because the earlier connection is gone in both cases and
  // the tree must show it.
  RefreshTreeItem();
  FireNodeStateChanged();
}

void DatabaseNode::ShowConnectResult(const String& name, const String& report, const String& error) {
  StudioApp* studio = GetStudio();
  Ref<Object> made = studio ? studio::ShowStudioForm(u"frmConnectResult", nullptr) : nullptr;
  // Without the form the failure goes unshown; Connect has already cleared the error by then.
  if (!made || !made->IsKindOf(u"Form")) return;
  Form* form = static_cast<Form*>(made.Get());
  Var image;
  image.SetStringW(u"DatabaseConnectFail");
  fields::SetProperty(form, u"pctResult", u"image", image);
  fields::SetCaption(form, u"txtResult", String().Format(u"Failed to connect '%s'", name.GetWChars()));
  fields::SetCaption(form, u"efReport", ConnectFailureText(report, error));
  Var result;
  form->Open(result, true, nullptr, String());
  // The form is made anew for each failure, so it is destroyed once Open returns.
  form->Destroy();
}

// Lines are joined with "\n" and converted together at the end, so breaks inside the report and
// the error are converted too. Report "Opening" and error "No login" give three lines; an empty
// report leaves out the first.
String ConnectFailureText(const String& report, const String& error) {
  String text = report;
  if (!text.IsEmpty()) text += u"\n";
  text += u"The following error status was generated:\n" + error;
  return text.ReplaceAll(u"\n", u"\r\n");
}

void DatabaseNode::Disconnect() {
  // The script object is released while the connection is still held. Calling this when not
  // connected is harmless, but still refreshes the tree item and fires the event.
  if (m_connection) m_connection->ReleaseScriptObject(true);
  m_connection = nullptr;
  RefreshTreeItem();
  FireNodeStateChanged();
}

// Does not promise a connection: Connect may fail or return early, so callers must test
// IsConnected or GetConnection afterwards. An error still standing in the status is shown here,
// also when the connection already existed.
void DatabaseNode::EnsureConnected() {
  if (!m_connection) Connect();
  if (StudioApp* studio = GetStudio()) studio::ShowStatusError(studio);
}

// These lines tie element names to handler classes; an element's handler is chosen by this name,
// so it must match the name used in the document.
MRV_NODE_HANDLER(u"db-database", DatabaseNode);
MRV_NODE_HANDLER(u"db-table", TableNode);
MRV_NODE_HANDLER(u"db-index", IndexNode);
MRV_NODE_HANDLER(u"db-indexcolumn", IndexColumnNode);
MRV_NODE_HANDLER(u"db-initsql", InitSQLNode);

// The wizard receives just the new node, so the table it belongs to is found from the current
// selection.
MRV_NEW_OBJECT_WIZARD(u"db-Index",
                      [](Ref<Node>& node) { return NewIndexWizard(studio::SelectedNodeHandler(), node.Get()); });
