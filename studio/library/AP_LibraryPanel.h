// The studio's Library panel: an index tree of the script library, a
// documentation page per identifier with back and forward history, and a
// search by part of a name (AP_LibSearch.h), on the three tabs of the main
// form's group "grpPanelLibrary".
//
// A page is first built as a tree of element descriptions (type, properties
// by name as texts in the order they are set, and the link a click follows),
// then made into the runtime's elements in the panel's groups. Links carry
// their topic, the qualified name of an identifier, which is looked up again
// each time a page is built.
//
// Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "studio/AP_Studio.h"
#include "studio/library/AP_LibSearch.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"

#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class Element;
class HiveSourceNode;
class IdentifierTI;
class TypeNamespace;

// One element of a page: its script type, its properties in the order they
// are set, what a click on it does, and its children in order.
struct LibElement {
  String type;
  std::vector<std::pair<String, String>> props;
  String link;                                  // the topic, "__back" or "__next"
  // A copy button's example, held while the page lives: a library read from
  // a hive hands out a new node object at each step through its tree.
  std::shared_ptr<HiveSourceNode> example;
  std::list<LibElement> children;

  LibElement& Add(const char16_t* elementType, std::vector<std::pair<String, String>> properties);
  // The value of the property (the last one set under the name, ignoring case).
  String Prop(const char16_t* name) const;
};

// The image name of an identifier by its kind; empty for none.
String GetLibraryIcon(IdentifierTI* identifier);
// The background and edge colours ("#rrggbb") of the shaded boxes: the
// scheme colour 5 % and 30 % darker.
void LibraryShadeColors(ColorRef scheme, String& background, String& edge);
// An example's code as the clipboard gets it: bare line feeds become CR LF.
String ExampleClipboardText(const String& text);
// The interfaces derived from the base (itself left out), searched from the
// namespace into nested namespaces.
void CollectDerivedTypes(const String& baseName, TypeNamespace* ns, std::vector<LibraryEntry>& list);

// The topics shown, oldest first, and the current one.
class LibraryHistory {
public:
  // Records a topic shown anew: the entries after the current one go, the
  // topic is appended and becomes current. False (nothing changed) when it
  // equals the shown topic, ignoring case.
  bool Show(const String& topic, const String& shownTopic);
  bool GoBack();
  bool GoForward();
  bool HasPrevious() const { return m_current > 0; }
  bool HasNext() const { return m_current >= 0 && m_current + 1 < int32_t(m_topics.size()); }
  String Current() const { return m_current >= 0 ? m_topics[size_t(m_current)] : String(); }
  const std::vector<String>& Topics() const { return m_topics; }

private:
  std::vector<String> m_topics;
  int32_t m_current = -1;
};

// Builds one topic's page into two regions: the navigation bar (title block)
// and the content.
class LibraryPageBuilder {
public:
  LibraryPageBuilder(bool hasPrevious, bool hasNext, ColorRef shadeScheme);
  void BuildPage(IdentifierTI* identifier);
  LibElement& Navigation() { return m_nav; }
  LibElement& Content() { return m_content; }

private:
  void BuildPageHeader(IdentifierTI* identifier);
  void AddNavigationButtons(LibElement& parent);
  LibElement& AddSection(LibElement& parent, const String& title, bool flow);
  void AddParagraph(LibElement& parent, const String& text, bool indent);
  void AddLink(LibElement& parent, const String& caption, const String& font, const String& topic);
  void AddDescribed(LibElement& parent, const String& description);
  void AddRemarks(LibElement& parent, IdentifierTI* identifier);
  void AddExamples(LibElement& parent, IdentifierTI* identifier);
  void BuildMemberSections(TypeNamespace* ns);
  void BuildPropertyPage(IdentifierTI* identifier);
  void BuildMethodPage(IdentifierTI* identifier);
  void BuildConstantPage(IdentifierTI* identifier);
  void BuildInterfacePage(IdentifierTI* identifier);
  void BuildEnumPage(IdentifierTI* identifier);
  void BuildEventPage(IdentifierTI* identifier);
  void BuildInstancePage(IdentifierTI* identifier);

