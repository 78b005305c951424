// The grid's child windows, geometry, scrolling and painting.
#include <algorithm>

#include "core/DT_Status.h"
#include "db/DT_DB_RecordMacro.h"
#include "platform/gfx/DC.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_Grid_Win32.h"

namespace {

// Mixes the two colours half and half, one 8-bit channel at a time. The difference is taken as a
// signed number, so a back darker than the highlight works too: 200 over 100 gives 200 + (-50) =
// 150. Bits above the three channels stay zero.
ColorRef Blend50(ColorRef highlight, ColorRef back) {
  ColorRef out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t h = int32_t((highlight >> shift) & 0xFF), b = int32_t((back >> shift) & 0xFF);
    out |= ColorRef(h + MulDiv(b - h, 50, 100)) << shift;
  }
  return out;
}

// The common part of two rectangles. Where they lie apart or only touch, the zero rectangle comes
// back instead of one with its sides crossed, so the result can go straight to a fill or a clip.
plat::Rect Inter(const plat::Rect& a, const plat::Rect& b) {
  plat::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top)
    return plat::Rect{};
  return r;
}

// Rectangles that merely share an edge do not meet, since their common part has no width or
// height.
bool Meets(const plat::Rect& a, const plat::Rect& b) { return !Inter(a, b).IsEmpty(); }

}  // namespace

ColorRef Grid::Scheme(const char16_t* name) { return SchemeColor(FindColorName(String(name))); }

// The probe has a tall letter and one with a descender, so its height covers ordinary text. A
// measured height of 2 or less becomes 3, which keeps rows from collapsing. The view and the model
// each hold the number and must agree, so they are set together here.
void Grid::RecomputeDefaultRowHeight() {
  const String probe(u"Ag");
  const int32_t h = MeasureText(&probe, GetFont().Get(), 0, false, false).Height();
  m_defaultRowHeight = h > 2 ? h : 3;
  m_model.SetDefaultRowHeight(m_defaultRowHeight);
}

void Grid::Create() {
  // The grid moves its selection with all four arrows and Enter: the form
  // would otherwise take Up and Down to move the focus and Enter for its
  // default button, and the keys would never reach the cells.
  SetWindowFlags(0x200A40 | WindowFlagTakesVArrows | WindowFlagTakesEnter, 0);
  CreateWindow(nullptr, nullptr, 0, 0, nullptr);
  // Both bars start hidden and out of the layout: UpdateScrollBars alone gives them a place and
  // shows them. The grid listens to them, so a position set by the user or by PageUp and PageDown
  // comes back to it as a notice.
  auto makeBar = [&](Ref<Scrollbar>& bar, bool horizontal, const char16_t* name) {
    bar = DT_NEW Scrollbar();
    bar->SetElementFlags(ElementOutOfLayout | ElementCustomAdjust, 0);
    bar->SetStyle(WindowStyleFixed, 0);
    bar->SetName(String(name));
    bar->Create(this, horizontal);
    ChildInsert(bar.Get(), nullptr, false);
    bar->SetVisible(false);
    bar->AddListener(this, u"", false);
  };
  makeBar(m_hBar, true, u"Grid ScrollH");
  makeBar(m_vBar, false, u"Grid ScrollV");
  // The default height must be known before the label row and the rows made earlier are given
  // theirs below.
  RecomputeDefaultRowHeight();
  m_editor = DT_NEW GridEntryField(this);
  m_editor->SetElementFlags(ElementOutOfLayout | ElementCustomAdjust, 0);
  m_editor->SetName(String(u"Grid EF"));
  ChildInsert(m_editor.Get(), nullptr, false);
  m_editor->CreateEditor();
  m_editor->AddListener(this, u"", false);
  // Row 0 exists from the model's construction, before any font was measured. A height already
  // given to it is kept.
  if (m_model.RowAt(0).height == 0)
    m_model.RowAt(0).height = m_defaultRowHeight;
  m_model.GiveRowsTheirHeight();
  m_gridState |= GridStateLaidOut;
  MaintainNewRow();
}

// Only the height for rows still to come changes; rows in place keep theirs.
void Grid::OnFontChanged() { RecomputeDefaultRowHeight(); }

void Grid::OnSize(bool) {
  // The bars come first: whether they are shown decides the cell area in which the editor is
  // placed and the edge to which the last column snaps.
  UpdateScrollBars();
  PlaceEditor();
  ApplySnapRight();
  // The corner between the bars is remembered from the last paint, so this repaints the place it
  // held before the resize.
  InvalidateRect(m_cornerRect);
  if (m_options & GridBorder)
    Invalidate();
  // The edit state is read before the focus cell is hidden and placed anew, and editing is turned
  // on again afterwards, so a resize in the middle of an edit leaves the cell in edit.
  const bool editing = IsEditing();
  ShowFocusCell(false, false);
  UpdateFocusCell(false);
  if (editing)
    SetEditing(true, true);
}

bool Grid::AfterLayout() {
  ApplySnapRight();
  return false;
}

// Where the first column starts, counted from the window's left edge. Border, indicator band and
// tree margin add up: with all three and a line of 1 pixel it is 1 + 15 + 11 = 27. The painting of
// the band and the margin uses the same 14 and 11, so they change together.
int32_t Grid::CellsLeft() {
  return ((m_options & GridBorder) ? 1 : 0) + ((m_options & GridRowIndicator) ? 14 + m_vLine : 0) +
         ((m_options & GridShowTreeMargin) ? 11 : 0);
}

// The client area less border, indicator, tree margin and shown bars. It relies on the bar flags
// in the grid state, so it is only right once UpdateScrollBars has settled them.
void Grid::GetCellArea(plat::Rect& out) {
  GetClientRect(out);
  if (m_options & GridBorder)
    out = plat::Rect{out.left + 1, out.top + 1, out.right - 1, out.bottom - 1};
  // This replaces the left edge inset above rather than adding to it, because CellsLeft already
  // counts the border.
  out.left = CellsLeft();
  if ((m_gridState & GridStateVBar) && m_vBar)
    out.right -= GetHScrollArrowWidth();
  if ((m_gridState & GridStateHBar) && m_hBar)
    out.bottom -= GetVScrollArrowHeight();
}

// Finds a cell's place by adding up the sizes of what comes before it in scroll order; no
// positions are stored. A row or column scrolled off before the first shown one has no place and
// gives the empty rectangle. The labels, index 0, are exempt from that test because they do not
// scroll.
plat::Rect Grid::GetCellRect(int32_t row, int32_t col, bool withLines, bool clipped) {
  if (!Row(row) || !Col(col) || (row >= 1 && row < m_topRow) || (col >= 1 && col < m_leftCol))
    return plat::Rect{};
  plat::Rect area;
  GetCellArea(area);
  int32_t x = area.left, y = area.top;
  // With widths 40 and 60 and a line of 1, the third column shown starts at area.left + 41 + 61,
  // that is 102 pixels in.
  for (int32_t c = (m_model.ColAt(0).flags & ColVisible) ? 0 : StepCol(0, true, true, false, true, true); c != -1 && c != col;
       c = StepCol(c, true, true, false, false, true)) {
    x += m_model.ColAt(c).width + m_vLine;
    // A clipped request can stop at the area's edge, because whatever follows comes out empty
    // anyway. An unclipped one walks on to the cell, so its position is true even off screen.
    if (clipped && x >= area.right)
      break;
  }
  for (int32_t r = (m_model.RowAt(0).flags & RowVisible) ? 0 : StepRow(0, true, true, false, true, true); r != -1 && r != row;
       r = StepRow(r, true, true, false, false, true)) {
    y += m_model.RowAt(r).height + m_hLine;
    if (clipped && y >= area.bottom)
      break;
  }
  plat::Rect out{x, y, x + m_model.ColAt(col).width + (withLines ? m_vLine : 0),
                 y + m_model.RowAt(row).height + (withLines ? m_hLine : 0)};
  // Only right and bottom need clipping: a cell in scroll order never starts before the area's
  // left or top. A cell wholly outside is closed up first, so that callers find it with IsEmpty.
  if (clipped) {
    if (out.left >= area.right)
      out.right = out.left;
    if (out.top >= area.bottom)
      out.bottom = out.top;
    out.right = std::min(out.right, area.right);
    out.bottom = std::min(out.bottom, area.bottom);
  }
  return out;
}

