// The menu items: what each definition node builds, its width, its state
// and its reactions to its own buttons.
#include "studio/commands/AP_Menu_Items.h"
#include "core/DT_KeepAlive.h"

#include <cmath>

#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "repository/DT_Attribute_XML.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Panels.h"
#include "studio/commands/AP_State.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Unit.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

namespace {

// An element of the script type with the attributes (empty values left
// out), appended to the container.
Ref<Element> Append(Element* container, const char16_t* type, std::initializer_list<MenuAttribute> attributes) {
  // With a null container the element is made and returned but stays unattached; if none could be
  // made the result is null, so the items' handles may be empty and the helpers below test for
  // that.
  Ref<Element> element = MakeMenuElement(type, std::vector<MenuAttribute>(attributes));
  if (element && container)
    AppendMenuElement(container, element.Get());
  return element;
}

// Rounds to the nearest pixel, so 61.5 gives 62. A null element and a failed measurement both
// count as 0, which cannot widen a popup that takes the widest row.
int32_t NaturalWidth(Element* element) {
  double width = 0;
  if (!element || !element->GetNaturalWidth(width, 0))
    return 0;
  return int32_t(std::lround(width));
}

// The width goes in as text, 180 becoming "180px", and a layout is then requested for the element.
void SetPixelWidth(Element* element, int32_t pixels) {
  if (!element)
    return;
  String text;
  text.Format(u"%dpx", pixels);
  element->Width().Parse(text);
  element->RequestLayout();
}

// The kind test is what makes the downcast valid; null and elements of other kinds are passed over
// silently.
void Enable(Element* element, bool enabled) {
  if (element && element->IsKindOf(u"Window"))
    static_cast<Window*>(element)->SetEnabled(enabled);
}

// A null title leaves the present tooltip title alone, while the text is written even when empty,
// so an earlier text can be wiped.
void SetTooltip(Element* element, const String* title, const String& text) {
  if (!element || !element->IsKindOf(u"FormElement"))
    return;
  FormElement* field = static_cast<FormElement*>(element);
  if (title)
    field->SetTooltipTitle(*title);
  field->SetTooltipText(text);
}

// The image resource of the studio's own document; none when it is missing.
Ref<Image> LoadItemImage(const String& name) {
  Ref<NodeId> studio = name.IsEmpty() ? nullptr : FindStudioDocument();
  if (!studio)
    return nullptr;
  Ref<Image> image = CreateImageFromResource(studio.Get(), name, Unit(), Unit());
  // An image is optional here, so the error status is cleared before returning and a failed load
  // does not look like a failure to later code.
  Status::ClearError();
  return image;
}

// A flat push button that never takes the focus, left-aligned unless asked
// otherwise, with the image; appended to the container. A button whose image
// is missing shows `captionWithoutImage` instead (the toolbar's buttons).
Ref<Element> MakeItemButton(Element* container, std::initializer_list<MenuAttribute> more, bool aligned,
                            const String& image, const String& captionWithoutImage = String()) {
  // Loaded before the attributes are gathered, because whether there is a picture decides if the
  // fallback caption is added below.
  Ref<Image> picture = LoadItemImage(image);
  std::vector<MenuAttribute> attributes = {{u"refuseFocus", u"1"}, {u"isFlat", u"1"}, {u"hasRollover", u"1"}};
  if (aligned) {
    attributes.push_back({u"ImageAlign", u"left"});
    attributes.push_back({u"textAlign", u"left"});
  }
  attributes.insert(attributes.end(), more.begin(), more.end());
  // Rows pass their caption in `more` and leave the fallback empty. Since empty values are left
  // out when the element is made, this entry does not blank the row's own caption.
  if (!picture)
    attributes.push_back({u"caption", captionWithoutImage});
  Ref<Element> button = MakeMenuElement(u"ui-PushButton", attributes);
  // Unlike Append, a null container gives null here, even though a button may already have been
  // made; it is dropped with its reference.
  if (!button || !container)
    return nullptr;
  if (ButtonControl* control = picture ? GetButtonControl(button.Get()) : nullptr)
    control->SetImage(picture.Get());
  AppendMenuElement(container, button.Get());
  return button;
}

void SetButtonValue(Element* button, bool on) {
  if (!button)
    return;
  Var value;
  value.SetBool(on);
  button->SetValue(value);
}

String BoolText(bool on) { return String(on ? u"1" : u"0"); }

// The leaves: a composed tooltip title.
class MenuLeafItem : public MenuItem {
public:
  using MenuItem::MenuItem;
  // The title (or the caption), then the accelerator in brackets.
  String GetTooltipTitle() override {
    // "Save" with the accelerator "Ctrl+S" gives "Save (Ctrl+S)". With neither title nor caption
    // only "(Ctrl+S)" is left, without a leading space.
    String title = Attr(u"TooltipTitle");
    if (title.IsEmpty())
      title = Attr(u"Caption");
    String keys = Attr(u"Accelerator");
    if (!keys.IsEmpty()) {
      if (!title.IsEmpty())
        title += u" ";
      title += String(u"(") + keys + u")";
    }
    return title;
  }

protected:
  // The definition's tooltip text followed by the reason, if any.
  String TooltipText(const String& reason) {
    // The blank line goes in only between two non-empty parts. An empty reason therefore gives
    // back the definition's own text, which is how TestState removes an old reason when the item
    // is enabled again.
    String text = Attr(u"TooltipText");
    if (!text.IsEmpty() && !reason.IsEmpty())
      text += u"\n\n";
    return text + reason;
  }
  // A push button with what every item button shares, its image set
  // before it joins the container.
  Ref<Element> Button(Element* container, std::initializer_list<MenuAttribute> more, bool aligned,
                      const String& captionWithoutImage = String()) {
    return MakeItemButton(container, more, aligned, Attr(u"Image"), captionWithoutImage);
  }
  // Outside a popup the result is empty and so the formResult attribute is left out; isClose, by
  // contrast, is written as "0" there.
  String CloseResult() const { return (m_flags & MenuItemPopupRow) ? m_name : String(); }
  String IsPopupRow() const { return BoolText((m_flags & MenuItemPopupRow) != 0); }
};

// Subscribes the listener to every event of the element.
void Listen(Element* element, EventListener* listener) {
  if (element)
    element->AddListener(listener, u"", false);
}

// The command and toggle items: a row button, or one toolbar button.
class ButtonItem : public MenuLeafItem, public EventListener {
public:
  using MenuLeafItem::MenuLeafItem;

