// Node pages: the design page chosen for the shown nodes, the path bar above
// it, the context hooks of the nodes joining and leaving the page, and the
// panel mode of the node shown.
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_ScriptSearch.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_Panels.h"

#include "db/DT_DB_Settings.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeInfo.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

namespace {

StudioApp* Studio() { return studio::Controller(); }

// Null without a studio or when the node has no handler. Pages in the history can outlive their
// nodes, so callers test the result.
NodeHandler* HandlerOf(const String& id) { return Studio() ? studio::FindNodeHandler(id, Studio()) : nullptr; }

// Identity texts are compared ignoring case; a null list holds nothing.
bool Holds(List<String>* ids, const String& id) {
  for (auto* entry = ids ? ids->GetHead() : nullptr; entry; entry = entry->next) {
    if (entry->value.EqualsNoCase(id))
      return true;
  }
  return false;
}

// Gives a page its own list, so later changes to the caller's list do not reach it. A null list
// gives an empty one.
Ref<List<String>> Copy(List<String>* ids) {
  Ref<List<String>> copy(DT_NEW List<String>());
  for (auto* entry = ids ? ids->GetHead() : nullptr; entry; entry = entry->next)
    copy->AddTail(entry->value);
  return copy;
}

// The number of nodes from the node up to its root, both included.
int32_t DepthOf(NodeId* node) {
  int32_t depth = 0;
  for (Ref<NodeId> up = node; up; up = up->GetParent())
    ++depth;
  return depth;
}

// A node's name in the path bar: its Name, else its type in parentheses.
String PathLabel(NodeHandler* handler) {
  String name = handler->GetAttr(u"Name");
  if (!name.IsEmpty())
    return name;
  Ref<InterfaceTI> ti = handler->GetTypeInfo();
  return String(u"(") + (ti ? ti->GetName() : handler->GetNode()->GetType()) + u")";
}

// Looked up on each use rather than kept, because the Get Started page empties the content group
// and the design group goes with it.
Ref<Element> DesignGroup() {
  Ref<Element> content = studio::ContentGroup();
  return content ? content->FindGroup(u"grpNodeDesign") : nullptr;
}

// The design area: the design group, the hidden script search bar, a
// separator and the path bar.
void BuildDesignArea(Element* content) {
  content->RemoveAllChildren(true);
  Ref<Element> outer = studio::MakeUiElement(u"ui-Group", {{u"width", u"100%"}, {u"height", u"100%"},
                                                               {u"splitSizable", u"true"}});
  if (!outer)
    return;
  // Enter looks for this name to tell whether the area must be built, and DesignGroup finds the
  // group by it.
  if (Ref<Element> design = studio::MakeUiElement(
          u"ui-Group", {{u"name", u"grpNodeDesign"}, {u"width", u"100%"}, {u"height", u"100%"}, {u"splitSizable", u"true"}}))
    outer->ChildInsert(design.Get(), nullptr, true);
  if (Ref<Element> search = studio::CreateStudioElement(u"grpScriptSearch", u"ui-Group")) {
    if (search->IsKindOf(u"Window"))
      static_cast<Window*>(search.Get())->SetVisible(false);
    outer->ChildInsert(search.Get(), nullptr, true);
    BindScriptSearch(search.Get());
  }
  if (Ref<Element> line = studio::MakeUiElement(u"ui-Separator", {{u"width", u"100%"}, {u"style", u"Etched"}}))
    outer->ChildInsert(line.Get(), nullptr, true);
  if (Ref<Element> path = studio::MakeUiElement(
          u"ui-Group", {{u"name", u"grpNodePath"}, {u"width", u"100%"}, {u"childAlign", u"top"},
                        {u"childPadding", u"2px"}, {u"childLeftMargin", u"2px"}, {u"childBottomMargin", u"3px"},
                        {u"childRightMargin", u"2px"}}))
    outer->ChildInsert(path.Get(), nullptr, true);
  // The outer group joins the content last, once all its parts are in place.
  content->ChildInsert(outer.Get(), nullptr, true);
}

void ShowBlankDesign(Element* design) {
  design->RemoveAllChildren(true);
  SetElementText(design, u"childMargin", u"5px");
  if (Ref<Element> blank = studio::CreateStudioElement(u"grpBlank", u"ui-Group"))
    design->ChildInsert(blank.Get(), nullptr, true);
}

}  // namespace

