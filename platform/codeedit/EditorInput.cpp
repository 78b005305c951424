// Keyboard and mouse input of the control.
//
// Commands are keys (WM_KEYDOWN): the caret keys, Return, Tab, Backspace,
// Delete, Escape and Ctrl+A select all, C copy, V paste, X cut, Y redo,
// Z undo. Text is characters (WM_CHAR); characters below U+0020 are not
// text and are ignored, so a host that keeps control characters from the
// control loses no command. Characters above U+FFFF arrive as two WM_CHAR
// units and are put together before they are inserted. While a completion
// list is open, the arrows and page keys move in it, and Return or Tab
// insert its choice.
#include <algorithm>

#include "platform/codeedit/AutoComplete.h"
#include "platform/codeedit/CallTip.h"
#include "platform/codeedit/Editor.h"
#include "platform/codeedit/Utf8.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

bool Editor::KeyDown(uint32_t vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  if (m_autoc->Active()) {
    switch (vk) {
      case VK_UP: m_autoc->Move(-1); return true;
      case VK_DOWN: m_autoc->Move(1); return true;
      case VK_PRIOR: m_autoc->Move(-m_autoc->PageSize()); return true;
      case VK_NEXT: m_autoc->Move(m_autoc->PageSize()); return true;
      case VK_ESCAPE: m_autoc->Cancel(); return true;
      case VK_RETURN: case VK_TAB: m_autoc->Complete(); return true;
      case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END: m_autoc->Cancel(); break;
      default: break;
    }
  }
  if (ctrl && !shift) {
    switch (vk) {
      case 'A': SetSelection(0, m_doc.Length()); return true;
      case 'C': Copy(); return true;
      case 'V': Paste(); return true;
      case 'X': Cut(); return true;
      case 'Y': Redo(); return true;
      case 'Z': Undo(); return true;
      default: break;
    }
  }
  const std::string& t = m_doc.Text();
  const size_t caret = m_caret;
  auto move = [&](size_t to) {
    SetSelection(shift ? m_anchor : to, to);
  };
  const int32_t line = m_doc.LineOf(caret);
  switch (vk) {
    case VK_LEFT:
      m_desiredX = -1;
      if (!shift && m_anchor != m_caret) move(SelStart());
      else if (ctrl) move(WordStart(caret > 0 && IsBlank(static_cast<unsigned char>(t[caret - 1])) ? WordStart(caret, false) : caret, false));
      else {
        size_t p = PrevCharStart(t, caret);
        if (p > 0 && t[p] == '\n' && t[p - 1] == '\r') --p;
        move(p);
      }
      return true;
    case VK_RIGHT:
      m_desiredX = -1;
      if (!shift && m_anchor != m_caret) move(SelEnd());
      else if (ctrl) {
        size_t p = WordEnd(caret, false);
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
        move(p);
      } else {
        size_t p = caret + CharLength(t, caret);
        if (t.size() > caret + 1 && t[caret] == '\r' && t[caret + 1] == '\n') p = caret + 2;
        move(p);
      }
      return true;
    case VK_UP:
    case VK_DOWN:
      if (ctrl) {
        ScrollTo(m_topLine + (vk == VK_UP ? -1 : 1), m_xOffset);
        return true;
      }
      // The caret keeps the column it had when moving up and down began.
      move(MoveVertically(caret, vk == VK_UP ? -1 : 1));
      return true;
    case VK_PRIOR:
    case VK_NEXT: {
      int32_t page = std::max(1, LinesOnScreen() - 1);
      size_t p = MoveVertically(caret, vk == VK_PRIOR ? -page : page);
      ScrollTo(m_topLine + (vk == VK_PRIOR ? -page : page), m_xOffset);
      move(p);
      return true;
    }
    case VK_HOME: {
      m_desiredX = -1;
      if (ctrl) { move(0); return true; }
      // The first press goes to the indentation's end, the next to the line's start.
      size_t indent = LineIndentPosition(line);
      move(caret == indent ? m_doc.LineStart(line) : indent);
      return true;
    }
    case VK_END:
      m_desiredX = -1;
      move(ctrl ? t.size() : m_doc.LineEnd(line));
      return true;
    case VK_DELETE:
      if (shift) Cut();
      else DeleteForward();
      return true;
    case VK_INSERT:
      if (ctrl) Copy();
      else if (shift) Paste();
      return true;
    case VK_ESCAPE:
      Cancel();
      return true;
    case VK_RETURN:
      InsertNewline();
      return true;
    case VK_TAB:
      if (ctrl || m_doc.ReadOnly()) return ctrl ? false : true;
      ReplaceSelection("\t", true);
      return true;
    case VK_BACK:
      DeleteBack();
      return true;
    default:
      return false;
  }
}

