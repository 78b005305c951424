// Focus, keyboard and mouse: the runtime's own focus (most elements have no
// native window to hold the system's), its mouse capture stack, the mouse
// dispatch of the window procedure, double clicks, hover tracking and the
// tooltip hand-off, and the message pump of the application's wait step.
//
// Invariants: at most WindowConstCaptureStackMax capture entries; the
// element of every entry has WindowStateCaptured; the focused element, the
// remembered top-level element, the tracking element, the last click's
// element and the capture entries are plain pointers cleared by
// ForgetElement when their element goes. Main thread only.
#include "ui/DT_UI_Window.h"

#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Tooltip.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

namespace {

struct CaptureEntry {
  Window* element = nullptr;
  bool redirect = false;
  bool keep = false;
  bool suspend = false;
};

struct InputState {
  Window* focused = nullptr;
  Window* topLevel = nullptr;
  bool focusGuard = false;
  CaptureEntry captures[WindowConstCaptureStackMax];
  int32_t captureCount = 0;
  Ref<Window> hover;
  Window* tracking = nullptr;
  bool keyConsumed = false;
  bool appActive = true;
  Window* lastClick = nullptr;
  uint32_t lastClickTime = 0;
  bool lastClickValid = false;
  plat::Point lastClickPoint{};
  Ref<Tooltip> tooltip;
  plat::HWND lastMoveHwnd = nullptr;
  plat::LPARAM lastMoveL = 0;
  plat::WPARAM lastMoveW = 0;
  // The running flag of the drop-down open now (a combo box's list, a date
  // picker's calendar), null when none is.
  bool* dropDownOpen = nullptr;
};

InputState& In() {
  static InputState state;
  return state;
}

bool CheckCaptures() {
  InputState& s = In();
  if (s.captureCount < 0 || s.captureCount > WindowConstCaptureStackMax)
    return false;
  for (int32_t i = 0; i < s.captureCount; ++i)
    if (!s.captures[i].element || !(s.captures[i].element->GetState() & WindowStateCaptured))
      return false;
  return true;
}

Window* AsWindow(Element* e) { return e && e->IsWindow() ? static_cast<Window*>(e) : nullptr; }

Window* NearestTopLevel(Window* w) {
  for (Element* e = w; e; e = e->GetParent())
    if (e->GetElementFlags() & ElementTopLevel)
      return AsWindow(e);
  return nullptr;
}

Form* OutermostForm(Element* e) {
  Ref<Element> f = e ? e->GetForm(true) : nullptr;
  return f && f->IsKindOf(u"Form") ? static_cast<Form*>(f.Get()) : nullptr;
}

void SetHostCapture(Window* w) {
  plat::HWND host = w->FindHostWindow(w, false);
  plat::SetCapture(host ? host : Window::GetHiddenWindow());
}

}  // namespace

// Takes every entry of an element out of the capture stack, wherever it
// stands: the element goes, or its window is torn down. The mouse goes to
// the entry left on top, if any; a press or drag loop of the element that
// still runs ends on its release like any other.
void DropCaptureEntries(Window* w) {
  InputState& s = In();
  const bool wasTop = s.captureCount > 0 && s.captures[s.captureCount - 1].element == w;
  int32_t keep = 0;
  for (int32_t i = 0; i < s.captureCount; ++i)
    if (s.captures[i].element != w)
      s.captures[keep++] = s.captures[i];
  if (keep == s.captureCount)
    return;
  s.captureCount = keep;
  if (!wasTop)
    return;
  plat::ReleaseCapture();
  if (keep > 0) {
    SetHostCapture(s.captures[keep - 1].element);
    SetListenersSuspended(s.captures[keep - 1].suspend);
  } else {
    SetListenersSuspended(false);
  }
}

void ForgetWindowElement(Window* w);

// Clears every plain pointer the module holds to an element that goes.
void ForgetWindowElement(Window* w) {
  InputState& s = In();
  if (s.focused == w)
    s.focused = nullptr;
  if (s.topLevel == w)
    s.topLevel = nullptr;
  if (s.tracking == w)
    s.tracking = nullptr;
  if (s.lastClick == w) {
    s.lastClick = nullptr;
    s.lastClickValid = false;
  }
  DropCaptureEntries(w);
}