NodeNavigation::NodeNavigation(List<String>* nodeIds) : m_nodeIds(Copy(nodeIds)) {}

String NodeNavigation::GetTitle() {
  String title;
  for (auto* entry = m_nodeIds->GetHead(); entry; entry = entry->next) {
    NodeHandler* handler = HandlerOf(entry->value);
    if (!handler)
      continue;
    // Tests the title rather than the position, so skipped nodes at the front leave no leading
    // comma.
    if (!title.IsEmpty())
      title += u", ";
    title += handler->GetLabel();
  }
  return title;
}

// Walks from each listed node up to its root, so a node comes before its ancestors and an ancestor
// shared by several nodes is added once. Enter and Leave use the result to decide whose page hooks
// run.
Ref<List<String>> NodeNavigation::GetContextNodes() {
  Ref<List<String>> context(DT_NEW List<String>());
  for (auto* entry = m_nodeIds->GetHead(); entry; entry = entry->next) {
    for (NodeHandler* handler = HandlerOf(entry->value); handler; handler = handler->GetParent()) {
      String id = GuidTextOf(handler->GetNode());
      if (Holds(context.Get(), id))
        continue;
      Ref<InterfaceTI> ti = handler->GetTypeInfo();
      bool exclusiveTaken = false;
      // The walk starts at the bottom, so of two nested nodes of one exclusive type the inner one
      // is kept. The outer one is passed over, but its ancestors are still considered.
      if (ti && ti->IsContextExclusive()) {
        for (auto* held = context->GetHead(); held && !exclusiveTaken; held = held->next) {
          NodeHandler* other = HandlerOf(held->value);
          exclusiveTaken = other && other->GetTypeInfo().Get() == ti.Get();
        }
      }
      if (!exclusiveTaken)
        context->AddTail(id);
    }
  }
  return context;
}

// A vote: each listed node proposes itself if its type can be designed, and each ancestor whose
// type can design it. A candidate's count is the number of listed nodes that proposed it.
String NodeNavigation::ChooseDesignNode() {
  struct Candidate {
    Ref<NodeId> node;
    int32_t count = 0;
    int32_t depth = 0;
  };
  std::vector<Candidate> candidates;
  auto propose = [&candidates](NodeId* node) {
    for (Candidate& candidate : candidates) {
      if (candidate.node->GetGuid() == node->GetGuid()) {
        ++candidate.count;
        return;
      }
    }
    candidates.push_back(Candidate{node, 1, DepthOf(node)});
  };
  for (auto* entry = m_nodeIds->GetHead(); entry; entry = entry->next) {
    NodeHandler* handler = HandlerOf(entry->value);
    Ref<InterfaceTI> ti = handler ? handler->GetTypeInfo() : nullptr;
    if (!ti)
      continue;
    if (ti->CanDesign())
      propose(handler->GetNode());
    // The ancestor is asked about the listed node's own type, not about the nodes in between, so a
    // distant ancestor can be proposed even when the nearer ones are not.
    for (NodeHandler* up = handler->GetParent(); up; up = up->GetParent()) {
      Ref<InterfaceTI> upType = up->GetTypeInfo();
      if (upType && upType->CanDesignChild(ti.Get()))
        propose(up->GetNode());
    }
  }
  if (candidates.empty())
    return String();
  size_t winner = 0;
  bool tie = false;
  for (size_t i = 1; i < candidates.size(); ++i) {
    const Candidate& e = candidates[i];
    const Candidate& w = candidates[winner];
    // A later candidate must be both nearer the root and proposed more often. One control at depth
    // 3 that can be designed keeps its own page, since its form at depth 2 also has count 1. With
    // two such controls the form has count 2 and wins.
    if (e.depth < w.depth && e.count > w.count) {
      winner = i;
      tie = false;
    } else if (e.depth == w.depth && e.count == w.count) {
      // Two siblings with no common designer both stand at the same depth with count 1, so neither
      // is chosen. A later winner clears the tie.
      tie = true;
    }
  }
  return tie ? String() : GuidTextOf(candidates[winner].node.Get());
}

