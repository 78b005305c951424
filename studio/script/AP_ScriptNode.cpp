/*
 * Joins a script module's node in the application tree with its text and with the code editor that
 * shows it. The text is kept inline in the node or, once an external file is loaded, in the shared
 * script cache; m_cached says that this node counts as a user there. Opening the page puts the
 * text into the editor, typed changes stay there until StoreEditorText takes them back, and only
 * then can a save see them. The function list is scanned again on demand after the text was marked
 * stale. Events from the application, the editor, the property panel and the cache all arrive in
 * OnEvent.
 */
#include "studio/script/AP_ScriptNode.h"
#include "studio/tree/AP_NodeFactory.h"
#include "core/DT_KeepAlive.h"

#include "core/DT_Fatal.h"
#include "core/DT_List.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "system/DT_Path.h"
#include "system/DT_SysFile.h"
#include "system/DT_TextFile.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "widgets/DT_UI_LineEdit_Win32.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_PropPanel.h"
#include "studio/script/AP_ScriptCache.h"
#include "studio/script/AP_ScriptSearch.h"
#include "studio/script/AP_TypeMgr.h"

namespace {

constexpr const char16_t* kWarningCaption = u"Morvane Warning";
// Finds the studio's own application in the repository, where the design group "grpScriptDesign"
// and the main form "frmMain" are looked up.
constexpr const char16_t* kStudioAppGuid = u"E8847A88922C491A9BF44BF7FA12C987";

// Red goes into the lowest byte: Rgb(255, 200, 200) gives 0xC8C8FF. Each part must be within
// 0..255 or it spills into the next.
ColorRef Rgb(uint32_t r, uint32_t g, uint32_t b) { return ColorRef(r | g << 8 | b << 16); }

// Margin symbols of the code editor.
constexpr int32_t kSymbolRoundRect = 1;   // box with curved corners
constexpr int32_t kSymbolShortArrow = 4;

String TrimmedCopy(const String& text) {
  String copy = text;
  copy.Trim();
  return copy;
}

// The key starts with the node's GUID, so each script keeps its own cursor and scroll position.
String CommonKey(ScriptNode* node, const char16_t* suffix) { return GuidTextOf(node->GetNode()) + String(suffix); }

}  // namespace

// Searches depth first, the element itself before its children, and ignores case. A null element
// is allowed and gives null, which UpdateLineColumn relies on when the main form is not open.
Element* FindElementNamed(Element* element, const char16_t* name) {
  if (!element)
    return nullptr;
  if (element->GetName().EqualsNoCase(name))
    return element;
  for (int32_t i = 0; i < element->GetChildCount(); ++i)
    if (Element* found = FindElementNamed(element->GetChild(i), name))
      return found;
  return nullptr;
}

// The kind is tested before the cast; a null handler or one of another kind gives null.
ScriptNode* CastToScriptNode(NodeHandler* handler) {
  return handler && handler->IsKindOf(u"ScriptNode") ? static_cast<ScriptNode*>(handler) : nullptr;
}

namespace {
// The node whose editor is on the open page. OpenDesign sets it once the editor is found, and
// DropEditor clears it only if it still names the same node, so closing one page cannot wipe out
// another opened since.
ScriptNode* g_openScript = nullptr;
}  // namespace

ScriptNode* ScriptNode::GetOpenScriptNode() { return g_openScript; }

ScriptNode::ScriptNode() = default;

ScriptNode::~ScriptNode() {
  // Only gives back the cache use and the editor; storing typed text is the work of CloseDesign.
  ReleaseExternal();
  DropEditor();
  DetachAll();
}

// --- Tree ------------------------------------------------------------------------------

String ScriptNode::GetLabel() {
  String prefix = GetAttr(u"prefix");
  String name = GetAttr(u"Name");
  String label;
  if (!prefix.IsEmpty())
    label = String(u"{") + prefix + String(u"}");
  // A name equal to the prefix is not repeated: prefix "btn" with name "Helper" gives "{btn}
  // Helper", with name "Btn" just "{btn}".
  if (!name.IsEmpty() && !name.EqualsNoCase(prefix)) {
    if (!label.IsEmpty())
      label += String(u" ");
    label += name;
  }
  return label;
}