  // Works on both handles because only one of them is set by Build, depending on the toolbar flag;
  // the other is null and ignored. The title is passed as null to keep the accelerator text in it.
  void SetDisabledReason(const String& reason) override {
    String text = TooltipText(reason);
    SetTooltip(m_row.Get(), nullptr, text);
    SetTooltip(m_tool.Get(), nullptr, text);
  }
  int32_t GetNaturalWidth() override { return NaturalWidth(m_row.Get()); }
  void SetEnabled(bool enabled) override {
    Enable(m_row.Get(), enabled);
    Enable(m_tool.Get(), enabled);
  }

protected:
  // A click runs the command, except in a popup, which the click closes
  // with the item's name; a right click offers the toolbar choice.
  void OnButtonEvent(const String& event) {
    // An item whose tree does not end in a MenuBar has no root, and its button events are dropped.
    MenuBar* root = GetRoot();
    if (!root)
      return;
    if (event.EqualsNoCase(u"Clicked")) {
      // A popup row must not fire here: its name travels as the form's result, and firing as well
      // would announce the same choice twice. An item without a name fires nothing.
      if (!(m_flags & MenuItemPopupRow) && !m_name.IsEmpty())
        root->FireMenuCommand(m_name);
    } else if (event.EqualsNoCase(u"ContextMenu")) {
      root->ShowToolbarItemMenu(*this);
    }
  }

  Ref<Element> m_row, m_tool;
};

// A command. In a row its button sits inside a group that carries the width, while in the toolbar
// the button stands alone and the group stays null.
class CommandItem : public ButtonItem {
public:
  using ButtonItem::ButtonItem;

  void Build(Element* container) override {
    if (m_flags & MenuItemToolbar) {
      m_tool = Button(container,
                      {{u"tooltipTitle", GetTooltipTitle()}, {u"tooltipText", Attr(u"TooltipText")}}, true,
                      Attr(u"Caption"));
      Listen(m_tool.Get(), this);
      return;
    }
    m_group = Append(container, u"ui-Group", {{u"childAlign", String(u"middle")}});
    m_row = Button(m_group.Get(),
                   {{u"caption", Attr(u"Caption")},
                    {u"subCaption", Attr(u"Accelerator")},
                    {u"tooltipTitle", GetTooltipTitle()},
                    {u"tooltipText", Attr(u"TooltipText")},
                    {u"imageWidthPad", String(u"25")},
                    {u"formResult", CloseResult()},
                    {u"isClose", IsPopupRow()}},
                   true);
    Listen(m_row.Get(), this);
  }
  // The group takes the pixel width and the button fills it. Until this call the button has no
  // width set here, so GetNaturalWidth is best asked first.
  void SetWidth(int32_t pixels) override {
    SetPixelWidth(m_group.Get(), pixels);
    if (m_row) {
      m_row->Width().Parse(String(u"100%"));
      m_row->RequestLayout();
    }
  }
  // The group has to follow the button's state, as the base class knows only the row and toolbar
  // buttons.
  void SetEnabled(bool enabled) override {
    Enable(m_group.Get(), enabled);
    ButtonItem::SetEnabled(enabled);
  }
  void OnEvent(EventRecord& record) override { OnButtonEvent(record.GetName()); }

private:
  Ref<Element> m_group;
};

class ToggleItem : public ButtonItem {
public:
  using ButtonItem::ButtonItem;

