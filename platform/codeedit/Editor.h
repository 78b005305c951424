// The code-editing control's view and controller: one per "Scintilla"
// window. It owns the document, the styles, markers and margins, the caret
// and selection, scrolling and folding, and the two pop-ups; it answers the
// control's messages (EditorMessages.cpp), paints (EditorPaint.cpp) and
// takes keyboard and mouse input (EditorInput.cpp).
//
// Positions are byte offsets into the UTF-8 text and always stand at the
// start of a character. Display lines are the lines shown: a document line
// is hidden inside a contracted fold, and with wrapping it shows as several
// display lines.
//
// Lifetime: the object lives until WM_NCDESTROY; when that arrives while
// one of its own messages is still running (a parent destroying the control
// from a notification), deletion waits until the outermost message returns.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/codeedit/CodeEditMessages.h"
#include "platform/codeedit/Document.h"
#include "platform/codeedit/Lexer.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Types.h"

namespace plat::codeedit {

class AutoComplete;
class CallTip;

struct StyleDef {
  Color fore = ColorBlack;
  Color back = ColorWhite;
  int32_t size = 0;  // points
  std::string face;
  bool bold = false;
  bool foreSet = false, backSet = false, sizeSet = false, faceSet = false, boldSet = false;
};

struct MarkerDef {
  int32_t symbol = SC_MARK_CIRCLE;
  Color fore = ColorBlack;
  Color back = ColorWhite;
};

struct MarginDef {
  int32_t type = SC_MARGIN_SYMBOL;
  int32_t width = 0;
  uint32_t mask = 0;
  bool sensitive = false;
};

// Where each byte of a document line lies, unwrapped, from the line's left
// edge, and where its display lines start when it wraps.
struct LineLayout {
  std::vector<int32_t> x;        // bytes 0..length inclusive
  std::vector<size_t> subStarts; // first is 0
  size_t length = 0;
  int32_t SubLineOf(size_t offset) const;
};

class Editor : public DocumentWatcher {
public:
  explicit Editor(HWND hwnd);
  ~Editor() override;
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // The window procedure's entry: runs one message, then the deferred work
  // (the update notification, a pending deletion).
  LRESULT Dispatch(UINT m, WPARAM w, LPARAM l);
  void MarkDestroyed() { m_dead = true; }

  Document& Doc() { return m_doc; }
  HWND Hwnd() const { return m_hwnd; }

  // DocumentWatcher.
  void DocumentChanged(const Modification& m) override;
  void SavePointChanged(bool atSavePoint) override;

  // --- EditorMessages.cpp ----------------------------------------------------
  LRESULT Message(UINT m, WPARAM w, LPARAM l);

  // --- Editor.cpp: editing, caret, scrolling, folding ---------------------------
  size_t Caret() const { return m_caret; }
  size_t Anchor() const { return m_anchor; }
  size_t SelStart() const { return std::min(m_caret, m_anchor); }
  size_t SelEnd() const { return std::max(m_caret, m_anchor); }
  size_t ClampPos(intptr_t pos) const;
  void SetSelection(size_t anchor, size_t caret, bool scroll = true);
  void GoTo(size_t pos) { SetSelection(pos, pos); }
  // Replaces the selection (typing marks the insertion as typed).
  void ReplaceSelection(std::string_view bytes, bool typing);
  void DeleteBack();
  void DeleteForward();
  void InsertNewline();
  void Undo();
  void Redo();
  void Copy();
  void Cut();
  void Paste();
  void Cancel();
  std::string EolText() const;
  size_t WordStart(size_t pos, bool onlyWord) const;
  size_t WordEnd(size_t pos, bool onlyWord) const;
  int32_t Column(size_t pos) const;
  int32_t LineIndentation(int32_t line) const;
  void SetLineIndentation(int32_t line, int32_t columns);
  size_t LineIndentPosition(int32_t line) const;

  void ScrollTo(int32_t topDisplayLine, int32_t xOffset);
  void EnsureCaretVisible();
  int32_t LinesOnScreen() const;
  int32_t TopLine() const { return m_topLine; }
  int32_t XOffset() const { return m_xOffset; }

  // Folding.
  void ToggleFold(int32_t line);
  int32_t LastChild(int32_t line, int32_t level);
  int32_t FoldParent(int32_t line);
  void RecomputeVisibility();

  // Display lines.
  int32_t DisplayLineOf(int32_t docLine);
  int32_t DocLineOfDisplay(int32_t displayLine, int32_t* subLine);
  int32_t DisplayLineCount();