// Answers the prefix, not the Name attribute. CollectScriptNames takes it as a name to colour.
String ScriptNode::GetName() { return GetAttr(u"prefix"); }

void ScriptNode::OnAddedToTree() {
  ResolveExternalPath();
  if (AppNode* app = AppNodeOf(this))
    app->Events().AddListener(this, String(), false);
}

// --- Text source --------------------------------------------------------------------------

String ScriptNode::ExpandPath(const String& path) {
  if (path.IsEmpty())
    return path;
  MacroExpander expander;
  MacroContext context;
  context.scope = GetNode();
  String expanded = expander.Expand(path, &context);
  // Macros may expand to nothing, and the test of the first character below needs at least one.
  if (expanded.IsEmpty())
    return expanded;
  // Done before the test for a leading slash, so a path written with backslashes is judged the
  // same way.
  expanded.ReplaceChar(u'\\', u'/');
  // A relative path is taken from the application file's folder.
  if (expanded.GetAt(0) != u'/') {
    // With the application in "/apps/shop/shop.app", "lib/u.js" becomes "/apps/shop/lib/u.js". If
    // the application node knows no file, the root node's document path is used instead.
    AppNode* app = AppNodeOf(this);
    String appFile = app ? app->GetPath() : String();
    if (appFile.IsEmpty() && GetNode())
      if (Ref<NodeId> root = GetNode()->FindRoot(String(u"app-Application")))
        appFile = root->GetDocumentPath();
    if (!appFile.IsEmpty())
      expanded = Path(Path(appFile).GetDrive() + Path(appFile).GetDirectory()).Combine(Path(expanded)).GetString();
  }
  return Path::GetFullPath(Path(expanded)).GetString();
}

void ScriptNode::ResolveExternalPath() { m_externalPath = ExpandPath(GetAttr(u"path")); }

String ScriptNode::GetInlineText() { return GetNode() ? GetNode()->GetText() : String(); }

void ScriptNode::SetInlineText(const String& text) {
  if (GetNode() && GetNode()->GetText() != text)
    GetNode()->SetText(text);
}

// True means that GetScriptText can be asked; an inline script needs no preparation. With
// reportMissing false a file that does not exist gives false without a question.
bool ScriptNode::PrepareText(bool reportMissing) { return HasExternalFile() ? LoadExternal(reportMissing) : true; }

// Never loads anything: while the external file is not cached the inline text is the answer, so
// PrepareText comes first where the file's text is wanted.
String ScriptNode::GetScriptText() {
  return HasExternalFile() && m_cached ? ScriptCacheGetText(m_externalPath) : GetInlineText();
}

bool ScriptNode::Ask(const String& text) {
  return PlatformMessageBox(text, String(kWarningCaption), MbkWarning, MbkYesNo) == MbaYes;
}

bool ScriptNode::LoadExternal(bool reportMissing) {
  if (!HasExternalFile() || m_cached)
    return true;
  if (!ScriptCacheContains(m_externalPath)) {
    // Leaves the inline text alone, so the caller can keep it as the text for a file still to be
    // made.
    if (!reportMissing && !SysFile::Exists(m_externalPath))
      return false;
    if (!ScriptCacheLoad(m_externalPath, this, false)) {
      // The text is copied before the status is cleared, for the question below needs it.
      String error = Status::GetErrorText();
      Status::ClearError(true);
      String question;
      question.Format(
          u"While trying to load the file:\n%s\n\nThe following error occurred:\n%s\n\nBecause Morvane was unable to "
          u"load the file the script displayed may\nnot be current.  It is recommended that the reference to this "
          u"file be\ncleared.  If the reference is not cleared errors may persist.\n\nClear the file reference?\n",
          m_externalPath.GetWChars(), error.GetWChars());
      // After No the path stays and nothing is cached, so the next PrepareText tries the file
      // again.
      if (!Ask(question))
        return false;
      GetNode()->GetAttributes()->SetString(String(u"path"), String());
      m_externalPath.Empty();
      return true;
    }
  } else {
    ScriptCacheLoad(m_externalPath, this, true);  // only subscribes: the entry keeps its text
  }
  // The flag and the use count go together: one AddUser here, one release in ReleaseExternal.
  m_cached = true;
  ScriptCacheAddUser(m_externalPath);
  if (SysFile::Exists(m_externalPath))
    return true;
  // The entry came from another module and its file has gone since: the
  // inline text is taken over so that the next save writes the file again.
  String text = GetInlineText();
  text.TrimRight();
  ScriptCacheSetText(m_externalPath, text, true);
  return true;
}

