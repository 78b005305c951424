// Windowless elements: placement and coordinate mapping, invalidation and
// scrolling, the window regions that keep native children from covering
// windowless siblings drawn over them, painting a host with all its
// windowless descendants, and resolving a mouse point to the element under it.
//
// The placement rule, in one line: a child sits at its bounds plus its
// parent's content offset, unless the child is fixed, then at its bounds
// alone; every level also adds its own scroll offset.
//
// A host paints straight into the window system's per-window buffer: that
// buffer already double-buffers (the display sees only finished frames), so a
// second off-screen copy would change no pixel and cost one more copy.
#include "ui/DT_UI_Window.h"

#include "core/DT_Status.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Image.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace {

// Gives null both for a null element and for one that is not a window, so tree walks can skip such
// levels with one test.
Window* AsWindow(Element* e) { return e && e->IsWindow() ? static_cast<Window*>(e) : nullptr; }

plat::Point ScrollOffsetOf(Window* w) {
  int32_t x = 0, y = 0;
  w->GetScrollOffset(x, y);
  return plat::Point{x, y};
}

}  // namespace

// --- mapping ------------------------------------------------------------------------------

plat::Point Window::MapToHost(plat::Point p, bool pastBoundary) {
  // Remembers whether the level just left was fixed, in which case the next window's content
  // offset must not be added. With a child at left 10 in a parent whose content offset is -30, the
  // child's x of 0 maps to -20, or to 10 if the child is fixed (no scroll offsets or child content
  // offset).
  bool belowFixed = false;
  for (Element* e = this; e; e = e->GetParent()) {
    Window* w = AsWindow(e);
    if (!w)
      continue;
    // The climb stops before the boundary element adds any offset of its own, so the result is in
    // that element's content coordinates.
    if ((e->GetElementFlags() & ElementBoundary) && !pastBoundary)
      break;
    if (!belowFixed) {
      p.x += w->m_contentOffset.x;
      p.y += w->m_contentOffset.y;
    }
    // Only a native window without a parent ends the climb. A native window further down is passed
    // through and its bounds are added, whereas MapRectToHost stops at the first native window it
    // meets.
    if (!e->GetParent() && w->m_hwnd)
      break;
    plat::Point s = ScrollOffsetOf(w);
    p.x += w->m_bounds.left + s.x;
    p.y += w->m_bounds.top + s.y;
    belowFixed = (w->GetStyle() & WindowStyleFixed) != 0;
  }
  return p;
}

plat::Point Window::MapFromHost(plat::Point p, bool pastBoundary) {
  // The mapping is a pure shift, so the image of the origin is the whole offset, and subtracting
  // it inverts MapToHost.
  plat::Point zero = MapToHost(plat::Point{0, 0}, pastBoundary);
  return plat::Point{p.x - zero.x, p.y - zero.y};
}

