// Update regions, the paint cycle, scrolling, surfaces and composition.
#include "platform/ui/Paint.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

// A context over the window's back buffer with the origin at `origin`
// (window coordinates) and drawing clipped to `clip` (window coordinates).
static std::unique_ptr<DC> ContextFor(Window* w, POINT origin, RECT clip) {
  EnsureSurface(w);
  if (!w->surface) return DC::CreateMemory();  // draws nowhere
  std::unique_ptr<DC> dc = DC::ForBitmap(w->surface);
  Region r(Rect(clip.left, clip.top, clip.right, clip.bottom));
  dc->SelectClipRegion(&r);
  dc->SetViewportOrg(Point(origin.x, origin.y));
  return dc;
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

static int32_t SurfW(const Window* w) { return w->surface ? w->surface->Width() : 0; }
static int32_t SurfH(const Window* w) { return w->surface ? w->surface->Height() : 0; }

// The overlay layer: what a window draws above its children. It holds an
// XOR mask that starts at zero (nothing changes) and is applied to the
// composed pixels last, so XOR drawing there (R2_NOTXORPEN, R2_XORPEN,
// R2_NOT) behaves as on the screen and erases exactly when drawn again,
// however often the window and its children repaint in between. A window
// without children has nothing above which to draw: GetDC there draws into
// its own buffer.
static bool DrawsAboveChildren(const Window* w) {
  return !(w->style & WS_CLIPCHILDREN) && !w->children.empty();
}

static std::shared_ptr<Bitmap> EnsureOverlay(Window* w) {
  int32_t wd = std::max(0, w->rect.Width()), ht = std::max(0, w->rect.Height());
  if (wd == 0 || ht == 0) {
    w->overlay.reset();
    return nullptr;
  }
  // A window that changed size starts a clean layer: marks drawn for the
  // old size would no longer be where they were meant.
  if (!w->overlay || w->overlay->Width() != wd || w->overlay->Height() != ht) w->overlay = Bitmap::Create(wd, ht);
  return w->overlay;
}

static void ApplyOverlay(const Window* w, uint32_t* dst, int32_t dstW, int32_t ox, int32_t oy, RECT clip) {
  const Bitmap& m = *w->overlay;
  RECT area = IntersectRects(clip, RECT{ox, oy, ox + m.Width(), oy + m.Height()});
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* mask = m.Row(y - oy) + (area.left - ox);
    uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dstW + area.left;
    for (int32_t x = 0; x < area.Width(); ++x) out[x] ^= mask[x] & 0x00FFFFFFu;
  }
}

// Copies window w (placed at ox, oy in the destination) into dst over clip.
static void ComposeInto(Window* w, uint32_t* dst, int32_t dstW, int32_t ox, int32_t oy, RECT clip) {
  EnsureSurface(w);
  if (!w->surface) return;
  RECT mine{ox, oy, ox + SurfW(w), oy + SurfH(w)};
  RECT area = IntersectRects(clip, mine);
  if (area.Empty()) return;
  bool blend = Translucent(w);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* src = w->surface->Row(y - oy);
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
  if (w->overlay) ApplyOverlay(w, dst, dstW, ox, oy, childClip);
}

