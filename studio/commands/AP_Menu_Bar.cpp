// Menu bars and their popups: the bar's buttons, the drop-downs, the
// context popups, the toolbar with its add/remove popup, and the state
// applied to all of them. Every popup is a small form of push buttons,
// opened as a popup and destroyed when it closes; its result is the name of
// the chosen item.
#include "studio/commands/AP_Menu_Items.h"
#include "core/DT_KeepAlive.h"

#include <algorithm>

#include "core/DT_OptionWords.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute_XML.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/commands/AP_Command.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/commands/AP_State.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"

const char16_t kMenuDefinitionGuid[] = u"FF58D0850A254E31BCE3B5824D1837E0";

namespace {

// When set, OpenPopup takes the chosen name from this hook and does not open the form.
MenuPopupHook g_popupHook = nullptr;

// The drop-down open now (the innermost of a cascade) and the command the
// main form's Escape accelerator fires while it is open.
Form* g_openDropDown = nullptr;
const char16_t kDropDownCancel[] = u"MenuDropDownCancel";
// The accelerator text of Escape: a one-character text names its key code.
const char16_t kEscapeKey[] = u"\x1B";

// Null while there is no application or its default form is no Form; callers test for it.
Form* MainForm() {
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> form = app ? app->GetDefaultForm() : nullptr;
  return form && form->IsKindOf(Form::ClassName()) ? static_cast<Form*>(form.Get()) : nullptr;
}

// While it lives, the drop-down is the open one and Escape on the main form
// closes it; the drop-down it stands in (a cascade's) is open again after.
class OpenDropDownScope {
public:
  // m_outer takes the previous drop-down in the initialiser list, before the body replaces the
  // global pointer.
  explicit OpenDropDownScope(Form* dropDown) : m_outer(g_openDropDown), m_main(MainForm()) {
    g_openDropDown = dropDown;
    if (m_main)
      m_main->SetCustomAccelerator(String(kDropDownCancel), String(kEscapeKey));
  }
  // Only the outermost scope takes the accelerator away. When drop-down B was opened from
  // drop-down A, the end of B makes A the open one and leaves Escape registered for it; the end of
  // A clears both.
  ~OpenDropDownScope() {
    g_openDropDown = m_outer;
    if (m_main && !m_outer)
      m_main->SetCustomAccelerator(String(kDropDownCancel), String());
  }
  OpenDropDownScope(const OpenDropDownScope&) = delete;
  OpenDropDownScope& operator=(const OpenDropDownScope&) = delete;

private:
  Form* m_outer;
  // A counted reference, because the destructor still needs the main form after the popup has run.
  Ref<Form> m_main;
};

// The minimum width of a popup's rows and what a drop-down adds to the
// widest row for its shading.
constexpr int32_t kMinPopupWidth = 150;
constexpr int32_t kShadingMargin = 20;

bool IsSubMenu(NodeId* node) { return node && node->GetType().EqualsNoCase(u"SubMenu"); }

Ref<Element> MakeElement(const char16_t* type, std::initializer_list<MenuAttribute> attributes) {
  return MakeMenuElement(type, std::vector<MenuAttribute>(attributes));
}

// A popup form with the settings every menu popup shares. Escape closes a
// drop-down but not a context popup.
Ref<Form> MakePopupForm(bool contextPopup, bool shaded) {
  // The empty bkColor of an unshaded popup never reaches the form, since MakeMenuElement leaves
  // out attributes with an empty value.
  Ref<Element> made = MakeElement(u"ui-Form", {{u"style", u"popup"},
                                               {u"size", u"sizetofit"},
                                               {u"font", u"Arial;8pt"},
                                               {u"childMargin", u"2"},
                                               {u"childPadding", u"1"},
                                               {u"escapeEnabled", contextPopup ? u"0" : u"1"},
                                               {u"bkColor", shaded ? u"@90;26px,#fffff8,#c7c4b3" : u""}});
  if (!made || !made->IsForm())
    return nullptr;
  return Ref<Form>(static_cast<Form*>(made.Get()));
}

// Opens the popup and answers the name it closed with (empty: no choice);
// the form is destroyed afterwards.
String OpenPopup(Form* form, int32_t position, Element* relativeTo) {
  String chosen;
  if (g_popupHook) {
    chosen = g_popupHook(form, position, relativeTo);
  } else {
    // The popup is owned by the form its button stands in; a popup without such an element gets no
    // owner here.
    if (relativeTo)
      form->SetOwner(Form::Of(relativeTo));
    Var result;
    form->Popup(result, position, relativeTo);
    // A popup that closes without a result leaves the name empty, which callers read as no choice.
    if (!VarIsUninit(result) && !VarIsNull(result))
      chosen = result.GetStringW();
  }
  // This runs on the hook's path too, so callers neither destroy the form nor use it after the
  // call.
  form->Destroy();
  return chosen;
}

// The setting is keyed by the item's GUID, so a renamed command keeps its place on the toolbar.
String ShowToolSetting(NodeId* node) { return GuidTextOf(node) + u"\\showtool"; }

// The stored "\showtool" of the item: 1 shown, 0 removed, -1 never stored.
int32_t StoredShowTool(NodeId* node) {
  // "Never stored" needs an answer of its own: it lets the item's "ToolbarDefault" decide, while a
  // stored 0 keeps the item off the toolbar whatever the default says.
  Var value = Settings::Load(nullptr, ShowToolSetting(node), Var());
  if (VarIsUninit(value) || VarIsNull(value))
    return -1;
  return value.GetBool() ? 1 : 0;
}

// All items are measured before any is set, so every row gets the same width. A widest row of 180
// with an extra of 20 gives 200; a widest row of 90 gives 110, which is raised to 150.
void SetWidths(MenuItemList& items, int32_t extra) {
  int32_t widest = 0;
  for (const Ref<MenuItem>& item : items)
    widest = std::max(widest, item->GetNaturalWidth());
  int32_t width = std::max(widest + extra, kMinPopupWidth);
  for (const Ref<MenuItem>& item : items)
    item->SetWidth(width);
}

Ref<Element> FindChildNamed(Element* container, const String& name) {
  // Only the direct children of the inner container are searched, and the first match without
  // regard to case wins.
  Element* inner = container->GetChildContainer();
  for (Element* child = inner->GetFirstChild(); child; child = child->GetNextSibling())
    if (child->GetName().EqualsNoCase(name))
      return Ref<Element>(child);
  return nullptr;
}

}  // namespace