plat::Rect Window::MapRectToTop(const plat::Rect& r, bool pastBoundary) {
  // One corner is enough: a shift keeps width and height.
  plat::Point p = MapToHost(plat::Point{r.left, r.top}, pastBoundary);
  return plat::Rect{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
}

plat::Point Window::MapPointBetween(plat::Point p, Element* from, Element* to) {
  // An end that is null or not a window skips its step, so the point is taken, or left, in host
  // coordinates on that side.
  if (Window* f = AsWindow(from))
    p = f->MapToHost(p, true);
  if (Window* t = AsWindow(to))
    p = t->MapFromHost(p, true);
  return p;
}

plat::Rect Window::MapRectBetween(const plat::Rect& r, Element* from, Element* to) {
  plat::Point p = MapPointBetween(plat::Point{r.left, r.top}, from, to);
  return plat::Rect{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
}

plat::Rect Window::MapRectToHost(const plat::Rect& r, plat::HWND* host, bool visibleOnly) {
  plat::Rect out = r;
  bool belowFixed = false;
  // Cleared first, so that a hidden level or a tree without a native window leaves the caller with
  // a null host.
  if (host)
    *host = nullptr;
  for (Element* e = this; e; e = e->GetParent()) {
    Window* w = AsWindow(e);
    if (!w)
      continue;
    // One hidden level anywhere up to the host empties the result.
    if (visibleOnly && !(w->m_state & WindowStateVisible))
      return plat::Rect{};
    if (!belowFixed)
      out = out.Offset(w->m_contentOffset);
    // The host's content offset is already in, its bounds are not: the result is in the client
    // coordinates of the nearest native window.
    if (w->m_hwnd) {
      if (host)
        *host = w->m_hwnd;
      return out;
    }
    plat::Point s = ScrollOffsetOf(w);
    out = out.Offset(w->m_bounds.left + s.x, w->m_bounds.top + s.y);
    belowFixed = (w->GetStyle() & WindowStyleFixed) != 0;
  }
  return out;
}

// --- geometry -----------------------------------------------------------------------------

bool Window::SetRect(const plat::Rect& r) {
  if (m_hwnd) {
    // Stored before the comparison below, so the bounds are up to date even when the function
    // returns false.
    m_bounds = r;
    plat::Rect wr = r;
    Window* parent = GetParentWindowDirect();
    // Bounds are relative to the parent element, but a native child is placed in the client area
    // of the nearest native ancestor.
    if (parent && !IsTopLevelStyle())
      wr = parent->MapRectToHost(r, nullptr, false);
    plat::RECT cur;
    plat::GetWindowRect(m_hwnd, &cur);
    plat::HWND np = plat::GetParent(m_hwnd);
    // GetWindowRect answers in screen coordinates; a child's rectangle is brought into its native
    // parent's client area to be comparable with wr.
    if (np && !IsTopLevelStyle()) {
      plat::POINT a{cur.left, cur.top};
      plat::ScreenToClient(np, &a);
      cur = plat::RECT{a.x, a.y, a.x + cur.Width(), a.y + cur.Height()};
    }
    // Compares with the real placement, not the old bounds. MoveNativeChildren depends on this: it
    // passes unchanged bounds after the parent's content has moved.
    if (cur.left == wr.left && cur.top == wr.top && cur.Width() == wr.Width() && cur.Height() == wr.Height())
      return false;
    // Skipped while this window's layout runs; AfterLayout updates the region as well.
    if (!(m_flags & ElementLayoutRunning))
      UpdateVisibleRegion();
    uint32_t flags = plat::SWP_NOZORDER | plat::SWP_NOACTIVATE;
    if (cur.Width() == wr.Width() && cur.Height() == wr.Height())
      flags |= plat::SWP_NOSIZE;
    // The bit is up only during SetWindowPos, so code called from within it can tell that the move
    // comes from here.
    m_state |= WindowStatePositioning;
    plat::SetWindowPos(m_hwnd, nullptr, wr.left, wr.top, wr.Width(), wr.Height(), flags);
    m_state &= ~WindowStatePositioning;
    return true;
  }
  if (r == m_bounds)
    return false;
  // Invalidated before and after the change: the first call marks the old place, the second the
  // new one.
  Invalidate();
  m_bounds = r;
  Invalidate();
  // A windowless element has no native window to report the change, so OnSize is called directly,
  // even for a pure move.
  OnSize(false);
  return true;
}

bool Window::AfterLayout() {
  if (GetParent())
    UpdateVisibleRegion();
  return false;
}

void Window::InvalidateRect(const plat::Rect& r) {
  if (r.IsEmpty())
    return;
  if (m_hwnd) {
    plat::RECT rr{r.left, r.top, r.right, r.bottom};
    plat::InvalidateRect(m_hwnd, &rr, true);
    return;
  }
  plat::HWND host = nullptr;
  // A hidden level yields an empty rectangle and no host, and then nothing is invalidated.
  plat::Rect h = MapRectToHost(r, &host, true);
  if (host && !h.IsEmpty()) {
    plat::RECT rr{h.left, h.top, h.right, h.bottom};
    plat::InvalidateRect(host, &rr, true);
  }
}

void Window::Invalidate() {
  if (m_hwnd) {
    plat::InvalidateRect(m_hwnd, nullptr, true);
    return;
  }
  if (!(m_flags & ElementCreated))
    return;
  plat::Rect client;
  GetClientRect(client);
  // Mapping to the host adds the content offset, so it is taken off first. With an offset of -30
  // the client top 0 becomes 30 and maps back to 0.
  InvalidateRect(client.Offset(-m_contentOffset.x, -m_contentOffset.y));
}

void Window::UpdateNow() {
  plat::HWND host = FindHostWindow(this, false);
  if (host)
    plat::UpdateWindow(host);
}

void Window::ScrollRect(const plat::Rect& r, int32_t dx, int32_t dy) {
  // A shift larger than the rectangle leaves no pixels to reuse, so everything is repainted:
  // height 100 with dy -120 ends here, dy -100 does not.
  if (dy > r.Height() || dx > r.Width() || -dy > r.Height() || -dx > r.Width()) {
    Invalidate();
    return;
  }
  plat::HWND host = nullptr;
  plat::Rect h = MapRectToHost(r, &host, true);
  if (!host || h.IsEmpty())
    return;
  plat::RECT rr{h.left, h.top, h.right, h.bottom};
  // The same rectangle serves as scroll area and clip, which keeps pixels outside it untouched;
  // the uncovered strip is invalidated.
  plat::ScrollWindowEx(host, dx, dy, &rr, &rr, nullptr, plat::SW_INVALIDATE);
}

namespace {

void MoveNativeChildren(Window* w) {
  for (int32_t i = 0; i < w->GetChildCount(); ++i) {
    Window* c = AsWindow(w->GetChild(i));
    if (!c)
      continue;
    if (c->GetNativeWindow()) {
      plat::Rect b;
      c->GetRect(b);
      // Force the move: the bounds are unchanged, the placement is not.
      c->SetRect(b);
    }
    // Also descends below native children. Their children are placed relative to them, so SetRect
    // normally finds nothing to move there.
    MoveNativeChildren(c);
  }
}

}  // namespace

void Window::ScrollContent(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0)
    return;
  // The offset must change first: the placement of native children and the mappings below read the
  // new value.
  m_contentOffset.x += dx;
  m_contentOffset.y += dy;
  plat::Rect visible;
  Window* parent = GetParentWindowDirect();
  if (parent && !m_hwnd) {
    // Limits the scrolled pixels to what the parent and the levels above it leave uncovered,
    // reduced to one bounding rectangle and moved so that this element's corner is 0,0.
    visible = parent->GetVisibleRegion(m_bounds, false).Bounds().Offset(-m_bounds.left, -m_bounds.top);
  } else {
    GetClientRect(visible);
  }
  // From client to content coordinates, because ScrollRect adds the content offset again when it
  // maps to the host.
  visible = visible.Offset(-m_contentOffset.x, -m_contentOffset.y);
  MoveNativeChildren(this);
  ScrollRect(visible, dx, dy);
  // Fixed children do not move with the content, but their pixels were
  // moved with it: both places are painted again.
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Window* c = AsWindow(GetChild(i));
    if (!c || c->m_hwnd || !(c->GetStyle() & WindowStyleFixed) || !(c->m_state & WindowStateVisible))
      continue;
    plat::Rect own = c->m_bounds.Offset(-m_contentOffset.x, -m_contentOffset.y);
    InvalidateRect(own);
    InvalidateRect(own.Offset(dx, dy));
  }
}

