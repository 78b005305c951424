// Update regions, the paint cycle, scrolling, surfaces and composition.
#include "platform/ui/Paint.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/Canvas.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

static Surface SurfaceOf(Window* w) {
  EnsureSurface(w);
  Surface s;
  s.pixels = w->pixels.data();
  s.width = w->surfW;
  s.height = w->surfH;
  s.stride = std::max(1, w->surfW) * 4;
  return s;
}

static bool Translucent(const Window* w) { return (w->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) != 0; }

static bool RegionHas(const Window* w, int32_t x, int32_t y) {
  if (w->region.empty()) return true;
  for (const RECT& r : w->region) {
    if (r.Contains(POINT{x, y})) return true;
  }
  return false;
}

static inline uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t a = src >> 24;
  if (a == 0xFF) return src;
  if (a == 0) return dst;
  uint32_t inv = 255 - a;
  auto ch = [&](int shift) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    return std::min<uint32_t>(255, s + (d * inv + 127) / 255) << shift;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

// Copies window w (placed at ox, oy in the destination) into dst over clip.
static void ComposeInto(Window* w, uint32_t* dst, int32_t dstW, int32_t ox, int32_t oy, RECT clip) {
  EnsureSurface(w);
  RECT mine{ox, oy, ox + w->surfW, oy + w->surfH};
  RECT area = IntersectRects(clip, mine);
  if (area.Empty()) return;
  bool blend = Translucent(w);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* src = w->pixels.data() + static_cast<ptrdiff_t>(y - oy) * w->surfW;
    uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dstW;
    if (!blend && w->region.empty()) {
      std::memcpy(out + area.left, src + (area.left - ox), static_cast<size_t>(area.Width()) * 4);
      continue;
    }
    for (int32_t x = area.left; x < area.right; ++x) {
      if (!RegionHas(w, x - ox, y - oy)) continue;
      uint32_t p = src[x - ox];
      out[x] = blend ? Over(p, out[x]) : p;
    }
  }
  RECT client = ClientRectInWindow(w);
  RECT childClip = IntersectRects(area, OffsetRectBy(client, ox, oy));
  if (childClip.Empty()) return;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE)) continue;
    ComposeInto(c, dst, dstW, ox + client.left + c->rect.left, oy + client.top + c->rect.top, childClip);
  }
}

void ComposeAndPresent(Window* top, const RECT& r) {
  if (!top || top->dead) return;
  EnsureSurface(top);
  size_t n = static_cast<size_t>(std::max(1, top->surfW)) * static_cast<size_t>(std::max(1, top->surfH));
  if (top->composed.size() != n) {
    top->composed.assign(n, 0xFF000000u);
    RECT all{0, 0, top->surfW, top->surfH};
    ComposeInto(top, top->composed.data(), std::max(1, top->surfW), 0, 0, all);
    if (G().display && (top->style & WS_VISIBLE)) G().display->Present(top, all);
    return;
  }
  RECT area = IntersectRects(r, RECT{0, 0, top->surfW, top->surfH});
  if (area.Empty()) return;
  ComposeInto(top, top->composed.data(), std::max(1, top->surfW), 0, 0, area);
  if (G().display && (top->style & WS_VISIBLE)) G().display->Present(top, area);
}

static RECT ClientOfWindow(Window* w) {
  RECT c = ClientRectInWindow(w);
  return RECT{0, 0, c.Width(), c.Height()};
}

void InvalidateWindowArea(Window* w, const RECT& windowRect, bool erase) {
  RECT c = ClientRectInWindow(w);
  RECT inClient = IntersectRects(OffsetRectBy(windowRect, -c.left, -c.top), ClientOfWindow(w));
  if (!inClient.Empty()) {
    w->update = UnionRects(w->update, inClient);
    w->updateErase |= erase;
  }
  if (windowRect.left < c.left || windowRect.top < c.top || windowRect.right > c.right || windowRect.bottom > c.bottom) {
    w->ncDirty = true;
  }
  w->queue->Signal();
}

static void PaintTree(Window* w) {
  HWND h = w->Handle();
  if (!w->update.Empty() || w->ncDirty) {
    Send(w, WM_PAINT, 0, 0);
    Window* still = FromHandle(h);
    if (!still) return;
    if (!still->update.Empty() || still->ncDirty) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, ps);
    }
  }
  if (!(w = FromHandle(h))) return;
  std::vector<Window*> kids = w->children;
  for (Window* c : kids) {
    if (FromHandle(H(c)) && (c->style & WS_VISIBLE)) PaintTree(c);
  }
}