  void Build(Element* container) override {
    // Subscribes by name, so every built item of the same toggle, whether row or toolbar button,
    // follows a flip made through any of them.
    AddMenuToggleListener(m_name, this);
    String caption = Attr(u"Caption");
    if (m_flags & MenuItemToolbar) {
      m_tool = Button(container,
                      {{u"isToggle", String(u"1")},
                       {u"noAuto", String(u"1")},
                       {u"tooltipTitle", GetTooltipTitle()},
                       {u"tooltipText", Attr(u"TooltipText")}},
                      true, caption);
    } else {
      m_row = Button(container,
                     {{u"caption", caption},
                      {u"isToggle", String(u"1")},
                      {u"noAuto", String(u"1")},
                      {u"tooltipTitle", GetTooltipTitle()},
                      {u"tooltipText", Attr(u"TooltipText")},
                      {u"imageWidthPad", caption.IsEmpty() ? String() : String(u"25")},
                      {u"formResult", CloseResult()},
                      {u"isClose", IsPopupRow()}},
                     true);
    }
    // The starting value is set before the item listens to its button, so nothing raised by that
    // first SetValue reaches OnEvent.
    bool on = IsMenuToggleOn(m_name);
    SetButtonValue(m_row.Get(), on);
    SetButtonValue(m_tool.Get(), on);
    Listen(m_row.Get(), this);
    Listen(m_tool.Get(), this);
  }
  void SetWidth(int32_t pixels) override { SetPixelWidth(m_row.Get(), pixels); }
  void OnEvent(EventRecord& record) override {
    // Two sources report here: the toggle's shared state with "Toggled", and the item's own button
    // with the rest.
    const String& event = record.GetName();
    if (event.EqualsNoCase(u"Toggled")) {
      // The new state comes in the event's arguments. Returning here keeps a state change from
      // running the command.
      bool on = record.GetArgs().GetBool();
      SetButtonValue(m_row.Get(), on);
      SetButtonValue(m_tool.Get(), on);
      return;
    }
    // The state flips first, for a click by the user only.
    if (event.EqualsNoCase(u"Clicked")) {
      // A click made by code neither flips the toggle nor runs the command.
      if (!record.GetArgs().GetElementBool(u"ByUser", false))
        return;
      // Flipping before OnButtonEvent lets the command's listeners read the new state. It also
      // happens in a popup row, where OnButtonEvent itself fires nothing for the click.
      FlipMenuToggle(m_name);
    }
    OnButtonEvent(event);
  }
};

class SeparatorItem : public MenuLeafItem {
public:
  using MenuLeafItem::MenuLeafItem;
  void Build(Element* container) override {
    // The toolbar gets no separator from this item; the handle stays null and the later width and
    // state calls do nothing.
    if (m_flags & MenuItemToolbar)
      return;
    // Side by side (a container aligning its children along the top, the
    // middle or the bottom) the separator stands upright.
    bool row = container && container->GetChildContainer()->FlowsInRow();
    // The height is given only in a row; in a column the empty value is left out. GetNaturalWidth
    // is not overridden and stays 0, so a separator never decides a popup's width.
    m_separator = Append(container, u"ui-Separator",
                         {{u"style", String(u"etched")}, {u"height", row ? String(u"1ch") : String()}});
  }
  void SetWidth(int32_t pixels) override { SetPixelWidth(m_separator.Get(), pixels); }
  void SetEnabled(bool enabled) override { Enable(m_separator.Get(), enabled); }

private:
  Ref<Element> m_separator;
};

class TextItem : public MenuLeafItem {
public:
  using MenuLeafItem::MenuLeafItem;
  void Build(Element* container) override {
    // Texts are skipped in the toolbar too. SetDisabledReason is not overridden, so a disabled
    // text is switched off without showing why.
    if (m_flags & MenuItemToolbar)
      return;
    m_text = Append(container, u"ui-StaticText", {{u"caption", Attr(u"Caption")}});
  }
  int32_t GetNaturalWidth() override { return NaturalWidth(m_text.Get()); }
  void SetWidth(int32_t pixels) override { SetPixelWidth(m_text.Get(), pixels); }
  void SetEnabled(bool enabled) override { Enable(m_text.Get(), enabled); }

private:
  Ref<Element> m_text;
};

// A drop-down of its own: a bar button below which, or a row beside which,
// its children open. Never disabled.
class SubMenuItem : public MenuPopup, public EventListener {
public:
  using MenuPopup::MenuPopup;

