// The two text panels at the bottom of the main window. The Output panel
// (grpPanelOutput) has a "Compile" and a "Debug" tab, each with a line
// editor of its own; only the editor of the current tab is shown. The
// Immediate panel (grpPanelImmediate) evaluates the line the developer ends
// with Enter: in the studio's own script engine while nothing is debugged,
// else by handing it to the debugger ("EvalImmediate").
//
// Both live from the main form's "Open" until the studio's "Term"; main
// thread only.
#pragma once

#include <cstdint>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"

class Element;
class Group;
class LineEdit;

class OutputPanel : public Object, public EventListener {
  DT_OBJECT(OutputPanel, Object)

public:
  // Binds the panel to its group and the group's two editors.
  void Init(Element* group);
  // Shows the editor of the group's current tab, hides the other.
  void UpdateVisibleTab();
  // Appends text (with its own line breaks) to the debug or compile editor
  // and scrolls to its end.
  void Append(const String& text, bool debug);
  void SetEditorCaption(const String& text, bool debug);
  void ClearEditorCaption(bool debug) { SetEditorCaption(String(), debug); }
  // 1 selects the Debug tab, anything else the Compile tab; the panel is
  // then shown (without taking the focus).
  void ShowTab(int32_t which);
  void OnEvent(EventRecord& record) override;

  Group* GetGroup() const { return m_group.Get(); }
  LineEdit* GetEditor(bool debug) const { return debug ? m_debug.Get() : m_compile.Get(); }

private:
  Ref<Group> m_group;
  Ref<LineEdit> m_compile;
  Ref<LineEdit> m_debug;
};

class ImmediatePanel : public Object, public EventListener, public EventSource {
  DT_OBJECT(ImmediatePanel, Object)

public:
  void Init(Element* group);
  // A debugged application stopped in the named frame: lines go to it.
  void SetContext(const String& name);
  // Nothing is debugged: lines are evaluated by the studio's engine.
  void ResetContext();
  const String& GetContext() const { return m_context; }
  // Inserts text at the caret and puts the caret behind it; nothing for an
  // empty text.
  void InsertOutput(const String& text);
  void OnEvent(EventRecord& record) override;

  LineEdit* GetEditor() const { return m_editor.Get(); }

private:
  void EvaluateLine(const String& line);

  Ref<Element> m_group;
  Ref<LineEdit> m_editor;
  String m_context;
};

// The line evaluated in the studio's global script scope: its value as text
// (empty for an undefined or empty value), or for an error a line of "-"
// as long as the error's column, "^ " and the message. Errors are only
// written, never reported as a box or a debugger stop.
String EvaluateImmediateLine(const String& line);

// The panels of the main form, made and bound when it opens (frmMain
// "Open"), let go at the studio's "Term". Null outside that time.
void SetupTextPanels(Element* mainForm);
void ReleaseTextPanels();
OutputPanel* GetOutputPanel();
ImmediatePanel* GetImmediatePanel();

class EventRecord;
// frmMain "Open": the text panels are bound to the form's groups.
void OnMainOpenPanels(EventRecord& event);
