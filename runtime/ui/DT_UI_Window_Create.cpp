// Realising windows: the two window classes and the hidden parking window,
// the native styles a window state asks for, creation, re-parenting and
// destruction, and the one window procedure that turns every message into a
// call of the element's operations.
//
// The live-window set holds every native window our classes created, from
// its create message to its destroy message; the procedure finds the element
// through the window's user data and nothing else.
#include "ui/DT_UI_Window.h"

#include <set>

#include "core/DT_Status.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "system/DT_SysError.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/DragDrop.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace {

struct WindowModule {
  bool classesRegistered = false;
  plat::HWND hidden = nullptr;
  std::set<plat::HWND> live;
};

WindowModule& WinModule() {
  static WindowModule module;
  return module;
}

plat::LRESULT HiddenWindowProc(plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefWindowProc(h, m, w, l);
}

// A failed window call: the window system's last error of this thread,
// with its text.
void ReportWindowError(const char16_t* func) {
  uint32_t code = plat::GetLastWindowError();
  ReportErrorCodeText(func, code, String::FromUtf8(plat::WindowErrorText(code)));
}

bool RegisterWindowClasses() {
  WindowModule& m = WinModule();
  if (m.classesRegistered)
    return true;
  plat::WNDCLASS std;
  std.lpfnWndProc = &Window::CommonWindowProc;
  std.lpszClassName = "MorvaneStd";
  plat::WNDCLASS existing;
  if (!plat::GetClassInfo("MorvaneStd", &existing) && !plat::RegisterClass(std)) {
    ReportWindowError(u"RegisterClassW");
    return false;
  }
  plat::WNDCLASS ds = std;
  ds.lpszClassName = "MorvaneDS";
  // The host draws no drop shadows: the class asks for none.
  if (!plat::GetClassInfo("MorvaneDS", &existing) && !plat::RegisterClass(ds)) {
    ReportWindowError(u"RegisterClassW");
    return false;
  }
  m.classesRegistered = true;
  return true;
}

void CreateHiddenWindow() {
  WindowModule& m = WinModule();
  if (m.hidden)
    return;
  plat::WNDCLASS cls;
  cls.lpfnWndProc = &HiddenWindowProc;
  cls.lpszClassName = "w4hidden";
  plat::WNDCLASS existing;
  if (!plat::GetClassInfo("w4hidden", &existing) && !plat::RegisterClass(cls)) {
    ReportWindowError(u"RegisterClassW");
    return;
  }
  m.hidden = plat::CreateWindowEx(0, "w4hidden", u"", plat::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
}

}  // namespace

plat::HWND Window::GetHiddenWindow() {
  CreateHiddenWindow();
  return WinModule().hidden;
}

bool Window::IsLiveWindow(plat::HWND hwnd) { return hwnd && WinModule().live.count(hwnd) != 0; }

Window* Window::FromHandle(plat::HWND hwnd) {
  if (!IsLiveWindow(hwnd))
    return nullptr;
  return reinterpret_cast<Window*>(plat::GetWindowLongPtr(hwnd, plat::GWLP_USERDATA));
}

void Window::ComputeWindowStyles(uint32_t state, uint32_t flags, HAL* hal, uint32_t& style, uint32_t& ex) {
  bool topLevel = (state & WindowStyleTopLevel) != 0;
  bool child = (state & WindowStateChild) != 0;
  bool popup = (topLevel && (!hal || hal->IsDesktop() || !child)) || (!topLevel && !child);
  if (hal && hal->IsEmulated() && !hal->IsDesignMode() && topLevel && (state & WindowStyleCaption))
    popup = true;
  style = plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN | (popup ? plat::WS_POPUP : plat::WS_CHILD);
  ex = 0;
  if (state & WindowStyleCaption) {
    style |= plat::WS_CAPTION | plat::WS_SYSMENU;
    ex |= plat::WS_EX_WINDOWEDGE;
  }
  if (state & WindowStyleToolWindow)
    ex |= plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW | plat::WS_EX_WINDOWEDGE;
  if (state & WindowStyleTransparent)
    ex |= plat::WS_EX_TRANSPARENT;
  if (state & WindowStyleLayered)
    ex |= plat::WS_EX_LAYERED;
  if (state & WindowStyleSizable)
    style |= plat::WS_THICKFRAME;
  if (state & WindowStyleMinimizeBox)
    style |= plat::WS_MINIMIZEBOX;
  if (state & WindowStyleMaximizeBox)
    style |= plat::WS_MAXIMIZEBOX;
  if ((flags & WindowFlagTabStop) && !(state & (WindowStyleTopLevel | WindowStyleToolWindow)))
    style |= plat::WS_TABSTOP;
  if (state & WindowStateVisible)
    style |= plat::WS_VISIBLE;
}