// Runs both for a new page and when moving back or forward to an old one, so everything that
// depends on the nodes is worked out again here.
void NodeNavigation::Enter(Navigation* previous) {
  StudioApp* studio = Studio();
  if (!studio)
    return;
  // Nodes may have gone while the page lay in the history. This comes first because the context,
  // the selection and the design node are all taken from this list.
  studio::RemoveIdentitiesWithoutHandler(m_nodeIds.Get(), studio);
  Ref<List<String>> context = GetContextNodes();
  // Between two node pages, Leave does not run the nodes' OnPageLeave; that is done here, where
  // both contexts are known. Going from one control to its sibling calls the hooks of those two
  // only, and their shared form gets neither.
  Ref<List<String>> before = previous && previous->IsKindOf(u"NodeNavigation")
                                 ? static_cast<NodeNavigation*>(previous)->GetContextNodes()
                                 : Ref<List<String>>(DT_NEW List<String>());
  for (auto* entry = before->GetHead(); entry; entry = entry->next) {
    if (!Holds(context.Get(), entry->value))
      if (NodeHandler* handler = HandlerOf(entry->value))
        handler->OnPageLeave();
  }
  for (auto* entry = context->GetHead(); entry; entry = entry->next) {
    if (!Holds(before.Get(), entry->value))
      if (NodeHandler* handler = HandlerOf(entry->value))
        handler->OnPageEnter();
  }
  studio::SelectTreeNodes(m_nodeIds.Get(), studio);
  m_designNodeId = ChooseDesignNode();
  Ref<Element> content = studio::ContentGroup();
  if (content) {
    SetElementText(content.Get(), u"edgeType", u"roundedsmallshaded");
    // The area is kept from one node page to the next and built again only when it is missing, as
    // after the Get Started page.
    if (!content->FindGroup(u"grpNodeDesign"))
      BuildDesignArea(content.Get());
  }
  BuildPathBar();
  Ref<Element> design = DesignGroup();
  AppNode* app = nullptr;
  NodeHandler* designHandler = m_designNodeId.IsEmpty() ? nullptr : HandlerOf(m_designNodeId);
  // No candidate, a tie or a missing handler all end here: the blank page is shown for a non-empty
  // list, and the application comes from the selection instead of the design node.
  if (!designHandler) {
    if (!m_nodeIds->IsEmpty() && design)
      ShowBlankDesign(design.Get());
    app = studio::SelectionApp(studio);
  } else {
    // Leave closes the design, and Absorb reuses it, only while this flag is set.
    designHandler->SetDesignOpen(true);
    app = ApplicationOfHandler(designHandler);
    designHandler->OpenDesign(m_nodeIds.Get(), design.Get());
    if (app) {
      Var value;
      value.SetStringW(m_designNodeId);
      // Stored under the application's identity, so each application has its own last design node.
      Settings::Save(nullptr, GuidTextOf(app->GetNode()) + u"/lastdesign", value);
    }
  }
  // Without an application the panel mode stays as it was. With no design node the mode is chosen
  // for the application's own node type.
  if (app) {
    NodeId* shown = designHandler ? designHandler->GetNode() : app->GetNode();
    SwitchPanelMode(app->IsInDesign() ? u"Design" : u"Debug", shown->GetType(), String());
  }
}

void NodeNavigation::Leave(Navigation* next) {
  StudioApp* studio = Studio();
  if (!studio)
    return;
  if (!m_designNodeId.IsEmpty()) {
    NodeHandler* handler = HandlerOf(m_designNodeId);
    // With no handler left to close the design, its elements are removed directly so they do not
    // stay on screen.
    if (!handler) {
      if (Ref<Element> design = DesignGroup())
        design->RemoveAllChildren(true);
    } else if (handler->IsDesignOpen()) {
      handler->CloseDesign();
      handler->SetDesignOpen(false);
    }
  }
  // The header's caret position belongs to the page left, also when its
  // node went first (its application closed); a script page entered next
  // shows its own.
  if (Element* position = FindElementNamed(studio::MainForm().Get(), u"txtLineCol"))
    SetElementText(position, u"caption", String());
  // The counterpart of the hooks in Enter: no node page follows to compare contexts, so every
  // context node that still has a handler is told here.
  if (!next || !next->IsKindOf(u"NodeNavigation")) {
    Ref<List<String>> context = GetContextNodes();
    for (auto* entry = context->GetHead(); entry; entry = entry->next) {
      if (NodeHandler* handler = HandlerOf(entry->value))
        handler->OnPageLeave();
    }
    studio::SelectTreeNodes(nullptr, studio);
  }
}

