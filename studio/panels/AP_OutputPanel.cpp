// The Output and Immediate panels. The Output panel switches its editors by
// the group's current tab itself (the tabs name no page); the Immediate
// panel hears "Newline" from its editor, which the editor raises after Enter
// has opened the new line, so the line typed is the one above the caret.
#include "studio/panels/AP_OutputPanel.h"

#include "core/DT_Status.h"
#include "script/DT_ScriptEngine.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_LineEdit_Win32.h"
#include "studio/panels/AP_Panels.h"

namespace {

// Drives both text panels from the form's opening to their release: OnMainOpenPanels takes the
// form out of the event, SetupTextPanels makes the panels and binds each to its group, and
// ReleaseTextPanels detaches and drops them. The pair lives in one function-local static, so the
// getters return null before setup and after release. A typed line runs from the editor's event
// through EvaluateLine, which either fires it on as an event or evaluates it and inserts the text
// at the caret. A lookup that finds nothing leaves its member null, which the methods test before
// use.
template <class T>
Ref<T> FindIn(Element* root, const char16_t* name, const char16_t* kind) {
  if (!root)
    return nullptr;
  Ref<Element> found = root->FindTyped(String(name), kind);
  return found ? Ref<T>(static_cast<T*>(found.Get())) : nullptr;
}

void SetGroupCaption(Element* group, const String& text) {
  if (group->IsKindOf(u"Window"))
    static_cast<Window*>(group)->SetCaption(text);
}

struct Panels {
  Ref<OutputPanel> output;
  Ref<ImmediatePanel> immediate;
};

Panels& ThePanels() {
  static Panels panels;
  return panels;
}

}  // namespace

// --- Output ----------------------------------------------------------------------------------

void OutputPanel::Init(Element* group) {
  // The kind is tested before the cast because the tab calls need a real Group. For any other
  // element the members stay null and later calls on the panel's editors and tabs do nothing.
  if (!group || !group->IsKindOf(Group::ClassName()))
    return;
  m_group = static_cast<Group*>(group);
  m_compile = FindIn<LineEdit>(group, u"compileoutput", u"LineEdit");
  m_debug = FindIn<LineEdit>(group, u"debugoutput", u"LineEdit");
  m_group->AddListener(this, u"", false);
  // The first tab is current from the start, as the group's own layout
  // would make it once the panel is first shown.
  if (m_group->GetCurrentTabName().IsEmpty())
    m_group->SelectTabByName(String(u"grptCompile"));
  UpdateVisibleTab();
}

void OutputPanel::UpdateVisibleTab() {
  if (!m_group)
    return;
  // Each editor is compared with the tab on its own, so a tab name that matches neither hides
  // both.
  String tab = m_group->GetCurrentTabName();
  if (m_compile)
    m_compile->SetVisible(tab.EqualsNoCase(u"grptCompile"));
  if (m_debug)
    m_debug->SetVisible(tab.EqualsNoCase(u"grptDebug"));
}

void OutputPanel::Append(const String& text, bool debug) {
  if (LineEdit* editor = GetEditor(debug))
    editor->AppendText(text, true);
}

void OutputPanel::SetEditorCaption(const String& text, bool debug) {
  if (LineEdit* editor = GetEditor(debug))
    editor->PutCaption(text);
}

void OutputPanel::ShowTab(int32_t which) {
  if (!m_group)
    return;
  m_group->SelectTabByName(String(which == 1 ? u"grptDebug" : u"grptCompile"));
  // OnEvent reacts only to tab clicks marked as the user's, so a selection made from code has to
  // switch the editors here.
  UpdateVisibleTab();
  SetPanelVisible(String(u"Output"), true, false, true);
}

void OutputPanel::OnEvent(EventRecord& record) {
  if (record.GetName().EqualsNoCase(u"TabClicked") && record.GetArgs().GetElementBool(u"ByUser", false))
    UpdateVisibleTab();
}

// --- Immediate -------------------------------------------------------------------------------

void ImmediatePanel::Init(Element* group) {
  if (!group)
    return;
  m_group = group;
  m_editor = FindIn<LineEdit>(group, u"immediate", u"LineEdit");
  if (m_editor)
    m_editor->AddListener(this, u"", false);
}

// A non-empty name also switches EvaluateLine from evaluating lines itself to firing them as
// events; an empty one would leave it evaluating.
void ImmediatePanel::SetContext(const String& name) {
  m_context = name;
  if (m_group)
    SetGroupCaption(m_group.Get(), String().Format(u"Immediate - %s", name.GetWChars()));
}

