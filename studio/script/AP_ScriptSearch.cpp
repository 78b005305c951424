/*
 * Runs a find bar over the text of script modules. A change in the bar's entry or scope list, or a
 * change of the node tree, marks the collected results stale; Rebuild collects them again, walking
 * one module, one application or each open application. FindNext then picks a record relative to
 * the live caret, and ShowCurrent opens its module and selects the match. A timer that runs while
 * the bar is shown starts the search by itself after a pause in typing, while the buttons and
 * Accept search at once.
 */
#include "studio/script/AP_ScriptSearch.h"
#include "core/DT_KeepAlive.h"

#include "db/DT_DB_Settings.h"
#include "host/DT_Timer.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/script/AP_ScriptNode.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

namespace {

// While this is null, Selected falls back to the studio's own selected node.
ScriptSearch::SelectionQuery g_selection = nullptr;
// Does not own the bar: OwnedBar holds the reference, and the destructor clears this pointer if it
// still names the dying object.
ScriptSearch* g_bar = nullptr;
Ref<ScriptSearch>& OwnedBar() {
  static Ref<ScriptSearch> bar;
  return bar;
}
// Only the polling interval. Rebuild decides whether the pause since the last change was long
// enough.
constexpr int32_t kTimerPeriodMs = 100;

uint32_t SystemTick() { return plat::TickCount(); }

StudioApp* Studio(NodeHandler* near) {
  return near && near->GetStudio() ? near->GetStudio() : studio::Controller();
}

String Caption(Element* element) {
  Var value;
  if (element)
    element->GetProperty(String(u"caption"), value);
  return value.GetString();
}

}  // namespace

ScriptSearch* GetScriptSearch() { return g_bar; }
void SetScriptSearch(ScriptSearch* bar) { g_bar = bar; }
void ScriptSearch::SetSelectionQuery(SelectionQuery query) { g_selection = query; }

// Can be called again with another group: the same bar is kept, and Init moves its listeners over.
void BindScriptSearch(Element* group) {
  Ref<ScriptSearch>& bar = OwnedBar();
  if (!bar)
    bar = DT_NEW ScriptSearch();
  bar->Init(group);
  SetScriptSearch(bar.Get());
}

void ReleaseScriptSearch() {
  if (OwnedBar())
    OwnedBar()->DetachAll();
  OwnedBar() = nullptr;
}

NodeHandler* ScriptSearch::Selected() const {
  if (g_selection)
    return g_selection();
  return studio::SelectedNodeHandler();
}

// Can be called repeatedly. The id goes back to -1 even when the timer queue is already gone, so
// Activate can start a new timer later.
void ScriptSearch::StopTimer() {
  if (m_timer >= 0 && GetTimerQueue())
    RemoveTimer(m_timer);
  m_timer = -1;
}

ScriptSearch::ScriptSearch() : m_tick(SystemTick) {}

ScriptSearch::~ScriptSearch() {
  StopTimer();
  DetachAll();
  if (g_bar == this)
    g_bar = nullptr;
}

void ScriptSearch::Init(Element* group) {
  // The listeners on the previous group's controls go first; otherwise the old controls would
  // still send their events here after m_group is replaced.
  if (m_group)
    for (const char16_t* name :
         {u"efScriptSearch", u"pbCancelScriptSearch", u"pbScriptSearchNext", u"pbScriptSearchBack", u"cbSearchScope"})
      if (Element* control = FindElementNamed(m_group.Get(), name))
        control->RemoveListener(this, String());
  StopTimer();
  m_group = group;
  m_entry = FindElementNamed(group, u"efScriptSearch");
  m_status = FindElementNamed(group, u"txtStatus");
  m_scopeBox = FindElementNamed(group, u"cbSearchScope");
  // The stored scope is put into the list before the listeners are added below, so restoring it is
  // not handled as a change. With nothing stored, m_scope keeps its value.
  String stored = Settings::Load(nullptr, String(u"ScriptSearchScope"), Var()).GetString();
  if (!stored.IsEmpty())
    SetScope(stored);
  for (const char16_t* name :
       {u"efScriptSearch", u"pbCancelScriptSearch", u"pbScriptSearchNext", u"pbScriptSearchBack", u"cbSearchScope"})
    if (Element* control = FindElementNamed(group, name))
      control->AddListener(this, String(), false);
}

