// The Events panel.
#include "studio/panels/AP_EventPanel.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/DT_List.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_EventHandlerFunction.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/script/AP_ScriptNode.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

namespace {

// Lists the events of the selected objects in a grid and opens or creates the handler of the one
// clicked. One shared panel is made when a form with the right group opens, refreshed as the tree
// selection changes and dropped at termination. Refresh groups events by name and stores the
// node's identity and the handler's name in two hidden columns, which the click handler reads
// back. A change to the script functions runs Refresh again, so the colouring follows the code.
Ref<EventPanel>& Instance() {
  static Ref<EventPanel> panel;
  return panel;
}

// One event of one object. The guid is the object's own, even when the selected node was a script
// module inside it.
struct EventEntry {
  String guid;
  String name;
  Ref<EventTI> event;
};

// Orders the groups alphabetically and puts names differing only in case into one group, under the
// spelling met first.
struct NoCaseLess {
  bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
};

// Whether the node already has the function handling the event.
bool HasHandler(StudioApp* studio, const String& guid, const String& handlerName) {
  // Only existence matters here, so no location is asked for.
  NodeHandler* handler = studio ? studio::FindNodeHandler(guid, studio) : nullptr;
  return handler && FindEventHandlerFunction(*handler, handlerName, nullptr);
}

}  // namespace

EventPanel::EventPanel() = default;

// The listener part detaches itself from the grid and the controller.
EventPanel::~EventPanel() = default;

// Null before Init and when the grid could not be made; callers must check.
Grid* EventPanel::GetGrid() const {
  return m_grid && m_grid->IsKindOf(u"Grid") ? static_cast<Grid*>(m_grid.Get()) : nullptr;
}

void EventPanel::Init(Element* container, const String& name) {
  // A controller given through SetStudio beforehand is kept.
  if (!m_studio)
    m_studio = studio::Controller();
  m_container = container;
  // If no grid can be made, m_grid stays null and Refresh later returns without drawing.
  Ref<Object> made = CreateInstanceByType(nullptr, u"ui-Grid", Var(), nullptr);
  if (!made || !made->IsKindOf(u"Grid"))
    return;
  m_grid = static_cast<Element*>(made.Get());
  SetElementText(m_grid.Get(), u"name", name);
  SetElementText(m_grid.Get(), u"width", u"100%");
  SetElementText(m_grid.Get(), u"height", u"100%");
  // The grid starts hidden; whoever calls Init must follow it with SetVisible(true).
  SetElementText(m_grid.Get(), u"Visible", u"false");
  SetElementText(m_grid.Get(), u"options", u"VScroll|SnapRight|HGridLines|SolidNonCell|Border|rowClickFlash");
  m_grid->AddListener(this, u"", false);
  container->ChildInsert(m_grid.Get(), nullptr, true);
  if (m_studio)
    studio::Events(m_studio)->AddListener(this, u"ScriptFunctionsChanged", false);
}

void EventPanel::SetVisible(bool visible) {
  if (m_grid && m_grid->IsWindow())
    static_cast<Window*>(m_grid.Get())->SetVisible(visible);
}

