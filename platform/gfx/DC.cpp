// Device contexts: target selection, the state stack and clipping.
#include "platform/gfx/DCImpl.h"

#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <utility>

namespace plat {

// --- DCSaver ------------------------------------------------------------------

DCSaver::DCSaver(DC& dc) : m_dc(dc), m_level(dc.Save()) {}
// Restoring to the remembered level also discards any deeper saves that were left open in the
// scope.
DCSaver::~DCSaver() { m_dc.Restore(m_level); }

// --- Impl -------------------------------------------------------------------------

DC::Impl::~Impl() { DropCairo(); }

// Clearing cr makes the next Cairo() call build a new context for a bitmap target, and the flag
// makes it apply the clip again.
void DC::Impl::DropCairo() {
  if (cr) cairo_destroy(cr);
  cr = nullptr;
  crClipValid = false;
}

void SetSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// Returns the visible rectangles in device pixels: the selected region cut to the device, or the
// whole device when there is none. The result is cached, so any change to the region, hasClip or
// the target must be followed by InvalidateClip. An empty list means nothing can be drawn.
const std::vector<Rect>& DC::Impl::Clip() {
  if (clipValid) return clipRects;
  clipRects.clear();
  clipBox = Rect{};
  Size sz = DeviceSize();
  Rect device{0, 0, sz.cx, sz.cy};
  if (!device.IsEmpty()) {
    if (!st.hasClip) {
      clipRects.push_back(device);
    } else {
      for (const Rect& r : st.clip.Rects()) {
        Rect c = r.Intersect(device);
        if (!c.IsEmpty()) clipRects.push_back(c);
      }
    }
  }
  for (const Rect& r : clipRects) clipBox = clipBox.Union(r);
  clipValid = true;
  return clipRects;
}

// Gives the rows worth scanning, widened by margin on both sides. The sums are made in 64 bits and
// clamped, so a large margin cannot wrap round.
scan::Rows DC::Impl::VisibleRows(int32_t margin) {
  const Rect& box = ClipBox();
  if (box.IsEmpty()) return {0, 0};
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp32(int64_t(box.top) - margin), clamp32(int64_t(box.bottom) + margin)};
}

// --- DC ---------------------------------------------------------------------------

