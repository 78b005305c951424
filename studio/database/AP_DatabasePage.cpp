// The design page of a database node: a group per table in the page's
// content group, kept in step with the document through the node's change
// notifications. Elements made here carry no names of their own except the
// add-table link and the three buttons, which the node's event handling
// tells apart by name; the table an element stands for is kept in the node's
// element map.
#include "core/DT_List.h"
#include "core/DT_Util.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "studio/dialogs/AP_Menu_Toggles.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeEdit.h"
#include "core/DT_KeepAlive.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Unit.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include <set>

namespace {

// Accepts null, so the result of a lookup can be tested without a check before it.
bool IsType(NodeId* node, const char16_t* type) { return node && node->GetType().EqualsNoCase(type); }

// The kind test comes before the cast; null and elements of other kinds give null.
Grid* AsGrid(Element* e) { return e && e->IsKindOf(u"Grid") ? static_cast<Grid*>(e) : nullptr; }

// The node's nearest db-Table, itself included.
Ref<NodeId> TableAbove(NodeId* node) { return node ? node->FindRoot(u"db-Table") : nullptr; }

// A std::set compares its strings exactly, so names are stored and looked up in upper case to make
// the match ignore case.
String UpperNoCase(const String& text) {
  String upper = text;
  return upper.MakeUpper();
}

// The element must not be null. Callers pass an empty text to take back a width or background
// colour set earlier.
void SetText(Element* e, const char16_t* property, const String& value) {
  Var v;
  v.SetStringW(value);
  e->SetProperty(String(property), v);
}

}  // namespace

// Builds the page from the studio's own grpDBDesign and fills its grpDBContent. A missing piece
// ends the call before m_content is set, and the change notifications do nothing while m_content
// is null.
void DatabaseNode::OpenDesign(List<String>* selection, Element* container) {
  container->RemoveAllChildren(true);
  SetText(container, u"childMargin", u"5");
  Ref<NodeId> studioApp = Repository::FindByName(u"MorvaneStudio", u"app-Application");
  Ref<NodeId> design = studioApp ? studioApp->FindNamed(u"grpDBDesign") : nullptr;
  Ref<Object> made = design ? CreateInstanceFromNode(design.Get(), Var(), true) : nullptr;
  if (!made || !made->IsKindOf(u"Element")) return;
  Ref<Element> page(static_cast<Element*>(made.Get()));
  if (!container->ChildInsert(page.Get(), nullptr, true)) return;
  fields::SetCaption(page.Get(), u"txtDBTitle", GetAttr(u"Name"));
  Ref<Element> content = page->FindElement(u"grpDBContent");
  if (!content) return;
  // The toggle's changes rebuild the page while it is open.
  if (!m_listensToTypes) AddMenuToggleListener(u"DBShowColTypes", this);
  // CloseDesign leaves the toggle listener in place, so the flag outlives the page and opening it
  // again does not register twice. A toggle while the page is closed ends at once in
  // RebuildDesignContent.
  m_listensToTypes = true;
  BuildDesignContent(content.Get(), IsMenuToggleOn(u"DBShowColTypes"));
  // Added here and not in BuildDesignContent, because the content group stays through a rebuild
  // and would otherwise get the listener again each time. CloseDesign removes it.
  static_cast<EventSource*>(content.Get())->AddListener(this, u"", false);
  // Needs the table map that BuildDesignContent has just filled.
  ShowSelection(selection);
}

// The element map has plain pointers as keys, so it is emptied together with the page. Without
// m_content, later page events and document changes are ignored.
void DatabaseNode::CloseDesign() {
  if (m_content) static_cast<EventSource*>(m_content.Get())->RemoveListener(this, u"");
  m_tables.clear();
  m_tableOfElement.clear();
  m_content = nullptr;
}

// Used for the first caption and again after a rename, so both show the same text.
String DatabaseNode::GetTableCaption(NodeId* table) { return table->GetAttribute(u"Name", String()); }