void ScriptSearch::SetSearchText(const String& text) {
  m_text = text;
  if (m_entry)
    m_entry->SetProperty(String(u"caption"), Var::VarFromString(text));
}

String ScriptSearch::GetScope() const { return m_scope; }

void ScriptSearch::SetScope(const String& scope) {
  m_scope = scope;
  if (m_scopeBox)
    m_scopeBox->SetValue(Var::VarFromString(scope));
}

void ScriptSearch::Activate(bool alwaysFocus) {
  if (!m_group)
    return;
  Var shown;
  m_group->GetProperty(String(u"visible"), shown);
  // Read before the bar is shown, because a bar that was hidden takes the focus below even when
  // alwaysFocus is false.
  bool wasVisible = shown.GetBool();
  if (!wasVisible)
    m_group->SetProperty(String(u"visible"), Var::VarFromBool(true));
  if (m_timer < 0 && GetTimerQueue())
    m_timer = AddTimer(kTimerPeriodMs, kTimerPeriodMs, this, 1);
  // FindNext passes false, so stepping through matches with a visible bar and a filled entry does
  // not pull the keyboard out of the editor.
  if (alwaysFocus || Caption(m_entry.Get()).IsEmpty() || !wasVisible)
    if (m_entry && m_entry->IsKindOf(u"Window"))
      static_cast<Window*>(m_entry.Get())->SetFocus();
}

void ScriptSearch::Close() {
  if (!m_group)
    return;
  // The keyboard was in the bar (its entry, a button or the scope list) or
  // nowhere: the editor takes it back, so what is typed next goes there.
  bool barFocused = true;
  // Looked up before the group is hidden, while the focus still tells where the user was typing.
  if (Element* focused = Window::GetFocusedElement()) {
    barFocused = false;
    for (Element* e = focused; e && !barFocused; e = e->GetParentWindow())
      barFocused = e == m_group.Get();
  }
  m_group->SetProperty(String(u"visible"), Var::VarFromBool(false));
  StopTimer();
  if (barFocused)
    if (ScriptNode* script = CastToScriptNode(Selected()))
      script->FocusEditor();
}

// Marks the results stale without clearing them; m_results keeps the old records until Rebuild
// runs. Each call restarts the pause, so a run of quick keystrokes leads to one search after the
// last of them.
void ScriptSearch::ResetProgress() {
  m_current = -1;
  m_lastChange = m_tick();
  m_dirty = true;
  if (m_entry)
    m_text = Caption(m_entry.Get());
  // The status is emptied once (each change of a caption lays the bar out
  // again, which would disturb the editor being typed in).
  if (m_statusText.IsEmpty())
    return;
  m_statusText.Empty();
  if (m_status)
    m_status->SetProperty(String(u"caption"), Var::VarFromString(String()));
}

// Returns true only when the results were collected again. Without force it also waits until
// kRebuildPauseMs has passed since the last change; with force only m_dirty counts, so a second
// forced call in a row does nothing.
bool ScriptSearch::Rebuild(bool force) {
  if (!m_dirty)
    return false;
  if (!force && plat::TickElapsed(m_lastChange, m_tick()) < kRebuildPauseMs)
    return false;
  m_results.clear();
  m_current = -1;
  NodeHandler* selected = Selected();
  // A scope other than these three leaves the results empty.
  String scope = GetScope();
  if (scope == u"Module") {
    if (ScriptNode* script = CastToScriptNode(selected))
      SearchModule(script, selected);
  } else if (scope == u"Application") {
    if (AppNode* app = AppNodeOf(selected))
      SearchTree(app, selected);
  } else if (scope == u"All") {
    if (StudioApp* studio = Studio(selected))
      for (const Ref<NodeId>& root : studio::OpenAppRoots(studio))
        SearchTree(studio::FindNodeHandler(root.Get(), studio), selected);
  }
  m_dirty = false;
  m_incremental = false;  // these results answer the change made in the bar
  m_lastChange = m_tick();
  return true;
}

// Visits a node before its children, so the records follow the tree order. Scripts can have
// children too, which is why the walk goes on below a module. A child without a handler ends its
// branch at the check above.
void ScriptSearch::SearchTree(NodeHandler* handler, NodeHandler* selected) {
  if (!handler || !handler->GetNode())
    return;
  if (CastToScriptNode(handler))
    SearchModule(handler, selected);
  StudioApp* studio = Studio(handler);
  if (!studio)
    return;
  for (Ref<NodeId> child = handler->GetNode()->GetFirstChild(); child; child = child->GetNextSibling())
    SearchTree(studio::FindNodeHandler(child.Get(), studio), selected);
}

