/*
 * Fills a dialog's fields from a node when its form opens and writes them back to the node when
 * the form closes without a cancel. A DialogHandler listens to the form and calls OnOpen and
 * OnClose of the handler for that dialog; a text returned by OnClose keeps the form open. The
 * rules in dboptions work on strings, nodes and plain rows and know no form. The Show functions
 * create the handler and pass it, with its m_form, to the function that runs the dialog. A new
 * db-Table reaches the same table dialog through the wizard registered last.
 */
#include "studio/database/AP_DatabaseOptions.h"
#include "studio/tree/AP_NewObjectWizard.h"

#include "core/DT_OptionWords.h"
#include "repository/DT_Node.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "system/DT_Event.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Unit.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

// --- Rules -----------------------------------------------------------------------

namespace dboptions {

// Row i belongs to element i of OptionStates, so reading, writing and the dialog's loops depend on
// this one order. Moving a row changes the order of the words in a saved text; adding one means
// raising the 11 here and in OptionStates.
const std::array<OptionBox, 11> kOptionBoxes = {{
    {u"chkCreateDatabase", u"CreateDatabase"},
    {u"chkCreateTable", u"CreateTable"},
    {u"chkCreateColumn", u"CreateColumn"},
    {u"chkCreateIndex", u"CreateIndex"},
    {u"chkDeleteTable", u"DeleteTable"},
    {u"chkDeleteColumn", u"DeleteColumn"},
    {u"chkDeleteIndex", u"DeleteIndex"},
    {u"chkModifyColumn", u"ModifyColumn"},
    {u"chkConnectReport", u"ConnectReport"},
    {u"chkIgnoreSysTables", u"IgnoreSysTables"},
    {u"chkIgnoreConflicts", u"IgnoreConflicts"},
}};

// Words that kOptionBoxes does not list leave no trace in the states. "CreateTable|Other" sets
// just states[1], and WriteOptionWords makes "CreateTable" of it.
OptionStates ReadOptionWords(const String& text) {
  OptionStates states{};
  for (size_t i = 0; i < kOptionBoxes.size(); ++i)
    states[i] = HasOptionWord(text, kOptionBoxes[i].word);
  return states;
}

// Ticks at 0 and 8 give "CreateDatabase|ConnectReport"; no tick gives an empty text.
String WriteOptionWords(const OptionStates& states) {
  String text;
  for (size_t i = 0; i < kOptionBoxes.size(); ++i)
    if (states[i]) AppendOptionWord(text, kOptionBoxes[i].word);
  return text;
}

// The whole driver name must match, in any letter case, so an empty or unknown driver shows
// neither this group nor the data link.
bool DriverShowsPath(const String& driver) { return driver.EqualsNoCase(u"KVSQL") || driver.EqualsNoCase(u"DTSQL"); }
bool DriverShowsDataLink(const String& driver) { return driver.EqualsNoCase(u"ADO"); }

// The blanks are trimmed for the test alone: a name of blanks is refused, while the table dialog
// stores an accepted name as typed.
String CheckTableName(const String& name) {
  String trimmed = name;
  return trimmed.Trim().IsEmpty() ? String(u"Must enter a valid table name.") : String();
}

// A table "Order" gets the column "OrderID". The name is taken as it comes, so the caller checks
// it with CheckTableName first.
void AppendKeyColumn(Node* table, const String& tableName) {
  Ref<Node> column = Node::Create(u"db-Column");
  column->SetString(u"Name", tableName + u"ID");
  column->SetString(u"isAutoIncrement", u"true");
  column->SetString(u"isPrimaryKey", u"true");
  column->SetString(u"type", u"Int32");
  (void)table->InsertChild(column.Get(), nullptr, false);
}

// Gives one row per db-Column. A null table gives no rows, and a null index gives rows without
// ticks. With the columns ID and Name and an index on "name" ascending, the rows are ID unticked
// and Name with both ticks.
std::vector<IndexRow> IndexRowsOf(Node* index, Node* table) {
  std::vector<IndexRow> rows;
  for (Node* c = table ? table->FirstChild() : nullptr; c; c = c->NextSibling()) {
    if (!c->GetName().EqualsNoCase(u"db-Column")) continue;
    IndexRow row;
    row.name = c->GetString(u"Name", String());
    // An index column refers to its table column by name, in any letter case. The first match ends
    // the search, so it alone decides the sort order.
    for (Node* ic = index ? index->FirstChild() : nullptr; ic; ic = ic->NextSibling()) {
      if (!ic->GetName().EqualsNoCase(u"db-IndexColumn") || !ic->GetString(u"Name", String()).EqualsNoCase(row.name))
        continue;
      row.use = true;
      row.ascending = ic->GetBool(u"ascending", false);
      break;
    }
    rows.push_back(row);
  }
  return rows;
}

// One used row is enough; an empty row list is refused like a list without ticks.
String CheckIndex(const String& name, const std::vector<IndexRow>& rows) {
  String trimmed = name;
  if (trimmed.Trim().IsEmpty()) return u"You must enter a name for the index.";
  for (const IndexRow& r : rows)
    if (r.use) return String();
  return u"You must select at least one column to participate in the index.";
}

void ApplyIndexRows(Node* index, const String& name, const std::vector<IndexRow>& rows) {
  String trimmed = name;
  index->SetString(u"Name", trimmed.Trim());
  // A column the index keeps stays the element it was (its identity, its
  // other attributes, the comments kept for it); only its name as the table
  // spells it and a changed order of sorting are written.
  std::vector<Ref<Node>> held;
  // These references keep the index columns alive through RemoveAllChildren, so that they can be
  // inserted again below.
  for (Node* c = index->FirstChild(); c; c = c->NextSibling())
    if (c->GetName().EqualsNoCase(u"db-IndexColumn")) held.emplace_back(c);
  index->RemoveAllChildren();
  for (const IndexRow& r : rows) {
    if (!r.use) continue;
    Ref<Node> column;
    // A held element that was taken is null afterwards, and the test of h skips it. Two rows of
    // the same name therefore cannot insert one element twice; the second gets a new one.
    for (Ref<Node>& h : held)
      if (h && h->GetString(u"Name", String()).EqualsNoCase(r.name)) {
        column = std::move(h);
        break;
      }
    if (!column) column = Node::Create(u"db-IndexColumn");
    // A new element has no name yet, so this test fills it in too. For a kept one it writes the
    // name when the table spells it differently.
    if (!(column->GetString(u"Name", String()) == r.name)) column->SetString(u"Name", r.name);
    // Descending is stored as a missing attribute, which GetBool reads as false by its default;
    // hence the removal instead of writing "false".
    if (column->GetBool(u"ascending", false) != r.ascending) {
      if (r.ascending) column->SetString(u"ascending", u"true");
      else column->Remove(u"ascending");
    }
    (void)index->InsertChild(column.Get(), nullptr, false);
  }
}

}  // namespace dboptions