// The frame that our window manager draws around top-level windows.
void DrawFrame(Window* w) {
  w->ncDirty = false;
  RECT in = NcInsets(w->style, w->exStyle);
  if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
  EnsureSurface(w);
  WindowSurface ws;
  ws.surface = SurfaceOf(w);
  ws.clientOrigin = POINT{0, 0};
  ws.clip = RECT{0, 0, w->surfW, w->surfH};
  Canvas cv(ws);
  RECT all{0, 0, w->surfW, w->surfH};
  bool active = G().active == w;
  COLORREF border = w->IsChild() ? RGB(122, 122, 122) : (active ? RGB(0, 84, 153) : RGB(128, 128, 128));
  // Paint only the frame band, never the client area.
  RECT client = ClientRectInWindow(w);
  cv.FillRect(RECT{0, 0, all.right, client.top}, border);
  cv.FillRect(RECT{0, client.bottom, all.right, all.bottom}, border);
  cv.FillRect(RECT{0, client.top, client.left, client.bottom}, border);
  cv.FillRect(RECT{client.right, client.top, all.right, client.bottom}, border);
  if (!w->IsChild() && (w->style & WS_CAPTION) == WS_CAPTION) {
    COLORREF bar = active ? RGB(0, 84, 153) : RGB(128, 128, 128);
    int32_t b = in.left;
    RECT cap{b, b, all.right - b, in.top};
    cv.FillRect(cap, bar);
    FontSpec f;
    f.pixelSize = 12;
    f.bold = true;
    FontMetrics m = MeasureFont(f);
    cv.Clip(RECT{cap.left, cap.top, cap.right - cap.Height(), cap.bottom});
    cv.Text(cap.left + 4, cap.top + (cap.Height() - m.height) / 2, w->text, RGB(255, 255, 255), f);
    Canvas close(ws);
    if (w->style & WS_SYSMENU) {
      int32_t s = cap.Height();
      int32_t x = cap.right - s + 5, y = cap.top + 5, e = s - 10;
      close.Line(x, y, x + e, y + e, RGB(255, 255, 255), 1);
      close.Line(x + e, y, x, y + e, RGB(255, 255, 255), 1);
    }
  }
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  RECT c = ClientOfWindow(w);
  RECT r = rect ? IntersectRects(*rect, c) : c;
  if (r.Empty()) return true;
  w->update = UnionRects(w->update, r);
  w->updateErase |= erase;
  // Children are composed over the parent's surface, so they keep their
  // pixels and need no paint of their own.
  w->queue->Signal();
  return true;
}

bool ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  if (!rect) {
    w->update = RECT{};
    w->updateErase = false;
    return true;
  }
  // The update region is one rectangle; validating a band that spans it on
  // one axis shrinks it, anything else leaves it whole.
  RECT u = w->update;
  RECT v = IntersectRects(*rect, u);
  if (v.Empty()) return true;
  if (v == u) {
    w->update = RECT{};
  } else if (v.left <= u.left && v.right >= u.right) {
    if (v.top <= u.top) u.top = v.bottom;
    else if (v.bottom >= u.bottom) u.bottom = v.top;
    w->update = u.Empty() ? RECT{} : u;
  } else if (v.top <= u.top && v.bottom >= u.bottom) {
    if (v.left <= u.left) u.left = v.right;
    else if (v.right >= u.right) u.right = v.left;
    w->update = u.Empty() ? RECT{} : u;
  }
  return true;
}

bool GetUpdateRect(HWND hwnd, RECT* out) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  if (out) *out = w->update;
  return !w->update.Empty();
}

bool BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = FromHandle(hwnd);
  if (!w || !ps) return false;
  if (w->ncDirty) {
    Send(w, WM_NCPAINT, 1, 0);
    if (!(w = FromHandle(hwnd))) return false;
    w->ncDirty = false;
  }
  RECT update = w->update;
  bool erase = w->updateErase;
  w->update = RECT{};
  w->updateErase = false;
  ps->rcPaint = update;
  GetWindowSurface(hwnd, &ps->target);
  RECT c = ClientRectInWindow(w);
  ps->target.clip = IntersectRects(ps->target.clip, OffsetRectBy(update, c.left, c.top));
  ps->fErase = false;
  if (erase && !update.Empty()) {
    // Erasing draws through the same clip as the paint.
    WindowSurface saved = ps->target;
    w->busy++;
    bool handled = w->proc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&ps->target), 0) != 0;
    w->busy--;
    ps->target = saved;
    ps->fErase = !handled;
  }
  return true;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT& ps) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  Window* top = TopLevelOf(w);
  POINT wo = WindowOriginOnScreen(w), to = WindowOriginOnScreen(top);
  // Present the whole window when its frame was redrawn, else the client part.
  RECT c = ClientRectInWindow(w);
  RECT r = OffsetRectBy(ps.rcPaint, c.left, c.top);
  r = UnionRects(r, ps.target.clip);
  ComposeAndPresent(top, OffsetRectBy(r, wo.x - to.x, wo.y - to.y));
  return true;
}

bool UpdateWindow(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  if (!w->update.Empty() || w->ncDirty) Send(w, WM_PAINT, 0, 0);
  return true;
}

bool RedrawWindowNow(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  if (VisibleChain(w)) PaintTree(w);
  return true;
}

