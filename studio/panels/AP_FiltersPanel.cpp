// The page filters panel (the model is in the header).
#include "studio/panels/AP_FiltersPanel.h"

#include "studio/tree/AP_Action.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_DefaultNode.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_PropPanel.h"

#include "core/DT_Fatal.h"
#include "core/DT_OptionWords.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include <algorithm>
#include <vector>

namespace {

// Shows the pages of one form in a grid and lets the user add, rename, delete and tick them. Two
// attributes of the form hold the state: PageFilterOptions lists pages and pageFilter names the
// ticked ones. Refresh picks the form from the selection and Fill rebuilds the rows from it; edits
// then travel the other way, from the rows through WritePageOptions or ApplyFilter to ChangeForm,
// which performs them as an action. Page names are compared without regard to case.
constexpr int32_t kColTick = 1, kColName = 2;

// Holds the reference that keeps the panel alive between events, until SetFiltersPanel replaces it
// or sets it to null.
Ref<FiltersPanel>& Panel() {
  static Ref<FiltersPanel> panel;
  return panel;
}

// The parts of a "|"-joined list of pages, each trimmed; empty parts name no
// page.
std::vector<String> SplitPages(const String& text) {
  // "Main||Costs" gives the two pages Main and Costs.
  std::vector<String> parts = SplitOptionWords(text);
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const String& part) { return part.IsEmpty(); }),
              parts.end());
  return parts;
}

// "main" finds "Main", so two pages cannot be told apart by case alone.
bool HasPage(List<String>& pages, const String& page) {
  for (List<String>::Node* n = pages.GetHead(); n; n = n->next)
    if (n->value.EqualsNoCase(page))
      return true;
  return false;
}

}  // namespace

FiltersPanel* GetFiltersPanel() { return Panel().Get(); }
void SetFiltersPanel(FiltersPanel* panel) { Panel() = panel; }

// A page called "Sales|Costs" would be read back as two pages, Sales and Costs.
bool IsStorablePageName(const String& name) { return !name.FindChar(u'|'); }

FiltersPanel::FiltersPanel() = default;

FiltersPanel::~FiltersPanel() {
  if (m_grid)
    m_grid->RemoveListener(this, u"");
}

void FiltersPanel::Init(Element* container) {
  DT_ASSERT_MSG(container, "The page filters panel needs its group");
  if (!m_studio)
    m_studio = studio::Controller();
  m_container = container;
  // The grid belongs to the form's own layout and is only looked up here; its kind is asserted
  // because the cast below relies on it.
  Ref<Element> grid = container->FindElement(u"grdPageFilters");
  DT_ASSERT_MSG(grid && grid->IsKindOf(u"Grid"), "The page filters group lacks the grid grdPageFilters");
  m_grid = static_cast<Grid*>(grid.Get());
  m_grid->AddListener(this, u"", false);
  // A missing button is tolerated. The pbExcFilter button's value is read when a tick is clicked,
  // in ApplyFilter.
  for (const char16_t* button : {u"pbNewFilter", u"pbDelFilter", u"pbExcFilter"})
    if (Ref<Element> element = container->FindElement(button))
      element->AddListener(this, u"", false);
}

void FiltersPanel::Refresh(List<String>* selection) {
  // Forgets the old form first, so a selection with no form in it ends with an empty grid.
  m_form = nullptr;
  for (List<String>::Node* n = selection ? selection->GetHead() : nullptr; m_studio && n; n = n->next) {
    NodeHandler* handler = n->value.IsEmpty() ? nullptr : studio::FindNodeHandler(n->value, m_studio);
    // A selected element stands for the form around it; nodes outside any form are passed over and
    // do not spoil the match.
    NodeHandler* form = handler ? handler->FindUp(u"FormNode") : nullptr;
    if (!form)
      continue;
    if (!m_form) {
      m_form = form;
    } else if (m_form.Get() != form) {
      m_form = nullptr;  // a selection across forms shows no pages
      break;
    }
  }
  Fill();
}

