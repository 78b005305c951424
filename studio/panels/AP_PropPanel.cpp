// The Properties panel's sheet: collecting the rows, writing values back and
// following document changes (the column layout is in the header).
//
// Collecting: for each selected node, every declared property that is
// neither Hidden nor RuntimeOnly, then every attribute the node's type does
// not declare (under "Custom"; a node whose type has no type information
// shows all its attributes there). Entries are merged by category and name,
// ignoring case; nodes that disagree about a value leave the cell empty.
#include "studio/panels/AP_PropPanel.h"

#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_Panels.h"

#include "core/DT_Fatal.h"
#include "core/DT_OptionWords.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include <algorithm>
#include <map>

namespace {

// Compared ignoring case wherever a category is tested. It is both the label of the last category
// and the prefix of its rows' qualified names, so an attribute "note" gets the hidden text
// "Custom.note".
constexpr const char16_t* kCustom = u"Custom";

// Columns of the sheet.
constexpr int32_t kColName = 0, kColValue = 1, kColQualified = 2, kColOwner = 3, kColKind = 4;

// Makes "Width" and "width" one key in the maps below. The spelling met first stays as the key,
// and the sheet comes out in the maps' order, ascending without regard to case.
struct NoCaseLess {
  bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
};

// Holds the reference that keeps the main form's panel alive between the form's opening and the
// studio's end. The static is made on first use and starts as null.
Ref<PropPanel>& Panel() {
  static Ref<PropPanel> panel;
  return panel;
}

// The reverse of SplitQualifiedName: "Layout" and "Width" give "Layout.Width", an empty category
// and "Width" give "Width". FindRow, SetValue and the hidden column 2 all depend on both functions
// agreeing on this form.
String QualifiedName(const String& category, const String& name) {
  return category.IsEmpty() ? name : category + u"." + name;
}

void SetText(Element* element, const char16_t* property, const String& text) {
  Var value;
  value.SetStringW(text);
  element->SetProperty(property, value);
}

// The node's interface, or null when its type has no type information.
Ref<InterfaceTI> TypeOf(NodeId* node) { return FindInterfaceTI(node, node->GetType()); }

}  // namespace

// Rebuild fills this with positional initializers, so the order of the fields matters: three of
// them are strings, and swapping two would still compile.
struct PropPanel::PropertyRow {
  String value;
  String name;
  String category;
  Ref<PropertyTI> property;
};

namespace {

using PropertyMap = std::map<String, PropPanel::PropertyRow, NoCaseLess>;
using CategoryMap = std::map<String, PropertyMap, NoCaseLess>;

}  // namespace

PropPanel* GetPropPanel() { return Panel().Get(); }
// Replaces the held reference. Passing null lets the panel go, and its destructor runs if nobody
// else holds it.
void SetPropPanel(PropPanel* panel) { Panel() = panel; }

// Cuts at the first dot only, so later dots stay in the name: "Custom.a.b" gives "Custom" and
// "a.b".
void SplitQualifiedName(const String& qualified, String& category, String& name) {
  int dot = -1;
  if (qualified.FindChar(u'.', 0, &dot)) {
    category = qualified.Left(dot);
    name = qualified.Mid(dot + 1);
  } else {
    category = String();
    name = qualified;
  }
}

// A real boolean is taken as it is. Any other type is judged by its text, so "TRUE" and "-1" read
// as ticked while "false", "0" and an empty cell do not.
bool TickReadsOn(const Var& value) {
  if (value.GetType() == VarTypeBool)
    return value.GetBool();
  const String text = value.GetStringW();
  return text.EqualsNoCase(u"true") || text == u"1" || text == u"-1";
}

Ref<PropertyTI> FindPropertyTI(const String& typeName, const String& name, const String& category) {
  Ref<InterfaceTI> type = FindInterfaceTI(nullptr, typeName);
  if (!type)
    return nullptr;
  Ref<IdentifierTI> member = type->FindMember(name);
  Ref<PropertyTI> property;
  if (!member || !member.CastTo(property))
    return nullptr;
  // Finding a member by name is not enough: a property of the same name in another category must
  // not be taken for the one asked for. SetValue uses this to skip nodes whose type lacks the
  // exact property.
  if (!property->GetName().EqualsNoCase(name) || !property->GetCategory().EqualsNoCase(category))
    return nullptr;
  return property;
}

