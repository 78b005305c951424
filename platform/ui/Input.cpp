// Focus, activation, capture, key state, the routing of device input to
// windows (with double-click detection and hover/leave tracking), cursors
// and system metrics.
#include "platform/ui/Input.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

Window* TopLevelAt(POINT screen);

// The window whose activation a SetFocus call is waiting for: the default
// activation handler's SetFocus on the top-level window then goes to it, so
// that the top-level window does not take the focus in passing.
// Held as a handle: the window may be destroyed while its activation runs.
static HWND s_pendingFocus = nullptr;

static bool InSubtree(Window* node, Window* root) {
  for (Window* a = node; a; a = a->IsChild() ? a->parent : nullptr) {
    if (a == root) return true;
  }
  return false;
}

uint32_t KeyFlagsForMouse() {
  const uint8_t* k = G().asyncKeys;
  uint32_t f = 0;
  if (k[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

static void SetAsync(uint32_t vk, bool down) {
  uint8_t& s = G().asyncKeys[vk & 0xFF];
  if (down && !(s & 0x80)) s ^= 0x01;
  s = down ? (s | 0x80) : (s & 0x7F);
}

// A key whose release no queue of ours will ever take (it went to another
// program, or came while no window of ours could take it) reads as up for
// every thread, as it does for the asynchronous state: a key left held
// would make every later key press a combination with it. Toggle bits
// stay; the mouse buttons follow the pointer messages.
static void ReleaseKey(uint32_t vk) {
  SetAsync(vk, false);
  std::lock_guard<std::recursive_mutex> g(G().lock);
  for (auto& entry : G().queues) {
    std::lock_guard<std::mutex> qg(entry.second->lock);
    entry.second->keyState[vk & 0xFF] &= 0x7F;
  }
}

// The window that keeps a disabled top-level window of ours disabled: the
// topmost enabled, shown window of the same thread that can be active (a
// modal box or dialog). Null when there is none.
static Window* ModalOver(Window* top) {
  if (!top || !(top->style & WS_DISABLED)) return nullptr;
  for (Window* t : G().topLevels) {
    if (t != top && !t->dead && t->threadId == top->threadId && (t->style & WS_VISIBLE) &&
        !(t->style & (WS_DISABLED | WS_MINIMIZE)) && !(t->exStyle & WS_EX_NOACTIVATE))
      return t;
  }
  return nullptr;
}

static void DeactivateApp() {
  Window* old = G().active;
  G().active = nullptr;
  if (old) {
    SendMessage(H(old), WM_NCACTIVATE, 0, 0);
    if (FromHandle(H(old))) SendMessage(H(old), WM_ACTIVATE, WA_INACTIVE, 0);
  }
  if (Window* f = G().focus) {
    G().focus = nullptr;
    SendMessage(H(f), WM_KILLFOCUS, 0, 0);
  }
  if (G().capture) ReleaseCapture();
  if (G().appActive) {
    G().appActive = false;
    std::vector<Window*> tops = G().topLevels;
    for (Window* t : tops) {
      if (FromHandle(H(t))) SendMessage(H(t), WM_ACTIVATEAPP, 0, 0);
    }
  }
}

void ActivateTopLevel(Window* top, uint32_t how) {
  if (!top || top->dead || top->destroying || top->IsChild()) return;
  // A window that a modal box or dialog keeps disabled is not made active,
  // whoever asks (the program's own focus moves included): the modal window
  // is, so that the keys go on reaching what the program waits for.
  if (Window* modal = ModalOver(top)) top = modal;
  if (G().active == top) return;
  Window* old = G().active;
  if (old) {
    SendMessage(H(old), WM_NCACTIVATE, 0, reinterpret_cast<LPARAM>(H(top)));
    if (FromHandle(H(old)))
      SendMessage(H(old), WM_ACTIVATE, WA_INACTIVE | ((old->style & WS_MINIMIZE) ? 0x10000 : 0),
                  reinterpret_cast<LPARAM>(H(top)));
  }
  if (!FromHandle(H(top))) return;
  G().active = top;
  if (!G().appActive) {
    G().appActive = true;
    std::vector<Window*> tops = G().topLevels;
    for (Window* t : tops) {
      if (FromHandle(H(t))) SendMessage(H(t), WM_ACTIVATEAPP, 1, 0);
    }
  }
  if (!FromHandle(H(top))) return;
  auto& list = G().topLevels;
  if (!list.empty() && list.front() != top && (top->style & WS_VISIBLE)) {
    SetWindowPos(H(top), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  SendMessage(H(top), WM_NCACTIVATE, 1, reinterpret_cast<LPARAM>(H(old)));
  if (!FromHandle(H(top))) return;
  SendMessage(H(top), WM_ACTIVATE, how, reinterpret_cast<LPARAM>(H(old)));
  // Made active by the program itself while another program holds the
  // focus, the window waits for the user to come back: the focus stays with
  // that program.
  if (FromHandle(H(top)) && G().active == top && !G().foreignFocus) G().display->Activated(top);
}

void DropTrackingFor(Window* w) {
  if (G().mouseWindow && InSubtree(G().mouseWindow, w)) G().mouseWindow = nullptr;
  if (G().pressWindow && InSubtree(G().pressWindow, w)) G().pressWindow = nullptr;
  if (G().lastClickWindow && InSubtree(G().lastClickWindow, w)) {
    G().lastClickWindow = nullptr;
    G().lastClickValid = false;
  }
}

void WindowGoingAway(Window* w, bool destroying) {
  if (G().capture && InSubtree(G().capture, w)) ReleaseCapture();
  if (G().focus && InSubtree(G().focus, w)) {
    if (w->IsChild()) {
      // The focus falls back to the window's top-level window.
      Window* top = TopLevelOf(w);
      SetFocus(top && !top->dead && top != w ? H(top) : nullptr);
    } else if (G().active != w) {
      SetFocus(nullptr);
    }
  }
  DropTrackingFor(w);
  if (!w->IsChild() && G().active == w) {
    // The owner takes over, else the topmost other visible window, else the
    // application goes inactive.
    Window* next = nullptr;
    if (w->owner && !w->owner->dead && (w->owner->style & WS_VISIBLE) && !(w->owner->style & WS_DISABLED)) {
      next = w->owner;
    } else {
      for (Window* t : G().topLevels) {
        if (t == w || t->dead || !(t->style & WS_VISIBLE) || (t->style & (WS_MINIMIZE | WS_DISABLED))) continue;
        if (t->exStyle & WS_EX_NOACTIVATE) continue;
        if (InSubtree(t, w) || t->owner == w) continue;
        next = t;
        break;
      }
    }
    if (next) ActivateTopLevel(next, WA_ACTIVE);
    if (G().active == w) DeactivateApp();
  }
  if (destroying) {
    // The window's own messages above may have moved the focus within it, or
    // an activation that did not move the focus may have left it there: it
    // goes nowhere rather than stay on a window being destroyed.
    if (G().focus && InSubtree(G().focus, w)) SetFocus(nullptr);
    if (G().capture && InSubtree(G().capture, w)) ReleaseCapture();
  }
}

void WindowGone(Window* w) {
  if (G().capture && InSubtree(G().capture, w)) {
    G().capture = nullptr;
    if (G().display) G().display->CaptureChanged(nullptr);
  }
  if (G().focus && InSubtree(G().focus, w)) G().focus = nullptr;
  if (G().active && InSubtree(G().active, w)) G().active = nullptr;
  DropTrackingFor(w);
}

void CheckHover(uint32_t now, uint32_t* nextDue) {
  Window* w = G().mouseWindow;
  if (!w || w->dead || !(w->trackFlags & TME_HOVER) || w->hoverFired) return;
  uint32_t due = w->hoverStart + w->hoverTime;
  int32_t left = static_cast<int32_t>(due - now);
  if (left > 0) {
    *nextDue = std::min(*nextDue, static_cast<uint32_t>(left));
    return;
  }
  w->hoverFired = true;
  w->trackFlags &= ~TME_HOVER;
  POINT c = G().cursorPos;
  ScreenToClient(H(w), &c);
  PostTo(w, WM_MOUSEHOVER, KeyFlagsForMouse(), MakeLParam(c.x, c.y));
}

static void PointerOver(Window* target) {
  Window* old = G().mouseWindow;
  if (old == target) return;
  if (old && !old->dead && (old->trackFlags & TME_LEAVE)) {
    old->trackFlags &= ~(TME_LEAVE | TME_HOVER);
    PostTo(old, WM_MOUSELEAVE, 0, 0);
  }
  G().mouseWindow = target;
  if (target) {
    target->hoverStart = Now();
    target->hoverPoint = G().cursorPos;
  }
}

// The window that device input at a screen point goes to, and its hit code.
static Window* MouseTarget(POINT screen, LRESULT* hit) {
  if (Window* c = G().capture) {
    *hit = HTCLIENT;
    return c;
  }
  HWND h = WindowFromPoint(screen);
  Window* w = FromHandle(h);
  // A disabled window (an owner while its modal box runs) takes no input.
  if (!w || !EnabledChain(w)) return nullptr;
  *hit = SendMessage(h, WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
  // A window that answers "transparent" passes the point to its parent.
  while (w && *hit == HTTRANSPARENT && w->IsChild() && w->parent) {
    w = w->parent;
    *hit = SendMessage(H(w), WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
  }
  return FromHandle(H(w));
}

void InputMouseMove(POINT screen, uint32_t time) {
  G().cursorPos = screen;
  LRESULT hit = HTNOWHERE;
  Window* w = MouseTarget(screen, &hit);
  PointerOver(w);
  if (!w) {
    // A move outside all our windows while a button pressed on one of them
    // is held (the display reports it to us, holding the pointer from press
    // to release): the window pressed hears where it went, as it hears the
    // release, so that a drag whose loop takes the capture only after the
    // moves were read still follows them.
    Window* p = G().pressWindow;
    if (p && !p->dead && ((G().asyncKeys[VK_LBUTTON] | G().asyncKeys[VK_RBUTTON]) & 0x80))
      PostTo(p, WM_NCMOUSEMOVE, HTNOWHERE, MakeLParam(screen.x, screen.y));
    return;
  }
  int32_t half = GetSystemMetrics(SM_CXMOUSEHOVER) / 2;
  if (std::abs(screen.x - w->hoverPoint.x) > half || std::abs(screen.y - w->hoverPoint.y) > half) {
    w->hoverStart = time;
    w->hoverPoint = screen;
  }
  if (!G().capture) SendMessage(H(w), WM_SETCURSOR, reinterpret_cast<WPARAM>(H(w)), MakeLParam(static_cast<int32_t>(hit), WM_MOUSEMOVE));
  if (!(w = FromHandle(H(w)))) return;
  if (hit == HTCLIENT) {
    POINT c = screen;
    ScreenToClient(H(w), &c);
    PostTo(w, WM_MOUSEMOVE, KeyFlagsForMouse(), MakeLParam(c.x, c.y));
  } else if (hit != HTNOWHERE) {
    PostTo(w, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MakeLParam(screen.x, screen.y));
  }
}

void InputMouseButton(int button, bool down, POINT screen, uint32_t time) {
  G().cursorPos = screen;
  static const uint32_t vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static const UINT dbls[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN};
  static const UINT ncDowns[3] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCRBUTTONDOWN};
  static const UINT ncUps[3] = {WM_NCLBUTTONUP, WM_NCRBUTTONUP, WM_NCRBUTTONUP};
  if (button < 0 || button > 2) return;
  SetAsync(vks[button], down);
  LRESULT hit = HTNOWHERE;
  Window* w = MouseTarget(screen, &hit);
  PointerOver(w);
  if (!down && (!w || hit == HTNOWHERE)) {
    // The release of a press made on a window of ours, outside all of them
    // (the display reports it to us, holding the pointer from press to
    // release): the window pressed hears it where no part of it is, so that
    // a press loop that has taken the capture since ends on it.
    if (Window* p = G().pressWindow; p && !p->dead) PostTo(p, ncUps[button], HTNOWHERE, MakeLParam(screen.x, screen.y));
    return;
  }
  if (!w) {
    // A press outside every window of ours belongs to another program. A
    // press on a window a modal one keeps disabled, with nothing of ours
    // active (the keyboard went to another program meanwhile) or that very
    // window active, brings the modal one back to the front and to the
    // keyboard: its answer is what the program waits for.
    Window* under = down && !G().capture ? FromHandle(WindowFromPoint(screen)) : nullptr;
    Window* pressed = under ? TopLevelOf(under) : nullptr;
    if (Window* modal = !G().active || G().active == pressed ? ModalOver(pressed) : nullptr) {
      G().foreignFocus = false;
      Display()->Restack(modal);
      ActivateTopLevel(modal, WA_CLICKACTIVE);
    }
    return;
  }
  if (down) G().pressWindow = w;
  HWND h = H(w);
  bool client = hit == HTCLIENT;
  UINT msg = client ? (down ? downs[button] : ups[button]) : (down ? ncDowns[button] : ncUps[button]);
  if (down) {
    Window* top = TopLevelOf(w);
    // A press on a window of ours: the user works in this program again.
    if (G().foreignFocus) {
      G().foreignFocus = false;
      if (top) Display()->Restack(top);
      if (top && G().active == top) Display()->Activated(top);
    }
    if (top && G().active != top && !(top->style & WS_DISABLED)) {
      LRESULT ma = SendMessage(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(H(top)),
                               MakeLParam(static_cast<int32_t>(hit), static_cast<int32_t>(msg)));
      if (!(w = FromHandle(h))) return;
      if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && !(top->exStyle & WS_EX_NOACTIVATE)) {
        ActivateTopLevel(top, WA_CLICKACTIVE);
      }
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
      if (!(w = FromHandle(h))) return;
    }
    // Double clicks: the same window and button, within the time and half
    // the double-click rectangle of the last press.
    bool wantsDbl = !client || (w->cls->style & CS_DBLCLKS);
    int32_t hx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, hy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    bool dbl = G().lastClickValid && G().lastClickWindow == w && G().lastClickMsg == msg &&
               time - G().lastClickTime < G().doubleClickTime && std::abs(screen.x - G().lastClickPt.x) <= hx &&
               std::abs(screen.y - G().lastClickPt.y) <= hy;
    if (dbl && wantsDbl) {
      msg = client ? dbls[button] : (button == 0 ? WM_NCLBUTTONDBLCLK : msg);
      G().lastClickValid = false;
    } else {
      G().lastClickValid = true;
      G().lastClickWindow = w;
      G().lastClickMsg = msg;
      G().lastClickTime = time;
      G().lastClickPt = screen;
    }
  }
  if (client) {
    POINT c = screen;
    ScreenToClient(h, &c);
    PostTo(w, msg, KeyFlagsForMouse(), MakeLParam(c.x, c.y));
  } else if (hit != HTNOWHERE) {
    PostTo(w, msg, static_cast<WPARAM>(hit), MakeLParam(screen.x, screen.y));
  }
}

void InputWheel(int32_t delta, POINT screen, uint32_t time) {
  G().cursorPos = screen;
  Window* w = G().focus ? G().focus : G().active;
  if (!w) {
    HWND h = WindowFromPoint(screen);
    w = FromHandle(h);
  }
  if (!w) return;
  WPARAM wp = (KeyFlagsForMouse() & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
  PostTo(w, WM_MOUSEWHEEL, wp, MakeLParam(screen.x, screen.y));
  (void)time;
}

void InputKey(uint32_t vk, bool down, uint32_t character, uint32_t time) {
  uint8_t before = G().asyncKeys[vk & 0xFF];
  SetAsync(vk, down);
  Window* w = G().focus ? G().focus : G().active;
  if (!w) {
    if (!down) ReleaseKey(vk);
    return;
  }
  bool alt = (G().asyncKeys[VK_MENU] & 0x80) != 0;
  bool ctrl = (G().asyncKeys[VK_CONTROL] & 0x80) != 0;
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU);
  // Keys go to the focus window; with no focus, the active window gets them
  // as system keys.
  if (!G().focus) sys = true;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  uint32_t scan = vk & 0xFF;
  LPARAM lp = static_cast<LPARAM>(1u | (scan << 16) | (alt ? (1u << 29) : 0u) | ((before & 0x80) ? (1u << 30) : 0u) |
                                  (down ? 0u : (1u << 31)));
  lp &= 0xFFFFFFFF;
  Queue* q = w->queue;
  MSG m;
  m.hwnd = KeyboardTarget;
  m.message = msg;
  m.wParam = vk;
  m.lParam = lp;
  m.time = Now();
  m.pt = G().cursorPos;
  m.character = down ? character : 0;
  {
    std::lock_guard<std::mutex> g(q->lock);
    q->posted.push_back(m);
  }
  Wake(q);
  (void)time;
}

HWND ResolveKeyboardTarget() { return H(G().focus ? G().focus : G().active); }

void InputPointerLeft(Window* top, POINT screen) {
  // The pointer left the top-level window for a place that is none of its
  // own: the window it was over hears that it has gone, as when the pointer
  // moves onto another window of ours. A capture keeps the pointer's
  // messages where they are. Where it went is where the pointer is now
  // (no motion of ours reports it).
  G().cursorPos = screen;
  Window* over = G().mouseWindow;
  if (G().capture || !over || over->dead || TopLevelOf(over) != top) return;
  PointerOver(nullptr);
}

void InputFocusLost() {
  G().foreignFocus = true;
  // The keys held now are released in the program that has the keyboard.
  for (uint32_t vk = VK_BACK; vk < 256; ++vk) ReleaseKey(vk);
  if (G().active || G().appActive) DeactivateApp();
}

void InputFocusGained(Window* top) {
  // The user came back to this program (a window manager gave the focus to
  // a window of ours): its windows come in front again, in their order.
  if (G().foreignFocus && top && !top->dead && (top->style & WS_VISIBLE)) {
    G().foreignFocus = false;
    Display()->Restack(top);
  }
  G().foreignFocus = false;
  // A disabled window (the owner of a modal dialog) is not activated: the
  // focus goes back to the window that is active.
  if (top && (top->style & WS_DISABLED) && G().active && G().active != top) {
    Display()->Activated(G().active);
    return;
  }
  // With nothing of ours active, or the disabled window itself, the modal
  // window that keeps it disabled takes the activation.
  if (Window* modal = !G().active || G().active == top ? ModalOver(top) : nullptr) top = modal;
  if (top && !top->dead && (top->style & WS_VISIBLE) && !(top->exStyle & WS_EX_NOACTIVATE)) {
    ActivateTopLevel(top, WA_ACTIVE);
  }
}

void InputCloseRequest(Window* top) {
  if (top && !top->dead) PostTo(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void InputRestored(Window* top) {
  if (!top || top->dead || !(top->style & WS_MINIMIZE)) return;
  ShowWindow(H(top), SW_RESTORE);
}

void InputConfigure(Window* top, RECT screenRect) {
  if (!top || top->dead) return;
  if (top->rect == screenRect) return;
  SetWindowPos(H(top), nullptr, screenRect.left, screenRect.top, screenRect.Width(), screenRect.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

HWND SetFocus(HWND hwnd) {
  Window* old = G().focus;
  if (!hwnd) {
    G().focus = nullptr;
    if (old) SendMessage(H(old), WM_KILLFOCUS, 0, 0);
    return H(old);
  }
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  // A window whose destruction has begun takes no focus: the focus would
  // name it after it has gone.
  if (w->destroying) return nullptr;
  Window* pending = FromHandle(s_pendingFocus);
  if (pending && pending != w && TopLevelOf(pending) == w) return H(old);
  if (w == old) return H(old);
  Window* top = TopLevelOf(w);
  if (top != G().active) {
    HWND saved = s_pendingFocus;
    s_pendingFocus = hwnd;
    ActivateTopLevel(top, WA_ACTIVE);
    s_pendingFocus = saved;
    if (!(w = FromHandle(hwnd))) return nullptr;
    old = G().focus;
    if (w == old) return H(old);
    // The modal window over it took the activation: the keys stay there.
    if (G().active != top && ModalOver(top)) return H(old);
  }
  G().focus = w;
  if (old && FromHandle(H(old))) SendMessage(H(old), WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (G().focus == w && FromHandle(hwnd)) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(H(old)), 0);
  return H(old);
}

HWND GetFocus() { return H(G().focus); }

HWND SetActiveWindow(HWND hwnd) {
  Window* old = G().active;
  if (!hwnd) {
    if (old) DeactivateApp();
    return H(old);
  }
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  ActivateTopLevel(TopLevelOf(w), WA_ACTIVE);
  return H(old);
}

HWND GetActiveWindow() { return H(G().active); }

bool SetForegroundWindow(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  // Asked for by the program: its window comes in front of every other
  // program's and takes the focus.
  Window* top = TopLevelOf(w);
  bool wasForeign = G().foreignFocus;
  G().foreignFocus = false;
  if (top && (top->style & WS_VISIBLE)) Display()->Restack(top);
  if (top && wasForeign && G().active == top) Display()->Activated(top);
  ActivateTopLevel(top, WA_ACTIVE);
  return true;
}

HWND GetForegroundWindow() { return H(G().active); }

HWND SetCapture(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  Window* old = G().capture;
  if (!w || w->destroying) return H(old);
  G().capture = w;
  if (old && old != w) SendMessage(H(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  if (G().display) G().display->CaptureChanged(G().capture);
  return H(old);
}

bool ReleaseCapture() {
  Window* old = G().capture;
  G().capture = nullptr;
  if (G().display) G().display->CaptureChanged(nullptr);
  if (old) SendMessage(H(old), WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() { return H(G().capture); }

int16_t GetKeyState(int32_t vk) {
  uint8_t s = CurrentQueue()->keyState[vk & 0xFF];
  return static_cast<int16_t>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

int16_t GetAsyncKeyState(int32_t vk) {
  uint8_t s = G().asyncKeys[vk & 0xFF];
  return static_cast<int16_t>((s & 0x80) ? 0x8000 : 0);
}

bool TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return false;
  Window* w = FromHandle(tme->hwndTrack);
  if (!w) return false;
  if (tme->dwFlags & TME_CANCEL) {
    w->trackFlags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
    return true;
  }
  if (tme->dwFlags & TME_HOVER) {
    w->trackFlags |= TME_HOVER;
    w->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? GetMouseHoverTime() : tme->dwHoverTime;
    w->hoverStart = Now();
    w->hoverPoint = G().cursorPos;
    w->hoverFired = false;
    Wake(w->queue);
  }
  if (tme->dwFlags & TME_LEAVE) {
    w->trackFlags |= TME_LEAVE;
    // Tracking a window the pointer is not over reports the leave at once.
    if (G().mouseWindow != w) {
      w->trackFlags &= ~(TME_LEAVE | TME_HOVER);
      PostTo(w, WM_MOUSELEAVE, 0, 0);
    }
  }
  return true;
}

bool GetCursorPos(POINT* out) {
  if (!out) return false;
  *out = G().cursorPos;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  if (G().display) G().display->WarpPointer(POINT{x, y});
  InputMouseMove(POINT{x, y}, Now());
  return true;
}

int32_t SetCursor(int32_t cursor) {
  int32_t old = G().cursor;
  if (cursor < CursorArrow || cursor > CursorWait) cursor = CursorArrow;
  G().cursor = cursor;
  if (old != cursor && G().display) G().display->CursorChanged(cursor);
  return old;
}

int32_t GetCursor() { return G().cursor; }

namespace {
int32_t g_headlessMouseButtons = -1;
}

void SetHeadlessMouseButtons(int32_t count) { g_headlessMouseButtons = count; }

int32_t GetSystemMetrics(int32_t index) {
  switch (index) {
    case SM_CXSCREEN: return G().display ? G().display->ScreenSize().cx : 1024;
    case SM_CYSCREEN: return G().display ? G().display->ScreenSize().cy : 768;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMOUSEHOVER: case SM_CYMOUSEHOVER: return 4;
    case SM_CMOUSEBUTTONS:
      if (g_headlessMouseButtons >= 0 && (!G().display || G().display->Kind() != DisplayKind::X11))
        return g_headlessMouseButtons;
      return G().display ? G().display->MouseButtons() : 3;
    default: return 0;
  }
}

uint32_t GetDoubleClickTime() { return G().doubleClickTime; }
bool SetDoubleClickTime(uint32_t ms) {
  G().doubleClickTime = ms ? ms : 500;
  return true;
}
uint32_t GetMouseHoverTime() { return 400; }

RECT GetWorkArea() {
  EnsureDisplay();
  return G().display->WorkArea();
}

int32_t GetScreenDpi() { return 96; }

}  // namespace plat
