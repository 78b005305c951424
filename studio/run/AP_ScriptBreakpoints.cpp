// The application node's break points at rest: its records, kept in the
// studio settings' common scope as "BP/<module>/<line>" (true when enabled),
// and the markers of its script editors.
#include "studio/tree/AP_AppNode.h"

#include <algorithm>

#include "db/DT_DB_Settings.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/script/AP_ScriptNode.h"
#include "values/DT_Var.h"

namespace {

// LoadBreakpoints skips a key whose module text is longer than this.
constexpr int32_t kMaxModuleLength = 32;

String ModuleText(const StringA& module) { return String::FromUtf8(module.GetChars()); }

// The slash before the wildcard ends the module text, so the pattern for AB matches "BP/AB/12" but
// not "BP/ABC/12".
String ModulePattern(const StringA& module) { return String(u"BP/") + ModuleText(module) + String(u"/%"); }

void WriteRecord(const BreakpointRecord& record) {
  String key;
  key.Format(u"BP/%s/%d", ModuleText(record.module).GetWChars(), record.line);
  Settings::Save(nullptr, key, Var::VarFromBool(record.enabled));
}

// The script node of the module in the application, or null.
ScriptNode* FindScript(AppNode* app, const StringA& module) {
  return CastToScriptNode(studio::FindNodeHandler(ModuleText(module), app));
}

// The script node selected in the project tree, or null.
ScriptNode* SelectedScript(AppNode* app) {
  return CastToScriptNode(studio::SelectedNodeHandler(app));
}

}  // namespace

void AppNode::Attach() {
  DefaultNode::Attach();
  LoadBreakpoints();
}

// Rebuilds the list from the settings. It is cleared first, so a failed enumeration leaves it
// empty rather than stale.
void AppNode::LoadBreakpoints() {
  m_breakpoints.clear();
  Var rows;
  if (!Settings::Enumerate(nullptr, String(u"BP/%"), rows))
    return;
  for (int32_t i = 0; i < rows.GetValueCount(); ++i) {
    Var& row = rows.ElementAt(i);
    // The key comes back with its scope in front: "<scope>\BP/<module>/<line>".
    String key = row.ElementAt(0).GetString();
    // The search accepts a scope of any length in front: in "X\BP/AB/12" it finds 2, and the text
    // from 2 + 3 on is "AB/12".
    int at = -1;
    if (!key.Find(u"BP/", 0, &at))
      continue;
    String rest = key.Mid(at + 3);
    int slash = -1;
    // The slash's position is also the module's length, so a position below 1 means an empty
    // module.
    if (!rest.FindChar(u'/', 0, &slash) || slash < 1 || slash > kMaxModuleLength)
      continue;
    int32_t line = 0;
    // Reading stops at the first character that is not a digit: "12" gives 1, then 1 * 10 + 2 =
    // 12. With no digit at all the line stays 0.
    for (int i2 = slash + 1; i2 < rest.Length() && rest.GetAt(i2) >= u'0' && rest.GetAt(i2) <= u'9'; ++i2)
      line = line * 10 + (rest.GetAt(i2) - u'0');
    BreakpointRecord record;
    record.module = rest.Left(slash).ToUtf8();
    record.line = line;
    record.enabled = row.ElementAt(1).GetBool();
    m_breakpoints.push_back(record);
  }
}

// Deletes every stored record before writing the list, since writing alone would leave the keys of
// records that are no longer in it.
void AppNode::SaveBreakpoints() {
  Settings::BeginBatch();
  Settings::DeleteMatching(nullptr, String(u"BP/%"));
  for (const BreakpointRecord& record : m_breakpoints)
    WriteRecord(record);
  Settings::EndBatch();
}

// An empty module asks about the whole list, as ClearAllBreakpoints does; otherwise module texts
// are compared ignoring case. Disabled records don't count.
bool AppNode::HasEnabledBreakpoint(const StringA& module) {
  bool any = module.IsEmpty() || module == StringA("00000000000000000000000000000000");
  return std::any_of(m_breakpoints.begin(), m_breakpoints.end(), [&](const BreakpointRecord& record) {
    return record.enabled && (any || record.module.EqualsNoCase(module));
  });
}