// --- The dialogs -----------------------------------------------------------------

namespace {

using namespace dboptions;

// One run of a dialog: the form and the handling of its events.
class DialogHandler : public Object, public EventListener {
  DT_OBJECT(DialogHandler, Object)

public:
  ~DialogHandler() override { DetachAll(); }
  // Open and close are handled here, and OnOther sees the remaining events.
  void OnEvent(EventRecord& record) override {
    const String& name = record.GetName();
    if (name.EqualsNoCase(u"open")) {
      OnOpen();
    } else if (name.EqualsNoCase(u"close")) {
      // After a cancel OnClose is not called, and since the handlers write to their nodes nowhere
      // else, the node keeps its values.
      if (m_form->WasCancelled()) return;
      // The handlers check before they write, so a refused close leaves the node unchanged and the
      // user can correct the fields.
      String refusal = OnClose();
      if (refusal.IsEmpty()) return;
      studio::ShowError(refusal);
      m_form->AbortClose();
    } else {
      OnOther(record);
    }
  }
  // The Show functions pass this to RunStudioDialog, and the handlers rely on it being set when
  // the first event arrives.
  Ref<Form> m_form;

protected:
  virtual void OnOpen() {}
  // Writes the fields back; a text refuses the close with that message.
  virtual String OnClose() { return String(); }
  virtual void OnOther(EventRecord&) {}
  Element* F() const { return m_form.Get(); }
};

class DBOptionsHandler : public DialogHandler {
  DT_OBJECT(DBOptionsHandler, DialogHandler)

public:
  explicit DBOptionsHandler(Node* element) : m_element(element) {}

private:
  void OnOpen() override {
    fields::SetCaption(F(), u"efName", m_element->GetString(u"Name", String()));
    fields::SetCaption(F(), u"efPath", m_element->GetString(u"path", String()));
    fields::SetCaption(F(), u"efDataLink", m_element->GetString(u"datalink", String()));
    // The list offers the two drivers; any other the element names is added,
    // so that OK writes it back instead of an empty driver.
    fields::FillChoices(F(), u"cbDriver", {u"KVSQL", u"ADO"}, m_element->GetString(u"driver", String()));
    OptionStates states = ReadOptionWords(m_element->GetString(u"connectOptions", String()));
    for (size_t i = 0; i < kOptionBoxes.size(); ++i) fields::SetOn(F(), kOptionBoxes[i].box, states[i]);
    // Must follow FillChoices, because it reads the driver from the list to choose the group to
    // show.
    UpdateControls();
  }
  // The fields of a hidden group are written as well, so a path survives a change of driver to ADO
  // and back. Nothing is checked here, so this dialog never refuses to close.
  String OnClose() override {
    m_element->SetString(u"Name", fields::Caption(F(), u"efName"));
    m_element->SetString(u"path", fields::Caption(F(), u"efPath"));
    m_element->SetString(u"datalink", fields::Caption(F(), u"efDataLink"));
    m_element->SetString(u"driver", fields::ValueText(F(), u"cbDriver"));
    OptionStates states{};
    for (size_t i = 0; i < kOptionBoxes.size(); ++i) states[i] = fields::IsOn(F(), kOptionBoxes[i].box);
    m_element->SetString(u"connectOptions", WriteOptionWords(states));
    return String();
  }
  // The two buttons change just the text of their field, and only when their dialog answers true;
  // the node is written in OnClose. A SelectionChange needs no test of its source, since
  // UpdateControls reads the driver afresh.
  void OnOther(EventRecord& record) override {
    const String& name = record.GetName();
    String source = record.GetArgs().GetElementString(u"Source", u"");
    if (name.EqualsNoCase(u"SelectionChange")) {
      UpdateControls();
    } else if (name.EqualsNoCase(u"Clicked") && source.EqualsNoCase(u"pbPath")) {
      String path;
      if (ChooseDatabasePath(fields::Caption(F(), u"efPath"), path)) fields::SetCaption(F(), u"efPath", path);
    } else if (name.EqualsNoCase(u"Clicked") && source.EqualsNoCase(u"pbDataLink")) {
      String link = fields::Caption(F(), u"efDataLink");
      if (ShowDataLinksDialog(m_form.Get(), link)) fields::SetCaption(F(), u"efDataLink", link);
    }
  }
  void UpdateControls() {
    String driver = fields::ValueText(F(), u"cbDriver");
    fields::Show(F(), u"grpPath", DriverShowsPath(driver));
    fields::Show(F(), u"grpDataLink", DriverShowsDataLink(driver));
  }
  bool ChooseDatabasePath(const String& start, String& out);