// The selection starts as an empty list, not null, and Rebuild only ever replaces it with a new
// list. The loops over m_selection therefore need no null check.
PropPanel::PropPanel() : m_selection(DT_NEW List<String>()) {}

// The grid is shared by reference and may outlive the panel, so the panel must take itself off the
// grid's listeners here.
PropPanel::~PropPanel() {
  if (m_grid)
    m_grid->RemoveListener(this, u"");
}

void PropPanel::CommitTyping() {
  if (!m_grid || !m_grid->IsEditing())
    return;
  // Row and typed text are read while the entry field is still open, because both belong to the
  // edit that is ended next.
  const int32_t row = m_grid->GetSelectedRow();
  const String typed = m_grid->GetEntryField()->GetText();
  // The grid reports an ended edit through the event queue, which runs after
  // the write that asked for it: the document takes the text now.
  m_grid->SetEditing(false, false);
  // Row 0 holds the labels and is never committed. Text equal to the cell's is dropped too, so
  // saving without a real change adds no undo step.
  if (row > 0 && typed != CellText(row, kColValue))
    CommitRow(row, typed);
}

NodeHandler* PropPanel::HandlerOf(const String& guidText) const {
  return m_studio && !guidText.IsEmpty() ? studio::FindNodeHandler(guidText, m_studio) : nullptr;
}

// Leaves the sheet hidden and empty: the caller shows it and calls Rebuild. A controller given
// through SetStudio beforehand is kept. The two toolbar buttons may be absent, the grid may not.
void PropPanel::Init(Element* container, const String& name) {
  DT_ASSERT_MSG(container, "The property panel needs its group");
  if (!m_studio)
    m_studio = studio::Controller();
  m_container = container;
  Ref<Element> grid = container->FindElement(u"grdProperties");
  DT_ASSERT_MSG(grid && grid->IsKindOf(u"Grid"), "The property panel's group lacks the grid grdProperties");
  m_grid = static_cast<Grid*>(grid.Get());
  SetText(m_grid.Get(), u"name", name);
  SetText(m_grid.Get(), u"width", u"100%");
  SetText(m_grid.Get(), u"height", u"100%");
  SetText(m_grid.Get(), u"options", u"PropertySheet");
  SetVisible(false);
  // Category rows and their properties start at the same left edge.
  m_grid->SetTreeIndentBase(1);
  m_grid->AddListener(this, u"", false);
  for (const char16_t* button : {u"pbNewProperty", u"pbDelProperty"})
    if (Ref<Element> element = container->FindElement(button))
      element->AddListener(this, u"", false);
  // The controller announces mode changes; the listener part detaches
  // itself when the panel goes.
  if (m_studio)
    studio::Events(m_studio)->AddListener(this, u"", false);
}

void PropPanel::SetVisible(bool visible) {
  Var value;
  value.SetBool(visible);
  if (m_grid)
    m_grid->SetProperty(u"Visible", value);
}

String PropPanel::CellText(int32_t row, int32_t col) { return m_grid ? m_grid->GetCellText(row, col) : String(); }

int32_t PropPanel::FindRow(const String& qualified) {
  // Mask member rows carry the same qualified name as their owner. The owner is added before its
  // members, so the first match from the top is the row that holds the whole value.
  for (int32_t row = 1; m_grid && row < m_grid->GetRowCount(); ++row)
    if (CellText(row, kColQualified).EqualsNoCase(qualified))
      return row;
  return -1;
}

