// The grid's selection, the in-place editor and the store of cell values.
//
// Editing states: idle; editing (GridStateEditing); editing with changes
// (GridStateEditing and GridStateEditorDirty). Enter, moves, a click outside,
// focus leaving both grid and editor, a disabled grid and small editor
// rectangles commit; Esc discards.
#include "core/DT_Fatal.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "widgets/DT_UI_Grid_Win32.h"

// --- selection --------------------------------------------------------------------------------

void Grid::SelectCell(int32_t row, int32_t col, uint32_t keys, bool select) {
  // Selecting the current cell again is no move. Its row is put back among the selected rows,
  // which an earlier Ctrl click may have taken it out of, and no event is fired.
  if (row == m_selection.row && col == m_selection.col) {
    if (row != -1)
      m_selection.Add(row);
    return;
  }
  // The selection's events run handlers that may remove the grid.
  KeepAlive<Grid> keep(this);
  // This comes before any change because it ends an open edit with commit, and CommitEdit writes
  // to m_selection.row and m_selection.col, which must still name the edited cell.
  ShowFocusCell(false, true);
  // Read after the edit has ended, since its handlers may have moved the selection. The Shift
  // range needs it as well, because ClearSelection sets m_selection.row to -1.
  const int32_t old = m_selection.row;
  if (select) {
    if ((m_options & GridMultipleSel) && (keys & plat::MK_CONTROL) && Row(row)) {
      if (m_selection.Contains(row))
        m_selection.Remove(row);
      else
        m_selection.Add(row);
      InvalidateRow(row);
    } else if ((m_options & GridMultipleSel) && (keys & plat::MK_SHIFT) && old != -1) {
      ClearSelection();
      // The range runs either way from the current row: with row 5 current, a Shift click on row 2
      // adds rows 2 to 5. The clicked row then becomes the current one, so the next range starts
      // there.
      for (int32_t i = std::min(row, old); i <= std::max(row, old); ++i)
        if (Row(i)) {
          m_selection.Add(i);
          InvalidateRow(i);
        }
    } else {
      ClearSelection();
      if (Row(row))
        m_selection.Add(row);
    }
  }
  InvalidateRow(old);
  m_selection.row = row;
  m_selection.col = col;
  InvalidateRow(row);
  EnsureVisible(row, col);
  UpdateFocusCell(true);
  // Fired last, when the row, the column and the selected rows are final, because a handler may
  // select another cell or remove the grid.
  FireSelectionChanged();
}

// The rows are invalidated before the list is emptied, since afterwards nothing tells which of
// them need repainting. No event is fired here; SelectCell does that once the new cell is set.
void Grid::ClearSelection() {
  InvalidateRow(m_selection.row);
  m_selection.row = m_selection.col = -1;
  for (int32_t r : m_selection.Rows())
    InvalidateRow(r);
  m_selection.ClearRows();
}

void Grid::FireSelectionChanged() {
  if (m_gridState & GridStateNoSelectionEvents)
    return;
  Var args;
  args[u"row"].SetInt32(m_selection.row);
  args[u"col"].SetInt32(m_selection.col);
  args[u"ctrl"].SetBool((plat::GetKeyState(plat::VK_CONTROL) & 0x8000) != 0);
  args[u"byUser"].SetBool((m_gridState & GridStateByUser) != 0);
  FireEvent(String(u"SelectionChanged"), args, false, false);
}

void Grid::SetSelectionEvents(bool enabled) {
  m_gridState = enabled ? (m_gridState & ~GridStateNoSelectionEvents) : (m_gridState | GridStateNoSelectionEvents);
}

