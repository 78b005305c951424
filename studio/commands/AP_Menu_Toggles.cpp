// The menu toggle states: one per name, each with an event part that tells
// the toggle items of that name (and the panels) when the state changes.
#include <vector>

#include "db/DT_DB_Settings.h"
#include "studio/commands/AP_Menu.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

namespace {

class ToggleState : public Object, public EventSource {
public:
  // The value in memory is what IsMenuToggleOn answers from; the saved setting is read just once,
  // when StateOf creates the state.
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
  // The entry goes in before the setting is read and the event fires, so a lookup of the same name
  // made meanwhile finds this state and does not add a second.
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
  // The swap empties the shared list first; the states are then let go from the local vector, so
  // code that runs as they go finds no half-cleared list.
  std::vector<Toggle> gone;
  gone.swap(Toggles());
}

bool IsMenuToggleOn(const String& name) { return StateOf(name).on; }

void SetMenuToggle(const String& name, bool on) {
  // Holds the state through the event, even if a listener causes the list to be cleared.
  Ref<ToggleState> state(&StateOf(name));
  Var value;
  value.SetBool(on);
  if (state->on != on) {
    // Set before firing, so a listener that asks IsMenuToggleOn gets the new value.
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