// Appends the module's matches in ascending order. In the selected module it also adds a record
// with end -1 at the caret, which marks where the search began. With matches at 10 and 40 and the
// caret at 25, the starts become 10, 25, 40 and m_current is 1.
void ScriptSearch::SearchModule(NodeHandler* handler, NodeHandler* selected) {
  ScriptNode* script = CastToScriptNode(handler);
  if (!script || !script->GetNode() || m_text.IsEmpty())
    return;
  NodeGuid module = script->GetNode()->GetGuid();
  int32_t caret = handler == selected ? script->GetCaretPos() : -1;
  auto caretMark = [&] {
    m_results.push_back(Record{module, caret, -1});
    m_current = int32_t(m_results.size()) - 1;
  };
  for (int32_t pos = -1;;) {
    // Goes on one character after the last match's start, not after its end, so overlapping
    // matches count: "aa" in "aaaa" is found at 0, 1 and 2.
    int32_t found = script->FindText(m_text, pos + 1, 0);
    if (found < 0)
      break;
    if (m_current < 0 && caret != -1 && caret < found)
      caretMark();
    m_results.push_back(Record{module, found, found + m_text.Length()});
    pos = found;
  }
  // No match starts after the caret, or there is none at all, so the mark goes last. The results
  // can therefore hold a mark and no match, which FindNext tests for.
  if (m_current < 0 && caret != -1)
    caretMark();
}

// Wraps at both ends; adding count before the modulo keeps the backward index from going negative.
// With 3 records, back from 0 gives (0 + 3 - 1) % 3 = 2. The results must not be empty, or the
// modulo would divide by zero.
void ScriptSearch::Step(bool back) {
  int32_t count = int32_t(m_results.size());
  if (m_current < 0)
    m_current = back ? count - 1 : 0;
  else
    m_current = back ? (m_current + count - 1) % count : (m_current + 1) % count;
}

void ScriptSearch::FindNext(bool back) {
  Activate(false);
  if (m_entry)
    m_text = Caption(m_entry.Get());
  if (m_text.IsEmpty()) {
    if (m_entry && m_entry->IsKindOf(u"Window"))
      static_cast<Window*>(m_entry.Get())->SetFocus();
    return;
  }
  Rebuild(true);
  if (m_results.empty())
    return;
  // A lone match is shown; only results without any match are "not found".
  bool anyMatch = false;
  for (const Record& record : m_results)
    anyMatch = anyMatch || record.end != -1;
  if (!anyMatch) {
    String text;
    text.Format(u"'%s' not found.", m_text.GetWChars());
    SetStatus(text, u"#ffc0c0");
    return;
  }
  NodeHandler* selected = Selected();
  ScriptNode* script = CastToScriptNode(selected);
  if (script && script->GetNode()) {
    const NodeGuid& module = script->GetNode()->GetGuid();
    int32_t caret = script->GetCaretPos();
    int32_t reached = -1;
    bool after = false;
    // The position is taken from the live caret, not from m_current, since the user may have moved
    // it since the last step. A module's records are contiguous and ascending, so the first start
    // beyond the caret ends the loop; without one, `reached` stays on the module's last record.
    for (int32_t i = 0; i < int32_t(m_results.size()); ++i) {
      if (m_results[size_t(i)].module != module)
        continue;
      reached = i;
      if (m_results[size_t(i)].start > caret) {
        after = true;
        break;
      }
    }
    m_current = reached < 0 ? 0 : reached;
    if (back) {
      Step(true);
      const Record& record = m_results[size_t(m_current)];
      // The caret may still be in or at the end of the match shown last. With matches 10-13, 40-43
      // and 70-73 and the caret at 43, the first step back from 70 lands on 40-43 again, so a
      // second one goes to 10-13.
      if (record.start <= caret && caret <= record.end)
        Step(true);
    } else if (!after || reached < 0) {
      Step(false);
    }
  } else {
    Step(back);
  }
  ShowCurrent();
}

