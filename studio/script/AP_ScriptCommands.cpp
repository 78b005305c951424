/*
 * Passes the studio's script commands on to the open script node, the current application or the
 * search bar, and does nothing when the one it needs is missing.
 */
#include "studio/script/AP_ScriptCommands.h"

#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_ScriptSearch.h"
#include "ui/DT_UI_Window.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

void GoToScriptDefinition() {
  ScriptNode* script = ScriptNode::GetOpenScriptNode();
  if (!script || !script->GetEditor())
    return;
  // Only while the focus is in the script's editor (or the code control inside it).
  for (Element* focused = Window::GetFocusedElement(); focused; focused = focused->GetParent())
    if (focused == script->GetEditor()) {
      script->GoToDefinition();
      return;
    }
}

void CollapseOpenScript(bool collapse) {
  if (ScriptNode* script = ScriptNode::GetOpenScriptNode())
    script->CollapseAll(collapse);
}

void ToggleScriptBreakpoint() {
  // A negative line stands for the line the caret is on.
  if (ScriptNode* script = ScriptNode::GetOpenScriptNode())
    script->ToggleBreakpoint(-1);
}

void ClearAllScriptBreakpoints() {
  // Goes through the application, so it needs no open script page.
  if (AppNode* app = studio::CurrentApp())
    app->ClearAllBreakpoints();
}

void RunScriptSearchCommand(const String& what) {
  ScriptSearch* bar = GetScriptSearch();
  if (!bar)
    return;
  // A word other than these three is ignored.
  if (what == u"Activate")
    bar->Activate(true);
  else if (what == u"Next")
    bar->FindNext(false);
  else if (what == u"Word")
    bar->SearchWord(false);
}