bool ScriptNode::SaveExternal() {
  if (!HasExternalFile())
    return true;
  String error;
  // Not cached yet: the inline text becomes the file's content, and the entry is made from what
  // was just written.
  if (!m_cached) {
    String text = GetInlineText();
    if (SaveTextAsFile(m_externalPath, text)) {
      ScriptCacheLoad(m_externalPath, this, true);
      ScriptCacheAddUser(m_externalPath);
      // Follows the load, which with skipRead leaves the text to its caller. It sets no mark,
      // because the file already holds this text.
      ScriptCacheSetText(m_externalPath, text, false);
      // Emptied only after the file was written, so a failed save still has the text inline.
      SetInlineText(String());
      m_cached = true;
    } else {
      error = Status::GetErrorText();
      Status::ClearError(true);
    }
  } else if (!ScriptCacheSave(m_externalPath)) {
    error = Status::GetErrorText();
    Status::ClearError(true);
  }
  if (error.IsEmpty())
    return true;
  AppNode* app = AppNodeOf(this);
  String question;
  question.Format(
      u"While trying to save the file:\n%s\nUsed by application file: %s\n\nThe following error occurred:\n%s\n\n"
      u"Because Morvane was unable to save the file the script displayed may\nnot match the external file.  It is "
      u"recommended that the reference to\nthis file be cleared.  If the reference is not cleared errors may "
      u"persist.\n\nClear the file reference?\n",
      m_externalPath.GetWChars(), (app ? app->GetPath() : String()).GetWChars(), error.GetWChars());
  if (!Ask(question))
    return false;
  // The text is brought inline before the reference is cleared, so that the script keeps it
  // without the file.
  SetInlineText(GetScriptText());
  GetNode()->GetAttributes()->SetString(String(u"path"), String());
  return true;
}

// Uses m_externalPath to find the entry, so it must run before the path is changed. Without a
// cached file it does nothing, and a second call is harmless.
void ScriptNode::ReleaseExternal() {
  if (!m_cached)
    return;
  m_cached = false;
  ScriptCacheReleaseUser(m_externalPath);
}

void ScriptNode::ReloadExternal() {
  // Kept inline during the reload: if PrepareText answers false nothing is cached, and
  // GetScriptText then answers this text.
  SetInlineText(m_editor ? m_editor->GetCaption() : GetScriptText());
  ReleaseExternal();
  if (PrepareText(true))
    SetInlineText(String());
  if (m_editor)
    m_editor->PutCaption(GetScriptText());
  MarkFunctionsStale();
}

// A cached file has the cache's mark. A file not cached counts as modified while it does not
// exist, so that a save creates it. An inline script follows the node's own change state.
bool ScriptNode::IsModified() {
  if (HasExternalFile())
    return m_cached ? ScriptCacheIsModified(m_externalPath) : !SysFile::Exists(m_externalPath);
  return IsChanged();
}

void ScriptNode::OnSaveChanges() {
  // Typed text must reach the cache or the node first, or IsModified would not see it.
  StoreEditorText(true);
  if (HasExternalFile() && IsModified() && !SaveExternal())
    if (AppNode* app = AppNodeOf(this))
      app->SetFlags(AppNode::kSaveRefused);
}

// Marks the shared entry while the editor holds changes not yet stored. The cache fires "Changed"
// in turn, but by then the mark is set and the second call returns at once.
void ScriptNode::OnSharedTextChanged() {
  if (HasExternalFile() && m_cached && m_editor && m_editor->IsDirty())
    ScriptCacheMarkModified(m_externalPath);
}

