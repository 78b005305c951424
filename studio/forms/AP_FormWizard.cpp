/*
 * Builds a new form for the studio through a wizard dialog. The formwizard functions hold the
 * rules and work on plain node trees: they look up tables and columns, write the SELECT statement,
 * size the fields and fill a copy of a template. FormWizard collects the choices from dialog
 * events, and its Finish passes them to those rules. RunNewFormWizard runs the dialog, takes over
 * the resulting node and fits it to the application's target. Chosen columns travel as
 * "table.column" texts, looked up again in a node tree copied from the default database.
 */
#include "studio/forms/AP_FormWizard.h"
#include "studio/tree/AP_NewObjectWizard.h"

#include <algorithm>
#include <climits>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Provider.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "studio/panels/AP_PropPanel.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

// --- Rules -----------------------------------------------------------------------

namespace formwizard {

namespace {

// Accepts null, so a look-up result can be tested directly; the type compares without regard to
// case.
bool IsType(Node* node, const char16_t* type) { return node && node->GetName().EqualsNoCase(type); }

// Needs a real node, unlike IsType. A missing attribute reads as the empty string.
String Attr(Node* node, const char16_t* name) { return node->GetString(name, String()); }

// The "characters" value as a number (0 for text that is none), kept within
// what the sizes below can multiply.
int64_t CharactersOf(const String& characters) {
  String trimmed = characters;
  StringA digits = trimmed.Trim().ToUtf8();
  const char* text = digits.GetChars();
  bool negative = *text == '-';
  if (negative || *text == '+') ++text;
  int64_t n = 0;
  // Reading stops at the first character that is no digit, so "120 max" gives 120. The cap at each
  // step keeps a long run of digits from overflowing.
  for (; *text >= '0' && *text <= '9'; ++text) n = std::min<int64_t>(n * 10 + (*text - '0'), INT32_MAX);
  return negative ? -n : n;
}

bool IsBlank(const String& text) {
  String trimmed = text;
  return trimmed.Trim().IsEmpty();
}

// The cast matches %d, so n must fit in 32 bits; 18 gives "18cw".
String Cw(int64_t n) { return String().Format(u"%dcw", int32_t(n)); }

// The ticked columns of the table, in the order given; unknown names left out.
std::vector<Node*> TickedColumns(Node* database, const std::vector<String>& tickedQualified) {
  std::vector<Node*> columns;
  for (const String& qualified : tickedQualified)
    if (Node* column = FindColumn(database, qualified)) columns.push_back(column);
  return columns;
}

// Null means the parent refused the child; the callers stop adding at that point.
Ref<Node> AppendChild(Node* parent, const char16_t* type) {
  Ref<Node> child = Node::Create(type);
  if (!parent->InsertChild(child.Get(), nullptr, false)) return nullptr;
  return child;
}

// The first node of that type and name below the form (the form too).
Node* FindNamed(Node* node, const char16_t* type, const char16_t* name) {
  // The node is tested before its children, so the search runs depth first and an outer match wins
  // over an inner one.
  if (IsType(node, type) && Attr(node, u"Name").EqualsNoCase(name)) return node;
  for (Node* child = node->FirstChild(); child; child = child->NextSibling())
    if (Node* found = FindNamed(child, type, name)) return found;
  return nullptr;
}

// Fills the template's "grdData" grid in the order of the ticks. A template without that grid is
// left as it is.
void AddGridColumns(Node* form, Node* database, const std::vector<String>& tickedQualified) {
  Node* grid = FindNamed(form, u"ui-Grid", u"grdData");
  if (!grid) return;
  for (const String& qualified : tickedQualified) {
    Node* column = FindColumn(database, qualified);
    if (!column) continue;
    Ref<Node> added = AppendChild(grid, u"ui-GridColumn");
    if (!added) return;
    added->SetString(u"caption", DisplayName(column));
    added->SetString(u"editable", u"true");
    // The column is bound by its qualified name, while the SELECT statement lists bare column
    // names.
    added->SetString(u"dataSource", qualified);
    if (VarTypeFromName(Attr(column, u"type").GetWChars()) == VarTypeBool) added->SetString(u"tick", u"true");
    added->SetString(u"width", String().Format(u"%d", GridColumnWidth(Attr(column, u"characters"))));
  }
}

// Gives each known ticked column a row group holding a label and an input whose kind follows the
// column's type. The columns are gathered first because the longest caption decides the widths of
// all rows.
void AddEntryFields(Node* form, Node* database, const std::vector<String>& tickedQualified) {
  Node* fieldsGroup = FindNamed(form, u"ui-Group", u"grpFields");
  if (!fieldsGroup) return;
  // These two run in parallel: sources[i] is the qualified name of columns[i], so an unknown name
  // must be left out of both.
  std::vector<Node*> columns;
  std::vector<String> sources;
  for (const String& qualified : tickedQualified)
    if (Node* column = FindColumn(database, qualified)) {
      columns.push_back(column);
      sources.push_back(qualified);
    }
  int32_t longest = 0;
  for (Node* column : columns) longest = std::max(longest, int32_t(DisplayName(column).Length()));
  // All labels share one width so that the inputs line up. Label and room always add up to 58
  // character units: a longest caption of 12 gives labels of 18 and leaves 40 for the input.
  const int32_t labelWidth = longest + 6, room = 52 - longest;
  bool first = true;
  for (size_t i = 0; i < columns.size(); ++i) {
    Node* column = columns[i];
    Ref<Node> row = AppendChild(fieldsGroup, u"ui-Group");
    if (!row) return;
    row->SetString(u"childAlign", u"middle");
    Ref<Node> label = AppendChild(row.Get(), u"ui-StaticText");
    if (!label) return;
    label->SetString(u"caption", DisplayName(column) + u":");
    label->SetString(u"width", Cw(labelWidth));
    int32_t type = VarTypeFromName(Attr(column, u"type").GetWChars());
    Ref<Node> field;
    if (type == VarTypeDateTime) {
      field = AppendChild(row.Get(), u"ui-DatePicker");
    } else if (type == VarTypeBool) {
      field = AppendChild(row.Get(), u"ui-CheckBox");
    } else {
      field = AppendChild(row.Get(), u"ui-EntryField");
      // Numbers and other types that are not text keep this size; only string columns are sized by
      // their length.
      TextFieldSize size{u"15cw", 1};
      if (type == VarTypeStringA || type == VarTypeStringW) size = TextFieldSizeOf(Attr(column, u"characters"), room);
      if (field) field->SetString(u"width", size.width);
      // A field of several lines also changes its row from middle to top alignment, so the label
      // stands beside the first line.
      if (field && size.lines > 1) {
        field->SetString(u"height", String().Format(u"%dch", size.lines));
        field->SetString(u"multiline", u"true");
        row->SetString(u"childAlign", u"top");
      }
    }
    // One check serves all three branches above. Rows already added stay in the form.
    if (!field) return;
    field->SetString(u"dataSource", sources[i]);
    if (first) field->SetString(u"isFirstField", u"true");
    first = false;
  }
}

}  // namespace

// Finish looks these names up among the studio's own forms. A kind other than the three listed
// gets the data entry template.
const char16_t* TemplateName(int kind) {
  switch (kind) {
    case KindBlank: return u"frmFormWizBlankTemplate";
    case KindSimple: return u"frmFormWizSimpleTemplate";
    case KindGrid: return u"frmFormWizGridTemplate";
    default: return u"frmFormWizDataTemplate";
  }
}

String DisplayName(Node* node) {
  String caption = Attr(node, u"caption");
  return caption.IsEmpty() ? Attr(node, u"name") : caption;
}

// FindColumn takes this text apart again, so the two must agree on the separator.
String QualifiedName(Node* table, Node* column) { return Attr(table, u"name") + u"." + Attr(column, u"name"); }

// Looks at direct children only. A null database gives null, so callers can pass on a missing one.
Node* FindTable(Node* database, const String& name) {
  for (Node* child = database ? database->FirstChild() : nullptr; child; child = child->NextSibling())
    if (IsType(child, u"db-Table") && Attr(child, u"name").EqualsNoCase(name)) return child;
  return nullptr;
}

// The table name ends at the first dot: "Orders.Ship.To" means the column "Ship.To" of "Orders".
// Text without a dot finds nothing.
Node* FindColumn(Node* database, const String& qualified) {
  int dot = -1;
  if (!qualified.FindChar(u'.', 0, &dot)) return nullptr;
  Node* table = FindTable(database, qualified.Left(dot));
  String name = qualified.Mid(dot + 1);
  for (Node* child = table ? table->FirstChild() : nullptr; child; child = child->NextSibling())
    if (IsType(child, u"db-Column") && Attr(child, u"name").EqualsNoCase(name)) return child;
  return nullptr;
}

// Every row starts ticked. Auto-increment columns are not offered, yet one that is a primary key
// still reaches the SELECT list through DataSourceStatement.
std::vector<FieldRow> FieldRowsOf(Node* table) {
  std::vector<FieldRow> rows;
  for (Node* child = table ? table->FirstChild() : nullptr; child; child = child->NextSibling())
    if (IsType(child, u"db-Column") && !child->GetBool(u"isAutoIncrement", false))
      rows.push_back(FieldRow{true, DisplayName(child), QualifiedName(table, child)});
  return rows;
}

// Key columns come first in table order, then the ticked ones of this table; ticks of other tables
// are ignored. With the key ID and the ticks "Orders.id" and "Orders.Total" the names are ID and
// Total, which gives "SELECT ID, Total FROM Orders" if all are plain words.
String DataSourceStatement(Node* table, const std::vector<String>& tickedQualified,
                           const std::function<String(const String&)>& quote) {
  std::vector<String> names;
  // Names differing only in case count as one, so a ticked key column is not selected twice.
  auto add = [&names](const String& name) {
    for (const String& have : names)
      if (have.EqualsNoCase(name)) return;
    names.push_back(name);
  };
  for (Node* child = table ? table->FirstChild() : nullptr; child; child = child->NextSibling())
    if (IsType(child, u"db-Column") && child->GetBool(u"isPrimaryKey", false)) add(Attr(child, u"name"));
  for (const String& qualified : tickedQualified) {
    int dot = -1;
    if (qualified.FindChar(u'.', 0, &dot) && qualified.Left(dot).EqualsNoCase(Attr(table, u"name"))) add(qualified.Mid(dot + 1));
  }
  // Plain words skip the callback. The wizard's callback connects to the database, so a connection
  // is needed only for names that must be quoted.
  auto sqlName = [&quote](const String& name) { return IsPlainWord(name) ? name : quote(name); };
  String list;
  for (const String& name : names) {
    String written = sqlName(name);
    // An empty name is the callback's sign of failure. The whole statement is given up instead of
    // silently losing a column.
    if (written.IsEmpty()) return String();
    if (!list.IsEmpty()) list += u", ";
    list += written;
  }
  // Nothing to select (no key, nothing ticked) still selects the rows.
  if (list.IsEmpty()) list = u"*";
  String from = sqlName(Attr(table, u"name"));
  if (from.IsEmpty()) return String();
  return u"SELECT " + list + u" FROM " + from;
}

// The width is half the character count, but at least 15 where the room allows. With a room of 40,
// "20" gives 15cw, "80" gives 40cw, and "2000" exceeds the room and gives 100% with 4 lines.
TextFieldSize TextFieldSizeOf(const String& characters, int32_t room) {
  if (IsBlank(characters)) return {u"15cw", 1};
  int64_t n = CharactersOf(characters);
  int64_t w = n / 2;
  // One line is added per 500 characters, with a minimum of one: "100" in a room of 40 takes the
  // full width but stays on a single line.
  if (w > room) return {u"100%", int32_t(std::max<int64_t>(1, n / 500))};
  return {Cw(std::max<int64_t>(w, std::min<int64_t>(room, 15))), 1};
}

// Four units per character, up to 150: "20" gives 80, while "38" would come to 152 and gives 150.
// Blank text gives 60.
int32_t GridColumnWidth(const String& characters) {
  if (IsBlank(characters)) return 60;
  int64_t width = 4 * CharactersOf(characters);
  return width < 150 ? int32_t(width) : 150;
}

// A null result means there was no template. The statement and the ticks matter only for the grid
// and data kinds.
Ref<Node> GenerateForm(Node* templateForm, int kind, Node* database, const String& tableName,
                       const std::vector<String>& tickedQualified, const String& statement, const String& formName) {
  if (!templateForm) return nullptr;
  // The deep copy leaves the caller's template unchanged.
  Ref<Node> form = templateForm->Duplicate(true);
  Node* table = FindTable(database, tableName);
  if (kind == KindBlank || kind == KindSimple) {
    form->SetString(u"caption", u"Form");
  } else if (kind == KindGrid) {
    form->SetString(u"caption", table ? DisplayName(table) : tableName);
    // For this kind the statement belongs to the grid; for data entry it goes on the form itself,
    // where the fields bind to it.
    if (Node* grid = FindNamed(form.Get(), u"ui-Grid", u"grdData")) grid->SetString(u"dataSource", statement);
    AddGridColumns(form.Get(), database, tickedQualified);
  } else {
    form->SetString(u"dataSource", statement);
    form->SetString(u"caption", table ? DisplayName(table) : tableName);
    AddEntryFields(form.Get(), database, tickedQualified);
  }
  // Replaces the template's own name, which came along with the copy.
  form->SetString(u"Name", formName);
  return form;
}

// Targets other than WIN32 get a form that fills the workspace. A null form is accepted.
void FitToTarget(Node* form, const String& target) {
  if (form && !target.EqualsNoCase(u"WIN32")) form->SetString(u"size", u"fullworkspace");
}

}  // namespace formwizard