// Stricter than the default: the new page is taken in only if the design it would open is the one
// already open here. Choosing another control on the same form then changes the selection without
// adding a history entry.
bool NodeNavigation::Absorb(Navigation* page) {
  StudioApp* studio = Studio();
  if (!studio || !page || !page->IsKindOf(u"NodeNavigation"))
    return false;
  NodeNavigation* other = static_cast<NodeNavigation*>(page);
  NodeHandler* open = m_designNodeId.IsEmpty() ? nullptr : HandlerOf(m_designNodeId);
  // The other page has never been entered, so its stored design node is still empty and must be
  // worked out here.
  String otherDesign = other->ChooseDesignNode();
  NodeHandler* wanted = otherDesign.IsEmpty() ? nullptr : HandlerOf(otherDesign);
  if (!open || open != wanted || !open->IsDesignOpen())
    return false;
  m_nodeIds = Copy(other->GetNodeIds());
  studio::SelectTreeNodes(m_nodeIds.Get(), studio);
  BuildPathBar();
  // The open design only gets the new selection; it is not closed and opened again.
  open->SetDesignSelection(m_nodeIds.Get());
  return true;
}

void NodeNavigation::AddPathText(Element* bar, const String& text, const String& target) {
  Ref<Element> label = studio::MakeUiElement(u"ui-StaticText", {});
  if (!label)
    return;
  SetElementText(label.Get(), u"caption", text);
  if (!target.IsEmpty()) {
    SetElementText(label.Get(), u"link", u"true");
    // The reference keeps the element alive, so OnEvent can compare its pointer with a click's
    // source.
    m_links.emplace_back(label, target);
    label->AddListener(this, String(), false);
  }
  // Each text goes in front of the earlier ones, so callers add the path from right to left.
  bar->InsertFirst(label.Get(), true);
}

void NodeNavigation::BuildPathBar() {
  Ref<Element> content = studio::ContentGroup();
  Ref<Element> bar = content ? content->FindGroup(u"grpNodePath") : nullptr;
  StudioApp* studio = Studio();
  if (!bar || !studio)
    return;
  bar->RemoveAllChildren(true);
  // Cleared together with the bar's elements, so no link remains for an element that has been
  // removed.
  m_links.clear();
  NodeHandler* parent = studio::ParentHandlerOfNodes(m_nodeIds.Get(), studio);
  if (!parent) {
    AddPathText(bar.Get(), u"/", String());
    return;
  }
  NodeHandler* only = m_nodeIds->GetCount() == 1 ? HandlerOf(m_nodeIds->GetHead()->value) : nullptr;
  // For Button1 on Form1 in App the texts are added as Button1, /, Form1, /, App, / and read as /
  // App / Form1 / Button1. The last part is never a link; the ancestors are.
  AddPathText(bar.Get(), only ? PathLabel(only) : String(u"(multiple)"), String());
  AddPathText(bar.Get(), u"/", String());
  for (NodeHandler* up = parent; up; up = up->GetParent()) {
    AddPathText(bar.Get(), PathLabel(up), GuidTextOf(up->GetNode()));
    AddPathText(bar.Get(), u"/", String());
  }
}

void RefreshPathBar(NodeId* node) {
  Ref<Navigation> current = GetCurrentNavigation();
  StudioApp* studio = Studio();
  if (!node || !studio || !current || !current->IsKindOf(u"NodeNavigation"))
    return;
  auto* page = static_cast<NodeNavigation*>(current.Get());
  String id = GuidTextOf(node);
  bool shown = Holds(page->GetNodeIds(), id);
  // The ancestors appear in the bar too, so renaming one of them must also rebuild it. The walk
  // starts at the same parent as in BuildPathBar.
  for (NodeHandler* up = studio::ParentHandlerOfNodes(page->GetNodeIds(), studio); up && !shown; up = up->GetParent())
    shown = GuidTextOf(up->GetNode()).EqualsNoCase(id);
  if (shown)
    page->BuildPathBar();
}

void NodeNavigation::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"Clicked"))
    return;
  Ref<Object> source = record.GetArgs().GetElementObject(u"SourceElement");
  for (const auto& [link, target] : m_links) {
    if (link.Get() == source.Get()) {
      String id = target;  // the bar may be rebuilt by the navigation
      Ref<List<String>> ids(DT_NEW List<String>());
      ids->AddTail(id);
      // Not forced, so a node that is already the whole selection gets no new page, and a target
      // that has lost its handler is ignored.
      NavigateToNodes(ids.Get(), false);
      // The loop must end here: the navigation may have rebuilt the bar and with it the links
      // being walked.
      return;
    }
  }
}
