/*
 * Runs the dialog that sets up a db-Database element, for a new or an existing database. The
 * dbwizard functions are plain rules that map page names, the database kind and field values to
 * the next page, button states and connection settings, while DBWizard applies them to the form.
 * Events of the main form and of the database list form arrive at OnEvent, which passes them on to
 * the methods. Leaving a connection page writes the settings to the element first, because the
 * test connection is built from the element; a successful test is kept and later supplies the
 * schema page and the import.
 */
#include "studio/database/AP_DatabaseWizard.h"
#include "studio/tree/AP_NewObjectWizard.h"

#include <utility>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/database/AP_DataLinkText.h"
#include "studio/database/AP_DatabaseSchema.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "system/DT_Event.h"
#include "system/DT_Path.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_ListBox_Win32.h"

// --- Rules -----------------------------------------------------------------------

namespace dbwizard {

namespace {

// Indexed by the database kind, so the order has to match the Kind constants, and KindOther has to
// stay the last valid index.
const char16_t* const kConnectionPages[] = {u"pagePty", u"pageAccess", u"pageSQLServer", u"pageMySQL", u"pageOther"};

bool Is(const String& page, const char16_t* name) { return page.EqualsNoCase(name); }

bool IsAnyOf(const String& page, std::initializer_list<const char16_t*> names) {
  for (const char16_t* n : names)
    if (page.EqualsNoCase(n)) return true;
  return false;
}

}  // namespace

// A kind outside the range, such as -1, gives the page of KindOther instead of reading past the
// array.
const char16_t* KindPage(int kind) { return kConnectionPages[kind >= 0 && kind <= KindOther ? kind : KindOther]; }

bool IsConnectionPage(const String& page) {
  for (const char16_t* p : kConnectionPages)
    if (page.EqualsNoCase(p)) return true;
  return false;
}

// An existing database goes through pageStart, pageType, its connection page, pageSchema,
// pageSync, pageName and pageDone. A new one has no schema to read or synchronize and goes from
// the connection page straight to pageName. An empty result means there is no next page.
String NextPage(const String& page, bool isNew, int kind) {
  if (Is(page, u"pageStart")) return u"pageType";
  if (Is(page, u"pageType")) return KindPage(kind);
  if (IsConnectionPage(page)) return isNew ? u"pageName" : u"pageSchema";
  if (Is(page, u"pageSchema")) return u"pageSync";
  if (Is(page, u"pageSync")) return u"pageName";
  if (Is(page, u"pageName")) return u"pageDone";
  return String();
}

// Must mirror NextPage, or Back would lead to a page the user never saw. For a new database
// pageName returns to the connection page, and that test has to come before the general pageName
// case, which returns to pageSync.
String BackPage(const String& page, bool isNew, int kind) {
  if (Is(page, u"pageType")) return u"pageStart";
  if (IsConnectionPage(page)) return u"pageType";
  if (Is(page, u"pageSchema") || (Is(page, u"pageName") && isNew)) return KindPage(kind);
  if (Is(page, u"pageSync")) return u"pageSchema";
  if (Is(page, u"pageName")) return u"pageSync";
  if (Is(page, u"pageDone")) return u"pageName";
  return String();
}

// Finish opens up only after the connection page, since by then the element has its connection
// settings. An unknown page name disables all three buttons.
Buttons ButtonsOf(const String& page) {
  if (Is(page, u"pageStart")) return {true, false, false};
  if (IsAnyOf(page, {u"pageType", u"pageMySQL", u"pageAccess", u"pageSQLServer", u"pagePty", u"pageOther"}))
    return {true, true, false};
  if (IsAnyOf(page, {u"pageSchema", u"pageSync", u"pageName"})) return {true, true, true};
  if (Is(page, u"pageDone")) return {false, true, true};
  return {false, false, false};
}

// Picks from all the fields the ones that belong to the kind. The stored path keeps its macros;
// the expanded one serves only to derive a base name. The kind without fields of its own gives an
// empty base name, so no name is suggested for it.
ConnectionSettings SettingsOf(int kind, const ConnectionFields& f, const String& expandedPtyPath) {
  switch (kind) {
    case KindProprietary: return {u"KVSQL", u"Path", f.ptyPath, Path(expandedPtyPath).GetBaseName()};
    case KindAccess:
      return {u"ADO", u"datalink", BuildAccessLink(f.mdbPath, f.accessUser, f.accessPassword),
              Path(f.mdbPath).GetBaseName()};
    case KindSqlServer:
      return {u"ADO", u"dataLink",
              BuildSqlServerLink(f.sqlServer, f.sqlName, f.sqlIntegrated, f.sqlUser, f.sqlPassword), f.sqlName};
    case KindMySql:
      return {u"ADO", u"datalink", BuildMySqlLink(f.myServer, f.myPort, f.myName, f.myUser, f.myPassword),
              f.myName};
    default: return {u"ADO", u"dataLink", f.otherLink, String()};
  }
}

// For a new database the three flags are ignored and every change is allowed, because the schema
// has yet to be created. For an existing one each flag adds its own group; with only remove set,
// the base options are followed by "|deletetable|deletecolumn|deleteindex".
String ConnectOptionsOf(bool isNew, bool add, bool remove, bool modify) {
  if (isNew)
    return u"connectreport|ignoresystables|ignoreconflicts|createdatabase|createtable|createcolumn|createindex|"
           u"deletetable|deletecolumn|deleteindex|modifycolumn";
  String options = u"connectreport|ignoresystables|ignoreconflicts";
  if (add) options += u"|createdatabase|createtable|createcolumn|createindex";
  if (remove) options += u"|deletetable|deletecolumn|deleteindex";
  if (modify) options += u"|modifycolumn";
  return options;
}

String SuggestedName(const String& baseName) {
  String name = baseName;
  // Each pass cuts out the 8 characters of "{appDir}", so the loop ends. A base name of
  // "{appDir}db" becomes "db" and then, with the prefix and a capital first letter, "dbDb".
  int at = -1;
  while (name.FindNoCase(u"{appDir}", 0, &at)) name = name.Left(at) + name.Mid(at + 8);
  if (name.IsEmpty()) return String();
  return u"db" + String(CharToUpper(name.GetAt(0))) + name.Mid(1);
}

}  // namespace dbwizard

