// LineEdit (ui-LineEdit): the script editor element. It hosts the
// code-editing control (window class "Scintilla") in a child window inside
// its 1-pixel frame and gives it colouring for JavaScript, SQL and XML,
// line-number and folding margins, automatic indentation, completion lists,
// call tips and a code hint: 250 ms after the last typed character it tells
// its listeners what the caret stands after.
//
// The control holds UTF-8 text and answers byte positions; the element's
// texts are UTF-16 and are converted where they cross (positions stay the
// control's). Only the studio registers the control's class: elsewhere the
// child window cannot be created, the element shows its frame, and every
// message goes to no window and reads back 0.
//
// Model and creation in _Win32; the code-editor operations in _Editor; the
// control's notifications, timers and node changes in _Notify; the
// caret-context scan in _Scan; the completion images in _Images; script
// members in _Members. Main thread only; the two timers exist between a
// trigger and their first firing.
#pragma once

#include <vector>

#include "ui/DT_UI_FormElement.h"
#include "widgets/DT_UI_Widget.h"

class LineEdit;

// One entry of a completion list: its text and the image type shown beside
// it (0 none, 6-12 the registered images).
struct CompletionEntry {
  String name;
  int32_t image = 0;
};

// The code-editor interface the studio edits scripts through (line and
// position numbers are the control's, from 0).
class CodeEditor {
public:
  virtual void StyleLine(int32_t line, const String& style) = 0;
  virtual void SetLanguage(const String& name) = 0;
  virtual void DefineBackgroundMarker(int32_t marker, ColorRef color) = 0;
  virtual void DefineMarker(int32_t marker, int32_t kind, ColorRef color) = 0;
  virtual void AddMarker(int32_t line, int32_t marker) = 0;
  virtual void DeleteMarker(int32_t line, int32_t marker) = 0;
  virtual void DeleteAllMarkers(int32_t marker) = 0;
  virtual void SetKeywords1(const std::vector<String>& words) = 0;
  virtual void SetKeywords2(const std::vector<String>& words) = 0;
  virtual void GoToLine(int32_t line) = 0;
  virtual void GoToPos(int32_t pos) = 0;
  virtual int32_t GetCurrentLine() = 0;
  virtual int32_t GetCurrentColumn() = 0;
  virtual void AppendText(const String& text, bool moveCaretToEnd) = 0;
  virtual void SetReadOnly(bool on) = 0;
  virtual void ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t typed) = 0;
  virtual void ShowCallTip(const String& text, int32_t pos, int32_t argIndex) = 0;
  // Clears out and appends [marker bits, line] for every line with a marker of the mask.
  virtual void GetMarkerLines(uint32_t mask, Var& out) = 0;
  virtual uint32_t GetMarkers(int32_t line) = 0;
  // Whether the editor's own history holds an edit to undo (redo), and
  // undoing (redoing) it.
  virtual bool CanUndoEdit(bool redo) = 0;
  virtual void UndoEdit(bool redo) = 0;

protected:
  ~CodeEditor() = default;
};

// The child window of the control: it routes the control's notifications,
// keys and placement to its line editor (a plain pointer: the editor owns
// it and outlives it).
class ScintillaHostWindow : public Window {
public:
  explicit ScintillaHostWindow(LineEdit* owner) : m_owner(owner) {}
  void Forget() { m_owner = nullptr; }
  void OnLayoutMoved() override;
  bool OnNotify(const plat::NMHDR* header, plat::LRESULT& result) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;

private:
  LineEdit* m_owner;
};

// What the caret-context scan reads: the text in byte windows and the
// style of a byte.
class CaretContextSource {
public:
  virtual int32_t Length() = 0;
  // The bytes from start to end (end - start at most 201).
  virtual std::string Range(int32_t start, int32_t end) = 0;
  virtual int32_t StyleAt(int32_t pos) = 0;

protected:
  ~CaretContextSource() = default;
};

// Fills out with "Scope", "FuncScope" (names, nearest first), "ArgIndex",
// "Filter" and "Pos" for the caret at p; true when Scope or FuncScope got a
// name. Linear in the distance it walks back.
bool ScanCaretContext(CaretContextSource& source, int32_t p, Var& out);

// The seven completion images (XPM text), type ids 6 to 12.
const char* CompletionImageXpm(int32_t type);

enum LineEditFlags : uint32_t {
  LineEditLoading = 0x2,
  LineEditWrap = 0x10,
  LineEditFolding = 0x40,
};

