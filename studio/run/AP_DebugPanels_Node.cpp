// The application node's side of the debug panels: the call stack and
// variables grids of the main form, the stopped frame, the error report
// and the script markers of a session.
#include "studio/tree/AP_AppNode.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/run/AP_DebugPanels.h"

#include "core/DT_OutStreams.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_OutputPanel.h"
#include "studio/script/AP_ScriptNode.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_DateTime.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_Group_Win32.h"

namespace {

// The cast to T is unchecked, so kind must name the element class that T stands for. The result is
// null while there is no main form or no such part in it, and callers have to test for that.
template <class T>
Ref<T> MainFormPart(const char16_t* name, const char16_t* kind) {
  Ref<Element> form = studio::MainForm();
  Ref<Element> found = form ? form->FindTyped(String(name), kind) : nullptr;
  return found ? Ref<T>(static_cast<T*>(found.Get())) : nullptr;
}

int32_t FrameInt(const Var& frame, int32_t index) {
  const Var* value = DebugItem(frame, index);
  return value ? value->GetInt32() : 0;
}

StringA FrameModule(const Var& frame) {
  const Var* value = DebugItem(frame, FrameField::Module);
  return value ? value->GetStringW().ToUtf8() : StringA();
}

}  // namespace

// The result points into the session's call stack, which the next DebugCallStack message
// overwrites; don't keep it across messages.
const Var* AppNode::GetFrame(int32_t index) {
  const Var* frame = DebugItem(Session().m_callStack, index);
  return frame && frame->IsArray() ? frame : nullptr;
}

bool AppNode::HasApplicationError() { return Session().HasApplicationError(); }

// Works off the refresh bits that the message handlers set. The fill steps clear their bit only
// when they found their control, so a missing grid is tried again on the next call. bits is a
// reference to the session's own word, which matters because SelectFrame calls back into this
// method.
void AppNode::UpdateDebugPanels() {
  AppSession& session = Session();
  uint32_t& bits = session.m_refreshBits;
  if ((bits & RefreshCallStack) && FillCallStack())
    bits &= ~uint32_t(RefreshCallStack);
  if ((bits & RefreshVariables) && FillVariables())
    bits &= ~uint32_t(RefreshVariables);
  if ((bits & RefreshErrorText) && ShowErrorText())
    bits &= ~uint32_t(RefreshErrorText);
  if (bits & RefreshDebugCaption) {
    if (OutputPanel* panel = GetOutputPanel())
      panel->ClearEditorCaption(true);
    bits &= ~uint32_t(RefreshDebugCaption);
  }
  // The session's steps mark the alert bar in the node's flag word, the
  // binding in the panel bits.
  if ((bits & kSessionAlertChanged) || (m_flags & kSessionAlertChanged)) {
    if (Ref<Element> bar = MainFormPart<Element>(u"grpAlertBar", u"Group"))
      bar->SetProperty(u"visible", Var::VarFromBool((m_flags & kSessionAlertBar) != 0));
    bits &= ~kSessionAlertChanged;
    m_flags &= ~kSessionAlertChanged;
  }
  if (bits & RefreshAfterBreak) {
    // Cleared before the work: SelectFrame calls UpdateDebugPanels again, and with the bit still
    // set the two would call each other without end.
    bits &= ~uint32_t(RefreshAfterBreak);
    if (HasApplicationError())
      ShowErrorLocation();
    else
      SelectFrame(0);
  }
  if (bits & RefreshScriptMarkers) {
    bits &= ~uint32_t(RefreshScriptMarkers);
    std::vector<Ref<NodeHandler>> scripts;
    studio::FindNodeHandlersByType(u"app-ScriptModule", scripts, this);
    for (Ref<NodeHandler>& handler : scripts)
      if (ScriptNode* script = CastToScriptNode(handler.Get()))
        script->SetMarkersDrawn(false);
    session.RefreshSelectedScriptMarkers();
  }
}

bool AppNode::FillCallStack() {
  Ref<Grid> grid = MainFormPart<Grid>(u"grdCallStack", u"Grid");
  if (!grid)
    return false;
  grid->Clear(true);
  Ref<VarArray> stack = Session().m_callStack.AsArray();
  // Frame i goes to grid row i + 1, so the innermost frame, index 0, is in row 1, which is
  // selected below.
  for (int32_t i = 0; stack && i < stack->GetValueCount(); ++i)
    grid->SetCellText(CallStackRowText(stack->GetValue(i)), i + 1, 1);
  if (grid->GetRowCount() > 1)
    grid->SetSelectedRow(1);
  return true;
}