void Grid::ShowFocusCell(bool focused, bool force) {
  // Without force, a call that changes nothing stops here. SelectCell and ResizeLoop pass force so
  // that an open edit is ended even when the focus cell is not marked as shown.
  if (!force && ((m_gridState & GridStateFocusShown) != 0) == focused)
    return;
  if (focused) {
    int32_t row = m_selection.row, col = m_selection.col;
    if (row == -1)
      row = StepRow(0, true, true, false, true, true);
    if (col == -1)
      col = StepCol(0, true, true, false, true, true);
    if (row == -1 || col == -1)
      return;
    // A row that had to be found first is selected through SelectCell, which updates the focus
    // cell itself, so nothing is left to do for this call.
    if (row != m_selection.row) {
      SelectCell(row, col, 0, true);
      return;
    }
    m_gridState |= GridStateFocusShown;
    InvalidateRect(m_focusRect);
    m_focusRect = FocusCellRect();
    InvalidateRect(m_focusRect);
    if (m_options & GridRowIndicator)
      InvalidateRow(m_selection.row);
  } else {
    m_gridState &= ~GridStateFocusShown;
    if (IsEditing())
      SetEditing(false, true);
    InvalidateRect(m_focusRect);
    if ((m_options & GridRowIndicator) && m_selection.row != -1)
      InvalidateRow(m_selection.row);
  }
}

// Empty for a missing or hidden row or column. With GridRowSelect the selected cell's rectangle is
// widened to the whole row: from the first column StepCol finds, or the area's left edge if that
// column has no rectangle, to the area's right edge.
plat::Rect Grid::FocusCellRect() {
  RowInfo* r = Row(m_selection.row);
  ColInfo* c = Col(m_selection.col);
  if (!r || !c || !(r->flags & RowVisible) || !(c->flags & ColVisible))
    return plat::Rect{};
  plat::Rect cell = GetCellRect(m_selection.row, m_selection.col, false, true);
  if (cell.IsEmpty() || !(m_options & GridRowSelect))
    return cell;
  plat::Rect area;
  GetCellArea(area);
  const plat::Rect first = GetCellRect(m_selection.row, StepCol(0, true, true, false, true, true), false, true);
  cell.left = first.IsEmpty() ? area.left : first.left;
  cell.right = area.right;
  return cell;
}

bool Grid::HasFocus() {
  Window* focused = Window::GetFocusedElement();
  return focused && (focused == this || focused == m_editor.Get());
}

void Grid::SetFocus() {
  if (IsEditing() && m_editor) {
    m_editor->SetFocus();
    return;
  }
  Widget<FormDataElementSIP>::SetFocus();
}

void Grid::OnFocusChanged(bool gained, Element* other) {
  // Focus passing between the grid and its editor stays within the control, so the base class is
  // not told. GridEntryField::OnFocusChanged fires the grid's events when focus comes or goes
  // through the editor.
  if (other != m_editor.Get())
    Widget<FormDataElementSIP>::OnFocusChanged(gained, other);
  UpdateFocusCell(true);
}

void Grid::OnEnabledChanged() {
  if (!IsEnabled())
    SetEditing(false, true);
  Invalidate();
}

// The anchor is the whole grid on the screen unless the selected cell has a rectangle. Cell
// rectangles are relative to the grid: a grid at 100,200 with the cell's corner at 10,20 gives
// 110,220.
void Grid::GetAnchorRect(plat::Rect& out) {
  GetScreenRect(out);
  const plat::Rect cell = GetCellRect(m_selection.row, m_selection.col, false, true);
  if (m_selection.row == -1 || m_selection.col == -1 || cell.IsEmpty())
    return;
  out = plat::Rect{out.left + cell.left, out.top + cell.top, out.left + cell.right, out.top + cell.bottom};
}

// --- editing ------------------------------------------------------------------------------------

bool Grid::CellEditable(int32_t row, int32_t col) {
  RowInfo* r = Row(row);
  ColInfo* c = Col(col);
  if (!r || !c || !(r->flags & RowData) || !(c->flags & ColEditable))
    return false;
  // A cell without a CellInfo carries no flags, so it cannot be read-only.
  CellInfo* cell = Cell(row, col);
  return !cell || !(cell->flags & CellReadOnly);
}

bool Grid::LinkActive(int32_t row, int32_t col) {
  RowInfo* r = Row(row);
  return CellEditable(row, col) || (r && (r->flags & RowLinkActive));
}