// --- focus --------------------------------------------------------------------------------

Window* Window::GetFocusedElement() { return In().focused; }

void Window::ForgetFocus() {
  In().focused = nullptr;
  In().topLevel = nullptr;
}

bool Window::HasFocus() { return In().focused == this; }

void Window::SetFocus() { SetFocusElement(this); }

bool Window::CanTakeFocus() const {
  return (m_windowFlags & WindowFlagTabStop) && !(m_windowFlags & WindowFlagRefuseFocus) &&
         (m_state & WindowStateVisible);
}

// A control the window system focused itself, as a click does, holds the
// runtime focus too, tab stop or not: a read-only field refuses edits, not
// the focus, so the keys go to the field the user clicked.
bool Window::HoldsSystemFocus(const Window* element) {
  return element->m_hwnd && plat::GetFocus() == element->m_hwnd && !(element->m_windowFlags & WindowFlagRefuseFocus) &&
         (element->m_state & WindowStateVisible) && (element->m_state & WindowStateEnabled);
}

Window* Window::FindFirstFocusable(Window* element) {
  if (!(element->m_windowFlags & WindowFlagNoFocusChildren)) {
    for (int32_t i = 0; i < element->GetChildCount(); ++i) {
      Window* c = AsWindow(element->GetChild(i));
      if (!c || !(c->m_state & WindowStateVisible) || !c->IsEnabled())
        continue;
      if (Window* found = FindFirstFocusable(c))
        return found;
    }
  }
  return element->CanTakeFocus() ? element : nullptr;
}

Window* Window::GetFocusOwner(Window* element) {
  Window* w = element;
  while (w && (w->m_windowFlags & WindowFlagPartOfParent)) {
    Window* up = nullptr;
    for (Element* e = w->GetParent(); e && !up; e = e->GetParent())
      up = AsWindow(e);
    if (!up)
      break;
    w = up;
  }
  return w;
}

void Window::SetFocusElement(Window* target) {
  InputState& s = In();
  if (s.focusGuard || !target)
    return;
  struct Guard {
    Guard() { In().focusGuard = true; }
    ~Guard() { In().focusGuard = false; }
  } guard;
  if (s.focused == target)
    return;
  if (target->IsForm() && s.focused && Form::Of(s.focused) == target && s.focused->IsVisible(true))
    target = s.focused;
  else if (Window* first = FindFirstFocusable(target))
    target = first;
  else if (!HoldsSystemFocus(target))
    target = nullptr;
  if (!target || s.focused == target)
    return;
  Ref<Window> old(s.focused);
  Ref<Window> now(target);
  s.focused = target;
  if (old) {
    old->OnFocusChanged(false, target);
    if (old->m_windowFlags & WindowFlagRepaintOnFocus)
      old->Invalidate();
  }
  Form* outer = OutermostForm(target);
  if (outer && outer != target)
    outer->SetLastFocus(target);
  Form* nearest = Form::Of(target);
  // One "Activate" per activation: the system's activation of the form's own
  // window has told it already.
  if (nearest && !nearest->IsActiveWindow()) {
    if (nearest->m_hwnd)
      plat::SetActiveWindow(nearest->m_hwnd);
    // An emulated device's forms hear the change from its HAL below: the
    // form that lost the focus first, then the one that gained it.
    Ref<HAL> hal = nearest->GetHAL();
    if (!nearest->HeardActivation() && !(hal && hal->IsEmulated()))
      nearest->OnActivate(true);
  }
  plat::HWND sys = target->m_hwnd;
  if (!sys && outer)
    sys = outer->m_hwnd;
  if (sys && plat::GetFocus() != sys)
    plat::SetFocus(sys);
  if (Window* top = NearestTopLevel(target))
    s.topLevel = top;
  if (s.focused != target)
    return;
  target->OnFocusChanged(true, old.Get());
  if (nearest)
    nearest->OnFocusElementChanged(GetFocusOwner(target));
  target->ScrollIntoView();
  if (target->m_windowFlags & WindowFlagRepaintOnFocus)
    target->Invalidate();
  // The HAL of the form the focus is in hears the change: a device form
  // shown inside the emulator's frame form has the device's.
  if (Form* told = nearest ? nearest : outer)
    if (Ref<HAL> hal = told->GetHAL())
      hal->OnFocusChanged(target, old.Get());
}

