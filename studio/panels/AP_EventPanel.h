// The Events panel: the events of the nodes selected in the project tree,
// those with a handler function coloured; a click opens the handler,
// writing its stub first when there is none.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "studio/AP_Studio.h"

class Element;
class EventRecord;
class Grid;
template <class T>
class List;

class EventPanel : public Object, public EventListener {
  DT_OBJECT(EventPanel, Object)

public:
  EventPanel();
  ~EventPanel() override;

  // The controller whose node handlers the panel reaches (by default the
  // process's own, taken at Init).
  void SetStudio(StudioApp* studio) { m_studio = studio; }
  // Builds the grid (named by name) in the container, whose caption the
  // panel sets.
  void Init(Element* container, const String& name);
  void SetVisible(bool visible);
  // The events of the selected nodes (identity texts).
  void Refresh(List<String>* selection);
  void OnEvent(EventRecord& record) override;

  Grid* GetGrid() const;

private:
  Ref<Element> m_grid;
  Ref<Element> m_container;
  Ref<List<String>> m_selection;
  StudioApp* m_studio = nullptr;
};

// The row colour of an event whose handler function exists.
constexpr uint32_t kHandledEventColor = 0xC8FFFF;


// frmMain "AfterOpen" makes the panel in grpPanelEvents; the tree's
// "SelectionChanged" refreshes it; "Term" releases it.
void OnEventPanelFormOpened(EventRecord& event);
void OnEventPanelSelectionChanged(EventRecord& event);
void OnEventPanelTerm(EventRecord& event);