void PropPanel::Rebuild(List<String>* selection, bool keepCurrentRow) {
  DT_ASSERT_MSG(m_grid && m_container, "The property panel was not set up");
  // The list is copied before m_selection is replaced. SetValue passes m_selection itself, and the
  // tree handler's list lives only as long as its call.
  Ref<List<String>> fresh(DT_NEW List<String>());
  for (List<String>::Node* n = selection ? selection->GetHead() : nullptr; n; n = n->next)
    fresh->AddTail(n->value);
  m_selection = fresh;
  // Must be read before the grid is cleared. The row is remembered by index, not by property.
  int32_t current = keepCurrentRow ? m_grid->GetSelectedRow() : -1;

  m_grid->Clear(true);
  m_grid->GrowCols(kColKind);
  for (int32_t col : {kColQualified, kColOwner, kColKind})
    m_grid->SetColVisible(col, false);

  // Merges one node's value into the collected row. Values "10" and "10" stay "10"; a following
  // "12" makes it empty. A further "10" differs from the empty text and leaves it empty, so a
  // disagreement is never undone. A property that only some nodes have is still listed.
  auto merge = [](PropertyMap& properties, PropertyRow&& entry) {
    auto found = properties.find(entry.name);
    if (found == properties.end())
      properties.emplace(entry.name, std::move(entry));
    else if (!found->second.value.EqualsNoCase(entry.value))
      found->second.value = String();
  };
  // The listed properties of each type, read from the type information once
  // per rebuild however many nodes of the type are selected.
  struct Listed {
    Ref<PropertyTI> property;
    String name, category;
  };
  std::vector<std::pair<InterfaceTI*, std::vector<Listed>>> listedByType;
  // The returned reference is good only until the next call, since adding another type may move
  // the vector's elements. The loop over one node's properties finishes with it before the next
  // node is looked at.
  auto listed = [&](InterfaceTI* type) -> const std::vector<Listed>& {
    for (const auto& entry : listedByType)
      if (entry.first == type)
        return entry.second;
    std::vector<Listed> list;
    for (int32_t i = 0, count = type->GetMemberCount(); i < count; ++i) {
      Ref<IdentifierTI> member = type->GetMember(i);
      Ref<PropertyTI> property;
      if (!member || !member.CastTo(property) || property->IsPropertyHidden() || property->IsRuntimeOnly())
        continue;
      list.push_back(Listed{property, property->GetName(), property->GetCategory()});
    }
    listedByType.emplace_back(type, std::move(list));
    return listedByType.back().second;
  };
  CategoryMap categories;
  for (List<String>::Node* n = m_selection->GetHead(); n; n = n->next) {
    // An identity without a handler or node adds no rows but stays in the selection.
    NodeHandler* handler = HandlerOf(n->value);
    if (!handler || !handler->GetNode())
      continue;
    NodeId* node = handler->GetNode();
    Ref<InterfaceTI> type = TypeOf(node);
    if (type)
      for (const Listed& p : listed(type.Get()))
        merge(categories[p.category], PropertyRow{node->GetAttribute(p.name, String()), p.name, p.category, p.property});
    Ref<AttributeSet> attributes = node->GetAttributes();
    for (int32_t i = 0, count = attributes ? attributes->GetCount() : 0; i < count; ++i) {
      Attribute* attribute = attributes->GetAt(i);
      // The identity is no property: changing it would cut the node from
      // every reference to it.
      if (!attribute || attribute->GetName().EqualsNoCase(u"GUID") || (type && type->FindMember(attribute->GetName())))
        continue;
      merge(categories[kCustom], PropertyRow{attribute->GetValueString(), attribute->GetName(), kCustom, nullptr});
    }
  }

  // The pointers lead into the maps of this rebuild. They hold because nothing is added to the
  // maps after collecting, and AddCategory is done with them before the maps go.
  auto rowsOf = [](const PropertyMap& properties) {
    std::vector<const PropertyRow*> rows;
    for (const auto& [name, entry] : properties)
      rows.push_back(&entry);
    return rows;
  };
  // The empty category sorts before all others, which is what puts "General" on top. Only the
  // label is replaced: the rows keep their empty category, so their qualified name is the bare
  // property name.
  for (const auto& [key, properties] : categories)
    if (!key.EqualsNoCase(kCustom))
      AddCategory(key.IsEmpty() ? String(u"General") : key, rowsOf(properties));
  auto custom = categories.find(kCustom);
  m_firstCustomRow = -1;
  if (custom != categories.end()) {
    // The row count is the index the next row will get, so this is the "Custom" label row itself
    // and its attributes start one below. It has to be taken before the rows are added.
    m_firstCustomRow = m_grid->GetRowCount();
    AddCategory(kCustom, rowsOf(custom->second));
  }
  m_grid->FitColumn(kColName, Unit::FromPixels(0));
  // The remembered index is used only if the new sheet still has that row; row 0 and "none" are
  // left out.
  if (keepCurrentRow && current > 0 && current < m_grid->GetRowCount())
    m_grid->SetSelectedRow(current);

  if (m_selection->GetCount() == 1) {
    if (NodeHandler* handler = HandlerOf(m_selection->GetHead()->value))
      SetText(m_container.Get(), u"caption", handler->GetAttr(u"Name") + u" Properties");
  } else {
    SetText(m_container.Get(), u"caption", m_selection->IsEmpty() ? u"Properties" : u"(Multiple) Properties");
  }
  UpdateDeleteButton();
}