plat::HWND Window::FindHostWindow(Element* start, bool fallback) {
  for (Element* e = start ? start : this; e; e = e->GetParent())
    if (e->IsWindow() && static_cast<Window*>(e)->m_hwnd)
      return static_cast<Window*>(e)->m_hwnd;
  return fallback ? GetHiddenWindow() : nullptr;
}

void Window::CreateWindow(const char* className, Element* owner, uint32_t style, uint32_t exStyle, HAL* hal) {
  Status::ClearError();
  if (hal) {
    m_hal = hal;
  } else if (!m_hal) {
    for (Element* e = GetParent(); e; e = e->GetParent())
      if (e->IsWindow() && static_cast<Window*>(e)->m_hal) {
        m_hal = static_cast<Window*>(e)->m_hal;
        break;
      }
    if (!m_hal)
      m_hal = GetUIHAL();
  }
  bool topLevel = IsTopLevelStyle();
  if (!topLevel && !className && !(m_state & (WindowStyleTransparent | WindowStyleNative))) {
    m_state |= WindowStateChild;
    if (m_state & WindowStateVisible)
      m_flags &= ~ElementOutOfLayout;
    else
      m_flags |= ElementOutOfLayout;
  } else {
    m_state |= WindowStatePositioning;
    if (!CreateNativeWindow(owner, style, exStyle, className) || !Status::IsOK()) {
      m_state &= ~WindowStatePositioning;
      return;
    }
    Ref<Element> root = m_hal ? m_hal->GetRootWindow() : nullptr;
    if (topLevel && root && !GetParent()) {
      // Inserting under the device's screen creates what is not created
      // yet: this window is being made, not a second time.
      const uint32_t making = m_flags & ElementBeingCreated;
      m_flags |= ElementBeingCreated;
      root->ChildInsert(this, nullptr, false);
      m_flags = (m_flags & ~ElementBeingCreated) | making;
    } else {
      SetNativeParent(nullptr);
    }
    m_state &= ~WindowStatePositioning;
  }
  SetCreated(true);
}

bool Window::CreateNativeWindow(Element* owner, uint32_t style, uint32_t exStyle, const char* className) {
  const char* cls = className;
  if (!cls) {
    if (!RegisterWindowClasses())
      return false;
    cls = (m_state & WindowStyleDropShadow) ? "MorvaneDS" : "MorvaneStd";
  }
  plat::HWND parent = nullptr;
  if (IsTopLevelStyle()) {
    parent = FindHostWindow(owner, false);
    if (!parent) {
      Ref<Element> root = m_hal ? m_hal->GetRootWindow() : nullptr;
      if (root && root->IsWindow())
        parent = static_cast<Window*>(root.Get())->m_hwnd;
    }
  } else {
    parent = FindHostWindow(owner ? owner : GetParent(), true);
  }
  // On the desktop a top-level window's owner does not make it a child; an
  // emulated device's top-level windows are children of its screen window.
  if (parent && (!IsTopLevelStyle() || (m_hal && !m_hal->IsDesktop())))
    m_state |= WindowStateChild;
  uint32_t ws = 0, ex = 0;
  ComputeWindowStyles(m_state, m_windowFlags, m_hal.Get(), ws, ex);
  if (ws & plat::WS_VISIBLE)
    m_flags &= ~ElementOutOfLayout;
  else
    m_flags |= ElementOutOfLayout;
  // Shown later, once placed: a window never appears at the default spot.
  plat::HWND hwnd = plat::CreateWindowEx(ex | exStyle, cls, m_caption.GetWChars(), (ws | style) & ~plat::WS_VISIBLE,
                                         plat::CW_USEDEFAULT, 0, plat::CW_USEDEFAULT, 0, parent, 0, this);
  if (!hwnd) {
    ReportWindowError(u"CreateWindowW");
    return false;
  }
  if (className) {
    m_hwnd = hwnd;
    WinModule().live.insert(hwnd);
    plat::SetWindowLongPtr(hwnd, plat::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    m_savedProc = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongPtr(hwnd, plat::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&Window::CommonWindowProc)));
  }
  m_dropTarget = CreateElementDropTarget(this);
  plat::RegisterDragDrop(hwnd, m_dropTarget);
  if (!m_bounds.IsEmpty() || m_bounds.left || m_bounds.top) {
    plat::Rect r = m_bounds;
    if (!IsTopLevelStyle())
      if (Window* p = GetParentWindowDirect())
        r = p->MapRectToHost(m_bounds, nullptr, false);
    plat::SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  }
  if (ws & plat::WS_VISIBLE)
    ShowNative();
  return true;
}

