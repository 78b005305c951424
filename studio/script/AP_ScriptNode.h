// The handler of a script module (app-ScriptModule): its design page is a
// script editor (the studio document's "grpScriptDesign" with its line
// editor "edit"). The module's text lives inline in the document or in the
// external file its `path` names, shared through the script file cache. The
// node keeps the caret and the first visible line per module in the studio
// settings, toggles break points from the editor's margin, keeps the list of
// the functions its text declares, and answers the editor's completion
// requests.
//
// Main thread only.
#pragma once

#include <map>
#include <vector>

#include "core/DT_String.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_DefaultNode.h"
#include "studio/script/AP_FunctionScan.h"

class CodeEditor;
class IdentifierTI;
class LineEdit;
class MethodTI;
class Var;
struct BreakpointRecord;

class ScriptNode : public DefaultNode {
  DT_OBJECT(ScriptNode, DefaultNode)

public:
  // Line markers of the editor.
  enum Marker : int32_t {
    kMarkerStack = 0,      // a call-stack line other than the current one
    kMarkerBreak = 1,      // enabled break point (margin)
    kMarkerBreakOff = 2,   // disabled break point (margin)
    kMarkerCurrent = 3,    // the current line
    kMarkerSelected = 4,   // the line of the selected call-stack frame (margin)
    kMarkerError = 5,      // the line of the application's script error
  };

  ScriptNode();
  ~ScriptNode() override;

  void OpenDesign(List<String>* selection, Element* container) override;
  void CloseDesign() override;
  // Resolves the external path and listens to the application node above.
  void OnAddedToTree() override;
  // "{prefix}" and/or the Name.
  String GetLabel() override;
  // The module's prefix: scripts reach a module with a prefix through it.
  String GetName() override;
  void OnEvent(EventRecord& record) override;

  // --- Where the text lives ----------------------------------------------------
  bool HasExternalFile() const { return !m_externalPath.IsEmpty(); }
  const String& GetExternalPath() const { return m_externalPath; }
  bool IsCached() const { return m_cached; }
  // LoadExternal when there is an external file, else true.
  bool PrepareText(bool reportMissing);
  // The shared text of a cached external file, else the inline text.
  String GetScriptText();
  // Reads the external file into the cache and takes one use of it; an
  // unreadable file asks whether to clear the reference.
  bool LoadExternal(bool reportMissing);
  // Writes the external file; an unwritable one asks whether to clear the
  // reference. False when a failed save left the reference in place.
  bool SaveExternal();
  void ReleaseExternal();
  // Takes the file's text again (after an outside change).
  void ReloadExternal();
  bool IsModified();
  // The `path` attribute, its macros expanded, as the external path.
  void ResolveExternalPath();
  String ExpandPath(const String& path);
  String GetInlineText();
  void SetInlineText(const String& text);

  // --- The editor ----------------------------------------------------------------
  // Stores the editor's text (when changed) and, with saveCursor, its caret
  // and first visible line.
  void StoreEditorText(bool saveCursor);
  void LoadEditorText();
  void AppendCode(const String& text);
  // Searches the module's text (stored first); -1 when not found.
  int32_t FindText(const String& pattern, int32_t start, uint32_t flags);
  // Selects in the open editor; asked before the page is open, once it opens.
  void SelectRange(int32_t start, int32_t length);
  int32_t GetCaretPos();
  String GetWordAtCaret();
  void FocusEditor();
  void GoToLine(int32_t line, bool focus);
  void CollapseAll(bool collapse);
  // "Ln %d, Col %d" in the main form's "txtLineCol" (empty when !show).
  void UpdateLineColumn(bool show);
  void SetReadOnly(bool readOnly);
  LineEdit* GetEditor() const { return m_editor.Get(); }
  // The script node whose page is open (the page shows the selected node),
  // or null.
  static ScriptNode* GetOpenScriptNode();
  // The code-editor operations: the page's line editor, or one a test gives.
  CodeEditor* GetCodeEditor() const { return m_codeEditor; }
  void SetCodeEditor(CodeEditor* editor) {
    m_codeEditor = editor;
    m_nameKeywords.clear();
  }

