// The scroll bar: geometry from the client rectangle and the range, painting,
// and the press loops for the arrows, the thumb and the page areas.
//
// The thumb rule, in one line: each step of a small range takes four pixels of
// track, the thumb is never shorter than the minimum nor longer than four
// fifths of the track. A range with at least a step per pixel gets the
// minimum thumb, the rest of the track mapped onto the range (the thumb of a
// 100,000-row grid does not cover most of its track).
#include "ui/DT_UI_Scrollbar.h"

#include <cstdlib>

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

namespace {

// The window's own HAL decides the colour, with the UI HAL as the fallback; with neither, the
// result is 0, so painting needs no null check.
ColorRef Scheme(Window* w, int32_t index) {
  Ref<HAL> hal = w->GetHAL();
  if (!hal)
    hal = GetUIHAL();
  return hal ? hal->GetSchemeColor(index) : ColorRef(0);
}

// Works on each 8-bit channel separately, so a borrow in one cannot spill into the next: from 200
// towards 100 at 30 percent gives 200 - 30 = 170.
ColorRef TowardsPercent(ColorRef from, ColorRef to, int32_t percent) {
  auto ch = [&](int shift) {
    int32_t a = int32_t((from >> shift) & 0xFF), b = int32_t((to >> shift) & 0xFF);
    return uint32_t(a + MulDiv(b - a, percent, 100)) & 0xFF;
  };
  return ch(0) | (ch(8) << 8) | (ch(16) << 16);
}

// Right and bottom edges count as inside, so neighbouring parts share their border line and the
// order of the tests in LButtonDown decides who gets it. An empty rectangle is never hit, which
// keeps an absent thumb out of play.
bool InRect(const plat::Rect& r, int32_t x, int32_t y) {
  return !r.IsEmpty() && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

void Scrollbar::Create(Window* parent, bool horizontal) {
  // The orientation bit has to be set before the window exists, because geometry, painting and
  // event names all read it.
  m_barFlags = horizontal ? (m_barFlags | ScrollbarHorizontal) : (m_barFlags & ~ScrollbarHorizontal);
  SetWindowFlags(0x2012, 0);
  (void)parent;
  CreateWindow(nullptr, parent, 0, 0, parent ? parent->GetHAL().Get() : nullptr);
}

// Pulls the position into the new range without firing a position event; an owner that changes the
// range has to read the position back itself.
void Scrollbar::SetRange(int32_t min, int32_t max) {
  if (min == m_min && max == m_max)
    return;
  m_min = min;
  m_max = max;
  if (m_position < m_min)
    m_position = m_min;
  else if (m_position > m_max)
    m_position = m_max;
  Invalidate();
}

// Clamps first and compares afterwards, so a step beyond either end neither repaints nor fires an
// event.
void Scrollbar::SetPositionEx(int32_t p, bool byUser) {
  int32_t t = p < m_min ? m_min : std::min(p, m_max);
  // The comparison uses the rounded position. An owner that hands the reported position back
  // during a thumb drag therefore returns here, which keeps the fraction the drag has built up and
  // fires no second event.
  if (t == GetPosition())
    return;
  m_position = t;
  Invalidate();
  FirePosition(byUser);
}

void Scrollbar::FirePosition(bool byUser) {
  Var args;
  args[u"ByUser"].SetBool(byUser);
  FireEvent(String(IsHorizontal() ? u"HPositionChange" : u"VPositionChange"), args, false, false);
}

ScrollbarGeometry Scrollbar::ComputeGeometry() {
  ScrollbarGeometry g;
  plat::Rect c;
  GetClientRect(c);
  bool horizontal = IsHorizontal();
  int32_t a = horizontal ? c.Height() : c.Width();
  // The arrows are squares as long as the bar is thick, and the track is what they leave: a
  // vertical bar of 16 by 200 has a = 16 and t = 168. This is negative when the client area is too
  // short for both arrows.
  int32_t t = (horizontal ? c.Width() : c.Height()) - 2 * a;
  int32_t m = std::max(30, horizontal ? GetHThumbWidth() : GetVThumbHeight());
  if (horizontal) {
    g.first = plat::Rect{c.left, c.top, c.left + a, c.bottom};
    g.second = plat::Rect{c.right - a, c.top, c.right, c.bottom};
  } else {
    g.first = plat::Rect{c.left, c.top, c.right, c.top + a};
    g.second = plat::Rect{c.left, c.bottom - a, c.right, c.bottom};
  }
  int32_t start = horizontal ? g.first.right : g.first.bottom;
  int32_t range = m_max - m_min;
  auto span = [&](int32_t from, int32_t to) {
    return horizontal ? plat::Rect{from, c.top, to, c.bottom} : plat::Rect{c.left, from, c.right, to};
  };
  // With nothing to scroll, or a track shorter than the minimum thumb, the thumb stays empty and
  // the page areas split the track in half. Negative lengths count as 0, and unitsPerPixel stays
  // 0.
  if (m_min >= m_max || t < m) {
    int32_t half = std::max(t, 0) / 2;
    g.before = span(start, start + half);
    g.after = span(start + half, start + std::max(t, 0));
    return g;
  }
  // For t = 168, a range of 0 to 20 and a minimum of 30, d = 168 - 80 = 88, which leaves 80 pixels
  // of travel, four for each step. The cap of four fifths is applied last and beats the minimum: a
  // track of 30 gets a thumb of 24.
  int32_t d = t > range ? int32_t(t - 4.0 * range + 0.5) : 0;
  int32_t size = std::min(MulDiv(t, 4, 5), std::max(m, d));
  // Uses the unrounded position, so the thumb can rest between two steps. In the example above,
  // position 5 gives 80 / 20 * 5 = 20 pixels.
  int32_t offset = int32_t(double(t - size) / range * (m_position - m_min) + 0.5);
  g.thumb = span(start + offset, start + offset + size);
  g.before = span(start, start + offset);
  g.after = span(start + offset + size, start + t);
  // The inverse of the offset's scale, used by DragThumb to turn pixels into position: 20 / 80 =
  // 0.25 in the example.
  g.unitsPerPixel = t > size ? double(range) / double(t - size) : 0;
  return g;
}

void Scrollbar::Paint(DC* dc, const plat::Rect& update) {
  plat::DC* pdc = dc->GetPlatformDC();
  ScrollbarGeometry g = ComputeGeometry();
  bool horizontal = IsHorizontal();
  bool enabled = IsEnabled();
  int saved = pdc->Save();
  pdc->IntersectClipRect(update);
  auto drawArrow = [&](const plat::Rect& r, uint32_t pressedBit, int32_t direction) {
    if (r.IsEmpty() || r.Intersect(update).IsEmpty())
      return;
    plat::Rect content;
    DrawButtonFace(*dc, r, (enabled ? 1u : 0u) | ((m_barFlags & pressedBit) ? 4u : 0u), NoColor, &content);
    DrawButtonArrow(*dc, content, enabled, direction);
  };
  drawArrow(g.first, ScrollbarFirstPressed, horizontal ? 2 : 0);
  drawArrow(g.second, ScrollbarSecondPressed, horizontal ? 3 : 1);
  // Each finished part is taken out of the clip region, so the page areas and the frame painted
  // later cannot draw over it.
  pdc->ExcludeClipRect(g.first);
  pdc->ExcludeClipRect(g.second);
  if (!g.thumb.IsEmpty()) {
    plat::Rect content;
    DrawButtonFace(*dc, g.thumb, 1u | ((m_barFlags & ScrollbarThumbDrag) ? 4u : 0u), NoColor, &content);
    DrawGripLines(*dc, content, horizontal, 4);
    pdc->ExcludeClipRect(g.thumb);
  }
  ColorRef b = Scheme(this, ColorIdPushbuttonBackground);
  ColorRef border = Scheme(this, ColorIdPushbuttonBorder);
  ColorRef e = TowardsPercent(b, border, 30);
  auto drawArea = [&](const plat::Rect& r, bool pressed) {
    if (r.IsEmpty())
      return;
    if (pressed) {
      ColorRef p = TowardsPercent(b, 0, 60);
      pdc->FillRect(r, plat::Color(p));
      return;
    }
    int32_t extent = horizontal ? r.Height() : r.Width();
    // Shades the area in one-pixel lines that run along the bar; the percentage is 0 at the far
    // edge and grows with k, for example 50 at k = 8 of 16.
    for (int32_t k = extent - 1; k >= 0; --k) {
      ColorRef c = BlendColors(b, e, uint32_t(MulDiv(100, k, extent)));
      // k counts from the far edge: the line at distance k from it.
      if (horizontal)
        pdc->FillRect(plat::Rect{r.left, r.bottom - 1 - k, r.right, r.bottom - k}, plat::Color(c));
      else
        pdc->FillRect(plat::Rect{r.right - 1 - k, r.top, r.right - k, r.bottom}, plat::Color(c));
    }
  };
  drawArea(g.after, (m_barFlags & ScrollbarAfterPressed) != 0);
  drawArea(g.before, (m_barFlags & ScrollbarBeforePressed) != 0);
  plat::Rect client;
  GetClientRect(client);
  // The clip still excludes the arrows and the thumb, so the frame shows only beside the page
  // areas; it must come before Restore.
  dc->FrameRectColor(client, e);
  pdc->Restore(saved);
  // Mouse presses are tested against this stored copy, so they match what was last painted and not
  // a layout still to be drawn.
  m_geometry = g;
}

// Both the old and the new places of the second arrow and the thumb need repainting. The new
// geometry is not stored here; the next Paint does that.
void Scrollbar::OnSize(bool) {
  InvalidateRect(m_geometry.second);
  InvalidateRect(m_geometry.thumb);
  ScrollbarGeometry g = ComputeGeometry();
  InvalidateRect(g.second);
  InvalidateRect(g.thumb);
}

// Each press runs its own wait loop, so this returns only after the button is released or the
// press is cancelled.
bool Scrollbar::LButtonDown(const MouseInput& mouse) {
  const int32_t x = mouse.x, y = mouse.y;
  const ScrollbarGeometry& g = m_geometry;
  if (InRect(g.second, x, y))
    PressArrow(+1, ScrollbarSecondPressed, g.second);
  else if (InRect(g.first, x, y))
    PressArrow(-1, ScrollbarFirstPressed, g.first);
  else if (InRect(g.thumb, x, y))
    DragThumb(x, y);
  else if (InRect(g.after, x, y))
    PressPage(ScrollbarAfterPressed);
  else if (InRect(g.before, x, y))
    PressPage(ScrollbarBeforePressed);
  return true;
}

namespace {

bool EndsPress(int r) { return r == WaitEnd || r == WaitCaptureCancelled || r == WaitLButtonUp; }

}  // namespace

void Scrollbar::PressArrow(int32_t step, uint32_t bit, const plat::Rect& arrow) {
  // The press waits for the release and fires scroll events; their handlers may remove the bar.
  KeepAlive<Scrollbar> keep(this);
  PushCapture(false, true, false);
  m_barFlags |= bit;
  // The first step comes before the timer starts, so even a short click moves the bar by one. At
  // the end of the range it changes nothing, which is why the arrow is invalidated separately.
  SetPositionEx(GetPosition() + step, true);
  InvalidateRect(arrow);
  int32_t timer = AddTimer(500, 70, nullptr, 0);
  Ref<PlatformApp> app = GetPlatformApp();
  while (app) {
    int r = app->Wait(plat::Infinite, timer, nullptr);
    if (EndsPress(r))
      break;
    if (r == WaitTimerFired)
      SetPositionEx(GetPosition() + step, true);
  }
  RemoveTimer(timer);
  m_barFlags &= ~bit;
  InvalidateRect(arrow);
  PopCapture();
}

void Scrollbar::DragThumb(int32_t x, int32_t y) {
  // The drag waits for the release and fires scroll events; their handlers may remove the bar.
  KeepAlive<Scrollbar> keep(this);
  bool horizontal = IsHorizontal();
  // A copy, because m_geometry is replaced during the drag while the pointer limits stay those of
  // the press.
  const ScrollbarGeometry g0 = m_geometry;
  int32_t along = horizontal ? x : y;
  int32_t thumbStart = horizontal ? g0.thumb.left : g0.thumb.top;
  int32_t size = horizontal ? g0.thumb.Width() : g0.thumb.Height();
  // Keeps the grabbed point of the thumb under the pointer. With the track at 16 to 184, a thumb
  // of 88 at 36 and a press at 50, the offset is 14 and the pointer is limited to 30 to 110,
  // exactly the 80 pixels of travel.
  int32_t gOff = along - thumbStart;
  int32_t lo = (horizontal ? g0.first.right : g0.first.bottom) + gOff;
  int32_t hi = (horizontal ? g0.second.left : g0.second.top) - size + gOff;
  PushCapture(false, true, false);
  m_barFlags |= ScrollbarThumbDrag;
  InvalidateRect(g0.thumb);
  int32_t remembered = GetPosition();
  // std::clamp requires its low bound not to exceed the high one, hence the max.
  int32_t last = std::clamp(along, lo, std::max(lo, hi));
  Status::SetWaiting(true);
  Ref<PlatformApp> app = GetPlatformApp();
  while (app) {
    int r = app->Wait(plat::Infinite, -1, nullptr);
    if (EndsPress(r))
      break;
    if (r != WaitMouseMove)
      continue;
    plat::Point p = GetMousePosition(true);
    int32_t c = std::clamp(horizontal ? p.x : p.y, lo, std::max(lo, hi));
    // Adds to the fractional position directly instead of calling SetPositionEx, which would store
    // whole numbers: at 0.25 units per pixel, single-pixel moves would otherwise be lost.
    m_position += (c - last) * m_geometry.unitsPerPixel;
    m_position = std::clamp(m_position, double(m_min), double(m_max));
    last = c;
    plat::Rect oldThumb = m_geometry.thumb;
    m_geometry = ComputeGeometry();
    InvalidateRect(plat::Rect{std::min(oldThumb.left, m_geometry.thumb.left), std::min(oldThumb.top, m_geometry.thumb.top),
                              std::max(oldThumb.right, m_geometry.thumb.right),
                              std::max(oldThumb.bottom, m_geometry.thumb.bottom)});
    // Several moves may fall within one step; the owner hears only of a changed rounded position.
    if (GetPosition() != remembered) {
      remembered = GetPosition();
      FirePosition(true);
    }
  }
  Status::SetWaiting(false);
  m_barFlags &= ~ScrollbarThumbDrag;
  Invalidate();
  PopCapture();
}

// Fires one page request per press, without repeating while the button is held, and leaves the
// position alone: the owner scrolls and sets it. The whole bar is invalidated because that may
// move the thumb and both areas.
void Scrollbar::PressPage(uint32_t bit) {
  // The press waits for the release and fires page events; their handlers may remove the bar.
  KeepAlive<Scrollbar> keep(this);
  PushCapture(false, true, false);
  m_barFlags |= bit;
  Invalidate();
  bool after = bit == ScrollbarAfterPressed;
  FireEvent(String(IsHorizontal() ? (after ? u"PageRight" : u"PageLeft") : (after ? u"PageDown" : u"PageUp")), Var(),
            false, false);
  Ref<PlatformApp> app = GetPlatformApp();
  while (app) {
    int r = app->Wait(plat::Infinite, -1, nullptr);
    if (EndsPress(r))
      break;
  }
  m_barFlags &= ~bit;
  Invalidate();
  PopCapture();
}