void Grid::SetEditing(bool on, bool commit) {
  // Asking for the state the grid is already in does nothing, so callers may end an edit without
  // checking for one.
  if (on == IsEditing() || !(m_options & GridAutoEdit) || !m_editor)
    return;
  // Starting or ending the edit fires the cell's events; their handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  if (on) {
    if (!CanTakeFocus() || !CellEditable(m_selection.row, m_selection.col))
      return;
    LoadEditor();
    // The bit must be set before PlaceEditor, which works out a rectangle only while editing.
    // PlaceEditor may end the edit again through SetEditing if too little of the cell is visible,
    // hence the IsEditing test after it.
    m_gridState |= GridStateEditing;
    HidePopOut(true);
    m_editor->PushCapture(false, false, false);
    PlaceEditor();
    if (!IsEditing())
      return;
    m_editor->SetWindowFlags(WindowFlagTabStop, 0);
    m_editor->SetVisible(true);
    m_editor->SetEnabled(true);
    m_editor->SetFocus();
    m_editor->SelectAll();
    Invalidate();
    return;
  }
  // The commit must precede clearing the state bits, because CommitEdit does nothing once
  // GridStateEditing is gone.
  if (commit)
    CommitEdit();
  m_editor->PopCapture();
  m_gridState &= ~(GridStateEditing | GridStateEditorDirty);
  m_editor->SetWindowFlags(0, WindowFlagTabStop);
  // The focus returns to the grid before the editor is hidden and disabled; a hidden, disabled
  // window holding the focus would leave key presses without a useful target.
  if (Window::GetFocusedElement() == m_editor.Get())
    Widget<FormDataElementSIP>::SetFocus();
  m_editor->SetVisible(false);
  m_editor->SetEnabled(false);
  InvalidateRect(m_focusRect);
  // What CommitEdit kept in m_refusal is shown only now, with the editor closed. The member is
  // emptied first, so that another edit ending while the box is open does not show the same text
  // again.
  if (!m_refusal.IsEmpty()) {
    const String text = m_refusal;
    m_refusal = String();
    ShowMessageBox(text, MbkError, MbkOk, GetForm(false).Get());
  }
}

void Grid::StartCellEdit(int32_t row, int32_t col) {
  // Moving to another cell commits an edit in progress there. On the cell being edited both calls
  // do nothing and the edit goes on.
  SelectCell(row, col, 0, true);
  SetEditing(true, true);
}

void Grid::LoadEditor() {
  m_editor->SetText(String());
  m_editor->SetText(GetCellText(m_selection.row, m_selection.col));
  m_editor->Element::SetDirty(false);
  m_gridState &= ~GridStateEditorDirty;
}

void Grid::CommitEdit() {
  if ((m_gridState & (GridStateEditing | GridStateEditorDirty)) != (GridStateEditing | GridStateEditorDirty))
    return;
  // Cleared before the write, whose events may end the edit from a handler: the nested commit then
  // returns at the test above and the value is not written twice.
  m_gridState &= ~GridStateEditorDirty;
  m_editor->Element::SetDirty(false);
  const String text = m_editor->GetText();
  Var value;
  if (text.IsEmpty())
    value.SetNull();
  else
    value.SetStringW(text);
  // The old value, read without committing again.
  Var old;
  ColInfo* c = Col(m_selection.col);
  if (m_bound && m_selection.row >= 1 && c && c->fieldIndex != -1)
    old = ReadBoundCell(m_selection.row, m_selection.col);
  else if (CellInfo* cell = Cell(m_selection.row, m_selection.col))
    old = cell->value;
  else
    old.SetNull();
  bool equal;
  // Two texts are compared as text. Otherwise the type must match too: an old number 5 and a typed
  // "5" differ and are written, while an old null and an emptied editor are equal, so nothing is
  // written or fired.
  if (VarIsText(old) && VarIsText(value))
    equal = GridValueText(old) == value.GetStringW();
  else
    equal = old.IsEqual(value, true) && old.GetType() == value.GetType();
  if (equal)
    return;
  // A bound field refuses what its column cannot hold (no number, out of
  // range, a fraction for a whole number, no date): the cell keeps its
  // value, no "CellChanged" is fired, and the user is told once the edit
  // has ended.
  Status::ClearError();
  {
    Recordset::UserEdits typed(m_bound ? m_bound->GetRecordset().Get() : nullptr);
    SetCellValue(m_selection.row, m_selection.col, value, true, true, false);
  }
  if (!Status::IsOK()) {
    m_refusal = Status::GetErrorText();
    Status::ClearError();
  }
}

