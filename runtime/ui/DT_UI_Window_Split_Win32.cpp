// Splitter bars between the children of a container. A container with the
// splitter flag leaves a gap after every child sized along its flow; a press
// on that gap drags the boundary between the children on its two sides.
//
// The drag keeps one layout context from its start to its end: every step
// reads the children's sizes from it, writes new sizes into their units and
// lays the form out into it again, so the next step reads what the last one
// made. Only split-sizable children change size. The side the bar moves into
// gives first, nearest child first, and the other side takes exactly what
// was given, so the children's total stays as it was.
#include "ui/DT_UI_Window_Split.h"

#include <algorithm>
#include <cmath>

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "platform/ui/Input.h"
#include "platform/gfx/DC.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_ParentWindow.h"
#include "ui/DT_UI_Utility.h"
#include "ui/DT_UI_Window.h"

namespace {

bool InLayout(Element* e) { return !(e->GetElementFlags() & ElementOutOfLayout); }

// Calls f(earlier, later) for each pair of consecutive children in layout.
template <typename F>
void ForEachPair(Element* c, F f) {
  Element* prev = nullptr;
  for (int32_t i = 0; i < c->GetChildCount(); ++i) {
    Element* e = c->GetChild(i);
    if (!InLayout(e))
      continue;
    if (prev && f(prev, e))
      return;
    prev = e;
  }
}

// Bars include their right and bottom edges; an update area does not.
plat::Rect Covering(const plat::Rect& bar) { return plat::Rect{bar.left, bar.top, bar.right + 1, bar.bottom + 1}; }

bool Contains(const plat::Rect& r, plat::Point p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The resize along one axis: W and its available space and percentage total
// for a row container, H and its pair otherwise.
struct SplitAxis {
  bool row;
  int32_t size() const { return row ? AdjustW : AdjustH; }
  int32_t avail() const { return row ? AdjustAvailW : AdjustAvailH; }
  int32_t perc() const { return row ? AdjustPercW : AdjustPercH; }
  Unit& unit(Element* e) const { return row ? e->Width() : e->Height(); }
};

enum class Mode { ConsumeForward, ConsumeBackward, Equal };

class Resizer {
public:
  Resizer(AdjustContext& context, SplitAxis axis) : m_ctx(context), m_axis(axis) {}

  std::vector<SplitSizeEntry> Collect(Element* k) {
    std::vector<SplitSizeEntry> out;
    for (int32_t i = 0; i < k->GetChildCount(); ++i) {
      Element* e = k->GetChild(i);
      if (!e->IsWindow() || !InLayout(e) || !(e->GetElementFlags() & ElementSplitSizable))
        continue;
      const bool percent = m_axis.unit(e).GetKind() == UnitPercent;
      out.push_back(SplitSizeEntry{e, m_ctx.Value(e, m_axis.size()), uint8_t(percent), 0});
    }
    return out;
  }

  // Spreads x over entries [from, to] walked in the mode's direction (Equal
  // walks forward). Answers the total applied in the consuming modes, x in
  // the equal mode. afterBar: the range lies after the bar.
  double Distribute(Element* k, std::vector<SplitSizeEntry>& entries, int32_t from, int32_t to, double x, Mode mode,
                    bool afterBar) {
    const double given = x;
    double total = 0;
    const int32_t step = mode == Mode::ConsumeBackward ? -1 : 1;
    for (int32_t i = from; x != 0 && i != to + step; i += step) {
      SplitSizeEntry& entry = entries[size_t(i)];
      const double n = std::max(0.0, entry.size + x);
      const double c = n - entry.size;
      if (std::fabs(c) < 1e-6)
        continue;
      entry.size = n;
      entry.changed = 1;
      if (mode != Mode::Equal) {
        x -= c;
        total += c;
      }
      Carry(k, entry.element, c, afterBar);
    }
    return mode == Mode::Equal ? given : total;
  }

  // The entries' new sizes become the children's units along the axis; with
  // more than one percentage entry the percentages are rewritten so that
  // they give the new sizes, one alone keeps its unit and takes what is left.
  void Apply(Element* k, std::vector<SplitSizeEntry>& entries, double extra) {
    if (k->IsWindow())
      static_cast<Window*>(k)->InvalidateSplitters();
    int32_t percents = 0;
    for (SplitSizeEntry& entry : entries) {
      if (entry.isPercent)
        ++percents;
      else if (entry.changed)
        m_axis.unit(entry.element).SetPixels(entry.size);
    }
    if (percents < 2)
      return;
    const double available = m_ctx.Value(k, m_axis.avail()) + extra;
    const double total = m_ctx.Value(k, m_axis.perc());
    // No room to share: the percentages stay as they are.
    if (available <= 0)
      return;
    for (SplitSizeEntry& entry : entries)
      if (entry.isPercent)
        m_axis.unit(entry.element).SetPercent(total * entry.size / available);
  }

private:
  // A nested parent window that is not independent passes the change on to
  // its own split-sizable children: in the same flow the child nearest the
  // bar first, in the other flow every child by the same amount.
  void Carry(Element* outer, Element* e, double c, bool afterBar) {
    if (!e->IsKindOf(u"ParentWindow") || (e->GetElementFlags() & ElementIndependent))
      return;
    Element* inner = e->GetChildContainer();
    if (!inner || inner == e)
      return;
    std::vector<SplitSizeEntry> nested = Collect(inner);
    if (nested.empty())
      return;
    const int32_t last = int32_t(nested.size()) - 1;
    double applied;
    if ((outer->GetElementFlags() & 0x3F) == (inner->GetElementFlags() & 0x3F)) {
      applied = afterBar ? Distribute(inner, nested, 0, last, c, Mode::ConsumeForward, afterBar)
                         : Distribute(inner, nested, last, 0, c, Mode::ConsumeBackward, afterBar);
    } else {
      applied = Distribute(inner, nested, 0, last, c, Mode::Equal, afterBar);
    }
    Apply(inner, nested, applied);
  }

  AdjustContext& m_ctx;
  SplitAxis m_axis;
};

}  // namespace

void Window::InvalidateSplitters() {
  if (!(m_flags & ElementSplittable))
    return;
  plat::Rect client;
  GetClientRect(client);
  ForEachPair(this, [&](Element* a, Element* b) {
    plat::Rect bar = GetSplitterRect(a, b, client);
    if (!bar.IsEmpty())
      InvalidateRect(Covering(bar));
    return false;
  });
}

bool Window::SplitHitTest(plat::Point p, const plat::Rect& bounds, SplitHit& hit) {
  if (!(m_flags & ElementSplittable))
    return false;
  bool found = false;
  ForEachPair(this, [&](Element* a, Element* b) {
    plat::Rect bar = GetSplitterRect(a, b, bounds);
    if (bar.IsEmpty() || !Contains(bar, p))
      return false;
    hit = SplitHit{bar, a, b};
    found = true;
    return true;
  });
  return found;
}

bool Window::SplitSetCursor(plat::Point p, const plat::Rect& bounds) {
  SplitHit hit;
  if (!SplitHitTest(p, bounds, hit))
    return false;
  SetCursorKind(FlowsInRow() ? plat::CursorSizeWE : plat::CursorSizeNS, true);
  return true;
}

bool Window::SplitDragBegin(SplitDragState& drag, const SplitHit& hit, const plat::Rect& limits) {
  drag.before = hit.before;
  drag.after = hit.after;
  drag.bar = hit.bar;
  drag.limits = limits;
  drag.half = plat::Point{hit.bar.Width() / 2, hit.bar.Height() / 2};
  drag.delta = 0;
  if (hit.before->IsWindow())
    static_cast<Window*>(hit.before)->m_state |= WindowStateSplitting;
  // The context holds the current sizes from here on.
  LayoutForm(&drag.context);
  return true;
}

void Window::SplitDragStep(SplitDragState& drag, plat::Point pointer) {
  Invalidate();
  const bool row = FlowsInRow();
  drag.delta = row ? double(pointer.x - drag.half.x - drag.bar.left) : double(pointer.y - drag.bar.top - drag.half.y);
  const int32_t moved = int32_t(drag.delta);
  plat::Rect bar = row ? drag.bar.Offset(moved, 0) : drag.bar.Offset(0, moved);
  // Back inside the limits along the flow; the other axis spans them.
  plat::Rect kept = KeepInside(bar, drag.limits);
  drag.bar = row ? plat::Rect{kept.left, bar.top, kept.right, bar.bottom}
                 : plat::Rect{bar.left, kept.top, bar.right, kept.bottom};
  SplitResize(drag);
  UpdateNow();
}

void Window::SplitResize(SplitDragState& drag) {
  const double delta = drag.delta;
  if (delta == 0)
    return;
  Resizer resizer(drag.context, SplitAxis{FlowsInRow()});
  std::vector<SplitSizeEntry> entries = resizer.Collect(this);
  int32_t ib = -1, ia = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].element == drag.before)
      ib = int32_t(i);
    if (entries[i].element == drag.after)
      ia = int32_t(i);
  }
  if (ib < 0 || ia < 0)
    return;
  const int32_t last = int32_t(entries.size()) - 1;
  const double amount = -std::fabs(delta);
  double taken;
  if (delta > 0)
    taken = resizer.Distribute(this, entries, ia, last, amount, Mode::ConsumeForward, true);
  else
    taken = resizer.Distribute(this, entries, ib, 0, amount, Mode::ConsumeBackward, false);
  if (taken != 0) {
    if (delta > 0)
      resizer.Distribute(this, entries, ib, 0, -taken, Mode::ConsumeBackward, false);
    else
      resizer.Distribute(this, entries, ia, last, -taken, Mode::ConsumeForward, true);
  }
  resizer.Apply(this, entries, 0);
  LayoutForm(&drag.context);
  InvalidateSplitters();
}