void Editor::Char(uint32_t unit) {
  // Put the two halves of a character above U+FFFF together.
  if (unit >= 0xD800 && unit < 0xDC00) {
    m_pendingHigh = static_cast<char16_t>(unit);
    return;
  }
  uint32_t cp = unit;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (!m_pendingHigh) return;
    cp = 0x10000 + ((static_cast<uint32_t>(m_pendingHigh) - 0xD800) << 10) + (unit - 0xDC00);
  }
  m_pendingHigh = 0;
  if (m_doc.ReadOnly()) return;
  if (cp < 0x20 || cp == 0x7F) return;
  std::string bytes;
  AppendUtf8(bytes, cp);
  ReplaceSelection(bytes, true);
  if (m_autoc->Active()) m_autoc->Typed();
  SCNotification n;
  n.nmhdr.code = SCN_CHARADDED;
  n.ch = static_cast<int32_t>(cp);
  Notify(n);
}

void Editor::MouseDown(int32_t x, int32_t y, uint32_t keys, bool doubleClick) {
  if (GetFocus() != m_hwnd) SetFocus(m_hwnd);
  if (m_dead) return;
  m_autoc->Cancel();
  m_callTip->Cancel();
  Rect track, thumb;
  for (bool vertical : {true, false}) {
    if (!ScrollBarRects(vertical, &track, &thumb) || !track.Contains(Point{x, y})) continue;
    int32_t along = vertical ? y : x;
    if (thumb.Contains(Point{x, y})) {
      m_drag = vertical ? Drag::VThumb : Drag::HThumb;
      m_dragOrigin = along;
      m_dragStartScroll = vertical ? m_topLine : m_xOffset;
      SetCapture(m_hwnd);
      return;
    }
    // A click on the track pages towards it.
    bool before = vertical ? y < thumb.top : x < thumb.left;
    if (vertical) {
      int32_t page = std::max(1, LinesOnScreen() - 1);
      ScrollTo(m_topLine + (before ? -page : page), m_xOffset);
    } else {
      int32_t page = std::max(1, static_cast<int32_t>(TextRect().right) - MarginsWidth());
      ScrollTo(m_topLine, m_xOffset + (before ? -page : page));
    }
    return;
  }
  const size_t pos = PositionFromPoint(x, y);
  // A click in a margin: a sensitive margin tells the parent, the others
  // put the caret at the line's start.
  if (x < MarginsWidth()) {
    int32_t edge = 0;
    for (size_t m = 0; m < m_margins.size(); ++m) {
      edge += std::max(0, m_margins[m].width);
      if (x >= edge) continue;
      const size_t lineStart = m_doc.LineStart(m_doc.LineOf(pos));
      if (m_margins[m].sensitive) NotifyMarginClick(static_cast<int32_t>(m), lineStart, keys);
      else SetSelection(lineStart, lineStart);
      return;
    }
  }
  m_desiredX = -1;
  if (doubleClick) {
    SetSelection(WordStart(pos, false), WordEnd(pos, false));
    return;
  }
  SetSelection((keys & MK_SHIFT) ? m_anchor : pos, pos);
  m_drag = Drag::Text;
  SetCapture(m_hwnd);
}

void Editor::MouseMove(int32_t x, int32_t y) {
  switch (m_drag) {
    case Drag::Text:
      SetSelection(m_anchor, PositionFromPoint(x, y));
      break;
    case Drag::VThumb: {
      Rect track, thumb;
      if (!ScrollBarRects(true, &track, &thumb)) break;
      int32_t room = std::max(1, track.Height() - thumb.Height());
      ScrollTo(m_dragStartScroll + (y - m_dragOrigin) * MaxTopLine() / room, m_xOffset);
      break;
    }
    case Drag::HThumb: {
      Rect track, thumb;
      if (!ScrollBarRects(false, &track, &thumb)) break;
      int32_t room = std::max(1, track.Width() - thumb.Width());
      ScrollTo(m_topLine, m_dragStartScroll + (x - m_dragOrigin) * std::max(1, m_scrollWidth) / room);
      break;
    }
    case Drag::None:
      break;
  }
}

void Editor::MouseUp() {
  if (m_drag == Drag::None) return;
  m_drag = Drag::None;
  if (GetCapture() == m_hwnd) ReleaseCapture();
}

LRESULT Editor::SetCursorAt(UINT m, WPARAM w, LPARAM l) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(m_hwnd, &p);
  RECT text = TextRect();
  bool inText = p.x >= MarginsWidth() && p.x < text.right && p.y < text.bottom;
  if (static_cast<int16_t>(LoWord(static_cast<uintptr_t>(l))) != HTCLIENT) return DefWindowProc(m_hwnd, m, w, l);
  SetCursor(inText ? CursorIBeam : CursorArrow);
  return 1;
}

void Editor::Wheel(int32_t delta) {
  int32_t notches = delta / WHEEL_DELTA;
  if (notches == 0) notches = delta > 0 ? 1 : -1;
  ScrollTo(m_topLine - notches * 3, m_xOffset);
}

}  // namespace plat::codeedit