void Grid::PlaceEditor() {
  if (!m_editor)
    return;
  plat::Rect r{};
  // The editor covers the part of the cell inside the cell area. A cell from 90 to 130 in an area
  // ending at 105 leaves 15 pixels, less than the 20 needed below, so the edit is committed and
  // closed.
  if (IsEditing()) {
    plat::Rect area;
    GetCellArea(area);
    const plat::Rect cell = GetCellRect(m_selection.row, m_selection.col, false, false);
    r = plat::Rect{std::max(area.left, cell.left), std::max(area.top, cell.top), std::min(area.right, cell.right),
                   std::min(area.bottom, cell.bottom)};
  }
  if (r.Width() >= 20 && r.Height() >= 12) {
    m_editor->SetRect(r);
    return;
  }
  if (IsEditing())
    SetEditing(false, true);
}

// Typing marks the edit at once, so that an Enter right behind it commits
// even before the editor's "Changed" has come round through the queue.
void Grid::OnEditorChanged() {
  if (IsEditing())
    m_gridState |= GridStateEditorDirty;
}

void Grid::SetCellValue(int32_t row, int32_t col, const Var& value, bool fire, bool byUser, bool stopEdit) {
  if (row < 0 || col < 0 || row > kMaxGridRow || col > kMaxGridCol)
    return;
  // Ending the edit and moving the selection fire events whose handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  // Remembered before the edit is ended, so that it can be opened again once the value is stored.
  // CommitEdit passes stopEdit as false, since it already runs inside an ending edit.
  const bool wasEditing = IsEditing();
  if (stopEdit) {
    // Typed text is committed before the new value is stored, so if both go to the same cell the
    // new value wins.
    SetEditing(false, true);
    ShowFocusCell(false, false);
  }
  ColInfo* c = Col(col);
  // Row 0 and columns with fieldIndex -1 keep their values in the grid's own cells even when the
  // grid is bound.
  if (m_bound && row >= 1 && c && c->fieldIndex != -1) {
    if (!WriteBoundCell(row, col, value))
      return;
  } else {
    CellInfo* cell = GrowCell(row, col);
    if (!cell)
      return;
    cell->value = value;
    if (RowInfo* r = Row(row))
      if (row > 0 && (r->flags & RowNewPlaceholder) && byUser)
        r->flags |= RowModified;
    m_model.GiveRowsTheirHeight();
  }
  InvalidateCell(row, col);
  MaintainNewRow();
  ApplySnapRight();
  UpdateScrollBars();
  if (stopEdit) {
    UpdateFocusCell(false);
    if (wasEditing)
      SetEditing(true, true);
  }
  if (fire) {
    Var args;
    args[u"Row"].SetInt32(row);
    args[u"Col"].SetInt32(col);
    args[u"ByUser"].SetBool(byUser);
    FireEvent(String(u"CellChanged"), args, false, false);
  }
}

// A plain cell goes from on to off and from anything else to on. A tri-state cell cycles: with "Y"
// and "N" as tick values, empty gives "Y", "Y" gives "N", and "N" leaves next unset, which is
// empty again.
void Grid::ToggleTick(int32_t row, int32_t col) {
  ColInfo* c = Col(col);
  if (!c)
    return;
  Var on, off;
  if (c->flags & ColTickOn)
    on.SetStringW(c->tickOnValue);
  else
    on.SetBool(true);
  if (c->flags & ColTickOff)
    off.SetStringW(c->tickOffValue);
  else
    off.SetBool(false);
  Var cur = GetCellValue(row, col);
  const bool empty = VarIsUninit(cur) || VarIsNull(cur) || (VarIsText(cur) && cur.GetStringW().IsEmpty());
  CellInfo* cell = Cell(row, col);
  Var next;
  if (cell && (cell->flags & CellTriState)) {
    if (empty)
      next = on;
    else if (cur.IsEqual(on, false))
      next = off;
  } else {
    next = (!empty && cur.IsEqual(on, false)) ? off : on;
  }
  SetCellValue(row, col, next, true, true, true);
}

