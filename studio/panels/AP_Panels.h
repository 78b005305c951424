// The panels of the studio's main window (toolbar, toolbox, project tree,
// library, properties, events, page filters, call stack, variables, output,
// immediate): which are shown, the dock containers fitted to them, their sizes
// and the panel set of each studio mode, kept across runs in the common
// settings. Also the menu toggle states the panel toggles share.
//
// Main thread only; operations on panels the main form lacks do nothing.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class EventListener;

// Shows or hides one panel (by name: "Toolbar", "Properties", ...) and fits
// the containers; when shown with activate, the panel flashes and takes the
// focus. Stores the visible panels; refreshToggles updates the toggles.
void SetPanelVisible(const String& panel, bool visible, bool activate, bool refreshToggles);
bool IsPanelVisible(const String& panel);
// The visible panels' names in panel order, joined by "|".
String GetPanelState();
// Shows exactly the listed panels (names compared ignoring case).
void ApplyPanelState(const String& list);
void SavePanelState();
void LoadPanelState();
void ArrangeAllPanels();
// Each panel's toggle ("OutputPanel", ...) follows its visibility.
void UpdatePanelToggles();
// Remembers a panel's "Width" or "Height" unless it is exactly 100%.
void SavePanelSize(const String& panel, const String& attribute);
void SaveAllPanelSizes();

// Switches to the panel set of a mode ("GetStarted", "Design", "Debug"),
// the shown node's type and a third part; the set of the mode left is kept.
void SwitchPanelMode(const String& mode, const String& second, const String& third);
bool IsInDebugMode();
void SaveModePanelState();
// At exit: keeps the current mode's set and leaves the mode.
void EndPanelModes();

// The menu toggle states the panels follow are declared in AP_Menu.h.

class EventRecord;
// A panel's close button ("CloseClicked" from its group): the panel hides.
void OnPanelCloseClicked(EventRecord& event);
