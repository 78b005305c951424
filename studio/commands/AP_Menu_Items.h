// The items the studio's menus are made of: each node of the menu
// definition becomes the push buttons, texts and separators of one item in a
// bar, a drop-down, a context popup or the toolbar. Items that hold items
// (drop-downs and the bars) are popups; the bar at the top of a tree fires
// the tree's "MenuCommand" and "MenuSelect".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "studio/commands/AP_Menu.h"
#include "system/DT_Event.h"

class Element;
class NodeId;
class MenuPopup;

class MenuItem : public Object {
public:
  MenuItem(NodeId* definition, MenuPopup* parent, uint32_t flags);

  // Makes the item's elements as the last children of the container.
  virtual void Build(Element* container) = 0;
  virtual void SetDisabledReason(const String& reason) { (void)reason; }
  // Pixels the item's row needs; 0 when it has no row.
  virtual int32_t GetNaturalWidth() { return 0; }
  virtual void SetWidth(int32_t pixels) { (void)pixels; }
  virtual String GetTooltipTitle() { return String(); }
  virtual void SetEnabled(bool enabled) { (void)enabled; }

  // Enables the item when the word holds every flag of its requirements,
  // else disables it with the reason of the first missing flag. An item
  // without requirements is left alone.
  void TestState(int32_t flags);

  NodeId* GetDefinition() const { return m_node.Get(); }
  const String& GetName() const { return m_name; }
  uint32_t GetFlags() const { return m_flags; }
  // The bar at the top of the item's tree (null for an item of none).
  MenuBar* GetRoot();

protected:
  // The definition's attribute (names compare without case).
  String Attr(const char16_t* name) const;

  Ref<NodeId> m_node;
  String m_name;
  int32_t m_requirements = 0;
  int32_t m_lastMissing = -1;  // none applied yet
  MenuPopup* m_parent;
  uint32_t m_flags;
};

using MenuItemList = std::vector<Ref<MenuItem>>;

// One attribute of an element the menus make.
struct MenuAttribute {
  const char16_t* name;
  String value;
};
// An element of the script type made from the attributes (empty values left
// out; "name" names it); null when the type is unknown.
Ref<Element> MakeMenuElement(const char16_t* type, const std::vector<MenuAttribute>& attributes);
// Appends the element to the container (made at once when the container
// is) and lays the container out again.
void AppendMenuElement(Element* container, Element* child);

// Makes the item of one definition node by its element name ("Command",
// "Toggle", "SubMenu", "Separator", "Text"; any other: none) and builds it
// into the container.
Ref<MenuItem> CreateMenuItem(NodeId* definition, MenuPopup* parent, Element* container, uint32_t flags);

// An item that holds items. Only the bar at the top uses the lists and the
// drop-down overrides; the others reach it through their parents.
class MenuPopup : public MenuItem, public EventSource {
public:
  MenuPopup(NodeId* definition, MenuPopup* parent, uint32_t flags);
  ~MenuPopup() override;

  // After the listeners of a "MenuCommand": the state applied again.
  void OnEvent(EventRecord& record) override;

  // Replaces what the named drop-down shows, in drop-downs and context
  // popups alike, until the next call for that name.
  void SetSubMenuOverride(const String& name, NodeId* definition);
  // The node whose children a popup of that definition shows.
  Ref<NodeId> EffectiveDefinition(NodeId* definition);
  // Fills the container with the items of the effective definition; rows of
  // a popup (no flag 8) get one width: the widest plus 20 (none for an
  // unshaded definition), at least 150.
  void BuildPopupItems(Element* container, uint32_t flags, MenuItemList& list);

  // The state test on the bar's items, the last drop-down's and the
  // toolbar's.
  void ApplyState(int32_t flags);
  // Shows the popup of the items whose contexts meet the "|"-separated list;
  // nothing when none does.
  void ShowContextPopup(const String& contexts);
  // Rebuilds the toolbar into the container (remembered for later rebuilds).
  void BuildToolbar(Element* container);
  // The add/remove popup of an item's button.
  void ShowToolbarItemMenu(MenuItem& item);
  // Opens a drop-down of the item's definition below (in a bar) or beside
  // its button; a choice fires "MenuCommand". True when something was
  // chosen.
  bool ShowDropDown(MenuPopup& item, Element* button);

  const MenuItemList& GetToolbarItems() const { return m_toolbarItems; }
  const MenuItemList& GetDropDownItems() const { return m_dropDownItems; }

  // Announces a chosen command (deferred, the state applied after it) and a
  // drop-down about to open (at once).
  void FireMenuCommand(const String& name);
  void FireMenuSelect(const String& name);

protected:
  void BuildToolbarInto(Element* container);
  void BuildToolbarItems(NodeId* node, Element* toolbar);
  void AddContextItems(const std::vector<String>& contexts, int32_t word, NodeId* top, Element* form,
                       MenuItemList& list);
  bool HasContextItems(const std::vector<String>& contexts, NodeId* node, int32_t word);

  Ref<Element> m_toolbarContainer;
  MenuItemList m_barItems, m_toolbarItems, m_contextItems, m_dropDownItems;
  std::vector<std::pair<String, Ref<NodeId>>> m_overrides;
};

// The root of one "Menu" of the definition.
class MenuBar : public MenuPopup {
public:
  explicit MenuBar(NodeId* menu);
  void Build(Element* container) override;
  // Registers every accelerator of the definition below the node on the
  // form the bar stands in (disabled items' too).
  void RegisterAccelerators(NodeId* node);

private:
  Ref<Element> m_form;
};

// A test seam for the popup forms: when set, it is called instead of opening
// the form and answers the form's result. Tests only.
using MenuPopupHook = String (*)(Form* popup, int32_t position, Element* relativeTo);
void SetMenuPopupHook(MenuPopupHook hook);

// The main form's handler of its accelerators that closes the open
// drop-down on Escape: the keys go to the main window's focused element
// while a drop-down is open, so the main form passes Escape on to it.
void OnMenuDropDownAccelerator(EventRecord& event);