void SetMenuPopupHook(MenuPopupHook hook) { g_popupHook = hook; }

// Escape arrives here as an accelerator of the main form. It is ignored when no drop-down is open
// or the event names another command.
void OnMenuDropDownAccelerator(EventRecord& event) {
  if (!g_openDropDown || !event.GetArgs().GetElementStringW(u"Command", u"").EqualsNoCase(kDropDownCancel))
    return;
  if (Form* main = MainForm())
    main->AbortCustomAccelerator();
  // The global is a plain pointer that the end of the scope changes, so this reference holds the
  // form while it closes.
  Ref<Form> dropDown(g_openDropDown);
  dropDown->Close();
}

// An attribute with an empty value counts as not given, which lets callers pass optional settings
// in a fixed list. Null when the type cannot be made or is no Element.
Ref<Element> MakeMenuElement(const char16_t* type, const std::vector<MenuAttribute>& attributes) {
  Ref<AttributeSet_XML> set = DT_NEW AttributeSet_XML();
  for (const MenuAttribute& a : attributes)
    if (!a.value.IsEmpty())
      set->SetString(String(a.name), a.value);
  Ref<Object> made = CreateInstanceByType(nullptr, String(type), Var(), set.Get());
  if (!made || !made->IsKindOf(u"Element"))
    return nullptr;
  // An element made without a node takes its name from here.
  Ref<Element> element(static_cast<Element*>(made.Get()));
  for (const MenuAttribute& a : attributes)
    if (String(a.name).EqualsNoCase(u"name") && !a.value.IsEmpty())
      element->SetName(a.value);
  return element;
}

void AppendMenuElement(Element* container, Element* child) {
  container->ChildInsert(child, nullptr, true);
  // A container that already exists on screen will not create a late child by itself, so it is
  // created here; before that, inserting it is enough.
  if (container->GetElementFlags() & ElementCreated)
    child->EnsureCreated();
  container->RequestLayout();
}

Ref<NodeId> FindMenuDefinition() { return NodeIdFromGuidText(kMenuDefinitionGuid); }

// --- MenuPopup -------------------------------------------------------------------