// Finds the cell under a point, and the closest one when the point lies past the last row or
// column. The hit row and column are then -1, while the closest ones name the last that was
// walked. With no visible row or column the cell rectangle is left as the caller passed it.
void Grid::CellAtPoint(int32_t x, int32_t y, GridHitInfo& hit) {
  plat::Rect area;
  GetCellArea(area);
  hit.row = hit.col = hit.closestRow = hit.closestCol = -1;
  int32_t cx = area.left, left = area.left;
  for (int32_t c = (m_model.ColAt(0).flags & ColVisible) ? 0 : StepCol(0, true, true, false, true, true); c != -1;
       c = StepCol(c, true, true, false, false, true)) {
    hit.closestCol = c;
    left = cx;
    cx += m_model.ColAt(c).width + m_vLine;
    // The grid line counts with the cell before it. With widths 40 and 60 and a line of 1 from x =
    // 0, the columns end at 41 and 102, so x = 50 is in the second. Only the right edge is tested,
    // so a point left of the cells, in the indicator band, falls in the first column.
    if (x < cx) {
      hit.col = c;
      break;
    }
  }
  int32_t cy = area.top, top = area.top;
  for (int32_t r = (m_model.RowAt(0).flags & RowVisible) ? 0 : StepRow(0, true, true, false, true, true); r != -1;
       r = StepRow(r, true, true, false, false, true)) {
    hit.closestRow = r;
    top = cy;
    cy += m_model.RowAt(r).height + m_hLine;
    if (y < cy) {
      hit.row = r;
      break;
    }
  }
  if (hit.closestRow != -1 && hit.closestCol != -1)
    hit.cellRect = plat::Rect{left, top, left + m_model.ColAt(hit.closestCol).width,
                              top + m_model.RowAt(hit.closestRow).height};
}

// The row across the client width, indicator included.
void Grid::InvalidateRow(int32_t row) {
  if (!Row(row) || (row != 0 && row < m_topRow))
    return;
  plat::Rect client;
  GetClientRect(client);
  plat::Rect area;
  GetCellArea(area);
  int32_t y = area.top;
  for (int32_t i = (m_model.RowAt(0).flags & RowVisible) ? 0 : StepRow(0, true, true, false, true, true); i != -1 && i != row;
       i = StepRow(i, true, true, false, false, true)) {
    y += m_model.RowAt(i).height + m_hLine;
    // The row starts below the window, so there is nothing to repaint.
    if (y >= client.bottom)
      return;
  }
  InvalidateRect(plat::Rect{client.left, y, client.right, y + m_model.RowAt(row).height + m_hLine});
}

void Grid::InvalidateIndicator(int32_t row) {
  if (!(m_options & GridRowIndicator))
    return;
  // The first scrolled column stands in for the row: only the top and bottom of its cell are used,
  // and the band's own left and width are put in their place.
  const plat::Rect cell = GetCellRect(row, m_leftCol, true, true);
  if (cell.IsEmpty())
    return;
  const int32_t bx = (m_options & GridBorder) ? 1 : 0;
  InvalidateRect(plat::Rect{bx, cell.top, bx + 14 + m_vLine, cell.bottom});
}

void Grid::InvalidateCell(int32_t row, int32_t col) {
  plat::Rect r = GetCellRect(row, col, true, true);
  if (!r.IsEmpty())
    InvalidateRect(r);
}

void Grid::InvalidateColumnStrip(int32_t col) {
  // Row 0 serves to find the column's left and right only; the strip runs the full height of the
  // window. The rectangle is not clipped, so a column partly past the right edge is still covered.
  plat::Rect r = GetCellRect(0, col, true, false);
  if (r.IsEmpty())
    return;
  plat::Rect client;
  GetClientRect(client);
  InvalidateRect(plat::Rect{r.left, client.top, r.right, client.bottom});
}

// --- scrolling --------------------------------------------------------------------------

void Grid::ScrollTo(int32_t newTop, int32_t newLeft, bool updateBars) {
  if (!Row(newTop) || !Col(newLeft))
    return;
  // The focus rectangle and the pop-out belong to the old position. They are taken away before any
  // pixels move, or the scroll would carry their image along.
  ShowFocusCell(false, false);
  HidePopOut(true);
  // Distances are how far the content moves: negative when scrolling down or right. Two visible
  // rows of 18 with a line of 1 passed downwards give dy = -38. Hidden rows and columns take no
  // space and are skipped.
  int32_t dy = 0, dx = 0;
  if (newTop > m_topRow) {
    for (int32_t r = m_topRow; r < newTop; ++r)
      if (m_model.RowAt(r).flags & RowVisible)
        dy -= m_model.RowAt(r).height + m_hLine;
  } else {
    for (int32_t r = newTop; r < m_topRow; ++r)
      if (m_model.RowAt(r).flags & RowVisible)
        dy += m_model.RowAt(r).height + m_hLine;
  }
  if (newLeft > m_leftCol) {
    for (int32_t c = m_leftCol; c < newLeft; ++c)
      if (m_model.ColAt(c).flags & ColVisible)
        dx -= m_model.ColAt(c).width + m_vLine;
  } else {
    for (int32_t c = newLeft; c < m_leftCol; ++c)
      if (m_model.ColAt(c).flags & ColVisible)
        dx += m_model.ColAt(c).width + m_vLine;
  }
  plat::Rect rect;
  GetClientRect(rect);
  if (m_options & GridBorder)
    rect = plat::Rect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  if (m_gridState & GridStateVBar)
    rect.right -= GetHScrollArrowWidth();
  if (m_gridState & GridStateHBar)
    rect.bottom -= GetVScrollArrowHeight();
  // Must be read while the old top row and left column still stand. It marks where the scrolling
  // part begins: a purely vertical scroll leaves the labels above it alone, a purely horizontal
  // one the row labels to its left. A vertical scroll keeps the full width, so the row indicators
  // move with their rows.
  const plat::Rect first = GetCellRect(m_topRow, m_leftCol, false, false);
  if (newLeft == m_leftCol && !first.IsEmpty())
    rect.top = first.top;
  if (newTop == m_topRow && !first.IsEmpty())
    rect.left = first.left;
  const bool colChanged = newLeft != m_leftCol;
  m_topRow = newTop;
  m_leftCol = newLeft;
  if (dx || dy) {
    // A move along one axis shifts the pixels already there. Along both, labels and cells would
    // move differently, so everything is repainted. When only hidden rows were passed, both
    // distances are 0 and nothing is drawn.
    if (dx && dy)
      Invalidate();
    else
      ScrollRect(rect, dx, dy);
  }
  if (colChanged)
    ApplySnapRight();
  PlaceEditor();
  // UpdateScrollBars calls here with false, or the two would call each other.
  if (updateBars)
    UpdateScrollBars();
  UpdateFocusCell(false);
}