  // The two forms differ in when they react: the bar's button asks for a click on press, the row's
  // for a click on hover. Both arrive in OnEvent as "Clicked" and open the drop-down the same way.
  void Build(Element* container) override {
    if (m_flags & MenuItemBar) {
      m_button = MakeItemButton(container,
                                {{u"name", m_name},
                                 {u"caption", Attr(u"Caption")},
                                 {u"tooltipText", Attr(u"TooltipText")},
                                 {u"font", u"Arial;8pt"},
                                 {u"clickOnDown", u"1"}},
                                false, Attr(u"Image"));
    } else {
      m_button = MakeItemButton(container,
                                {{u"caption", Attr(u"Caption")},
                                 {u"arrow", u"right"},
                                 {u"tooltipText", Attr(u"TooltipText")},
                                 {u"height", u"1.4ch"},
                                 {u"imageWidthPad", u"25"},
                                 {u"hoverClick", u"1"}},
                                true, Attr(u"Image"));
    }
    Listen(m_button.Get(), this);
  }
  int32_t GetNaturalWidth() override { return NaturalWidth(m_button.Get()); }
  void SetWidth(int32_t pixels) override { SetPixelWidth(m_button.Get(), pixels); }

  // Both parts of the item hear events here: its own event part (nothing
  // fires on it but the bar's) and its button.
  void OnEvent(EventRecord& record) override {
    if (record.GetSource() == static_cast<EventSource*>(this)) {
      MenuPopup::OnEvent(record);
      return;
    }
    if (!record.GetName().EqualsNoCase(u"Clicked"))
      return;
    MenuBar* root = GetRoot();
    if (!root)
      return;
    // The select listeners run at once and the drop-down runs further code, either of which may
    // release this item while m_name and m_button are still in use.
    KeepAlive<Object> keep(this);
    // Announced before opening, so a listener can still change what the drop-down will show, for
    // instance with SetSubMenuOverride.
    root->FireMenuSelect(m_name);
    root->ShowDropDown(*this, m_button.Get());
  }

private:
  Ref<Element> m_button;
};

}  // namespace

// The parent is held as a plain pointer and must outlive the item. Without a definition the name
// stays empty and the requirements 0, so TestState leaves such an item alone.
MenuItem::MenuItem(NodeId* definition, MenuPopup* parent, uint32_t flags)
    : m_node(definition), m_parent(parent), m_flags(flags) {
  if (definition) {
    m_name = definition->GetAttribute(u"Name", String());
    m_requirements = ParseRequirements(definition->GetAttribute(u"Requirements", String()));
  }
}

// A missing attribute and a missing definition both read as an empty string.
String MenuItem::Attr(const char16_t* name) const {
  return m_node ? m_node->GetAttribute(String(name), String()) : String();
}

MenuBar* MenuItem::GetRoot() {
  MenuItem* item = this;
  // An item without a parent is its own top, so a bar finds itself; a top of another type gives
  // null, which callers must test for.
  while (item->m_parent)
    item = item->m_parent;
  return dynamic_cast<MenuBar*>(item);
}

void MenuItem::TestState(int32_t flags) {
  if (m_requirements == 0)
    return;
  // Keeps the required bits that the word lacks: requirements 6 with flags 3 leave 4 missing.
  // Extra bits in the word do not matter.
  int32_t missing = m_requirements & ~flags;
  // The same missing flags leave the item as it is.
  if (missing == m_lastMissing)
    return;
  // The comparison is on the missing bits, not on enabled or disabled, so an item already disabled
  // gets a fresh reason when what it lacks changes, say from 4 to 6.
  m_lastMissing = missing;
  if (missing == 0) {
    SetEnabled(true);
    SetDisabledReason(String());
    return;
  }
  SetEnabled(false);
  SetDisabledReason(String(u"This option is disabled because ") + GetDisabledExplanation(missing));
}

Ref<MenuItem> CreateMenuItem(NodeId* definition, MenuPopup* parent, Element* container, uint32_t flags) {
  if (!definition)
    return nullptr;
  String kind = definition->GetType();
  Ref<MenuItem> item;
  if (kind.EqualsNoCase(u"Command"))
    item = DT_NEW CommandItem(definition, parent, flags);
  else if (kind.EqualsNoCase(u"Toggle"))
    item = DT_NEW ToggleItem(definition, parent, flags);
  else if (kind.EqualsNoCase(u"SubMenu"))
    item = DT_NEW SubMenuItem(definition, parent, flags);
  else if (kind.EqualsNoCase(u"Separator"))
    item = DT_NEW SeparatorItem(definition, parent, flags);
  else if (kind.EqualsNoCase(u"Text"))
    item = DT_NEW TextItem(definition, parent, flags);
  // Build is virtual and so has to wait until the item is fully constructed. An unknown type
  // reaches this point as null, leaves the container untouched and returns null to the caller.
  if (item)
    item->Build(container);
  return item;
}