void PropPanel::AddCategory(const String& label, const std::vector<const PropertyRow*>& rows) {
  // New rows are always appended: the current row count is the new index, and writing the first
  // cell makes the row. AddPropertyRow counts on this when it asks for the count again.
  int32_t row = m_grid->GetRowCount();
  m_grid->SetCellText(label, row, kColName);
  Ref<HAL> hal = m_grid->GetHAL();
  if (hal)
    m_grid->SetRowBackColor(row, hal->GetSchemeColor(FindColorName(u"GridCellGrid")));
  m_grid->SetRowTextColor(row, ParseColor(u"#323232"));
  // A label row has no qualified name in column 2, so there is no property its value cell could be
  // committed to.
  m_grid->SetCellReadOnly(row, kColValue, true);
  for (const PropertyRow* entry : rows)
    AddPropertyRow(*entry, row);
  m_grid->SetRowExpanded(row, true, false);
}

// Fills the common cells first, then picks the editor by the property's type. The order of the
// tests decides: string, mask, other known type, boolean, then the linked kinds. A row that
// matches none keeps an empty kind and is edited as plain text in its cell.
void PropPanel::AddPropertyRow(const PropertyRow& entry, int32_t parent) {
  const ColorRef white = ParseColor(u"#ffffff");
  int32_t row = m_grid->GetRowCount();
  const String qualified = QualifiedName(entry.category, entry.name);
  m_grid->SetCellText(entry.name, row, kColName);
  m_grid->SetRowBackColor(row, white);
  m_grid->SetRowParent(row, parent);
  m_grid->SetCellText(qualified, row, kColQualified);
  m_grid->SetCellText(entry.value, row, kColValue);
  PropertyTI* property = entry.property.Get();
  // A custom attribute has no type information, hence no description and no special editor.
  if (!property)
    return;
  m_grid->SetRowTag(row, property->GetDescription());

  auto kind = [&](const char16_t* name, bool link) {
    m_grid->SetCellText(name, row, kColKind);
    if (link)
      m_grid->SetCellLink(row, kColValue, true);
  };
  if (property->IsStringType()) {
    kind(u"string", true);
    return;
  }
  // A type the type information knows, except fonts, which have their own
  // editor although a type of that name exists.
  Ref<IdentifierTI> named;
  if (!property->IsFontType() && !property->GetType().IsEmpty())
    named = FindTypeInfo(nullptr, property->GetType(), IdentifierUnknown, true);
  Ref<EnumTI> enumeration;
  // Tested before the general case for known types, because a mask is such a type too and would
  // otherwise get the single-choice drop-down. Its own cell is read-only; the value is changed
  // through the tick rows below it.
  if (named && named.CastTo(enumeration) && enumeration->IsMask()) {
    kind(u"mask", false);
    m_grid->SetCellReadOnly(row, kColValue, true);
    struct Member {
      String value;
      bool ticked;
      String description;
    };
    const std::vector<String> parts = SplitOptionWords(entry.value);
    std::vector<Member> members;
    for (int32_t i = 0; i < enumeration->GetConstantCount(); ++i) {
      Ref<ConstantTI> constant = enumeration->GetConstant(i);
      if (!constant)
        continue;
      String value = constant->GetValue().GetStringW();
      bool ticked = std::any_of(parts.begin(), parts.end(), [&](const String& p) { return p.EqualsNoCase(value); });
      members.push_back(Member{value, ticked, constant->GetDescription()});
    }
    // Sorting comes after ticking. With the words Top and Left in the value and the constants Top,
    // Left and Bottom, the rows read Bottom false, Left true, Top true. Constants equal ignoring
    // case keep their declared order.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.value.CompareNoCase(b.value) < 0; });
    // A filled column 3 is what tells a member row from its owner, as both have the kind "mask"
    // and the same qualified name. CommitRow depends on it.
    String owner;
    owner.Format(u"%d", row);
    for (const Member& member : members) {
      int32_t r = m_grid->GetRowCount();
      m_grid->SetCellText(member.value, r, kColName);
      m_grid->SetCellTick(r, kColValue, true);
      m_grid->SetCellText(u"mask", r, kColKind);
      m_grid->SetCellText(member.ticked ? u"true" : u"false", r, kColValue);
      m_grid->SetRowBackColor(r, white);
      m_grid->SetRowTag(r, member.description);
      m_grid->SetCellText(qualified, r, kColQualified);
      m_grid->SetCellText(owner, r, kColOwner);
      m_grid->SetRowParent(r, row);
    }
    m_grid->SetRowExpanded(row, false, false);
    return;
  }
  // Covers enumerations that are not masks and every other type found by name. The cell is
  // read-only so that a value comes from the choices and not from typing.
  if (named) {
    kind(u"ref", false);
    m_grid->SetCellDropDown(row, kColValue, true);
    m_grid->SetCellReadOnly(row, kColValue, true);
    m_grid->SetRowLinkActive(row, true);
    return;
  }
  // The third state is needed because the value can be neither true nor false: it is empty when
  // the selected nodes disagree. No kind is set, as the tick is changed in the cell without an
  // editor.
  if (property->IsBoolType()) {
    m_grid->SetCellTick(row, kColValue, true);
    m_grid->SetCellTriState(row, kColValue, true);
    return;
  }
  const struct {
    bool (PropertyTI::*test)() const;
    const char16_t* kind;
  } linked[] = {
      {&PropertyTI::IsPathType, u"path"},         {&PropertyTI::IsFolderType, u"dir"},
      {&PropertyTI::IsFontType, u"font"},         {&PropertyTI::IsColorType, u"color"},
      {&PropertyTI::IsDataLinkType, u"datalink"}, {&PropertyTI::IsFormPageType, u"formpage"},
  };
  // The first test that answers true wins. Fonts reach this table only because the type lookup
  // above leaves them out. The kinds written here must match the names OpenEditor looks for.
  for (const auto& line : linked)
    if ((property->*line.test)()) {
      kind(line.kind, true);
      return;
    }
}