void Window::SetNativeParent(plat::HWND parent) {
  if (m_hwnd && !IsTopLevelStyle()) {
    plat::HWND target = parent ? parent : FindHostWindow(GetParent(), true);
    if (target && plat::GetParent(m_hwnd) != target) {
      plat::SetParent(m_hwnd, target);
      if (Window* p = GetParentWindowDirect()) {
        plat::Rect r = p->MapRectToHost(m_bounds, nullptr, false);
        plat::SetWindowPos(m_hwnd, nullptr, r.left, r.top, r.Width(), r.Height(),
                           plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
      }
    }
    return;
  }
  if (m_hwnd)
    return;
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow())
      static_cast<Window*>(GetChild(i))->SetNativeParent(parent);
}

void Window::Destroy() {
  ReleaseScriptObject(false);
  m_state &= ~WindowStateVisible;
  Ref<HAL> hal = m_hal;
  Ref<Element> root = hal ? hal->GetRootWindow() : nullptr;
  if (IsTopLevelStyle() && GetParent() && root && GetParent() == root.Get())
    root->ChildRemove(this, false);
  DestroyNative();
}

void Window::DestroyNative() {
  EndHoverWithin();
  m_flags |= ElementBeingDestroyed;
  RemoveAllChildren(false);
  m_flags &= ~ElementBeingDestroyed;
  if (m_gradient) {
    FreeGradient(m_gradient);
    m_gradient = nullptr;
  }
  if (m_hwnd)
    plat::DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_windowFlags = 0;
  // The state starts over, its hold on the mouse included: the stack keeps
  // no entry for it.
  DropCaptureEntries(this);
  m_state = (m_state & WindowStateDestroyed) | WindowStateInitial;
  m_bkValue = NoColor;
  SetCreated(false);
}

void Window::DetachNative() {
  if (m_state & WindowStateMouseOver) {
    plat::TRACKMOUSEEVENT tme;
    tme.dwFlags = plat::TME_CANCEL | plat::TME_LEAVE | plat::TME_HOVER;
    tme.hwndTrack = m_hwnd;
    plat::TrackMouseEvent(&tme);
    m_state &= ~WindowStateMouseOver;
  }
  if (m_savedProc && m_hwnd)
    plat::SetWindowLongPtr(m_hwnd, plat::GWLP_WNDPROC, reinterpret_cast<intptr_t>(m_savedProc));
  m_savedProc = nullptr;
  if (m_dropTarget) {
    if (m_hwnd)
      plat::RevokeDragDrop(m_hwnd);
    DestroyElementDropTarget(m_dropTarget);
    m_dropTarget = nullptr;
  }
  if (m_hwnd)
    plat::SetWindowLongPtr(m_hwnd, plat::GWLP_USERDATA, 0);
  m_hwnd = nullptr;
}

void Window::ChildInserted(Element* child, Element*) {
  if (!child->IsWindow())
    return;
  Window* w = static_cast<Window*>(child);
  if (!(w->GetElementFlags() & ElementTopLevel) && m_hal)
    w->m_hal = m_hal;
  w->SetNativeParent(nullptr);
  if (GetForm(false))
    w->MarkFontStale();
  Invalidate();
}