// --- The wizard form -------------------------------------------------------------

namespace {

using namespace formwizard;

// OnOpen shows these texts as tooltips on the two choices it disables when there is no table.
const char16_t kNoTableData[] =
    u"You must have a default database containing at least one table in your application to create a data entry "
    u"form.";
const char16_t kNoTableGrid[] =
    u"You must have a default database containing at least one table in your application to create a data grid "
    u"form.";

// A new XML tree copied whole from a repository node of any store (the
// studio's own forms live in its built-in image, which makes no copies):
// type, attributes, text and children, recursively.
Ref<Node> CopyTree(NodeId* source) {
  Ref<Node> copy = Node::Create(source->GetType());
  if (Ref<AttributeSet> attributes = source->GetAttributes())
    for (int32_t i = 0; i < attributes->GetCount(); ++i)
      if (Attribute* attribute = attributes->GetAt(i)) copy->SetString(attribute->GetName(), attribute->GetValueString());
  // Text is stored as CDATA, and a node without text gets neither a text nor the flag.
  String text = source->GetText();
  if (!text.IsEmpty()) {
    copy->SetText(text);
    copy->SetCDATA(true);
  }
  for (Ref<NodeId> child = source->GetFirstChild(); child; child = child->GetNextSibling()) {
    Ref<Node> part = CopyTree(child.Get());
    if (!copy->InsertChild(part.Get(), nullptr, false)) return nullptr;
  }
  return copy;
}

// Listens to the dialog's events and keeps its state in the controls: the table, the ticks and the
// kind are read from them when needed.
class FormWizard : public Object, public EventListener {
  DT_OBJECT(FormWizard, Object)

public:
  FormWizard(AppNode* app, Node* node) : m_app(app), m_node(node) {}
  ~FormWizard() override { DetachAll(); }

