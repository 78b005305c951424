// The menu toggle states: one per name, each with an event part that tells
// the toggle items of that name (and the panels) when the state changes; and
// the form designer's layout settings.
#include <vector>

#include "db/DT_DB_Settings.h"
#include "studio/dialogs/AP_Menu_Toggles.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

namespace {

class ToggleState : public Object, public EventSource {
public:
  bool on = false;
};

struct Toggle {
  String name;
  Ref<ToggleState> state;
};

std::vector<Toggle>& Toggles() {
  static std::vector<Toggle> toggles;
  return toggles;
}

String SettingName(const String& name) { return String(u"menutoggle/") + name; }

ToggleState& StateOf(const String& name) {
  for (Toggle& toggle : Toggles())
    if (toggle.name.EqualsNoCase(name))
      return *toggle.state;
  Ref<ToggleState> state = DT_NEW ToggleState();
  Toggles().push_back({name, state});
  if (Settings::Load(nullptr, SettingName(name), Var()).GetBool()) {
    state->on = true;
    Var on;
    on.SetBool(true);
    state->FireEvent(String(u"Toggled"), on, 0, true);
  }
  return *state;
}

}  // namespace

void InitMenuToggles() { Toggles().clear(); }

void ReleaseMenuToggles() {
  std::vector<Toggle> gone;
  gone.swap(Toggles());
}

bool IsMenuToggleOn(const String& name) { return StateOf(name).on; }

void SetMenuToggle(const String& name, bool on) {
  Ref<ToggleState> state(&StateOf(name));
  Var value;
  value.SetBool(on);
  if (state->on != on) {
    state->on = on;
    state->FireEvent(String(u"Toggled"), value, 0, true);
  }
  Settings::Save(nullptr, SettingName(name), value);
}

void FlipMenuToggle(const String& name) { SetMenuToggle(name, !IsMenuToggleOn(name)); }

void AddMenuToggleListener(const String& name, EventListener* listener) {
  if (listener)
    StateOf(name).AddListener(listener, u"", false);
}

namespace {

struct FormLayout {
  int32_t gridX = 10, gridY = 10;
  bool absolute = true;
  bool snap = true;
};
FormLayout& Layout() {
  static FormLayout layout;
  return layout;
}

Var Number(int32_t value) {
  Var v;
  v.SetInt32(value);
  return v;
}

}  // namespace

void LoadFormLayoutSettings() {
  FormLayout& layout = Layout();
  layout.gridX = Settings::Load(nullptr, u"FormGridX", Number(layout.gridX)).GetInt32();
  layout.gridY = Settings::Load(nullptr, u"FormGridY", Number(layout.gridY)).GetInt32();
  Var yes;
  yes.SetBool(true);
  layout.absolute = Settings::Load(nullptr, u"FormLayoutAbs", yes).GetBool();
  // Snap is on until loaded: a toggle that was never stored takes that
  // default (and keeps it from now on), so its buttons show what the design
  // surface does; a stored state holds as it is.
  if (Settings::Load(nullptr, u"menutoggle/FormLayoutSnap", Var()).GetType() <= VarTypeNull)
    SetMenuToggle(u"FormLayoutSnap", true);
  layout.snap = IsMenuToggleOn(u"FormLayoutSnap");
}

bool IsFormLayoutAbsolute() { return Layout().absolute; }

void SetFormLayoutMode(int32_t mode) {
  Layout().absolute = mode == 1;
  Var absolute;
  absolute.SetBool(mode == 1);
  Settings::Save(nullptr, u"FormLayoutAbs", absolute);
}

void SetFormGrid(int32_t x, int32_t y) {
  Layout().gridX = x;
  Layout().gridY = y;
  Settings::Save(nullptr, u"FormGridX", Number(x));
  Settings::Save(nullptr, u"FormGridY", Number(y));
}

void GetFormGrid(int32_t& x, int32_t& y) {
  x = Layout().gridX;
  y = Layout().gridY;
}

void SetFormLayoutSnap(bool snap) { Layout().snap = snap; }
bool IsFormLayoutSnap() { return Layout().snap; }