void ScriptNode::OnPathChanged() {
  // Stored while m_externalPath still names the old place, so the typed text goes where it
  // belongs.
  StoreEditorText(true);
  String old = m_externalPath;
  String now = ExpandPath(GetAttr(u"path"));
  if (now.EqualsNoCase(old))
    return;
  if (old.IsEmpty()) {
    // From inline to a file: the question comes up only when there is text to lose and a file to
    // load over it.
    if (!TrimmedCopy(GetInlineText()).IsEmpty() && SysFile::Exists(now) &&
        !Ask(String(u"You are about to set an external file reference which would overwrite\nyour current script with "
                    u"the contents of the external file.\n\nLoad the external file and lose your changes?"))) {
      m_externalPath = now;
      return;
    }
    m_externalPath = now;
    // If the new file does not exist the inline text stays, IsModified then answers true, and the
    // next save writes it to that path.
    if (PrepareText(false))
      SetInlineText(String());
  } else if (now.IsEmpty()) {
    // From a file to inline: the text is copied before the release, which may erase the entry.
    SetInlineText(GetScriptText());
    ReleaseExternal();
    m_externalPath.Empty();
    return;
  } else {
    // From one file to another: taken now, because after the release the old entry may be gone.
    String text = GetScriptText();
    if (m_cached) {
      // The old file is saved first. If that is refused the old path goes back into the attribute
      // and the rest stays as it was.
      if (!SaveExternal()) {
        GetNode()->GetAttributes()->SetString(String(u"path"), old);
        return;
      }
      ReleaseExternal();
      m_externalPath = now;
      // Set again because SaveExternal may have cleared the attribute when the user gave up the
      // old reference.
      GetNode()->GetAttributes()->SetString(String(u"path"), now);
    } else {
      if (!TrimmedCopy(GetInlineText()).IsEmpty() &&
          !Ask(String(u"You are about to change an external file reference which would overwrite\nyour current "
                      u"script with the contents of the new external file.\n\nLoad the external file and lose your "
                      u"changes?"))) {
        m_externalPath = now;
        return;
      }
      m_externalPath = now;
    }
    // If the new file could be loaded the inline copy is dropped; otherwise the former text moves
    // along and is ready to be saved to the new path.
    SetInlineText(PrepareText(false) ? String() : text);
  }
  if (m_editor)
    m_editor->PutCaption(GetScriptText());
  MarkFunctionsStale();
}

// --- Editor -----------------------------------------------------------------------------------

void ScriptNode::OpenDesign(List<String>*, Element* container) {
  // The property panel tells of edits of `path` while the page is open.
  if (PropPanel* panel = GetPropPanel())
    panel->Events().AddListener(this, String(), false);
  Status::ClearError(true);
  if (!container)
    return;
  container->RemoveAllChildren(true);
  container->SetProperty(String(u"childMargin"), Var::VarFromString(String(u"3")));
  Ref<NodeId> studio = Repository::FindById(ParseNodeGuid(String(kStudioAppGuid)));
  Ref<NodeId> groupNode = studio ? studio->FindByName(String(u"grpScriptDesign"), String()) : nullptr;
  Ref<Object> made = groupNode ? CreateInstanceFromNode(groupNode.Get(), Var(), true) : nullptr;
  Ref<Element> group;
  if (!made || !made->IsKindOf(u"Group") || !made.CastTo(group))
    return;
  container->ChildInsert(group.Get(), nullptr, true);
  Element* edit = FindElementNamed(group.Get(), u"edit");
  if (!edit || !edit->IsKindOf(u"LineEdit"))
    return;
  // The editor and the open node are set before SetUpEditor and LoadEditorText, which both work on
  // m_editor.
  m_editor = static_cast<LineEdit*>(edit);
  SetCodeEditor(m_editor.Get());
  g_openScript = this;
  SetUpEditor();
  LoadEditorText();
  if (AppNode* app = AppNodeOf(this)) {
    // Comes after the text is loaded, since markers belong to its lines.
    app->UpdateScriptMarkers(this, false);
    SetReadOnly(app->IsRunning());
  }
  // A selection asked for by SelectRange before the page was open. It is applied after
  // LoadEditorText has restored the saved caret, so it wins; -1 means none is waiting.
  if (m_pendingSelection >= 0) {
    m_editor->SetSelection(m_pendingSelection, m_pendingSelection + m_pendingLength);
    m_pendingSelection = -1;
  }
  FocusEditor();
}