bool ScrollWindowEx(HWND hwnd, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip, RECT* updated,
                    uint32_t flags) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  RECT client = ClientOfWindow(w);
  RECT src = scroll ? IntersectRects(*scroll, client) : client;
  RECT lim = clip ? IntersectRects(*clip, client) : src;
  RECT dst = IntersectRects(OffsetRectBy(src, dx, dy), lim);
  EnsureSurface(w);
  RECT c = ClientRectInWindow(w);
  if (!dst.Empty()) {
    int32_t width = dst.Width();
    std::vector<uint32_t> tmp(static_cast<size_t>(width) * static_cast<size_t>(dst.Height()));
    for (int32_t y = dst.top; y < dst.bottom; ++y) {
      const uint32_t* from = w->pixels.data() + static_cast<ptrdiff_t>(y - dy + c.top) * w->surfW + (dst.left - dx + c.left);
      std::copy_n(from, width, tmp.begin() + static_cast<ptrdiff_t>(y - dst.top) * width);
    }
    for (int32_t y = dst.top; y < dst.bottom; ++y) {
      std::copy_n(tmp.begin() + static_cast<ptrdiff_t>(y - dst.top) * width, width,
                  w->pixels.begin() + static_cast<ptrdiff_t>(y + c.top) * w->surfW + dst.left + c.left);
    }
  }
  // What was uncovered: the limit less the moved rectangle, as one box.
  RECT uncovered = lim;
  if (dst.Empty()) {
    uncovered = lim;
  } else if (dy > 0) {
    uncovered.bottom = std::min(lim.bottom, dst.top);
  } else if (dy < 0) {
    uncovered.top = std::max(lim.top, dst.bottom);
  } else if (dx > 0) {
    uncovered.right = std::min(lim.right, dst.left);
  } else if (dx < 0) {
    uncovered.left = std::max(lim.left, dst.right);
  } else {
    uncovered = RECT{};
  }
  if (dx && dy && !dst.Empty()) uncovered = lim;  // both axes: repaint the lot
  if (uncovered.Empty()) uncovered = RECT{};
  if (updated) *updated = uncovered;
  // A pending update region moves with the content.
  if (!w->update.Empty()) w->update = IntersectRects(OffsetRectBy(w->update, dx, dy), client);
  if (flags & SW_SCROLLCHILDREN) {
    for (Window* ch : w->children) {
      if (src.Contains(POINT{ch->rect.left, ch->rect.top})) {
        SetWindowPos(H(ch), nullptr, ch->rect.left + dx, ch->rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  }
  if ((flags & SW_INVALIDATE) && !uncovered.Empty()) InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) != 0);
  Window* top = TopLevelOf(w);
  POINT wo = WindowOriginOnScreen(w), to = WindowOriginOnScreen(top);
  ComposeAndPresent(top, OffsetRectBy(OffsetRectBy(lim, c.left, c.top), wo.x - to.x, wo.y - to.y));
  return true;
}

bool GetWindowSurface(HWND hwnd, WindowSurface* out) {
  Window* w = FromHandle(hwnd);
  if (!w || !out) return false;
  out->surface = SurfaceOf(w);
  RECT c = ClientRectInWindow(w);
  out->clientOrigin = POINT{c.left, c.top};
  out->clip = c;
  return true;
}

bool GetWindowFrameSurface(HWND hwnd, WindowSurface* out) {
  Window* w = FromHandle(hwnd);
  if (!w || !out) return false;
  out->surface = SurfaceOf(w);
  out->clientOrigin = POINT{0, 0};
  out->clip = RECT{0, 0, w->surfW, w->surfH};
  return true;
}

bool ReleaseWindowSurface(HWND hwnd, const RECT* drawn) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  Window* top = TopLevelOf(w);
  RECT c = ClientRectInWindow(w);
  RECT r = drawn ? OffsetRectBy(*drawn, c.left, c.top) : RECT{0, 0, w->surfW, w->surfH};
  POINT wo = WindowOriginOnScreen(w), to = WindowOriginOnScreen(top);
  ComposeAndPresent(top, OffsetRectBy(r, wo.x - to.x, wo.y - to.y));
  return true;
}

bool CaptureWindowPixels(HWND hwnd, uint32_t* pixels, int32_t width, int32_t height) {
  Window* w = FromHandle(hwnd);
  if (!w || w->IsChild()) return false;
  EnsureSurface(w);
  if (w->composed.size() != w->pixels.size()) ComposeAndPresent(w, RECT{0, 0, w->surfW, w->surfH});
  ComposeInto(w, w->composed.data(), std::max(1, w->surfW), 0, 0, RECT{0, 0, w->surfW, w->surfH});
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<ptrdiff_t>(y) * width + x] =
          (x < w->surfW && y < w->surfH) ? w->composed[static_cast<size_t>(y) * w->surfW + x] : 0;
    }
  }
  return true;
}

}  // namespace plat
