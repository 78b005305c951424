// Regions over cairo's banded rectangle regions.
#include "platform/gfx/Region.h"

#include <cairo.h>

#include <cassert>

#include "platform/gfx/Scan.h"

namespace plat {

// Keeps an area of pixels as a single cairo region that each Region value owns through its Impl.
// Constructors turn edge-based rectangles into cairo's origin-and-size form, dropping empty ones,
// while curved shapes and polygons are first scan-converted into rows and then built as rectangle
// lists. Set operations change the owned cairo region in place; clearing and assigning replace it.
// Cairo keeps the rectangles merged and sorted, which the equality test, the rectangle count and
// Kind rely on.
struct Region::Impl {
  cairo_region_t* r;
};

namespace {

cairo_rectangle_int_t ToCairo(const Rect& r) {
  Rect n = r.Normalized();
  return {n.left, n.top, n.Width(), n.Height()};
}

// A span y=5, x0=2, x1=9 becomes {2, 5, 9, 6}, one row high. Cairo joins consecutive rows with the
// same columns, so the result usually has fewer rectangles than spans.
Region FromSpans(const std::vector<scan::Span>& spans) {
  std::vector<Rect> rects;
  rects.reserve(spans.size());
  for (const scan::Span& s : spans) rects.push_back({s.x0, s.y, s.x1, s.y + 1});
  return Region(rects);
}

}  // namespace

Region::Region() : m_impl(new Impl{cairo_region_create()}) {}

Region::Region(const Rect& r) : m_impl(new Impl{nullptr}) {
  if (r.IsEmpty()) {
    m_impl->r = cairo_region_create();
  } else {
    cairo_rectangle_int_t c = ToCairo(r);
    m_impl->r = cairo_region_create_rectangle(&c);
  }
}

// The rectangles may overlap and come in any order, since cairo forms their union. An empty list
// gives the empty region.
Region::Region(const std::vector<Rect>& rects) : m_impl(new Impl{nullptr}) {
  std::vector<cairo_rectangle_int_t> cs;
  cs.reserve(rects.size());
  for (const Rect& r : rects) {
    if (!r.IsEmpty()) cs.push_back(ToCairo(r));
  }
  m_impl->r = cairo_region_create_rectangles(cs.data(), int(cs.size()));
}

Region::~Region() {
  if (m_impl) {
    cairo_region_destroy(m_impl->r);
    delete m_impl;
  }
}

// A deep copy, not another reference: set operations work in place and would otherwise change both
// regions.
Region::Region(const Region& o) : m_impl(new Impl{cairo_region_copy(o.m_impl->r)}) {}

Region& Region::operator=(const Region& o) {
  if (this != &o) {
    cairo_region_t* c = cairo_region_copy(o.m_impl->r);
    cairo_region_destroy(m_impl->r);
    m_impl->r = c;
  }
  return *this;
}

// A moved-from region is left empty, never without an Impl.
Region::Region(Region&& o) noexcept : m_impl(new Impl{o.m_impl->r}) { o.m_impl->r = cairo_region_create(); }

Region& Region::operator=(Region&& o) noexcept {
  // Swapping leaves both sides with a valid region; the source takes this one's old area and frees
  // it when destroyed.
  if (this != &o) std::swap(m_impl->r, o.m_impl->r);
  return *this;
}

// A 4x4 box at the origin gives columns 1-2, 0-3, 0-3 and 1-2 for its four rows; the middle two
// merge, leaving three rectangles.
Region Region::Ellipse(const Rect& r) {
  std::vector<scan::Span> spans;
  scan::Ellipse(r, scan::kAllRows, spans);
  return FromSpans(spans);
}

Region Region::RoundRect(const Rect& r, int cornerW, int cornerH) {
  std::vector<scan::Span> spans;
  scan::RoundRect(r, cornerW, cornerH, scan::kAllRows, spans);
  return FromSpans(spans);
}

// Fewer than three points produce no spans, hence an empty region.
Region Region::Polygon(const std::vector<Point>& points, bool alternate) {
  std::vector<scan::Span> spans;
  scan::Polygon(points.data(), points.size(), alternate, scan::kAllRows, spans);
  return FromSpans(spans);
}

bool Region::IsEmpty() const { return cairo_region_is_empty(m_impl->r); }

Rect Region::Bounds() const {
  if (IsEmpty()) return {};
  cairo_rectangle_int_t e;
  cairo_region_get_extents(m_impl->r, &e);
  return Rect::FromSize(e.x, e.y, e.width, e.height);
}

bool Region::Contains(Point p) const { return cairo_region_contains_point(m_impl->r, p.x, p.y); }

bool Region::Intersects(const Rect& r) const {
  if (r.IsEmpty()) return false;
  cairo_rectangle_int_t c = ToCairo(r);
  // Partial and full overlap both count.
  return cairo_region_contains_rectangle(m_impl->r, &c) != CAIRO_REGION_OVERLAP_OUT;
}

std::vector<Rect> Region::Rects() const {
  int n = cairo_region_num_rectangles(m_impl->r);
  std::vector<Rect> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(m_impl->r, i, &c);
    out.push_back(Rect::FromSize(c.x, c.y, c.width, c.height));
  }
  return out;
}

int Region::RectCount() const { return cairo_region_num_rectangles(m_impl->r); }

bool Region::operator==(const Region& o) const { return cairo_region_equal(m_impl->r, o.m_impl->r); }

void Region::Clear() {
  cairo_region_destroy(m_impl->r);
  m_impl->r = cairo_region_create();
}

void Region::SetRect(const Rect& r) { *this = Region(r); }

// cairo's set operations fail only when memory runs out, which is fatal here.
void Region::Union(const Region& o) {
  cairo_status_t s = cairo_region_union(m_impl->r, o.m_impl->r);
  assert(s == CAIRO_STATUS_SUCCESS && "region union ran out of memory");
  (void)s;
}

void Region::Union(const Rect& r) {
  if (r.IsEmpty()) return;
  cairo_rectangle_int_t c = ToCairo(r);
  cairo_region_union_rectangle(m_impl->r, &c);
}

void Region::Intersect(const Region& o) { cairo_region_intersect(m_impl->r, o.m_impl->r); }

void Region::Intersect(const Rect& r) {
  // Nothing intersected with any area is nothing, so an empty r must clear the region, whereas
  // Union and Subtract can ignore it.
  if (r.IsEmpty()) {
    Clear();
    return;
  }
  cairo_rectangle_int_t c = ToCairo(r);
  cairo_region_intersect_rectangle(m_impl->r, &c);
}

void Region::Subtract(const Region& o) { cairo_region_subtract(m_impl->r, o.m_impl->r); }

void Region::Subtract(const Rect& r) {
  if (r.IsEmpty()) return;
  cairo_rectangle_int_t c = ToCairo(r);
  cairo_region_subtract_rectangle(m_impl->r, &c);
}

void Region::Xor(const Region& o) { cairo_region_xor(m_impl->r, o.m_impl->r); }

void Region::Offset(int dx, int dy) { cairo_region_translate(m_impl->r, dx, dy); }

// Counts merged rectangles: two that abut to form one larger rectangle are Simple, an L shape is
// Complex.
Region::Complexity Region::Kind() const {
  int n = RectCount();
  if (n == 0) return Null;
  return n == 1 ? Simple : Complex;
}

// The pointer stays owned by this region. Clear, SetRect and assignment replace the cairo region,
// so fetch it again after them.
void* Region::Native() const { return m_impl->r; }

}  // namespace plat