// Collects the changes of all nodes in one list, so one undo takes them back together. A custom
// attribute goes to every node, a declared property only to nodes whose type has it in that
// category.
void PropPanel::SetValue(const String& name, const String& category, const String& value, bool keepEmpty) {
  const bool custom = category.EqualsNoCase(kCustom);
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  for (List<String>::Node* n = m_selection->GetHead(); n; n = n->next) {
    NodeHandler* handler = HandlerOf(n->value);
    if (!handler || !handler->GetNode())
      continue;
    if (!custom && !FindPropertyTI(handler->GetNode()->GetType(), name, category))
      continue;
    PropertyValue change;
    change.target = handler->GetNode();
    change.name = name;
    change.value = value;
    change.keepEmpty = keepEmpty;
    changes->AddTail(change);
    // Given the same list, so whatever it appends belongs to the same undo step as the value
    // itself.
    AppendMainFormMove(*changes, handler->GetNode(), name, value);
  }
  // The cell gets the text before the action runs. If the action reports back through
  // OnAttributeChanged, that finds the same text and leaves the cell alone.
  int32_t row = FindRow(QualifiedName(category, name));
  if (row > 0)
    m_grid->SetCellText(value, row, kColValue);
  PerformAction(DT_NEW Action_ChangeValues(changes));
  Var args;
  args[u"Name"].SetStringW(name);
  args[u"Category"].SetStringW(category);
  args[u"Value"].SetStringW(value);
  m_events.FireEvent(u"ValueChanged", args, 0, false);
  // A custom attribute without a row yet needs one, and one emptied without keepEmpty must not
  // leave its old row behind. Declared properties keep their row whatever the value, so they need
  // no rebuild.
  if (custom && (row < 0 || (value.IsEmpty() && !keepEmpty)))
    Rebuild(m_selection.Get(), true);
}