bool Window::IsActiveWindow() {
  InputState& s = In();
  if (s.topLevel != this)
    return false;
  plat::HWND active = plat::GetActiveWindow();
  for (Element* e = this; e; e = e->GetParent()) {
    Window* w = AsWindow(e);
    if (w && w->m_hwnd && w->m_hwnd == active)
      return true;
  }
  s.topLevel = nullptr;
  return false;
}

void Window::MoveFocusAway() {
  if (!HasFocus())
    return;
  Form* form = Form::Of(this);
  if (form && form != this)
    form->MoveFocus(1);
}

void Window::ScrollIntoView() {
  Window* owner = GetFocusOwner(this);
  // A top-level window (a device's form under the emulator's screen) is a
  // window of its own: the windows holding it do not scroll to it.
  if (owner->GetElementFlags() & ElementTopLevel)
    return;
  for (Element* e = owner->GetParent(); e; e = e->GetParent()) {
    if (e->IsKindOf(u"ParentWindow")) {
      ParentWindow* pw = static_cast<ParentWindow*>(e);
      if (!pw->ScrollIntoView(owner))
        break;
      if (e->GetElementFlags() & ElementTopLevel)
        break;
    }
    if (e->GetElementFlags() & ElementBoundary)
      break;
  }
}

// --- keyboard -----------------------------------------------------------------------------

bool* Window::SetOpenDropDown(bool* open) {
  bool* previous = In().dropDownOpen;
  In().dropDownOpen = open;
  return previous;
}

bool Window::OfferKeyDown(uint32_t key, uint32_t keyData) {
  InputState& s = In();
  // Escape with a drop-down open closes the drop-down and nothing else: it
  // never reaches the focused element or the form (which it would cancel).
  if ((key & 0xFFFF) == plat::VK_ESCAPE && s.dropDownOpen && *s.dropDownOpen) {
    *s.dropDownOpen = false;
    s.keyConsumed = true;
    return true;
  }
  Window* f = s.focused;
  if (!f)
    return false;
  Ref<Window> keep(f);
  s.keyConsumed = false;
  bool handled = f->OnKeyDown(key & 0xFFFF, keyData);
  // A handled key is swallowed when an accelerator consumed it: its
  // character and key-up never reach the element.
  return handled && s.keyConsumed;
}

void Window::MarkKeyConsumed() { In().keyConsumed = true; }
void Window::ClearKeyConsumed() { In().keyConsumed = false; }
bool Window::IsKeyConsumed() { return In().keyConsumed; }

// --- capture ------------------------------------------------------------------------------

void Window::PushCapture(bool redirect, bool keepOnDeactivation, bool suspendListeners) {
  InputState& s = In();
  // A seventh capture is refused with an error, not a crash: the element
  // keeps working without the mouse to itself.
  if (s.captureCount >= WindowConstCaptureStackMax) {
    Status::SetError(u"DT_ERR_UI_TOO_MANY_CAPTURES", FormatErrorMessage(u"DT_ERR_UI_TOO_MANY_CAPTURES"), 1);
    return;
  }
  if (s.captureCount > 0)
    plat::ReleaseCapture();
  s.captures[s.captureCount++] = CaptureEntry{this, redirect, keepOnDeactivation, suspendListeners};
  m_state |= WindowStateCaptured;
  SetHostCapture(this);
  SetListenersSuspended(suspendListeners);
  DT_ASSERT_MSG(CheckCaptures(), u"capture stack broken after a push");
}

