// The grid's mouse and keyboard: the hit test and its pixel zones, presses
// with click tracking and the drag request, column and row resizing, the
// click events, the row flash, the wheel, drop points and the keys.
#include "host/DT_App_Win32.h"
#include "core/DT_KeepAlive.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_Grid_Win32.h"

namespace {

// The right and bottom edges are outside: with left 10 and right 20, x = 19 is in and x = 20 is
// not. An empty rectangle contains no point.
bool Inside(const plat::Rect& r, int32_t x, int32_t y) {
  return !r.IsEmpty() && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Sets the grid's by-user bit while a handler runs.
struct ByUser {
  explicit ByUser(uint32_t& state) : m_state(state), m_was(state & GridStateByUser) { m_state |= GridStateByUser; }
  // Puts back the bit as it was before, so an inner guard does not switch it off for an outer one.
  // Other state bits that changed in the meantime are kept.
  ~ByUser() { m_state = (m_state & ~GridStateByUser) | m_was; }
  uint32_t& m_state;
  uint32_t m_was;
};

// A key the grid acted on goes no further: the in-place editor, which has
// the focus during an edit, would act on it too (an arrow would move its
// caret off the selected text, so that typing appends).
bool Consumed() {
  Window::MarkKeyConsumed();
  return true;
}

}  // namespace

// CellAtPoint finds the cell, LayoutCell its parts, and the rest turns them into kind, which
// selects the cursor, and flags, which ButtonDown acts on. A point may have no row or column of
// its own and still have a closest cell, whose rectangle is used for the borders.
void Grid::HitTest(bool rightButton, int32_t x, int32_t y, GridHitInfo& hit) {
  hit = GridHitInfo();
  hit.x = x;
  hit.y = y;
  hit.rightButton = rightButton;
  CellAtPoint(x, y, hit);
  if (hit.closestRow == -1 || hit.closestCol == -1)
    return;
  GridCellLayout l;
  LayoutCell(l, hit.closestRow, hit.closestCol, hit.cellRect, TreeColumn(), false);
  hit.tickRect = l.tick;
  hit.linkRect = l.link;
  if (hit.row != -1 && hit.col != -1) {
    // 0x10 means the point is on a cell, 0x20 that this cell lies in row 0 or column 0. 0x100
    // means a row was hit but no column.
    hit.flags |= 0x10;
    if (hit.row == 0 || hit.col == 0)
      hit.flags |= 0x20;
  } else if (hit.row != -1) {
    hit.flags |= 0x100;
  }
  const plat::Rect& cr = hit.cellRect;
  int32_t colBorder = -1, rowBorder = -1;
  // Columns are sized from row 0 only, unless GridAnyRowResize lets the borders in the other rows
  // work too.
  if ((m_options & GridColResize) && hit.row != -1 && (hit.row == 0 || (m_options & GridAnyRowResize))) {
    if (hit.col == -1) {
      if (x - cr.right < 5)
        colBorder = hit.closestCol;
    } else if (hit.col == 0) {
      if (cr.right - x < 5)
        colBorder = 0;
    } else if (x - cr.left < 5) {
      // The first 5 pixels of a cell belong to the border of the column before it, the last 5 to
      // its own. In a cell from 100 to 200, x = 103 sizes the previous column and x = 196 this
      // one.
      colBorder = StepCol(hit.col, false, true, false, false, true);
    } else if (cr.right - x < 5) {
      colBorder = hit.col;
    }
  }
  if ((m_options & GridRowResize) && hit.col == 0) {
    if (hit.row == -1) {
      if (y - cr.bottom < 5)
        rowBorder = hit.closestRow;
    } else if (hit.row == 0) {
      if (cr.bottom - y < 5)
        rowBorder = 0;
    } else if (y - cr.top < 5) {
      rowBorder = StepRow(hit.row, false, true, false, false, true);
    } else if (cr.bottom - y < 5) {
      rowBorder = hit.row;
    }
  }
  // Where a row border and a column border meet, as in the corner cell, the row border wins.
  if (rowBorder != -1) {
    hit.kind = 2;
    hit.resizeIndex = rowBorder;
    hit.flags |= 0x2;
    hit.resizeRect = rowBorder == hit.closestRow ? cr : GetCellRect(rowBorder, hit.closestCol, false, false);
  } else if (colBorder != -1) {
    hit.kind = 1;
    hit.resizeIndex = colBorder;
    hit.flags |= 0x1;
    hit.resizeRect = colBorder == hit.closestCol ? cr : GetCellRect(hit.closestRow, colBorder, false, false);
  }
  if (hit.row != -1 && hit.col != -1) {
    if (Inside(l.tick, x, y) && CellEditable(hit.row, hit.col)) {
      hit.kind = 6;
      hit.flags |= 0x4;
    } else if (Inside(l.link, x, y) && LinkActive(hit.row, hit.col)) {
      hit.kind = 6;
      hit.flags |= 0x8;
    }
  }
  if (m_selection.Contains(hit.row))
    hit.flags |= 0x80;
  if (m_options & GridShowTreeMargin) {
    plat::Rect client;
    GetClientRect(client);
    // The margin starts after the row indicator, if there is one. With client.left 0 and m_vLine 1
    // it begins at 15, so x from 15 to 25 hits the expand box.
    const int32_t mx = client.left + ((m_options & GridRowIndicator) ? 14 + m_vLine : 0);
    if (x >= mx && x < mx + 11 && hit.row != -1)
      hit.flags |= 0x40;
  } else if ((m_options & GridTreeLines) && Inside(l.expand, x, y)) {
    hit.flags |= 0x40;
  }
}

bool Grid::ButtonDown(bool rightButton, int32_t x, int32_t y, uint32_t keys) {
  ByUser byUser(m_gridState);
  if (!IsEnabled())
    return false;
  // The press selects a row and fires events whose handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  GridHitInfo hit;
  HitTest(rightButton, x, y, hit);
  if (hit.flags & 0x100)
    SetSelectedRow(hit.row);
  if ((hit.flags & 0x40) && !rightButton) {
    if (hit.row != -1)
      SetRowExpandedEx(hit.row, !IsRowExpanded(hit.row), true, true);
    return true;
  }
  // The right button on a row's +/- box is a press on that row: the row is
  // selected (so that a context menu is the row's) and stays as expanded as
  // it was.
  if ((hit.flags & 0x40) && hit.row != -1 && hit.col == -1 && TreeColumn() != -1) {
    hit.col = TreeColumn();
    hit.flags |= 0x10;
  }
  if (!(hit.flags & 0x10))
    return true;
  if (!rightButton) {
    if (hit.flags & 0x3) {
      ResizeLoop(hit);
      return true;
    }
    // The pressed state is stored in the cell's flags, so a cell that does not exist yet is grown
    // for it.
    if (CellInfo* cell = (hit.flags & 0xC) ? GrowCell(hit.row, hit.col) : nullptr) {
      cell->flags |= (hit.flags & 0x4) ? CellTickPressed : CellLinkPressed;
      InvalidateCell(hit.row, hit.col);
    }
  }
  // False means a drag took over and there is no click. The pressed flags set above cannot be left
  // behind, since TrackButton starts no drag from a tick or a link.
  if (!TrackButton(hit))
    return true;
  GridHitInfo up = hit;
  if (!rightButton && (hit.flags & 0xC)) {
    // Looked up again instead of kept from above, because the tracking in between may have run
    // handlers that changed the rows.
    if (CellInfo* cell = Cell(hit.row, hit.col)) {
      cell->flags &= ~(CellTickPressed | CellLinkPressed);
      InvalidateCell(hit.row, hit.col);
    }
    const plat::Point p = GetMousePosition(true);
    const plat::Rect& part = (hit.flags & 0x4) ? hit.tickRect : hit.linkRect;
    // A release off the tick or link cancels it. The click event may still follow if the pointer
    // is on the cell, but with InLink false.
    if (!Inside(part, p.x, p.y))
      up.flags &= ~0xCu;
    else if (hit.flags & 0x4)
      ToggleTick(hit.row, hit.col);
  }
  SetFocus();
  // A click is a press and a release on the same cell: a press released
  // elsewhere selects and edits nothing.
  const plat::Point p = GetMousePosition(true);
  const plat::Rect pressed = GetCellRect(hit.row, hit.col, true, false);
  if (Inside(pressed, p.x, p.y)) {
    SelectCell(hit.row, hit.col, keys, true);
    FireClickEvents(up, keys);
    CellInfo* cell = Cell(hit.row, hit.col);
    // A click beside the box of a tick cell selects the cell but opens no editor. The column's
    // ColTick counts for rows below the header only.
    const bool tickCell = (cell && (cell->flags & CellTick)) || ((m_model.ColAt(hit.col).flags & ColTick) && hit.row > 0);
    if (!(up.flags & 0xC) && !tickCell)
      SetEditing(true, true);
  }
  return true;
}

bool Grid::TrackButton(const GridHitInfo& hit) {
  // A press whose button is already up and whose release was taken before
  // it (one posted again after the edit it ended) has no release to wait
  // for: waiting would take the next click's. A release still queued behind
  // the press is its own: a busy application reads a quick gesture at once.
  const plat::UINT up = hit.rightButton ? plat::WM_RBUTTONUP : plat::WM_LBUTTONUP;
  plat::MSG queued;
  if (plat::GetAsyncKeyState(hit.rightButton ? plat::VK_RBUTTON : plat::VK_LBUTTON) >= 0 &&
      !plat::PeekMessage(&queued, nullptr, up, up, plat::PM_NOREMOVE))
    return true;
  // The drag threshold counts from where the press happened, wherever the
  // pointer is by the time the press is handled.
  const plat::Point start{hit.x, hit.y};
  const bool canDrag = !hit.rightButton && !(hit.flags & 0xC) && hit.row != -1;
  PressTracker tracker(this, hit.rightButton ? WaitRButtonUp : WaitLButtonUp);
  bool dragged = false;
  for (;;) {
    const int code = tracker.Step();
    m_gridState |= GridStateByUser;
    if (tracker.Ends(code))
      break;
    if (!canDrag || dragged)
      continue;
    const plat::Point now = GetMousePosition(true);
    if (!Window::ExceedsDragThreshold(start, now))
      continue;
    dragged = true;
    std::vector<int32_t> rows;
    // Dragging a selected row takes the whole selection along: with rows 2 and 3 selected, a drag
    // from 3 lists both, while a drag from row 5 lists just 5 and leaves the selection as it is.
    if (m_selection.Contains(hit.row))
      rows = m_selection.Rows();
    else
      rows.push_back(hit.row);
    Var list;
    for (size_t i = 0; i < rows.size(); ++i) {
      list[int32_t(i)].SetInt32(rows[i]);
      if (RowInfo* r = Row(rows[i])) {
        r->flags |= RowFlashing;
        InvalidateRow(rows[i]);
      }
    }
    UpdateNow();
    // The capture is given up before the event, so that a handler can run a drag and drop of its
    // own with the mouse.
    tracker.Release();
    ClearDragStarted();
    Var args;
    args[u"Rows"] = list;
    FireDragRequest(args);
    const bool started = WasDragStarted();
    for (int32_t r = 1; r < RowArrayCount(); ++r)
      if (m_model.RowAt(r).flags & RowFlashing) {
        m_model.RowAt(r).flags &= ~RowFlashing;
        InvalidateRow(r);
      }
    if (started)
      return false;
    // No handler started a drag, so tracking goes on to the release and the press can still be a
    // click. As dragged stays true, a press requests a drag at most once.
    tracker.Capture();
  }
  tracker.Release();
  return true;
}

void Grid::FireDragRequest(const Var& args) { FireEvent(String(u"DragRequest"), args, false, true); }

void Grid::ResizeLoop(const GridHitInfo& hit) {
  const bool wasEditing = IsEditing();
  ShowFocusCell(false, true);
  // While this bit is set MouseMove returns early, so it cannot replace the sizing cursor set
  // below.
  m_gridState |= GridStateResizing;
  const bool column = hit.kind == 1;
  SetCursorKind(column ? plat::CursorSizeWE : plat::CursorSizeNS, true);
  UpdateNow();
  {
    PressTracker tracker(this, WaitLButtonUp);
    for (;;) {
      const int code = tracker.Step();
      if (tracker.Ends(code))
        break;
      plat::Rect client;
      GetClientRect(client);
      const plat::Point p = GetMousePosition(true);
      if (column) {
        // The border stays at least 10 pixels from the column's left edge and 2 from the client's
        // right edge, less the scroll bar. With left 100 and right 400 without a bar, a pointer at
        // 105 gives width 10, one at 500 gives 398 - 100 = 298.
        int32_t limit = client.right - 2 - ((m_gridState & GridStateVBar) ? GetHScrollArrowWidth() : 0);
        int32_t xx = std::min(std::max(p.x, hit.resizeRect.left + 10), limit);
        SetColWidth(hit.resizeIndex, Unit::FromPixels(xx - hit.resizeRect.left));
      } else {
        int32_t limit = client.bottom - 2 - ((m_gridState & GridStateHBar) ? GetVScrollArrowHeight() : 0);
        int32_t yy = std::min(std::max(p.y, hit.resizeRect.top + 10), limit);
        SetRowHeight(hit.resizeIndex, Unit::FromPixels(yy - hit.resizeRect.top));
      }
      UpdateNow();
    }
  }
  SetCursorKind(plat::CursorArrow, true);
  m_gridState &= ~GridStateResizing;
  UpdateFocusCell(true);
  if (wasEditing)
    SetEditing(true, true);
}

void Grid::FireClickEvents(const GridHitInfo& hit, uint32_t keys) {
  if (IsEditing() || hit.row == -1 || hit.col == -1)
    return;
  // The row's flash and click events run handlers that may remove the grid.
  KeepAlive<Grid> keep(this);
  if (hit.row > 0 && (m_options & GridRowClickFlash)) {
    m_flashRow = hit.row;
    m_gridState |= GridStateFlash;
    InvalidateRow(hit.row);
    RunAnimation(90, hit.row, 350);
    // AnimationStep flips the bit at each step, so it may be left either way at the end. It is
    // cleared here and the row repainted before m_flashRow is reset.
    m_gridState &= ~GridStateFlash;
    InvalidateRow(hit.row);
    m_flashRow = -1;
  }
  Var args;
  args[u"Row"].SetInt32(hit.row);
  args[u"Col"].SetInt32(hit.col);
  args[u"CTRL"].SetBool((keys & plat::MK_CONTROL) != 0);
  args[u"InLink"].SetBool((hit.flags & 0x8) != 0);
  // Row 0 is tested first, so the corner cell counts as a column header.
  const char16_t* name = hit.row == 0 ? u"ColumnHeaderClicked" : hit.col == 0 ? u"RowHeaderClicked" : u"CellClicked";
  FireEvent(String(name), args, true, true);
  if (ColInfo* c = Col(hit.col))
    if (c->column)
      c->column->FireEvent(String(u"Clicked"), Var(), true, true);
}

bool Grid::AnimationStep(intptr_t argument) {
  m_gridState ^= GridStateFlash;
  InvalidateRow(int32_t(argument));
  return true;
}

// The keyboard's counterpart to FireClickEvents, used for Enter. There is no pointer position, so
// InLink tells whether the cell is a link at all, and the row does not flash.
void Grid::FireClickForSelectedCell() {
  CellInfo* cell = Cell(m_selection.row, m_selection.col);
  if (!cell)
    return;
  // The cell's click handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  Var args;
  args[u"Row"].SetInt32(m_selection.row);
  args[u"Col"].SetInt32(m_selection.col);
  args[u"CTRL"].SetBool((plat::GetKeyState(plat::VK_CONTROL) & 0x8000) != 0);
  args[u"InLink"].SetBool((cell->flags & CellLink) != 0);
  const char16_t* name = m_selection.row == 0 ? u"ColumnHeaderClicked"
                         : m_selection.col == 0 ? u"RowHeaderClicked"
                                              : u"CellClicked";
  FireEvent(String(name), args, true, false);
  if (ColInfo* c = Col(m_selection.col))
    if (c->column)
      c->column->FireEvent(String(u"Clicked"), Var(), true, true);
}

bool Grid::RButtonDown(const MouseInput& mouse) {
  ButtonDown(true, mouse.x, mouse.y, mouse.keys);
  return Widget<FormDataElementSIP>::RButtonDown(mouse);
}

bool Grid::DoubleClick(const MouseInput& mouse) {
  ByUser byUser(m_gridState);
  // The header's events and the column drag run handlers that may remove the grid.
  KeepAlive<Grid> keep(this);
  GridHitInfo hit;
  HitTest(false, mouse.x, mouse.y, hit);
  if ((hit.flags & 0x1) && (m_options & GridColClickFit))
    FitColumn(hit.resizeIndex, Unit());
  SetEditing(true, true);
  Var args;
  args[u"Row"].SetInt32(hit.row);
  args[u"Col"].SetInt32(hit.col);
  args[u"CTRL"].SetBool((mouse.keys & plat::MK_CONTROL) != 0);
  // The order of the tests decides: the corner is a column header, and a point in column 0 without
  // a row is still a row header. NonCellDoubleClicked is left for the remaining points without a
  // row or column.
  const char16_t* name = hit.row == 0                       ? u"ColumnHeaderDoubleClicked"
                         : hit.col == 0                     ? u"RowHeaderDoubleClicked"
                         : (hit.row == -1 || hit.col == -1) ? u"NonCellDoubleClicked"
                                                            : u"CellDoubleClicked";
  FireEvent(String(name), args, true, false);
  return true;
}

bool Grid::MouseMove(const MouseInput& mouse) {
  if (IsEditing() || (m_gridState & GridStateResizing))
    return false;
  GridHitInfo hit;
  HitTest(false, mouse.x, mouse.y, hit);
  // A column's border sizes west-east, a row's north-south.
  SetCursorKind(hit.kind == 1   ? plat::CursorSizeWE
                : hit.kind == 2 ? plat::CursorSizeNS
                : hit.kind == 6 ? plat::CursorHand
                                : plat::CursorArrow,
                true);
  UpdatePopOut(plat::Point{mouse.x, mouse.y}, false);
  return Widget<FormDataElementSIP>::MouseMove(mouse);
}

void Grid::MouseLeave(const MouseInput& mouse) {
  // The pointer left for the pop-out over its cell, which closes itself
  // when the pointer leaves it.
  if (!m_popOut || !m_popOut->HasPointer())
    UpdatePopOut(plat::Point{mouse.x, mouse.y}, false);
  Widget<FormDataElementSIP>::MouseLeave(mouse);
}

// One notch moves one row.
bool Grid::MouseWheel(double notches) {
  if (!m_vBar || !(m_gridState & GridStateVBar))
    return true;
  // Positive notches move towards the first row: from position 10, 2 notches give 8. The
  // conversion drops fractions, so half a notch moves nothing. The result is kept within the bar's
  // range.
  int32_t pos = m_vBar->GetPosition() - int32_t(notches);
  pos = std::max(m_vBar->GetRangeMin(), std::min(pos, m_vBar->GetRangeMax()));
  if (pos != m_vBar->GetPosition())
    m_vBar->SetPosition(pos);
  return true;
}

// Both results are row identifiers, not indices. A parent of 0 stands for the top level, a before
// of 0 for no row to insert in front of. The header and points off the cells are refused.
bool Grid::GetDropPoint(plat::Point p, int32_t& parent, int32_t& before) {
  parent = before = 0;
  GridHitInfo hit;
  CellAtPoint(p.x, p.y, hit);
  if (hit.row <= 0 || hit.col == -1)
    return false;
  const plat::Rect cell = hit.cellRect;
  const bool upper = p.y < cell.top + cell.Height() / 2;
  GridCellLayout l;
  const int32_t treeCol = TreeColumn();
  LayoutCell(l, hit.row, treeCol == -1 ? hit.col : treeCol, GetCellRect(hit.row, treeCol == -1 ? hit.col : treeCol, false, false),
             treeCol, false);
  const int32_t t = l.text.left;
  RowNode* n = m_model.RowAt(hit.row).node.get();
  RowNode* par;
  RowNode* bef;
  // More than 21 pixels right of the text's left edge, the lower half of a row means a drop into
  // it, ahead of its first child. The upper half still means a place before the row itself.
  if (p.x > t + 21) {
    if (upper) {
      par = n->parent;
      bef = n;
    } else {
      par = n;
      bef = n->firstChild;
    }
  } else {
    par = n->parent;
    if (upper) {
      bef = n;
    } else {
      RowInfo* next = Row(hit.row + 1);
      bef = next && next->node->parent == n->parent ? next->node.get() : nullptr;
    }
    // Each further 21 pixels to the left climb one level and place the drop behind the ancestor
    // reached. With the text at 100 the first edge is 79 and the next 58, so a pointer at 60
    // climbs once and one at 50 twice, if there are that many parents.
    for (int32_t edge = t - 21; p.x < edge && par; edge -= 21) {
      bef = par->nextSibling;
      par = par->parent;
    }
  }
  parent = par ? par->id : 0;
  before = bef ? bef->id : 0;
  return true;
}

// --- keys ------------------------------------------------------------------------------------------

void Grid::MoveHorizontal(bool forward) {
  const bool wasEditing = IsEditing();
  SetEditing(false, true);
  // Past the last column, or on a row without data, the move goes on in the next row at its first
  // usable column; going backward it takes the previous row's last one. With no such row the
  // selection stays.
  const int32_t next = StepCol(m_selection.col, forward, true, true, true, false);
  RowInfo* r = Row(m_selection.row);
  if (next != -1 && r && (r->flags & RowData)) {
    SelectCell(m_selection.row, next, 0, true);
  } else {
    const int32_t col = StepCol(forward ? -1 : GetColCount(), forward, true, true, true, false);
    const int32_t row = StepRow(m_selection.row, forward, true, true, true, false);
    if (col != -1 && row != -1)
      SelectCell(row, col, 0, true);
  }
  // SetEditing checks the new cell itself, so the edit stays closed if that cell cannot be edited.
  if (wasEditing)
    SetEditing(true, true);
}

void Grid::MoveVertical(bool forward) {
  const bool wasEditing = IsEditing();
  SetEditing(false, true);
  const int32_t row = StepRow(m_selection.row, forward, true, true, true, false);
  if (row != -1)
    SelectCell(row, m_selection.col, 0, true);
  if (wasEditing)
    SetEditing(true, true);
}

bool Grid::OnKeyDown(uint32_t key, uint32_t keyData) {
  ByUser byUser(m_gridState);
  // The key's events (selection, edit, Enter) run handlers that may remove the grid.
  KeepAlive<Grid> keep(this);
  if (m_selection.row == -1 || m_selection.col == -1)
    return Widget<FormDataElementSIP>::OnKeyDown(key, keyData);
  bool enterIsTab = false;
  if (Ref<Element> form = GetForm(false))
    if (form->IsKindOf(u"Form"))
      enterIsTab = static_cast<Form*>(form.Get())->IsEnterTab();
  const bool shift = (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) != 0;
  if (key == plat::VK_TAB || (key == plat::VK_RETURN && enterIsTab)) {
    if (!Row(m_selection.row) || !Col(m_selection.col))
      return Widget<FormDataElementSIP>::OnKeyDown(key, keyData);
    MoveHorizontal(!shift);
    return Consumed();
  }
  if (key == plat::VK_ESCAPE && IsEditing()) {
    SetEditing(false, false);
    return Consumed();
  }
  if (key == plat::VK_DELETE) {
    // During an edit the key belongs to the text. Otherwise the grid removes nothing itself and
    // just fires the request.
    if (IsEditing())
      return false;
    FireEvent(String(u"DeleteRequested"), Var(), false, false);
    return true;
  }
  if (key == plat::VK_RETURN) {
    if (IsEditing()) {
      SetEditing(false, true);
      return Consumed();
    }
    // Enter outside an edit acts as a click on the cell and then, unless the base class takes the
    // key below, moves down one row.
    FireClickForSelectedCell();
  }
  const bool arrows = key == plat::VK_LEFT || key == plat::VK_RIGHT || key == plat::VK_UP || key == plat::VK_DOWN;
  if (key != plat::VK_RETURN && key != plat::VK_F2 && !arrows)
    return Widget<FormDataElementSIP>::OnKeyDown(key, keyData);
  // Tested after the click events, whose handlers may have removed the row or column.
  if (!Row(m_selection.row) || !Col(m_selection.col))
    return Widget<FormDataElementSIP>::OnKeyDown(key, keyData);
  // Returning false without marking the key consumed lets the editor move its caret. Up and Down
  // go on instead: they commit and reopen the edit in the next row.
  if ((key == plat::VK_LEFT || key == plat::VK_RIGHT) && IsEditing())
    return false;
  if (!IsEditing() && Widget<FormDataElementSIP>::OnKeyDown(key, keyData))
    return true;
  switch (key) {
  case plat::VK_RETURN:
  case plat::VK_DOWN: MoveVertical(true); break;
  case plat::VK_UP: MoveVertical(false); break;
  case plat::VK_LEFT: MoveHorizontal(false); break;
  case plat::VK_RIGHT: MoveHorizontal(true); break;
  case plat::VK_F2:
    if (!IsEditing())
      SetEditing(true, true);
    break;
  default: break;
  }
  return Consumed();
}