void ScriptNode::SetUpEditor() {
  m_editor->AddListener(this, String(), false);
  m_editor->DefineBackgroundMarker(kMarkerError, Rgb(255, 200, 200));
  m_editor->DefineBackgroundMarker(kMarkerStack, Rgb(255, 255, 240));
  m_editor->DefineBackgroundMarker(kMarkerCurrent, Rgb(255, 255, 140));
  m_editor->DefineMarker(kMarkerSelected, kSymbolShortArrow, Rgb(0, 255, 0));
  m_editor->DefineMarker(kMarkerBreak, kSymbolRoundRect, Rgb(255, 0, 0));
  m_editor->DefineMarker(kMarkerBreakOff, kSymbolRoundRect, Rgb(255, 255, 255));
  std::vector<String> names;
  CollectTypeNames(names);
  if (!names.empty())
    m_editor->SetKeywords1(names);
  m_markersDrawn = false;
  UpdateLineColumn(true);
}

// Can be called again without harm. The listener is removed while the editor is still held.
void ScriptNode::DropEditor() {
  if (!m_editor)
    return;
  m_editor->RemoveListener(this, String());
  m_editor = nullptr;
  SetCodeEditor(nullptr);
  if (g_openScript == this)
    g_openScript = nullptr;
}

void ScriptNode::CloseDesign() {
  if (PropPanel* panel = GetPropPanel())
    panel->Events().RemoveListener(this, String());
  // Must come before DropEditor: without an editor StoreEditorText does nothing, and the typed
  // text would be lost.
  StoreEditorText(true);
  UpdateLineColumn(false);
  DropEditor();
}

void ScriptNode::LoadEditorText() {
  bool ok = PrepareText(true);
  if (m_editor) {
    m_editor->PutCaption(GetScriptText());
    // Filling the editor is not an edit; left dirty, the text would be stored back as a change.
    m_editor->SetDirty(false);
    // The saved line and position belong to the script's own text, so they are restored only when
    // that was loaded.
    if (ok) {
      Var top = Settings::Load(nullptr, CommonKey(this, u"\\curtopline"), Var());
      if (top.GetType() > VarTypeNull)
        m_editor->ScrollToLine(top.GetInt32());
      Var pos = Settings::Load(nullptr, CommonKey(this, u"\\curpos"), Var());
      if (pos.GetType() > VarTypeNull)
        m_editor->GoToPos(pos.GetInt32());
    }
  }
  MarkFunctionsStale();
}

void ScriptNode::StoreEditorText(bool saveCursor) {
  if (!m_editor)
    return;
  // The cursor is saved even when the text is unchanged. FindText passes false, so a search writes
  // no settings.
  if (saveCursor) {
    Settings::Save(nullptr, CommonKey(this, u"\\curtopline"), Var::VarFromInt32(m_editor->GetFirstVisibleLine()));
    Settings::Save(nullptr, CommonKey(this, u"\\curpos"), Var::VarFromInt32(m_editor->GetCurrentPos()));
  }
  if (!m_editor->IsDirty())
    return;
  String text = m_editor->GetCaption();
  if (HasExternalFile() && m_cached)
    ScriptCacheSetText(m_externalPath, text, true);
  else
    SetInlineText(text);
  MarkFunctionsStale();
  // A second store without new typing then ends at the dirty test.
  m_editor->SetDirty(false);
}

void ScriptNode::AppendCode(const String& text) {
  if (HasExternalFile())
    ScriptCacheAppend(m_externalPath, text);
  else
    SetInlineText(GetInlineText() + text);
  // The open editor gets the text too, because a later StoreEditorText replaces the stored text
  // with the editor's.
  if (IsDesignOpen() && m_codeEditor)
    m_codeEditor->AppendText(text, false);
  MarkFunctionsStale();
}