// A pop by the top entry's element gives the capture back to the entry
// below; a pop by an element deeper in the stack means the nesting broke, and
// the whole stack is emptied. A pop by an element that holds no entry (a
// second pop after a cancelled press) leaves the stack alone: emptying it
// would take the mouse from a popup or modal loop that still runs.
void Window::PopCapture() {
  InputState& s = In();
  if (m_state & WindowStateCaptured) {
    m_state &= ~WindowStateCaptured;
    plat::ReleaseCapture();
  }
  SetListenersSuspended(false);
  if (s.captureCount == 0)
    return;
  if (s.captures[s.captureCount - 1].element == this) {
    --s.captureCount;
    // An element may hold the mouse twice (a grid's editor pressed while it
    // edits): it still holds it by the entry below.
    for (int32_t i = 0; i < s.captureCount; ++i)
      if (s.captures[i].element == this)
        m_state |= WindowStateCaptured;
    if (s.captureCount > 0) {
      SetHostCapture(s.captures[s.captureCount - 1].element);
      SetListenersSuspended(s.captures[s.captureCount - 1].suspend);
    }
    return;
  }
  // A destroyed element gives up only its own entries: its flag is gone,
  // and an entry left behind would hold the mouse for no one.
  if (m_state & WindowStateDestroyed) {
    DropCaptureEntries(this);
    return;
  }
  for (int32_t i = 0; i < s.captureCount; ++i)
    if (s.captures[i].element == this) {
      for (int32_t j = 0; j < s.captureCount; ++j)
        s.captures[j].element->m_state &= ~WindowStateCaptured;
      s.captureCount = 0;
      return;
    }
}

bool Window::IsCaptureActive() { return In().captureCount > 0; }

bool Window::TopCaptureKeepsOnDeactivation() {
  InputState& s = In();
  return s.captureCount > 0 && s.captures[s.captureCount - 1].keep;
}

void Window::CancelTopCapture() {
  InputState& s = In();
  if (s.captureCount > 0 && !s.captures[s.captureCount - 1].keep)
    s.captures[s.captureCount - 1].element->OnCaptureCancelled();
}

void Window::CancelModes() {
  InputState& s = In();
  std::vector<Ref<Window>> holders;
  for (int32_t i = s.captureCount; i-- > 0;)
    holders.emplace_back(s.captures[i].element);
  for (const Ref<Window>& holder : holders)
    holder->OnCancelMode();
}

Window* Window::GetCaptureTop(bool* redirect) {
  InputState& s = In();
  if (s.captureCount == 0)
    return nullptr;
  if (redirect)
    *redirect = s.captures[s.captureCount - 1].redirect;
  return s.captures[s.captureCount - 1].element;
}

bool Window::CaptureRedirects() {
  bool redirect = false;
  return GetCaptureTop(&redirect) && redirect;
}

bool Window::IsPointerAllowed() {
  Ref<HAL> hal = GetHAL();
  return !hal || hal->HasPointer() || plat::GetKeyState(plat::VK_MENU) < 0;
}

bool Window::IsAppActive() { return In().appActive; }
void Window::SetAppActive(bool active) { In().appActive = active; }

bool Window::IsDoubleClick(Window* element, plat::Point p) {
  InputState& s = In();
  uint32_t now = plat::GetMessageTime();
  bool result = s.lastClick == element && s.lastClickValid &&
                uint32_t(now - s.lastClickTime) < plat::GetDoubleClickTime() &&
                std::abs(p.x - s.lastClickPoint.x) / 2 < plat::GetSystemMetrics(plat::SM_CXDOUBLECLK) &&
                std::abs(p.y - s.lastClickPoint.y) / 2 < plat::GetSystemMetrics(plat::SM_CYDOUBLECLK);
  s.lastClick = element;
  s.lastClickTime = now;
  s.lastClickValid = true;
  s.lastClickPoint = p;
  return result;
}