void PropPanel::CommitRow(int32_t row, const String& value) {
  String category, name;
  const String qualified = CellText(row, kColQualified);
  SplitQualifiedName(qualified, category, name);
  String text = value;
  // For a mask the value passed in is ignored and the text is built anew from the ticks of all its
  // member rows. With the members Bottom, Left and Top, ticks on Left and Top and an owner text of
  // Top and Preset, the result is Left, Top, then Preset.
  if (CellText(row, kColKind).EqualsNoCase(u"mask")) {
    text = String();
    std::vector<String> members;
    int32_t owner = -1;
    for (int32_t r = 1; r < m_grid->GetRowCount(); ++r) {
      if (CellText(r, kColOwner).IsEmpty() || !CellText(r, kColQualified).EqualsNoCase(qualified))
        continue;
      owner = m_grid->GetRowParent(r);
      // Recorded whether ticked or not. An unticked word must count as known, or the step below
      // would take it from the owner's old text and put it back.
      members.push_back(CellText(r, kColName));
      if (!TickReadsOn(m_grid->GetCellValue(r, kColValue)))
        continue;
      AppendOptionWord(text, CellText(r, kColName));
    }
    // Words of the text that no member row stands for (a preset naming
    // several options at once) are kept as written.
    if (owner > 0)
      for (const String& word : SplitOptionWords(CellText(owner, kColValue)))
        if (std::none_of(members.begin(), members.end(), [&](const String& m) { return m.EqualsNoCase(word); }))
          AppendOptionWord(text, word);
  }
  // Emptying the cell of a custom attribute keeps the attribute with an empty value, while a
  // declared property is passed on without keepEmpty.
  SetValue(name, category, text, category.EqualsNoCase(kCustom));
}

// Brings a change made elsewhere into the sheet without writing to the document. Nodes outside the
// selection and attributes the type does not declare are ignored.
void PropPanel::OnAttributeChanged(NodeId* node, const String& attribute) {
  if (!node || !m_grid)
    return;
  const String guid = GuidTextOf(node);
  bool selected = false;
  for (List<String>::Node* n = m_selection->GetHead(); n && !selected; n = n->next)
    selected = n->value.EqualsNoCase(guid);
  if (!selected)
    return;
  Ref<InterfaceTI> type = TypeOf(node);
  Ref<IdentifierTI> member = type ? type->FindMember(attribute) : nullptr;
  Ref<PropertyTI> property;
  if (!member || !member.CastTo(property))
    return;
  int32_t row = FindRow(QualifiedName(property->GetCategory(), property->GetName()));
  if (row < 0)
    return;
  String value = node->GetAttribute(attribute, String());
  // A value that differs only in case counts as unchanged, and the cell is not written.
  if (!value.EqualsNoCase(CellText(row, kColValue)))
    m_grid->SetCellText(value, row, kColValue);
}

// Answers from the first selected node whose type declares the property; nodes without a handler
// are passed over.
Ref<PropertyTI> PropPanel::GetRowProperty(int32_t row) {
  String category, name;
  SplitQualifiedName(CellText(row, kColQualified), category, name);
  for (List<String>::Node* n = m_selection->GetHead(); n; n = n->next) {
    NodeHandler* handler = HandlerOf(n->value);
    if (!handler || !handler->GetNode())
      continue;
    if (Ref<PropertyTI> property = FindPropertyTI(handler->GetNode()->GetType(), name, category))
      return property;
  }
  return nullptr;
}

