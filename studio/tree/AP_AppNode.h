// The handler of an application's root: its file, its marks (unsaved
// changes, changed since the last build, save refused) and its run or debug
// session.
#pragma once

#include <memory>
#include <vector>

#include "studio/tree/AP_DefaultNode.h"

class AppSession;
class Grid;
class ScriptNode;
class SocketClient;
struct AppSessionDeleter {
  void operator()(AppSession* session) const;
};

// One break point of a script module: the module's identity text (1 to 32
// characters), its line from 0 and whether it is enabled.
struct BreakpointRecord {
  StringA module;
  int32_t line = 0;
  bool enabled = true;
};

class AppNode : public DefaultNode {
  DT_OBJECT(AppNode, DefaultNode)

public:
  // Bits of the flag word.
  static constexpr uint32_t kUnsavedChanges = 0x100;
  static constexpr uint32_t kChangedSinceBuild = 0x8000;
  static constexpr uint32_t kSaveRefused = 0x10000;
  // Session states: no run or debug session, or a paused one.
  static constexpr int32_t kSessionIdle = 0;
  static constexpr int32_t kSessionStarting = 5;
  static constexpr int32_t kSessionRunning = 10;
  static constexpr int32_t kSessionPaused = 11;

  AppNode();
  ~AppNode() override;

  // The DefaultNode label, with "*" while the application has unsaved changes.
  String GetLabel() override;
  // "ElementApplication"; the first overlay shows a paused or running session.
  void GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) override;

  uint32_t GetFlags() const { return m_flags; }
  void SetFlags(uint32_t bits) { m_flags |= bits; }
  void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
  bool IsModified() const { return (m_flags & kUnsavedChanges) != 0; }
  // When not marked yet: sets the unsaved and changed-since-build marks,
  // refreshes the node and fires "DirtyChanged" with this node.
  void MarkModified();
  // After a save: the unsaved mark goes and the node is refreshed.
  void ClearModified();

  // The application's file; empty until it is saved when it was made new.
  const String& GetPath() const { return m_path; }
  void SetPath(const String& path) { m_path = path; }

  // Run or debug session state.
  int32_t GetSessionState() const { return m_sessionState; }
  // Idle or Starting: a debug-session request may attach to this node.
  bool IsSessionIdle() const { return m_sessionState == kSessionIdle || m_sessionState == kSessionStarting; }
  bool IsRunning() const { return m_sessionState != kSessionIdle; }
  bool IsInDesign() const { return m_sessionState == kSessionIdle; }
  bool IsDebugPaused() const { return m_sessionState == kSessionPaused; }
  // The application's "Target" is the desktop.
  bool TargetsDesktop();

  // The handler of the form (database) the application's "DefaultForm"
  // ("DefaultDatabase") names; null when unset, missing or of another kind.
  NodeHandler* GetDefaultFormNode();
  NodeHandler* GetDefaultDatabaseNode();

  // Shows the node's label and images again and redraws the debug panels
  // by their bits: script markers to be drawn anew (0x80), a break that
  // arrived (0x40: its place shown, the main form brought to the front).
  // Nothing while the studio exits (run/AP_AppNode_Page.cpp).
  void Refresh();

  // --- The application's page and options (run/AP_AppNode_Page.cpp) --------
  // The page: grpAppDesign of frmAppDesign, its details filled.
  void OpenDesign(List<String>* selection, Element* container) override;
  // Title, description, icon and device picture of the details group (the
  // main form's grpAppDetails when none is given); missing parts stay hidden.
  void FillDetails(Element* details = nullptr);
  bool HasOptions() override { return true; }
  void ShowOptions() override { OpenOptionsDialog(); }
  // The options dialog, then the page's details again.
  void OpenOptionsDialog();
  // A change of "Model" between the desktop and a handheld offers to resize
  // the application's forms.
  void OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) override;
  // The page's Settings... button; everything else goes to DefaultNode.
  void OnEvent(EventRecord& record) override;
  // Makes the application file's folder the current directory; false when
  // the application has no file or the folder cannot be entered.
  bool EnterApplicationDirectory();

  // Session control, filled by the run and debug session.
  void Go(SocketClient* connection, bool force, int32_t processId);
  void Pause();
  void Continue(int32_t stepKind);
  void Stop();

  // --- Run and debug session (AP_AppNode_Session.cpp) ------------------------
  void StepSession(int32_t event);
  AppSession& Session();
  // An "IPC" batch relayed by the studio: taken only from the attached
  // process.
  void OnIpcBatch(uint32_t sourcePid, const Var& data);

  // --- Debugger client (AP_Debugger.cpp) -------------------------------------
  Var& GetOutgoingMessage(const char16_t* name);
  void FlushMessages();
  void OnDebugMessages(const Var& batch);
  void RequestScopeProperties();
  void ResendBreakpoints();
  // "EvalImmediate" from the Immediate panel: sent only while paused.
  void EvalImmediate(const String& code);
  void QueueStartBatch(int32_t sessionId);

  // --- Debug panels (AP_DebugPanels_Node.cpp) --------------------------------
  // Redraws what the session's view bits ask for.
  void UpdateDebugPanels();
  bool FillCallStack();
  bool FillVariables();
  // The selected frame's variables written into that grid.
  void FillVariablesInto(Grid* grid);
  // The variables panel shows the frame's this object, not its scope.
  bool IsThisTabShown();
  const Var* GetFrame(int32_t index);
  void SelectFrame(int32_t index);
  void OnVariableRowExpanded(int32_t row, bool expanded);
  void WriteObjectRequest(uint32_t id);
  bool HasApplicationError();
  String GetErrorCaption();
  // The alert bar's text; false while the main form has none.
  bool ShowErrorText();
  void ShowErrorLocation();
  String MakeErrorDump();
  void CopyErrorDump();
  void DrawSessionMarkers(ScriptNode* script);

  // --- Break points and script markers (AP_ScriptBreakpoints.cpp) ----------------
  // Loads the break points kept in the settings ("BP/<module>/<line>").
  void Attach() override;
  void LoadBreakpoints();
  void SaveBreakpoints();
  const std::vector<BreakpointRecord>& GetBreakpoints() const { return m_breakpoints; }
  // The module's enabled break points exist (any module's for the zero identity).
  bool HasEnabledBreakpoint(const StringA& module);
  // A script node's break points changed (null: the selected script node).
  void OnScriptBreakpointsChanged(ScriptNode* script);
  void ClearAllBreakpoints();
  // Draws the script's markers when not drawn yet (or forced), then goes to
  // the pending line.
  void UpdateScriptMarkers(ScriptNode* script, bool force);
  // Shows the module's line: at once when its page is open, else its page opens.
  void ShowScriptLine(const StringA& module, int32_t line);

