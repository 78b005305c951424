// Panel layout, studio modes and menu toggle states.
#include "studio/panels/AP_Panels.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Menu_Toggles.h"

#include "core/DT_Status.h"
#include "core/DT_OptionWords.h"
#include "db/DT_DB_Settings.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Event.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_ParentWindow.h"
#include "ui/DT_UI_Unit.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_RegEx.h"
#include "values/DT_Var.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// Shows and hides the studio's panels, fits their containers and stores the result in the
// settings. The windows themselves hold the visibility: GetPanelState reads it into a "|" list and
// ApplyPanelState turns such a list back into shown and hidden groups. Changes to visibility are
// followed by ArrangeAllPanels, which hides empty containers and stretches or restores the sizes
// of the visible children. The current mode's path is the one piece of shared state; a mode's list
// is stored under it, so the old list must be saved before the path changes.
const char16_t* const kPanels[] = {u"Toolbar", u"Properties", u"Events",   u"Filters",  u"Project",  u"Toolbox",
                                   u"Library", u"Callstack",  u"Variables", u"Output", u"Immediate"};

// Holds up to three child groups; unused places are nullptr, which ArrangeContainer skips.
struct Container {
  const char16_t* name;
  const char16_t* children[3];
};

// In the order they are arranged: the toolbox and project pair first, so
// that its own visibility counts for the left container.
const Container kContainers[] = {
    {u"grpToolboxProject", {u"grpPanelToolbox", u"grpPanelProject", nullptr}},
    {u"grpLeft", {u"grpToolboxProject", u"grpPanelLibrary", nullptr}},
    {u"grpRight", {u"grpPanelProperties", u"grpPanelEvents", u"grpPanelFilters"}},
    {u"grpBottom", {u"grpPanelOutput", u"grpPanelImmediate", nullptr}},
    {u"grpTop", {u"grpPanelCallstack", u"grpPanelVariables", nullptr}},
};

// The path is compared as a whole with mode, second and third part joined by "/", so an empty part
// still leaves its slash, as in "GetStarted//". An empty panel string is a valid set that hides
// all the panels.
struct ModeDefault {
  const char16_t* path;
  const char16_t* panels;
};

const ModeDefault kModeDefaults[] = {
    {u"GetStarted//", u""},
    {u"Design/app-application/", u"Toolbar|Toolbox|Project"},
    {u"Design/ui-Form/", u"Toolbar|Toolbox|Project|Properties|Events"},
    {u"Design/app-ScriptModule/", u"Toolbar|Toolbox|Project"},
    {u"Debug/ui-Form/", u"Toolbar|Toolbox|Project|Callstack|Variables|Output"},
    {u"Debug/app-ScriptModule/", u"Toolbar|Toolbox|Project|Callstack|Variables|Output"},
};

// Empty while no mode is current, in which case SaveModePanelState stores nothing.
String& ModePath() {
  static String path;
  return path;
}

Var Text(const String& text) {
  Var value;
  value.SetStringW(text);
  return value;
}

// Gives null for a missing element as well as for one that is no window, which lets Visible answer
// false and Show do nothing without tests of their own.
Window* AsWindow(Element* element) {
  return element && element->IsKindOf(u"Window") ? static_cast<Window*>(element) : nullptr;
}

Ref<Element> Find(const String& name) {
  Ref<Element> form = studio::MainForm();
  return form ? form->FindElement(name) : nullptr;
}

Ref<Element> PanelGroup(const String& panel) {
  Ref<Element> form = studio::MainForm();
  return form ? form->FindGroup(String(u"grpPanel") + panel) : nullptr;
}

bool Visible(Element* element) {
  Window* window = AsWindow(element);
  return window && window->IsVisible(false);
}

void Show(Element* element, bool visible) {
  if (Window* window = AsWindow(element))
    window->SetVisible(visible);
}

// The setting that remembers a group's size: its node's identity, then
// "/panelsize/" and the attribute.
String SizeKey(Element* group, const String& attribute) {
  // The key is built on the node's GUID and not on the panel's name. A group without a node gives
  // an empty key, which the callers take as "nothing to load or store".
  Ref<NodeId> node = group->GetNode();
  return node ? node->GetGuid().ToString() + u"/panelsize/" + attribute : String();
}

