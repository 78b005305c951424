// Text output and measurement on device contexts.
#include <cairo.h>

#include "platform/gfx/DCImpl.h"
#include "platform/gfx/TextEngine.h"

namespace plat {

namespace {

// Draws one run with its top left corner at a device point, the background
// filled first in opaque mode; clip (device) limits it further when given.
void DrawRun(DC::Impl& d, Point topLeft, std::u16string_view t, int32_t underlineUnit, const Rect* clip) {
  const Font::Impl& f = *d.st.font.Resolved();
  cairo_t* g = d.Cairo();
  if (!g) return;
  // A run that cannot show is not laid out (cairo would also wrap its far
  // coordinates back onto the page).
  const Rect& box = d.ClipBox();
  if (int64_t(topLeft.y) >= box.bottom || int64_t(topLeft.y) + f.tm.height <= box.top || topLeft.x >= box.right)
    return;
  const int32_t width = t.empty() ? 0 : text::Width(f, t);
  if (int64_t(topLeft.x) + width <= box.left) return;
  if (d.st.bkMode == BkMode::Opaque && !t.empty()) {
    Rect bg = Rect::FromSize(topLeft.x, topLeft.y, width, f.tm.height);
    if (clip) bg = bg.Intersect(*clip);
    d.PaintRects(&bg, 1, d.st.bk, Rop2::CopyPen);
  }
  if (!clip) {
    text::Show(g, f, t, topLeft.x, topLeft.y, d.st.text, underlineUnit);
    return;
  }
  cairo_save(g);
  cairo_new_path(g);
  cairo_rectangle(g, clip->left, clip->top, clip->Width(), clip->Height());
  cairo_clip(g);
  text::Show(g, f, t, topLeft.x, topLeft.y, d.st.text, underlineUnit);
  cairo_restore(g);
}

}  // namespace

bool DC::TextOut(int32_t x, int32_t y, std::u16string_view t) { return ExtTextOut(x, y, 0, nullptr, t); }

bool DC::ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* r, std::u16string_view t) {
  DC::Impl& d = *m_impl;
  if (!d.HasTarget()) return false;
  const Font::Impl& f = *d.st.font.Resolved();
  uint32_t align = d.st.align;
  if (align & TaUpdateCP) {
    x = d.cp.x;
    y = d.cp.y;
  }
  // Left-aligned text without a current position to move needs no measuring.
  bool needWidth = (align & (TaRight | TaCenter | TaUpdateCP)) != 0;
  int32_t w = (t.empty() || !needWidth) ? 0 : text::Width(f, t);
  int32_t left = x;
  if ((align & TaCenter) == TaCenter) left = x - w / 2;
  else if (align & TaRight) left = x - w;
  int32_t top = y;
  if ((align & TaBaseline) == TaBaseline) top = y - f.tm.ascent;
  else if (align & TaBottom) top = y - f.tm.height;
  // The current position moves past the text in the direction it was
  // aligned; centred text leaves it where it is.
  if ((align & TaUpdateCP) && (align & TaCenter) != TaCenter) d.cp.x = (align & TaRight) ? x - w : x + w;
  Rect devClip;
  if (r) devClip = d.ToDevice(*r);
  if ((options & EtoOpaque) && r) d.PaintRects(&devClip, 1, d.st.bk, Rop2::CopyPen);
  if (t.empty()) return true;
  BkMode saved = d.st.bkMode;
  if ((options & EtoOpaque) && r) d.st.bkMode = BkMode::Transparent;  // already filled
  DrawRun(d, d.ToDevice(Point{left, top}), t, -1, (options & EtoClipped) && r ? &devClip : nullptr);
  d.st.bkMode = saved;
  return true;
}

Size DC::GetTextExtent(std::u16string_view t) const {
  const Font::Impl& f = *m_impl->st.font.Resolved();
  return {t.empty() ? 0 : text::Width(f, t), f.tm.height};
}

Size DC::GetTextExtentEx(std::u16string_view t, int32_t maxExtent, int32_t* fit, std::vector<int32_t>* positions) const {
  const Font::Impl& f = *m_impl->st.font.Resolved();
  std::vector<int32_t> local;
  std::vector<int32_t>& pos = positions ? *positions : local;
  int32_t w = t.empty() ? 0 : text::Positions(f, t, pos);
  if (t.empty()) pos.clear();
  if (fit) {
    int32_t n = 0;
    if (maxExtent >= 0) {
      while (size_t(n) < pos.size() && pos[size_t(n)] <= maxExtent) ++n;
    } else {
      n = int32_t(t.size());
    }
    *fit = n;
  }
  return {w, f.tm.height};
}

TextMetrics DC::GetTextMetrics() const { return m_impl->st.font.Metrics(); }

}  // namespace plat
