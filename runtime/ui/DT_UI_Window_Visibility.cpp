// Enabling and visibility: the enabled and visible states, what they tell
// the element and its form, and the page a script gives an element.
#include "ui/DT_UI_Window.h"

#include "ui/DT_UI_Form.h"

#include "platform/ui/Window.h"

void Window::SetEnabled(bool enabled) {
  if (enabled == ((m_state & WindowStateEnabled) != 0))
    return;
  if (enabled)
    m_state |= WindowStateEnabled;
  else
    m_state &= ~WindowStateEnabled;
  if (Form* form = Form::Of(this))
    form->MarkFocusOrderStale();
  ApplyEnabled();
}

void Window::ApplyEnabled() {
  bool enabled = IsEnabled();
  if (!enabled && HasFocus())
    if (Form* form = Form::Of(this))
      if (form != this)
        form->MoveFocus(1);
  if (m_hwnd) {
    plat::EnableWindow(m_hwnd, enabled);
    if ((m_state & WindowStateChild) && (m_windowFlags & WindowFlagTabStop)) {
      uint32_t style = uint32_t(plat::GetWindowLongPtr(m_hwnd, plat::GWL_STYLE));
      style = enabled ? (style | plat::WS_TABSTOP) : (style & ~plat::WS_TABSTOP);
      plat::SetWindowLongPtr(m_hwnd, plat::GWL_STYLE, intptr_t(style));
    }
  }
  OnEnabledChanged();
  if (m_windowFlags & WindowFlagRepaintOnEnable)
    Invalidate();
}

bool Window::IsVisible(bool all) {
  if (!(m_state & WindowStateVisible))
    return false;
  if (!all)
    return true;
  for (Element* e = this; e; e = e->GetParent()) {
    if (e->IsWindow() && !(static_cast<Window*>(e)->m_state & WindowStateVisible))
      return false;
    if (e->GetElementFlags() & ElementBoundary)
      break;
  }
  return true;
}

// Tells the subtree that the visibility changes: every element whose own
// visible bit is set (a hidden element keeps its subtree out of it). The
// notice reaches the subtree when showing as well as when hiding: the
// elements that start and stop work with their visibility need both.
void Window::NotifyShow(bool visible, bool& hadFocus) {
  OnShowChanged(visible);
  if (GetFocusedElement() == this)
    hadFocus = true;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* c = GetChild(i);
    if (c->IsWindow() && (static_cast<Window*>(c)->m_state & WindowStateVisible))
      static_cast<Window*>(c)->NotifyShow(visible, hadFocus);
  }
}

void Window::SetVisible(bool visible) {
  if (IsVisible(false) == visible)
    return;
  // The notice goes out while the state is still the old one. A hidden
  // element is told that it is being shown too (its subtree's own bits are
  // set), so elements that start work when shown hear of it.
  bool hadFocus = false;
  NotifyShow(visible, hadFocus);
  bool created = (m_flags & ElementCreated) != 0;
  if (!visible) {
    EndHoverWithin();
    if (created && !m_hwnd)
      Invalidate();
    m_state &= ~WindowStateVisible;
    m_flags |= ElementOutOfLayout;
  } else {
    m_state |= WindowStateVisible;
    m_flags &= ~ElementOutOfLayout;
    if (created && !m_hwnd)
      Invalidate();
  }
  if (created)
    ShowNative();
  if (!(m_flags & ElementTopLevel) && !(m_flags & ElementCustomAdjust))
    RequestLayout();
  if (Form* form = Form::Of(this)) {
    form->MarkFocusOrderStale();
    if (hadFocus && !visible)
      form->RequestFocusAdjust();
  }
}

void Window::OnPageChanged() {
  Form* form = Form::Of(GetParent());
  if (!form || !(form->GetElementFlags() & ElementCreated))
    return;
  if (!form->IsPageVisible(GetPage())) {
    SetVisible(false);
    return;
  }
  form->ApplyPages(this);
  SetVisible(true);
}

void Window::ShowNative() {
  if (m_hwnd) {
    bool show = true;
    for (Element* e = this; e; e = e->GetParent()) {
      if (e->IsWindow() && !(static_cast<Window*>(e)->m_state & WindowStateVisible)) {
        show = false;
        break;
      }
      if (e != this && e->IsWindow() && static_cast<Window*>(e)->IsTopLevelStyle())
        break;
    }
    plat::SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE |
                           (show ? plat::SWP_SHOWWINDOW : plat::SWP_HIDEWINDOW));
  }
  ShowNativeChildren();
}

// Native windows below follow the visible bits above them again (one made
// while this window was hidden was hidden). Below a native window, a
// top-level window (a popup) keeps its own state.
void Window::ShowNativeChildren() {
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow()) {
      Window* child = static_cast<Window*>(GetChild(i));
      if (!m_hwnd || !child->IsTopLevelStyle())
        child->ShowNative();
    }
}