// Adds to the content without emptying it; RebuildDesignContent removes the old children first.
// The maps are cleared at the start because they describe the elements of the previous build.
void DatabaseNode::BuildDesignContent(Element* content, bool showTypes) {
  m_tables.clear();
  m_tableOfElement.clear();
  m_content = content;
  m_showTypes = showTypes;
  StudioApp* studio = GetStudio();
  // Each pause needs its resume, so there is no return between the two. FillTableGroup makes a
  // pair of its own inside this one.
  if (studio) studio::PauseRefresh(studio);
  Ref<Element> link = CreateUiElement(content, u"ui-StaticText",
                                            {{u"name", u"txtDBAddTable"}, {u"caption", u"Add a table"},
                                             {u"link", u"true"}, {u"font", u";8pt"}});
  // A click arrives in OnPageEvent under the name txtDBAddTable, which leads to OnAddTableClicked.
  if (link) static_cast<EventSource*>(link.Get())->AddListener(this, u"", false);
  // The groups follow the order of the tables in the document; the null position appends each one,
  // and children of other types are passed over.
  for (Ref<NodeId> c = GetNode() ? GetNode()->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
    if (IsType(c.Get(), u"db-Table")) AddTableGroup(c.Get(), content, nullptr, showTypes);
  if (studio) studio::ResumeRefresh(studio);
}

// The entry is made before the group and stays when the group cannot be made or inserted. That is
// why the other methods test the entry's group and not just whether the table is in the map.
void DatabaseNode::AddTableGroup(NodeId* table, Element* content, Element* before, bool showTypes) {
  TableGroupEntry& entry = m_tables[table->GetGuid()];
  // Made without a parent, so that ChildInsert can put it in front of the group given as before.
  entry.group = CreateUiElement(nullptr, u"ui-Group",
                                {{u"edgeType", u"shadebox"}, {u"childMargin", u"3"}, {u"childPadding", u"2"},
                                 {u"caption", GetTableCaption(table)}});
  if (entry.group && !content->ChildInsert(entry.group.Get(), before, true)) entry.group = nullptr;
  if (!entry.group) return;
  // The key is a plain pointer. It holds good while the entry keeps its reference to the group,
  // and OnChildRemoved takes it out before the group goes.
  m_tableOfElement[entry.group.Get()] = table->GetGuid();
  static_cast<EventSource*>(entry.group.Get())->AddListener(this, u"", false);
  FillTableGroup(table, showTypes);
}

// Serves the first fill and every refill: the grid and the buttons are made once and kept, while
// the rows and the two row maps are built anew.
void DatabaseNode::FillTableGroup(NodeId* table, bool showTypes) {
  auto found = m_tables.find(table->GetGuid());
  // Returns before the pause below, so no pause is left without its resume.
  if (found == m_tables.end() || !found->second.group) return;
  TableGroupEntry& entry = found->second;
  StudioApp* studio = GetStudio();
  if (studio) studio::PauseRefresh(studio);
  std::vector<Ref<NodeId>> columns;
  for (Ref<NodeId> c = table->GetFirstChild(); c; c = c->GetNextSibling())
    if (IsType(c.Get(), u"db-Column")) columns.push_back(c);

  if (columns.empty()) {
    // The grid is hidden, not removed, so it can be used again with its listener when the table
    // gets a column.
    if (entry.grid) entry.grid->SetProperty(u"visible", Var::VarFromBool(false));
    // A fixed width for a group that shows no grid; it is cleared again once there are columns.
    entry.group->SetProperty(u"width", Var::VarFromInt32(100));
  } else {
    Grid* grid = AsGrid(entry.grid.Get());
    if (grid) {
      // An existing grid already has its listener, so it is emptied and not set up again.
      grid->Clear(true);
    } else {
      entry.grid = CreateUiElement(entry.group.Get(), u"ui-Grid",
                                         {{u"width", u"100%"}, {u"height", u"100%"}, {u"takesVArrows", u"1"},
                                          {u"takesHArrows", u"1"},
                                          {u"options", u"solidnoncell|hgridlines|vgridlines|rowselect|border|multiplesel"}});
      grid = AsGrid(entry.grid.Get());
      if (grid) static_cast<EventSource*>(grid)->AddListener(this, u"", false);
    }
    // Row numbers change with every fill, so both maps are emptied together with the grid; an old
    // entry would select the wrong column.
    entry.rowOfColumn.clear();
    entry.columnOfRow.clear();
    Ref<NodeId> studioApp = Repository::FindByName(u"MorvaneStudio", u"app-Application");
    Ref<Image> plain = CreateImageFromResource(studioApp.Get(), u"imgColumn", Unit(), Unit());
    Ref<Image> key = CreateImageFromResource(studioApp.Get(), u"imgColumnPK", Unit(), Unit());
    Ref<Image> indexed = CreateImageFromResource(studioApp.Get(), u"imgColumnIdx", Unit(), Unit());
    // Index columns lie below the indexes of the table and name their column. Gathering the names
    // of all indexes once leaves a single lookup for each row.
    std::set<String> indexColumns;
    Ref<NodeIdIterator> all = table->GetChildren(u"db-IndexColumn", -1);
    for (Ref<NodeId> ic = all ? all->GetCurrent() : nullptr; ic; all->MoveNext(), ic = all->GetCurrent())
      indexColumns.insert(UpperNoCase(ic->GetAttribute(u"Name", String())));
    // Counts on through both passes, so the rows are numbered from 1 without a gap.
    int32_t row = 1;
    // The first pass takes the key columns, the second the others, each in document order. The
    // columns Name, ID (key) and City become row 1 ID, row 2 Name and row 3 City. Without a grid
    // neither pass runs.
    for (int pass = 0; pass < 2 && grid; ++pass) {
      for (const Ref<NodeId>& c : columns) {
        // A column without the attribute counts as no key.
        bool isKey = ParseBool(c->GetAttribute(u"isPrimaryKey", u"0").GetWChars());
        if (isKey != (pass == 0)) continue;
        String name = c->GetAttribute(u"Name", String());
        entry.rowOfColumn[c->GetGuid()] = row;
        entry.columnOfRow[row] = c->GetGuid();
        // The key image goes before the index image, so a key column that is also in an index
        // shows as a key.
        Image* image = isKey ? key.Get()
                       : (!name.IsEmpty() && indexColumns.count(UpperNoCase(name))) ? indexed.Get()
                                                                                     : plain.Get();
        grid->SetCellImage(image, row, 1);
        grid->SetCellText(name, row, 2);
        if (showTypes) {
          String type = c->GetAttribute(u"Type", String());
          String characters = c->GetAttribute(u"Characters", String());
          // A StringW column with Characters 50 shows "StringW (50)"; other types, and strings
          // without a length, show the bare type.
          if ((type.EqualsNoCase(u"StringA") || type.EqualsNoCase(u"StringW")) && !characters.IsEmpty())
            type += u" (" + characters + u")";
          grid->SetCellText(type, row, 3);
        }
        ++row;
      }
    }
    if (grid) {
      // Takes back the 100 set while the table had no columns, so that the group can follow its
      // grid.
      SetText(entry.group.Get(), u"width", String());
      // The columns are fitted to their contents before the grid is fitted to its columns. The
      // third is there with types alone.
      for (int32_t col = 1; col <= (showTypes ? 3 : 2); ++col) grid->FitColumn(col, Unit());
      grid->FitWidthToColumns();
      grid->FitHeightToRows();
      grid->SetProperty(u"visible", Var::VarFromBool(true));
    }
  }
  if (!entry.buttonsBuilt) {
    Ref<Element> buttons = CreateUiElement(entry.group.Get(), u"ui-Group", {{u"childAlign", u"middle"}});
    struct Button {
      const char16_t *name, *tip, *image;
    };
    for (Button b : {Button{u"pbDBAddColumn", u"Add a column", u"NewColumn"},
                     Button{u"pbDBAddIndex", u"Add an index", u"NewIndex"},
                     Button{u"pbDBAddForm", u"Create a data entry/edit form for this table", u"NewForm"}}) {
      Ref<Element> button =
          buttons ? CreateUiElement(buttons.Get(), u"ui-PushButton",
                                          {{u"name", b.name}, {u"tooltiptext", b.tip}, {u"image", b.image},
                                           {u"width", u"18px"}, {u"height", u"18px"}, {u"isFlat", u"true"},
                                           {u"hasRollover", u"true"}})
                  : nullptr;
      if (!button) continue;
      // Kept because this button is shown or hidden at every fill.
      if (String(b.name) == u"pbDBAddIndex") entry.addIndex = button;
      // Lets GetTableOf find the table when the button is clicked.
      m_tableOfElement[button.Get()] = table->GetGuid();
      static_cast<EventSource*>(button.Get())->AddListener(this, u"", false);
    }
    // Set even when a button could not be made, so a refill does not add the others a second time.
    entry.buttonsBuilt = true;
  }
  // An index needs at least one column, so the button goes with the last column and returns with
  // the first.
  if (entry.addIndex) entry.addIndex->SetProperty(u"visible", Var::VarFromBool(!columns.empty()));
  if (studio) studio::ResumeRefresh(studio);
}

// The spared grid keeps its selected rows, but the background of its group is cleared like the
// rest. Null spares none.
void DatabaseNode::ClearHighlights(Element* spare) {
  for (auto& [guid, entry] : m_tables) {
    if (Grid* grid = AsGrid(entry.grid.Get()); grid && grid != spare) grid->ClearSelection();
    if (entry.group) SetText(entry.group.Get(), u"bkColor", String());
  }
}

// Starts from a cleared page, so a null or empty list just removes the highlights. Nodes outside
// any table are skipped. For a node below a table that is neither the table nor a listed column,
// such as an index, the table's group is just scrolled into view.
void DatabaseNode::ShowSelection(List<String>* selection) {
  ClearHighlights(nullptr);
  for (auto* item = selection ? selection->GetHead() : nullptr; item; item = item->next) {
    Ref<NodeId> node = NodeIdFromGuidText(item->value);
    Ref<NodeId> table = TableAbove(node.Get());
    if (!table) continue;
    auto found = m_tables.find(table->GetGuid());
    if (found == m_tables.end() || !found->second.group) continue;
    TableGroupEntry& entry = found->second;
    if (Grid* grid = AsGrid(entry.grid.Get())) {
      // The table itself is selected: its group takes the colour of selected grid cells, provided
      // that the colour name is known and the group has a HAL.
      if (node->GetGuid() == table->GetGuid()) {
        Ref<HAL> hal = entry.group->GetHAL();
        int32_t index = FindColorName(u"GridCellSel");
        if (hal && index >= 0) SetText(entry.group.Get(), u"bkColor", FormatColor(hal->GetSchemeColor(index)));
      } else if (auto row = entry.rowOfColumn.find(node->GetGuid()); row != entry.rowOfColumn.end() && row->second > 0) {
        if (grid->Row(row->second) && !grid->IsRowSelected(row->second)) {
          // MarkSelection gets the full list of rows, so those selected by earlier items are
          // gathered first. With row 2 selected and row 4 to add, it gets 2 and 4.
          std::vector<int32_t> rows;
          for (int32_t r = 1; r < grid->RowArrayCount(); ++r)
            if (grid->IsRowSelected(r)) rows.push_back(r);
          rows.push_back(row->second);
          // A selection event would run OnColumnSelectionChanged, which sends the tree to the
          // selected columns while the tree's own selection is still being shown here.
          grid->SetSelectionEvents(false);
          grid->MarkSelection(rows);
          grid->SetSelectionEvents(true);
        }
      }
    }
    // Done for each item in turn, so the table of the last one is scrolled to last.
    if (entry.group->IsWindow()) static_cast<Window*>(entry.group.Get())->ScrollIntoView();
  }
}

// Goes through the tables in the order of their identities, not as they stand on the page, and
// through the rows from the top. Rows without an entry in columnOfRow are left out.
Ref<List<String>> DatabaseNode::GetSelectedColumnIds() {
  Ref<List<String>> ids(DT_NEW List<String>());
  for (auto& [guid, entry] : m_tables) {
    Grid* grid = AsGrid(entry.grid.Get());
    for (int32_t r = 1; grid && r < grid->RowArrayCount(); ++r) {
      auto column = entry.columnOfRow.find(r);
      if (grid->IsRowSelected(r) && column != entry.columnOfRow.end())
        ids->AddTail(column->second.ToString());
    }
  }
  return ids;
}

// Groups and the three buttons are in the map; the grids and the add-table link are not and give
// null.
Ref<NodeId> DatabaseNode::GetTableOf(Element* element) {
  auto found = m_tableOfElement.find(element);
  return found == m_tableOfElement.end() ? nullptr : Repository::FindById(found->second);
}

// A following node that has no group, for example one that is no table, leaves before null, and
// the new group goes to the end.
void DatabaseNode::OnChildAdded(NodeId* child, NodeId* next) {
  if (!IsType(child, u"db-Table") || !m_content) return;
  Element* before = nullptr;
  if (next)
    if (auto found = m_tables.find(next->GetGuid()); found != m_tables.end()) before = found->second.group.Get();
  AddTableGroup(child, m_content.Get(), before, m_showTypes);
}

void DatabaseNode::OnChildRemoved(NodeId* child) {
  if (!IsType(child, u"db-Table") || !m_content) return;
  auto found = m_tables.find(child->GetGuid());
  if (found == m_tables.end()) return;
  // The map holds several elements of one table, the group and its buttons. erase returns the next
  // iterator, since the erased one may not be advanced.
  for (auto it = m_tableOfElement.begin(); it != m_tableOfElement.end();)
    it = it->second == child->GetGuid() ? m_tableOfElement.erase(it) : std::next(it);
  if (found->second.group) m_content->ChildRemove(found->second.group.Get(), true);
  // Comes last, because found is still needed to remove the group from the page.
  m_tables.erase(found);
}

// A refill after a change shows the tree's selection again.
void DatabaseNode::RefillTable(NodeId* table) {
  // Uses the setting the page was last built with, so a refilled table matches its neighbours.
  FillTableGroup(table, m_showTypes);
  if (StudioApp* studio = GetStudio(); studio && m_content) ShowSelection(studio::SelectedNodeIds(studio).Get());
}

// The element is the parent of the new node. Any new child of a table refills it, since an index
// can change the images of the rows as a column changes the rows themselves.
void DatabaseNode::OnTableChildAdded(NodeId* element, NodeId*, NodeId*) {
  if (IsType(element, u"db-Table")) RefillTable(element);
}

void DatabaseNode::OnTableChildRemoved(NodeId* element, NodeId*) {
  if (IsType(element, u"db-Table")) RefillTable(element);
}

// The name is the one attribute of a table that the page shows, so a rename touches just the
// caption. For a column any attribute leads to a refill, as it may alter the image, the text, the
// type or the place among the keys.
void DatabaseNode::OnElementAttributeChanged(NodeId* element, const String& attribute, const String&, const String&) {
  if (IsType(element, u"db-Table") && attribute.EqualsNoCase(u"name")) {
    if (auto found = m_tables.find(element->GetGuid()); found != m_tables.end() && found->second.group)
      SetText(found->second.group.Get(), u"caption", GetTableCaption(element));
  } else if (IsType(element, u"db-Column")) {
    if (Ref<NodeId> table = TableAbove(element)) RefillTable(table.Get());
  }
}

void DatabaseNode::RebuildDesignContent() {
  if (!m_content) return;
  Ref<Element> content = m_content;
  // The old link and groups must go first, because BuildDesignContent adds new ones. The content
  // group itself stays, with its listener from OpenDesign.
  content->RemoveAllChildren(true);
  BuildDesignContent(content.Get(), IsMenuToggleOn(u"DBShowColTypes"));
  if (StudioApp* studio = GetStudio()) ShowSelection(studio::SelectedNodeIds(studio).Get());
}

// What a page event hands its handler.
struct DatabasePageEvent {
  // The event holds references and a plain pointer, so it is good for the length of the handler's
  // call and not to be kept.
  StudioApp& studio;
  Element* source;
  const String& sourceName;
  bool ctrl;  // Ctrl was held
};

namespace {

// One row of the page's events: the event, the name of the element it comes
// from (null for any element of the page) and its handler.
struct PageEventRow {
  const char16_t* event;
  const char16_t* element;
  void (DatabaseNode::*handler)(const DatabasePageEvent&);
};

// Makes the node the tree's sole selection; the add buttons do this before they insert, so that
// the new node goes to the right place.
void NavigateToNode(NodeId* node) {
  Ref<List<String>> ids(DT_NEW List<String>());
  ids->AddTail(GuidTextOf(node));
  NavigateToNodes(ids.Get(), false);
}

}  // namespace

// Answers true when the event is dealt with and false when it is not the page's. Toggled comes
// first because it is sent by the menu toggle and not by an element of the page, so the test of
// the source would turn it away.
bool DatabaseNode::OnPageEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Toggled")) {
    RebuildDesignContent();
    return true;
  }
  const Var& args = record.GetArgs();
  if (!m_content || !args.HasElement(u"SourceElement")) return false;
  Ref<Object> sourceObject = const_cast<Var&>(args).ElementByName(u"SourceElement").GetObject();
  if (!sourceObject || !sourceObject->IsKindOf(u"Element")) return false;
  Element* source = static_cast<Element*>(sourceObject.Get());
  // Only the page's own elements: the content group and what lies in it.
  Element* walk = source;
  while (walk && walk != m_content.Get()) walk = walk->GetParent();
  if (!walk) return false;
  StudioApp* studio = GetStudio();
  // The event is the page's own, so it counts as handled even when there is no studio to act on.
  if (!studio) return true;
  // A local copy, because the event refers to it and the handler reads it through that reference.
  const String sourceName = args.GetElementString(u"Source", u"");
  const DatabasePageEvent event{*studio, source, sourceName, args.GetElementBool(u"CTRL", false)};
  // A handler can move the tree's selection or insert nodes, so this node is held until the
  // handler has returned.
  KeepAlive<DatabaseNode> keep(this);

  // The first row that matches handles the event; a named element's row
  // comes before the row for any element.
  static const PageEventRow kRows[] = {
      {u"Clicked", u"txtDBAddTable", &DatabaseNode::OnAddTableClicked},
      {u"Clicked", u"pbDBAddColumn", &DatabaseNode::OnAddColumnClicked},
      {u"Clicked", u"pbDBAddIndex", &DatabaseNode::OnAddIndexClicked},
      {u"Clicked", u"pbDBAddForm", &DatabaseNode::OnAddFormClicked},
      {u"Clicked", nullptr, &DatabaseNode::OnTableClicked},
      {u"SelectionChanged", nullptr, &DatabaseNode::OnColumnSelectionChanged},
      {u"ContextMenu", nullptr, &DatabaseNode::OnPageContextMenu},
      {u"CellDoubleClicked", nullptr, &DatabaseNode::OnPageDoubleClicked},
  };
  // A click on pbDBAddIndex stops at the third row. A click on a table's group, which has no name,
  // passes the four named rows and reaches OnTableClicked.
  for (const PageEventRow& row : kRows) {
    if (!name.EqualsNoCase(row.event) || (row.element && !sourceName.EqualsNoCase(row.element))) continue;
    (this->*row.handler)(event);
    // Without this a click on a button would go on to OnTableClicked as well.
    break;
  }
  // Every event of the page's own elements is the page's.
  return true;
}

