// The window model: construction, the element operations Window answers,
// flags and style. Its other areas have files of their own
// (DT_UI_Window_Visibility, _Caption, _Placement, _Defaults, _Font, _Members;
// creation and the window procedure in _Create, input in _Input, painting in
// _Paint).
#include "ui/DT_UI_Window.h"

#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/Window.h"

// Keeps the window model usable with or without a native window. While m_hwnd is null the stored
// bounds and bits are all there is; once it is set, the client size is read from it and style
// changes are passed on to it. Style bits share m_state with state bits, so SetStyle works through
// WindowStyleMask.
Window::Window() {}

Window::~Window() {
  // Set first, so the mark is already in place while DestroyNative runs.
  m_state |= WindowStateDestroyed;
  ForgetWindowElement(this);
  DestroyNative();
  if (m_gradient)
    FreeGradient(m_gradient);
  // The font may outlive this window and must not keep it as a listener.
  if (m_font)
    m_font->RemoveListener(this, u"");
}

Window* NearestFormWindow(Element* e) {
  if (!e)
    return nullptr;
  Ref<Element> form = e->GetForm(false);
  return form && form->IsWindow() ? static_cast<Window*>(form.Get()) : nullptr;
}

bool IsWindowFixed(Element* e) {
  return e && e->IsWindow() && (static_cast<Window*>(e)->GetStyle() & WindowStyleFixed);
}

Ref<HAL> Window::GetHAL() {
  if (m_hal)
    return m_hal;
  return Element::GetHAL();
}

void Window::SetHALRef(HAL* hal) { m_hal = hal; }

void Window::GetClientRect(plat::Rect& out) {
  if (m_hwnd) {
    plat::RECT r;
    plat::GetClientRect(m_hwnd, &r);
    out = plat::Rect{r.left, r.top, r.right, r.bottom};
    return;
  }
  out = plat::Rect{0, 0, m_bounds.Width(), m_bounds.Height()};
}

bool Window::ResizeFromRect(const plat::Rect& r) {
  return SetRect(plat::Rect{m_bounds.left, m_bounds.top, m_bounds.left + r.Width(), m_bounds.top + r.Height()});
}

// --- flags and style ----------------------------------------------------------------------

void Window::SetWindowFlags(uint32_t set, uint32_t clear) {
  // HandlePaint runs before the flag is stored and so still sees the old flags.
  if ((set & WindowFlagSelfPainted) && m_hwnd)
    HandlePaint();
  // A bit present in both arguments ends up set.
  m_windowFlags = set | (m_windowFlags & ~clear);
  if ((set | clear) & WindowFlagTabStop)
    if (Form* form = Form::Of(this))
      form->MarkFocusOrderStale();
  OnFlagsChanged();
}

void Window::SetStyle(uint32_t set, uint32_t clear) {
  uint32_t old = m_state & WindowStyleMask;
  uint32_t style = (set | (old & ~clear)) & WindowStyleMask;
  if (style == old)
    return;
  m_state = (m_state & ~WindowStyleMask) | style;
  if (style & (WindowStyleTopLevel | WindowStyleToolWindow))
    m_flags |= ElementTopLevel;
  if (m_hwnd) {
    uint32_t ws = 0, ex = 0;
    ComputeWindowStyles(m_state, m_windowFlags, GetHAL().Get(), ws, ex);
    // The native calls below send messages to the window procedure before they return, so the bit
    // has to be up around them.
    m_state |= WindowStatePositioning;
    // The computed style replaces the old one whole; the current visible bit is copied over to
    // keep a shown window shown.
    plat::SetWindowLongPtr(m_hwnd, plat::GWL_STYLE, intptr_t(ws | (uint32_t(plat::GetWindowLongPtr(m_hwnd, plat::GWL_STYLE)) & plat::WS_VISIBLE)));
    plat::SetWindowLongPtr(m_hwnd, plat::GWL_EXSTYLE, intptr_t(ex));
    plat::SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
    m_state &= ~WindowStatePositioning;
    UpdateVisibleRegion();
  }
  Invalidate();
  RequestLayout();
}
