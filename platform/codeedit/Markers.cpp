// Marker symbols and the fold margin's choice of marker.
#include "platform/codeedit/Markers.h"

#include <algorithm>

namespace plat::codeedit {

namespace {

// Draws a margin marker into a cell and picks which fold marker a line shows. The two public
// functions are independent: FoldMarkerBit reads stored fold levels and yields a bit, while
// DrawMarker takes a marker definition and works out its geometry from the cell alone. This helper
// joins two points with the pen selected at the time, so callers select the pen first.
void Line(DC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  dc.MoveTo(Point{x0, y0});
  dc.LineTo(Point{x1, y1});
}

}  // namespace

void DrawMarker(DC& dc, const MarkerDef& m, const Rect& cell) {
  DCSaver saver(dc);
  // The symbol keeps two pixels clear on each side of the cell's shorter dimension but never
  // shrinks below four: a 16 by 16 cell gives 12, a 6 by 6 cell gives 4.
  const int32_t size = std::max(4, std::min(cell.Width(), cell.Height()) - 4);
  const int32_t cx = cell.left + cell.Width() / 2, cy = cell.top + cell.Height() / 2;
  const int32_t half = size / 2;
  // The far edges are the near ones plus size, not cx + half, so an odd size loses no pixel: 13
  // has a half of 6 and still spans 13.
  const Rect box(cx - half, cy - half, cx - half + size, cy - half + size);
  dc.SelectPen(Pen::Solid(m.fore));
  dc.SelectBrush(Brush::Solid(m.back));
  switch (m.symbol) {
    case SC_MARK_CIRCLE: dc.Ellipse(box); break;
    case SC_MARK_ROUNDRECT: dc.RoundRect(box, size / 2, size / 2); break;
    case SC_MARK_SMALLRECT: dc.Rectangle(box.Deflate(size / 6, size / 6)); break;
    case SC_MARK_ARROW: {
      Point pts[3] = {{box.left + 1, box.top}, {box.right - 1, cy}, {box.left + 1, box.bottom}};
      dc.Polygon(pts, 3);
      break;
    }
    case SC_MARK_SHORTARROW: {
      Point pts[7] = {{box.left, cy - half / 2}, {cx, cy - half / 2}, {cx, box.top},      {box.right, cy},
                      {cx, box.bottom},          {cx, cy + half / 2}, {box.left, cy + half / 2}};
      dc.Polygon(pts, 7);
      break;
    }
    case SC_MARK_ARROWDOWN: {
      Point pts[3] = {{box.left, box.top + 1}, {box.right, box.top + 1}, {cx, box.bottom - 1}};
      dc.Polygon(pts, 3);
      break;
    }
    case SC_MARK_MINUS:
    case SC_MARK_PLUS:
      dc.SelectPen(Pen::Solid(m.back));
      Line(dc, box.left, cy, box.right, cy);
      if (m.symbol == SC_MARK_PLUS) Line(dc, cx, box.top, cx, box.bottom);
      break;
    case SC_MARK_VLINE:
    case SC_MARK_LCORNER:
    case SC_MARK_TCORNER:
      dc.SelectPen(Pen::Solid(m.back));
      // The corner that ends a block stops just past the middle; the other two run the full cell
      // height, so that they join the lines of the cells above and below.
      Line(dc, cx, cell.top, cx, m.symbol == SC_MARK_LCORNER ? cy + 1 : cell.bottom);
      if (m.symbol != SC_MARK_VLINE) Line(dc, cx, cy, cell.right - 2, cy);
      break;
    case SC_MARK_BOXPLUS:
    case SC_MARK_BOXMINUS:
    case SC_MARK_BOXPLUSCONNECTED:
    case SC_MARK_BOXMINUSCONNECTED: {
      Rect sq = box.Deflate(1, 1);
      dc.SelectPen(Pen::Solid(m.back));
      if (m.symbol == SC_MARK_BOXPLUSCONNECTED || m.symbol == SC_MARK_BOXMINUSCONNECTED)
        Line(dc, cx, cell.top, cx, sq.top);
      // Only the unconnected plus leaves the space below empty; a connected plus is folded too,
      // but the block around it continues.
      if (m.symbol != SC_MARK_BOXPLUS) Line(dc, cx, sq.bottom, cx, cell.bottom);  // a block goes on below
      // The square is filled in the foreground colour, so the sign drawn next in the background
      // colour stands out on it.
      dc.SelectBrush(Brush::Solid(m.fore));
      dc.Rectangle(sq);
      dc.SelectPen(Pen::Solid(m.back));
      Line(dc, sq.left + 2, cy, sq.right - 2, cy);
      if (m.symbol == SC_MARK_BOXPLUS || m.symbol == SC_MARK_BOXPLUSCONNECTED) Line(dc, cx, sq.top + 2, cx, sq.bottom - 2);
      break;
    }
    default:  // SC_MARK_EMPTY, SC_MARK_BACKGROUND (drawn behind the text) and unknown symbols
      break;
  }
}

uint32_t FoldMarkerBit(const Document& doc, int32_t line) {
  const LineData& d = doc.Line(line);
  const int32_t level = d.level & SC_FOLDLEVELNUMBERMASK;
  // Past the last line the level counts as the base, so a block still open at the end of the
  // document gets its closing marker there.
  const int32_t next = doc.ValidLine(line + 1) ? doc.Line(line + 1).level & SC_FOLDLEVELNUMBERMASK : SC_FOLDLEVELBASE;
  auto bit = [](int32_t marker) { return 1u << marker; };
  // The header test comes first, because a header nested in another block is also deeper than the
  // base and would otherwise get a plain body or tail marker.
  if (d.level & SC_FOLDLEVELHEADERFLAG) {
    if (d.expanded) return bit(level > SC_FOLDLEVELBASE ? SC_MARKNUM_FOLDEROPENMID : SC_MARKNUM_FOLDEROPEN);
    return bit(level > SC_FOLDLEVELBASE ? SC_MARKNUM_FOLDEREND : SC_MARKNUM_FOLDER);
  }
  if (level <= SC_FOLDLEVELBASE) return 0;
  // A drop in level ends a block. From base + 2 to base + 1 an outer block goes on, giving the mid
  // tail; from base + 1 to base nothing is left open, giving the final tail.
  if (next < level) return bit(next > SC_FOLDLEVELBASE ? SC_MARKNUM_FOLDERMIDTAIL : SC_MARKNUM_FOLDERTAIL);
  return bit(SC_MARKNUM_FOLDERSUB);
}

}  // namespace plat::codeedit