// --- rows ------------------------------------------------------------------------------------------

void Grid::InsertRow(int32_t before) {
  if (!Row(before))
    return;
  const bool wasEditing = IsEditing();
  ClearSelection();
  SetEditing(false, true);
  ShowFocusCell(false, false);
  m_model.InsertRow(before);
  Invalidate();
  UpdateScrollBars();
  UpdateFocusCell(false);
  if (wasEditing)
    SetEditing(true, true);
}

void Grid::RemoveRow(int32_t row) {
  if (row <= 0 || row >= RowArrayCount())
    return;
  // Ending the edit and adding the row fire events whose handlers may remove the grid.
  KeepAlive<Grid> keep(this);
  const bool wasEditing = IsEditing();
  SetEditing(false, true);
  ShowFocusCell(false, false);
  int32_t nextId = 0;
  if (row == m_selection.row) {
    RowInfo& r = m_model.RowAt(row);
    int32_t next = -1;
    // A top-level row is followed by the next row of its depth below, else the nearest above,
    // passing over children. If rows 1 and 4 are top-level and 2 and 3 belong to row 1, removing
    // row 1 selects the former row 4.
    if (!r.node->parent) {
      for (int32_t i = row + 1; i < RowArrayCount() && next == -1; ++i)
        if (m_model.RowAt(i).depth == r.depth)
          next = i;
      for (int32_t i = row - 1; i >= 1 && next == -1; --i)
        if (m_model.RowAt(i).depth == r.depth)
          next = i;
    } else {
      next = StepRow(row, true, true, true, true, false);
      // With no row to step to further down, the selection goes to the parent of the removed row.
      if (next == -1)
        next = r.node->parent->index;
    }
    nextId = next == -1 ? 0 : GetIdFromRow(next);
  }
  const int32_t col = m_selection.col;
  const bool selected = row == m_selection.row;
  // The model tells the grid of the removal, which moves the selection and
  // the other row indices; the row to select next is found again by its
  // identifier, since handlers may have moved it.
  m_model.RemoveRowTree(row);
  const int32_t next = nextId ? GetRowFromId(nextId) : -1;
  if (next != -1) {
    // Set to -1 first because the next row may now have the index m_selection already holds;
    // SelectCell would take it for the current cell and return without firing the event.
    m_selection.row = -1;
    SelectCell(next, col, 0, true);
  } else if (selected) {
    const int32_t first = StepRow(0, true, true, true, true, false);
    m_selection.row = -1;
    SelectCell(first, first == -1 ? -1 : col, 0, true);
  }
  MaintainNewRow();
  Invalidate();
  UpdateScrollBars();
  Element::SetDirty(true);
  UpdateFocusCell(false);
  if (wasEditing)
    SetEditing(true, true);
  EventSource::FireEvent(String(u"RowDeleted"), Var());
}

// --- cell and row attributes -----------------------------------------------------------------

void Grid::SetCellBackColor(ColorRef color, int32_t row, int32_t col) {
  CellInfo* cell = GrowCell(row, col);
  if (!cell)
    return;
  cell->backColor = color;
  InvalidateCell(row, col);
  ApplySnapRight();
  UpdateScrollBars();
}

void Grid::SetCellTick(int32_t row, int32_t col, bool on) {
  CellInfo* cell = GrowCell(row, col);
  if (!cell)
    return;
  cell->flags = on ? (cell->flags | CellTick) : (cell->flags & ~CellTick);
  InvalidateCell(row, col);
}