// Replaces one module's records, in memory and in the settings, with what its script reports now;
// other modules keep theirs. A null script stands for the one selected in the project tree.
void AppNode::OnScriptBreakpointsChanged(ScriptNode* script) {
  if (!script)
    script = SelectedScript(this);
  if (!script)
    return;
  StringA module = script->GetGuidTextA();
  // The old records must go before the new ones are appended, or removed break points would stay
  // and kept ones would appear twice.
  std::erase_if(m_breakpoints, [&](const BreakpointRecord& record) { return record.module.EqualsNoCase(module); });
  std::vector<BreakpointRecord> mine;
  script->CollectBreakpoints(mine);
  Settings::BeginBatch();
  Settings::DeleteMatching(nullptr, ModulePattern(module));
  for (const BreakpointRecord& record : mine) {
    m_breakpoints.push_back(record);
    WriteRecord(record);
  }
  Settings::EndBatch();
  // Comparing without case keeps repeated edits of one script from listing its module again.
  if (std::none_of(m_pendingModules.begin(), m_pendingModules.end(),
                   [&](const StringA& pending) { return pending.EqualsNoCase(module); }))
    m_pendingModules.push_back(module);
  // A running application gets them at once; a paused one with the next
  // continue.
  if (m_sessionState == kSessionRunning) {
    ResendBreakpoints();
    FlushMessages();
  }
}

void AppNode::ClearAllBreakpoints() {
  if (!HasEnabledBreakpoint(StringA()))
    return;
  Settings::BeginBatch();
  // A module with several records repeats its deletion; the later ones find nothing left to
  // delete.
  for (const BreakpointRecord& record : m_breakpoints)
    Settings::DeleteMatching(nullptr, ModulePattern(record.module));
  Settings::EndBatch();
  // The list is emptied before any editor is touched, and the loop walks its own copy, so a change
  // to m_breakpoints meanwhile can't disturb it.
  std::vector<BreakpointRecord> cleared;
  cleared.swap(m_breakpoints);
  for (const BreakpointRecord& record : cleared)
    if (ScriptNode* script = FindScript(this, record.module); script && script->GetCodeEditor()) {
      script->SetBreakpointState(record.line, 0);
    }
  if (m_sessionState == kSessionRunning || m_sessionState == kSessionPaused) {
    GetOutgoingMessage(u"DebugBreakClearAll");
    FlushMessages();
  }
}

// Redraws only when the markers are not drawn yet or the caller forces it. The jump below stands
// outside that test, so a waiting line is reached even when the markers are current.
void AppNode::UpdateScriptMarkers(ScriptNode* script, bool force) {
  if (!script || !script->GetCodeEditor())
    return;
  if (!script->AreMarkersDrawn() || force) {
    script->ClearMarkers();
    DrawSessionMarkers(script);
    script->ApplyBreakpoints(m_breakpoints);
    script->SetReadOnly(IsRunning());
    script->SetMarkersDrawn(true);
  }
  // A negative line means no jump is waiting. The target is used once and then reset; a script of
  // another module leaves it waiting.
  if (m_pendingLine >= 0 && script->IsModule(m_pendingModule)) {
    script->GoToLine(m_pendingLine, true);
    m_pendingLine = -1;
    m_pendingModule = StringA();
  }
}

// Stores the target first because UpdateScriptMarkers reads it from there, whether called here for
// an open script or later for one reached by navigation.
void AppNode::ShowScriptLine(const StringA& module, int32_t line) {
  m_pendingModule = module;
  m_pendingLine = line;
  ScriptNode* script = FindScript(this, module);
  if (script && script->IsDesignOpen())
    UpdateScriptMarkers(script, true);
  else if (script && script->GetNode())
    NavigateToNode(script->GetNode(), false);  // its page draws the markers and goes to the line
}