void EventPanel::Refresh(List<String>* selection) {
  // Starts a new list that takes only the identities for which a handler is found; its length
  // later decides how the rows are labelled.
  m_selection = DT_NEW List<String>();
  Grid* grid = GetGrid();
  StudioApp* studio = m_studio;
  if (!grid || !studio)
    return;
  grid->Clear(true);
  // Column 2 holds the node's identity and column 3 the handler name. They are data for the click
  // and not for the user.
  grid->SetColVisible(2, false);
  grid->SetColVisible(3, false);
  String subject;
  std::map<String, std::vector<EventEntry>, NoCaseLess> groups;
  for (auto* item = selection ? selection->GetHead() : nullptr; item; item = item->next) {
    NodeHandler* handler = studio::FindNodeHandler(item->value, studio);
    if (!handler)
      continue;
    m_selection->AddTail(item->value);
    // A script module without a prefix stands for the object it belongs to.
    while (handler && handler->IsKindOf(u"ScriptNode") && handler->GetAttr(u"prefix").IsEmpty() &&
           handler->GetParent())
      handler = handler->GetParent();
    NodeId* node = handler ? handler->GetNode() : nullptr;
    if (!node)
      continue;
    String name = node->GetAttribute(u"Name", String());
    // One selected object, Button1, gives the caption "Button1 Events"; adding Button2 gives
    // "(Multiple) Events".
    subject = subject.IsEmpty() ? name : String(u"(Multiple)");
    Ref<InterfaceTI> type = handler->GetTypeInfo();
    // The event count is not asked for: the loop ends at the first index that yields no event, and
    // does not start without a type.
    for (int32_t i = 0; type; ++i) {
      Ref<EventTI> event = type->GetEvent(i);
      if (!event)
        break;
      // Events the type library hides are the runtime's own plumbing.
      if (event->IsHidden())
        continue;
      groups[event->GetName()].push_back(EventEntry{GuidTextOf(node), name, event});
    }
  }
  // With several nodes selected, an event found on just one of them is labelled "Clicked
  // (Button1)"; with a single node "Clicked" is enough.
  const bool several = m_selection->GetHead() && m_selection->GetHead()->next;
  int32_t row = 0;
  for (auto& group : groups) {
    const String handlerName = u"on" + group.first;
    if (group.second.size() == 1) {
      const EventEntry& e = group.second.front();
      ++row;
      grid->SetCellText(several ? group.first + u" (" + e.name + u")" : group.first, row, 1);
      grid->SetCellText(e.guid, row, 2);
      grid->SetCellText(handlerName, row, 3);
      grid->SetCellLink(row, 1, true);
      if (HasHandler(studio, e.guid, handlerName))
        grid->SetCellBackColor(kHandledEventColor, row, 1);
      String description = e.event->GetDescription();
      if (!description.IsEmpty())
        grid->SetRowTag(row, description);
      continue;
    }
    // A shared event gets a heading row with the objects below it. The heading has no identity in
    // column 2, so clicking it opens nothing.
    int32_t groupRow = ++row;
    grid->SetCellText(group.first, groupRow, 1);
    // Objects with equal names stay in selection order.
    std::stable_sort(group.second.begin(), group.second.end(),
                     [](const EventEntry& a, const EventEntry& b) { return a.name.CompareNoCase(b.name) < 0; });
    for (const EventEntry& e : group.second) {
      // The object's name is the row's only text, so a nameless object gets no row.
      if (e.name.IsEmpty())
        continue;
      ++row;
      grid->SetCellText(e.name, row, 1);
      grid->SetCellText(e.guid, row, 2);
      grid->SetCellText(handlerName, row, 3);
      grid->SetCellLink(row, 1, true);
      if (HasHandler(studio, e.guid, handlerName))
        grid->SetCellBackColor(kHandledEventColor, row, 1);
      grid->SetRowParent(row, groupRow);
    }
  }
  if (m_container)
    SetElementText(m_container.Get(), u"caption", subject.IsEmpty() ? String(u"Events") : subject + u" Events");
}

void EventPanel::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"CellClicked")) {
    Grid* grid = GetGrid();
    StudioApp* studio = m_studio;
    Var args = record.GetArgs();
    // Without a Row argument there is no cell to read back.
    if (!grid || !studio || !args.HasElement(u"Row"))
      return;
    int32_t row = args[u"Row"].GetInt32();
    String guid = grid->GetCellText(row, 2);
    NodeHandler* handler = guid.IsEmpty() ? nullptr : studio::FindNodeHandler(guid, studio);
    // Passing true has the stub written when the function does not exist yet.
    if (handler)
      CreateEventHandlerFunction(*handler, grid->GetCellText(row, 3), true);
  } else if (name.EqualsNoCase(u"ScriptFunctionsChanged")) {
    // Takes the tree's current selection and not the stored one, which may lack nodes that had no
    // handler.
    Ref<List<String>> selected = m_studio ? studio::SelectedNodeIds(m_studio) : nullptr;
    Refresh(selected.Get());
  }
}

void OnEventPanelFormOpened(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  // A panel that already exists is kept, so opening further forms does not build a second one.
  if (!form || !form->IsKindOf(u"Element") || Instance())
    return;
  Ref<Element> group = static_cast<Element*>(form.Get())->FindElement(u"grpPanelEvents");
  if (!group)
    return;
  Ref<EventPanel> panel(DT_NEW EventPanel());
  panel->Init(group.Get(), u"Events");
  panel->SetVisible(true);
  Instance() = panel;
  // A node the tree selected before the panel was there is shown at once.
  if (StudioApp* studio = studio::Controller())
    panel->Refresh(studio::SelectedNodeIds(studio).Get());
}

void OnEventPanelSelectionChanged(EventRecord& event) {
  Ref<Object> source = event.GetArgs().GetElementObject(u"SourceElement");
  // Selection changes from controls other than a tree are ignored, as are those that come before
  // the panel is made.
  if (!source || !source->IsKindOf(u"TreeView") || !Instance())
    return;
  Ref<List<String>> selection(DT_NEW List<String>());
  for (const String& key : static_cast<TreeView*>(source.Get())->GetSelectedKeys())
    selection->AddTail(key);
  Instance()->Refresh(selection.Get());
}

// Gives up the shared reference; a form opened afterwards could make a new panel.
void OnEventPanelTerm(EventRecord&) { Instance() = nullptr; }