  bool m_hasPrevious, m_hasNext;
  String m_shade, m_edge;
  LibElement m_nav;
  LibElement m_content;
};

// The panel: the elements it built in the host group, the history, the
// search and the index.
class LibraryPanel : public Object, public EventListener {
  DT_OBJECT(LibraryPanel, Object)

public:
  LibraryPanel();
  ~LibraryPanel() override;

  // Builds the three tabs' elements in the group and refreshes once.
  bool Init(Element* group);
  void Refresh();
  void ShowTopic(const String& topic);
  // Shows the panel through the studio's panel service.
  void Show();
  void ShowIndexTab();
  void ShowSearchTab();
  void GoBack();
  void GoForward();
  void OnEvent(EventRecord& event) override;

  // The roots the index and the search walk: the runtime's global interface
  // (its instances lead to the library's namespaces), then any others.
  void SetTypeNamespaces(std::vector<Ref<TypeNamespace>> roots);
  const LibraryHistory& History() const { return m_history; }
  const String& ShownTopic() const { return m_shownTopic; }
  LibrarySearch& Search() { return m_search; }
  // The index items as (parent key, key, caption), in insertion order.
  struct IndexItem {
    String parent, key, caption, link, description, icon;
  };
  const std::vector<IndexItem>& IndexItems() const { return m_indexItems; }
  // Builds the index items of the roots (the tree gets them when there is one).
  void BuildIndex(bool rebuild);
  // Runs the search with the text and fills the hits group.
  void RunSearch(const String& text);
  void ShowBrowsePage();
  // The page as built last (for the panel's own elements and the tests).
  const LibElement* PageNavigation() const { return m_pageNav.get(); }
  const LibElement* PageContent() const { return m_pageContent.get(); }
  const LibElement& HitButtons() const { return m_hitButtons; }
  // A click on an element that carries a link or an example.
  void FollowLink(const String& link);
  void CopyExample(const std::weak_ptr<HiveSourceNode>& example);

private:
  void AddIndexItems(TypeNamespace* ns, const String& parentKey, int32_t total, int32_t& done,
                     std::vector<TypeNamespace*>& path);
  Ref<Element> Realize(Element* parent, const LibElement& spec);
  void ClearLinks(Element* region);
  String CurrentTabName();
  void SetCurrentTab(const char16_t* name);
  void ShowSearchPage(bool rebuild);

  class Progress;
  StudioApp* m_studio = nullptr;  // the controller listened to, when there is one
  Progress* m_progress = nullptr;  // while the index is built
  Ref<Element> m_host, m_indexTree, m_indexDesc, m_browse, m_nav, m_content, m_hits, m_searchField, m_searchStatus;
  int32_t m_indexCounter = 0;
  bool m_fetched = false;
  bool m_indexBuilt = false;
  std::vector<Ref<TypeNamespace>> m_roots;
  std::vector<IndexItem> m_indexItems;
  LibrarySearch m_search;
  LibraryHistory m_history;
  String m_shownTopic;
  std::unique_ptr<LibElement> m_pageNav, m_pageContent;
  LibElement m_hitButtons;
  // What a click on each link element does.
  std::map<Element*, const LibElement*> m_links;
  std::vector<std::unique_ptr<LibElement>> m_kept;
};

// The panel of this studio process, made on first use; null before the main
// form exists.
LibraryPanel* GetLibraryPanel();
// Makes the Library panel visible with its Index tab, its Search tab, or the
// page of a topic (a qualified type-information name).
void ShowLibraryIndex();
void ShowLibrarySearch();
void ShowInLibrary(const String& topic);
// frmMain "AfterOpen": the panel is built into the main form's
// "grpPanelLibrary".
void OnMainOpenedLibrary(EventRecord& event);
// The application's "Term": the panel goes.
void OnLibraryPanelTerm(EventRecord& event);