void FiltersPanel::Fill() {
  // Clearing comes before the form check, so the rows of a form no longer selected do not stay
  // behind.
  m_grid->Clear(true);
  if (!m_form)
    return;
  std::vector<String> shown = SplitPages(m_form->GetAttr(u"pageFilter"));
  List<String> pages;
  GetPageList(pages);
  // Sorted in a copy, because the list type is linked and the sort needs random access.
  std::vector<String> sorted;
  for (List<String>::Node* n = pages.GetHead(); n; n = n->next)
    sorted.push_back(n->value);
  std::stable_sort(sorted.begin(), sorted.end(), [](const String& a, const String& b) { return a.CompareNoCase(b) < 0; });
  // Page rows start at 1. GetRowCount counts row 0 as well, so two pages give a count of 3 and an
  // empty grid is not above 1.
  int32_t row = 1;
  for (const String& page : sorted) {
    bool on = std::any_of(shown.begin(), shown.end(), [&](const String& s) { return s.EqualsNoCase(page); });
    m_grid->SetCellText(page, row, kColName);
    m_grid->SetCellText(on ? u"1" : u"0", row, kColTick);
    m_grid->SetCellTick(row, kColTick, true);
    ++row;
  }
  UpdateDeleteButton();
  if (m_grid->GetSelectedRow() < 1 && m_grid->GetRowCount() > 1)
    m_grid->SelectCell(1, kColName, 0, true);
}

void FiltersPanel::GetPageList(List<String>& pages) {
  // Leaves the list empty when there is no form or it is not a DefaultNode.
  if (m_form && m_form->IsKindOf(u"DefaultNode"))
    static_cast<DefaultNode*>(m_form.Get())->GetPageList(&pages);
}

void FiltersPanel::UpdateDeleteButton() {
  Ref<Element> button = m_container ? m_container->FindElement(u"pbDelFilter") : nullptr;
  // Row 0 and no selection both leave nothing to delete, so the button is disabled for them.
  if (button && button->IsWindow())
    static_cast<Window*>(button.Get())->SetEnabled(m_grid->GetSelectedRow() >= 1);
}

void FiltersPanel::Refuse(const String& text) {
  if (m_studio)
    studio::ShowError(text, m_studio);
}

// Needs m_form to be set; the callers check it. The change is a list with one entry, performed as
// an action on the form's node.
void FiltersPanel::ChangeForm(const char16_t* attribute, const String& value) {
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  PropertyValue change;
  change.target = m_form->GetNode();
  change.name = attribute;
  change.value = value;
  changes->AddTail(change);
  PerformAction(DT_NEW Action_ChangeValues(changes));
}

bool FiltersPanel::AddPage(const String& name) {
  if (!m_form)
    return false;
  if (!IsStorablePageName(name)) {
    Refuse(u"The page name '" + name + u"' cannot be used: '|' separates the pages of a form.");
    return false;
  }
  List<String> pages;
  GetPageList(pages);
  // A page that is already there counts as success and nothing is written.
  if (HasPage(pages, name))
    return true;
  String options = m_form->GetAttr(u"PageFilterOptions");
  AppendOptionWord(options, name);
  ChangeForm(u"PageFilterOptions", options);
  return true;
}

// Covers the given node and its whole subtree, adding an entry such as "Edit1 (ui-Edit)" for every
// element whose entire Page value equals the name.
void FiltersPanel::FindPageUsers(NodeId* node, const String& page, List<String>& users) {
  if (node->GetAttribute(u"Page", String()).EqualsNoCase(page)) {
    String user;
    user.Format(u"%s (%s)", node->GetAttribute(u"Name", String()).GetWChars(), node->GetType().GetWChars());
    users.AddTail(user);
  }
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    FindPageUsers(child.Get(), page, users);
}

void FiltersPanel::DeletePage() {
  int32_t row = m_grid->GetSelectedRow();
  if (row < 1 || !m_form)
    return;
  // Read before anything else, since the name is gone once the row is removed.
  const String page = m_grid->GetCellText(row, kColName);
  List<String> users;
  FindPageUsers(m_form->GetNode(), page, users);
  if (!users.IsEmpty()) {
    String text;
    text.Format(u"Unable to remove page '%s' because it is in use by:\n\n", page.GetWChars());
    for (List<String>::Node* n = users.GetHead(); n; n = n->next)
      text += n->value + u"\n";
    text += u"\n\nYou can delete this page after first changing the Page property for each of these elements.";
    Refuse(text);
    return;
  }
  // The row must go first: WritePageOptions rebuilds the list from the rows still in the grid.
  m_grid->RemoveRow(row);
  WritePageOptions();
}