  Ref<Node> m_element;
};

bool DBOptionsHandler::ChooseDatabasePath(const String& start, String& out) {
  // The path dialog as the type library describes db-Database's path.
  Ref<InterfaceTI> database = FindInterfaceTI(nullptr, u"db-Database");
  Ref<IdentifierTI> path = database ? database->FindMember(u"path") : nullptr;
  // One string serves as the path the dialog starts with and as its result.
  out = start;
  return EditPathProperty(m_form.Get(), out, path.Get());
}

class TableOptionsHandler : public DialogHandler {
  DT_OBJECT(TableOptionsHandler, DialogHandler)

public:
  TableOptionsHandler(Node* element, bool offerKey) : m_element(element), m_offerKey(offerKey) {}

private:
  void OnOpen() override {
    fields::SetCaption(F(), u"efTableName", m_element->GetString(u"Name", String()));
    fields::SetCaption(F(), u"efTableCaption", m_element->GetString(u"caption", String()));
    // The box is ticked even when no key is offered; OnClose tests m_offerKey first, so the tick
    // has no effect on an existing table.
    fields::SetOn(F(), u"chkPK", true);
  }
  String OnClose() override {
    String name = fields::Caption(F(), u"efTableName");
    String refusal = CheckTableName(name);
    if (!refusal.IsEmpty()) return refusal;
    m_element->SetString(u"Name", name);
    m_element->SetString(u"caption", fields::Caption(F(), u"efTableCaption"));
    if (m_offerKey && fields::IsOn(F(), u"chkPK")) AppendKeyColumn(m_element.Get(), name);
    return String();
  }