  // --- Styling (Styling.cpp) ---------------------------------------------------
  void SetLexer(int32_t lexer);
  int32_t Lexer() const { return m_lexer; }
  LexerSettings& Settings() { return m_settings; }
  // Runs the lexer so that styles and levels are known up to `end`.
  void EnsureStyled(size_t end);
  void RestyleFrom(size_t pos);
  StyleDef& Style(int32_t s) { return m_styles[static_cast<size_t>(s & 0x7F)]; }
  void StylesChanged();
  const Font& FontOf(int32_t style);
  int32_t LineHeight();
  int32_t Ascent();
  int32_t TextWidth(int32_t style, std::string_view text);
  void StartStyling(size_t pos, uint8_t mask);
  void SetStyling(size_t length, uint8_t style);

  // --- Layout (EditorPaint.cpp) --------------------------------------------------
  LineLayout Layout(int32_t line);
  LineLayout Measure(int32_t line);
  RECT TextRect() const;  // client area less the scroll bars
  int32_t MarginsWidth() const;
  int32_t PointX(size_t pos);
  int32_t PointY(size_t pos);
  size_t PositionFromPoint(int32_t x, int32_t y);
  void InvalidateLines(int32_t fromLine, int32_t toLine);
  void InvalidateAll();
  void Paint();
  // A scroll bar's track and thumb in client coordinates; false when the
  // control has no such bar.
  bool ScrollBarRects(bool vertical, Rect* track, Rect* thumb);
  int32_t MaxTopLine();

  // --- Input (EditorInput.cpp) ------------------------------------------------------
  bool KeyDown(uint32_t vk);
  void Char(uint32_t unit);
  void MouseDown(int32_t x, int32_t y, uint32_t keys, bool doubleClick);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();
  void Wheel(int32_t delta);
  // The pointer is an I-beam over the text and an arrow over the margins
  // and the scroll bars.
  LRESULT SetCursorAt(UINT m, WPARAM w, LPARAM l);

  void SetWrapMode(int32_t mode);
  void Notify(SCNotification& n);
  void NotifyMarginClick(int32_t margin, size_t lineStart, uint32_t keys);

private:
  void NoteUpdate() { m_updateUI = true; }
  void FlushUpdate();
  bool ColouriseRange(int32_t firstLine, size_t end);
  void EnsureDisplayMap();
  int32_t WrapCount(int32_t line);
  size_t MoveVertically(size_t pos, int32_t displayLines);
  void PaintMargins(DC& dc, int32_t line, int32_t sub, int32_t y);
  void PaintLine(DC& dc, int32_t line, int32_t sub, int32_t y, const RECT& text);
  void PaintScrollBars(DC& dc);

  HWND m_hwnd;
  Document m_doc;
  std::array<MarkerDef, 32> m_markers;
  std::array<MarginDef, SC_MAX_MARGIN + 1> m_margins;
  std::unique_ptr<AutoComplete> m_autoc;
  std::unique_ptr<CallTip> m_callTip;
  int32_t m_tabWidth = 8;
  bool m_useTabs = true;
  int32_t m_eolMode = SC_EOL_LF;
  int32_t m_wrapMode = SC_WRAP_NONE;
  int32_t m_styleBits = 5;
  bool m_focused = false;
  size_t m_caret = 0, m_anchor = 0;
  int32_t m_desiredX = -1;  // the x that moving up and down keeps to, -1 none yet

  // Scrolling and display lines.
  int32_t m_topLine = 0;
  int32_t m_xOffset = 0;
  int32_t m_scrollWidth = 1;
  bool m_anyContracted = false;
  std::vector<int32_t> m_wrapLines;      // per document line, 0 unknown (wrapping only)
  std::vector<int32_t> m_displayStart;   // per document line and one more
  bool m_displayDirty = true;
  int32_t m_wrapWidth = 0;

  // Styling.
  int32_t m_lexer = SCLEX_CONTAINER;
  LexerSettings m_settings;
  std::array<StyleDef, 128> m_styles;
  std::array<Font, 128> m_fonts;
  std::array<bool, 128> m_fontReady{};
  int32_t m_lineHeight = 0, m_ascent = 0;
  size_t m_stylingPos = 0;
  uint8_t m_stylingMask = 0xFF;
  std::unique_ptr<DC> m_measure;
  // The last line laid out, valid while the document's version and the
  // layout epoch (fonts, tabs, wrap width) stay as they were.
  struct LayoutCache {
    int32_t line = -1;
    uint64_t version = 0;
    uint64_t epoch = 0;
    LineLayout layout;
  } m_layoutCache;
  uint64_t m_layoutEpoch = 0;

  // Input.
  bool m_selecting = false;
  enum class Drag { None, Text, VThumb, HThumb } m_drag = Drag::None;
  int32_t m_dragOrigin = 0, m_dragStartScroll = 0;
  char16_t m_pendingHigh = 0;

  bool m_updateUI = false;
  bool m_dead = false;
  int m_depth = 0;
};

}  // namespace plat::codeedit