private:
  NodeHandler* FindNamedHandler(const char16_t* attribute, const char16_t* type, const char16_t* kind);
  // One handler per message of a debug batch (OnDebugMessages dispatches).
  void OnDebugBreak(const Var& value);
  void OnDebugCallStack(const Var& value);
  void OnDebugError(const Var& value);
  void OnDebugProperties(const Var& value);
  void OnDebugOut(const Var& value);
  void OnDebugBreakFixup(const Var& value);
  void OnDebugExecImmediateRes(const Var& value);

  // A "DebugBreak" was in the batch being read.
  bool m_breakInBatch = false;

  uint32_t m_flags = 0;
  String m_path;
  int32_t m_sessionState = kSessionIdle;
  std::vector<BreakpointRecord> m_breakpoints;
  std::vector<StringA> m_pendingModules;
  StringA m_pendingModule;
  int32_t m_pendingLine = -1;
  std::unique_ptr<AppSession, AppSessionDeleter> m_session;
  friend class AppSession;
};

// The handler when its kind test accepts "AppNode", else null.
AppNode* CastToAppNode(NodeHandler* handler);
// The application a handler belongs to: the first AppNode met walking up
// from it; null when there is none.
AppNode* ApplicationOfHandler(NodeHandler* handler);

struct PropertyValue;
template <class T>
class List;

// An application has one main form, the one whose closing ends it. A change
// that picks it - the application's "defaultForm" set to a form, or a
// form's "isMain" turned on - moves the mark: appended to the changes are
// "isMain" on the picked form and its removal from every other form that
// holds it, so that the move is undone with the change.
void AppendMainFormMove(List<PropertyValue>& changes, NodeId* target, const String& name, const String& value);