void ScriptSearch::ShowCurrent() {
  if (m_current < 0 || m_current >= int32_t(m_results.size()))
    return;
  const Record& record = m_results[size_t(m_current)];
  StudioApp* studio = Studio(Selected());
  // Records hold the module's GUID and not a pointer, so a module that has gone since the search
  // is simply not found here.
  ScriptNode* script = studio ? CastToScriptNode(studio::FindNodeHandler(record.module.ToString(), studio)) : nullptr;
  if (!script)
    return;
  // Opening the page can move the keyboard away from the bar, so the entry takes it back and
  // typing can go on there.
  if (!script->IsDesignOpen()) {
    NavigateToNode(script->GetNode(), false);
    if (m_entry && m_entry->IsKindOf(u"Window"))
      static_cast<Window*>(m_entry.Get())->SetFocus();
  }
  // Reaching the caret mark means the search came round to its start: the caret is put there with
  // nothing selected, and the status says the search is complete.
  bool mark = record.end == -1;
  script->SelectRange(record.start, mark ? 0 : record.end - record.start);
  String text;
  text.Format(mark ? u"'%s' search complete." : u"'%s' found.", m_text.GetWChars());
  SetStatus(text, mark ? u"#ffffc0" : u"#f0f0f0");
}

void ScriptSearch::SearchWord(bool back) {
  Activate(false);
  ScriptNode* script = CastToScriptNode(Selected());
  if (!script) {
    if (m_entry && m_entry->IsKindOf(u"Window"))
      static_cast<Window*>(m_entry.Get())->SetFocus();
    return;
  }
  String word = script->GetWordAtCaret();
  // A word that differs only in case keeps the present text and results. An empty word empties the
  // entry, and FindNext then just focuses it.
  if (!word.EqualsNoCase(m_text)) {
    ResetProgress();
    SetSearchText(word);
  }
  Rebuild(true);
  FindNext(back);
}

void ScriptSearch::SetStatus(const String& text, const char16_t* color) {
  // Kept even without a status element, because ResetProgress uses this copy to decide whether the
  // caption needs emptying.
  m_statusText = text;
  m_statusColor = String(color);
  if (m_status) {
    m_status->SetProperty(String(u"caption"), Var::VarFromString(text));
    m_status->SetProperty(String(u"bkColor"), Var::VarFromString(m_statusColor));
  }
}

void ScriptSearch::OnEvent(EventRecord& record) {
  // Handling an event can open pages and move the focus; the reference held here keeps the bar
  // alive until the handler returns, even if it is released meanwhile.
  KeepAlive<ScriptSearch> keep(this);
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  String source = args.GetElementString(u"Source", u"");
  if (name.EqualsNoCase(u"Accept")) {
    Rebuild(true);
    FindNext(false);
  } else if (name.EqualsNoCase(u"Cancel")) {
    Close();
  } else if (name.EqualsNoCase(u"Changed")) {
    // The dirty flag is cleared after use, so a later Changed event without a new edit does not
    // restart the search.
    if (m_entry && m_entry->IsDirty()) {
      ResetProgress();
      m_incremental = true;
      m_entry->SetDirty(false);
    }
  } else if (name.EqualsNoCase(u"Clicked")) {
    if (source.EqualsNoCase(u"pbCancelScriptSearch"))
      Close();
    else if (source.EqualsNoCase(u"pbScriptSearchNext") || source.EqualsNoCase(u"pbScriptSearchBack"))
      FindNext(source.EqualsNoCase(u"pbScriptSearchBack"));
  } else if (name.EqualsNoCase(u"SelectionChange")) {
    // Only a choice made by the user is saved; a scope set from code must not overwrite the stored
    // setting.
    if (source.EqualsNoCase(u"cbSearchScope") && args.GetElementBool(u"ByUser", false)) {
      Var value;
      if (m_scopeBox)
        m_scopeBox->GetValue(value);
      if (!value.GetString().IsEmpty())
        m_scope = value.GetString();
      ResetProgress();
      m_incremental = true;
      Settings::Save(nullptr, String(u"ScriptSearchScope"), Var::VarFromString(GetScope()));
    }
  } else if (name.EqualsNoCase(u"Timer")) {
    // Only a change made in the bar searches by itself: an edit of a script
    // or of the tree marks the results stale for the next step, and never
    // moves the caret of the script being typed in.
    if (m_incremental && Rebuild(false))
      FindNext(false);
  } else if (name.EqualsNoCase(u"NodesAdded") || name.EqualsNoCase(u"NodesRemoved")) {
    ResetProgress();
  }
}