void Window::ChildRemoved(Element* child) {
  if (!child->IsWindow())
    return;
  // The pointer's element leaving the tree (a page left, a list refilled)
  // hears no mouse leave: its hover and tooltip end here, before a hover
  // delay still running shows its tip over what replaced it.
  static_cast<Window*>(child)->EndHoverWithin();
  if ((child->GetElementFlags() & ElementBeingDestroyed) || (m_flags & ElementBeingDestroyed) ||
      (m_state & WindowStateDestroyed))
    return;
  Invalidate();
  static_cast<Window*>(child)->SetNativeParent(GetHiddenWindow());
  if (Form* form = Form::Of(this))
    form->RequestFocusAdjust();
}

void Window::TermWindowModule() {
  HideTooltip();
  WindowModule& m = WinModule();
  if (m.hidden)
    plat::DestroyWindow(m.hidden);
  m.hidden = nullptr;
  m.live.clear();
  m.classesRegistered = false;
}

// --- the window procedure -------------------------------------------------------------------
//
// One line per message: each calls a named handler of WindowProcHandlers,
// which turns the message's words into the hook's parameters, calls the
// element's hook and answers, through Default, for what the hook leaves.

// One message on its way through the procedure.
struct WindowMessage {
  Window* e;
  plat::HWND hwnd;
  plat::UINT msg;
  plat::WPARAM wParam;
  plat::LPARAM lParam;
  plat::WNDPROC saved;  // the subclassed control's own procedure, if any

  // Default processing: the subclassed control's procedure, else the window
  // system's.
  plat::LRESULT Default() const {
    if (saved)
      return plat::CallWindowProc(saved, hwnd, msg, wParam, lParam);
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  // Handled by the hook (true), else default processing.
  plat::LRESULT HandledOr(bool handled, plat::LRESULT result = 0) const { return handled ? result : Default(); }
};

namespace {

bool OfferToHook(Window* e, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
  if (Window::IsCaptureActive())
    return false;
  Ref<HAL> hal = e->GetHAL();
  if (!hal)
    return false;
  Ref<WindowHook> hook = hal->GetWindowHook();
  return hook && hook->HandleMessage(e, m, w, l);
}

Window* FindByNative(Window* e, plat::HWND target) {
  if (e->GetNativeWindow() == target)
    return e;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    if (c->IsWindow())
      if (Window* found = FindByNative(static_cast<Window*>(c), target))
        return found;
  }
  return nullptr;
}

bool IsButtonMessage(plat::UINT msg) {
  return msg == plat::WM_MOUSEMOVE || msg == plat::WM_LBUTTONDOWN || msg == plat::WM_LBUTTONUP ||
         msg == plat::WM_RBUTTONDOWN || msg == plat::WM_RBUTTONUP;
}

}  // namespace

struct WindowProcHandlers {
  using M = const WindowMessage&;

  // The first message of a native window made for an element: the window's
  // user data becomes the element.
  static plat::LRESULT Attach(plat::HWND hwnd, plat::LPARAM lParam) {
    auto* cs = reinterpret_cast<plat::CREATESTRUCT*>(lParam);
    Window* w = static_cast<Window*>(cs->lpCreateParams);
    if (w) {
      plat::SetWindowLongPtr(hwnd, plat::GWLP_USERDATA, reinterpret_cast<intptr_t>(w));
      w->m_hwnd = hwnd;
      WinModule().live.insert(hwnd);
    }
    return 0;
  }