  void OnEvent(EventRecord& record) override;

  // Must be set before the Open event is handled, since UpdateButtons uses it unchecked.
  Ref<Form> m_form;
  // Starts as the caller's node and is replaced only when Finish has generated a form;
  // RunNewFormWizard reads it after the dialog.
  Ref<Node> m_node;

private:
  Element* F() { return m_form.Get(); }
  // A copy of the default database's node tree; null when there is none.
  Ref<Node> Database();
  DatabaseNode* DatabaseHandler();
  void OnOpen();
  void UpdateButtons();
  void FillFieldGrid();
  Grid* FieldGrid();
  bool IsDataKind() { return fields::IsOn(F(), u"rbData") || fields::IsOn(F(), u"rbGrid"); }
  void Finish();
  // The name as the default database's dialect quotes it; empty, with the
  // error in the status, when it cannot.
  String Quote(const String& name);

  Ref<AppNode> m_app;
};

// The kind is checked before the cast; a missing application or default database gives null.
DatabaseNode* FormWizard::DatabaseHandler() {
  NodeHandler* handler = m_app ? m_app->GetDefaultDatabaseNode() : nullptr;
  return handler && handler->IsKindOf(u"DatabaseNode") ? static_cast<DatabaseNode*>(handler) : nullptr;
}

// Node pointers found in the result point into this copy, so callers must hold the reference while
// they use them.
Ref<Node> FormWizard::Database() {
  NodeHandler* handler = DatabaseHandler();
  return handler && handler->GetNode() ? CopyTree(handler->GetNode()) : nullptr;
}

Grid* FormWizard::FieldGrid() {
  Ref<Element> e = m_form ? m_form->FindElement(u"grdField") : nullptr;
  return e && e->IsKindOf(u"Grid") ? static_cast<Grid*>(e.Get()) : nullptr;
}

void FormWizard::OnOpen() {
  Ref<Node> database = Database();
  // The table preferred: the one selected in the tree, when it belongs to
  // the default database.
  String preferred;
  NodeHandler* selected = studio::SelectedNodeHandler();
  DatabaseNode* defaultDb = DatabaseHandler();
  // Both handlers must be the same object, so a table selected under another database is not
  // preferred.
  if (selected && selected->IsKindOf(u"TableNode") && defaultDb && selected->GetParent() &&
      selected->GetParent()->FindUp(u"DatabaseNode") == defaultDb)
    preferred = selected->GetAttr(u"name");
  // The suggested name is "frmOrders" for a selected table "Orders", and just "frm" without one.
  fields::SetCaption(F(), u"efName", u"frm" + preferred);
  fields::SetOn(F(), u"rbSimple", true);
  std::vector<String> tables;
  for (Node* child = database ? database->FirstChild() : nullptr; child; child = child->NextSibling())
    if (IsType(child, u"db-Table")) tables.push_back(child->GetString(u"name", String()));
  if (!tables.empty()) {
    String chosen;
    // Takes the database's own spelling of the table name, and leaves the choice empty when
    // nothing was preferred.
    for (const String& table : tables)
      if (chosen.IsEmpty() && !preferred.IsEmpty() && table.EqualsNoCase(preferred)) chosen = table;
    fields::FillChoices(F(), u"cbTable", tables, chosen);
    if (!chosen.IsEmpty()) fields::SetOn(F(), u"rbData", true);
    Var empty;
    empty.SetStringW(String());
    fields::SetProperty(F(), u"rbData", u"tooltipText", empty);
    fields::SetProperty(F(), u"rbGrid", u"tooltipText", empty);
    // Must follow FillChoices, because the rows are read for the table shown in "cbTable".
    FillFieldGrid();
  } else {
    Var tip;
    fields::Enable(F(), u"rbData", false);
    tip.SetStringW(kNoTableData);
    fields::SetProperty(F(), u"rbData", u"tooltipText", tip);
    fields::Enable(F(), u"rbGrid", false);
    tip.SetStringW(kNoTableGrid);
    fields::SetProperty(F(), u"rbGrid", u"tooltipText", tip);
  }
  UpdateButtons();
}

// Run after each change of kind, page or table. Blank and simple forms can finish at once; the
// table-bound kinds need a chosen table first.
void FormWizard::UpdateButtons() {
  bool dataKind = IsDataKind();
  bool onDataPage = m_form->GetPageFilter().EqualsNoCase(u"pageData");
  fields::Enable(F(), u"pbNext", dataKind && !onDataPage);
  fields::Enable(F(), u"pbBack", onDataPage);
  fields::Enable(F(), u"pbFinish", !(dataKind && fields::ValueText(F(), u"cbTable").IsEmpty()));
}

void FormWizard::FillFieldGrid() {
  Grid* grid = FieldGrid();
  if (!grid) return;
  Ref<Node> database = Database();
  grid->Clear(true);
  // Rows count from 1 here and in Finish. Column 1 holds the tick, 2 the caption and 3 the
  // qualified name that Finish reads back, so both must change together.
  int32_t row = 1;
  for (const FieldRow& field : FieldRowsOf(FindTable(database.Get(), fields::ValueText(F(), u"cbTable")))) {
    grid->SetCellText(field.ticked ? u"true" : u"false", row, 1);
    grid->SetCellTick(row, 1, true);
    grid->SetCellText(field.caption, row, 2);
    grid->SetCellText(field.qualified, row, 3);
    ++row;
  }
}

String FormWizard::Quote(const String& name) {
  DatabaseNode* database = DatabaseHandler();
  if (database) database->EnsureConnected();
  Connection* connection = database ? database->GetConnection() : nullptr;
  // Cleared after connecting, so the test below sees only what QuoteName reports. Its own error is
  // kept; otherwise a general one is set, and an empty result always comes with an error to show.
  Status::ClearError();
  String quoted = connection ? connection->QuoteName(name) : String();
  if (quoted.IsEmpty() && Status::IsOK())
    Status::SetError(u"DT_ERR_INVALID_ARG", String().Format(u"The name '%s' cannot be quoted.", name.GetWChars()));
  return quoted;
}

void FormWizard::Finish() {
  // The data kind is the fallback when none of the other three buttons is on.
  int kind = fields::IsOn(F(), u"rbBlank")    ? KindBlank
             : fields::IsOn(F(), u"rbSimple") ? KindSimple
             : fields::IsOn(F(), u"rbGrid")   ? KindGrid
                                              : KindData;
  Ref<Node> database = Database();
  String tableName = fields::ValueText(F(), u"cbTable");
  std::vector<String> ticked;
  String statement;
  if (kind == KindData || kind == KindGrid) {
    if (Grid* grid = FieldGrid())
      for (int32_t row = 1; row < grid->GetRowCount(); ++row)
        if (TickReadsOn(grid->GetCellValue(row, 1))) ticked.push_back(grid->GetCellValue(row, 3).GetStringW());
    statement = DataSourceStatement(FindTable(database.Get(), tableName), ticked,
                                    [this](const String& name) { return Quote(name); });
    if (statement.IsEmpty()) {
      // A name the database cannot quote: the wizard stays open.
      studio::ShowStatusError();
      return;
    }
  }
  Ref<NodeId> source = studio::FindStudioNode(TemplateName(kind), u"ui-Form");
  Ref<Node> templateForm = source ? CopyTree(source.Get()) : nullptr;
  Ref<Node> form = GenerateForm(templateForm.Get(), kind, database.Get(), tableName, ticked, statement,
                                fields::Caption(F(), u"efName"));
  // Without a template there is no form, and the caller's node stays in place.
  if (form) m_node = form;
  m_form->Close();
}

void FormWizard::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  String source = record.GetArgs().GetElementString(u"Source", u"");
  if (name.EqualsNoCase(u"Open") && source.EqualsNoCase(u"frmFormWiz")) {
    OnOpen();
  } else if (name.EqualsNoCase(u"SelectionChange") && source.EqualsNoCase(u"cbTable")) {
    // Choosing another table rebuilds the rows, so earlier ticks are lost and every field is on
    // again.
    FillFieldGrid();
    UpdateButtons();
  } else if (name.EqualsNoCase(u"Clicked")) {
    if (source.EqualsNoCase(u"pbNext")) m_form->SetPageFilter(u"pageData");
    else if (source.EqualsNoCase(u"pbBack")) m_form->SetPageFilter(u"pageStart");
    else if (source.EqualsNoCase(u"pbFinish")) Finish();
    UpdateButtons();
  }
}

}  // namespace

// False comes back only when the dialog run reports false, and the node is then untouched. Without
// a selected application the result is true and the node stays as it was given.
bool RunNewFormWizard(Ref<Node>& node) {
  AppNode* app = studio::SelectionApp();
  if (!app) return true;
  Ref<FormWizard> wizard(DT_NEW FormWizard(app, node.Get()));
  if (!fields::RunStudioDialog(u"frmFormWiz", wizard.Get(), wizard->m_form)) return false;
  node = wizard->m_node;
  FitToTarget(node.Get(), app->GetAttr(u"Target"));
  return true;
}

MRV_NEW_OBJECT_WIZARD(u"ui-Form", &RunNewFormWizard);
