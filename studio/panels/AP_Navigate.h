// The pages of the studio's main area and their back/forward history, as a
// web browser keeps one: showing a page drops the pages ahead of the current
// one and appends it. Pages: the Get Started page and the node pages.
//
// Main thread only.
#pragma once

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"

#include <utility>
#include <vector>

class Element;
class NodeHandler;
class NodeId;

class Navigation : public Object, public EventListener {
  DT_OBJECT(Navigation, Object)

public:
  ~Navigation() override;

  // The class name.
  virtual String GetTitle();
  // The page became current; it builds its content in the main area.
  virtual void Enter(Navigation* previous);
  virtual void Leave(Navigation* next);
  // Asked of the current page for a new one: true keeps this page current
  // with the new one taken in (by default, a page of the same class).
  virtual bool Absorb(Navigation* page);
  void OnEvent(EventRecord& record) override;
};

// The start page: recent and sample applications, new applications, the
// version.
class GetStartedNavigation : public Navigation {
  DT_OBJECT(GetStartedNavigation, Navigation)

public:
  void Enter(Navigation* previous) override;
  void Leave(Navigation* next) override;
  void OnEvent(EventRecord& record) override;
};

// The page of one or more project nodes: the design page of the node chosen
// for them, a path bar, and the panels for the nodes.
class NodeNavigation : public Navigation {
  DT_OBJECT(NodeNavigation, Navigation)

public:
  explicit NodeNavigation(List<String>* nodeIds);

  String GetTitle() override;
  void Enter(Navigation* previous) override;
  void Leave(Navigation* next) override;
  bool Absorb(Navigation* page) override;
  void OnEvent(EventRecord& record) override;

  List<String>* GetNodeIds() const { return m_nodeIds.Get(); }
  const String& GetDesignNodeId() const { return m_designNodeId; }
  // The listed nodes and their ancestors; of a context-exclusive type only
  // the first met.
  Ref<List<String>> GetContextNodes();
  // The node whose design page shows the listed nodes; empty for none or a
  // tie.
  String ChooseDesignNode();
  void BuildPathBar();

private:
  void AddPathText(Element* bar, const String& text, const String& target);

  Ref<List<String>> m_nodeIds;
  String m_designNodeId;
  // The path bar's links and the node each one leads to.
  std::vector<std::pair<Ref<Element>, String>> m_links;
};

// Shows a page (null: leaves the current one), with refreshing paused
// around it when pause is set. Ignored while the studio exits.
void Navigate(Ref<Navigation> page, bool pause);
// Shows the page of the nodes that have handlers, unless they are already
// the tree's selection in this order (always when forced).
void NavigateToNodes(List<String>* ids, bool force);
void NavigateToNode(NodeId* node, bool force);
// The current node page's path bar, built again when the node is on it (its
// name changed).
void RefreshPathBar(NodeId* node);
void NavigateBack();
void NavigateNext();
bool CanNavigateBack();
bool CanNavigateNext();
Ref<Navigation> GetCurrentNavigation();
// The handler of the current node page's design node, or null.
NodeHandler* GetCurrentDesignHandler();
// Leaves the current page and drops the history (the studio's exit).
void ClearNavigationHistory();
// One application of a Get Started list: its picture when one lies beside
// it, its name as a link that opens it (heard by the listener, when given;
// the Get Started page hears it through the main form) and, for a sample,
// its description below.
void AddProjectEntry(Element* container, const String& path, bool recent, EventListener* listener);
// The Get Started page, shown after clearing the status.
void ShowGetStartedPage();