void Grid::SetCellTriState(int32_t row, int32_t col, bool on) {
  CellInfo* cell = Cell(row, col);
  if (!cell)
    return;
  // A third state needs a tick box, so CellTick is set as well. Switching the third state off
  // leaves CellTick alone, and the cell goes on with two states.
  cell->flags = on ? (cell->flags | CellTriState | CellTick) : (cell->flags & ~CellTriState);
  InvalidateCell(row, col);
}

void Grid::SetCellDropDown(int32_t row, int32_t col, bool on) {
  // SetCellBackColor and SetCellTick grow the grid to reach the cell. This setter and those for
  // links and read-only cells change nothing where no cell exists yet.
  if (CellInfo* cell = Cell(row, col)) {
    cell->flags = on ? (cell->flags | CellDropDown) : (cell->flags & ~CellDropDown);
    InvalidateCell(row, col);
  }
}

void Grid::SetCellLink(int32_t row, int32_t col, bool on) {
  if (CellInfo* cell = Cell(row, col)) {
    cell->flags = on ? (cell->flags | CellLink) : (cell->flags & ~CellLink);
    InvalidateCell(row, col);
  }
}

void Grid::SetCellReadOnly(int32_t row, int32_t col, bool on) {
  if (CellInfo* cell = Cell(row, col))
    cell->flags = on ? (cell->flags | CellReadOnly) : (cell->flags & ~CellReadOnly);
}

void Grid::SetRowDataRow(int32_t row, bool on) {
  if (!GrowRows(row))
    return;
  RowInfo& r = m_model.RowAt(row);
  r.flags = on ? (r.flags | RowData) : (r.flags & ~RowData);
  PlaceEditor();
}

void Grid::SetTopRow(int32_t row) {
  if (row <= 0 || !GrowRows(row) || !(m_model.RowAt(row).flags & RowVisible))
    return;
  m_topRow = row;
  Invalidate();
  UpdateFocusCell(false);
  UpdateScrollBars();
}

// --- the editor ---------------------------------------------------------------------------------

void GridEntryField::CreateEditor() {
  SetWindowFlags(0x2880, 0);
  SetVisibleBit(false);
  SetEnabledBit(false);
  CreateWindow("EDIT", m_grid, plat::ES_AUTOHSCROLL, 0, nullptr);
  if (m_hwnd) {
    plat::SendMessage(m_hwnd, plat::EM_SETMARGINS, plat::EC_LEFTMARGIN, plat::MakeLParam(1, 0));
    SendSetFont();
  }
}

String GridEntryField::GetText() {
  if (!m_hwnd)
    return String();
  const std::u16string text = plat::GetWindowText(m_hwnd);
  return String::FromUnits(text.data(), int(text.size()));
}

void GridEntryField::SetText(const String& text) {
  if (!m_hwnd)
    return;
  // The EDIT control sends EN_CHANGE while its text is being set. The flag lets OnCommand tell
  // that from typing; without it a programmatic change during an edit would count as the user's.
  m_settingText = true;
  plat::SetWindowTextN(m_hwnd, std::u16string_view(text.GetWChars(), size_t(text.Length())));
  m_settingText = false;
}

void GridEntryField::SelectAll() {
  if (m_hwnd)
    plat::SendMessage(m_hwnd, plat::EM_SETSEL, 0, plat::LPARAM(-1));
}

void GridEntryField::OnCommand(uint32_t code) {
  if (code != plat::EN_CHANGE || m_settingText || !m_grid || !m_grid->IsEditing())
    return;
  m_grid->OnEditorChanged();
  SetDirty(true);
}

void GridEntryField::OnFocusChanged(bool gained, Element* other) {
  // The events are fired on the grid's behalf, and only when the other side is not the grid
  // itself, so opening or closing an edit does not look like a focus change from outside.
  if (m_grid && other != m_grid) {
    Var args;
    m_grid->FireEvent(String(gained ? u"FocusGained" : u"FocusLost"), args, false, false);
  }
  if (m_grid) {
    m_grid->PlaceEditor();
    if (!gained && other != m_grid)
      m_grid->UpdateFocusCell(true);
  }
}

