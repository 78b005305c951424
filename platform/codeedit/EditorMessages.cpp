// The control's messages: each case only turns parameters into a call.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/codeedit/AutoComplete.h"
#include "platform/codeedit/CallTip.h"
#include "platform/codeedit/Editor.h"
#include "platform/codeedit/Utf8.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

namespace {

// A null pointer becomes an empty view, so the cases below can pass a string parameter on without
// testing it. The view only borrows the caller's bytes up to the first zero byte; anything that
// must outlive the message has to be copied, as SCI_SETPROPERTY does with std::string.
std::string_view Str(LPARAM l) {
  const char* s = reinterpret_cast<const char*>(l);
  return s ? std::string_view(s) : std::string_view();
}
// Keeps the low 32 bits and reads them as signed, which lets callers pass -1 through an unsigned
// WPARAM. Both 0xFFFFFFFF and a 64-bit value with all bits set come out as -1, and the tests for a
// negative argument below depend on it.
int32_t Int(uintptr_t v) { return static_cast<int32_t>(static_cast<intptr_t>(v)); }
// WPARAM is unsigned, so a negative number arrives as a huge one and fails this single comparison.
// The check has to come before Style(), which masks with 0x7F: an unchecked 128 would quietly
// change style 0.
bool ValidStyle(WPARAM w) { return w <= STYLE_MAX; }
bool ValidMarker(WPARAM w) { return w < 32; }
bool ValidMargin(WPARAM w) { return w <= SC_MAX_MARGIN; }

// Here room counts the terminating zero. With "hello" and room 4, n is 3: "hel" and the zero are
// written and 3 is returned. A null out asks for the full length, without the terminator. Room 0
// has to return early, because room - 1 would wrap to a huge size and the copy would overrun the
// buffer.
LRESULT CopyOut(std::string_view text, char* out, size_t room) {
  if (!out) return static_cast<LRESULT>(text.size());
  if (room == 0) return 0;
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

}  // namespace

// What w and l mean changes with the message, so each case converts them itself: Int for signed
// numbers, ClampPos for positions in the text, ValidLine before a line's record is touched.
// Messages without a result return 0.
LRESULT Editor::Message(UINT m, WPARAM w, LPARAM l) {
  Document& d = m_doc;
  switch (m) {
    // --- Window messages -------------------------------------------------------
    case WM_PAINT: Paint(); return 0;
    // Returning 1 reports the background as already erased, so it is not filled separately before
    // WM_PAINT draws.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // The new size can change where lines wrap. Raising the epoch drops the cached layout, and
      // the zeros mark each line's wrap count as unknown. This comes before the call to
      // MaxTopLine, so that the limit for the top line is not worked out from the old width.
      ++m_layoutEpoch;
      std::fill(m_wrapLines.begin(), m_wrapLines.end(), 0);
      m_displayDirty = true;
      m_topLine = std::clamp(m_topLine, 0, MaxTopLine());
      InvalidateAll();
      return 0;
    case WM_SETFOCUS: m_focused = true; InvalidateLines(d.LineOf(m_caret), d.LineOf(m_caret)); return 0;
    case WM_KILLFOCUS: m_focused = false; Cancel(); InvalidateLines(d.LineOf(m_caret), d.LineOf(m_caret)); return 0;
    // KeyDown returns false for keys it does not use, such as Ctrl+Tab, and those go on to the
    // default handling.
    case WM_KEYDOWN: return KeyDown(static_cast<uint32_t>(w)) ? 0 : DefWindowProc(m_hwnd, m, w, l);
    case WM_CHAR: Char(static_cast<uint32_t>(w)); return 0;
    case WM_LBUTTONDOWN: MouseDown(GetXParam(l), GetYParam(l), static_cast<uint32_t>(w), false); return 0;
    case WM_LBUTTONDBLCLK: MouseDown(GetXParam(l), GetYParam(l), static_cast<uint32_t>(w), true); return 0;
    case WM_MOUSEMOVE: MouseMove(GetXParam(l), GetYParam(l)); return 0;
    case WM_LBUTTONUP: MouseUp(); return 0;
    // Capture can be taken away in the middle of a drag, with no button-up to follow, so the drag
    // ends here too. MouseUp clears m_drag before it releases the capture, so the message its own
    // release causes changes nothing.
    case WM_CAPTURECHANGED: m_drag = Drag::None; return 0;
    // The high word is signed. 0xFF88 is -120, one notch towards the user, which Wheel turns into
    // three lines down; without the cast it would be 65416 and scroll far the other way.
    case WM_MOUSEWHEEL: Wheel(static_cast<int16_t>(HiWord(w))); return 0;
    case WM_SETCURSOR: return SetCursorAt(m, w, l);
    // Window text is UTF-16 and is converted to the document's UTF-8, while SCI_SETTEXT takes
    // UTF-8 bytes as they are. Both go to position 0 afterwards, since the old caret and anchor
    // mean nothing in the new text.
    case WM_SETTEXT: d.Replace(Narrow(l ? reinterpret_cast<const char16_t*>(l) : u"")); GoTo(0); return 1;
    // The answer is in UTF-16 units, not bytes, so the text has to be converted to be counted: a
    // euro sign is three bytes but one unit.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Widen(d.Text()).size());
    case WM_GETTEXT: {
      // The room in w includes the terminator, and w - 1 below would wrap around for 0. With w = 5
      // and ten units of text, four are copied, the fifth place gets the zero, and 4 is returned.
      if (w == 0) return 0;
      std::u16string text = Widen(d.Text());
      size_t n = std::min<size_t>(text.size(), w - 1);
      std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(l));
      reinterpret_cast<char16_t*>(l)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_CUT: case SCI_CUT: Cut(); return 0;
    case WM_COPY: case SCI_COPY: Copy(); return 0;
    case WM_PASTE: case SCI_PASTE: Paste(); return 0;
    case WM_CLEAR: ReplaceSelection("", false); return 0;
    case WM_UNDO: case SCI_UNDO: Undo(); return 0;

    // --- Text ------------------------------------------------------------------
    case SCI_GETLENGTH: return static_cast<LRESULT>(d.Length());
    case SCI_GETTEXT: return CopyOut(d.Text(), reinterpret_cast<char*>(l), w);
    case SCI_SETTEXT: d.Replace(Str(l)); GoTo(0); return 0;
    case SCI_GETTEXTRANGE: {
      auto* r = reinterpret_cast<SciTextRange*>(l);
      if (!r) return 0;
      // A negative cpMax means the end of the document. The start is then held to at most the end,
      // so a range of 8 to 5 gives an empty string. No buffer size is passed in: the caller's
      // buffer must hold the range's bytes and one more for the zero.
      size_t to = r->chrg.cpMax < 0 ? d.Length() : ClampPos(r->chrg.cpMax);
      size_t from = std::min(ClampPos(r->chrg.cpMin), to);
      return CopyOut(d.Range(from, to), r->lpstrText, to - from + 1);
    }
    case SCI_APPENDTEXT: {
      const char* s = reinterpret_cast<const char*>(l);
      // The length comes in w, so the text needs no terminator and may contain zero bytes.
      if (s) d.Insert(d.Length(), std::string_view(s, w));
      return 0;
    }
    // A negative position means the caret.
    case SCI_INSERTTEXT: d.Insert(Int(w) < 0 ? m_caret : ClampPos(Int(w)), Str(l)); return 0;
    case SCI_CLEARALL: d.Delete(0, d.Length()); GoTo(0); return 0;
    // The unsigned cast keeps bytes from 0x80 up positive: 0xC3 is returned as 195.
    case SCI_GETCHARAT: return static_cast<unsigned char>(d.CharAt(static_cast<size_t>(std::max(0, Int(w)))));
    case SCI_REPLACESEL: ReplaceSelection(Str(l), false); return 0;

    // --- Positions and lines ---------------------------------------------------------
    case SCI_POSITIONFROMLINE: {
      int32_t line = Int(w) < 0 ? d.LineOf(m_caret) : Int(w);
      // One line past the last is let through, as SCI_LINELENGTH also relies on: with three lines,
      // 3 goes to LineStart and 4 returns -1.
      return line > d.LineCount() ? -1 : static_cast<LRESULT>(d.LineStart(line));
    }
    case SCI_LINEFROMPOSITION: return d.LineOf(ClampPos(Int(w)));
    case SCI_GETLINEENDPOSITION: return static_cast<LRESULT>(d.LineEnd(Int(w)));
    // The distance between two line starts includes the line's end characters, so "ab" followed by
    // CR LF counts as 4.
    case SCI_LINELENGTH: return d.ValidLine(Int(w)) ? static_cast<LRESULT>(d.LineStart(Int(w) + 1) - d.LineStart(Int(w))) : 0;
    case SCI_GETLINECOUNT: return d.LineCount();
    case SCI_GETCOLUMN: return Column(ClampPos(Int(w)));
    case SCI_GETCURRENTPOS: return static_cast<LRESULT>(m_caret);
    case SCI_GETANCHOR: return static_cast<LRESULT>(m_anchor);
    // Forgetting the desired x makes the next move up or down start from the new caret's own x,
    // not from one kept from earlier moves.
    case SCI_GOTOPOS: m_desiredX = -1; GoTo(ClampPos(Int(w))); return 0;
    case SCI_GOTOLINE: m_desiredX = -1; GoTo(d.LineStart(std::max(0, Int(w)))); return 0;
    case SCI_SETSEL: {
      m_desiredX = -1;
      // The caret comes from l and is settled first, because a negative anchor means "same as the
      // caret". So w = 0, l = -1 selects the whole text, and w = -1, l = 5 puts the caret at 5
      // with nothing selected.
      size_t caret = l < 0 ? d.Length() : ClampPos(l);
      SetSelection(Int(w) < 0 ? caret : ClampPos(Int(w)), caret);
      return 0;
    }
    case SCI_GETSELECTIONSTART: return static_cast<LRESULT>(SelStart());
    case SCI_GETSELECTIONEND: return static_cast<LRESULT>(SelEnd());
    case SCI_SELECTALL: SetSelection(0, d.Length()); return 0;
    case SCI_WORDSTARTPOSITION: return static_cast<LRESULT>(WordStart(ClampPos(Int(w)), l != 0));
    case SCI_WORDENDPOSITION: return static_cast<LRESULT>(WordEnd(ClampPos(Int(w)), l != 0));
    case SCI_GETFIRSTVISIBLELINE: return m_topLine;
    case SCI_LINESCROLL:
      // Columns come in w and lines in l, both relative to the present scroll position. A column
      // is the average character width of the default style, taken as at least 1 pixel.
      ScrollTo(m_topLine + static_cast<int32_t>(l), m_xOffset + Int(w) * std::max(1, FontOf(STYLE_DEFAULT).Metrics().aveCharWidth));
      return 0;
    case SCI_SCROLLCARET: EnsureCaretVisible(); return 0;
    case SCI_LINESONSCREEN: return LinesOnScreen();
    // The position is in l here, not in w as in most position messages.
    case SCI_POINTXFROMPOSITION: return PointX(ClampPos(l));
    case SCI_POINTYFROMPOSITION: return PointY(ClampPos(l));
    case SCI_POSITIONFROMPOINT: return static_cast<LRESULT>(PositionFromPoint(Int(w), static_cast<int32_t>(l)));
    case SCI_TEXTHEIGHT: return LineHeight();
    case SCI_GETXOFFSET: return m_xOffset;

    // --- Styling ----------------------------------------------------------------------
    case SCI_SETLEXER: SetLexer(Int(w)); return 0;
    case SCI_GETLEXER: return m_lexer;
    case SCI_SETSTYLEBITS: m_styleBits = std::clamp(Int(w), 1, 8); return 0;
    case SCI_GETSTYLEBITS: return m_styleBits;
    case SCI_SETKEYWORDS:
      // The index goes straight into the keywords array, so it is checked first. A changed word
      // may occur anywhere, hence the restyling from position 0.
      if (w > 2) return 0;
      m_settings.keywords[w].Set(Str(l));
      RestyleFrom(0);
      return 0;
    case SCI_SETPROPERTY:
      if (!w) return 0;
      m_settings.properties[std::string(reinterpret_cast<const char*>(w))] = std::string(Str(l));
      RestyleFrom(0);
      return 0;
    // The caller's default is in l, and it is also the answer when no name is given.
    case SCI_GETPROPERTYINT: return w ? m_settings.Property(reinterpret_cast<const char*>(w), static_cast<int32_t>(l)) : l;
    // The foreSet flag, like its siblings below, marks a value as given explicitly. The getters
    // use the style's own colour only when its flag is set and otherwise return that of
    // STYLE_DEFAULT. The mask keeps the 24 colour bits.
    case SCI_STYLESETFORE: if (ValidStyle(w)) { Style(Int(w)).fore = static_cast<Color>(l) & 0xFFFFFF; Style(Int(w)).foreSet = true; StylesChanged(); } return 0;
    case SCI_STYLESETBACK: if (ValidStyle(w)) { Style(Int(w)).back = static_cast<Color>(l) & 0xFFFFFF; Style(Int(w)).backSet = true; StylesChanged(); } return 0;
    case SCI_STYLESETSIZE: if (ValidStyle(w)) { Style(Int(w)).size = std::clamp(static_cast<int32_t>(l), 1, 200); Style(Int(w)).sizeSet = true; StylesChanged(); } return 0;
    case SCI_STYLESETFONT: if (ValidStyle(w)) { Style(Int(w)).face = std::string(Str(l)); Style(Int(w)).faceSet = true; StylesChanged(); } return 0;
    case SCI_STYLESETBOLD: if (ValidStyle(w)) { Style(Int(w)).bold = l != 0; Style(Int(w)).boldSet = true; StylesChanged(); } return 0;
    case SCI_STYLEGETFORE: return ValidStyle(w) ? static_cast<LRESULT>(Style(Int(w)).foreSet ? Style(Int(w)).fore : Style(STYLE_DEFAULT).fore) : 0;
    case SCI_STYLEGETBACK: return ValidStyle(w) ? static_cast<LRESULT>(Style(Int(w)).backSet ? Style(Int(w)).back : Style(STYLE_DEFAULT).back) : 0;
    case SCI_STARTSTYLING: StartStyling(ClampPos(Int(w)), static_cast<uint8_t>(l)); return 0;
    // Only a length and a style are passed, so the place and the mask come from the preceding
    // SCI_STARTSTYLING.
    case SCI_SETSTYLING: SetStyling(static_cast<size_t>(std::max(0, Int(w))), static_cast<uint8_t>(l)); return 0;
    case SCI_GETSTYLEAT: {
      size_t pos = static_cast<size_t>(std::max(0, Int(w)));
      if (pos >= d.Length()) return 0;
      // Styles are produced on demand, so the lexer must have passed this byte before its style is
      // read. The end is exclusive, hence the + 1.
      EnsureStyled(pos + 1);
      return d.StyleAt(pos);
    }
    case SCI_GETENDSTYLED: return static_cast<LRESULT>(d.EndStyled());
    case SCI_COLOURISE: {
      size_t from = ClampPos(Int(w));
      // Moves the styled end back to the start of the line holding the first position, so that
      // lexing resumes at a line start. If 500 bytes are styled and position 120 is on a line
      // starting at 100, the end becomes 100. The minimum keeps it from moving forward: with only
      // 80 styled it stays 80, and the gap is lexed as well.
      d.SetEndStyled(std::min(d.EndStyled(), d.LineStart(d.LineOf(from))));
      EnsureStyled(l < 0 ? d.Length() : ClampPos(l));
      return 0;
    }
    case SCI_SETLINESTATE: if (d.ValidLine(Int(w))) d.Line(Int(w)).userState = static_cast<int32_t>(l); return 0;
    case SCI_GETLINESTATE: return d.ValidLine(Int(w)) ? d.Line(Int(w)).userState : 0;

    // --- Markers ------------------------------------------------------------------------
    case SCI_MARKERDEFINE: if (ValidMarker(w)) m_markers[w].symbol = static_cast<int32_t>(l); InvalidateAll(); return 0;
    case SCI_MARKERSETFORE: if (ValidMarker(w)) m_markers[w].fore = static_cast<Color>(l) & 0xFFFFFF; InvalidateAll(); return 0;
    case SCI_MARKERSETBACK: if (ValidMarker(w)) m_markers[w].back = static_cast<Color>(l) & 0xFFFFFF; InvalidateAll(); return 0;
    case SCI_MARKERADD:
      // A line's markers are one bit each in a 32-bit word, so marker 3 is 0x8. The range is
      // checked because shifting by 32 or more, or by a negative count, is undefined.
      if (!d.ValidLine(Int(w)) || l < 0 || l >= 32) return -1;
      d.Line(Int(w)).markers |= 1u << l;
      InvalidateLines(Int(w), Int(w));
      return 1;
    case SCI_MARKERDELETE:
      if (!d.ValidLine(Int(w))) return 0;
      // A negative number clears all of the line's markers, 0 to 31 clears that one, and a larger
      // number keeps them as they are.
      d.Line(Int(w)).markers &= l < 0 ? 0u : (l < 32 ? ~(1u << l) : ~0u);
      InvalidateLines(Int(w), Int(w));
      return 0;
    case SCI_MARKERDELETEALL: {
      // The signed test has to come first: -1 in the unsigned w would fail w < 32 and keep the
      // markers instead of clearing them.
      uint32_t keep = Int(w) < 0 ? 0u : (w < 32 ? ~(1u << w) : ~0u);
      for (int32_t line = 0; line < d.LineCount(); ++line) d.Line(line).markers &= keep;
      InvalidateAll();
      return 0;
    }
    case SCI_MARKERNEXT:
      // The search includes the starting line, so to find the next match a caller starts one line
      // after the last one. Here l is a mask and not a marker number: 0xA finds lines with marker
      // 1 or 3.
      for (int32_t line = std::max(0, Int(w)); line < d.LineCount(); ++line)
        if (d.Line(line).markers & static_cast<uint32_t>(l)) return line;
      return -1;
    case SCI_MARKERPREVIOUS:
      // A start beyond the end is brought back to the last line; a negative start finds nothing
      // and returns -1.
      for (int32_t line = std::min(Int(w), d.LineCount() - 1); line >= 0; --line)
        if (d.Line(line).markers & static_cast<uint32_t>(l)) return line;
      return -1;
    case SCI_MARKERGET: return d.ValidLine(Int(w)) ? static_cast<LRESULT>(d.Line(Int(w)).markers) : 0;

    // --- Margins --------------------------------------------------------------------------
    case SCI_SETMARGINTYPEN: if (ValidMargin(w)) m_margins[w].type = static_cast<int32_t>(l); InvalidateAll(); return 0;
    case SCI_GETMARGINTYPEN: return ValidMargin(w) ? m_margins[w].type : 0;
    case SCI_SETMARGINWIDTHN:
      if (ValidMargin(w)) m_margins[w].width = std::clamp(static_cast<int32_t>(l), 0, 4096);
      // The margins' widths decide where the text begins, so a new width needs more than the
      // repaint that the other margin settings ask for.
      StylesChanged();
      return 0;
    case SCI_GETMARGINWIDTHN: return ValidMargin(w) ? m_margins[w].width : 0;
    case SCI_SETMARGINMASKN: if (ValidMargin(w)) m_margins[w].mask = static_cast<uint32_t>(l); InvalidateAll(); return 0;
    case SCI_GETMARGINMASKN: return ValidMargin(w) ? static_cast<LRESULT>(m_margins[w].mask) : 0;
    // MouseDown reads this flag: a click in a sensitive margin notifies the parent and leaves the
    // selection alone.
    case SCI_SETMARGINSENSITIVEN: if (ValidMargin(w)) m_margins[w].sensitive = l != 0; return 0;
    case SCI_GETMARGINSENSITIVEN: return ValidMargin(w) && m_margins[w].sensitive ? 1 : 0;
    case SCI_TEXTWIDTH: return ValidStyle(w) ? TextWidth(Int(w), Str(l)) : 0;

    // --- Folding -------------------------------------------------------------------------
    case SCI_SETFOLDLEVEL:
      if (!d.ValidLine(Int(w))) return 0;
      d.Line(Int(w)).level = static_cast<int32_t>(l);
      // While no fold is contracted, a new level hides no line, so the recomputation is skipped.
      if (m_anyContracted) RecomputeVisibility();
      InvalidateAll();
      return 0;
    case SCI_GETFOLDLEVEL:
      if (!d.ValidLine(Int(w))) return 0;
      // The lexer sets fold levels as it styles, so the whole line, up to the start of the next,
      // must be styled before its level is read.
      EnsureStyled(d.LineStart(Int(w) + 1));
      return d.Line(Int(w)).level;
    case SCI_TOGGLEFOLD: ToggleFold(Int(w)); return 0;
    case SCI_GETLASTCHILD: return LastChild(Int(w), static_cast<int32_t>(l));
    case SCI_GETFOLDPARENT: return FoldParent(Int(w));
    case SCI_GETFOLDEXPANDED: return d.ValidLine(Int(w)) && d.Line(Int(w)).expanded ? 1 : 0;
    case SCI_GETLINEVISIBLE: return d.ValidLine(Int(w)) && d.Line(Int(w)).visible ? 1 : 0;
    case SCI_VISIBLEFROMDOCLINE: return DisplayLineOf(Int(w));
    case SCI_DOCLINEFROMVISIBLE: return DocLineOfDisplay(Int(w), nullptr);

    // --- Completion lists and call tips ---------------------------------------------------
    case SCI_AUTOCSHOW: m_autoc->Show(static_cast<size_t>(std::max(0, Int(w))), Str(l)); return 0;
    case SCI_AUTOCCANCEL: m_autoc->Cancel(); return 0;
    case SCI_AUTOCACTIVE: return m_autoc->Active() ? 1 : 0;
    case SCI_AUTOCCOMPLETE: m_autoc->Complete(); return 0;
    case SCI_AUTOCSETIGNORECASE: m_autoc->SetIgnoreCase(w != 0); return 0;
    case SCI_AUTOCGETIGNORECASE: return m_autoc->IgnoreCase() ? 1 : 0;
    case SCI_AUTOCGETCURRENT: return m_autoc->Current();
    case SCI_AUTOCSELECT: m_autoc->Select(Str(l)); return 0;
    case SCI_REGISTERIMAGE: return m_autoc->RegisterImage(Int(w), Str(l)) ? 1 : 0;
    case SCI_CLEARREGISTEREDIMAGES: m_autoc->ClearImages(); return 0;
    case SCI_CALLTIPSHOW: m_callTip->Show(ClampPos(Int(w)), Str(l)); return 0;
    case SCI_CALLTIPCANCEL: m_callTip->Cancel(); return 0;
    case SCI_CALLTIPACTIVE: return m_callTip->Active() ? 1 : 0;
    // Negative ends become 0 before the cast, which would otherwise turn them into huge offsets.
    case SCI_CALLTIPSETHLT: m_callTip->SetHighlight(static_cast<size_t>(std::max(0, Int(w))), static_cast<size_t>(std::max<LPARAM>(0, l))); return 0;
    case SCI_CALLTIPPOSSTART: return static_cast<LRESULT>(m_callTip->PosStart());

    // --- Undo and state -----------------------------------------------------------------------
    case SCI_REDO: Redo(); return 0;
    // A read-only document answers no even while its history still holds steps.
    case SCI_CANUNDO: return d.Undo().CanUndo() && !d.ReadOnly() ? 1 : 0;
    case SCI_CANREDO: return d.Undo().CanRedo() && !d.ReadOnly() ? 1 : 0;
    case SCI_EMPTYUNDOBUFFER: case EM_EMPTYUNDOBUFFER: d.Undo().Clear(); return 0;
    case SCI_SETUNDOCOLLECTION: d.Undo().SetCollecting(w != 0); return 0;
    case SCI_GETUNDOCOLLECTION: return d.Undo().Collecting() ? 1 : 0;
    case SCI_BEGINUNDOACTION: d.Undo().BeginGroup(); return 0;
    case SCI_ENDUNDOACTION: d.Undo().EndGroup(); return 0;
    case SCI_SETSAVEPOINT: d.SetSavePoint(); return 0;
    case SCI_GETMODIFY: return d.Modified() ? 1 : 0;
    case SCI_CANCEL: Cancel(); return 0;
    case SCI_SETREADONLY: d.SetReadOnly(w != 0); return 0;
    case SCI_GETREADONLY: return d.ReadOnly() ? 1 : 0;

    // --- Layout and indentation ------------------------------------------------------------------
    case SCI_SETWRAPMODE: SetWrapMode(Int(w)); return 0;
    case SCI_GETWRAPMODE: return m_wrapMode;
    // Tab stops are part of the measured layouts, so changing the width must also discard those.
    case SCI_SETTABWIDTH: m_tabWidth = std::clamp(Int(w), 1, 256); StylesChanged(); return 0;
    case SCI_GETTABWIDTH: return m_tabWidth;
    case SCI_SETUSETABS: m_useTabs = w != 0; return 0;
    case SCI_GETUSETABS: return m_useTabs ? 1 : 0;
    // Values outside the three modes are ignored and the old mode stays. Only the setting changes
    // here; line ends already in the text are not converted.
    case SCI_SETEOLMODE: if (Int(w) >= SC_EOL_CRLF && Int(w) <= SC_EOL_LF) m_eolMode = Int(w); return 0;
    case SCI_GETEOLMODE: return m_eolMode;
    case SCI_GETLINEINDENTATION: return LineIndentation(Int(w));
    case SCI_SETLINEINDENTATION: SetLineIndentation(Int(w), static_cast<int32_t>(l)); return 0;
    case SCI_GETLINEINDENTPOSITION: return static_cast<LRESULT>(LineIndentPosition(Int(w)));
    default: return DefWindowProc(m_hwnd, m, w, l);
  }
}

}  // namespace plat::codeedit