// --- visible regions ----------------------------------------------------------------------

// Climbs from the element to its host, cutting out the windowless siblings
// that are painted over each level. The siblings are placed where painting
// places them: at their bounds plus the parent's content offset unless they
// are fixed (the region is in the parent's content coordinates there, so a
// fixed sibling moves back by that offset).
plat::Region Window::GetVisibleRegion(const plat::Rect& r, bool hostCoordinates) {
  plat::Region region(r);
  // Adds up every shift, so the finished region can be moved back to the coordinates r came in.
  plat::Point total{0, 0};
  auto move = [&](int32_t dx, int32_t dy) {
    region.Offset(dx, dy);
    total.x += dx;
    total.y += dy;
  };
  bool belowFixed = false;
  for (Window* level = this; level;) {
    if (!belowFixed)
      move(level->m_contentOffset.x, level->m_contentOffset.y);
    plat::Rect client;
    level->GetClientRect(client);
    // Each level clips to its own client area, after its content offset has been applied.
    region.Intersect(client);
    if (region.IsEmpty())
      return region;
    Window* parent = level->GetParentWindowDirect();
    if (level->m_hwnd || !parent)
      break;
    plat::Point s = ScrollOffsetOf(level);
    move(level->m_bounds.left + s.x, level->m_bounds.top + s.y);
    // Later siblings are painted after this one and so cover it. Hidden, native and transparent
    // siblings take nothing away.
    for (Element* sib = level->GetNextSibling(); sib; sib = sib->GetNextSibling()) {
      Window* sw = AsWindow(sib);
      if (!sw || !(sw->m_state & WindowStateVisible) || sw->m_hwnd || (sw->GetStyle() & WindowStyleTransparent))
        continue;
      plat::Rect sr = sw->m_bounds;
      // With a parent content offset of -30, a fixed sibling at top 5 lies at 35 in the parent's
      // content coordinates.
      if (sw->GetStyle() & WindowStyleFixed)
        sr = sr.Offset(-parent->m_contentOffset.x, -parent->m_contentOffset.y);
      region.Subtract(sr);
      if (region.IsEmpty())
        return region;
    }
    belowFixed = (level->GetStyle() & WindowStyleFixed) != 0;
    // The climb ends at a native parent: only its content offset is added, to reach host
    // coordinates, and its client area is not used as a clip.
    if (parent->m_hwnd) {
      if (!belowFixed)
        move(parent->m_contentOffset.x, parent->m_contentOffset.y);
      break;
    }
    level = parent;
  }
  // The early returns above skip this step, since an empty region has no position to restore.
  if (!hostCoordinates)
    region.Offset(-total.x, -total.y);
  return region;
}

