#include "platform/gfx/Scan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace plat::scan {

namespace {

// Row of a quarter ellipse of the box (l, t, l + w, t + h): the half width at
// row y, measured at the pixel centre. Negative when the row misses it.
double HalfWidthAt(double cy, double a, double b, int32_t y) {
  double dy = (y + 0.5) - cy;
  if (b <= 0 || std::fabs(dy) >= b) return -1;
  return a * std::sqrt(1.0 - (dy * dy) / (b * b));
}

// A coordinate as a 32-bit column, saturated (conversions of doubles out of
// range are undefined).
int32_t Saturate(double v) { return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))); }

// The first pixel whose centre lies at or right of x.
int32_t ColumnOf(double x) { return Saturate(std::ceil(x - 0.5)); }

// First and one-past-last pixel whose centre lies in [lo, hi].
void CentresIn(double lo, double hi, int32_t& x0, int32_t& x1) {
  x0 = ColumnOf(lo);
  x1 = Saturate(std::floor(hi - 0.5) + 1);
}

}  // namespace

void Ellipse(const Rect& rin, Rows rows, std::vector<Span>& out) {
  Rect r = rin.Normalized();
  if (r.IsEmpty()) return;
  // Sizes in double: a rectangle may be wider than 32 bits can count.
  double a = (double(r.right) - r.left) / 2.0;
  double b = (double(r.bottom) - r.top) / 2.0;
  double cx = r.left + a;
  double cy = r.top + b;
  const int32_t yEnd = std::min(r.bottom, rows.to);
  for (int32_t y = std::max(r.top, rows.from); y < yEnd; ++y) {
    double hw = HalfWidthAt(cy, a, b, y);
    if (hw < 0) continue;
    int32_t x0, x1;
    CentresIn(cx - hw, cx + hw, x0, x1);
    // A thin ellipse still covers its centre column on every row.
    if (x1 <= x0) {
      x0 = std::clamp(int32_t(std::floor(cx)), r.left, r.right - 1);
      x1 = x0 + 1;
    }
    out.push_back({y, std::max(x0, r.left), std::min(x1, r.right)});
  }
}

void RoundRect(const Rect& rin, int32_t cw, int32_t ch, Rows rows, std::vector<Span>& out) {
  Rect r = rin.Normalized();
  if (r.IsEmpty()) return;
  cw = int32_t(std::min<int64_t>(std::abs(int64_t(cw)), int64_t(r.right) - r.left));
  ch = int32_t(std::min<int64_t>(std::abs(int64_t(ch)), int64_t(r.bottom) - r.top));
  const int32_t yBegin = std::max(r.top, rows.from), yEnd = std::min(r.bottom, rows.to);
  if (cw < 2 || ch < 2) {
    for (int32_t y = yBegin; y < yEnd; ++y) out.push_back({y, r.left, r.right});
    return;
  }
  double a = cw / 2.0;
  double b = ch / 2.0;
  for (int32_t y = yBegin; y < yEnd; ++y) {
    double cy;
    if (y < r.top + b) cy = r.top + b;
    else if (y >= r.bottom - b) cy = r.bottom - b;
    else {
      out.push_back({y, r.left, r.right});
      continue;
    }
    double hw = HalfWidthAt(cy, a, b, y);
    if (hw < 0) hw = 0;
    // Corner circles are centred a in from the left and right edges.
    int32_t x0, x1;
    CentresIn(r.left + a - hw, r.right - a + hw, x0, x1);
    x0 = std::max(x0, r.left);
    x1 = std::min(x1, r.right);
    if (x1 > x0) out.push_back({y, x0, x1});
  }
}

