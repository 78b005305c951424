// The default window procedure: text, painting of frame and background,
// hit testing of the frame, cursors, activation, closing, and the move and
// size loops of the frame our window manager draws.
#include <algorithm>
#include <cstring>

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

// Supplies the behaviour a window gets for messages its own procedure passes on. A press on the
// frame runs through several messages: WM_NCHITTEST names the part under the pointer,
// WM_NCLBUTTONDOWN turns it into a system command or a drag, and WM_SYSCOMMAND closes or shows the
// window. Each step is sent as a message again, so a window procedure can intercept it.
// FrameDragLoop runs its own message loop until the button is released, Escape is pressed, the
// capture is lost or the program quits.
static LRESULT HitTest(Window* w, POINT screen) {
  POINT o = WindowOriginOnScreen(w);
  POINT p{screen.x - o.x, screen.y - o.y};
  RECT all{0, 0, w->rect.Width(), w->rect.Height()};
  if (!all.Contains(p)) return HTNOWHERE;
  RECT c = ClientRectInWindow(w);
  if (c.Contains(p)) return HTCLIENT;
  // Child windows are hit-tested as top-level ones: their sizing border and
  // caption move and size them within the parent.
  RECT in = NcInsets(w->style, w->exStyle);
  // The left inset serves as the border thickness on all four sides.
  int32_t b = in.left;
  if (w->style & WS_THICKFRAME) {
    // Corners are tested before edges, since a corner point satisfies both. With b = 4 and a width
    // of 200, x from 196 counts as right, and with y below 4 the result is HTTOPRIGHT.
    bool left = p.x < b, right = p.x >= all.right - b, top = p.y < b, bottom = p.y >= all.bottom - b;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // Both sides of the comparison use the whole mask, so a style with just some of its bits has no
  // caption. The strip above b still belongs to the border.
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < in.top && p.y >= b) {
    // The boxes lie inside the caption and must be tried before HTCAPTION is returned.
    CaptionBoxes boxes = CaptionBoxesOf(w);
    if (boxes.close.Contains(p)) return HTCLOSE;
    if (boxes.maximize.Contains(p)) return HTMAXBUTTON;
    if (boxes.minimize.Contains(p)) return HTMINBUTTON;
    return HTCAPTION;
  }
  return HTBORDER;
}

// Opposite edges and corners share a cursor, because they size along the same axis.
static int32_t CursorForHit(LRESULT hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return CursorSizeWE;
    case HTTOP: case HTBOTTOM: return CursorSizeNS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return CursorSizeNWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return CursorSizeNESW;
    default: return CursorArrow;
  }
}

// Follows the pointer with the button held, moving or sizing the window.
static void FrameDragLoop(HWND hwnd, LRESULT hit, POINT start) {
  Window* w = FromHandle(hwnd);
  if (!w) return;
  // Each step is computed from this rectangle and the total distance from the start, so skipped
  // mouse moves do not add up to an error. It is also what Escape restores.
  RECT orig = w->rect;
  SetCapture(hwnd);
  MSG msg;
  for (;;) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      // The quit message was consumed here; posting it again lets the outer message loop end too.
      PostQuitMessage(static_cast<int32_t>(msg.wParam));
      break;
    }
    // Another window took the capture, or it was released: the drag ends with the window where it
    // is.
    if (GetCapture() != hwnd) break;
    // Input queued before the loop took the capture comes to it as client
    // input too (see the queue's addressing).
    bool up = msg.message == WM_LBUTTONUP;
    // The release carries a position as well, which is applied before the loop ends.
    if (msg.message == WM_MOUSEMOVE || up) {
      POINT pt = msg.pt;
      int32_t dx = pt.x - start.x, dy = pt.y - start.y;
      RECT r = orig;
      switch (hit) {
        case HTCAPTION: r = OffsetRectBy(orig, dx, dy); break;
        case HTLEFT: r.left += dx; break;
        case HTRIGHT: r.right += dx; break;
        case HTTOP: r.top += dy; break;
        case HTBOTTOM: r.bottom += dy; break;
        case HTTOPLEFT: r.left += dx; r.top += dy; break;
        case HTTOPRIGHT: r.right += dx; r.top += dy; break;
        case HTBOTTOMLEFT: r.left += dx; r.bottom += dy; break;
        case HTBOTTOMRIGHT: r.right += dx; r.bottom += dy; break;
        default: break;
      }
      // Keeps a minimum size of 40 by 24: dragging the right edge of a 100 wide window by -80
      // gives 40, not 20.
      if (r.Width() < 40) r.right = r.left + 40;
      if (r.Height() < 24) r.bottom = r.top + 24;
      SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
      if (up) break;
      // Mouse moves are used up here; other messages go on to be dispatched, so painting continues
      // during the drag.
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.Width(), orig.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
  // The capture may already belong to another window, which must not lose it.
  if (GetCapture() == hwnd) ReleaseCapture();
}