void ImmediatePanel::ResetContext() {
  m_context = String();
  if (m_group)
    SetGroupCaption(m_group.Get(), String(u"Immediate"));
}

void ImmediatePanel::InsertOutput(const String& text) {
  if (text.IsEmpty() || !m_editor)
    return;
  // Caret positions count the editor's UTF-8 bytes.
  int32_t pos = m_editor->GetCurrentPos();
  m_editor->InsertText(text);
  // The position was read before the insertion, so the sum does not depend on where InsertText
  // leaves the caret. With the caret at 10, inserting "é\n" (3 bytes, though 2 characters) puts it
  // at 13.
  m_editor->GoToPos(pos + text.ToUtf8().Length());
}

void ImmediatePanel::OnEvent(EventRecord& record) {
  if (!m_editor || record.GetSource() != static_cast<EventSource*>(m_editor.Get()) ||
      !record.GetName().EqualsNoCase(u"Newline"))
    return;
  int32_t line = m_editor->GetCurrentLine() - 1;
  if (line < 0)
    return;
  EvaluateLine(m_editor->GetLineText(line));
}

void ImmediatePanel::EvaluateLine(const String& line) {
  // Only the copy is trimmed, for the blank test. The line goes on unchanged, so an error's column
  // still counts from the start of what was typed.
  String trimmed = line;
  if (trimmed.Trim().IsEmpty())
    return;
  if (!m_context.IsEmpty()) {
    Var args;
    args[u"code"].SetStringW(line);
    // This branch writes nothing to the editor itself.
    FireEvent(String(u"EvalImmediate"), args);
    return;
  }
  String text = EvaluateImmediateLine(line);
  if (!text.IsEmpty())
    InsertOutput(text + u"\n");
}

String EvaluateImmediateLine(const String& line) {
  ScriptEngine* engine = GetScriptEngine();
  if (!engine)
    return String();
  // An error left by an earlier evaluation would otherwise be taken for this line's in the
  // IsErrorPending test below.
  engine->ClearErrorRecord();
  // The engine is shared, so its flag is remembered here and put back after the evaluation,
  // whether the line failed or not.
  bool recordOnly = engine->GetRecordErrorsOnly();
  engine->SetRecordErrorsOnly(true);
  Var result;
  engine->Evaluate(line, "immediate", 1, &result);
  String text;
  if (engine->IsErrorPending()) {
    Ref<ScriptErrorRecord> error = engine->GetErrorRecord();
    // A column of 4 gives "----^ " and then the description; a column of 0 starts directly with "^
    // ".
    for (int32_t i = 0; i < error->column; ++i)
      text += u'-';
    text += u"^ ";
    text += error->description;
    engine->ClearErrorRecord();
  } else if (result.GetType() != VarTypeUninit) {
    text = result.GetStringW();
  }
  engine->SetRecordErrorsOnly(recordOnly);
  // What the line left in the status belongs to the line.
  Status::ClearError(true);
  return text;
}

// --- the main form's panels ------------------------------------------------------------------

void SetupTextPanels(Element* mainForm) {
  if (!mainForm)
    return;
  Panels& panels = ThePanels();
  panels.output = DT_NEW OutputPanel();
  panels.output->Init(mainForm->FindGroup(String(u"grpPanelOutput")).Get());
  panels.immediate = DT_NEW ImmediatePanel();
  panels.immediate->Init(mainForm->FindGroup(String(u"grpPanelImmediate")).Get());
}

void ReleaseTextPanels() {
  Panels& panels = ThePanels();
  // Listeners are detached while the panel is still referenced, since dropping the last reference
  // may destroy it.
  if (panels.output)
    panels.output->DetachAll();
  if (panels.immediate) {
    // ImmediatePanel inherits a DetachAll from both event bases, so each call has to name its
    // base.
    panels.immediate->EventListener::DetachAll();
    panels.immediate->EventSource::DetachAll();
  }
  panels.output = nullptr;
  panels.immediate = nullptr;
}

OutputPanel* GetOutputPanel() { return ThePanels().output.Get(); }
ImmediatePanel* GetImmediatePanel() { return ThePanels().immediate.Get(); }

void OnMainOpenPanels(EventRecord& event) {
  // An event without a form, or with an object that is no Element, sets up nothing.
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  if (form && form->IsKindOf(u"Element"))
    SetupTextPanels(static_cast<Element*>(form.Get()));
}
