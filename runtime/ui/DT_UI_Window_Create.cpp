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
    if (topLevel && root && !GetParent())
      root->ChildInsert(this, nullptr, false);
    else
      SetNativeParent(nullptr);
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
  // A top-level window's owner does not make it a child.
  if (parent && !IsTopLevelStyle())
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
  if (!(w->GetFlags() & ElementTopLevel) && m_hal)
    w->m_hal = m_hal;
  w->SetNativeParent(nullptr);
  if (GetForm(false))
    w->MarkFontStale();
  Invalidate();
}

void Window::ChildRemoved(Element* child) {
  if (!child->IsWindow())
    return;
  if ((child->GetFlags() & ElementBeingDestroyed) || (m_flags & ElementBeingDestroyed) ||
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

namespace {

plat::LRESULT Default(Window* e, plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l, plat::WNDPROC saved) {
  (void)e;
  if (saved)
    return plat::CallWindowProc(saved, h, m, w, l);
  return plat::DefWindowProc(h, m, w, l);
}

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

}  // namespace

plat::LRESULT Window::CommonWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  Window* e = reinterpret_cast<Window*>(plat::GetWindowLongPtr(hwnd, plat::GWLP_USERDATA));
  if (!e) {
    if (msg == plat::WM_CREATE) {
      auto* cs = reinterpret_cast<plat::CREATESTRUCT*>(lParam);
      Window* w = static_cast<Window*>(cs->lpCreateParams);
      if (w) {
        plat::SetWindowLongPtr(hwnd, plat::GWLP_USERDATA, reinterpret_cast<intptr_t>(w));
        w->m_hwnd = hwnd;
        WinModule().live.insert(hwnd);
      }
      return 0;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  plat::WNDPROC saved = e->m_savedProc;
  Ref<Window> keep(e);

  // A capture that redirects hands messages to the child window under the pointer.
  if (msg != plat::WM_PAINT && msg != plat::WM_HELP && IsCaptureActive() && e->CaptureRedirects()) {
    plat::POINT cursor;
    plat::GetCursorPos(&cursor);
    plat::HWND under = plat::WindowFromPoint(cursor);
    if (under && under != hwnd && plat::IsChild(hwnd, under)) {
      if (msg == plat::WM_MOUSEMOVE || msg == plat::WM_LBUTTONDOWN || msg == plat::WM_LBUTTONUP ||
          msg == plat::WM_RBUTTONDOWN || msg == plat::WM_RBUTTONUP) {
        plat::POINT p = cursor;
        plat::ScreenToClient(under, &p);
        return plat::SendMessage(under, msg, wParam, plat::MakeLParam(p.x, p.y));
      }
      return plat::SendMessage(under, msg, wParam, lParam);
    }
  }
  if (msg != plat::WM_DESTROY && ((e->m_windowFlags & WindowFlagDefaultMessages) || (e->m_state & WindowStateDestroyed)))
    return Default(e, hwnd, msg, wParam, lParam, saved);

  switch (msg) {
  case plat::WM_CREATE:
    return 0;
  case plat::WM_DESTROY: {
    e->DetachNative();
    WinModule().live.erase(hwnd);
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_MOVE: {
    uint32_t st = e->m_state;
    if (!plat::IsIconic(hwnd) && (st & (WindowStyleTopLevel | WindowStyleToolWindow)) &&
        !(st & WindowStatePositioning) && (st & WindowStateVisible)) {
      plat::RECT r;
      plat::GetWindowRect(hwnd, &r);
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
    if (e->OnMove())
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_SIZE: {
    if (wParam == 1) {
      e->OnMinimize();
      return Default(e, hwnd, msg, wParam, lParam, saved);
    }
    e->OnRestore();
    uint32_t st = e->m_state;
    bool live = !(st & WindowStatePositioning) && (st & WindowStateVisible);
    if ((st & (WindowStyleTopLevel | WindowStyleToolWindow)) && live) {
      plat::RECT r;
      plat::GetWindowRect(hwnd, &r);
      e->m_bounds = plat::Rect{r.left, r.top, r.right, r.bottom};
      plat::RECT c;
      plat::GetClientRect(hwnd, &c);
      e->Width().SetPixels(c.right);
      e->Height().SetPixels(c.bottom);
      e->RequestLayout();
    }
    e->OnSize(live);
    if ((e->m_windowFlags & WindowFlagRepaintOnSize) || (e->GetFlags() & ElementSplittable))
      e->Invalidate();
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_ACTIVATE: {
    for (plat::HWND h = plat::GetParent(hwnd); h; h = plat::GetParent(h))
      if (plat::IsIconic(h))
        plat::ShowWindow(h, plat::SW_RESTORE);
    bool active = plat::LoWord(wParam) != 0;
    e->OnActivate(active);
    if (!active && !e->GetParent() && !IsLiveWindow(reinterpret_cast<plat::HWND>(lParam)))
      ForgetFocus();
    return 0;
  }
  case plat::WM_SETFOCUS:
    e->SetFocus();
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_KILLFOCUS:
    if (!IsLiveWindow(reinterpret_cast<plat::HWND>(wParam)))
      if (Form* form = Form::Of(e))
        form->OnFocusElementChanged(nullptr);
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_PAINT:
    if (e->HandlePaint())
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_CLOSE:
    if (e->OnClose())
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_ERASEBKGND:
    if (!saved)
      return 1;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_SYSCOLORCHANGE:
    if (Ref<HAL> hal = GetUIHAL())
      hal->ResetColorScheme();
    return 0;
  case plat::WM_ACTIVATEAPP:
    SetAppActive(wParam == 1);
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_NOTIFY: {
    auto* hdr = reinterpret_cast<const plat::NMHDR*>(lParam);
    Window* from = hdr ? FindByNative(e, hdr->hwndFrom) : nullptr;
    plat::LRESULT result = 0;
    if (from && from->OnNotify(hdr, result))
      return result;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_COMMAND: {
    Window* from = FindByNative(e, reinterpret_cast<plat::HWND>(lParam));
    if (from) {
      from->OnCommand(plat::HiWord(wParam));
      return 0;
    }
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_DISPLAYCHANGE:
    e->OnDisplayChange();
    return 0;
  case plat::WM_TIMER:
    if (e->OnTimer(int32_t(wParam)))
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_HSCROLL:
  case plat::WM_VSCROLL: {
    int32_t code = plat::LoWord(wParam);
    int32_t pos = int16_t(plat::HiWord(wParam));
    if (msg == plat::WM_HSCROLL ? e->OnHScroll(code, pos) : e->OnVScroll(code, pos))
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_SYSKEYDOWN: {
    if (OfferToHook(e, msg, wParam, lParam))
      return 0;
    ClearKeyConsumed();
    Window* f = GetFocusedElement();
    if (f && f->OnKeyDown(uint32_t(wParam), uint32_t(lParam)))
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_KEYUP:
  case plat::WM_SYSKEYUP: {
    if (IsKeyConsumed()) {
      ClearKeyConsumed();
      return 0;
    }
    Window* f = GetFocusedElement();
    if (f && f->OnKeyUp(uint32_t(wParam), uint32_t(lParam)))
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_CHAR: {
    Window* f = GetFocusedElement();
    if (IsKeyConsumed() || !f)
      return 0;
    if (f->OnChar(uint32_t(wParam), uint32_t(lParam)))
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  case plat::WM_NCHITTEST:
  case plat::WM_SETCURSOR:
  case plat::WM_MOUSEACTIVATE:
  case plat::WM_NCLBUTTONDOWN:
  case plat::WM_NCLBUTTONDBLCLK:
    if (OfferToHook(e, msg, wParam, lParam))
      return 0;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  case plat::WM_MOUSEMOVE:
  case plat::WM_LBUTTONDOWN:
  case plat::WM_LBUTTONUP:
  case plat::WM_RBUTTONDOWN:
  case plat::WM_LBUTTONDBLCLK:
    if (OfferToHook(e, msg, wParam, lParam))
      return 0;
    [[fallthrough]];
  case plat::WM_MOUSEWHEEL:
  case plat::WM_MOUSEHOVER:
  case plat::WM_MOUSELEAVE: {
    plat::LRESULT result = 0;
    if (e->DispatchMouse(msg, wParam, lParam, result))
      return result;
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
  default:
    return Default(e, hwnd, msg, wParam, lParam, saved);
  }
}