// The window's own text; a top-level window shows it as its title.
static LRESULT SetText(Window* w, std::u16string text) {
  w->text = std::move(text);
  if (!w->IsChild()) {
    // Marks the frame for repainting and wakes the queue's thread to do it, since the caption
    // shows the text. Child windows just store the text.
    w->ncDirty = true;
    Wake(w->queue);
    Display()->TopLevelTitle(w);
  }
  return 1;
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      // A nonzero answer lets the creation of the window go on.
      return 1;
    }
    case WM_SETTEXT: {
      const char16_t* t = reinterpret_cast<const char16_t*>(lParam);
      return SetText(w, t ? t : u"");
    }
    case WM_SETTEXTN: {
      // A class that knows only WM_SETTEXT gets the text that way when no
      // zero character is in it.
      std::u16string t(reinterpret_cast<const char16_t*>(lParam), wParam);
      if (t.find(u'\0') == std::u16string::npos) return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
      return SetText(w, std::move(t));
    }
    case WM_GETTEXT: {
      // wParam counts the terminating zero too. Without this test the subtraction below would wrap
      // around for 0. With room for 4, "Hello" is copied as "Hel" and 3 is returned.
      if (wParam == 0) return 0;
      char16_t* buf = reinterpret_cast<char16_t*>(lParam);
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::copy_n(w->text.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is painted, but the pair is needed: in the Win32 protocol it is what settles the
      // update region.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_NCPAINT:
      DrawFrame(w);
      return 0;
    case WM_ERASEBKGND: {
      // 0 reports that the background was not erased.
      if (w->cls->background == NoBackground) return 0;
      DC* dc = reinterpret_cast<DC*>(wParam);
      if (!dc) return 0;
      RECT c;
      GetClientRect(hwnd, &c);
      dc->FillRect(Rect(c.left, c.top, c.right, c.bottom), w->cls->background);
      return 1;
    }
    case WM_NCHITTEST:
      return HitTest(w, POINT{GetXParam(lParam), GetYParam(lParam)});
    case WM_SETCURSOR: {
      // The parent decides first; then the class cursor in the client area.
      if (w->IsChild() && w->parent && Send(w->parent, WM_SETCURSOR, wParam, lParam)) return 1;
      // The low word holds the hit code; the signed cast keeps negative codes intact.
      LRESULT hit = static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)));
      SetCursor(hit == HTCLIENT ? w->cls->cursor : CursorForHit(hit));
      return 1;
    }
    case WM_MOUSEACTIVATE:
      if (w->IsChild() && w->parent) {
        // The parent's answer wins when it is not 0, so a parent can decide about clicks on its
        // children.
        LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      // A minimized window does not take the focus on activation.
      if (LoWord(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      w->ncDirty = true;
      Wake(w->queue);
      return 1;
    case WM_MOUSEWHEEL:
      if (w->IsChild() && w->parent) return Send(w->parent, msg, wParam, lParam);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      RECT c = ClientRectInWindow(w);
      if (!(pos->flags & SWP_NOSIZE) && !(w->style & WS_MINIMIZE)) {
        Send(w, WM_SIZE, (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(c.Width(), c.Height()));
      }
      // The WM_SIZE handler may have destroyed the window, so the handle is looked up again before
      // w is used.
      if (!(pos->flags & SWP_NOMOVE) && FromHandle(hwnd)) {
        // Reports the origin of the client area, not of the frame: a left edge at 100 with a 4
        // pixel border gives 104.
        Send(w, WM_MOVE, 0, MakeLParam(w->rect.left + c.left, w->rect.top + c.top));
      }
      return 0;
    }
    case WM_NCLBUTTONDOWN: {
      POINT pt{GetXParam(lParam), GetYParam(lParam)};
      switch (wParam) {
        case HTCLOSE:
          return SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        // A box the style lacks is shown disabled and does nothing.
        case HTMINBUTTON:
          if (!(w->style & WS_MINIMIZEBOX)) return 0;
          return SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
        case HTMAXBUTTON:
          if (!(w->style & WS_MAXIMIZEBOX)) return 0;
          return SendMessage(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        case HTCAPTION: case HTLEFT: case HTRIGHT: case HTTOP: case HTBOTTOM:
        case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
          // A maximized window can be neither moved nor sized here, and sizing also needs
          // WS_THICKFRAME.
          if ((w->style & WS_MAXIMIZE) || (wParam != HTCAPTION && !(w->style & WS_THICKFRAME))) return 0;
          FrameDragLoop(hwnd, static_cast<LRESULT>(wParam), pt);
          return 0;
        default:
          return 0;
      }
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
        ShowWindow(hwnd, (w->style & WS_MAXIMIZE) ? SW_RESTORE : SW_SHOWMAXIMIZED);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command and are masked off before comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessage(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
      // Bit 29 is set while Alt is held. The command goes to the root window, so Alt+F4 pressed in
      // a child closes the whole window.
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessage(GetAncestorRoot(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_CANCELMODE:
      if (G().capture == w) ReleaseCapture();
      return 0;
    default:
      return 0;
  }
}

}  // namespace plat