  // A capture that redirects hands messages to the child window under the
  // pointer; true (with the child's answer) when it did.
  static bool Redirect(M m, plat::LRESULT& result) {
    if (m.msg == plat::WM_PAINT || m.msg == plat::WM_HELP || !Window::IsCaptureActive() ||
        !Window::CaptureRedirects())
      return false;
    // The child under the message's own point: a mouse message's in its
    // lParam, any other's where the pointer was at the last pointer message
    // taken (the pointer may have gone on while they waited).
    plat::POINT cursor = plat::GetMessagePointerPos();
    if (IsButtonMessage(m.msg)) {
      cursor = plat::POINT{plat::GetXParam(m.lParam), plat::GetYParam(m.lParam)};
      plat::ClientToScreen(m.hwnd, &cursor);
    }
    plat::HWND under = plat::WindowFromPoint(cursor);
    if (!under || under == m.hwnd || !plat::IsChild(m.hwnd, under))
      return false;
    // A message the child hands back up to its parents (the cursor's
    // question, asked of the parent first) is this window's to answer:
    // sent down again, it would go round between them until the stack ran
    // out.
    static thread_local plat::HWND t_target = nullptr;
    static thread_local uint32_t t_msg = 0;
    if (t_target == under && t_msg == m.msg)
      return false;
    plat::LPARAM lParam = m.lParam;
    if (IsButtonMessage(m.msg)) {
      plat::POINT p = cursor;
      plat::ScreenToClient(under, &p);
      lParam = plat::MakeLParam(p.x, p.y);
    }
    const plat::HWND outerTarget = t_target;
    const uint32_t outerMsg = t_msg;
    t_target = under;
    t_msg = m.msg;
    result = plat::SendMessage(under, m.msg, m.wParam, lParam);
    t_target = outerTarget;
    t_msg = outerMsg;
    return true;
  }

  static plat::LRESULT Destroy(M m) {
    m.e->DetachNative();
    WinModule().live.erase(m.hwnd);
    return m.Default();
  }

  // A top-level window moved by the user or the window system: its bounds
  // and units follow (in its parent window's client coordinates).
  static plat::LRESULT Move(M m) {
    Window* e = m.e;
    const uint32_t st = e->m_state;
    if (!plat::IsIconic(m.hwnd) && (st & (WindowStyleTopLevel | WindowStyleToolWindow)) &&
        !(st & WindowStatePositioning) && (st & WindowStateVisible)) {
      plat::RECT r;
      plat::GetWindowRect(m.hwnd, &r);
      plat::Rect b{r.left, r.top, r.right, r.bottom};
      if (Window* p = e->GetParentWindowDirect())
        if (p->m_hwnd) {
          plat::POINT o{0, 0};
          plat::ClientToScreen(p->m_hwnd, &o);
          b = b.Offset(-o.x, -o.y);
        }
      e->m_bounds = b;
      e->X().SetPixels(b.left);
      e->Y().SetPixels(b.top);
    }
    if (e->m_windowFlags & WindowFlagRepaintOnMove)
      e->Invalidate();
    return m.HandledOr(e->OnMove());
  }

  // Minimised, or resized: a live top-level window takes its new size into
  // its units and lays out again.
  static plat::LRESULT Size(M m) {
    Window* e = m.e;
    if (m.wParam == plat::SIZE_MINIMIZED) {
      e->OnMinimize();
      return m.Default();
    }
    e->OnRestore();
    const uint32_t st = e->m_state;
    const bool live = !(st & WindowStatePositioning) && (st & WindowStateVisible);
    if ((st & (WindowStyleTopLevel | WindowStyleToolWindow)) && live) {
      plat::RECT r;
      plat::GetWindowRect(m.hwnd, &r);
      e->m_bounds = plat::Rect{r.left, r.top, r.right, r.bottom};
      plat::RECT c;
      plat::GetClientRect(m.hwnd, &c);
      e->Width().SetPixels(c.right);
      e->Height().SetPixels(c.bottom);
      e->RequestLayout();
    }
    e->OnSize(live);
    if ((e->m_windowFlags & WindowFlagRepaintOnSize) || (e->GetElementFlags() & ElementSplittable))
      e->Invalidate();
    return m.Default();
  }

  // Activated or deactivated: minimised owners come back first. A top
  // element deactivated in favour of a window that is none of ours forgets
  // the runtime focus. Deactivated (a dialog opens over it), it ends the
  // hover within it: no tooltip of it stays, or shows later, over the dialog.
  static plat::LRESULT Activate(M m) {
    for (plat::HWND h = plat::GetParent(m.hwnd); h; h = plat::GetParent(h))
      if (plat::IsIconic(h))
        plat::ShowWindow(h, plat::SW_RESTORE);
    const bool active = plat::LoWord(m.wParam) != plat::WA_INACTIVE;
    if (!active)
      m.e->EndHoverWithin();
    m.e->OnActivate(active);
    if (!active && !m.e->GetParent() && !Window::IsLiveWindow(reinterpret_cast<plat::HWND>(m.lParam)))
      Window::ForgetFocus();
    return 0;
  }