int32_t ScriptNode::FindText(const String& pattern, int32_t start, uint32_t flags) {
  // The search runs on the stored text, so the editor's changes go there first; the index found
  // then fits what the editor shows.
  StoreEditorText(false);
  if (!PrepareText(true))
    return -1;
  if (HasExternalFile() && m_cached)
    return ScriptCacheFind(m_externalPath, pattern, start, flags);
  return GetNode() ? GetNode()->FindText(pattern, start, flags) : -1;
}

void ScriptNode::SelectRange(int32_t start, int32_t length) {
  if (m_editor) {
    m_editor->SetSelection(start, start + length);
    return;
  }
  // The page is on its way (navigation opens it): selected once it is open.
  m_pendingSelection = start;
  m_pendingLength = length;
}

int32_t ScriptNode::GetCaretPos() { return m_editor ? m_editor->GetCurrentPos() : -1; }

String ScriptNode::GetWordAtCaret() { return m_editor ? m_editor->GetWordAtCaret() : String(); }

void ScriptNode::FocusEditor() {
  if (m_editor)
    m_editor->SetFocus();
}

void ScriptNode::GoToLine(int32_t line, bool focus) {
  if (!m_codeEditor)
    return;
  m_codeEditor->GoToLine(line);
  if (focus)
    FocusEditor();
}

void ScriptNode::CollapseAll(bool collapse) {
  if (m_editor)
    m_editor->FoldAll(collapse);
}

void ScriptNode::UpdateLineColumn(bool show) {
  Ref<NodeId> studio = Repository::FindById(ParseNodeGuid(String(kStudioAppGuid)));
  Ref<NodeId> main = studio ? studio->FindByName(String(u"frmMain"), String()) : nullptr;
  Ref<CommonForm> form = main ? FindOpenFormByNode(main.Get()) : nullptr;
  Element* field = FindElementNamed(form.Get(), u"txtLineCol");
  if (!field)
    return;
  String text;
  if (show && m_codeEditor)
    text.Format(u"Ln %d, Col %d", m_codeEditor->GetCurrentLine() + 1, m_codeEditor->GetCurrentColumn() + 1);
  field->SetProperty(String(u"caption"), Var::VarFromString(text));
}

void ScriptNode::SetReadOnly(bool readOnly) {
  if (m_codeEditor)
    m_codeEditor->SetReadOnly(readOnly);
}

// --- Markers and break points ---------------------------------------------------------------

void ScriptNode::MarkErrorLine(int32_t line) {
  if (m_codeEditor)
    m_codeEditor->AddMarker(line, kMarkerError);
}

void ScriptNode::MarkStackLine(int32_t line, bool current, bool selected) {
  if (!m_codeEditor)
    return;
  // The background tells the current line from the other stack lines. The arrow is a marker of its
  // own, so a selected line carries both.
  m_codeEditor->AddMarker(line, current ? kMarkerCurrent : kMarkerStack);
  if (selected)
    m_codeEditor->AddMarker(line, kMarkerSelected);
}

// Takes the break point symbols off as well and does not tell the application.
void ScriptNode::ClearMarkers() {
  if (!m_codeEditor)
    return;
  for (int32_t marker : {kMarkerError, kMarkerStack, kMarkerCurrent, kMarkerSelected, kMarkerBreak, kMarkerBreakOff})
    m_codeEditor->DeleteAllMarkers(marker);
}

void ScriptNode::ToggleBreakpoint(int32_t line) {
  if (!m_codeEditor)
    return;
  // The toggle command passes -1, and a margin click without a line does too; both mean the
  // caret's line.
  if (line < 0)
    line = m_codeEditor->GetCurrentLine();
  // GetMarkers answers a bit set in which marker n is bit n.
  if (m_codeEditor->GetMarkers(line) & (1u << kMarkerBreak))
    m_codeEditor->DeleteMarker(line, kMarkerBreak);
  else
    m_codeEditor->AddMarker(line, kMarkerBreak);
  // Told after the marker has changed, so that CollectBreakpoints already answers the new state.
  TellBreakpointsChanged();
}

