// The focus rectangle of a grid's or a tree's selected cell follows the cell
// when the rows or columns before it change size or number (a document run
// by the morvane program on a private X server, driven with xdotool): after
// a tree item above the selection opens and after a column left of it
// widens, the dotted frame stands on the cell and nowhere else.
#include <gtest/gtest.h>

#include <vector>

#include "WidgetX11.h"
#include "X11App.h"

namespace {

using FocusRectX11 = widgettest::WidgetX11;
using widgettest::N;
using widgettest::Xdo;

// A dotted line: a horizontal run of at least 24 pixels alternating between
// two colours, as the focus frame inverts every other pixel of a plain
// background.
struct Dotted {
  int left, right, y;
};

std::vector<Dotted> DottedRuns(const std::vector<uint32_t>& px, int w, int x0, int y0, int x1, int y1) {
  auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
  std::vector<Dotted> runs;
  for (int y = y0; y < y1; ++y) {
    int start = -1;
    for (int x = x0; x + 2 < x1; ++x) {
      const bool alternates = at(x, y) != at(x + 1, y) && at(x, y) == at(x + 2, y);
      if (alternates && start == -1)
        start = x;
      if (!alternates && start != -1) {
        if (x + 1 - start >= 24)
          runs.push_back({start, x + 1, y});
        start = -1;
      }
    }
    if (start != -1 && x1 - start >= 24)
      runs.push_back({start, x1, y});
  }
  return runs;
}

std::string Describe(const std::vector<Dotted>& runs) {
  std::string s;
  for (const Dotted& d : runs)
    s += " [" + N(d.left) + ".." + N(d.right) + " @" + N(d.y) + "]";
  return s;
}

}  // namespace

TEST_F(FocusRectX11, TheFocusFrameFollowsTheSelectedCellWhenRowsOpenOrColumnsWiden) {
  m_run.Start("focus_x11.xml");
  ASSERT_TRUE(formtest::X11App::WaitForCaption("FocusX ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  // Waits for a picture in which the dotted lines inside the rectangle all
  // lie within rows [top, bottom) and at least one does.
  auto settle = [&](int x0, int y0, int x1, int y1, int top, int bottom, int left, std::vector<Dotted>& runs) {
    return uitest::Await([&] {
      if (!m_run.Server().Screenshot(&px, &w, &h))
        return false;
      runs = DottedRuns(px, w, x0, y0, x1, y1);
      bool inside = !runs.empty();
      for (const Dotted& d : runs)
        inside = inside && d.y >= top && d.y < bottom && d.left >= left - 2;
      return inside;
    });
  };

  // The tree: rows of 17 pixels inside a 1-pixel border. "Beta" (the second
  // row) is selected with a click; opening "Alpha" above it moves it to the
  // fourth row.
  const int tx = cx + 10, ty = cy + 10;
  Xdo({"mousemove", N(tx + 80), N(ty + 1 + 17 + 8)});
  Xdo({"click", "1"});
  std::vector<Dotted> runs;
  EXPECT_TRUE(settle(tx, ty, tx + 200, ty + 150, ty + 1 + 17, ty + 1 + 34, tx, runs))
      << "the selected second row shows no focus frame:" << Describe(runs);
  Xdo({"mousemove", N(tx + 1 + 11), N(ty + 1 + 8)});
  Xdo({"click", "1"});
  EXPECT_TRUE(settle(tx, ty, tx + 200, ty + 150, ty + 1 + 51, ty + 1 + 68, tx, runs))
      << "the focus frame is not (only) on the fourth row, where the selection went:" << Describe(runs);

  // The grid: columns of 30 (row labels), 50 and 50 pixels with 1-pixel
  // lines. Clicking the cell of row 2, column 2 widens column 1 to 90, which
  // moves the cell 40 pixels right.
  const int gx = cx + 230, gy = cy + 10;
  Xdo({"mousemove", N(gx + 30 + 1 + 50 + 1 + 25), N(gy + 17 * 2 + 10)});
  Xdo({"click", "1"});
  const int movedLeft = gx + 30 + 1 + 90 + 1;
  EXPECT_TRUE(settle(gx, gy, gx + 220, gy + 150, gy, gy + 150, movedLeft, runs))
      << "a focus frame stays where the cell was before its column moved (cell now at x " << movedLeft
      << "):" << Describe(runs);
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
}