  static plat::LRESULT SetFocus(M m) {
    m.e->SetFocus();
    return m.Default();
  }

  // The system focus left for a window that is none of ours: the form hides
  // its on-screen keyboard.
  static plat::LRESULT KillFocus(M m) {
    if (!Window::IsLiveWindow(reinterpret_cast<plat::HWND>(m.wParam)))
      if (Form* form = Form::Of(m.e))
        form->OnFocusElementChanged(nullptr);
    return m.Default();
  }

  static plat::LRESULT Paint(M m) { return m.HandledOr(m.e->HandlePaint()); }
  static plat::LRESULT Close(M m) { return m.HandledOr(m.e->OnClose()); }

  // The background is painted with the content; a subclassed control erases
  // its own.
  static plat::LRESULT EraseBackground(M m) { return m.saved ? m.Default() : 1; }

  static plat::LRESULT SysColorChange(M) {
    if (Ref<HAL> hal = GetUIHAL())
      hal->ResetColorScheme();
    return 0;
  }

  // A modal box opens over the window: the element ends what it tracks,
  // then the default releases the capture it holds.
  static plat::LRESULT CancelMode(M m) {
    m.e->OnCancelMode();
    return m.Default();
  }

  static plat::LRESULT ActivateApp(M m) {
    Window::SetAppActive(m.wParam != 0);
    return m.Default();
  }

  // A notification of a native child: its element answers.
  static plat::LRESULT Notify(M m) {
    auto* hdr = reinterpret_cast<const plat::NMHDR*>(m.lParam);
    Window* from = hdr ? FindByNative(m.e, hdr->hwndFrom) : nullptr;
    plat::LRESULT result = 0;
    return m.HandledOr(from && from->OnNotify(hdr, result), result);
  }

  static plat::LRESULT Command(M m) {
    Window* from = FindByNative(m.e, reinterpret_cast<plat::HWND>(m.lParam));
    if (from)
      from->OnCommand(plat::HiWord(m.wParam));
    return m.HandledOr(from != nullptr);
  }

  static plat::LRESULT DisplayChange(M m) {
    m.e->OnDisplayChange();
    return 0;
  }

  static plat::LRESULT Timer(M m) { return m.HandledOr(m.e->OnTimer(int32_t(m.wParam))); }

  static plat::LRESULT Scroll(M m) {
    const int32_t code = plat::LoWord(m.wParam);
    const int32_t position = int16_t(plat::HiWord(m.wParam));
    return m.HandledOr(m.msg == plat::WM_HSCROLL ? m.e->OnHScroll(code, position) : m.e->OnVScroll(code, position));
  }

  // Keys go to the element with the runtime focus, whichever window the
  // system delivered them to.
  static plat::LRESULT SysKeyDown(M m) {
    if (OfferToHook(m.e, m.msg, m.wParam, m.lParam))
      return 0;
    Window::ClearKeyConsumed();
    Window* f = Window::GetFocusedElement();
    return m.HandledOr(f && f->OnKeyDown(uint32_t(m.wParam), uint32_t(m.lParam)));
  }

  static plat::LRESULT KeyUp(M m) {
    if (Window::IsKeyConsumed()) {
      Window::ClearKeyConsumed();
      return 0;
    }
    Window* f = Window::GetFocusedElement();
    return m.HandledOr(f && f->OnKeyUp(uint32_t(m.wParam), uint32_t(m.lParam)));
  }

  // A character after a consumed key (an accelerator's) is swallowed.
  static plat::LRESULT Char(M m) {
    Window* f = Window::GetFocusedElement();
    if (Window::IsKeyConsumed() || !f)
      return 0;
    return m.HandledOr(f->OnChar(uint32_t(m.wParam), uint32_t(m.lParam)));
  }

  // Messages the HAL's window hook (the designer) may take.
  static plat::LRESULT Hooked(M m) { return m.HandledOr(OfferToHook(m.e, m.msg, m.wParam, m.lParam)); }