bool GridEntryField::OnKeyDown(uint32_t key, uint32_t keyData) {
  // The grid sees each key first. When it returns false the edit control acts on the key, as with
  // Left, Right and Delete during an edit.
  if (m_grid && m_grid->OnKeyDown(key, keyData))
    return true;
  return false;
}

void GridEntryField::OnCaptureCancelled() {
  if (m_grid)
    m_grid->SetEditing(false, true);
}

// A click outside the editor while it holds the capture ends the edit with
// commit and goes on to the window under the pointer, with the keys it was
// made with (a Ctrl or Shift click stays one).
bool GridEntryField::LButtonDown(const MouseInput& mouse) {
  plat::Rect client;
  GetClientRect(client);
  if (mouse.x >= client.left && mouse.x < client.right && mouse.y >= client.top && mouse.y < client.bottom)
    return false;
  if (!m_grid || !m_hwnd)
    return false;
  plat::POINT screen{mouse.x, mouse.y};
  // The point is converted while the editor is still in place. The window under it is looked up
  // after the commit, whose handlers may have opened, moved or closed windows.
  plat::ClientToScreen(m_hwnd, &screen);
  Ref<Grid> grid(m_grid);
  grid->SetEditing(false, true);
  plat::HWND under = plat::WindowFromPoint(screen);
  if (under) {
    plat::POINT local = screen;
    plat::ScreenToClient(under, &local);
    plat::HandOnPress(under, plat::WM_LBUTTONDOWN, mouse.keys | plat::MK_LBUTTON, plat::MakeLParam(local.x, local.y));
  }
  return true;
}

void Grid::SetCellOverlay(Image* image, int32_t which, int32_t row, int32_t col) {
  CellInfo* cell = GrowCell(row, col);
  if (!cell || (which != 1 && which != 2))
    return;
  (which == 1 ? cell->overlay1 : cell->overlay2) = image;
  InvalidateCell(row, col);
  UpdateScrollBars();
}

void Grid::SetRowLinkActive(int32_t row, bool on) {
  if (!GrowRows(row))
    return;
  RowInfo& r = m_model.RowAt(row);
  r.flags = on ? (r.flags | RowLinkActive) : (r.flags & ~RowLinkActive);
  InvalidateRow(row);
}

void Grid::SetRowTreeFlag(int32_t row, bool on) {
  if (RowInfo* r = Row(row)) {
    r->flags = on ? (r->flags | RowCanHaveChildren) : (r->flags & ~RowCanHaveChildren);
    InvalidateRow(row);
  }
}

void Grid::SetTreeIndentBase(int32_t depth) {
  m_treeIndentBase = depth;
  Invalidate();
}

void Grid::FitHeightToRows() {
  // A line is counted with each visible row and the last one taken off again: three rows of 20
  // with lines of 1 give 63 - 1 = 62, or 64 with a border. Without visible rows the sum may turn
  // negative, hence the limit at 0.
  int32_t h = 0;
  for (int32_t i = 0; i < RowArrayCount(); ++i)
    if (const RowInfo& r = m_model.RowAt(i); r.flags & RowVisible)
      h += r.height + m_hLine;
  h -= m_hLine;
  if (m_options & GridBorder)
    h += 2;
  Height().SetPixels(std::max(0, h));
  RequestLayout();
}

void Grid::FitWidthToColumns() {
  int32_t w = 0;
  for (int32_t i = 0; i < m_model.ColCount(); ++i)
    if (const ColInfo& c = m_model.ColAt(i); c.flags & ColVisible)
      w += c.width + m_vLine;
  w -= m_vLine;
  if (m_options & GridBorder)
    w += 2;
  Width().SetPixels(std::max(0, w));
  RequestLayout();
}

void Grid::GetTooltipText(String& out) {
  const plat::Point p = GetMousePosition(true);
  GridHitInfo hit;
  CellAtPoint(p.x, p.y, hit);
  if (RowInfo* r = Row(hit.row))
    if (r->tag) {
      out = *r->tag;
      return;
    }
  Widget<FormDataElementSIP>::GetTooltipText(out);
}
