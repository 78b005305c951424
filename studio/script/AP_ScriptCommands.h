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
// Undo (redo) on the open script page: its editor's own last edit, never a
// change a designer made on another page. False when no script page is open
// (the studio's history answers then).
bool UndoOnOpenScript(bool redo);
// Whether there is an edit to undo (redo): the open script page's editor's
// when a script page is open, else the studio's history's.
bool UndoExistsHere(bool redo);