// How many visible rows or columns make a page from the current start, negative when paging back.
// Rows taking 20 pixels in a space of 110 give 5: the sixth would leave -10 and is not counted.
// The count is in visible positions, the unit of the scroll bars.
int32_t Grid::PageSize(bool columns, bool forward) {
  plat::Rect client;
  GetClientRect(client);
  const plat::Rect first = GetCellRect(m_topRow, m_leftCol, false, false);
  int32_t extent = columns ? client.right - first.left : client.bottom - first.top;
  // The bar of the other axis takes its strip off this one. PageUp and PageDown run only while the
  // vertical bar is shown, so the horizontal strip matters just when both are there.
  if ((m_gridState & GridStateVBar) && (m_gridState & GridStateHBar))
    extent -= columns ? GetHScrollArrowWidth() : GetVScrollArrowHeight();
  int32_t count = 0;
  int32_t i = columns ? m_leftCol : m_topRow;
  // Paging back measures the rows that would come into view, so it starts with the one before the
  // current first.
  if (!forward)
    i = columns ? StepCol(m_leftCol, false, true, false, true, false) : StepRow(m_topRow, false, true, false, true, false);
  while (i > 0 && extent > 0) {
    const int32_t size = columns ? m_model.ColAt(i).width + m_vLine : m_model.RowAt(i).height + m_hLine;
    extent -= size;
    // The first one counts even when it is larger than the whole space, otherwise a very tall row
    // could not be paged past.
    if (extent < 0 && count > 0)
      break;
    ++count;
    i = columns ? StepCol(i, forward, true, false, true, false) : StepRow(i, forward, true, false, true, false);
  }
  return forward ? count : -count;
}

void Grid::PageUp() {
  // The step for paging up is already negative, hence the plus sign. The position goes through the
  // bar, which keeps it and the grid from drifting apart.
  if (m_vBar && (m_gridState & GridStateVBar))
    m_vBar->SetPosition(m_vBar->GetPosition() + PageSize(false, false));
}

void Grid::PageDown() {
  if (m_vBar && (m_gridState & GridStateVBar))
    m_vBar->SetPosition(m_vBar->GetPosition() + PageSize(false, true));
}

namespace {

// The outcome of one fitting: whether something is left over, the start that would show the most,
// and how many visible rows or columns fit, the labels not counted.
struct Fit {
  bool overflow = false;
  int32_t proposed = 1;
  int32_t fitted = 0;
};

}  // namespace

// Decides which bars are needed, sets their range and position, and moves the start back when
// there is room before it. The state flags set here steer GetCellArea, painting and scrolling, so
// this must run after a change of sizes, counts or options that affect the space.
void Grid::UpdateScrollBars() {
  if (!m_vBar || !m_hBar)
    return;
  plat::Rect area;
  GetClientRect(area);
  if (m_options & GridBorder)
    area = plat::Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  // Whether the columns (rows) fit from the current start, and where the
  // start may move back to when there is room.
  auto fit = [&](bool columns, int32_t limit) {
    Fit f;
    // The columns start after the indicator and margin, while the rows start right at the top of
    // the area. The labels are added apart below, since they stay in view whatever the start.
    int32_t used = columns ? CellsLeft() : area.top;
    const int32_t start = columns ? m_leftCol : m_topRow;
    f.proposed = start;
    auto size = [&](int32_t i) {
      return columns ? m_model.ColAt(i).width + m_vLine : m_model.RowAt(i).height + m_hLine;
    };
    auto visible = [&](int32_t i) {
      return columns ? (m_model.ColAt(i).flags & ColVisible) != 0 : (m_model.RowAt(i).flags & RowVisible) != 0;
    };
    const int32_t count = columns ? GetColCount() : RowArrayCount();
    // The last cell's grid line may fall outside: a grid fitted to its
    // cells holds them all.
    const int32_t line = columns ? m_vLine : m_hLine;
    if (visible(0))
      used += size(0);
    for (int32_t i = start; i < count; ++i) {
      if (!visible(i))
        continue;
      used += size(i);
      if (used - line > limit) {
        f.overflow = true;
        return f;
      }
      ++f.fitted;
    }
    // Everything from the start to the end fitted, so earlier ones are taken in as long as there
    // is room. This also makes the fitted count a full page when the grid is scrolled near its
    // end.
    for (int32_t i = start - 1; i >= 1; --i) {
      if (!visible(i))
        continue;
      if (used + size(i) - line > limit) {
        // Something before the start does not fit, so the bar is still needed although the end is
        // in view.
        f.overflow = true;
        return f;
      }
      used += size(i);
      f.proposed = i;
      ++f.fitted;
    }
    return f;
  };
  // With snapping, the last column takes up whatever width is left, so there is nothing to scroll
  // sideways.
  const bool hAllowed = (m_options & GridHScroll) && !(m_options & GridSnapRight);
  const bool vAllowed = (m_options & GridVScroll) != 0;
  bool hTaken = false, vTaken = false;
  Fit cols = fit(true, area.right), rows = fit(false, area.bottom);
  // Each bar shrinks the space of the other axis. Say the columns fit and the rows do not: the
  // first pass takes the vertical bar, whose strip may push the last column out, and the second
  // pass then takes the horizontal one. A bar once taken stays, so two passes settle it.
  for (int pass = 0; pass < 2; ++pass) {
    if (cols.overflow && hAllowed && !hTaken) {
      hTaken = true;
      area.bottom -= GetVScrollArrowHeight();
      rows = fit(false, area.bottom);
    }
    if (rows.overflow && vAllowed && !vTaken) {
      vTaken = true;
      area.right -= GetHScrollArrowWidth();
      cols = fit(true, area.right);
    }
  }
  if (vTaken) {
    m_gridState |= GridStateVBar;
    // A top row past the last page widens the range to it. The range is set
    // once, wide enough for the top row, so that it never clamps the position
    // only for the position to be set back (which would announce a change
    // whose handler updates the bars again, without end).
    const int32_t pos = ToVisibleRowPos(m_topRow);
    // The position from which the last page is shown. With 100 visible rows, labels included, and
    // 9 fitting below them, it is 100 - 10 + 1 = 91: positions 91 to 99 are the last nine, as the
    // labels hold position 0.
    const int32_t last = std::max(1, m_model.VisibleRows() - (rows.fitted + ((m_model.RowAt(0).flags & RowVisible) ? 1 : 0)) + 1);
    m_vBar->SetRange(1, std::max(last, pos));
    // The area was already narrowed for both bars, so each bar lies just outside it and the corner
    // between them stays free for PaintBackground.
    m_vBar->SetRect(plat::Rect{area.right, area.top, area.right + GetHScrollArrowWidth(), area.bottom});
    m_vBar->SetVisible(true);
    if (pos != m_vBar->GetPosition())
      m_vBar->SetPosition(pos);
  } else {
    m_gridState &= ~GridStateVBar;
    m_vBar->SetVisible(false);
  }
  if (hTaken) {
    m_gridState |= GridStateHBar;
    m_hBar->SetRange(1, std::max(1, m_model.VisibleCols() - (cols.fitted + ((m_model.ColAt(0).flags & ColVisible) ? 1 : 0)) + 1));
    m_hBar->SetRect(plat::Rect{area.left, area.bottom, area.right, area.bottom + GetVScrollArrowHeight()});
    m_hBar->SetVisible(true);
    const int32_t pos = ToVisibleColPos(m_leftCol);
    // Set only when it differs, as for the vertical bar, since setting a position may announce a
    // change.
    if (pos != m_hBar->GetPosition())
      m_hBar->SetPosition(pos);
  } else {
    m_gridState &= ~GridStateHBar;
    m_hBar->SetVisible(false);
  }
  // The proposed start counts only when everything fits; otherwise the user's scroll position is
  // left alone. This comes after the state flags are set, because ScrollTo works out its scrolled
  // rectangle from them.
  const int32_t top = rows.overflow ? m_topRow : rows.proposed;
  const int32_t left = cols.overflow ? m_leftCol : cols.proposed;
  if (top != m_topRow || left != m_leftCol)
    ScrollTo(top, left, false);
  // The bar taking or giving back its strip moves the right edge the last
  // column snaps to.
  ApplySnapRight();
}