  // --- Markers and break points ----------------------------------------------------
  void MarkErrorLine(int32_t line);
  void MarkStackLine(int32_t line, bool current, bool selected);
  void ClearMarkers();
  void ClearEnabledBreakpointMarkers();
  bool AreMarkersDrawn() const { return m_markersDrawn; }
  void SetMarkersDrawn(bool drawn) { m_markersDrawn = drawn; }
  // Line -1: the caret's line. Adds or removes the enabled break point (a
  // disabled one stays) and tells the application node.
  void ToggleBreakpoint(int32_t line);
  // 0 none, 1 enabled, 2 disabled.
  void SetBreakpointState(int32_t line, int32_t state);
  void CollectBreakpoints(std::vector<BreakpointRecord>& list);
  void ApplyBreakpoints(const std::vector<BreakpointRecord>& list);
  bool IsModule(const StringA& guidText);
  StringA GetGuidTextA();

  // --- Functions the text declares ---------------------------------------------------
  void UpdateFunctionList();
  int32_t GetFunctionCount();
  const FunctionDeclaration* GetFunction(int32_t index);
  // The last declaration of the name (exact).
  const FunctionDeclaration* FindFunction(const String& name);
  void MarkFunctionsStale() { m_functionsStale = true; }
  // The editor's second keyword set: every node and function name of the
  // application (given again only when it changed).
  void UpdateNameKeywords();

  // --- Completion (AP_Completion.cpp) --------------------------------------------------
  Ref<IdentifierTI> FindMember(const String& name, const std::vector<String>& qualifier);
  void OnCodeHint(const Var& args);
  void OnAutoCompleteRequest(const Var& args);
  void OnCallTipRequest(const Var& args);
  void GoToDefinition();
  // Where the name at the end of the dotted expression (scope[0] the
  // rightmost part) is defined.
  struct Definition {
    enum Kind { kNone, kScriptLine, kNode, kLibrary } kind = kNone;
    StringA module;  // kScriptLine: the module and its line
    int32_t line = -1;
    Ref<DefaultNode> node;  // kNode
    String topic;           // kLibrary: the identifier's full name
  };
  Definition FindDefinition(const std::vector<String>& scope);
  // Shows the definition: the script line through the application node, a
  // project node through the studio's navigation, a library topic through the
  // handler the library page installs.
  void GoTo(const Definition& target);
  struct DefinitionHandlers {
    void (*showInLibrary)(const String& topic) = nullptr;
  };
  static DefinitionHandlers& DefinitionSinks();
  bool ShowCompletionList(const std::vector<CompletionItem>& list, const String& prefix);
  bool ShowCallTip(MethodTI* method, int32_t argIndex, const Var& args);

private:
  void SetUpEditor();
  void DropEditor();
  void OnSaveChanges();
  void OnPathChanged();
  void OnSharedTextChanged();
  void TellBreakpointsChanged();
  bool Ask(const String& text);

  Ref<LineEdit> m_editor;
  CodeEditor* m_codeEditor = nullptr;
  String m_externalPath;
  bool m_cached = false;
  bool m_markersDrawn = false;
  bool m_functionsStale = true;
  std::vector<FunctionDeclaration> m_functions;
  std::map<String, size_t> m_functionMap;
  bool m_functionMapBuilt = false;
  std::vector<String> m_nameKeywords;  // the second keyword set the code editor has
  int32_t m_pendingSelection = -1;  // a selection asked for before the page opened
  int32_t m_pendingLength = 0;
};

// The handler when its kind test accepts "ScriptNode", else null.
ScriptNode* CastToScriptNode(NodeHandler* handler);
// The element of that name (ignoring case) at or below the element, or null.
Element* FindElementNamed(Element* element, const char16_t* name);
// The application node at or above the handler, or null.
inline AppNode* AppNodeOf(NodeHandler* handler) {
  return handler ? CastToAppNode(handler->FindUp(u"AppNode")) : nullptr;
}