void ComposeAndPresent(Window* top, const RECT& r) {
  if (!top || top->dead) return;
  EnsureSurface(top);
  int32_t w = SurfW(top), h = SurfH(top);
  if (w == 0 || h == 0) return;
  RECT all{0, 0, w, h};
  RECT area = IntersectRects(r, all);
  if (top->composedW != w || top->composedH != h) {
    top->composed.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    top->composedW = w;
    top->composedH = h;
    area = all;
  }
  if (area.Empty()) return;
  ComposeInto(top, top->composed.data(), w, 0, 0, area);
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
  Wake(w->queue);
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

// The glyph of a caption box: 0 minimise (a bar at the bottom), 1 maximise
// (a window), 2 restore (two windows); a box the style lacks is grey.
static void DrawCaptionBox(DC* dc, const RECT& box, int glyph, bool enabled, Color caption) {
  Color c = enabled ? ColorWhite : Rgb(160, 160, 160);
  int32_t e = box.Height() - 10, x = box.left + (box.Width() - e) / 2, y = box.top + 5;
  if (e < 4) return;
  auto frame = [&](int32_t left, int32_t top, int32_t size) {
    dc->FillRect(Rect(left, top, left + size, top + 2), c);  // the window's title bar
    dc->FillRect(Rect(left, top + size - 1, left + size, top + size), c);
    dc->FillRect(Rect(left, top, left + 1, top + size), c);
    dc->FillRect(Rect(left + size - 1, top, left + size, top + size), c);
  };
  switch (glyph) {
    case 0: dc->FillRect(Rect(x, y + e - 2, x + e, y + e), c); break;
    case 1: frame(x, y, e); break;
    default: {
      int32_t small = e - 3;
      frame(x + 3, y, small);
      // The front window covers the back one.
      dc->FillRect(Rect(x, y + 3, x + small, y + 3 + small), caption);
      frame(x, y + 3, small);
      break;
    }
  }
}

// The frame that our window manager draws around top-level windows.
void DrawFrame(Window* w) {
  w->ncDirty = false;
  RECT in = NcInsets(w->style, w->exStyle);
  if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
  EnsureSurface(w);
  if (!w->surface) return;
  int32_t W = SurfW(w), Hh = SurfH(w);
  std::unique_ptr<DC> dc = ContextFor(w, POINT{0, 0}, RECT{0, 0, W, Hh});
  bool active = G().active == w;
  Color border = w->IsChild() ? Rgb(122, 122, 122) : (active ? Rgb(0, 84, 153) : Rgb(128, 128, 128));
  // Paint only the frame band, never the client area.
  RECT client = ClientRectInWindow(w);
  dc->FillRect(Rect(0, 0, W, client.top), border);
  dc->FillRect(Rect(0, client.bottom, W, Hh), border);
  dc->FillRect(Rect(0, client.top, client.left, client.bottom), border);
  dc->FillRect(Rect(client.right, client.top, W, client.bottom), border);
  if ((w->style & WS_CAPTION) != WS_CAPTION) return;
  int32_t b = in.left;
  Rect cap(b, b, W - b, in.top);
  int32_t s = cap.Height();
  CaptionBoxes boxes = CaptionBoxesOf(w);
  int32_t textRight = cap.right;
  for (const RECT& box : {boxes.close, boxes.maximize, boxes.minimize})
    if (!box.Empty()) textRight = std::min(textRight, box.left);
  Rect text(cap.left + 4, cap.top, textRight, cap.bottom);
  dc->SelectFont(Font::FromPoints(u"DejaVu Sans", 9, FontWeightBold));
  dc->SetBkMode(BkMode::Transparent);
  dc->SetTextColor(ColorWhite);
  dc->DrawText(w->text, text, DtLeft | DtVCenter | DtSingleLine | DtNoPrefix | DtEndEllipsis);
  if (!boxes.close.Empty()) {
    // The close box: a cross in the caption's right square.
    dc->SelectPen(Pen::Solid(ColorWhite, 1));
    int32_t x = cap.right - s + 5, y = cap.top + 5, e = s - 10;
    dc->MoveTo(Point(x, y));
    dc->LineTo(Point(x + e, y + e));
    dc->MoveTo(Point(x + e - 1, y));
    dc->LineTo(Point(x - 1, y + e));
  }
  if (!boxes.maximize.Empty()) DrawCaptionBox(dc.get(), boxes.maximize, (w->style & WS_MAXIMIZE) ? 2 : 1,
                                              (w->style & WS_MAXIMIZEBOX) != 0, border);
  if (!boxes.minimize.Empty()) DrawCaptionBox(dc.get(), boxes.minimize, 0, (w->style & WS_MINIMIZEBOX) != 0, border);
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
  Wake(w->queue);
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
  ps->fFrame = w->ncDirty;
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
  RECT c = ClientRectInWindow(w);
  ps->dc = ContextFor(w, POINT{c.left, c.top}, OffsetRectBy(update, c.left, c.top));
  ps->fErase = false;
  if (erase && !update.Empty()) {
    // Erasing draws through the paint's own context; its state is restored
    // afterwards.
    int level = ps->dc->Save();
    ps->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->dc.get()), 0) == 0;
    if (ps->dc) ps->dc->Restore(level);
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
  RECT r = ps.fFrame ? RECT{0, 0, w->rect.Width(), w->rect.Height()} : OffsetRectBy(ps.rcPaint, c.left, c.top);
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
  if (!dst.Empty() && w->surface) {
    int32_t width = dst.Width();
    std::vector<uint32_t> tmp(static_cast<size_t>(width) * static_cast<size_t>(dst.Height()));
    for (int32_t y = dst.top; y < dst.bottom; ++y) {
      const uint32_t* from = w->surface->Row(y - dy + c.top) + (dst.left - dx + c.left);
      std::copy_n(from, width, tmp.begin() + static_cast<ptrdiff_t>(y - dst.top) * width);
    }
    for (int32_t y = dst.top; y < dst.bottom; ++y) {
      std::copy_n(tmp.begin() + static_cast<ptrdiff_t>(y - dst.top) * width, width,
                  w->surface->Row(y + c.top) + dst.left + c.left);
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
  // A pending update region moves with the content where it lies in the
  // scrolled rectangle; what lies outside it stays to be painted where it is.
  // Wholly inside, the region moves; partly inside, it grows over the moved
  // part (the region is one rectangle).
  if (!w->update.Empty()) {
    RECT inside = IntersectRects(w->update, src);
    RECT moved = inside.Empty() ? RECT{} : IntersectRects(OffsetRectBy(inside, dx, dy), client);
    w->update = inside == w->update ? moved : UnionRects(w->update, moved);
  }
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

std::unique_ptr<DC> GetDC(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  RECT c = ClientRectInWindow(w);
  if (!DrawsAboveChildren(w)) return ContextFor(w, POINT{c.left, c.top}, c);
  std::shared_ptr<Bitmap> layer = EnsureOverlay(w);
  if (!layer) return DC::CreateMemory();  // draws nowhere
  std::unique_ptr<DC> dc = DC::ForBitmap(layer);
  Region r(Rect(c.left, c.top, c.right, c.bottom));
  dc->SelectClipRegion(&r);
  dc->SetViewportOrg(Point(c.left, c.top));
  return dc;
}

std::unique_ptr<DC> GetWindowDC(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  return ContextFor(w, POINT{0, 0}, RECT{0, 0, w->rect.Width(), w->rect.Height()});
}

bool ReleaseDC(HWND hwnd, const RECT* drawn) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  Window* top = TopLevelOf(w);
  RECT c = ClientRectInWindow(w);
  RECT r = drawn ? OffsetRectBy(*drawn, c.left, c.top) : RECT{0, 0, w->rect.Width(), w->rect.Height()};
  POINT wo = WindowOriginOnScreen(w), to = WindowOriginOnScreen(top);
  ComposeAndPresent(top, OffsetRectBy(r, wo.x - to.x, wo.y - to.y));
  return true;
}

void ui::DropOverlay(Window* w) {
  if (!w->overlay) return;
  w->overlay.reset();
  Window* top = TopLevelOf(w);
  POINT wo = WindowOriginOnScreen(w), to = WindowOriginOnScreen(top);
  ComposeAndPresent(top, OffsetRectBy(RECT{0, 0, w->rect.Width(), w->rect.Height()}, wo.x - to.x, wo.y - to.y));
}

std::shared_ptr<Bitmap> GetWindowBitmap(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  EnsureSurface(w);
  return w->surface;
}

bool CaptureWindowPixels(HWND hwnd, uint32_t* pixels, int32_t width, int32_t height) {
  Window* w = FromHandle(hwnd);
  if (!w || w->IsChild()) return false;
  EnsureSurface(w);
  int32_t sw = SurfW(w), sh = SurfH(w);
  std::vector<uint32_t> full(static_cast<size_t>(std::max(1, sw)) * static_cast<size_t>(std::max(1, sh)), 0xFF000000u);
  ComposeInto(w, full.data(), std::max(1, sw), 0, 0, RECT{0, 0, sw, sh});
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<ptrdiff_t>(y) * width + x] = (x < sw && y < sh) ? full[static_cast<size_t>(y) * sw + x] : 0;
    }
  }
  return true;
}

}  // namespace plat