void Window::UpdateVisibleRegion() {
  if (!m_hwnd)
    return;
  Window* parent = GetParentWindowDirect();
  if (!parent || IsTopLevelStyle())
    return;
  plat::Region region = parent->GetVisibleRegion(m_bounds, false);
  // A window region is measured from the window's own corner, so the parent's coordinates are
  // shifted to make that corner 0,0.
  region.Offset(-m_bounds.left, -m_bounds.top);
  if (m_shape && m_shape->HasHandle())
    region.Intersect(m_shape->Get());
  plat::RECT wr;
  plat::GetWindowRect(m_hwnd, &wr);
  // Two special cases: an empty region is set as it is, so nothing of the window shows, while one
  // covering the whole window, such as 0,0 to 200,100 for a 200 by 100 window, is replaced by
  // null, which removes the clipping.
  if (region.IsEmpty() || region == plat::Region(plat::Rect{0, 0, wr.Width(), wr.Height()})) {
    if (region.IsEmpty())
      plat::SetWindowRgn(m_hwnd, &region, true);
    else
      plat::SetWindowRgn(m_hwnd, nullptr, true);
    return;
  }
  plat::SetWindowRgn(m_hwnd, &region, true);
}

// --- painting -----------------------------------------------------------------------------

bool Window::HandlePaint() {
  if (m_savedProc || (GetStyle() & WindowStyleTransparent))
    return false;
  Ref<Element> form = GetForm(false);
  // Pending layout runs before painting, so elements are drawn at their new places. The running
  // flag prevents entering a layout again from inside itself.
  if (form && (form->GetElementFlags() & ElementNeedsLayout) && !(form->GetElementFlags() & ElementLayoutRunning))
    form->RunLayout(0);
  if (!m_hwnd)
    return false;
  plat::PAINTSTRUCT ps;
  // A failed BeginPaint still counts as handled.
  if (!plat::BeginPaint(m_hwnd, &ps))
    return true;
  plat::Region region(plat::Rect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom});
  PaintHost(ps.dc.get(), region);
  plat::EndPaint(m_hwnd, ps);
  return true;
}

bool Window::PaintHost(plat::DC* dc, const plat::Region& region) {
  // Refuses before drawing anything. CreatePicture comes through here too, with a memory context
  // instead of a window's.
  if (m_savedProc || (GetStyle() & WindowStyleTransparent) || (m_windowFlags & WindowFlagSelfPainted))
    return false;
  DC wrapper(dc, GetHAL().Get());
  // The context may place the client area anywhere on its device (a
  // window's buffer holds the frame too): device coordinates start there.
  plat::Point base = dc->ViewportOrg();
  // The region stays in client coordinates and its copy moves to device coordinates. With a
  // viewport origin of 8,30 a region from 0,0 to 100,50 gives a clip from 8,30 to 108,80.
  plat::Region clip = region;
  clip.Offset(base.x, base.y);
  PaintWindowless(&wrapper, region, base, clip);
  return true;
}