MenuPopup::MenuPopup(NodeId* definition, MenuPopup* parent, uint32_t flags) : MenuItem(definition, parent, flags) {}

MenuPopup::~MenuPopup() = default;

// Only the top of the menu, which has no parent, refreshes the states after a command. ApplyState
// there covers its bar, its open drop-down and its toolbar together.
void MenuPopup::OnEvent(EventRecord& record) {
  if (record.GetName().EqualsNoCase(u"MenuCommand") && !m_parent)
    ApplyState(GetStudioStateFlags());
}

void MenuPopup::FireMenuCommand(const String& name) {
  Var argument;
  argument.SetStringW(name);
  FireEvent(String(u"MenuCommand"), argument, EVENT_OWN_HANDLER, false);
}

void MenuPopup::FireMenuSelect(const String& name) {
  Var argument;
  argument.SetStringW(name);
  FireEvent(String(u"MenuSelect"), argument, 0, true);
}

// One entry is kept per name: a second call for the same menu replaces its definition. A null
// definition leaves the entry in place, but EffectiveDefinition passes over it, so the menu falls
// back to its own items.
void MenuPopup::SetSubMenuOverride(const String& name, NodeId* definition) {
  for (auto& entry : m_overrides) {
    if (entry.first.EqualsNoCase(name)) {
      entry.second = definition;
      return;
    }
  }
  m_overrides.emplace_back(name, Ref<NodeId>(definition));
}

// Overrides are looked up at the root, whichever popup of a cascade asks, so they have to be set
// on the bar. An item without a name matches none and keeps its own definition.
Ref<NodeId> MenuPopup::EffectiveDefinition(NodeId* definition) {
  MenuBar* root = GetRoot();
  if (!definition || !root)
    return Ref<NodeId>(definition);
  String name = definition->GetAttribute(u"Name", String());
  for (const auto& entry : root->m_overrides)
    if (!name.IsEmpty() && entry.first.EqualsNoCase(name) && entry.second)
      return entry.second;
  return Ref<NodeId>(definition);
}

// The container is emptied, but the list is only appended to, so a caller that reuses a list
// clears it first. Items get this popup as their parent.
void MenuPopup::BuildPopupItems(Element* container, uint32_t flags, MenuItemList& list) {
  container->RemoveAllChildren(true);
  Ref<NodeId> definition = EffectiveDefinition(m_node.Get());
  if (!definition)
    return;
  // A child for which no item is made is left out of the list.
  for (Ref<NodeId> child = definition->GetFirstChild(); child; child = child->GetNextSibling())
    if (Ref<MenuItem> item = CreateMenuItem(child.Get(), this, container, flags))
      list.push_back(item);
  // Buttons of a bar keep their own widths; only the rows of a popup are made equally wide.
  if (flags & MenuItemBar)
    return;
  // Read from the effective definition, so an override decides this as well: the fixed Insert text
  // carries noshading="1" and gets no margin.
  bool unshaded = ParseBool(definition->GetAttribute(u"noshading", String()));
  SetWidths(list, unshaded ? 0 : kShadingMargin);
}

void MenuPopup::ApplyState(int32_t flags) {
  // Enabling and tooltips change no list.
  for (const MenuItemList* list : {&m_barItems, &m_dropDownItems, &m_toolbarItems})
    for (const Ref<MenuItem>& item : *list)
      item->TestState(flags);
}

// Opens the drop-down of the item and, when a name was chosen, fires it as "MenuCommand". True
// only when a command was fired.
bool MenuPopup::ShowDropDown(MenuPopup& item, Element* button) {
  // Handlers run while the popup is open and again for the command, and they may rebuild the menu;
  // this holds the item until the return.
  KeepAlive<MenuItem> keep(&item);
  Ref<NodeId> definition = item.EffectiveDefinition(item.GetDefinition());
  bool shaded = !(definition && ParseBool(definition->GetAttribute(u"noshading", String())));
  Ref<Form> form = MakePopupForm(false, shaded);
  if (!form)
    return false;
  m_dropDownItems.clear();
  MenuItemList items;
  // The rows are children of the item but are also listed in this popup, where ApplyState finds
  // them. The local list holds them until the return, even if m_dropDownItems is replaced while
  // the popup is open.
  item.BuildPopupItems(form.Get(), MenuItemPopupRow, items);
  m_dropDownItems = items;
  // The states are applied before the form opens, so rows whose requirements are not met start out
  // disabled.
  ApplyState(GetStudioStateFlags());
  bool inBar = (item.GetFlags() & MenuItemBar) != 0;
  String chosen;
  {
    // The block ends the scope before the command is fired, so the command no longer finds this
    // form as the open drop-down.
    OpenDropDownScope open(form.Get());
    chosen = OpenPopup(form.Get(), inBar ? 0 : 2, button);
  }
  if (chosen.IsEmpty())
    return false;
  FireMenuCommand(chosen);
  // A choice in a cascade closes the popup the cascade stands in.
  if (!inBar && button) {
    // The form is closed only if its style is 1; a button on another kind of form leaves that form
    // open.
    Ref<Element> outer = button->GetForm(false);
    if (outer && outer->IsForm() && static_cast<Form*>(outer.Get())->GetFormStyle() == 1)
      static_cast<Form*>(outer.Get())->Close();
  }
  return true;
}

