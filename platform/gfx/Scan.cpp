#include "platform/gfx/Scan.h"

#include <algorithm>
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

// First and one-past-last pixel whose centre lies in [lo, hi].
void CentresIn(double lo, double hi, int32_t& x0, int32_t& x1) {
  x0 = int32_t(std::ceil(lo - 0.5));
  x1 = int32_t(std::floor(hi - 0.5)) + 1;
}

}  // namespace

void Ellipse(const Rect& rin, std::vector<Span>& out) {
  Rect r = rin.Normalized();
  if (r.IsEmpty()) return;
  double a = r.Width() / 2.0;
  double b = r.Height() / 2.0;
  double cx = r.left + a;
  double cy = r.top + b;
  for (int32_t y = r.top; y < r.bottom; ++y) {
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

void RoundRect(const Rect& rin, int32_t cw, int32_t ch, std::vector<Span>& out) {
  Rect r = rin.Normalized();
  if (r.IsEmpty()) return;
  cw = std::clamp(std::abs(cw), 0, r.Width());
  ch = std::clamp(std::abs(ch), 0, r.Height());
  if (cw < 2 || ch < 2) {
    for (int32_t y = r.top; y < r.bottom; ++y) out.push_back({y, r.left, r.right});
    return;
  }
  double a = cw / 2.0;
  double b = ch / 2.0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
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

void Polygon(const Point* pts, size_t n, bool alternate, std::vector<Span>& out) {
  if (n < 3) return;
  int32_t ymin = pts[0].y, ymax = pts[0].y;
  for (size_t i = 1; i < n; ++i) {
    ymin = std::min(ymin, pts[i].y);
    ymax = std::max(ymax, pts[i].y);
  }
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
      double t = (sy - p.y) / double(q.y - p.y);
      xs.push_back({p.x + t * (q.x - p.x), down ? 1 : -1});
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
      int32_t x0 = int32_t(std::ceil(xs[i].x - 0.5));
      int32_t x1 = int32_t(std::ceil(xs[i + 1].x - 0.5));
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

void Line(Point a, Point b, bool includeEnd, std::vector<Point>& out) {
  int32_t dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int32_t dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int32_t err = dx + dy;
  int32_t x = a.x, y = a.y;
  for (;;) {
    if (x == b.x && y == b.y) {
      if (includeEnd) out.push_back({x, y});
      break;
    }
    out.push_back({x, y});
    int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace plat::scan
