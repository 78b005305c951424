// The studio-wide settings its menus show and choose: the toggle states,
// and the form designer's layout mode, grid and snap. Below every area that
// reads them, above none: the menus (commands/) only present them.
#pragma once

#include <cstdint>

#include "core/DT_String.h"

class EventListener;

// --- Menu toggles -------------------------------------------------------------
// One on/off state per toggle name (case ignored), shared by every toggle
// item of that name in any bar, drop-down or popup, and kept in the common
// setting "menutoggle/" + name. The map lives from InitMenuToggles (the main
// window's set-up) to ReleaseMenuToggles (the studio's shut-down).
void InitMenuToggles();
void ReleaseMenuToggles();
// The state; made on first use from its setting (off when none is stored).
bool IsMenuToggleOn(const String& name);
// Stores the state in its setting; when it changes, "Toggled" with the new
// state (a Bool) reaches the state's listeners synchronously.
void SetMenuToggle(const String& name, bool on);
void FlipMenuToggle(const String& name);
void AddMenuToggleListener(const String& name, EventListener* listener);

// --- The form designer's layout -------------------------------------------------
// The form designer's settings for the whole studio: the layout mode
// ("FormLayoutAbs", absolute by default), the grid ("FormGridX",
// "FormGridY", 10 by 10) and snap to grid (the "FormLayoutSnap" toggle's
// state, not stored). Loaded when the main window is set up; the mode and
// the grid are stored at once when they change.
void LoadFormLayoutSettings();
bool IsFormLayoutAbsolute();
// Mode 1 is absolute, any other relative.
void SetFormLayoutMode(int32_t mode);
void SetFormGrid(int32_t x, int32_t y);
void GetFormGrid(int32_t& x, int32_t& y);
void SetFormLayoutSnap(bool snap);
bool IsFormLayoutSnap();
