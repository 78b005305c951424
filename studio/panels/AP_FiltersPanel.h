// The page filters panel: the pages of the form the selected nodes belong
// to, with a tick for each page the form shows.
//
// A form declares its pages in "PageFilterOptions" and shows those named in
// "pageFilter" (both are page names joined with "|"); an element names its
// page in "Page". The panel lists the declared pages, then those only
// elements use, sorted ignoring case (rows from 1; column 1 the tick,
// column 2 the name), and lets the user tick, add, rename and delete pages.
// Each change of the form is one undoable action. A page name holding "|"
// would read back as two pages and is refused.
//
// Main thread only.
#pragma once

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "studio/AP_Studio.h"

class Element;
class Grid;
class NodeHandler;
class NodeId;

class FiltersPanel : public Object, public EventListener {
  DT_OBJECT(FiltersPanel, Object)

public:
  FiltersPanel();
  ~FiltersPanel() override;

  // Finds grdPageFilters in the container (its absence is fatal) and listens
  // to it and to the buttons pbNewFilter, pbDelFilter and pbExcFilter.
  void Init(Element* container);
  // The form of the selected nodes (identity texts); none when they belong
  // to no form or to several.
  void Refresh(List<String>* selection);
  // Appends the current form's page names: the declared ones, then those
  // the form's elements use, without duplicates ignoring case.
  void GetPageList(List<String>& pages);
  void OnEvent(EventRecord& record) override;

  NodeHandler* GetForm() const { return m_form.Get(); }
  // The controller whose node handlers the panel reaches (by default the
  // process's own, taken at Init).
  void SetStudio(StudioApp* studio) { m_studio = studio; }
  // Declares a page (one undo step); a name already listed does nothing, a
  // name with "|" is refused with a message. False when refused.
  bool AddPage(const String& name);
  // Deletes the current row's page unless elements use it (they are then
  // listed in an error message and nothing changes).
  void DeletePage();
  // Writes the shown pages after the tick of the row changed (-1: none).
  void ApplyFilter(int32_t changedRow);
  // Declares the pages the grid lists (after one was deleted or renamed).
  void WritePageOptions();

private:
  void Fill();
  void FindPageUsers(NodeId* node, const String& page, List<String>& users);
  void UpdateDeleteButton();
  void OnNewFilterClicked();
  // One undoable change of one attribute of the form.
  void ChangeForm(const char16_t* attribute, const String& value);

  void Refuse(const String& text);

  StudioApp* m_studio = nullptr;
  Ref<Element> m_container;
  Ref<Grid> m_grid;
  Ref<NodeHandler> m_form;
};

// The panel of the studio's main form, made when the form opens; null
// before, after the studio's end, and in tests that make their own.
FiltersPanel* GetFiltersPanel();
void SetFiltersPanel(FiltersPanel* panel);

// Page names are joined with "|": one that holds it cannot be stored.
bool IsStorablePageName(const String& name);

// frmMain "AfterOpen": the panel is made on grpPanelFilters; "Term" lets it
// go.
void OnFiltersPanelFormOpened(EventRecord& event);
void OnFiltersPanelTerm(EventRecord& event);