  Ref<Node> m_element;
  bool m_offerKey;
};

class IndexOptionsHandler : public DialogHandler {
  DT_OBJECT(IndexOptionsHandler, DialogHandler)

public:
  IndexOptionsHandler(Node* index, Node* table) : m_index(index), m_table(table) {}

private:
  // Null when the form has no grdCol or it is no grid. OnOpen then leaves m_rows empty, and
  // CheckIndex refuses the close because no row is used.
  Grid* ColumnGrid() {
    Ref<Element> e = m_form->FindElement(u"grdCol");
    return e && e->IsKindOf(u"Grid") ? static_cast<Grid*>(e.Get()) : nullptr;
  }
  void OnOpen() override {
    fields::SetCaption(F(), u"efTableName", m_table->GetString(u"Name", String()));
    fields::SetCaption(F(), u"efName", m_index->GetString(u"Name", String()));
    Grid* grid = ColumnGrid();
    if (!grid) return;
    // Grid columns 1, 2 and 3 hold use, name and sort order, and OnClose reads them back by the
    // same numbers. Grid rows count from 1, so m_rows[0] is row 1.
    grid->SetColumnCaption(1, u"Use");
    grid->SetColumnCaption(2, u"Name");
    grid->SetColumnCaption(3, u"Asc");
    grid->SetColumnTick(1, true);
    grid->SetColumnTick(3, true);
    m_rows = IndexRowsOf(m_index.Get(), m_table.Get());
    for (size_t i = 0; i < m_rows.size(); ++i) {
      int32_t row = int32_t(i) + 1;
      grid->SetCellText(m_rows[i].name, row, 2);
      grid->SetCellTick(row, 1, m_rows[i].use);
      grid->SetCellTick(row, 3, m_rows[i].ascending);
    }
    grid->FitColumn(2, Unit());
  }
  String OnClose() override {
    // While the dialog is open the ticks live in the grid's cells, so the rows are brought up to
    // date before the check.
    if (Grid* grid = ColumnGrid())
      for (size_t i = 0; i < m_rows.size(); ++i) {
        int32_t row = int32_t(i) + 1;
        m_rows[i].name = grid->GetCellValue(row, 2).GetStringW();
        m_rows[i].use = grid->GetCellValue(row, 1).GetBool();
        m_rows[i].ascending = grid->GetCellValue(row, 3).GetBool();
      }
    String name = fields::Caption(F(), u"efName");
    String refusal = CheckIndex(name, m_rows);
    if (refusal.IsEmpty()) ApplyIndexRows(m_index.Get(), name, m_rows);
    return refusal;
  }

  Ref<Node> m_index, m_table;
  std::vector<IndexRow> m_rows;
};

}  // namespace

bool ShowDatabaseOptions(Node* database) {
  Ref<DBOptionsHandler> handler(DT_NEW DBOptionsHandler(database));
  return fields::RunStudioDialog(u"frmDBOptions", handler.Get(), handler->m_form);
}

// A table without a name counts as new and is offered a key column. For a named one grpPK is
// passed to the run function, and the handler adds no key whatever chkPK says.
bool ShowTableDialog(Node* table) {
  bool offerKey = table->GetString(u"Name", String()).IsEmpty();
  Ref<TableOptionsHandler> handler(DT_NEW TableOptionsHandler(table, offerKey));
  if (offerKey) return fields::RunStudioDialog(u"frmTableEdit", handler.Get(), handler->m_form);
  return fields::RunStudioDialog(u"frmTableEdit", handler.Get(), handler->m_form, {u"grpPK"});
}

bool ShowIndexDialog(Node* index, Node* table) {
  Ref<IndexOptionsHandler> handler(DT_NEW IndexOptionsHandler(index, table));
  return fields::RunStudioDialog(u"frmIndexOptions", handler.Get(), handler->m_form);
}

// While the new node has no name, ShowTableDialog offers the key column for it.
MRV_NEW_OBJECT_WIZARD(u"db-Table", [](Ref<Node>& node) { return ShowTableDialog(node.Get()); });