// The region is in this element's client coordinates; origin, its client corner, and clip are in
// device coordinates. Each recursion must keep the two systems apart.
void Window::PaintWindowless(DC* dc, const plat::Region& region, plat::Point origin, const plat::Region& clip) {
  plat::DC* pdc = dc->GetPlatformDC();
  plat::Point drawOrigin{origin.x + m_contentOffset.x, origin.y + m_contentOffset.y};
  int saved = pdc->Save();
  pdc->SelectClipRegion(&clip);
  pdc->SetViewportOrg(drawOrigin);
  // Drawing happens in content coordinates, since the viewport origin includes the content offset;
  // the dirty rectangle is shifted to match.
  plat::Rect paintRect = region.Bounds().Offset(-m_contentOffset.x, -m_contentOffset.y);
  if (!(m_windowFlags & WindowFlagNoBackground)) {
    plat::Rect bg = paintRect;
    // A gradient is laid over the whole client area, not just the dirty part, or a partial repaint
    // would start its colours afresh. The clip still limits the pixels.
    if (GetBkColorMode() == BkModeGradient) {
      GetClientRect(bg);
      bg = bg.Offset(-m_contentOffset.x, -m_contentOffset.y);
    }
    PaintBackground(dc, bg);
  }
  Paint(dc, paintRect);
  // Restored before the children are painted, because each sets its own clip and origin. A saved
  // level of 2 or more is named directly; otherwise -1 asks for the latest saved state.
  pdc->Restore(saved - 1 >= 1 ? saved : -1);

  // Fixed children are held back and painted last, over the scrolling ones.
  std::vector<Window*> fixed;
  // The flag says whether the content offset applies. A child at left 10 under an offset of -30 is
  // placed at -20, and with an origin x of 100 it starts at device x 80.
  auto paintChild = [&](Window* c, bool pass1) {
    plat::Rect placed = c->m_bounds;
    if (pass1)
      placed = placed.Offset(m_contentOffset);
    plat::Region childRegion = region;
    childRegion.Intersect(placed);
    childRegion.Offset(-placed.left, -placed.top);
    plat::Region childClip(placed.Offset(origin));
    childClip.Intersect(clip);
    // Nothing is drawn unless both the dirty part and the device clip reach the child; its
    // descendants are dropped with it.
    if (childRegion.IsEmpty() || childClip.IsEmpty())
      return;
    c->PaintWindowless(dc, childRegion, plat::Point{origin.x + placed.left, origin.y + placed.top}, childClip);
  };
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Window* c = AsWindow(GetChild(i));
    if (!c || c->m_hwnd || !(c->m_state & WindowStateVisible))
      continue;
    if (c->GetStyle() & WindowStyleFixed) {
      fixed.push_back(c);
      continue;
    }
    paintChild(c, true);
  }
  for (Window* c : fixed)
    paintChild(c, false);
}

void Window::PaintBackground(DC* dc, const plat::Rect& r) {
  if (GetBkColorMode() == BkModeGradient) {
    // Gradient mode without a gradient paints nothing and does not fall back to the plain colour.
    if (m_gradient)
      PaintGradient(*dc, r, *m_gradient, GetDefaultBkColor());
    return;
  }
  ColorRef c = GetBkColor();
  // NoColor leaves whatever was painted underneath.
  if (c == NoColor)
    return;
  Ref<HAL> hal = dc->GetHAL();
  if (hal)
    c = hal->MapColor(c);
  dc->GetPlatformDC()->FillRect(r, plat::Color(c));
}

// --- hit testing --------------------------------------------------------------------------

// The point is in the element's own coordinates (its client area's): it must
// lie within the element (edges included); then the children are tried from
// the topmost down, each with the point in its own coordinates.
Window* Window::HitTestChildren(Window* element, plat::Point p, plat::Point& out) {
  plat::Rect client;
  element->GetClientRect(client);
  if (p.x < client.left || p.y < client.top || p.x > client.right || p.y > client.bottom)
    return nullptr;
  plat::Point content{p.x - element->m_contentOffset.x, p.y - element->m_contentOffset.y};
  for (int32_t i = element->GetChildCount() - 1; i >= 0; --i) {
    Window* c = AsWindow(element->GetChild(i));
    // A child skipped here takes its whole subtree along, so a point over a PartOfParent child can
    // still end at the parent.
    if (!c || (c->m_windowFlags & WindowFlagPartOfParent) || !(c->m_state & WindowStateVisible) || c->m_hwnd)
      continue;
    // Fixed children are placed in client coordinates, the others in content coordinates.
    plat::Point base = (c->GetStyle() & WindowStyleFixed) ? p : content;
    plat::Point s = ScrollOffsetOf(c);
    if (Window* found = HitTestChildren(c, plat::Point{base.x - c->m_bounds.left - s.x, base.y - c->m_bounds.top - s.y}, out))
      return found;
  }
  // Written only on a hit, in the content coordinates of the element returned.
  out = content;
  return element;
}

