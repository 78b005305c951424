// Window placement: rectangles in parent, host and screen coordinates,
// bringing to front, window states, the active-window test, animation.
#include "ui/DT_UI_Window.h"

#include "core/DT_Fatal.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

// Moves and shows the native window behind an element and converts between element, host and
// root-window coordinates. The native calls need m_hwnd, so the state functions return early or
// report a default without it. Rectangles and pointer positions pass through MapRectToHost to
// reach the host's client space, and the root window's client origin, when there is one, serves as
// the common zero point. The short lookups at the end resolve which window a conversion or an
// event applies to.
void Window::BringToFront(bool topmost, int32_t mode) {
  if (!m_hwnd)
    return;
  if (!plat::IsWindowVisible(m_hwnd) && mode == 2)
    plat::ShowWindow(m_hwnd, plat::SW_SHOWNA);
  // Modes 0 and 1 go through the window placement and ignore topmost; other modes change only the
  // stacking order.
  if (mode == 0 || mode == 1) {
    plat::WINDOWPLACEMENT wp;
    plat::GetWindowPlacement(m_hwnd, &wp);
    wp.showCmd = mode == 0 ? plat::SW_SHOWMINIMIZED : plat::SW_SHOWMAXIMIZED;
    // Restoring the window later returns it to m_bounds, since this sets the normal rectangle
    // while the window is minimized or maximized.
    wp.rcNormalPosition = plat::RECT{m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom};
    plat::SetWindowPlacement(m_hwnd, wp);
  } else {
    plat::SetWindowPos(m_hwnd, topmost ? plat::HWND_TOPMOST : plat::HWND_TOP, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_SHOWWINDOW);
  }
  plat::SetForegroundWindow(m_hwnd);
}

void Window::SetWindowState(int32_t state) {
  if (!m_hwnd)
    return;
  plat::ShowWindow(m_hwnd, state == 0 ? plat::SW_MINIMIZE : state == 1 ? plat::SW_MAXIMIZE : plat::SW_RESTORE);
}

int32_t Window::GetWindowState() {
  if (!m_hwnd)
    return 2;
  if (plat::IsZoomed(m_hwnd))
    return 1;
  if (plat::IsIconic(m_hwnd))
    return 0;
  return 2;
}

// Grows a client rectangle in r to the outer window rectangle. The styles are computed from the
// state and flags, so no native window has to exist yet.
bool Window::AdjustWindowRect(plat::Rect& r) {
  uint32_t style = 0, ex = 0;
  ComputeWindowStyles(m_state, m_windowFlags, GetHAL().Get(), style, ex);
  plat::RECT rr{r.left, r.top, r.right, r.bottom};
  bool ok = plat::AdjustWindowRectEx(&rr, style, ex);
  r = plat::Rect{rr.left, rr.top, rr.right, rr.bottom};
  return ok;
}