bool Window::ExceedsDragThreshold(plat::Point a, plat::Point b) {
  return std::abs(a.x - b.x) / 2 > plat::GetSystemMetrics(plat::SM_CXDRAG) ||
         std::abs(a.y - b.y) / 2 > plat::GetSystemMetrics(plat::SM_CYDRAG);
}

// --- hover and tooltips -------------------------------------------------------------------

void Window::UpdateHover(Window* target, int32_t x, int32_t y, uint32_t keys) {
  InputState& s = In();
  if (s.hover.Get() == target)
    return;
  // The hover moves before the old element hears its leave: a leave handler
  // that hides or destroys windows (a pop-out closing itself) ends hovers
  // again, and must find this one over already, or the two call each other
  // without end.
  Ref<Window> old = s.hover;
  s.hover = target;
  if (old) {
    old->m_state &= ~WindowStateMouseOver;
    plat::Point p = MapPointBetween(plat::Point{x, y}, target ? static_cast<Element*>(target) : this, old.Get());
    HideTooltip();
    old->MouseLeave(MouseInput{p.x, p.y, keys, MouseButtonNone});
    if ((old->m_windowFlags & WindowFlagHoverRepaint) && old->IsEnabled())
      old->Invalidate();
  }
  // A leave handler that moved the hover elsewhere has the last word.
  if (target && s.hover.Get() == target) {
    target->m_state |= WindowStateMouseOver;
    target->MouseEnter(MouseInput{x, y, keys, MouseButtonNone});
    if ((target->m_windowFlags & WindowFlagHoverRepaint) && target->IsEnabled())
      target->Invalidate();
  }
}

Window* Window::GetTooltipWindow() { return In().tooltip.Get(); }

void Window::ShowTooltip(Window* element) {
  if (!element || (element->m_state & WindowStateCaptured))
    return;
  Window* owner = element;
  if ((element->m_windowFlags & WindowFlagPartOfParent) && AsWindow(element->GetParent()))
    owner = AsWindow(element->GetParent());
  if (!owner->IsKindOf(u"FormElement"))
    return;
  Ref<HAL> hal = element->GetHAL();
  if (!hal || !hal->ShowsPointerCursor())
    return;
  FormElement* fe = static_cast<FormElement*>(owner);
  String title, text;
  fe->GetTooltipTitle(title);
  fe->GetTooltipText(text);
  String accel = fe->GetAccelerator();
  InputState& s = In();
  if (title.IsEmpty() && text.IsEmpty() && accel.IsEmpty()) {
    HideTooltip();
    return;
  }
  if (!s.tooltip) {
    s.tooltip = Ref<Tooltip>(DT_NEW Tooltip());
    s.tooltip->SetName(String(u"tooltip"));
    s.tooltip->CreateTooltip();
  }
  if (s.tooltip->IsShown())
    s.tooltip->Update(element, title, text, accel);
  else
    s.tooltip->Show(element, title, text, accel);
}

void Window::HideTooltip() {
  if (In().tooltip)
    In().tooltip->Hide();
}

void Window::EndHoverWithin() {
  for (Element* e = In().hover.Get(); e; e = e->GetParent())
    if (e == this) {
      UpdateHover(nullptr, 0, 0, 0);
      return;
    }
}

void ReleaseTooltipWindow();
void ReleaseTooltipWindow() {
  InputState& s = In();
  if (s.tooltip) {
    s.tooltip->Destroy();
    s.tooltip = nullptr;
  }
  s.hover = nullptr;
}

// --- mouse dispatch -----------------------------------------------------------------------

bool Window::DispatchLButtonDown(Window* target, int32_t x, int32_t y, uint32_t keys) {
  if (!IsPointerAllowed() || !(target->m_state & WindowStateEnabled))
    return false;
  HideTooltip();
  UpdateHover(target, x, y, keys);
  if (target->m_windowFlags & WindowFlagDoubleClicks) {
    if (IsDoubleClick(target, plat::Point{x, y}))
      return target->DoubleClick(MouseInput{x, y, keys, MouseButtonLeft});
  } else {
    // A press on an element that takes no double clicks (a menu, a button)
    // comes between two presses on another: they are two clicks.
    In().lastClickValid = false;
  }
  return target->LButtonDown(MouseInput{x, y, keys, MouseButtonLeft});
}