void DatabaseNode::OnAddTableClicked(const DatabasePageEvent& event) { InsertNewNodeOfType(event.studio, u"db-Table"); }

// Goes to the last column first, so that the new one is inserted from there; in a table without
// columns it starts from the table. With ID, Name and then an index, the tree goes to Name.
void DatabaseNode::OnAddColumnClicked(const DatabasePageEvent& event) {
  Ref<NodeId> table = GetTableOf(event.source);
  if (!table) return;
  Ref<NodeId> last;
  for (Ref<NodeId> c = table->GetFirstChild(); c; c = c->GetNextSibling())
    if (IsType(c.Get(), u"db-Column")) last = c;
  NavigateToNode(last ? last.Get() : table.Get());
  InsertNewNodeOfType(event.studio, u"db-Column");
}

void DatabaseNode::OnAddIndexClicked(const DatabasePageEvent& event) { AddToTableOf(event, u"db-Index"); }

void DatabaseNode::OnAddFormClicked(const DatabasePageEvent& event) { AddToTableOf(event, u"ui-Form"); }

void DatabaseNode::AddToTableOf(const DatabasePageEvent& event, const char16_t* type) {
  Ref<NodeId> table = GetTableOf(event.source);
  if (!table) return;
  // The insert takes no position, so the tree has to stand on the table beforehand.
  NavigateToNode(table.Get());
  InsertNewNodeOfType(event.studio, type);
}