// Number and unit are both compared, so "100px" does not count as full.
bool IsFull(const String& value) {
  Unit unit = Unit::FromText(value);
  return unit.GetKind() == UnitPercent && unit.GetNumber() == 100;
}

// Callers pass "Width" or "Height", which also goes into the settings key as it stands; only the
// property access uses lower case.
String AttributeOf(Element* group, const String& attribute) {
  String name = attribute;
  name.MakeLower();
  return group->GetPropertyString(name);
}

void SetAttribute(Element* group, const String& attribute, const String& value) {
  String name = attribute;
  name.MakeLower();
  group->SetProperty(name, Text(value));
}

// Forced: the current size is remembered and the side becomes 100%. Not
// forced: a side at exactly 100% gets its remembered size back.
void ApplyPanelSize(Element* group, const String& attribute, bool force) {
  String key = SizeKey(group, attribute);
  if (key.IsEmpty())
    return;
  String current = AttributeOf(group, attribute);
  if (force) {
    Settings::Save(nullptr, key, Text(current));
    SetAttribute(group, attribute, u"100%");
    return;
  }
  if (!IsFull(current))
    return;
  // With nothing stored the side simply stays at 100%.
  Var stored = Settings::Load(nullptr, key, Var());
  if (stored.GetType() != VarTypeUninit && stored.GetType() != VarTypeNull)
    SetAttribute(group, attribute, stored.GetStringW());
}

// Children of containers whose alignment is Top, Middle or Bottom flow in a
// row.
void ArrangeContainer(const Container& container) {
  Ref<Element> group = Find(container.name);
  if (!group)
    return;
  std::vector<Ref<Element>> visible;
  for (const char16_t* child : container.children) {
    Ref<Element> element = child ? Find(child) : nullptr;
    if (element && Visible(element.Get()))
      visible.push_back(element);
  }
  // Hiding the empty container matters for its parent too: with toolbox and project hidden,
  // grpToolboxProject is hidden here, and the library then counts as alone in grpLeft.
  if (visible.empty()) {
    Show(group.Get(), false);
    return;
  }
  // In a row the height is forced to 100% and the width only for a lone child; two visible
  // children get their remembered widths back. In a column the height is forced only for a lone
  // child, and the width is never forced, only restored.
  bool row = group->FlowsInRow();
  bool alone = visible.size() == 1;
  for (const Ref<Element>& child : visible) {
    if (row) {
      ApplyPanelSize(child.Get(), u"Height", true);
      ApplyPanelSize(child.Get(), u"Width", alone);
    } else {
      ApplyPanelSize(child.Get(), u"Width", false);
      ApplyPanelSize(child.Get(), u"Height", alone);
    }
  }
  Show(group.Get(), true);
}

std::vector<String> SplitList(const String& list) {
  std::vector<String> parts;
  if (list.IsEmpty())
    return parts;
  Ref<RegEx> split(DT_NEW RegEx());
  split->Compile(u"\\|");
  int count = split->Split(list);
  for (int i = 0; i < count; ++i)
    parts.push_back(split->GetCapture(i, String()));
  return parts;
}

}  // namespace

void SetPanelVisible(const String& panel, bool visible, bool activate, bool refreshToggles) {
  Ref<Element> group = PanelGroup(panel);
  // The containers are fitted only when the visibility really changes, with refreshing paused so
  // that the intermediate layouts stay within one pause.
  if (group && Visible(group.Get()) != visible) {
    studio::PauseRefresh();
    Show(group.Get(), visible);
    ArrangeAllPanels();
    studio::ResumeRefresh();
  }
  // Activation is separate from the change above, so a panel that was already visible still
  // flashes and takes the focus.
  if (group && visible && activate) {
    if (group->IsKindOf(u"ParentWindow"))
      static_cast<ParentWindow*>(group.Get())->Flash();
    if (Window* window = AsWindow(group.Get()))
      window->SetFocus();
  }
  SavePanelState();
  if (refreshToggles)
    UpdatePanelToggles();
}

bool IsPanelVisible(const String& panel) {
  Ref<Element> group = PanelGroup(panel);
  return group && Visible(group.Get());
}

// With only the toolbar and the output panel visible this gives "Toolbar|Output", whatever order
// they were shown in.
String GetPanelState() {
  String list;
  for (const char16_t* panel : kPanels) {
    if (!IsPanelVisible(panel))
      continue;
    AppendOptionWord(list, panel);
  }
  return list;
}