// Brings a cell into view with the least scrolling. Its ancestors are expanded first, since a row
// under a collapsed parent is not visible. A row or column that is hidden even so ends the call.
// Index 0 needs no scrolling, as the labels stay in place.
void Grid::EnsureVisible(int32_t row, int32_t col) {
  if (row == -1 || col == -1)
    return;
  if (RowInfo* r = Row(row))
    for (RowNode* a = r->node->parent; a; a = a->parent)
      SetRowExpandedEx(a->index, true, false, true);
  // Looked up only after the expansion: the records lie by value in a vector, so a pointer taken
  // earlier would not outlast its growth.
  RowInfo* r = Row(row);
  ColInfo* c = Col(col);
  if (!r || !c || !(r->flags & RowVisible) || !(c->flags & ColVisible))
    return;
  plat::Rect area;
  GetCellArea(area);
  int32_t newTop = m_topRow, newLeft = m_leftCol;
  if (row > 0 && row < m_topRow) {
    newTop = row;
  } else if (row >= m_topRow) {
    // The cell's bottom, measured from the first scrolled row.
    int32_t bottom = area.top + ((m_model.RowAt(0).flags & RowVisible) ? m_model.RowAt(0).height + m_hLine : 0);
    for (int32_t i = m_topRow; i <= row; ++i)
      if (m_model.RowAt(i).flags & RowVisible)
        bottom += m_model.RowAt(i).height + m_hLine;
    bottom -= m_hLine;
    int32_t t = m_topRow;
    // Drops rows off the top until the wanted one ends inside the area. With labels and rows of
    // 20, no lines, a height of 100 and row 1 on top, row 6 ends at 140; dropping rows 1 and 2
    // brings it to 100, so row 3 becomes the top. A row taller than the area stops at t == row and
    // is shown from its top.
    while (bottom > area.bottom && t < row) {
      if (m_model.RowAt(t).flags & RowVisible)
        bottom -= m_model.RowAt(t).height + m_hLine;
      t = StepRow(t, true, true, false, true, false);
      if (t == -1)
        break;
    }
    if (t != -1)
      newTop = t;
  }
  if (col > 0 && col < m_leftCol) {
    newLeft = col;
  } else if (col >= m_leftCol) {
    // The same reckoning for columns, from the left edge of the cells.
    int32_t right = area.left + ((m_model.ColAt(0).flags & ColVisible) ? m_model.ColAt(0).width + m_vLine : 0);
    for (int32_t i = m_leftCol; i <= col; ++i)
      if (m_model.ColAt(i).flags & ColVisible)
        right += m_model.ColAt(i).width + m_vLine;
    right -= m_vLine;
    int32_t l = m_leftCol;
    while (right > area.right && l < col) {
      if (m_model.ColAt(l).flags & ColVisible)
        right -= m_model.ColAt(l).width + m_vLine;
      l = StepCol(l, true, true, false, true, false);
      if (l == -1)
        break;
    }
    if (l != -1)
      newLeft = l;
  }
  if (newTop == m_topRow && newLeft == m_leftCol)
    return;
  // Both starts may change at once, so the whole grid is repainted instead of shifted. The focus
  // cell is hidden at the old position and placed at the new one, and the bars follow last.
  ShowFocusCell(false, false);
  Invalidate();
  m_topRow = newTop;
  m_leftCol = newLeft;
  ApplySnapRight();
  UpdateFocusCell(false);
  UpdateScrollBars();
}

// Stretches or narrows the last visible column so that it ends at the right edge. It is called
// after sizing, layout and scrolling, and does nothing when the width is already right, so
// repeated calls cost no repaint.
void Grid::ApplySnapRight() {
  if (!(m_options & GridSnapRight))
    return;
  int32_t last = StepCol(GetColCount(), false, true, false, false, false);
  if (last <= 0)
    return;
  plat::Rect client;
  GetClientRect(client);
  const plat::Rect r = GetCellRect(0, last, false, false);
  // An empty rectangle has two causes. A column scrolled off to the left has no usable start, so
  // it is left alone. One whose width is 0 still has a true left edge, and goes on so that it can
  // grow again.
  if (r.IsEmpty() && last < m_leftCol)
    return;
  // With a client width of 300, a border and a bar of 17, the edge is 300 - 1 - 17 = 282; a column
  // starting at 200 becomes 82 wide.
  int32_t right = client.right - ((m_options & GridBorder) ? 1 : 0);
  if (m_gridState & GridStateVBar)
    right -= GetHScrollArrowWidth();
  // Never negative, however far right the column starts.
  const int32_t width = std::max(0, right - r.left);
  if (width == m_model.ColAt(last).width)
    return;
  m_model.ColAt(last).width = width;
  InvalidateColumnStrip(last);
}

void Grid::FitColumn(int32_t col, const Unit& extra) { FitColumnOver(col, extra, RowArrayCount() - 1); }

// Sets the width to the widest content of the visible rows up to the last one given. Each cell is
// laid out, text fetched included, so a smaller last row saves time in a long table.
void Grid::FitColumnOver(int32_t col, const Unit& extra, int32_t lastRow) {
  if (!Col(col))
    return;
  const int32_t treeCol = TreeColumn();
  int32_t widest = 0;
  for (int32_t r = 0; r <= std::min(lastRow, RowArrayCount() - 1); ++r) {
    if (!(m_model.RowAt(r).flags & RowVisible))
      continue;
    GridCellLayout l;
    // The trial cell starts at 0, so its right edge after measuring is the width it needs. It is
    // 500 wide, the limit for the result as well: text that does not fit leaves the cell at 500.
    LayoutCell(l, r, col, plat::Rect{0, 0, 500, m_model.RowAt(r).height}, treeCol, true);
    widest = std::max(widest, l.cell.right);
  }
  // A plain text of 80 pixels starts at 1 and ends at 81, its cell at 83, and the column becomes
  // 85 plus the extra. Adding 0.5 before the cut rounds a positive extra to whole pixels.
  int32_t w = widest + 2 + int32_t(extra.ToPixels(0, 0, GetFont().Get()) + 0.5);
  SetColumnWidthPixels(col, std::min(w, 500));
}

// --- cell text and layout -------------------------------------------------------------------