// Tells whether the item, or for a submenu anything below it, belongs in a popup for these
// contexts. A stored "\context" setting replaces the item's "ContextDefault" altogether; the two
// are not merged.
bool MenuPopup::HasContextItems(const std::vector<String>& contexts, NodeId* node, int32_t word) {
  String own = node->GetAttribute(u"ContextDefault", String());
  Var stored = Settings::Load(nullptr, GuidTextOf(node) + u"\\context", Var());
  if (!VarIsUninit(stored) && !VarIsNull(stored))
    own = stored.GetStringW();
  int32_t mask = ParseRequirements(node->GetAttribute(u"Requirements", String()));
  // Every bit of the mask must be set in the state word. A mask of 6 against a word of 2 leaves 4,
  // so the item is refused; against a word of 7 it leaves 0 and passes. Without a requirement bit
  // the test always passes.
  if (!own.IsEmpty() && (mask & ~word) == 0) {
    // One word in common is enough, compared without case.
    for (const String& mine : SplitOptionWords(own))
      for (const String& asked : contexts)
        if (!mine.IsEmpty() && mine.EqualsNoCase(asked))
          return true;
  }
  if (!IsSubMenu(node))
    return false;
  // A submenu that fails by its own words or requirements still qualifies through a single
  // descendant that passes.
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (HasContextItems(contexts, child.Get(), word))
      return true;
  return false;
}

void MenuPopup::AddContextItems(const std::vector<String>& contexts, int32_t word, NodeId* top, Element* form,
                                MenuItemList& list) {
  // The override counts here, so the Insert menu lists the definition built for the present
  // selection and not the one in the menu file.
  Ref<NodeId> definition = EffectiveDefinition(top);
  if (!definition)
    return;
  for (Ref<NodeId> child = definition->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!HasContextItems(contexts, child.Get(), word))
      continue;
    // One captioned section per top-level menu.
    String caption = IsSubMenu(top) ? top->GetAttribute(u"Caption", String())
                     : IsSubMenu(child.Get()) ? child->GetAttribute(u"Caption", String())
                                              : String();
    // Under a top-level SubMenu with the caption "Insert" all items share "Insert_group". Under
    // any other top-level node a submenu gets a section by its own caption, and plain items share
    // the one without a caption.
    String name = caption + u"_group";
    // The section is made for the first item that needs it, so a menu with no matching item adds
    // no empty section. Menus with the same caption share one.
    Ref<Element> group = FindChildNamed(form, name);
    if (!group) {
      group = MakeElement(u"ui-Group",
                          {{u"name", name}, {u"edgeType", u"shaded"}, {u"edgeSides", u"top"}, {u"caption", caption}});
      if (!group)
        continue;
      AppendMenuElement(form, group.Get());
    }
    if (Ref<MenuItem> item = CreateMenuItem(child.Get(), GetRoot(), group.Get(), MenuItemPopupRow))
      list.push_back(item);
  }
}

