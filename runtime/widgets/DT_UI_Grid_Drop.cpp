// Drag and drop over the grid: rows expand when a drag rests on them,
// the grid scrolls near its top and bottom edge, an insertion marker shows
// where dropped rows would go, and a drop asks the application with a
// synchronous "DropRequest".
#include "platform/gfx/DC.h"
#include "core/DT_KeepAlive.h"
#include "platform/kernel/Kernel.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "widgets/DT_UI_Grid_Win32.h"

void Grid::DragEnter(plat::Point) {
  m_drop.hoverRow = -1;
  m_drop.hoverSince = 0;
  m_drop.lastScroll = 0;
}

plat::Rect Grid::DropMarker(plat::Point p) {
  GridHitInfo hit;
  CellAtPoint(p.x, p.y, hit);
  if (hit.row <= 0 || hit.col == -1)
    return plat::Rect{};
  const plat::Rect cell = hit.cellRect;
  const bool upper = p.y < cell.top + cell.Height() / 2;
  plat::Rect area;
  GetCellArea(area);
  const int32_t treeCol = TreeColumn();
  const plat::Rect treeCell = GetCellRect(hit.row, treeCol == -1 ? hit.col : treeCol, false, false);
  GridCellLayout l;
  LayoutCell(l, hit.row, treeCol == -1 ? hit.col : treeCol, treeCell, treeCol, false);
  int32_t left = l.text.left;
  if (m_options & GridTreeLines)
    left = std::min(upper ? left - 21 : left, treeCell.left + (p.x - treeCell.left) / 21 * 21 + 10);
  const int32_t top = upper ? cell.top - m_hLine : cell.bottom;
  const int32_t bottom = upper ? cell.top + m_hLine : cell.bottom + m_hLine;
  const plat::Rect lastCol = GetCellRect(hit.row, StepCol(GetColCount(), false, true, false, false, false), false, false);
  plat::Rect marker{std::max(left, area.left), std::max(top - 4, area.top), std::min(lastCol.right, area.right),
                    std::min(bottom + 5, area.bottom)};
  if (marker.right <= marker.left || marker.bottom <= marker.top)
    return plat::Rect{};
  return marker;
}

void Grid::DragOver(plat::Point p) {
  GridHitInfo hit;
  CellAtPoint(p.x, p.y, hit);
  if (hit.row == -1 || hit.col == -1)
    return;
  // The timers' clock, so that a drag resting over the grid is timed as
  // the application's timers are.
  const TimerQueue* timers = GetTimerQueue();
  const uint32_t now = timers ? timers->Now() : plat::TickCount();
  // A collapsed row held under the pointer for 750 ms opens.
  if (!(m_model.RowAt(hit.row).flags & RowExpanded)) {
    if (hit.row != m_drop.hoverRow) {
      m_drop.hoverRow = hit.row;
      m_drop.hoverSince = now;
    } else if (plat::TickElapsed(m_drop.hoverSince, now) >= 750) {
      SetRowExpandedEx(hit.row, true, true, true);
    }
  }
  // Near the top or bottom edge the grid scrolls a row every 60 ms.
  if ((m_gridState & GridStateVBar) && plat::TickElapsed(m_drop.lastScroll, now) > 60) {
    m_drop.lastScroll = now;
    plat::Rect client;
    GetClientRect(client);
    const int32_t zone = std::max(10, client.Height() / 10);
    int32_t step = p.y < client.top + zone ? -1 : p.y >= client.bottom - zone ? 1 : 0;
    const int32_t pos = m_vBar->GetPosition() + step;
    if (step && pos >= m_vBar->GetRangeMin() && pos <= m_vBar->GetRangeMax()) {
      InvalidateRect(m_drop.marker);
      m_drop.marker = plat::Rect{};
      UpdateNow();
      m_vBar->SetPosition(pos);
      DispatchQueuedEvents();
    }
  }
  const plat::Rect marker = DropMarker(p);
  if (marker == m_drop.marker)
    return;
  InvalidateRect(m_drop.marker);
  m_drop.marker = marker;
  InvalidateRect(m_drop.marker);
}

void Grid::DragLeave() {
  InvalidateRect(m_drop.marker);
  m_drop.marker = plat::Rect{};
}

void Grid::Drop(plat::Point p, int32_t effect, DataTransfer* transfer) {
  DragLeave();
  int32_t parent = 0, before = 0;
  if (!GetDropPoint(p, parent, before))
    return;
  // The drop's handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  Var args;
  args[u"parent"].SetInt32(parent);
  args[u"before"].SetInt32(before);
  args[u"data"].SetObject(transfer);
  const char16_t* names[] = {u"copy", u"move", u"link"};
  args[u"effect"].SetStringW(String(effect >= 0 && effect <= 2 ? names[effect] : u"none"));
  // The drop was taken with the effect it was offered: the drag's source
  // learns it (a move, say, so that it removes what moved).
  SetCurrentDropEffect(effect);
  FireEvent(String(u"DropRequest"), args, false, true);
}

void Grid::PaintDropMarker(DC* dc) {
  const plat::Rect& m = m_drop.marker;
  if (m.IsEmpty())
    return;
  plat::DC* p = dc->GetPlatformDC();
  p->FillRect(plat::Rect{m.left, m.top, m.left + 3, m.bottom}, plat::Color(0x000000));
  const int32_t mid = (m.top + m.bottom) / 2;
  p->FillRect(plat::Rect{m.left, mid - 1, m.right, mid + 1}, plat::Color(0x000000));
}