String Grid::GetCellText(int32_t row, int32_t col) {
  // An error left over from earlier work would otherwise be taken for a failure of this cell.
  Status::ClearError();
  Var v = CellValue(row, col);
  ColInfo* c = Col(col);
  String text;
  if (c && !c->format.IsEmpty() && m_bound && row >= 1) {
    // The format is expanded against the current record, so the record set must stand on this row
    // first. Formats are used for rows of a bound grid only; labels and unbound cells show their
    // plain value.
    SeekBound(row);
    RecordMacroExpander expander(m_bound.Get());
    // A date cell gives plain date names ({yyyy}, {MM}, ...) its parts.
    DateTime date;
    MacroContext context;
    if (v.GetType() == VarTypeDateTime) {
      date = DateTime::FromSeconds(v.GetDateTime());
      context.date = &date;
    }
    text = expander.Expand(c->format, &context);
  } else {
    text = GridValueText(v);
  }
  // A value or format that failed shows a fixed text and makes its cell read-only, so that the
  // text cannot be edited as if it were the value. The error is cleared, or it would reach
  // whatever runs next.
  if (!Status::IsOK()) {
    Status::ClearError();
    if (CellInfo* cell = GrowCell(row, col))
      cell->flags |= CellReadOnly;
    return String(u"#N/A#");
  }
  return text;
}

// The tree is drawn in the first visible column that is not a tick column: tick cells paint their
// box alone and would show neither lines nor text. The answer is -1 when there is none, which
// matches no column in LayoutCell.
int32_t Grid::TreeColumn() {
  for (int32_t c = StepCol(-1, true, true, false, false, false); c != -1; c = StepCol(c, true, true, false, false, false))
    if (!(m_model.ColAt(c).flags & ColTick))
      return c;
  return -1;
}

// Divides a cell among its parts. The text rectangle starts as nearly the whole cell and each part
// takes its share from the left (tree, image) or the right (button), so the order of the steps is
// the order of the parts on screen. An empty rectangle means the part is absent, and the painting
// methods rely on that.
void Grid::LayoutCell(GridCellLayout& out, int32_t row, int32_t col, const plat::Rect& cellRect, int32_t treeCol,
                      bool measure) {
  RowInfo& r = m_model.RowAt(row);
  ColInfo& c = m_model.ColAt(col);
  CellInfo* cell = Cell(row, col);
  out.row = row;
  out.col = col;
  out.cell = cellRect;
  out.editable = CellEditable(row, col);
  // A column's font goes before its row's, and the grid's font serves when neither has one.
  out.font = c.font ? c.font.Get() : r.font ? r.font.Get() : GetFont().Get();
  out.align = row == 0 ? c.labelAlign : c.cellAlign;
  // The string itself; the member without the underscore is the rectangle it is drawn in.
  out.text_ = GetCellText(row, col);
  const uint32_t cellFlags = cell ? cell->flags : 0;
  const int32_t h = cellRect.Height();
  // A tick column's label stays an ordinary text, hence the row test.
  if ((cellFlags & CellTick) || ((c.flags & ColTick) && row > 0)) {
    const int32_t side = h - 2;
    int32_t x = cellRect.left + (cellRect.Width() - side) / 2, y = cellRect.top + (h - side) / 2;
    // In a row of 20 the box is 18 pixels a side, centred. A cell that cannot be edited is painted
    // without its square, and its mark gets 3 pixels more on each side, 24 in all.
    out.tick = plat::Rect{x, y, x + side, y + side};
    if (!out.editable)
      out.tick = plat::Rect{x - 3, y - 3, x + side + 3, y + side + 3};
  }
  out.text = plat::Rect{cellRect.left + 1, cellRect.top, cellRect.right, cellRect.bottom};
  if (row > 0 && col > 0 && ((cellFlags & (CellDropDown | CellLink)) || (c.flags & ColLink))) {
    // The button is about square with an odd width, so 20 gives 21. One pixel is left between it
    // and the text.
    const int32_t w = h | 1;
    out.link = plat::Rect{cellRect.right - w, cellRect.top, cellRect.right, cellRect.bottom};
    out.text.right = out.link.left - 1;
  }
  if (col == treeCol) {
    if (m_options & GridShowTreeMargin)
      out.text.left += 2;
    // With the tree margin shown the expand boxes stand there, so neither root lines nor boxes are
    // laid out in the cell.
    const bool rootLines = (m_options & GridTreeRootLines) && !(m_options & GridShowTreeMargin);
    if ((row > 0 && r.depth > 0) || rootLines) {
      // Each level takes 21 pixels, with one more level when the roots have lines. At depth 2 with
      // root lines and an indent base of 0 that is 3 levels, 63 pixels.
      const int32_t levels = (rootLines ? 1 : 0) + std::max(0, r.depth - m_treeIndentBase);
      const int32_t indent = 21 * levels;
      if ((m_options & GridTreeLines) && (r.depth > 0 || r.childCount > 0))
        out.treeLines = plat::Rect{out.text.left, cellRect.top, out.text.left + indent, cellRect.bottom};
      if (r.childCount > 0 && !(m_options & GridShowTreeMargin)) {
        // With an indent of 63 the box covers pixels 48 to 56, so its centre is at 52.
        // PaintTreeLines puts the vertical line at 63 - 1 - 10 = 52; changing 21, 15 or 9 here
        // means changing the numbers there.
        const int32_t x = out.text.left + indent - 15, y = cellRect.top + (h - 9) / 2;
        out.expand = plat::Rect{x, y, x + 9, y + 9};
      }
      out.text.left += indent + 2;
    }
  }
  if (cell && cell->image && !m_bound) {
    const int32_t iw = int32_t(cell->image->GetWidth().GetNumber()), ihOwn = int32_t(cell->image->GetHeight().GetNumber());
    // An image taller than the row gets the row's height and starts at its top; a smaller one is
    // centred.
    const int32_t ih = ihOwn <= h ? ihOwn : h;
    const int32_t y = cellRect.top + (h - ih) / 2;
    out.image = plat::Rect{out.text.left, y, out.text.left + iw, y + ih};
    out.text.left = out.image.right + 2;
  }
  out.text.right -= 2;
  // For FitColumnOver, the text and cell shrink to what they need. When the text is too long for
  // the cell given, that cell's right edge stands. The button adds its width and the pixel of gap
  // before it.
  if (measure) {
    const int32_t w = out.text_.IsEmpty() ? 0 : MeasureText(&out.text_, out.font, 0, false, false).Width();
    if (out.text.left + w < out.text.right) {
      out.text.right = out.text.left + w;
      out.cell.right = out.text.right + 2 + (out.link.IsEmpty() ? 0 : out.link.Width() + 1);
    }
    if (!out.tick.IsEmpty())
      out.cell.right = std::max(out.cell.right, out.tick.Width() + 2);
  }
}

// A cell is painted in passes, back to front: its background, the sort
// mark of a label, a tick box (alone), the image, the link button, the tree
// lines and expand box, the text, and the frame of a flashing row.
void Grid::PaintCell(DC* dc, GridCellLayout& l) {
  // Has to be first: it stores the final colours in the layout, which the button, the expand box
  // and the text then use.
  PaintCellBackground(dc, l);
  PaintSortMark(dc, l);
  if (!l.tick.IsEmpty()) {
    PaintCellTick(dc, l);
    return;
  }
  PaintCellImage(dc, l);
  PaintCellLink(dc, l);
  PaintTreeLines(dc, l);
  if (!l.expand.IsEmpty())
    DrawExpandBox(*dc, l.expand, (m_model.RowAt(l.row).flags & RowExpanded) != 0, l.back);
  PaintCellText(dc, l);
  if (m_model.RowAt(l.row).flags & RowFlashing)
    dc->FrameRectColor(plat::Rect{l.cell.left + 1, l.cell.top + 1, l.cell.right - 1, l.cell.bottom - 1}, 0x000000);
}