void MenuPopup::ShowContextPopup(const String& contexts) {
  std::vector<String> asked = SplitOptionWords(contexts);
  Ref<Form> form = MakePopupForm(true, false);
  if (!form || !m_node)
    return;
  m_contextItems.clear();
  int32_t word = GetStudioStateFlags();
  for (Ref<NodeId> top = m_node->GetFirstChild(); top; top = top->GetNextSibling()) {
    // Fired before the menu is read, because the handler may replace its definition: OnMenuSelect
    // rebuilds the Insert menu at this point.
    FireMenuSelect(top->GetAttribute(u"Name", String()));
    AddContextItems(asked, word, top.Get(), form.Get(), m_contextItems);
  }
  // OpenPopup, which otherwise destroys the form, is not reached on this path, so it is done here.
  if (m_contextItems.empty()) {
    form->Destroy();
    return;
  }
  // The context popup is made unshaded, so its rows need no extra margin.
  SetWidths(m_contextItems, 0);
  String chosen = OpenPopup(form.Get(), 5, nullptr);
  if (!chosen.IsEmpty())
    FireMenuCommand(chosen);
  // The items are released only after the command has been fired.
  m_contextItems.clear();
}

void MenuPopup::BuildToolbar(Element* container) {
  if (!container || !m_node)
    return;
  // The interface is not refreshed while the toolbar is half made.
  studio::RefreshPause pause;
  BuildToolbarInto(container);
}

void MenuPopup::BuildToolbarInto(Element* container) {
  // The container is remembered so that ShowToolbarItemMenu can build the toolbar again after a
  // change.
  m_toolbarContainer = container;
  container->RemoveAllChildren(true);
  m_toolbarItems.clear();
  Ref<Element> toolbar = MakeElement(
      u"ui-Group", {{u"width", u"100%"}, {u"childAlign", u"Top"}, {u"childPadding", u"3"}, {u"wrap", u"true"}});
  if (!toolbar)
    return;
  AppendMenuElement(container, toolbar.Get());
  BuildToolbarItems(m_node.Get(), toolbar.Get());
}

void MenuPopup::BuildToolbarItems(NodeId* node, Element* toolbar) {
  // Sections by the top-level drop-down that holds the items.
  struct Walk {
    MenuPopup& root;
    Element* toolbar;
    // Visits the tree in menu order. The section is the name of the outermost submenu and is
    // passed down unchanged: with a submenu "File" holding a submenu "Recent", the shown items of
    // both go to "File_group".
    void Visit(NodeId* parent, const String& section) {
      for (Ref<NodeId> child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        int32_t stored = StoredShowTool(child.Get());
        // A stored choice wins over "ToolbarDefault", in both directions.
        bool shown = stored >= 0 ? stored == 1 : ParseBool(child->GetAttribute(u"ToolbarDefault", String()));
        if (shown) {
          String name = section + u"_group";
          // The group is made for the first shown item, so a menu with nothing on the toolbar
          // leaves no empty frame.
          Ref<Element> group = FindChildNamed(toolbar, name);
          if (!group) {
            group = MakeElement(u"ui-Group", {{u"name", name},
                                              {u"childAlign", u"Middle"},
                                              {u"childPadding", u"1"},
                                              {u"bkColor", u"@0;100,#f7f7f7,#bdbda3"},
                                              {u"edgeType", u"roundedsmallshaded"}});
            if (group)
              AppendMenuElement(toolbar, group.Get());
          }
          if (group)
            if (Ref<MenuItem> item = CreateMenuItem(child.Get(), &root, group.Get(), MenuItemToolbar))
              root.m_toolbarItems.push_back(item);
        }
        // Submenus are entered whether or not they are shown themselves, since an item deep inside
        // may be on the toolbar on its own.
        if (IsSubMenu(child.Get()))
          Visit(child.Get(), section.IsEmpty() ? child->GetAttribute(u"Name", String()) : section);
      }
    }
  };
  Walk{*this, toolbar}.Visit(node, String());
}

void MenuPopup::ShowToolbarItemMenu(MenuItem& item) {
  // Building the toolbar again clears m_toolbarItems, which may hold the very item that was
  // clicked; this keeps it until the return.
  KeepAlive<MenuItem> keep(&item);
  Ref<Form> form = MakePopupForm(false, false);
  if (!form)
    return;
  // An item clicked on the toolbar always offers removal, even when it stands there by default and
  // nothing was ever stored for it.
  bool remove = StoredShowTool(item.GetDefinition()) == 1 || (item.GetFlags() & MenuItemToolbar);
  Ref<Element> button = MakeElement(u"ui-PushButton", {{u"refuseFocus", u"1"},
                                                       {u"isFlat", u"1"},
                                                       {u"hasRollover", u"1"},
                                                       {u"isClose", u"1"},
                                                       {u"caption", remove ? u"Remove from toolbar" : u"Add to toolbar"},
                                                       {u"formResult", remove ? u"remove" : u"add"}});
  if (button)
    AppendMenuElement(form.Get(), button.Get());
  String chosen = OpenPopup(form.Get(), 5, nullptr);
  if (chosen.IsEmpty())
    return;
  Var shown;
  // Removal stores false and does not delete the setting, so an item shown by default stays away
  // when the toolbar is built again.
  shown.SetBool(chosen.EqualsNoCase(u"add"));
  Settings::Save(nullptr, ShowToolSetting(item.GetDefinition()), shown);
  // Before a toolbar has been built there is no container, and only the setting changes.
  if (m_toolbarContainer)
    BuildToolbar(m_toolbarContainer.Get());
}