// The grid is the source here, so a name typed into a cell or a removed row reaches the form by
// the same path.
void FiltersPanel::WritePageOptions() {
  if (!m_form)
    return;
  String options;
  for (int32_t row = 1; row < m_grid->GetRowCount(); ++row) {
    const String name = m_grid->GetCellText(row, kColName);
    if (!IsStorablePageName(name)) {
      Refuse(u"The page name '" + name + u"' cannot be used: '|' separates the pages of a form.");
      // Nothing has been saved at this point; refilling from the form puts the former name back in
      // the cell.
      Fill();
      return;
    }
    AppendOptionWord(options, name);
  }
  ChangeForm(u"PageFilterOptions", options);
  // Refilling puts a renamed page into its sorted place.
  Fill();
}

// The row is -1 when the event named none; then no tick is cleared, even in exclusive mode.
void FiltersPanel::ApplyFilter(int32_t changedRow) {
  if (!m_form)
    return;
  Ref<Element> toggle = m_container->FindElement(u"pbExcFilter");
  const bool exclusive = toggle && toggle->GetValueBool();
  String filter;
  // In exclusive mode the other ticks are cleared before they are read. With A ticked and C
  // clicked on, A is switched off in passing and the filter becomes just C. Clicking C off again
  // leaves an empty filter.
  for (int32_t row = 1; row < m_grid->GetRowCount(); ++row) {
    if (exclusive && changedRow != -1 && row != changedRow)
      m_grid->SetCellText(u"false", row, kColTick);
    if (!TickReadsOn(m_grid->GetCellValue(row, kColTick)))
      continue;
    AppendOptionWord(filter, m_grid->GetCellText(row, kColName));
  }
  ChangeForm(u"pageFilter", filter);
}

void FiltersPanel::OnNewFilterClicked() {
  String name;
  if (AskStudioText(m_studio, u"frmPageFilter", u"efPageName", name))
    AddPage(name);
  // Runs after a cancelled question too; after a successful one it brings in the new page.
  Fill();
}

void FiltersPanel::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  // The defaults used below, an empty source and column -1, match no button and no column, so an
  // event lacking these arguments does nothing.
  const Var& args = record.GetArgs();
  if (name.EqualsNoCase(u"Clicked")) {
    String source = args.GetElementStringW(u"Source", u"");
    if (source.EqualsNoCase(u"pbNewFilter"))
      OnNewFilterClicked();
    else if (source.EqualsNoCase(u"pbDelFilter"))
      DeletePage();
  } else if (name.EqualsNoCase(u"CellClicked")) {
    if (args.GetElementInt32(u"Col", -1) == kColTick)
      ApplyFilter(args.GetElementInt32(u"Row", -1));
  } else if (name.EqualsNoCase(u"SelectionChanged")) {
    UpdateDeleteButton();
  } else if (name.EqualsNoCase(u"CellChanged")) {
    // Limited to the name column, so that ticks written by Fill or ApplyFilter do not rewrite the
    // page list.
    if (args.GetElementInt32(u"Col", -1) == kColName)
      WritePageOptions();
  }
}

void OnFiltersPanelFormOpened(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  if (!form || !form->IsKindOf(u"Element") || GetFiltersPanel())
    return;
  Ref<Element> group = static_cast<Element*>(form.Get())->FindElement(u"grpPanelFilters");
  // The grid is checked here so that forms without it are skipped and do not run into the
  // assertion in Init.
  if (!group || !group->FindElement(u"grdPageFilters"))
    return;
  Ref<FiltersPanel> panel(DT_NEW FiltersPanel());
  panel->Init(group.Get());
  SetFiltersPanel(panel.Get());
}

// Dropping the shared reference lets the destructor detach the panel from the grid, provided
// nothing else holds it.
void OnFiltersPanelTerm(EventRecord&) { SetFiltersPanel(nullptr); }