void Window::SplitDragEnd(SplitDragState& drag) {
  drag.context = AdjustContext();
  if (drag.before && drag.before->IsWindow())
    static_cast<Window*>(drag.before)->m_state &= ~WindowStateSplitting;
}

bool Window::SplitDrag(plat::Point p, const plat::Rect& bounds) {
  SplitHit hit;
  if (!SplitHitTest(p, bounds, hit) || !CanTrackSplitter())
    return false;
  // The drag's capture loop dispatches events; their scripts may remove the window.
  KeepAlive<Window> keep(this);
  // The children on both sides stay alive while the drag runs scripts.
  Ref<Element> before(hit.before), after(hit.after);
  plat::Rect limits;
  GetClientRect(limits);
  PushCapture(false, false, false);
  // The events stand for the element the scripts see: a parent window's
  // internal client window fires on its owner.
  Ref<Window> target(EventTarget());
  SplitDragState drag;
  SplitDragBegin(drag, hit, limits);
  target->FireEvent(String(u"SplitDragStart"), Var(), false, false);
  Ref<PlatformApp> app = GetPlatformApp();
  while (app) {
    int r = app->Wait(plat::Infinite, -1, nullptr);
    if (r == WaitEnd || r == WaitCaptureCancelled || r == WaitLButtonUp)
      break;
    if (r == WaitMouseMove)
      SplitDragStep(drag, GetMousePosition(true));
  }
  SplitDragEnd(drag);
  target->FireEvent(String(u"SplitDragStop"), Var(), false, false);
  PopCapture();
  return true;
}