// --- The wizard form -------------------------------------------------------------

namespace {

using namespace dbwizard;

// The application of the tree's selection, else the current one.
AppNode* SelectionApp() {
  StudioApp* app = GetStudioApp();
  if (!app) return nullptr;
  if (AppNode* selected = app->GetSelectionAppNode()) return selected;
  // Both ends of the index are checked before it is used. The result is null when no application
  // is open, so callers have to test it.
  if (app->GetCurrentApp() < 0 || size_t(app->GetCurrentApp()) >= app->GetOpenApps().size()) return nullptr;
  return app->GetOpenApps()[size_t(app->GetCurrentApp())].appNode.Get();
}

Ref<NodeId> ApplicationRoot() {
  AppNode* node = SelectionApp();
  return node ? Ref<NodeId>(node->GetNode()) : nullptr;
}

// The repository node of the one selected tree node (macros are expanded
// from it), else the application's root.
Ref<NodeId> SelectedNode() {
  StudioApp* app = GetStudioApp();
  NodeHandler* handler = app ? app->GetSelectedNodeHandler() : nullptr;
  return handler ? Ref<NodeId>(handler->GetNode()) : ApplicationRoot();
}

// Whether the application names a default database that exists.
bool HasDefaultDatabase() {
  AppNode* node = SelectionApp();
  return node && node->GetDefaultDatabaseNode();
}

// The status error's text, the status cleared.
String TakeErrorText() {
  String text = Status::GetErrorText();
  Status::ClearError();
  return text;
}

// Listener and state for one run of the wizard. The form's controls hold the user's answers and
// are read again whenever they are needed; the members keep only what the controls cannot, such as
// the tested connection and the schema choices.
class DBWizard : public Object, public EventListener {
  DT_OBJECT(DBWizard, Object)

public:
  explicit DBWizard(Node* element) : m_element(element) {}
  ~DBWizard() override { DetachAll(); }