  // Pointer messages: the hook first for the button and move messages, then
  // the mouse dispatch to the element under the pointer.
  static plat::LRESULT Mouse(M m) {
    const bool hookable = m.msg != plat::WM_MOUSEWHEEL && m.msg != plat::WM_MOUSEHOVER && m.msg != plat::WM_MOUSELEAVE;
    if (hookable && OfferToHook(m.e, m.msg, m.wParam, m.lParam))
      return 0;
    plat::LRESULT result = 0;
    return m.HandledOr(m.e->DispatchMouse(m.msg, m.wParam, m.lParam, result), result);
  }
};

plat::LRESULT Window::CommonWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  using H = WindowProcHandlers;
  Window* e = reinterpret_cast<Window*>(plat::GetWindowLongPtr(hwnd, plat::GWLP_USERDATA));
  if (!e)
    return msg == plat::WM_CREATE ? H::Attach(hwnd, lParam) : plat::DefWindowProc(hwnd, msg, wParam, lParam);
  Ref<Window> keep(e);
  const WindowMessage m{e, hwnd, msg, wParam, lParam, e->m_savedProc};
  plat::LRESULT redirected = 0;
  if (H::Redirect(m, redirected))
    return redirected;
  // A window of the default-messages class, or one being destroyed, is left
  // to default processing (its destroy message still detaches it).
  if (msg != plat::WM_DESTROY && ((e->m_windowFlags & WindowFlagDefaultMessages) || (e->m_state & WindowStateDestroyed)))
    return m.Default();

  switch (msg) {
  case plat::WM_CREATE:          return 0;
  case plat::WM_DESTROY:         return H::Destroy(m);
  case plat::WM_MOVE:            return H::Move(m);
  case plat::WM_SIZE:            return H::Size(m);
  case plat::WM_ACTIVATE:        return H::Activate(m);
  case plat::WM_SETFOCUS:        return H::SetFocus(m);
  case plat::WM_KILLFOCUS:       return H::KillFocus(m);
  case plat::WM_PAINT:           return H::Paint(m);
  case plat::WM_CLOSE:           return H::Close(m);
  case plat::WM_ERASEBKGND:      return H::EraseBackground(m);
  case plat::WM_SYSCOLORCHANGE:  return H::SysColorChange(m);
  case plat::WM_ACTIVATEAPP:     return H::ActivateApp(m);
  case plat::WM_CANCELMODE:      return H::CancelMode(m);
  case plat::WM_NOTIFY:          return H::Notify(m);
  case plat::WM_COMMAND:         return H::Command(m);
  case plat::WM_DISPLAYCHANGE:   return H::DisplayChange(m);
  case plat::WM_TIMER:           return H::Timer(m);
  case plat::WM_HSCROLL:         return H::Scroll(m);
  case plat::WM_VSCROLL:         return H::Scroll(m);
  case plat::WM_SYSKEYDOWN:      return H::SysKeyDown(m);
  case plat::WM_KEYUP:           return H::KeyUp(m);
  case plat::WM_SYSKEYUP:        return H::KeyUp(m);
  case plat::WM_CHAR:            return H::Char(m);
  case plat::WM_NCHITTEST:       return H::Hooked(m);
  case plat::WM_SETCURSOR:       return H::Hooked(m);
  case plat::WM_MOUSEACTIVATE:   return H::Hooked(m);
  case plat::WM_NCLBUTTONDOWN:   return H::Hooked(m);
  case plat::WM_NCLBUTTONDBLCLK: return H::Hooked(m);
  case plat::WM_MOUSEMOVE:       return H::Mouse(m);
  case plat::WM_LBUTTONDOWN:     return H::Mouse(m);
  case plat::WM_LBUTTONUP:       return H::Mouse(m);
  case plat::WM_RBUTTONDOWN:     return H::Mouse(m);
  case plat::WM_LBUTTONDBLCLK:   return H::Mouse(m);
  case plat::WM_MOUSEWHEEL:      return H::Mouse(m);
  case plat::WM_MOUSEHOVER:      return H::Mouse(m);
  case plat::WM_MOUSELEAVE:      return H::Mouse(m);
  default:                       return m.Default();
  }
}