void Window::GetScreenRect(plat::Rect& out) {
  Window* parent = GetParentWindowDirect();
  if (!parent) {
    out = m_bounds;
    return;
  }
  plat::HWND host = nullptr;
  plat::Rect r = parent->MapRectToHost(m_bounds, &host, false);
  if (!host) {
    out = m_bounds;
    return;
  }
  // Only the corner is converted; the size is carried over unchanged.
  plat::POINT p{r.left, r.top};
  plat::ClientToScreen(host, &p);
  out = plat::Rect{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
  Ref<HAL> hal = GetHAL();
  Ref<Element> root = hal ? hal->GetRootWindow() : nullptr;
  if (root && root->IsWindow()) {
    Window* rw = static_cast<Window*>(root.Get());
    if (rw->m_hwnd) {
      // The result becomes relative to the root window's client area: a corner at screen 500,300
      // with the root's origin at 100,50 gives 400,250.
      plat::POINT o{0, 0};
      plat::ClientToScreen(rw->m_hwnd, &o);
      out = out.Offset(-o.x, -o.y);
    }
  }
}

// Blocks the caller until a step returns false, the wait ends or the duration runs out.
// AnimationEnd runs only if AnimationBegin succeeded.
void Window::RunAnimation(uint32_t interval, intptr_t parameter, int32_t duration) {
  if (!AnimationBegin(parameter))
    return;
  Ref<PlatformApp> app = GetPlatformApp();
  int32_t timer = AddTimer(int32_t(interval), int32_t(interval), nullptr, 0);
  uint64_t start = uint64_t(plat::TickCount());
  while (app) {
    int r = app->Wait(plat::Infinite, timer, nullptr);
    if (r == WaitEnd)
      break;
    if (r == WaitTimerFired && !AnimationStep(parameter))
      break;
    // Checked after every wake, not just timer ones; -1 means no time limit.
    if (duration != -1 && uint64_t(plat::TickCount()) - start >= uint64_t(duration))
      break;
  }
  RemoveTimer(timer);
  AnimationEnd(parameter);
}

plat::Rect Window::MeasureText(const String* text, Font* font, int32_t width, bool wrap, bool clamp) {
  Ref<Font> f(font);
  if (!f)
    f = GetFont();
  DT_ASSERT_MSG(f, u"Unable to create default font");
  std::unique_ptr<plat::DC> own = plat::DC::CreateMemory();
  plat::DC* dc = own.get();
  // Text is measured on a device: a one-pixel bitmap stands for the screen.
  dc->SelectBitmap(dc->CreateCompatibleBitmap(1, 1));
  plat::Font pf = f->GetPlatformFont();
  dc->SelectFont(pf);
  uint32_t format = plat::DtCalcRect | plat::DtNoPrefix | plat::DtEditControl;
  if (wrap && width != -1)
    format |= plat::DtWordBreak;
  plat::Rect r{0, 0, width == -1 ? 0 : width, 0};
  const String& t = text ? *text : m_caption;
  dc->DrawText(std::u16string_view(t.GetWChars(), size_t(t.Length())), r, format);
  // A word too long to break can widen the measured rectangle past the width.
  if (clamp && width != -1 && r.Width() > width)
    r.right = r.left + width;
  const plat::TextMetrics& tm = f->GetTextMetrics();
  // Added after the clamp, so slanted text may exceed the width: 100 wide with a height of 21
  // gives 103.
  if (tm.italic)
    r.right += tm.height / 7;
  return r;
}

plat::Point Window::GetMousePosition(bool elementRelative) {
  plat::POINT p = plat::GetMessagePointerPos();
  if (elementRelative) {
    plat::HWND host = nullptr;
    // An empty rectangle at 0,0 maps to the element's own origin, which is then subtracted from
    // the pointer.
    plat::Rect r = MapRectToHost(plat::Rect{0, 0, 0, 0}, &host, false);
    if (host)
      plat::ScreenToClient(host, &p);
    return plat::Point{p.x - r.left, p.y - r.top};
  }
  Ref<HAL> hal = GetHAL();
  Ref<Element> root = hal ? hal->GetRootWindow() : nullptr;
  if (root && root->IsWindow() && static_cast<Window*>(root.Get())->m_hwnd)
    plat::ScreenToClient(static_cast<Window*>(root.Get())->m_hwnd, &p);
  return plat::Point{p.x, p.y};
}

// Walks up from the element, so this window counts as its own descendant; a non-window element
// gives null even when it lies below.
Window* Window::FindDescendant(Element* element) {
  for (Element* e = element; e; e = e->GetParent())
    if (e == this)
      return element && element->IsWindow() ? static_cast<Window*>(element) : nullptr;
  return nullptr;
}

// Looks at the immediate parent only; a non-window parent gives null rather than a search further
// up.
Window* Window::GetParentWindowDirect() {
  Element* p = GetParent();
  return p && p->IsWindow() ? static_cast<Window*>(p) : nullptr;
}

// Falls back to this window, so the result is never null.
Window* Window::GetChildContainerWindow() {
  Element* c = GetChildContainer();
  return c && c->IsWindow() ? static_cast<Window*>(c) : this;
}

// Redirects one level only; the parent's own flag is not examined.
Window* Window::EventTarget() {
  if ((m_flags & ElementInternalClient) && GetParent() && GetParent()->IsWindow())
    return static_cast<Window*>(GetParent());
  return this;
}