void ScriptNode::TellBreakpointsChanged() {
  if (AppNode* app = AppNodeOf(this))
    app->OnScriptBreakpointsChanged(this);
}

// State 0 is no break point, 1 an enabled and 2 a disabled one; other values change nothing.
// States 1 and 2 first take off the opposite symbol, so a line shows one of them. The application
// is not told.
void ScriptNode::SetBreakpointState(int32_t line, int32_t state) {
  if (!m_codeEditor)
    return;
  switch (state) {
  case 0:
    m_codeEditor->DeleteMarker(line, kMarkerBreak);
    m_codeEditor->DeleteMarker(line, kMarkerBreakOff);
    break;
  case 1:
    m_codeEditor->DeleteMarker(line, kMarkerBreakOff);
    m_codeEditor->AddMarker(line, kMarkerBreak);
    break;
  case 2:
    m_codeEditor->DeleteMarker(line, kMarkerBreak);
    m_codeEditor->AddMarker(line, kMarkerBreakOff);
    break;
  default:
    break;
  }
}

StringA ScriptNode::GetGuidTextA() { return GuidTextOf(GetNode()).ToUtf8(); }

bool ScriptNode::IsModule(const StringA& guidText) { return GetGuidTextA().EqualsNoCase(guidText); }

void ScriptNode::CollectBreakpoints(std::vector<BreakpointRecord>& list) {
  if (!m_codeEditor)
    return;
  Var lines;
  // Asks for lines with either symbol. Each entry holds the marker bits first and the line second.
  m_codeEditor->GetMarkerLines((1u << kMarkerBreak) | (1u << kMarkerBreakOff), lines);
  StringA guid = GetGuidTextA();
  for (int32_t i = 0; i < lines.GetValueCount(); ++i) {
    Var& entry = lines.ElementAt(i);
    uint32_t bits = uint32_t(entry.ElementAt(0).GetInt32());
    list.push_back(BreakpointRecord{guid, entry.ElementAt(1).GetInt32(), (bits & (1u << kMarkerBreak)) != 0});
  }
}

// The list may hold records of other modules, which are passed over. Symbols are only added, so
// old ones have to be cleared beforehand.
void ScriptNode::ApplyBreakpoints(const std::vector<BreakpointRecord>& list) {
  if (!m_codeEditor)
    return;
  for (const BreakpointRecord& record : list)
    if (IsModule(record.module))
      m_codeEditor->AddMarker(record.line, record.enabled ? kMarkerBreak : kMarkerBreakOff);
}

// --- Function list ----------------------------------------------------------------------------

void ScriptNode::UpdateFunctionList() {
  if (!m_functionsStale)
    return;
  // Cleared here because the scanner only appends.
  m_functions.clear();
  m_functionMap.clear();
  String text;
  // With the page open the editor's text is scanned, so functions just typed are listed before
  // they are stored.
  if (m_editor) {
    text = m_editor->GetCaption();
  } else {
    PrepareText(true);
    text = GetScriptText();
  }
  ScanFunctionDeclarations(text.GetWChars(), m_functions);
  m_functionMapBuilt = false;  // made at the first lookup by name
  // Lowered before the event is fired, so a listener that asks for the functions does not start
  // another scan.
  m_functionsStale = false;
  Var args;
  args[u"ScriptNode"].SetString(GuidTextOf(GetNode()));
  Events().FireEvent(String(u"ScriptFunctionsChanged"), std::move(args), 0);
}

int32_t ScriptNode::GetFunctionCount() {
  UpdateFunctionList();
  return int32_t(m_functions.size());
}

// The pointer leads into m_functions and holds only until the next scan, which any call of these
// lookups makes after the text was marked stale.
const FunctionDeclaration* ScriptNode::GetFunction(int32_t index) {
  UpdateFunctionList();
  return index >= 0 && size_t(index) < m_functions.size() ? &m_functions[size_t(index)] : nullptr;
}