bool Window::DispatchRButtonDown(Window* target, int32_t x, int32_t y, uint32_t keys) {
  if (!IsPointerAllowed())
    return false;
  HideTooltip();
  UpdateHover(target, x, y, keys);
  return target->RButtonDown(MouseInput{x, y, keys, MouseButtonRight});
}

bool Window::DispatchMouse(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT& result) {
  result = 0;
  InputState& s = In();
  uint32_t keys = uint32_t(wParam);
  if (msg == plat::WM_MOUSELEAVE) {
    m_state &= ~WindowStateMouseOver;
    if (s.tracking == this) {
      s.tracking = nullptr;
      UpdateHover(nullptr, 0, 0, 0);
    }
    return !m_savedProc;
  }
  if (msg == plat::WM_MOUSEHOVER) {
    if (Ref<Window> hover = s.hover) {
      ShowTooltip(hover.Get());
      hover->MouseHover();
    }
    return !m_savedProc;
  }
  plat::Point p{plat::GetXParam(lParam), plat::GetYParam(lParam)};
  if (msg == plat::WM_MOUSEWHEEL) {
    // The wheel reports a screen point: it is brought into the window's
    // client coordinates before it is tested like the other buttons' points.
    plat::POINT sp{p.x, p.y};
    if (m_hwnd)
      plat::ScreenToClient(m_hwnd, &sp);
    plat::Point out;
    Window* target = HitTest(this, plat::Point{sp.x, sp.y}, out);
    if (!target)
      return false;
    return target->MouseWheel(double(int16_t(plat::HiWord(wParam))) / 120.0);
  }
  if (msg == plat::WM_LBUTTONDBLCLK) {
    plat::Point out;
    Window* target = HitTest(this, p, out);
    return target && target->DoubleClick(MouseInput{out.x, out.y, keys, MouseButtonLeft});
  }
  if (GetCursorKind() == plat::CursorWait)
    return false;
  if (GetHAL() && !IsPointerAllowed())
    return false;
  plat::Point out;
  Window* target = HitTest(this, p, out);
  if (!target)
    return false;
  Ref<Window> keep(target);
  int32_t x = int16_t(out.x), y = int16_t(out.y);
  switch (msg) {
  case plat::WM_MOUSEMOVE: {
    if (!(m_state & WindowStateMouseOver) || s.hover.Get() != target) {
      m_state |= WindowStateMouseOver;
      plat::TRACKMOUSEEVENT tme;
      tme.dwFlags = plat::TME_HOVER | plat::TME_LEAVE;
      tme.hwndTrack = m_hwnd;
      tme.dwHoverTime = plat::HOVER_DEFAULT;
      plat::TrackMouseEvent(&tme);
      s.tracking = this;
    }
    UpdateHover(target, x, y, keys);
    if (m_savedProc)
      return false;
    plat::Rect client;
    target->GetClientRect(client);
    client = client.Offset(-target->m_contentOffset.x, -target->m_contentOffset.y);
    if (target->IsEnabled() && x >= client.left && y >= client.top && x <= client.right && y <= client.bottom)
      target->ApplyCursor();
    else
      plat::SetCursor(plat::CursorArrow);
    return target->MouseMove(MouseInput{x, y, keys, MouseButtonNone});
  }
  case plat::WM_LBUTTONDOWN:
    return DispatchLButtonDown(target, x, y, keys);
  case plat::WM_LBUTTONUP:
    if (m_savedProc)
      return false;
    return target->LButtonUp(MouseInput{x, y, keys, MouseButtonLeft});
  case plat::WM_RBUTTONDOWN:
    return DispatchRButtonDown(target, x, y, keys);
  default:
    return false;
  }
}

// --- the wait step's window input ---------------------------------------------------------