// The cell's colours (its own, its column's, its row's, the selection's)
// into the layout, and its background.
void Grid::PaintCellBackground(DC* dc, GridCellLayout& l) {
  plat::DC* p = dc->GetPlatformDC();
  RowInfo& r = m_model.RowAt(l.row);
  ColInfo& c = m_model.ColAt(l.col);
  CellInfo* cell = Cell(l.row, l.col);
  const bool enabled = IsEnabled();
  // Row 0 and column 0 both start from the label colour. A background of the cell's own goes
  // before the column's, and that before the row's.
  ColorRef back = (l.row > 0 && l.col > 0) ? Scheme(u"GridCell") : Scheme(u"GridLabel");
  if (cell && cell->backColor != NoColor)
    back = cell->backColor;
  else if (c.flags & ColBackColor)
    back = c.backColor;
  else if (r.flags & RowBackColor)
    back = r.backColor;
  ColorRef fore = enabled ? Scheme(u"GridCellText") : Scheme(u"GridCellTextDisabled");
  // Colours of the column or row apply only while the grid is enabled, so a disabled grid looks
  // disabled throughout.
  if (enabled && (c.flags & ColTextColor))
    fore = c.textColor;
  else if (enabled && (r.flags & RowTextColor))
    fore = r.textColor;
  const bool isSelected = l.row == m_selection.row;
  if (m_selection.Contains(l.row) ||
      ((m_options & GridRowSelect) && !(m_gridState & GridStateNoRowSelect) && isSelected && l.row > 0)) {
    // The current row follows the focus, with the system highlight while the grid has it and a
    // paler scheme colour otherwise. Other selected rows have a colour of their own. Blending
    // keeps a coloured cell recognisable under the selection.
    ColorRef hl = !isSelected ? Scheme(u"GridCellSel") : HasFocus() ? SchemeColor(ColorIdHighlight)
                                                                      : Scheme(u"GridCellSelBlur");
    back = Blend50(hl, back);
    fore = Scheme(u"GridCellText");
  }
  // Set after the selection so that a flash shows on a selected row too.
  if ((m_gridState & GridStateFlash) && l.row == m_flashRow)
    back = 0xFFFFFF;
  l.back = back;
  l.fore = fore;
  if (l.row > 0) {
    p->FillRect(l.cell, back);
  } else {
    // The parsed gradient belongs to this call and is freed once painted. If it cannot be parsed,
    // the label gets a plain background.
    Gradient* g = ParseGradient(String(u"@0;100,#f7f7f7,#bfbfa6"));
    if (g) {
      PaintGradient(*dc, l.cell, *g, back);
      FreeGradient(g);
    } else {
      p->FillRect(l.cell, back);
    }
  }
}

// A bound label's sort direction.
void Grid::PaintSortMark(DC* dc, GridCellLayout& l) {
  plat::DC* p = dc->GetPlatformDC();
  ColInfo& c = m_model.ColAt(l.col);
  if (l.row == 0 && m_bound && (m_options & GridAllowSorting) && m_bound->GetRecordCount() > 0 && c.fieldIndex != -1) {
    // State 0 draws a triangle pointing down and 1 one pointing up, each 8 pixels wide near the
    // label's right edge. Other states leave the label without a mark.
    const int32_t state = SortStateOf(l.col);
    if (state == 0 || state == 1) {
      const ColorRef color = Scheme(u"GridLabelGrid");
      const plat::Rect& b = l.cell;
      plat::Point pts[3];
      if (state == 0) {
        pts[0] = {b.right - 10, b.top + 2};
        pts[1] = {b.right - 2, b.top + 2};
        pts[2] = {b.right - 6, b.top + 11};
      } else {
        pts[0] = {b.right - 10, b.top + 11};
        pts[1] = {b.right - 2, b.top + 11};
        pts[2] = {b.right - 6, b.top + 2};
      }
      plat::Pen oldPen = p->SelectPen(plat::Pen{plat::PenStyle::Solid, 1, color});
      plat::Brush oldBrush = p->SelectBrush(plat::Brush::Solid(color));
      p->Polygon(pts, 3);
      p->SelectPen(oldPen);
      p->SelectBrush(oldBrush);
    }
  }
}

void Grid::PaintCellTick(DC* dc, GridCellLayout& l) {
  ColInfo& c = m_model.ColAt(l.col);
  CellInfo* cell = Cell(l.row, l.col);
  const bool enabled = IsEnabled();
  {
    bool ticked;
    // With a declared value for on, the whole text must match it, upper or lower case alike.
    // Without one the first character decides, so 1, True and yes are ticked, and 0, False and no
    // are not.
    if (c.flags & ColTickOn) {
      ticked = l.text_.EqualsNoCase(c.tickOnValue);
    } else {
      const char16_t f = l.text_.GetAt(0);
      ticked = f == u'1' || f == u'T' || f == u'Y' || f == u't' || f == u'y';
    }
    uint32_t flags = (l.editable ? CheckSquare : 0) | ((cell && (cell->flags & CellTickPressed)) ? CheckInnerFrame : 0) |
                     (enabled ? CheckEnabled : 0);
    // Tested before the tick, so an empty value in a three-state cell shows the third state
    // whatever the comparison above gave.
    if (cell && (cell->flags & CellTriState) && l.text_.IsEmpty())
      flags |= CheckThirdState | CheckNoShading;
    else if (ticked)
      flags |= CheckMark;
    DrawCheckBox(*dc, l.tick, flags);
  }
}

void Grid::PaintCellImage(DC* dc, GridCellLayout& l) {
  CellInfo* cell = Cell(l.row, l.col);
  // LayoutCell leaves this rectangle empty for bound grids and for cells without an image, and
  // overlays are then not drawn either.
  if (cell && !l.image.IsEmpty()) {
    if (cell->image)
      cell->image->Draw(*dc, l.image.left, l.image.top, true, -1, -1);
    // An overlay (a tree item's run state) shows the image through its key colour.
    for (Image* img : {cell->overlay1.Get(), cell->overlay2.Get()})
      if (img)
        img->DrawOverlay(*dc, l.image.left, l.image.top);
  }
}

// The button of a link or drop-down cell.
void Grid::PaintCellLink(DC* dc, GridCellLayout& l) {
  plat::DC* p = dc->GetPlatformDC();
  CellInfo* cell = Cell(l.row, l.col);
  const bool enabled = IsEnabled();
  const ColorRef back = l.back;
  if (!l.link.IsEmpty()) {
    // Handed to DrawButtonFace by address, so the arrow or dots are drawn in the rectangle that it
    // leaves here.
    plat::Rect content = l.link;
    DrawButtonFace(*dc, l.link, (enabled ? FaceEnabled : 0) | ((cell && (cell->flags & CellLinkPressed)) ? FacePressed : 0),
                   back, &content);
    if (cell && (cell->flags & CellDropDown)) {
      DrawButtonArrow(*dc, content, enabled, ArrowDown);
    } else {
      plat::Rect t{content.left, content.top - 1, content.right, content.bottom + 1};
      plat::Font old = p->SelectFont(GetFont()->GetPlatformFont());
      p->SetTextColor(0x000000);
      p->SetBkMode(plat::BkMode::Transparent);
      dc->DrawText(String(u"..."), t, plat::DtSingleLine | plat::DtCenter | plat::DtNoPrefix);
      p->SelectFont(old);
    }
  }
}