const FunctionDeclaration* ScriptNode::FindFunction(const String& name) {
  UpdateFunctionList();
  // The map holds indexes into m_functions. If "Foo" is declared at 0 and 3, the lookup answers
  // number 3.
  if (!m_functionMapBuilt) {
    for (size_t i = 0; i < m_functions.size(); ++i)
      m_functionMap[m_functions[i].name] = i;  // a later declaration wins
    m_functionMapBuilt = true;
  }
  auto it = m_functionMap.find(name);
  return it == m_functionMap.end() ? nullptr : &m_functions[it->second];
}

namespace {

// Walks the tree from the node down, each node before its children; a node without a handler still
// has its children visited. Asking a closed script for its functions may load its external file.
void CollectScriptNames(StudioApp* studio, NodeId* node, std::vector<String>& names) {
  Status::SetProgress(u"Analyzing script...");
  NodeHandler* handler = studio ? studio::FindNodeHandler(node, studio) : nullptr;
  if (handler && handler->IsKindOf(u"DefaultNode")) {
    String name = static_cast<DefaultNode*>(handler)->GetName();
    if (!name.IsEmpty())
      names.push_back(name);
  }
  if (ScriptNode* script = CastToScriptNode(handler))
    for (int32_t i = 0; i < script->GetFunctionCount(); ++i)
      names.push_back(script->GetFunction(i)->name);
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    CollectScriptNames(studio, child.Get(), names);
}

}  // namespace

void ScriptNode::UpdateNameKeywords() {
  AppNode* app = AppNodeOf(this);
  if (!app || !app->GetNode())
    return;
  std::vector<String> names;
  Status::BeginProgress();
  CollectScriptNames(GetStudio() ? GetStudio() : studio::Controller(), app->GetNode(), names);
  Status::EndProgress();
  // The editor colours its whole text again for a new set; the same set
  // again would only cost that.
  if (!m_codeEditor || names == m_nameKeywords)
    return;
  m_codeEditor->SetKeywords2(names);
  m_nameKeywords = std::move(names);
}

// --- Events ---------------------------------------------------------------------------------------

void ScriptNode::OnEvent(EventRecord& record) {
  // Holds the node until the event is done, since handling it may let go of the last other
  // reference.
  KeepAlive<ScriptNode> keep(this);
  DefaultNode::OnEvent(record);
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  if (name.EqualsNoCase(u"CursorMoved")) {
    UpdateLineColumn(true);
  } else if (name.EqualsNoCase(u"DocumentModified")) {
    // Every typed change marks the application, not only the one that
    // made the editor dirty: the editor may have stayed dirty across a
    // save that cleared the mark.
    MarkApplicationChanged();
    if (ScriptSearch* search = GetScriptSearch())
      search->ResetProgress();
    MarkFunctionsStale();
  } else if (name.EqualsNoCase(u"MarginClicked")) {
    // A missing line gives -1, which ToggleBreakpoint reads as the caret's line.
    ToggleBreakpoint(args.GetElementInt32(u"Line", -1));
  } else if (name.EqualsNoCase(u"CodeHint")) {
    OnCodeHint(args);
  } else if (name.EqualsNoCase(u"AutoCompleteRequest") || name.EqualsNoCase(u"AutoCompleteArgRequest")) {
    OnAutoCompleteRequest(args);
  } else if (name.EqualsNoCase(u"CallTipRequest")) {
    OnCallTipRequest(args);
  } else if (name.EqualsNoCase(u"BeforeStyle")) {
    UpdateNameKeywords();
  } else if (name.EqualsNoCase(u"Changed")) {
    OnSharedTextChanged();
  } else if (name.EqualsNoCase(u"SaveChanges")) {
    OnSaveChanges();
  } else if (name.EqualsNoCase(u"ScriptReload") || name.EqualsNoCase(u"ScriptRefresh")) {
    // Both events lead to the same reload, because the cache has already asked the user where
    // unsaved changes were at stake.
    ReloadExternal();
  } else if (name.EqualsNoCase(u"ValueChanged") && args.GetElementString(u"name", u"").EqualsNoCase(u"path")) {
    OnPathChanged();
  }
}

// Makes ScriptNode the handler for nodes of the type "app-scriptmodule".
MRV_NODE_HANDLER(u"app-scriptmodule", ScriptNode);
