// The navigation history of the studio's main area.
#include "studio/panels/AP_Navigate.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_NodeHandler.h"

#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"

#include <vector>

namespace {

// The pages shown, oldest first, and the index of the current one (-1 for
// none). Each entry keeps its page alive.
struct History {
  std::vector<Ref<Navigation>> pages;
  int32_t cursor = -1;
};

// Created on first use and shared by every function below that reads or changes the history.
History& TheHistory() {
  static History history;
  return history;
}

// Resume must get the same flag as the Pause before it, or the pauses and resumes no longer pair
// up.
void Pause(bool pause) {
  if (pause)
    studio::PauseRefresh();
}

void Resume(bool pause) {
  if (pause)
    studio::ResumeRefresh();
}

// Makes the entry at the index current without changing the history.
void MoveTo(int32_t index) {
  // Both the cursor and the index must be valid entries; NavigateBack and NavigateNext check this
  // first. The two references keep the pages alive even if a hook changes the history.
  History& history = TheHistory();
  Ref<Navigation> old = history.pages[size_t(history.cursor)];
  Ref<Navigation> now = history.pages[size_t(index)];
  Pause(true);
  // Set before the hooks run, so GetCurrentNavigation already answers the new page inside Leave
  // and Enter.
  history.cursor = index;
  old->Leave(now.Get());
  now->Enter(old.Get());
  Resume(true);
}

}  // namespace

Navigation::~Navigation() { EventListener::DetachAll(); }

String Navigation::GetTitle() { return GetClassName(); }
void Navigation::Enter(Navigation*) {}
void Navigation::Leave(Navigation*) {}
// With this default, asking for the Get Started page while it shows adds no entry and runs neither
// Leave nor Enter.
bool Navigation::Absorb(Navigation* page) { return page && IsKindOf(page->GetClassName()); }
void Navigation::OnEvent(EventRecord&) {}

void Navigate(Ref<Navigation> page, bool pause) {
  if (studio::IsClosing())
    return;
  Pause(pause);
  History& history = TheHistory();
  Ref<Navigation> current = history.cursor >= 0 ? history.pages[size_t(history.cursor)] : nullptr;
  if (!(current && page && current->Absorb(page.Get()))) {
    // Drops the pages ahead. With pages A, B, C and the cursor on B (1), showing D resizes to 2,
    // appends, and leaves A, B, D with the cursor at 2. With no current page the cursor is -1 and
    // the size becomes 0.
    history.pages.resize(size_t(history.cursor + 1));
    if (page)
      history.pages.push_back(page);
    history.cursor = int32_t(history.pages.size()) - 1;
    // The old page leaves before the new one enters, because both use the same content area.
    if (current)
      current->Leave(page.Get());
    if (page)
      page->Enter(current.Get());
  }
  Resume(pause);
}

void NavigateToNodes(List<String>* ids, bool force) {
  if (!ids || !studio::IsUp())
    return;
  // Filtered into a new list, so the caller's list stays as it was. If nothing passes, the current
  // page stays.
  Ref<List<String>> kept(DT_NEW List<String>());
  for (auto* entry = ids->GetHead(); entry; entry = entry->next) {
    if (NodeIdFromGuidText(entry->value) && studio::FindNodeHandler(entry->value))
      kept->AddTail(entry->value);
  }
  if (kept->IsEmpty())
    return;
  // The nodes already selected need no new page, unless another page shows
  // (the Get Started page, which hides the tree and keeps its selection):
  // their page is what was asked for.
  Ref<Navigation> current = GetCurrentNavigation();
  bool same = !force && current && current->IsKindOf(u"NodeNavigation");
  Ref<List<String>> selected = studio::SelectedNodeIds();
  // The loop below stops at the end of the shorter list, so without this test A alone would match
  // A, B.
  if (selected->GetCount() != kept->GetCount())
    same = false;
  for (auto *a = kept->GetHead(), *b = selected->GetHead(); same && a && b; a = a->next, b = b->next)
    same = a->value.EqualsNoCase(b->value);
  if (!same)
    Navigate(Ref<Navigation>(DT_NEW NodeNavigation(kept.Get())), true);
}

void NavigateToNode(NodeId* node, bool force) {
  if (!node)
    return;
  Ref<List<String>> ids(DT_NEW List<String>());
  ids->AddTail(GuidTextOf(node));
  NavigateToNodes(ids.Get(), force);
}

void NavigateBack() {
  History& history = TheHistory();
  if (history.cursor > 0)
    MoveTo(history.cursor - 1);
}

void NavigateNext() {
  History& history = TheHistory();
  if (history.cursor >= 0 && history.cursor + 1 < int32_t(history.pages.size()))
    MoveTo(history.cursor + 1);
}

bool CanNavigateBack() { return TheHistory().cursor > 0; }

bool CanNavigateNext() {
  History& history = TheHistory();
  return history.cursor >= 0 && history.cursor + 1 < int32_t(history.pages.size());
}

Ref<Navigation> GetCurrentNavigation() {
  History& history = TheHistory();
  return history.cursor >= 0 ? history.pages[size_t(history.cursor)] : nullptr;
}

// The handler is looked up again on each call, and is null when the page found no single design
// node or that node's handler has gone.
NodeHandler* GetCurrentDesignHandler() {
  Ref<Navigation> current = GetCurrentNavigation();
  if (!current || !studio::IsUp() || !current->IsKindOf(u"NodeNavigation"))
    return nullptr;
  const String& id = static_cast<NodeNavigation*>(current.Get())->GetDesignNodeId();
  return id.IsEmpty() ? nullptr : studio::FindNodeHandler(id);
}

void ClearNavigationHistory() {
  // Also while the studio exits: the current page is left.
  History& history = TheHistory();
  if (history.cursor >= 0) {
    Pause(true);
    // Called while the history still holds the page, so the page is still the current one during
    // its Leave.
    history.pages[size_t(history.cursor)]->Leave(nullptr);
    Resume(true);
  }
  std::vector<Ref<Navigation>> pages;
  // The pages are released only when the local vector goes, after the cursor is reset, so code run
  // by their destruction finds an empty, consistent history.
  pages.swap(history.pages);
  history.cursor = -1;
}

void ShowGetStartedPage() {
  // Needed although the page's Enter clears the status too: when the page already shows, it
  // absorbs the new one and Enter does not run.
  Status::ClearError(true);
  Navigate(Ref<Navigation>(DT_NEW GetStartedNavigation()), true);
}