void AppNode::SelectFrame(int32_t index) {
  AppSession& session = Session();
  // Stored even when there is no such frame; the method then returns without moving the editor or
  // refreshing the variables.
  session.m_selectedFrame = index;
  const Var* frame = GetFrame(index);
  if (!frame)
    return;
  ShowScriptLine(FrameModule(*frame), FrameInt(*frame, FrameField::Line));
  if (ImmediatePanel* immediate = GetImmediatePanel()) {
    String context;
    const Var* path = DebugItem(*frame, FrameField::Path);
    const Var* function = DebugItem(*frame, FrameField::Function);
    context.Format(u"%s.%s", CutDebugText(path ? path->GetStringW() : String()).GetWChars(),
                   CutDebugText(function ? function->GetStringW() : String()).GetWChars());
    immediate->SetContext(context);
  }
  session.m_refreshBits |= RefreshVariables;
  UpdateDebugPanels();
}

// Decides which object is the root of the variables grid, and in RequestScopeProperties which one
// is asked for, so both have to use this same test.
bool AppNode::IsThisTabShown() {
  Ref<Group> group = MainFormPart<Group>(u"grpPanelVariables", u"Group");
  return group && group->GetCurrentTabName().EqualsNoCase(u"grptVarThis");
}

bool AppNode::FillVariables() {
  Ref<Grid> grid = MainFormPart<Grid>(u"grdData", u"Grid");
  if (!grid)
    return false;
  FillVariablesInto(grid.Get());
  return true;
}

// Rebuilds the whole grid from the cached property lists and sends at most one request for a list
// that is lacking. The answer sets RefreshVariables in OnDebugProperties, which brings control
// back here, so a tree with several expanded objects fills over several rounds.
void AppNode::FillVariablesInto(Grid* grid) {
  AppSession& session = Session();
  int32_t frameIndex = session.m_selectedFrame;
  // Read before the grid is cleared, to be restored at the end.
  int32_t current = grid->GetSelectedRow();
  bool showThis = IsThisTabShown();
  grid->Clear(true);
  // The map is keyed by grid row, so it must be emptied with the grid or old rows would lead to
  // the wrong objects.
  session.m_rowObjects.clear();
  const Var* frame = GetFrame(frameIndex);
  if (frame) {
    uint32_t root = uint32_t(FrameInt(*frame, showThis ? FrameField::This : FrameField::Scope));
    // The root has no row the user could expand. Unless it is marked here, Fill would show
    // "Loading..." for it and never request it.
    session.m_expanded[root] = true;
    std::vector<VariableRow> rows;
    int64_t request = -1;
    BuildVariableRows(session.m_properties, session.m_expanded, root, rows, &request);
    for (size_t i = 0; i < rows.size(); ++i) {
      int32_t row = int32_t(i) + 1;
      const VariableRow& item = rows[i];
      grid->SetCellText(item.name, row, 1);
      grid->SetCellText(item.type, row, 2);
      grid->SetCellText(item.value, row, 3);
      // Parents are indexes into rows, from 0, while grid rows start at 1: the parent 4 is grid
      // row 5.
      if (item.parent >= 0)
        grid->SetRowParent(row, item.parent + 1);
      if (item.isObject)
        session.m_rowObjects[row] = item.objectId;
    }
    // A second pass, so that the rows and their parents are all in place before the expanded state
    // is set.
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].isObject)
        grid->SetRowExpanded(int32_t(i) + 1, rows[i].expanded, false);
    // The request is 64 bits wide so that -1 can mean none while every 32-bit id stays usable.
    if (request >= 0)
      WriteObjectRequest(uint32_t(request));
  }
  grid->FitColumn(2, Unit());
  FlushMessages();
  // The selection is kept only if the same frame was shown before, since a row number means
  // something else in another frame; m_shownFrame is therefore updated after this test.
  if (current > 0 && current < grid->GetRowCount() && frameIndex == session.m_shownFrame)
    grid->SetSelectedRow(current);
  session.m_shownFrame = frameIndex;
}