// --- MenuBar ---------------------------------------------------------------------

MenuBar::MenuBar(NodeId* menu) : MenuPopup(menu, nullptr, MenuItemBar) {}

void MenuBar::Build(Element* container) {
  if (!container)
    return;
  // The form must be known before RegisterAccelerators, which registers the keys on it.
  m_form = container->GetForm(false);
  // BuildPopupItems only appends, so a second Build without this would keep the old buttons in the
  // list.
  m_barItems.clear();
  BuildPopupItems(container, MenuItemBar, m_barItems);
  RegisterAccelerators(m_node.Get());
}

void MenuBar::RegisterAccelerators(NodeId* node) { RegisterMenuAccelerators(m_form.Get(), node); }

// --- The main form's bars --------------------------------------------------------

namespace {

struct Bars {
  Ref<MenuBar> main, panel;
};
Bars& TheBars() {
  static Bars bars;
  return bars;
}

// Only direct children of the type "Menu" are looked at; a name that is not found means that no
// bar is made.
Ref<NodeId> FindMenu(NodeId* definition, const char16_t* name) {
  for (Ref<NodeId> child = definition->GetFirstChild(); child; child = child->GetNextSibling())
    if (child->GetType().EqualsNoCase(u"Menu") && child->GetAttribute(u"Name", String()).EqualsNoCase(name))
      return child;
  return nullptr;
}

Ref<MenuBar> MakeBar(NodeId* definition, const char16_t* name, Element* container, EventListener* listener) {
  Ref<NodeId> menu = FindMenu(definition, name);
  if (!menu || !container)
    return nullptr;
  Ref<MenuBar> bar = DT_NEW MenuBar(menu.Get());
  // The listener is added after the build, so it hears nothing of events fired while the buttons
  // are made.
  bar->Build(container);
  if (listener)
    bar->AddListener(listener, u"", false);
  return bar;
}

}  // namespace

void SetupMenuBars(Form* mainForm, EventListener* listener) {
  // The old bars go before the tests below, so a call without a form or a definition ends with no
  // bars at all.
  ReleaseMenuBars();
  Ref<NodeId> definition = FindMenuDefinition();
  if (!mainForm || !definition)
    return;
  Bars& bars = TheBars();
  bars.main = MakeBar(definition.Get(), u"Main", mainForm->FindElement(u"grpMainToolbar").Get(), listener);
  if (bars.main)
    bars.main->BuildToolbar(mainForm->FindElement(u"grpPanelToolbar").Get());
  bars.panel = MakeBar(definition.Get(), u"Panel", mainForm->FindElement(u"grpPanels").Get(), listener);
  // This comes after the toolbar is built, so that its buttons get their first states along with
  // the bar's.
  UpdateMenuStates();
}

// Assigning empty references lets go of both bars; a bar that someone else still holds lives on
// until they release it.
void ReleaseMenuBars() { TheBars() = Bars(); }

// A plain pointer into the shared bars: it may not be kept across SetupMenuBars or
// ReleaseMenuBars.
MenuBar* GetMainMenuBar() { return TheBars().main.Get(); }
MenuBar* GetPanelMenuBar() { return TheBars().panel.Get(); }

void UpdateMenuStates() {
  if (MenuBar* bar = GetMainMenuBar())
    bar->ApplyState(GetStudioStateFlags());
}

void ShowPopupMenu(const String& contexts) {
  // The counted reference keeps the bar while its popup is open, since a command chosen there may
  // set up the bars again.
  if (Ref<MenuBar> bar = TheBars().main)
    bar->ShowContextPopup(contexts);
}