// Neither stores the state nor updates the toggles; SwitchPanelMode does both afterwards.
void ApplyPanelState(const String& list) {
  std::vector<String> wanted = SplitList(list);
  studio::PauseRefresh();
  for (const char16_t* panel : kPanels) {
    bool show = false;
    // The loop runs over the known panels, so unknown names in the list are ignored, repeated ones
    // do no harm, and an empty list hides everything.
    for (const String& name : wanted)
      show = show || name.EqualsNoCase(panel);
    if (Ref<Element> group = PanelGroup(panel))
      Show(group.Get(), show);
  }
  ArrangeAllPanels();
  studio::ResumeRefresh();
}

void SavePanelState() { Settings::Save(nullptr, u"panelstate", Text(GetPanelState())); }

void LoadPanelState() { ApplyPanelState(Settings::Load(nullptr, u"panelstate", Var()).GetStringW()); }

void ArrangeAllPanels() {
  for (const Container& container : kContainers)
    ArrangeContainer(container);
}

void UpdatePanelToggles() {
  for (const char16_t* panel : kPanels)
    SetMenuToggle(String(panel) + u"Panel", IsPanelVisible(panel));
}

// A side at 100% is not stored, because that value would replace the size ApplyPanelSize needs
// when it restores the side.
void SavePanelSize(const String& panel, const String& attribute) {
  Ref<Element> group = PanelGroup(panel);
  if (!group)
    return;
  String value = AttributeOf(group.Get(), attribute);
  String key = SizeKey(group.Get(), attribute);
  if (!key.IsEmpty() && !IsFull(value))
    Settings::Save(nullptr, key, Text(value));
}

void SaveAllPanelSizes() {
  for (const char16_t* panel : kPanels) {
    SavePanelSize(panel, u"Width");
    SavePanelSize(panel, u"Height");
  }
}

void SwitchPanelMode(const String& mode, const String& second, const String& third) {
  String path = mode + u"/" + second + u"/" + third;
  // Asking for the current mode again returns at once, which keeps the panels as the user has
  // arranged them.
  if (path.EqualsNoCase(ModePath()))
    return;
  // Must run while ModePath still names the mode being left, or its panels would be stored under
  // the new mode.
  SaveModePanelState();
  Var stored = Settings::Load(nullptr, String(u"Mode/") + path, Var());
  bool found = stored.GetType() != VarTypeUninit && stored.GetType() != VarTypeNull;
  String list = found ? stored.GetStringW() : String();
  // A stored set wins over the table, even when it is empty. "Debug", "ui-Form" and an empty third
  // part give "Debug/ui-Form/", which has a default row.
  for (const ModeDefault& row : kModeDefaults) {
    if (!found && path.EqualsNoCase(row.path)) {
      list = row.panels;
      found = true;
    }
  }
  ModePath() = path;
  // A mode with neither a stored set nor a default still becomes current, but keeps the visible
  // panels and fires no event. They are stored as its own set when it is left.
  if (!found)
    return;
  ApplyPanelState(list);
  SavePanelState();
  UpdatePanelToggles();
  studio::FireStudioEvent(u"ModeChange");
}

// The slash belongs to the test, so a mode whose name merely begins with "Debug" does not match.
bool IsInDebugMode() { return ModePath().Length() >= 6 && ModePath().Left(6).EqualsNoCase(u"Debug/"); }

void SaveModePanelState() {
  if (!ModePath().IsEmpty())
    Settings::Save(nullptr, String(u"Mode/") + ModePath(), Text(GetPanelState()));
}

void EndPanelModes() {
  SaveModePanelState();
  // With the path cleared, a later SaveModePanelState cannot overwrite the set just stored.
  ModePath() = String();
}

void OnPanelCloseClicked(EventRecord& event) {
  String source = event.GetArgs().GetElementStringW(u"Source", u"");
  // The prefix has 8 characters and at least one must follow: "grpPanelOutput" gives "Output". A
  // name outside kPanels matches nothing, and the table's own spelling is what is passed on.
  if (source.Length() <= 8 || !source.Left(8).EqualsNoCase(u"grpPanel"))
    return;
  String panel = source.Mid(8);
  for (const char16_t* known : kPanels) {
    if (panel.EqualsNoCase(known))
      SetPanelVisible(known, false, false, true);
  }
}