// One pump of the window system's queue for the wait step.
int PumpWindowInput(void* trackingWindow) {
  InputState& s = In();
  plat::HWND tracking = static_cast<plat::HWND>(trackingWindow);
  plat::RECT trackRect{};
  if (tracking)
    plat::GetWindowRect(tracking, &trackRect);
  plat::MSG msg;
  for (;;) {
    if (!plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE))
      return WaitIdle;
    if (tracking && (msg.message == plat::WM_LBUTTONDOWN || msg.message == plat::WM_RBUTTONDOWN)) {
      plat::POINT sp{plat::GetXParam(msg.lParam), plat::GetYParam(msg.lParam)};
      if (msg.hwnd)
        plat::ClientToScreen(msg.hwnd, &sp);
      bool inside = sp.x >= trackRect.left && sp.x <= trackRect.right && sp.y >= trackRect.top && sp.y <= trackRect.bottom;
      if (!inside) {
        plat::HWND under = plat::WindowFromPoint(sp);
        Window* w = Window::FromHandle(under);
        if (!w || !(w->GetWindowFlags() & WindowFlagMouseDuringCapture)) {
          if (msg.message == plat::WM_LBUTTONDOWN && under) {
            plat::POINT cp = sp;
            plat::ScreenToClient(under, &cp);
            plat::HandOnPress(under, msg.message, msg.wParam, plat::MakeLParam(cp.x, cp.y));
          }
          return WaitPopupEnd;
        }
      }
    }
    if (msg.message == plat::WM_QUIT)
      return WaitEnd;
    // Escape ends a popup, as it ends a menu: the key is the popup's, not
    // that of the window that had the keyboard before it.
    if (tracking && msg.message == plat::WM_KEYDOWN && msg.wParam == plat::VK_ESCAPE)
      return WaitPopupEnd;
    bool taken = msg.message == plat::WM_KEYDOWN && Window::OfferKeyDown(uint32_t(msg.wParam), uint32_t(msg.lParam));
    if (!taken) {
      plat::TranslateMessage(msg);
      plat::DispatchMessage(msg);
    }
    switch (msg.message) {
    case plat::WM_MOUSEMOVE:
      if (msg.hwnd == s.lastMoveHwnd && msg.lParam == s.lastMoveL && msg.wParam == s.lastMoveW)
        return WaitIdle;
      s.lastMoveHwnd = msg.hwnd;
      s.lastMoveL = msg.lParam;
      s.lastMoveW = msg.wParam;
      return WaitMouseMove;
    case plat::WM_LBUTTONDOWN:
      return WaitLButtonDown;
    case plat::WM_LBUTTONUP:
      return WaitLButtonUp;
    case plat::WM_RBUTTONDOWN:
      return WaitRButtonDown;
    case plat::WM_RBUTTONUP:
      return WaitRButtonUp;
    default:
      break;
    }
  }
}

namespace {

bool WindowAppActive() { return In().appActive; }

// Step 2 of the wait step while the application is not active.
int OnAppInactive(void* trackingWindow) {
  Window::HideTooltip();
  if (trackingWindow)
    return WaitPopupEnd;
  if (Window::IsCaptureActive()) {
    if (!Window::TopCaptureKeepsOnDeactivation())
      Window::CancelTopCapture();
    return WaitCaptureCancelled;
  }
  return -1;
}

}  // namespace

void InstallWindowWaitSource();
void InstallWindowWaitSource() {
  WaitInputSource source = GetWaitInputSource();
  source.fd = plat::GetQueueFd();
  source.fd2 = plat::GetDisplayFd();
  source.pump = &PumpWindowInput;
  source.isAppActive = &WindowAppActive;
  source.onInactive = &OnAppInactive;
  source.waitMany = &plat::MsgWaitForMultiple;
  SetWaitInputSource(source);
}

void RemoveWindowWaitSource();
void RemoveWindowWaitSource() {
  WaitInputSource source = GetWaitInputSource();
  source.fd = source.fd2 = -1;
  source.pump = nullptr;
  source.isAppActive = nullptr;
  source.onInactive = nullptr;
  source.waitMany = nullptr;
  SetWaitInputSource(source);
}
