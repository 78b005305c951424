// The table data and query editor of a database node: frmEditDBTable over
// the node's design-time connection. SQL typed into the editor runs as
// written; the SELECT built for a table quotes every name that is not a
// plain identifier, so no name read from a document adds to the statement.
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Recordset.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "core/DT_KeepAlive.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"

namespace {

// Builds a SELECT for the selected table, or starts with empty SQL, and runs it in an editor form
// whose grid shows the resulting recordset. The form and the recordset are members of the node,
// set while the editor is open and cleared after it closes. Events drive the rest: opening the
// form or pressing btnExecute runs the text in efSQL, a change in the recordset updates btnSave,
// and closing asks about unsaved edits. A failed commit keeps the current recordset, so the edits
// are not dropped.
bool IsPlainIdentifier(const String& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.Length(); ++i) {
    char16_t c = name.GetAt(i);
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    bool digit = c >= u'0' && c <= u'9';
    // A digit counts only after the first character: "Order_2" passes, while "2nd" and "unit
    // price" fail and go to QuoteName.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// The name as the SELECT writes it; empty when it cannot be quoted.
String SqlName(Connection* connection, const String& name) {
  // An empty result means failure with an error status set, either by QuoteName or by the fallback
  // below, so callers need to test only for the empty string.
  if (IsPlainIdentifier(name)) return name;
  Status::ClearError();
  String quoted = connection->QuoteName(name);
  if (quoted.IsEmpty() && Status::IsOK())
    Status::SetError(u"DT_ERR_INVALID_ARG", String().Format(u"The name '%s' cannot be quoted.", name.GetWChars()));
  return quoted;
}

}  // namespace

// Columns Id and Total of table Orders give "SELECT Id, Total FROM Orders"; a table without
// db-Column children gives "SELECT * FROM Orders".
String BuildTableSelect(Connection* connection, NodeId* table) {
  String columns;
  for (Ref<NodeId> c = table->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (!c->GetType().EqualsNoCase(u"db-Column")) continue;
    String name = SqlName(connection, c->GetAttribute(u"Name", String()));
    // One name that cannot be quoted abandons the whole statement, since leaving the column out
    // would show an incomplete table without a word.
    if (name.IsEmpty()) return String();
    if (!columns.IsEmpty()) columns += u", ";
    columns += name;
  }
  String tableName = SqlName(connection, table->GetAttribute(u"Name", String()));
  if (tableName.IsEmpty()) return String();
  return u"SELECT " + (columns.IsEmpty() ? String(u"*") : columns) + u" FROM " + tableName;
}

void DatabaseNode::EditTableData(NodeHandler* selected) {
  NodeHandler* table = selected ? selected->FindUp(u"TableNode") : nullptr;
  if (!table || !table->GetNode()) return;
  // The connection must exist before the SELECT is built, because quoting a name goes through it.
  EnsureConnected();
  if (!m_connection) return;
  String sql = BuildTableSelect(m_connection.Get(), table->GetNode());
  if (sql.IsEmpty()) {
    if (StudioApp* studio = GetStudio()) studio::ShowStatusError(studio);
    return;
  }
  OpenTableEditor(sql);
}

void DatabaseNode::EditQuery() { OpenTableEditor(String()); }

// Both entry points end here. EditQuery has not connected yet, so the connection is ensured again.
void DatabaseNode::OpenTableEditor(const String& sql) {
  EnsureConnected();
  StudioApp* studio = GetStudio();
  if (!m_connection || !studio) return;
  Ref<Object> made = studio::ShowStudioForm(u"frmEditDBTable", nullptr);
  if (!made || !made->IsKindOf(u"Form")) return;
  // Events are handled while the form is open, so the node is held until the cleanup at the end
  // has used its members.
  KeepAlive<DatabaseNode> keep(this);
  m_editorForm = static_cast<Form*>(made.Get());
  EventSource* events = m_editorForm.Get();
  // Listening starts and efSQL is filled before Open, because the form's Open event already runs
  // the query from that field.
  events->AddListener(this, u"", false);
  fields::SetCaption(m_editorForm.Get(), u"efSQL", sql);
  Var result;
  m_editorForm->Open(result, true, nullptr, String());
  events->RemoveListener(this, u"");
  // The node stops listening to the last recordset before its reference is dropped; queries that
  // ran earlier were detached when they were replaced.
  if (m_editorRecordset) static_cast<EventSource*>(m_editorRecordset.Get())->RemoveListener(this, u"");
  m_editorForm->Destroy();
  m_editorForm = nullptr;
  m_editorRecordset = nullptr;
}

// False means only that the user gave up on a failing query; the Open event then closes the form.
// A failed save returns true, so the editor stays open with the old data.
bool DatabaseNode::ExecuteEditorQuery() {
  if (!m_editorForm) return true;
  if (PromptSaveChanges() == 1) return true;
  String sql = fields::Caption(m_editorForm.Get(), u"efSQL");
  Ref<Recordset> recordset;
  // The text was read once before the loop, so answering Yes repeats the same SQL, which helps
  // with passing errors; to change it the user answers No and executes again.
  for (;;) {
    Status::ClearError();
    recordset = m_connection ? m_connection->OpenRecordset(sql) : nullptr;
    if (recordset && Status::IsOK()) break;
    String error = Status::IsOK() ? String(u"The query gave no result.") : Status::GetErrorText();
    Status::ClearError();
    String question = u"While attempting to execute the following query:\n\n" + sql +
                      u"\n\nThe following error was generated:\n\n" + error + u"\n\n" +
                      u"Re-attempt to execute the query?\n\n";
    if (ShowMessageBox(question, MbkQuestion, MbkYesNo, m_editorForm.Get()) != MbaYes) return false;
  }
  // Reached only after the new query succeeded, so until then the old recordset and the grid stay
  // as they were.
  if (m_editorRecordset) static_cast<EventSource*>(m_editorRecordset.Get())->RemoveListener(this, u"");
  m_editorRecordset = recordset;
  static_cast<EventSource*>(m_editorRecordset.Get())->AddListener(this, u"", false);
  // Deleted and new rows are included, so edits not yet committed remain visible in the grid.
  Ref<RecordsetIterator> iterator = m_editorRecordset->OpenIterator(-1, RecordsetShowDeleted | RecordsetShowNew);
  Var value;
  value.SetObject(iterator.Get());
  if (Ref<Element> grid = m_editorForm->FindElement(u"grdResults")) grid->SetValue(value);
  UpdateSaveButton();
  return true;
}

void DatabaseNode::UpdateSaveButton() {
  if (!m_editorForm || !m_editorRecordset) return;
  fields::Enable(m_editorForm.Get(), u"btnSave", m_editorRecordset->IsDirty());
}

// Returns 1 when the commit failed and the caller must stop, and 2 when it may go on: nothing was
// changed, the user declined to save, or the commit succeeded. After declining, a successful query
// replaces the recordset along with its edits.
int DatabaseNode::PromptSaveChanges() {
  if (!m_editorRecordset || !m_editorRecordset->IsDirty()) return 2;
  StudioApp* studio = GetStudio();
  if (!studio ||
      studio::AskQuestion(u"You have made changes to the table below.\n\nSave these changes before continuing?",
                          MbkYesNo, studio) != MbaYes)
    return 2;
  Status::ClearError();
  m_editorRecordset->Commit();
  if (Status::IsOK()) return 2;
  String message = Status::GetErrorMessage();
  Status::ClearError();
  ShowMessageBox(message, MbkError, MbkOk, m_editorForm.Get());
  return 1;
}

// Returns true for events of the editor's recordset or form, handled or not, and false for those
// of any other source.
bool DatabaseNode::OnEditorEvent(EventRecord& record) {
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  bool fromRecordset = m_editorRecordset && record.GetSource() == static_cast<EventSource*>(m_editorRecordset.Get());
  if (fromRecordset) {
    if (name.EqualsNoCase(u"Changed")) UpdateSaveButton();
    return true;
  }
  if (!m_editorForm || !args.HasElement(u"SourceForm")) return false;
  Ref<Object> form = const_cast<Var&>(args).ElementByName(u"SourceForm").GetObject();
  // The node may hear events of other forms, so the source form must be the very object held in
  // m_editorForm.
  if (form.Get() != static_cast<Object*>(m_editorForm.Get())) return false;
  String source = args.GetElementString(u"Source", u"");
  StudioApp* studio = GetStudio();
  if (name.EqualsNoCase(u"Open")) {
    if (!ExecuteEditorQuery()) m_editorForm->Close();
  } else if (name.EqualsNoCase(u"Close")) {
    // A clean recordset closes without a question. Otherwise Cancel keeps the form open, No lets
    // it close without a commit, and Yes commits first, with a reported error stopping the close.
    if (!m_editorRecordset || !m_editorRecordset->IsDirty()) return true;
    int answer = ShowMessageBox(u"You have made changes to this data.\nWould you like to save these changes?",
                                MbkWarning, MbkYesNoCancel, m_editorForm.Get());
    if (answer == MbaCancel) {
      m_editorForm->AbortClose();
    } else if (answer == MbaYes) {
      Status::ClearError();
      m_editorRecordset->Commit();
      if (studio && studio::ShowStatusError(studio)) m_editorForm->AbortClose();
    }
  } else if (name.EqualsNoCase(u"Clicked")) {
    if (source.EqualsNoCase(u"btnExecute")) {
      // Returns early because ExecuteEditorQuery shows its own errors and updates btnSave itself.
      ExecuteEditorQuery();
      return true;
    }
    if (!m_editorRecordset) return true;
    // Cleared first so that the status shown after the command belongs to this command and not to
    // an earlier one.
    Status::ClearError();
    if (source.EqualsNoCase(u"btnSave")) {
      m_editorRecordset->Commit();
    } else if (source.EqualsNoCase(u"btnDelete")) {
      Ref<Element> grid = m_editorForm->FindElement(u"grdResults");
      Var current;
      if (grid) grid->GetValue(current);
      // The grid's value is the iterator that ExecuteEditorQuery put there, so its current row is
      // the one to delete. The type is checked before the cast, and anything else deletes nothing.
      Ref<Object> it = current.GetType() == VarTypeObject ? current.GetObject() : Ref<Object>();
      if (it && it->IsKindOf(u"RecordsetIterator")) static_cast<RecordsetIterator*>(it.Get())->DeleteCurrent();
    } else if (source.EqualsNoCase(u"btnRefresh")) {
      bool keep = true;
      if (m_editorRecordset->IsDirty()) {
        int answer = ShowMessageBox(u"Preserve the changes you have made?", MbkQuestion, MbkYesNoCancel,
                                    m_editorForm.Get());
        if (answer == MbaCancel) return true;
        // Only No discards the edits; a clean recordset skips the question and refreshes with keep
        // set.
        keep = answer != MbaNo;
      }
      String report = m_editorRecordset->Refresh(keep);
      if (!report.IsEmpty()) ShowMessageBox(report, MbkInformation, MbkOk, m_editorForm.Get());
    } else {
      return true;
    }
    if (studio) studio::ShowStatusError(studio);
    UpdateSaveButton();
  }
  return true;
}
