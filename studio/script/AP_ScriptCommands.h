// The studio's commands on script pages: go to a definition (F1), fold the
// top-level blocks, toggle a break point (F9), clear every break point, and the search bar's commands
// ("Activate", "Next", "Word"). They act on the script node whose page is
// open; without one they do nothing.
#pragma once

#include "core/DT_String.h"

void GoToScriptDefinition();
// Folds (true) or unfolds every top-level block of the open script.
void CollapseOpenScript(bool collapse);
void ToggleScriptBreakpoint();
void ClearAllScriptBreakpoints();
void RunScriptSearchCommand(const String& what);