void Window::PaintRaisedSplitters(DC* dc) {
  plat::DC* p = dc->GetPlatformDC();
  if (!p)
    return;
  Ref<HAL> hal = GetHAL();
  if (!hal)
    hal = GetUIHAL();
  const ColorRef base = hal ? hal->GetSchemeColor(ColorIdFormBackground) : GetColorSchemeColor(1, ColorIdFormBackground);
  auto shade = [&](int32_t percent, bool lighter) {
    ColorRef out = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t c = int32_t((base >> shift) & 0xFF);
      const int32_t v = lighter ? c + MulDiv(255 - c, percent, 100) : c + MulDiv(-c, percent, 100);
      out |= ColorRef(v & 0xFF) << shift;
    }
    return out;
  };
  const ColorRef dark10 = shade(10, false), dark30 = shade(30, false), light60 = shade(60, true);
  const bool row = FlowsInRow();
  plat::Rect client;
  GetClientRect(client);
  // The grip band: a tenth of the bars' length, at least 20 pixels (or the
  // whole length when shorter), centred on it.
  const int32_t n = row ? client.Height() : client.Width();
  const int32_t len = std::max(MulDiv(n, 10, 100), std::min(20, n));
  const int32_t start = (row ? client.top : client.left) + n / 2 - len / 2;
  const plat::Rect band = row ? plat::Rect{client.left, start, client.right, start + len}
                              : plat::Rect{start, client.top, start + len, client.bottom};
  auto line = [&](ColorRef c, std::initializer_list<plat::Point> points) {
    plat::DCSaver save(*p);
    p->SelectPen(plat::Pen::Solid(c));
    p->Polyline(std::vector<plat::Point>(points));
  };
  ForEachPair(this, [&](Element* a, Element* b) {
    plat::Rect bar = GetSplitterRect(a, b, client);
    if (bar.IsEmpty())
      return false;
    const plat::Rect dots = bar.Intersect(band);
    if (row)
      bar.bottom -= 1;
    else
      bar.right -= 1;
    line(dark10, {{bar.left, bar.bottom}, {bar.left, bar.top}, {bar.right, bar.top}});
    line(dark30, {{bar.right, bar.top}, {bar.right, bar.bottom}, {bar.left, bar.bottom}});
    line(light60, {{bar.left + 1, bar.bottom - 1}, {bar.left + 1, bar.top + 1}, {bar.right, bar.top + 1}});
    if (dots.IsEmpty())
      return false;
    if (row) {
      const int32_t j = (dots.left + dots.right) / 2;
      for (int32_t o = (dots.top / 4) * 4; o <= dots.bottom; o += 4) {
        p->FillRect(plat::Rect{j, o + 1, j + 2, o + 3}, plat::Color(dark30));
        p->FillRect(plat::Rect{j - 1, o, j + 1, o + 2}, plat::Color(0xFFFFFF));
      }
    } else {
      const int32_t j = (dots.top + dots.bottom) / 2;
      for (int32_t o = (dots.left / 4) * 4; o <= dots.right; o += 4) {
        p->FillRect(plat::Rect{o, j + 1, o + 2, j + 3}, plat::Color(dark30));
        p->FillRect(plat::Rect{o - 1, j, o + 1, j + 2}, plat::Color(0xFFFFFF));
      }
    }
    return false;
  });
}