void DatabaseNode::OnTableClicked(const DatabasePageEvent& event) {
  Ref<NodeId> table = GetTableOf(event.source);
  // Buttons are in the element map too, but just a group stands for a click on the table itself.
  if (!table || !event.source->IsKindOf(u"Group")) return;
  if (!event.ctrl) {
    if (event.source->IsWindow()) static_cast<Window*>(event.source)->SetFocus();
    NavigateToNode(table.Get());
    return;
  }
  // Ctrl adds the table to the selection, or takes it out.
  String id = GuidTextOf(table.Get());
  // The new selection is built in a list of its own. With A and B selected, Ctrl on A leaves B,
  // and Ctrl on C gives A, B and C.
  Ref<List<String>> ids = studio::SelectedNodeIds(&event.studio);
  Ref<List<String>> kept(DT_NEW List<String>());
  bool had = false;
  for (auto* item = ids ? ids->GetHead() : nullptr; item; item = item->next) {
    if (item->value.EqualsNoCase(id)) had = true;
    else kept->AddTail(item->value);
  }
  if (!had) kept->AddTail(id);
  NavigateToNodes(kept.Get(), false);
}

void DatabaseNode::OnColumnSelectionChanged(const DatabasePageEvent& event) {
  if (!event.source->IsKindOf(u"Grid")) return;
  // Without Ctrl the selection starts anew in the clicked grid, which is spared because it already
  // holds the new rows. With Ctrl the rows in other tables stay, so columns of several tables can
  // be selected together.
  if (!event.ctrl) ClearHighlights(event.source);
  // Collected after the clearing, so that the tree gets just the rows that are still selected.
  Ref<List<String>> ids = GetSelectedColumnIds();
  NavigateToNodes(ids.Get(), false);
}

void DatabaseNode::OnPageContextMenu(const DatabasePageEvent& event) {
  // On the content group itself no table is meant, so the DBTable part is left out of the menu.
  studio::ShowPopupMenu(event.sourceName.EqualsNoCase(u"grpDBContent") ? u"DBRoot|TreeNode" : u"DBRoot|DBTable|TreeNode");
}

void DatabaseNode::OnPageDoubleClicked(const DatabasePageEvent& event) {
  // Shows the options of the node selected in the tree, not of the event's source, and does
  // nothing while the editor form is set.
  if (!m_editorForm) studio::ShowSelectedNodeOptions(&event.studio);
}
