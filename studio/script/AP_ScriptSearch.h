// The script search bar: searches the script modules of the selected module,
// of the selected node's application or of every open application for a
// text (ignoring case), and steps through the matches, forwards and
// backwards, wrapping around. A caret mark stands for where the search
// started in the selected module; reaching it again completes the round.
//
// One bar serves every script page. Typing in the bar searches once 400 ms
// have passed since the last change, checked on a "Timer" event every 100 ms
// while the bar is shown; edits of scripts only mark the results stale.
// Main thread only.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "repository/DT_NodeGuid.h"
#include "system/DT_Event.h"

class Element;
class NodeHandler;

class ScriptSearch : public Object, public EventListener {
  DT_OBJECT(ScriptSearch, Object)

public:
  // The pause after the last change before typing searches.
  static constexpr uint32_t kRebuildPauseMs = 400;

  // One match, or the caret mark (end -1).
  struct Record {
    NodeGuid module;
    int32_t start = 0;
    int32_t end = 0;
  };

  ScriptSearch();
  ~ScriptSearch() override;

  // Binds the bar to the search group's controls and subscribes to them and
  // to the controller's events.
  void Init(Element* group);
  void Activate(bool alwaysFocus);
  void Close();
  // The results are out of date: the search text is read again.
  void ResetProgress();
  void FindNext(bool back);
  // Searches for the word at the caret of the selected script.
  void SearchWord(bool back);
  void OnEvent(EventRecord& record) override;
  // Rebuilds the results when out of date (and, unless forced, after the
  // pause); true when it did.
  bool Rebuild(bool force);

  // The text, and the scope ("Module", "Application" or "All": the stored
  // setting, then the user's choice in the combo box).
  const String& GetSearchText() const { return m_text; }
  void SetSearchText(const String& text);
  String GetScope() const;
  void SetScope(const String& scope);
  const String& GetStatusText() const { return m_statusText; }
  const String& GetStatusColor() const { return m_statusColor; }
  const std::vector<Record>& GetResults() const { return m_results; }
  // The index of the current record, -1 for none.
  int32_t GetCurrent() const { return m_current; }

  // The millisecond tick the pause is measured on (the system's by default).
  using TickSource = uint32_t (*)();
  void SetTickSource(TickSource source) { m_tick = source; }
  // The node selected in the project tree: the controller's selection unless
  // a query is installed.
  using SelectionQuery = NodeHandler* (*)();
  static void SetSelectionQuery(SelectionQuery query);

private:
  void SearchTree(NodeHandler* handler, NodeHandler* selected);
  void SearchModule(NodeHandler* handler, NodeHandler* selected);
  void Step(bool back);
  void ShowCurrent();
  void SetStatus(const String& text, const char16_t* color);
  NodeHandler* Selected() const;
  void StopTimer();

  Ref<Element> m_group;
  Ref<Element> m_entry;
  Ref<Element> m_status;
  Ref<Element> m_scopeBox;
  String m_text;
  String m_scope = String(u"Module");
  String m_statusText;
  String m_statusColor;
  bool m_dirty = true;
  bool m_incremental = false;  // the text or scope changed in the bar: search after the pause
  uint32_t m_lastChange = 0;
  std::vector<Record> m_results;
  int32_t m_current = -1;
  TickSource m_tick;
  int32_t m_timer = -1;  // the 100 ms "Timer" while the bar is shown
};

// The bar the studio shows, or null before its group was made.
ScriptSearch* GetScriptSearch();
void SetScriptSearch(ScriptSearch* bar);
// Makes the studio's bar (once) and binds it to the search group of the
// design area; ReleaseScriptSearch lets it go at shut-down.
void BindScriptSearch(Element* group);
void ReleaseScriptSearch();