void AppNode::WriteObjectRequest(uint32_t id) {
  Var& request = GetOutgoingMessage(u"DebugPropertyRequest")[0];
  // Slot 0 may already hold a request queued for the same batch. It is emptied so that fields such
  // as "Depth" from RequestScopeProperties don't stay in this one; the later request replaces the
  // earlier.
  request.SetUninit();
  request[u"JSObjId"].SetInt32(int32_t(id));
  request[u"Wait"].SetBool(false);
  request[u"Count"].SetInt32(-1);
}

void AppNode::OnVariableRowExpanded(int32_t row, bool expanded) {
  AppSession& session = Session();
  auto found = session.m_rowObjects.find(row);
  if (found == session.m_rowObjects.end())
    return;
  // Kept by object id, not by row, so the state survives a refill and applies wherever the object
  // is shown. A row without an object, such as "Loading...", has already returned above.
  session.m_expanded[found->second] = expanded;
  if (expanded && !session.m_properties.count(ObjectKey(found->second))) {
    WriteObjectRequest(found->second);
    FlushMessages();
  }
}

String AppNode::GetErrorCaption() {
  AppSession& session = Session();
  if (!HasApplicationError())
    return String();
  NodeHandler* script = studio::FindNodeHandler(session.m_appError.GetElementStringW(u"Mod", u""), this);
  return ErrorCaption(session.m_appError, script ? script->GetLabel() : String());
}

bool AppNode::ShowErrorText() {
  Ref<Element> text = MainFormPart<Element>(u"txtError", u"Element");
  if (!text)
    return false;
  // Without an error the caption is empty, so this also removes the text of an earlier one.
  SetElementText(text.Get(), u"caption", GetErrorCaption());
  return true;
}

void AppNode::ShowErrorLocation() {
  AppSession& session = Session();
  if (HasApplicationError())
    ShowScriptLine(session.m_appError.GetElementStringW(u"Mod", u"").ToUtf8(),
                   session.m_appError.GetElementInt32(u"Line", 0));
}

String AppNode::MakeErrorDump() {
  AppSession& session = Session();
  NodeHandler* script = studio::FindNodeHandler(session.m_appError.GetElementStringW(u"Mod", u""), this);
  std::vector<ReportNode> chain;
  // Walks from the script up through its parents, inserting each at the front to get the outermost
  // first. At 50 nodes it stops, leaving out the outermost ones. If the script is not found the
  // chain is empty, and the report names the application alone.
  for (NodeHandler* at = script; at && chain.size() < 50; at = at->GetParent())
    chain.insert(chain.begin(), ReportNode{at->GetLabel(), GuidTextOf(at->GetNode())});
  return ErrorReport(session.m_appError, chain, {GetLabel(), GuidTextOf(GetNode())}, DateTime::Now());
}

void AppNode::CopyErrorDump() {
  if (!HasApplicationError())
    return;
  Ref<Form> form = MainFormPart<Form>(u"frmMain", u"Form");
  // The search in the main form may not yield the form itself; then the main form is used
  // directly, after a check of its kind.
  if (!form) {
    Ref<Element> main = studio::MainForm();
    if (main && main->IsKindOf(u"Form"))
      form = Ref<Form>(static_cast<Form*>(main.Get()));
  }
  if (form)
    form->SetClipboardText(Var::VarFromString(MakeErrorDump()));
}

void AppNode::DrawSessionMarkers(ScriptNode* script) {
  // Continue leaves the call stack in place, so while the application runs the frames can still be
  // those of the last stop and must not be marked.
  if (m_sessionState == SessionIdle || m_sessionState == SessionRunning)
    return;
  AppSession& session = Session();
  Ref<VarArray> stack = session.m_callStack.AsArray();
  for (int32_t i = 0; stack && i < stack->GetValueCount(); ++i) {
    const Var& frame = stack->GetValue(i);
    // A script can be on the stack several times, as in a recursion, and gets a mark for each
    // frame; the flags tell the innermost frame and the selected one.
    if (script->IsModule(FrameModule(frame)))
      script->MarkStackLine(FrameInt(frame, FrameField::Line), i == 0, i == session.m_selectedFrame);
  }
  if (HasApplicationError() && script->IsModule(session.m_appError.GetElementStringW(u"Mod", u"").ToUtf8()))
    script->MarkErrorLine(session.m_appError.GetElementInt32(u"Line", 0));
}