void Grid::PaintTreeLines(DC* dc, GridCellLayout& l) {
  plat::DC* p = dc->GetPlatformDC();
  RowInfo& r = m_model.RowAt(l.row);
  if (!l.treeLines.IsEmpty()) {
    ColorRef g = Scheme(u"GridCellGrid");
    ColorRef pen = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t v = int32_t((g >> shift) & 0xFF);
      // Each channel loses a fifth, so 200 becomes 160 and the lines stand out a little from the
      // grid lines.
      pen |= ColorRef(v + MulDiv(-v, 20, 100)) << shift;
    }
    plat::Pen oldPen = p->SelectPen(plat::Pen{plat::PenStyle::Solid, 1, pen});
    // The branch runs from the vertical line, 10 pixels in, to the text side at mid-height. A row
    // with siblings after it has the vertical line through its full height; the last child's stops
    // at the branch. A root has the branch alone.
    int32_t x = l.treeLines.right - 1;
    const int32_t ymid = (l.treeLines.top + l.treeLines.bottom) / 2;
    p->MoveTo({x, ymid});
    p->LineTo({x - 10, ymid});
    RowNode* n = r.node.get();
    if (r.depth > 0) {
      p->MoveTo({x - 10, l.cell.top});
      p->LineTo({x - 10, n->nextSibling ? l.cell.bottom : ymid + 1});
    }
    // Climbs the ancestors, 21 pixels left for each. An ancestor with a later sibling needs its
    // line carried through this row; under a last child the place stays blank.
    for (RowNode* a = n->parent; a; a = a->parent) {
      x -= 21;
      if (a->nextSibling) {
        p->MoveTo({x - 10, l.cell.top});
        p->LineTo({x - 10, l.cell.bottom});
      }
    }
    p->SelectPen(oldPen);
  }
}

void Grid::PaintCellText(DC* dc, GridCellLayout& l) {
  plat::DC* p = dc->GetPlatformDC();
  if (!l.text_.IsEmpty()) {
    plat::Font old = p->SelectFont(l.font ? l.font->GetPlatformFont() : plat::Font());
    p->SetTextColor(l.fore);
    p->SetBkMode(plat::BkMode::Transparent);
    // Values other than 1 and 2 align left. DtNoPrefix keeps an ampersand in the data as a
    // character instead of an underline mark.
    const uint32_t align = l.align == 1 ? plat::DtRight : l.align == 2 ? plat::DtCenter : plat::DtLeft;
    plat::Rect t = l.text;
    dc->DrawText(l.text_, t, plat::DtSingleLine | plat::DtVCenter | plat::DtNoPrefix | align);
    p->SelectFont(old);
  }
}

// --- painting ---------------------------------------------------------------------------------

// What the passes of one paint share: the rows and columns in scroll order
// within the cell area, with their positions.
struct Grid::PaintPlan {
  plat::Rect client{}, area{};
  int32_t treeCol = -1;
  ColorRef gridColor = 0;
  std::vector<int32_t> rows, cols;
  // Parallel to the lists above: rowY[i] is the top of rows[i] and colX[j] the left of cols[j].
  std::vector<int32_t> rowY, colX;
  // Where the cells end, filled in by PaintCells and read by PaintRowIndicators, so those two run
  // in that order.
  int32_t lastX = 0, lastY = 0;
};

// The grid is painted in passes, back to front: the background, the cells
// with their lines, the row indicators, the tree margin, the focus
// rectangle, the drop marker and the border.
void Grid::Paint(DC* dc, const plat::Rect& update) {
  PaintPlan plan;
  GetClientRect(plan.client);
  GetCellArea(plan.area);
  plan.treeCol = TreeColumn();
  plan.gridColor = Scheme(u"GridCellGrid");
  const plat::Rect& area = plan.area;
  std::vector<int32_t>& rows = plan.rows;
  std::vector<int32_t>& cols = plan.cols;
  std::vector<int32_t>& rowY = plan.rowY;
  std::vector<int32_t>& colX = plan.colX;
  // Rows and columns in scroll order, within the cell area.
  {
    int32_t y = area.top;
    // Ends at the first row that would start below the area, so the last one listed may be cut off
    // by it.
    for (int32_t r = (m_model.RowAt(0).flags & RowVisible) ? 0 : StepRow(0, true, true, false, true, true);
         r != -1 && y < area.bottom; r = StepRow(r, true, true, false, false, true)) {
      rows.push_back(r);
      rowY.push_back(y);
      y += m_model.RowAt(r).height + m_hLine;
    }
    int32_t x = area.left;
    for (int32_t c = (m_model.ColAt(0).flags & ColVisible) ? 0 : StepCol(0, true, true, false, true, true);
         c != -1 && x < area.right; c = StepCol(c, true, true, false, false, true)) {
      cols.push_back(c);
      colX.push_back(x);
      x += m_model.ColAt(c).width + m_vLine;
    }
  }
  // Starting values for a grid with no rows or columns to show: its lines then have no length.
  plan.lastX = area.left;
  plan.lastY = area.top;
  PaintBackground(dc, update, plan);
  PaintCells(dc, update, plan);
  PaintRowIndicators(dc, plan);
  PaintTreeMargin(dc, plan);
  PaintFocusRect(dc, update);
  PaintDropMarker(dc);
  PaintBorder(dc, plan);
}

void Grid::PaintBackground(DC* dc, const plat::Rect& update, const PaintPlan& plan) {
  plat::DC* p = dc->GetPlatformDC();
  const plat::Rect& client = plan.client;
  p->FillRect(update, (m_options & GridSolidNonCell) ? Scheme(u"GridCell")
                      : IsEnabled()                  ? Scheme(u"GridNonCell")
                                                     : Scheme(u"GridNonCellDisabled"));
  // Kept for OnSize, which repaints this place when the window changes. Neither bar covers the
  // corner, so it is filled here.
  m_cornerRect = plat::Rect{};
  if ((m_gridState & GridStateVBar) && (m_gridState & GridStateHBar)) {
    plat::Rect inner = client;
    if (m_options & GridBorder)
      inner = plat::Rect{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    m_cornerRect = plat::Rect{inner.right - GetHScrollArrowWidth(), inner.bottom - GetVScrollArrowHeight(),
                              inner.right, inner.bottom};
    p->FillRect(Inter(m_cornerRect, update), plat::SysColor(plat::SysColorBtnFace));
  }
}

// The cells of the rows and columns the update meets, then the grid lines.
void Grid::PaintCells(DC* dc, const plat::Rect& update, PaintPlan& plan) {
  plat::DC* p = dc->GetPlatformDC();
  const plat::Rect& area = plan.area;
  const std::vector<int32_t>& rows = plan.rows;
  const std::vector<int32_t>& cols = plan.cols;
  const std::vector<int32_t>& rowY = plan.rowY;
  const std::vector<int32_t>& colX = plan.colX;
  const int32_t treeCol = plan.treeCol;
  const ColorRef gridColor = plan.gridColor;
  // The cells are clipped to the cell area within the context's own clip: a
  // windowless grid shares its host's context, whose clip is in device
  // pixels and places the grid on its host.
  p->Save();
  p->IntersectClipRect(Inter(area, update));
  int32_t& lastX = plan.lastX;
  int32_t& lastY = plan.lastY;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t row = rows[i];
    const int32_t y = rowY[i], h = m_model.RowAt(row).height;
    // Reckoned before the row may be skipped, so the vertical lines and the indicator band reach
    // the last row even when only the first is repainted.
    lastY = y + h + m_hLine;
    if (y + h + m_hLine <= update.top || y >= update.bottom)
      continue;
    for (size_t j = 0; j < cols.size(); ++j) {
      const int32_t col = cols[j];
      const int32_t x = colX[j], w = m_model.ColAt(col).width;
      const plat::Rect cell{x, y, x + w, y + h};
      // The test includes the grid lines, so an update touching just a line still repaints its
      // cell.
      if (!Meets(plat::Rect{cell.left, cell.top, cell.right + m_vLine, cell.bottom + m_hLine}, update))
        continue;
      GridCellLayout l;
      LayoutCell(l, row, col, cell, treeCol, false);
      PaintCell(dc, l);
    }
  }
  if (!cols.empty())
    lastX = colX.back() + m_model.ColAt(cols.back()).width + m_vLine;
  // The lines go on after the cells, over anything painted past a cell's edge. They run only as
  // far as the last cell, leaving the space beyond blank, and the clip confines them to the
  // update.
  if (m_hLine)
    for (size_t i = 0; i < rows.size(); ++i) {
      const int32_t y = rowY[i] + m_model.RowAt(rows[i]).height;
      p->FillRect(plat::Rect{area.left, y, lastX, y + m_hLine}, gridColor);
    }
  if (m_vLine)
    for (size_t j = 0; j < cols.size(); ++j) {
      const int32_t x = colX[j] + m_model.ColAt(cols[j]).width;
      p->FillRect(plat::Rect{x, area.top, x + m_vLine, lastY}, gridColor);
    }
  // Undone before the indicators and the tree margin, which lie left of the cell area and would be
  // clipped away.
  p->Restore(-1);
}