class LineEdit : public Widget<FormDataElementSIP>, public CodeEditor {
  DT_OBJECT(LineEdit, Widget<FormDataElementSIP>)
  DT_SCRIPT_TYPE("ui-LineEdit", FormDataElementSIP)

public:
  LineEdit();
  ~LineEdit() override;

  // --- CodeEditor ----------------------------------------------------------
  void StyleLine(int32_t line, const String& style) override;
  void SetLanguage(const String& name) override;
  void DefineBackgroundMarker(int32_t marker, ColorRef color) override;
  void DefineMarker(int32_t marker, int32_t kind, ColorRef color) override;
  void AddMarker(int32_t line, int32_t marker) override;
  void DeleteMarker(int32_t line, int32_t marker) override;
  void DeleteAllMarkers(int32_t marker) override;
  void SetKeywords1(const std::vector<String>& words) override { SetKeywords(1, words); }
  void SetKeywords2(const std::vector<String>& words) override { SetKeywords(2, words); }
  void GoToLine(int32_t line) override;
  void GoToPos(int32_t pos) override;
  int32_t GetCurrentLine() override;
  int32_t GetCurrentColumn() override;
  void AppendText(const String& text, bool moveCaretToEnd) override;
  void SetReadOnly(bool on) override;
  void ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t typed) override;
  void ShowCallTip(const String& text, int32_t pos, int32_t argIndex) override;
  void GetMarkerLines(uint32_t mask, Var& out) override;
  uint32_t GetMarkers(int32_t line) override;
  bool CanUndoEdit(bool redo) override;
  void UndoEdit(bool redo) override;

  // --- direct operations ---------------------------------------------------
  int32_t GetCurrentPos();
  void InsertText(const String& text);
  // The text of the line (-1 the caret's) without its end; empty before
  // the control exists.
  String GetLineText(int32_t line);
  int32_t GetFirstVisibleLine();
  void ScrollToLine(int32_t line);
  void SetSelection(int32_t start, int32_t end);
  void FoldAll(bool fold);
  bool GetCodeHintContext(Var& out, bool toWordEnd);
  String GetWordAtCaret();

  // --- Element and Window --------------------------------------------------
  void Create() override;
  bool AfterLayout() override;
  void SetFocus() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnFontChanged() override;
  void OnFlagsChanged() override;
  void OnEnabledChanged() override;

  // --- model ---------------------------------------------------------------
  String GetCaption();
  void PutCaption(const String& text);
  const String& GetLanguageName() const { return m_languageName; }
  bool GetWrap() const { return (m_editorFlags & LineEditWrap) != 0; }
  void SetWrap(bool on);
  int32_t GetLexer() const { return m_lexer; }
  uint32_t GetEditorFlags() const { return m_editorFlags; }
  const String& GetCallTipText() const { return m_callTipText; }
  bool InitLineEdit(AttributeSet* attributes);
  // The control's window handle; null when it could not be made.
  plat::HWND GetControlWindow() const;
  // A message to the control; 0 when there is none.
  intptr_t Send(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

  // From the control's window.
  void OnControlNotify(const void* notification);
  void OnControlMoved();
  void FireNewline();

protected:
  void OnListenerEvent(EventRecord& record) override;

private:
  void SetKeywords(int32_t set, const std::vector<String>& words);
  void ApplyLanguage();
  void ApplyFont();
  void ApplyFlags();
  void ApplyMarginWidths(const String& spec, bool atCreation);
  // Widens the line-number margin (sized at creation) to the digits of the
  // last line's number, at least four.
  void FitNumberMargin();
  void ApplyMarginClick(const String& spec);
  void DefineFoldMarkers();
  void LoadText();
  void Restyle();
  void RunCodeHint();
  void OnCharAdded(int32_t ch);
  void OnMarginClick(intptr_t position, int32_t margin);
  void RestartTimer(int32_t& timer, int32_t delay, int32_t value);
  void RemoveTimers();
  void SubscribeNode(bool on);
  String ReadRange(intptr_t start, intptr_t end);

  int32_t m_autoIndent = 1;
  uint32_t m_editorFlags = 0;
  int32_t m_lexer = -1;
  StringA m_lineText;
  String m_callTipText;
  String m_text;
  String m_languageName;
  int32_t m_pendingCaretPos = -1;
  int32_t m_codeHintTimer = -1;
  int32_t m_restyleTimer = -1;
  // The digits the line-number margin is wide enough for; 0 when its width
  // was given as a number.
  int32_t m_numberDigits = 0;
  Ref<ScintillaHostWindow> m_control;
  bool m_listening = false;
};