// Maps the hidden kind of the row to its editor. Kinds not in the table, "mask" and the empty one,
// open nothing because they are edited in the grid itself.
void PropPanel::OpenEditor(int32_t row) {
  const String kind = CellText(row, kColKind);
  const struct {
    const char16_t* kind;
    void (PropPanel::*edit)(int32_t);
  } editors[] = {
      {u"path", &PropPanel::EditPath},
      {u"dir", &PropPanel::EditDirectory},
      {u"font", &PropPanel::EditFont},
      {u"color", &PropPanel::EditColor},
      {u"datalink", &PropPanel::EditDataLink},
      {u"formpage", &PropPanel::EditFormPage},
      {u"string", &PropPanel::EditText},
      {u"ref", &PropPanel::EditReference},
  };
  for (const auto& editor : editors)
    if (kind.EqualsNoCase(editor.kind)) {
      (this->*editor.edit)(row);
      return;
    }
}

// One entry point for the grid, the two toolbar buttons and the controller, told apart by the
// event's name alone.
void PropPanel::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  if (name.EqualsNoCase(u"CellChanged")) {
    // Changes in the name column and the hidden columns are no edits and must not reach the
    // document. For a mask member the row is the member's own, and CommitRow gathers its siblings.
    if (args.GetElementInt32(u"Col", -1) == kColValue) {
      int32_t row = args.GetElementInt32(u"Row", -1);
      CommitRow(row, CellText(row, kColValue));
    }
  } else if (name.EqualsNoCase(u"CellClicked")) {
    if (args.GetElementBool(u"InLink", false))
      OpenEditor(args.GetElementInt32(u"Row", -1));
  } else if (name.EqualsNoCase(u"RowExpanded") || name.EqualsNoCase(u"RowCollapsed")) {
    // Opening or closing a row changes which names are visible, so the name column is fitted
    // again.
    m_grid->FitColumn(kColName, Unit::FromPixels(0));
  } else if (name.EqualsNoCase(u"SelectionChanged")) {
    UpdateDeleteButton();
  } else if (name.EqualsNoCase(u"ModeChange")) {
    // While an application is debugged its document is not edited here.
    m_grid->SetEnabled(!IsInDebugMode());
  } else if (name.EqualsNoCase(u"Clicked")) {
    String source = args.GetElementStringW(u"Source", u"");
    if (source.EqualsNoCase(u"pbNewProperty"))
      OnNewPropertyClicked();
    else if (source.EqualsNoCase(u"pbDelProperty"))
      OnDeletePropertyClicked();
  }
}

// A form without the properties group is passed over, and so is every form once a panel exists.
void OnPropPanelFormOpened(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  if (!form || !form->IsKindOf(u"Element") || GetPropPanel())
    return;
  Ref<Element> group = static_cast<Element*>(form.Get())->FindElement(u"grpPanelProperties");
  if (!group)
    return;
  Ref<PropPanel> panel(DT_NEW PropPanel());
  panel->Init(group.Get(), u"Properties");
  panel->SetVisible(true);
  // The local reference ends with this function; from here on the stored one keeps the panel
  // alive.
  SetPropPanel(panel.Get());
  // A node the tree selected before the panel was there is shown at once.
  if (StudioApp* studio = studio::Controller())
    panel->Rebuild(studio::SelectedNodeIds(studio).Get(), false);
}

void OnPropPanelTerm(EventRecord&) { SetPropPanel(nullptr); }

// The tree's keys are the identity texts that HandlerOf looks up. An empty selection is passed on
// too and empties the sheet. The current row is not kept, since the rows now belong to other
// nodes.
void OnProjectSelectionChanged(EventRecord& event) {
  Ref<Object> source = event.GetArgs().GetElementObject(u"SourceElement");
  if (!source || !source->IsKindOf(u"TreeView"))
    return;
  Ref<List<String>> selection(DT_NEW List<String>());
  for (const String& key : static_cast<TreeView*>(source.Get())->GetSelectedKeys())
    selection->AddTail(key);
  if (PropPanel* panel = GetPropPanel())
    panel->Rebuild(selection.Get(), false);
  if (FiltersPanel* filters = GetFiltersPanel())
    filters->Refresh(selection.Get());
}