// The row indicator band.
void Grid::PaintRowIndicators(DC* dc, const PaintPlan& plan) {
  plat::DC* p = dc->GetPlatformDC();
  const plat::Rect& client = plan.client;
  const plat::Rect& area = plan.area;
  const std::vector<int32_t>& rows = plan.rows;
  const std::vector<int32_t>& rowY = plan.rowY;
  const ColorRef gridColor = plan.gridColor;
  const int32_t lastY = plan.lastY;
  if (m_options & GridRowIndicator) {
    const int32_t bx = client.left + ((m_options & GridBorder) ? 1 : 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int32_t row = rows[i], y = rowY[i], h = m_model.RowAt(row).height;
      if (y >= area.bottom)
        break;
      // No clip to the cell area holds here, so the height is cut by hand to keep the band off the
      // horizontal bar.
      p->FillRect(plat::Rect{bx, y, bx + 14, std::min(y + h, area.bottom)}, Scheme(u"GridLabel"));
      p->FillRect(plat::Rect{bx, y + h, bx + 14 + m_vLine, y + h + m_hLine}, gridColor);
      uint32_t state;
      if (row > 0 && m_bound) {
        // A bound row takes its state from its record, and a row whose record cannot be reached
        // shows none. Otherwise the row's own flags are shifted to the same bits:
        // RowNewPlaceholder, 0x8, becomes 1 and RowModified, 0x10, becomes 2.
        state = SeekBound(row) ? m_bound->GetRecordFlags() & 7 : 0;
      } else {
        state = (m_model.RowAt(row).flags >> 3) & 3;
      }
      if (row == m_selection.row && row > 0) {
        // The arrow's height is made even, so that its point falls at exactly half. A row of 20
        // gives 14, held to 10; a row of 12 gives 6.
        const int32_t t = std::min((h - 5) & ~1, 10);
        const int32_t u = y + (h - t) / 2;
        plat::Point pts[3] = {{bx + 1, u}, {bx + t / 2 + 1, u + t / 2}, {bx + 1, u + t}};
        const ColorRef color = Scheme(u"GridRowIndicator");
        plat::Pen oldPen = p->SelectPen(plat::Pen{plat::PenStyle::Solid, 1, color});
        plat::Brush oldBrush = p->SelectBrush(plat::Brush::Solid(color));
        p->Polygon(pts, 3);
        p->SelectPen(oldPen);
        p->SelectBrush(oldBrush);
      }
      const int32_t rr = bx + 14;
      // One mark at most is drawn: the star of four strokes for bit 1 goes before the cross for
      // bit 4, and that before the square for bit 2.
      if (state & 1) {
        const int32_t yy = y + (h - 5) / 2;
        plat::Pen oldPen = p->SelectPen(plat::Pen{plat::PenStyle::Solid, 1, Scheme(u"GridRowIndicatorNew")});
        const plat::Point seg[4][2] = {{{rr - 6, yy + 2}, {rr - 1, yy + 2}}, {{rr - 4, yy}, {rr - 4, yy + 5}},
                                       {{rr - 6, yy}, {rr - 1, yy + 5}}, {{rr - 2, yy}, {rr - 7, yy + 5}}};
        for (const auto& s : seg) {
          p->MoveTo(s[0]);
          p->LineTo(s[1]);
        }
        p->SelectPen(oldPen);
      } else if (state & 4) {
        plat::Pen oldPen = p->SelectPen(plat::Pen{plat::PenStyle::Solid, 1, Scheme(u"GridRowIndicatorDel")});
        p->MoveTo({rr - 6, y + 5});
        p->LineTo({rr - 1, y + 10});
        p->MoveTo({rr - 2, y + 5});
        p->LineTo({rr - 7, y + 10});
        p->SelectPen(oldPen);
      } else if (state & 2) {
        p->FillRect(plat::Rect{bx + 8, y + 4, bx + 13, y + 9}, Scheme(u"GridRowIndicatorMod"));
      }
    }
    if (!rows.empty())
      p->FillRect(plat::Rect{bx + 14, area.top, bx + 14 + m_vLine, std::min(lastY, area.bottom)}, gridColor);
  }
}

void Grid::PaintTreeMargin(DC* dc, const PaintPlan& plan) {
  plat::DC* p = dc->GetPlatformDC();
  const plat::Rect& client = plan.client;
  const std::vector<int32_t>& rows = plan.rows;
  const std::vector<int32_t>& rowY = plan.rowY;
  const ColorRef gridColor = plan.gridColor;
  if (m_options & GridShowTreeMargin) {
    const int32_t mx = client.left + ((m_options & GridRowIndicator) ? 14 + m_vLine : 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int32_t row = rows[i], y = rowY[i], h = m_model.RowAt(row).height;
      p->FillRect(plat::Rect{mx, y, mx + 11 + m_vLine, y + h + m_hLine}, gridColor);
      if (m_model.RowAt(row).childCount > 0) {
        // The box is at most 11 pixels a side and shrinks with a low row. A row of 18 has it 3
        // pixels down, a row of 8 fills its height.
        const int32_t s = std::min(11, h);
        const int32_t by = y + (h - s) / 2;
        DrawExpandBox(*dc, plat::Rect{mx, by, mx + s, by + s}, (m_model.RowAt(row).flags & RowExpanded) != 0,
                      Scheme(u"GridLabelGrid"));
      }
    }
  }
}

void Grid::PaintFocusRect(DC* dc, const plat::Rect& update) {
  plat::DC* p = dc->GetPlatformDC();
  // The focus rectangle goes where the selected cell is now: a column
  // resized or a row shown or hidden since it was last placed moved the
  // cell, and a rectangle kept from then would mark where it was.
  if ((m_gridState & GridStateFocusShown) && !(m_gridState & (GridStateEditing | GridStateResizing))) {
    m_focusRect = FocusCellRect();
    if (Meets(m_focusRect, update))
      p->DrawFocusRect(m_focusRect);
  }
}

void Grid::PaintBorder(DC* dc, const PaintPlan& plan) {
  const plat::Rect& client = plan.client;
  if (m_options & GridBorder) {
    // The frame goes on last, so no earlier pass can paint over it, and its place is remembered;
    // without a border that is the zero rectangle.
    m_borderRect = client;
    dc->FrameRectColor(client, Scheme(u"GridBorder"));
  } else {
    m_borderRect = plat::Rect{};
  }
}