void Polygon(const Point* pts, size_t n, bool alternate, Rows rows, std::vector<Span>& out) {
  if (n < 3) return;
  int32_t ymin = pts[0].y, ymax = pts[0].y;
  for (size_t i = 1; i < n; ++i) {
    ymin = std::min(ymin, pts[i].y);
    ymax = std::max(ymax, pts[i].y);
  }
  ymin = std::max(ymin, rows.from);
  ymax = std::min(ymax, rows.to);
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int32_t y = ymin; y < ymax; ++y) {
    double sy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      Point p = pts[i];
      Point q = pts[(i + 1) % n];
      if (p.y == q.y) continue;
      bool down = q.y > p.y;
      double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
      if (sy < y0 || sy >= y1) continue;
      double t = (sy - p.y) / (double(q.y) - p.y);
      xs.push_back({p.x + t * (double(q.x) - p.x), down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
    int wind = 0;
    size_t rowStart = out.size();
    for (size_t i = 0; i < xs.size(); ++i) {
      bool inside;
      if (alternate) {
        inside = (i % 2) == 0;
      } else {
        wind += xs[i].dir;
        inside = wind != 0;
      }
      if (!inside || i + 1 >= xs.size()) continue;
      int32_t x0 = ColumnOf(xs[i].x);
      int32_t x1 = ColumnOf(xs[i + 1].x);
      if (x1 <= x0) continue;
      // Merge with the previous span of this row when they touch.
      if (out.size() > rowStart && out.back().x1 >= x0) {
        out.back().x1 = std::max(out.back().x1, x1);
      } else {
        out.push_back({y, x0, x1});
      }
    }
  }
}

void Erode(const std::vector<Span>& shape, int32_t width, std::vector<Span>& out) {
  if (shape.empty()) return;
  std::unordered_map<int32_t, Span> rows;
  rows.reserve(shape.size());
  for (const Span& s : shape) rows[s.y] = s;
  for (const Span& s : shape) {
    int32_t x0 = s.x0 + width;
    int32_t x1 = s.x1 - width;
    bool gone = false;
    // A diamond of radius `width`: rows d away must hold the pixel shrunk by width - |d|.
    for (int32_t d = 1; d <= width && !gone; ++d) {
      for (int32_t yy : {s.y - d, s.y + d}) {
        auto it = rows.find(yy);
        if (it == rows.end()) {
          gone = true;
          break;
        }
        x0 = std::max(x0, it->second.x0 + (width - d));
        x1 = std::min(x1, it->second.x1 - (width - d));
      }
    }
    if (!gone && x1 > x0) out.push_back({s.y, x0, x1});
  }
}

void Subtract(const std::vector<Span>& shape, const std::vector<Span>& inner, std::vector<Span>& out) {
  size_t j = 0;
  for (const Span& s : shape) {
    while (j < inner.size() && inner[j].y < s.y) ++j;
    if (j >= inner.size() || inner[j].y != s.y || inner[j].x1 <= s.x0 || inner[j].x0 >= s.x1) {
      out.push_back(s);
      continue;
    }
    const Span& h = inner[j];
    if (h.x0 > s.x0) out.push_back({s.y, s.x0, h.x0});
    if (h.x1 < s.x1) out.push_back({s.y, h.x1, s.x1});
  }
}

LinePath::LinePath(Point a, Point b, bool includeEnd) : m_a(a) {
  int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  m_sx = dx < 0 ? -1 : 1;
  m_sy = dy < 0 ? -1 : 1;
  m_dx = dx < 0 ? -dx : dx;
  m_dy = dy < 0 ? -dy : dy;
  m_count = std::max(m_dx, m_dy) + (includeEnd ? 1 : 0);
}

Point LinePath::At(int64_t k) const {
  const bool xMajor = m_dx >= m_dy;
  const int64_t major = xMajor ? m_dx : m_dy, minor = xMajor ? m_dy : m_dx;
  // k * minor / major rounded, a half rounding up: floor((2 k minor + major) / (2 major)).
  int64_t m = major == 0 ? 0 : int64_t((__int128(2) * k * minor + major) / (__int128(2) * major));
  int64_t i = xMajor ? k : m, j = xMajor ? m : k;
  return {int32_t(m_a.x + m_sx * i), int32_t(m_a.y + m_sy * j)};
}

void LinePath::StepsInAxis(bool xAxis, int64_t lo, int64_t hi, int64_t& first, int64_t& last) const {
  // Along the line each coordinate moves one way only, so the steps inside
  // [lo, hi) are one run, found by two binary searches.
  const int32_t dir = xAxis ? m_sx : m_sy;
  auto coord = [&](int64_t k) -> int64_t { return xAxis ? At(k).x : At(k).y; };
  // The first step in [0, m_count] for which `past(coordinate)` holds; past
  // must turn from false to true along the line.
  auto firstWhere = [&](auto past) {
    int64_t l = 0, h = m_count;
    while (l < h) {
      int64_t mid = l + (h - l) / 2;
      if (past(coord(mid))) h = mid;
      else l = mid + 1;
    }
    return l;
  };
  if (dir > 0) {
    first = firstWhere([&](int64_t c) { return c >= lo; });
    last = firstWhere([&](int64_t c) { return c >= hi; });
  } else {
    first = firstWhere([&](int64_t c) { return c < hi; });
    last = firstWhere([&](int64_t c) { return c < lo; });
  }
  if (last < first) last = first;
}

void LinePath::StepsIn(const Rect& box, int64_t& first, int64_t& last) const {
  int64_t xf, xl, yf, yl;
  StepsInAxis(true, box.left, box.right, xf, xl);
  StepsInAxis(false, box.top, box.bottom, yf, yl);
  first = std::max(xf, yf);
  last = std::max(first, std::min(xl, yl));
}

void LinePath::StepsInRows(int64_t y0, int64_t y1, int64_t& first, int64_t& last) const {
  StepsInAxis(false, y0, y1, first, last);
}

}  // namespace plat::scan