DC::DC(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DC::~DC() = default;

// The context starts without a bitmap, so HasTarget() is false until SelectBitmap supplies one.
std::unique_ptr<DC> DC::CreateMemory() {
  auto impl = std::make_unique<Impl>();
  impl->kind = Impl::Kind::Memory;
  return std::unique_ptr<DC>(new DC(std::move(impl)));
}

std::unique_ptr<DC> DC::ForBitmap(std::shared_ptr<Bitmap> target) {
  if (!target) {
    SetLastGfxError("no bitmap to draw into");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->kind = Impl::Kind::Bitmap;
  impl->bitmap = std::move(target);
  return std::unique_ptr<DC>(new DC(std::move(impl)));
}

// Swaps the target and hands the old bitmap back; a printer refuses and gives null, which is also
// the answer when nothing was selected before. The local reference keeps the old pixels alive
// while the cairo context over them is dropped. The clip region is cleared because it was set for
// the old bitmap, while pens, colours and the origin carry over.
std::shared_ptr<Bitmap> DC::SelectBitmap(std::shared_ptr<Bitmap> bitmap) {
  if (m_impl->IsVector()) return nullptr;
  std::shared_ptr<Bitmap> old = std::move(m_impl->bitmap);
  m_impl->bitmap = std::move(bitmap);
  m_impl->DropCairo();
  m_impl->st.hasClip = false;
  m_impl->st.clip.Clear();
  m_impl->InvalidateClip();
  return old;
}

const std::shared_ptr<Bitmap>& DC::SelectedBitmap() const { return m_impl->bitmap; }

std::shared_ptr<Bitmap> DC::CreateCompatibleBitmap(int32_t width, int32_t height) const {
  return Bitmap::Create(width, height, false);
}

Size DC::Impl::DeviceSize() const {
  // A printer's device pixels start at the printable area's top left corner.
  if (kind == Kind::Printer) return {page.cx - 2 * pageOffset.x, page.cy - 2 * pageOffset.y};
  return bitmap ? bitmap->GetSize() : Size{};
}

int32_t DC::Impl::Dpi() const { return dpi; }

int32_t DC::DeviceCaps(DeviceCap cap) const {
  const Impl& d = *m_impl;
  Size sz = d.DeviceSize();
  bool printer = d.kind == Impl::Kind::Printer;
  // Printers report the printable area as their resolution and the page
  // with its margins as the physical size; bitmaps have no margins.
  Size printable = sz;
  Size physical = printer ? d.page : sz;
  switch (cap) {
    case DeviceCap::LogPixelsX:
    case DeviceCap::LogPixelsY: return d.dpi;
    case DeviceCap::HorzRes: return printable.cx;
    case DeviceCap::VertRes: return printable.cy;
    // Millimetres are pixels * 25.4 / dpi, kept in integers by scaling both parts by 10. 2400
    // pixels at 300 dpi give 609600 / 3000 = 203, rounded down.
    case DeviceCap::HorzSize: return int32_t(printable.cx * 254 / (d.dpi * 10));
    case DeviceCap::VertSize: return int32_t(printable.cy * 254 / (d.dpi * 10));
    case DeviceCap::PhysicalWidth: return physical.cx;
    case DeviceCap::PhysicalHeight: return physical.cy;
    case DeviceCap::PhysicalOffsetX: return printer ? d.pageOffset.x : 0;
    case DeviceCap::PhysicalOffsetY: return printer ? d.pageOffset.y : 0;
    case DeviceCap::BitsPixel: return 32;
    case DeviceCap::Planes: return 1;
    case DeviceCap::Technology: return printer ? TechRasterPrinter : TechRasterDisplay;
  }
  return 0;
}

bool DC::IsPrinter() const { return m_impl->IsVector(); }

bool DC::Impl::HasTarget() const {
  // A printer can be drawn on only while it has a cairo context, which exists per page.
  if (kind == Kind::Printer) return cr != nullptr;
  return bitmap != nullptr;
}

// --- state ------------------------------------------------------------------------

int DC::Save() {
  // Copies the drawing state but not the selected bitmap. The returned level counts from 1 and can
  // be passed to Restore.
  m_impl->saved.push_back(m_impl->st);
  return int(m_impl->saved.size());
}

bool DC::Restore(int level) {
  auto& saved = m_impl->saved;
  int depth = int(saved.size());
  // With three saved states, -1 means level 3 and -3 means level 1; -4 becomes 0 and is refused,
  // as is 0 itself.
  if (level < 0) level = depth + 1 + level;  // -1 is the last saved
  if (level < 1 || level > depth) return false;
  m_impl->st = std::move(saved[size_t(level - 1)]);
  // Drops the restored level and those above it, so Restore(1) empties the stack and a level
  // cannot be restored twice.
  saved.resize(size_t(level - 1));
  // The restored state brings its own clip region, so the cached rectangles no longer apply.
  m_impl->InvalidateClip();
  return true;
}

int DC::SaveDepth() const { return int(m_impl->saved.size()); }

Pen DC::SelectPen(const Pen& pen) {
  // An outline costs rows times the pen's width: wider pens draw at the limit.
  Pen p = pen;
  // The limited width is what gets stored, so a later SelectPen returns that and not the width
  // first asked for.
  p.width = std::min(p.width, kMaxPenWidth);
  return std::exchange(m_impl->st.pen, p);
}
Brush DC::SelectBrush(const Brush& brush) { return std::exchange(m_impl->st.brush, brush); }
Font DC::SelectFont(const Font& font) { return std::exchange(m_impl->st.font, font); }
const Pen& DC::CurrentPen() const { return m_impl->st.pen; }
const Brush& DC::CurrentBrush() const { return m_impl->st.brush; }
const Font& DC::CurrentFont() const { return m_impl->st.font; }

// The top byte is cut off, so ColorInvalid would be stored as white. SetBkColor does the same.
Color DC::SetTextColor(Color c) { return std::exchange(m_impl->st.text, c & 0xFFFFFF); }
Color DC::TextColor() const { return m_impl->st.text; }
Color DC::SetBkColor(Color c) { return std::exchange(m_impl->st.bk, c & 0xFFFFFF); }
Color DC::BkColor() const { return m_impl->st.bk; }
BkMode DC::SetBkMode(BkMode m) { return std::exchange(m_impl->st.bkMode, m); }
BkMode DC::GetBkMode() const { return m_impl->st.bkMode; }
Rop2 DC::SetRop2(Rop2 op) {
  // A value outside 1 to 16 changes nothing and returns the current operation.
  if (uint8_t(op) < 1 || uint8_t(op) > 16) return m_impl->st.rop;
  return std::exchange(m_impl->st.rop, op);
}
Rop2 DC::GetRop2() const { return m_impl->st.rop; }
uint32_t DC::SetTextAlign(uint32_t align) { return std::exchange(m_impl->st.align, align); }
uint32_t DC::GetTextAlign() const { return m_impl->st.align; }

// The clip region is held in device pixels, so moving the origin shifts later drawing but not the
// clip, and the cache stays valid.
Point DC::SetViewportOrg(Point origin) { return std::exchange(m_impl->st.org, origin); }
Point DC::ViewportOrg() const { return m_impl->st.org; }
Point DC::OffsetViewportOrg(int32_t dx, int32_t dy) {
  Point old = m_impl->st.org;
  m_impl->st.org = {old.x + dx, old.y + dy};
  return old;
}

// --- clipping ---------------------------------------------------------------------

namespace {

// Judges what is really visible, not the region as selected: two rectangles of which one lies off
// the device count as Simple.
Region::Complexity KindOfVisible(DC::Impl& d) {
  const std::vector<Rect>& c = d.Clip();
  if (c.empty()) return Region::Null;
  return c.size() == 1 ? Region::Simple : Region::Complex;
}

// The region clipping starts from when none is selected: the whole device.
Region WholeDevice(DC::Impl& d) {
  Size sz = d.DeviceSize();
  return Region(Rect{0, 0, sz.cx, sz.cy});
}

}  // namespace

// The region is copied as device pixels, without the viewport origin; the rectangle calls below
// convert from logical coordinates instead. Null removes clipping.
Region::Complexity DC::SelectClipRegion(const Region* region) {
  if (region) {
    m_impl->st.hasClip = true;
    m_impl->st.clip = *region;
  } else {
    m_impl->st.hasClip = false;
    m_impl->st.clip.Clear();
  }
  m_impl->InvalidateClip();
  return KindOfVisible(*m_impl);
}

Region::Complexity DC::IntersectClipRect(const Rect& r) {
  // With no region selected, st.clip is empty and intersecting it would hide everything, so it
  // starts as the whole device.
  if (!m_impl->st.hasClip) {
    m_impl->st.clip = WholeDevice(*m_impl);
    m_impl->st.hasClip = true;
  }
  m_impl->st.clip.Intersect(m_impl->ToDevice(r.Normalized()));
  m_impl->InvalidateClip();
  return KindOfVisible(*m_impl);
}

Region::Complexity DC::ExcludeClipRect(const Rect& r) {
  // Cutting a hole needs something to cut from: subtracting from the empty region would leave
  // nothing visible.
  if (!m_impl->st.hasClip) {
    m_impl->st.clip = WholeDevice(*m_impl);
    m_impl->st.hasClip = true;
  }
  m_impl->st.clip.Subtract(m_impl->ToDevice(r.Normalized()));
  m_impl->InvalidateClip();
  return KindOfVisible(*m_impl);
}

Region::Complexity DC::OffsetClipRegion(int32_t dx, int32_t dy) {
  // Without a region the whole device is visible, and there is nothing to move.
  if (m_impl->st.hasClip) {
    m_impl->st.clip.Offset(dx, dy);
    m_impl->InvalidateClip();
  }
  return KindOfVisible(*m_impl);
}

// Gives the visible part in device pixels, the whole device when no region is selected, so
// HasClipRegion is needed to tell the two cases apart.
Region DC::ClipRegion() const { return Region(m_impl->Clip()); }

bool DC::HasClipRegion() const { return m_impl->st.hasClip; }

Rect DC::ClipBox() const {
  Rect b = m_impl->ClipBox();
  Point o = m_impl->st.org;
  // Back to logical coordinates: a device box from 10 to 50 with the origin at 10 gives 0 to 40.
  return b.IsEmpty() ? Rect{} : b.Offset(-o.x, -o.y);
}

bool DC::PtVisible(Point p) const {
  Point d = m_impl->ToDevice(p);
  for (const Rect& r : m_impl->Clip()) {
    if (r.Contains(d)) return true;
  }
  return false;
}

bool DC::RectVisible(const Rect& r) const {
  Rect d = m_impl->ToDevice(r.Normalized());
  for (const Rect& c : m_impl->Clip()) {
    // One clip rectangle sharing a pixel with r is enough.
    if (!c.Intersect(d).IsEmpty()) return true;
  }
  return false;
}

// Returns the cairo context with the current clip applied, making it on first use for a bitmap.
// Callers must handle null, which comes from a printer without a page or a context without a
// bitmap.
cairo_t* DC::Impl::Cairo() {
  if (!cr) {
    if (kind == Kind::Printer || !bitmap) return nullptr;  // printers make theirs per page
    cr = cairo_create(static_cast<cairo_surface_t*>(bitmap->NativeSurface()));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    crClipValid = false;
  }
  if (!crClipValid) {
    // cairo_clip can only narrow the clip in force, so the old one is removed first.
    cairo_reset_clip(cr);
    const std::vector<Rect>& c = Clip();
    cairo_new_path(cr);
    // The rectangles go into one path, so a single clip call covers their union; clipping one by
    // one would leave just their intersection.
    for (const Rect& r : c) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    // With nothing visible, a zero-size rectangle gives an empty clip, so cairo draws nothing.
    if (c.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
    crClipValid = true;
  }
  return cr;
}

}  // namespace plat