  void OnEvent(EventRecord& record) override;
  // Public because RunDatabaseWizard hands it to RunStudioDialog, while the methods here use it to
  // reach the controls.
  Ref<Form> m_form;

private:
  bool IsNewDatabase() { return fields::IsOn(m_form.Get(), u"rbStartNew"); }
  int GetDatabaseKind();
  String Page() { return m_form->GetPageFilter(); }
  void ShowPage(const String& page) { m_form->SetPageFilter(page); }
  void UpdateButtons();
  void OnPageChanged();
  void Next();
  void Back();
  ConnectionFields ReadFields();
  void ApplyConnectionSettings();
  bool TestConnection();
  bool AttemptCreate();
  String ChooseExistingDatabase();
  void UpdateSqlLoginFields();
  void ChoosePath(const char16_t* field, const char16_t* title, const char16_t* filter);
  void Finish();
  void BuildSchemaPage();
  void OnSchemaCheckBoxClicked(Element* box);
  // A db-Database object over the element's connection settings.
  Ref<Connection> MakeConnection(const char16_t* options);

  // The element being set up. Connection settings are written to it as soon as Next leaves a
  // connection page, not just on Finish.
  Ref<Node> m_element;
  // The connection that last passed TestConnection, or null. ApplyConnectionSettings resets it, so
  // when set it matches the settings in m_element.
  Ref<Connection> m_test;
  // Filled by ChooseExistingDatabase and read in OnEvent when the list form opens.
  std::vector<String> m_databaseNames;
  // Set only while the list dialog is in use; OnEvent tests it to tell whether a click on pb1
  // belongs to the list.
  Ref<Form> m_listForm;
  // The list's selection as its OK button or a double click took it (the
  // form is gone once the dialog returns).
  String m_listChoice;
  // The schema page: one check box per choice, in the same order.
  SchemaChoices m_choices;
  std::vector<Ref<Element>> m_schemaBoxes;
};

// Falls back to KindOther when none of the tested radio buttons is on, so there is always a
// connection page to go to.
int DBWizard::GetDatabaseKind() {
  Element* f = m_form.Get();
  if (fields::IsOn(f, u"rbTypeMySQL")) return KindMySql;
  if (fields::IsOn(f, u"rbTypeAcc")) return KindAccess;
  if (fields::IsOn(f, u"rbTypeSSvr")) return KindSqlServer;
  if (fields::IsOn(f, u"rbTypePty")) return KindProprietary;
  return KindOther;
}

void DBWizard::UpdateButtons() {
  Buttons b = ButtonsOf(Page());
  fields::Enable(m_form.Get(), u"pbNext", b.next);
  fields::Enable(m_form.Get(), u"pbBack", b.back);
  fields::Enable(m_form.Get(), u"pbFinish", b.finish);
}

void DBWizard::OnPageChanged() {
  Element* f = m_form.Get();
  String page = Page();
  if (page.EqualsNoCase(u"pageType")) {
    fields::SetCaption(f, u"txtTypeSelect", String().Format(u"Select the type of your %s database:",
                                                             IsNewDatabase() ? u"NEW" : u"EXISTING"));
  } else if (page.EqualsNoCase(u"pageAccess")) {
    // The default goes in only when the field is blank, so a path typed earlier survives when the
    // user comes back to this page.
    if (String(fields::Caption(f, u"efMDBPath")).Trim().IsEmpty()) fields::SetCaption(f, u"efMDBPath", u"{appDir}db.mdb");
    fields::Focus(f, u"efMDBPath");
  } else if (page.EqualsNoCase(u"pageSQLServer")) {
    UpdateSqlLoginFields();
    fields::Focus(f, u"efSQLServer");
  } else if (page.EqualsNoCase(u"pagePty")) {
    if (String(fields::Caption(f, u"efPtyPath")).Trim().IsEmpty()) fields::SetCaption(f, u"efPtyPath", u"{appDir}db.kvd");
    fields::Focus(f, u"efPtyPath");
  } else if (page.EqualsNoCase(u"pageOther")) {
    fields::Focus(f, u"efOtherLink");
  } else if (page.EqualsNoCase(u"pageSchema")) {
    // The page is built anew each time it is shown, also when coming back from pageSync, so its
    // boxes start out checked again.
    BuildSchemaPage();
  } else if (page.EqualsNoCase(u"pageDone")) {
    // An existing database was already opened by Next, so the button is offered only for a new
    // one.
    fields::Show(f, u"pbAttemptCreate", IsNewDatabase());
  }
  UpdateButtons();
}

void DBWizard::Next() {
  String page = Page();
  if (IsConnectionPage(page)) {
    // Has to come before the test, which reads driver, path and data link from m_element. A failed
    // test returns without changing the page, so the user can correct the fields. A new database
    // is not tested, which leaves m_test null.
    ApplyConnectionSettings();
    if (!IsNewDatabase() && !TestConnection()) return;
  }
  String next = NextPage(page, IsNewDatabase(), GetDatabaseKind());
  if (!next.IsEmpty()) ShowPage(next);
}

void DBWizard::Back() {
  String back = BackPage(Page(), IsNewDatabase(), GetDatabaseKind());
  if (!back.IsEmpty()) ShowPage(back);
}

// Reads the fields of every connection page, whatever the kind, and leaves the selection to
// SettingsOf. The texts are taken as typed, with macros not yet expanded.
ConnectionFields DBWizard::ReadFields() {
  Element* f = m_form.Get();
  ConnectionFields c;
  c.ptyPath = fields::Caption(f, u"efPtyPath");
  c.mdbPath = fields::Caption(f, u"efMDBPath");
  c.accessUser = fields::Caption(f, u"efAccessUser");
  c.accessPassword = fields::Caption(f, u"efAccessPassword");
  c.sqlServer = fields::Caption(f, u"efSQLServer");
  c.sqlName = fields::Caption(f, u"efSQLName");
  c.sqlUser = fields::Caption(f, u"efSQLUser");
  c.sqlPassword = fields::Caption(f, u"efSQLPassword");
  c.sqlIntegrated = fields::IsOn(f, u"chkSQLIntegrated");
  c.myServer = fields::Caption(f, u"efMySQLServer");
  c.myPort = fields::Caption(f, u"efMySQLPort");
  c.myName = fields::Caption(f, u"efMySQLName");
  c.myUser = fields::Caption(f, u"efMySQLUser");
  c.myPassword = fields::Caption(f, u"efMySQLPassword");
  c.otherLink = fields::Caption(f, u"efOtherLink");
  return c;
}

void DBWizard::ApplyConnectionSettings() {
  ConnectionFields f = ReadFields();
  MacroContext context;
  // Held in a local Ref because the context gets only a raw pointer, which must stay valid until
  // Expand has returned.
  Ref<NodeId> application = ApplicationRoot();
  context.scope = application.Get();
  MacroExpander expander;
  ConnectionSettings s = SettingsOf(GetDatabaseKind(), f, expander.Expand(f.ptyPath, &context));
  m_element->SetString(u"driver", s.driver);
  m_element->SetString(s.attribute, s.value);
  // For an existing database the sync page is still to come at this point, so Finish writes these
  // options again.
  m_element->SetString(u"connectoptions", ConnectOptionsOf(IsNewDatabase(), fields::IsOn(m_form.Get(), u"chkSyncAdd"),
                                                            fields::IsOn(m_form.Get(), u"chkSyncDel"),
                                                            fields::IsOn(m_form.Get(), u"chkSyncMod")));
  // A name is suggested only while the name field is empty, so one typed by the user, or suggested
  // earlier, is kept.
  if (!s.baseName.IsEmpty() && fields::Caption(m_form.Get(), u"efName").IsEmpty())
    fields::SetCaption(m_form.Get(), u"efName", SuggestedName(s.baseName));
  // The settings may have changed, so the earlier connection no longer counts. Without this the
  // schema page and the import could use tables of a different database.
  m_test = nullptr;
}

// Builds an unopened connection from the settings in m_element, but with the caller's options in
// place of the element's connectoptions. Returns null when the object cannot be made.
Ref<Connection> DBWizard::MakeConnection(const char16_t* options) {
  Ref<Object> made = CreateInstanceByType(ApplicationRoot().Get(), u"db-Database", Var(), nullptr);
  // The kind has to be confirmed before the static_cast below, which does no check of its own.
  if (!made || !made->IsKindOf(u"Connection")) return nullptr;
  Ref<Connection> c(static_cast<Connection*>(made.Get()));
  (void)c->SetDriver(m_element->GetString(u"Driver", String()));
  (void)c->SetPath(m_element->GetString(u"Path", String()));
  (void)c->SetDataLink(m_element->GetString(u"datalink", String()));
  (void)c->SetConnectOptions(ParseConnectOptions(options));
  return c;
}

bool DBWizard::TestConnection() {
  // Open reports failure through the global status, so an error left from earlier work has to go
  // first or it would be taken for a failed connection.
  Status::ClearError();
  // These options contain none of the create, delete or modify entries that ConnectOptionsOf can
  // add, as this is a test and not a synchronization.
  Ref<Connection> c = MakeConnection(u"ignoresystables|ignoreconflicts");
  if (c) c->Open(SelectedNode().Get());
  if (c && Status::IsOK()) {
    m_test = c;
    return true;
  }
  // The status can be fine even though no connection was made, so that case needs a text of its
  // own.
  String error = Status::IsOK() ? String(u"The database object could not be made.") : TakeErrorText();
  PlatformMessageBox(u"Unable to connect to the specified database, the following critical error occurred:\n\n" + error +
                         u"\n\nChange your database connection parameters or driver and try again.",
                     u"Database Wizard Error", 0, 0, m_form.Get());
  Status::ClearError();
  return false;
}

// Opens the database with the element's full settings, including the create options a new database
// gets from ConnectOptionsOf, unlike TestConnection, which passes limited options.
bool DBWizard::AttemptCreate() {
  StudioApp* app = GetStudioApp();
  Status::ClearError();
  // The copy lives as a root of its own only while the connection opens, so
  // that the connection reads its settings from a repository node; it is
  // taken out again afterwards, whatever the outcome.
  Ref<NodeId> root = Repository::AddXmlNode(m_element.Get(), 7, nullptr, nullptr, nullptr, nullptr);
  bool ok = false;
  if (root) {
    Ref<Object> made = CreateInstanceFromNode(root.Get(), Var(), true);
    if (Status::IsOK() && made && made->IsKindOf(u"Connection")) {
      static_cast<Connection*>(made.Get())->Open(SelectedNode().Get());
      ok = Status::IsOK();
    } else if (Status::IsOK()) {
      // Gives the failure an error of its own; otherwise ok would be false with nothing in the
      // status to report.
      Status::SetError(u"DT_ERR_INVALID_ARG", u"The database object could not be made.");
    }
    // The connection is released before its node is removed, because it takes its settings from
    // that node.
    made = nullptr;
    root->Remove();
  }
  if (!ok && app) app->TakeStatusError(true);
  return ok;
}

String DBWizard::ChooseExistingDatabase() {
  // Brings the element up to date with the login fields before the server is asked for its
  // databases. As a side effect this drops m_test and may suggest a name.
  ApplyConnectionSettings();
  m_databaseNames.clear();
  Status::ClearError();
  Ref<Connection> c = MakeConnection(u"ignoresystables|ignoreconflicts");
  if (c) c->ListDatabases(m_databaseNames);
  StudioApp* app = GetStudioApp();
  if (!c || !Status::IsOK()) {
    if (app) app->TakeStatusError(true);
    Status::ClearError();
    // An empty result stands for an error as well as for a cancelled dialog; the caller then
    // leaves the name field as it is.
    return String();
  }
  // The list form fills itself from the names when it opens (see OnEvent).
  m_listChoice = String();
  // While this dialog runs, its events come to this same object, and OnEvent fills the list and
  // records the choice.
  bool accepted = fields::RunStudioDialog(u"frmDBList", this, m_listForm);
  String chosen = accepted ? m_listChoice : String();
  m_listForm = nullptr;
  return chosen;
}

void DBWizard::UpdateSqlLoginFields() {
  // With integrated login the user and password fields do not apply. This runs when the page is
  // shown and again on each click on the check box, so the two stay in step.
  bool login = !fields::IsOn(m_form.Get(), u"chkSQLIntegrated");
  fields::Enable(m_form.Get(), u"efSQLUser", login);
  fields::Enable(m_form.Get(), u"efSQLPassword", login);
}

void DBWizard::ChoosePath(const char16_t* field, const char16_t* title, const char16_t* filter) {
  MacroContext context;
  Ref<NodeId> application = ApplicationRoot();
  context.scope = application.Get();
  MacroExpander expander;
  // The dialog starts from the expanded path, and an accepted choice replaces the field's text,
  // including any macro in it. A cancelled dialog leaves the field alone.
  String start = expander.Expand(fields::Caption(m_form.Get(), field), &context);
  if (ShowPathDialog(m_form.Get(), start, String(filter), String(title), IsNewDatabase() ? String() : String(u"exists"),
                     true))
    fields::SetCaption(m_form.Get(), field, start);
}

void DBWizard::Finish() {
  Element* f = m_form.Get();
  String name = fields::Caption(f, u"efName");
  m_element->SetString(u"Name", name);
  // The sync boxes may have changed since the connection page was left, so the options are written
  // again. For a new database the boxes have no effect and the options already stored still hold.
  if (!IsNewDatabase())
    m_element->SetString(u"connectoptions", ConnectOptionsOf(false, fields::IsOn(f, u"chkSyncAdd"),
                                                             fields::IsOn(f, u"chkSyncDel"),
                                                             fields::IsOn(f, u"chkSyncMod")));
  // Without a tested connection, as for a new database, this only removes the element's children.
  ImportSchema(m_test ? m_test->GetTables().Get() : nullptr, m_choices, m_element.Get());
  if (fields::IsOn(f, u"chkMakeDefault")) {
    if (Ref<NodeId> application = ApplicationRoot()) ChangeNodeValue(application.Get(), u"defaultDatabase", name);
  }
  m_form->Close();
}

void DBWizard::BuildSchemaPage() {
  // Boxes and choices are replaced together, because OnSchemaCheckBoxClicked pairs them by index.
  m_schemaBoxes.clear();
  m_choices = m_test ? ListSchemaChoices(m_test->GetTables().Get()) : SchemaChoices();
  Ref<Element> group = m_form->FindElement(u"grpSchema");
  if (!group) return;
  group->RemoveAllChildren(true);
  // The indented group of the latest table. The columns and indexes that follow go into it, which
  // works because ListSchemaChoices puts each table ahead of them.
  Ref<Element> indented;
  for (const SchemaChoice& choice : m_choices) {
    Ref<Element> parent = indented;
    const char16_t* font = u"Arial;8pt";
    if (choice.kind == SchemaChoice::Table) {
      Ref<Element> tableGroup = CreateUiElement(group.Get(), u"ui-Group",
                                              {{u"childPadding", u"3"}, {u"width", u"100%"}, {u"childAlign", u"left"}});
      if (!tableGroup) return;
      parent = tableGroup;
      font = u"Arial;9pt;Bold";
      Ref<Element> box = CreateUiElement(parent.Get(), u"ui-CheckBox",
                                       {{u"caption", choice.caption}, {u"font", font}, {u"width", u"100%"},
                                        {u"height", u"20"}});
      indented = CreateUiElement(tableGroup.Get(), u"ui-Group",
                               {{u"ChildLeftMargin", u"20"}, {u"childPadding", u"3"}, {u"width", u"100%"},
                                {u"childAlign", u"left"}});
      m_schemaBoxes.push_back(box);
    } else {
      if (!parent) return;
      m_schemaBoxes.push_back(CreateUiElement(parent.Get(), u"ui-CheckBox",
                                            {{u"caption", choice.caption}, {u"font", font}, {u"width", u"100%"},
                                             {u"height", u"18"}}));
    }
    // Stops at the first box that cannot be made. The list is then shorter than m_choices, so
    // later clicks are ignored and the choices stay checked for the import.
    if (!m_schemaBoxes.back()) {
      m_schemaBoxes.pop_back();
      return;
    }
    m_schemaBoxes.back()->SetValue(Var::VarFromBool(true));
  }
}

void DBWizard::OnSchemaCheckBoxClicked(Element* box) {
  if (m_schemaBoxes.size() != m_choices.size()) return;
  // The boxes are the source here: the clicked one already shows its new state, as
  // ApplySchemaClick requires.
  for (size_t i = 0; i < m_schemaBoxes.size(); ++i) m_choices[i].checked = m_schemaBoxes[i]->GetValueBool();
  // Starts one past the end, meaning not found. Clicks on other controls without a branch in
  // OnEvent also arrive here, and ApplySchemaClick ignores such an index.
  size_t clicked = m_schemaBoxes.size();
  for (size_t i = 0; i < m_schemaBoxes.size(); ++i)
    if (m_schemaBoxes[i].Get() == box) clicked = i;
  // The live tables are needed to find out which columns an index uses.
  ApplySchemaClick(m_test ? m_test->GetTables().Get() : nullptr, m_choices, clicked);
  // Copies the result back to the screen, setting only the boxes whose state differs.
  for (size_t i = 0; i < m_schemaBoxes.size(); ++i)
    if (m_schemaBoxes[i]->GetValueBool() != m_choices[i].checked)
      m_schemaBoxes[i]->SetValue(Var::VarFromBool(m_choices[i].checked));
}

void DBWizard::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  String source = args.GetElementString(u"Source", u"");
  Element* f = m_form.Get();
  if (name.EqualsNoCase(u"open") && source.EqualsNoCase(u"frmDBWiz")) {
    fields::SetOn(f, u"rbStartNew", true);
    fields::SetOn(f, u"rbTypePty", true);
    // Proposes the new database as the default only when the application does not have one yet.
    fields::SetOn(f, u"chkMakeDefault", !HasDefaultDatabase());
    ShowPage(u"pageStart");
  } else if (name.EqualsNoCase(u"open") && source.EqualsNoCase(u"frmDBList")) {
    Ref<Element> list = m_listForm ? m_listForm->FindElement(u"lbDB") : nullptr;
    // A list box answers to the kind name "TreeView"; its script type names it.
    if (list && list->AsScriptType(u"ui-ListBox")) {
      ListBox* box = static_cast<ListBox*>(list.Get());
      box->RemoveAllEntries();
      // Each entry carries the database name as its value, which is what ValueText reads back as
      // the choice.
      for (const String& db : m_databaseNames) box->AddEntry(db, Var::VarFromWChars(db.GetWChars()));
    }
  } else if (name.EqualsNoCase(u"pageChanged")) {
    OnPageChanged();
  } else if (name.EqualsNoCase(u"CellDoubleClicked") && source.EqualsNoCase(u"lbDB")) {
    if (m_listForm) {
      // The choice is taken before the form closes, since the list cannot be read afterwards.
      m_listChoice = fields::ValueText(m_listForm.Get(), u"lbDB");
      m_listForm->Close();
    }
  } else if (name.EqualsNoCase(u"clicked")) {
    if (source.EqualsNoCase(u"pb1") && m_listForm) {
      m_listChoice = fields::ValueText(m_listForm.Get(), u"lbDB");
    } else if (source.EqualsNoCase(u"pbNext")) {
      Next();
    } else if (source.EqualsNoCase(u"pbBack")) {
      Back();
    } else if (source.EqualsNoCase(u"pbFinish")) {
      Finish();
    } else if (source.EqualsNoCase(u"pbMDBPath")) {
      ChoosePath(u"efMDBPath", u"Select Access Database", u"Microsoft Access Databases (*.mdb);*.mdb");
    } else if (source.EqualsNoCase(u"pbPtyPath")) {
      ChoosePath(u"efPtyPath", u"Select Morvane Database", u"Morvane Databases (*.kvd);*.kvd");
    } else if (source.EqualsNoCase(u"pbOtherLink")) {
      String link = fields::Caption(f, u"efOtherLink");
      if (ShowDataLinksDialog(m_form.Get(), link)) fields::SetCaption(f, u"efOtherLink", link);
    } else if (source.EqualsNoCase(u"chkSQLIntegrated")) {
      UpdateSqlLoginFields();
    } else if (source.EqualsNoCase(u"pbSQLExisting") || source.EqualsNoCase(u"pbMySQLExisting")) {
      // Both buttons share the same steps and differ only in the field that receives the chosen
      // name.
      const char16_t* field = source.EqualsNoCase(u"pbSQLExisting") ? u"efSQLName" : u"efMySQLName";
      String chosen = ChooseExistingDatabase();
      if (!chosen.IsEmpty()) fields::SetCaption(f, field, chosen);
      fields::Focus(f, field);
    } else if (source.EqualsNoCase(u"pbAttemptCreate")) {
      StudioApp* app = GetStudioApp();
      AppNode* application = SelectionApp();
      // A modified application is saved before the attempt; if it is not saved, the attempt is
      // dropped without a message from here.
      if (app && application && application->IsModified() && !app->SaveApplication(false, false)) return;
      if (AttemptCreate())
        PlatformMessageBox(u"Successfully created database connection!", u"Morvane", 3, 0, m_form.Get());
    } else if (args.GetElementBool(u"ByUser", false)) {
      // Reached only for clicks marked as made by the user, so a click event caused by code
      // setting a box does not run the schema rules again.
      Ref<Object> element = args.HasElement(u"SourceElement")
                                ? const_cast<Var&>(args).ElementByName(u"SourceElement").GetObject()
                                : Ref<Object>();
      if (element && element->IsKindOf(u"Element")) OnSchemaCheckBoxClicked(static_cast<Element*>(element.Get()));
    }
  }
}

}  // namespace

bool RunDatabaseWizard(Node* element) {
  // The Ref keeps the listener alive until the dialog has returned. The element is edited in
  // place, so the result only tells how the dialog ended.
  Ref<DBWizard> wizard(DT_NEW DBWizard(element));
  return fields::RunStudioDialog(u"frmDBWiz", wizard.Get(), wizard->m_form);
}

// Ties the wizard to the db-Database type. The node is passed on as it is and never replaced by
// another.
MRV_NEW_OBJECT_WIZARD(u"db-Database", [](Ref<Node>& node) { return RunDatabaseWizard(node.Get()); });