plat::Point Window::ScreenToContent(plat::Point screen) {
  plat::HWND host = nullptr;
  // An empty rectangle at 0,0 maps to the place of this element's content origin in the host;
  // subtracting it turns a host point into a content point.
  plat::Rect origin = MapRectToHost(plat::Rect{0, 0, 0, 0}, &host, false);
  plat::POINT p{screen.x, screen.y};
  if (host)
    plat::ScreenToClient(host, &p);
  return plat::Point{p.x - origin.left, p.y - origin.top};
}

Window* Window::HitTest(Window* receiver, plat::Point p, plat::Point& out) {
  Window* target = nullptr;
  bool redirect = false;
  if (Window* top = GetCaptureTop(&redirect)) {
    // The window under the message's point, not under the pointer now: the
    // pointer may have gone on while the message waited.
    plat::POINT sp{p.x, p.y};
    if (receiver->m_hwnd)
      plat::ClientToScreen(receiver->m_hwnd, &sp);
    Window* under = FromHandle(plat::WindowFromPoint(sp));
    // A window carrying this flag keeps receiving the mouse although another one holds the
    // capture.
    if (under && (under->m_windowFlags & WindowFlagMouseDuringCapture)) {
      plat::POINT cursor = sp;
      plat::ScreenToClient(under->m_hwnd, &cursor);
      target = under;
      out = plat::Point{cursor.x - under->m_contentOffset.x, cursor.y - under->m_contentOffset.y};
    } else {
      out = top->ScreenToContent(plat::Point{sp.x, sp.y});
      if (redirect) {
        plat::Point deep;
        // The search expects client coordinates, so the content offset that ScreenToContent took
        // off is added back.
        Window* found = HitTestChildren(top, plat::Point{out.x + top->m_contentOffset.x, out.y + top->m_contentOffset.y}, deep);
        if (found) {
          out = deep;
          return found;
        }
      }
      // Reached without redirection, or when the point hits nothing inside the capturing window;
      // out then still holds its content coordinates.
      return top;
    }
  } else {
    target = HitTestChildren(receiver, p, out);
  }
  // Climbs to the first window that is not PartOfParent, converting the point at each step.
  // Without a window above, the flagged one is kept.
  while (target && (target->m_windowFlags & WindowFlagPartOfParent)) {
    Window* up = nullptr;
    for (Element* e = target->GetParent(); e && !up; e = e->GetParent())
      up = AsWindow(e);
    if (!up)
      break;
    plat::Point s = ScrollOffsetOf(target);
    out.x += target->m_contentOffset.x + target->m_bounds.left + s.x;
    out.y += target->m_contentOffset.y + target->m_bounds.top + s.y;
    // The sum above gives the parent's content coordinates for an ordinary child but its client
    // coordinates for a fixed one. With out.x 5, bounds left 20 and a parent offset of -30, the
    // result is 25, or 55 if fixed.
    if (target->GetStyle() & WindowStyleFixed) {
      out.x -= up->m_contentOffset.x;
      out.y -= up->m_contentOffset.y;
    }
    target = up;
  }
  return target;
}

// --- picture of an element ----------------------------------------------------------------

Ref<Object> Window::CreatePicture() {
  plat::Rect client;
  GetClientRect(client);
  Ref<DC> memory(DT_NEW DC());
  memory->SetHAL(GetHAL().Get());
  // Each side is at least 1, so an element without area still asks for a valid bitmap.
  if (!memory->CreateMemory(std::max(client.Width(), 1), std::max(client.Height(), 1), true, false))
    return nullptr;
  // Takes the full client area, whatever covers the element on screen. Native children are missing
  // from the picture, as PaintWindowless skips them.
  plat::Region region(client);
  PaintHost(memory->GetPlatformDC(), region);
  Ref<Image> image(DT_NEW Image());
  image->SetBitmap(memory->GetBitmap());
  return Ref<Object>(image.Get());
}
