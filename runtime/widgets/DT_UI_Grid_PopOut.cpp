// The pop-out window: a top-level window of the grid's HAL that shows a
// cell's whole content over the cell while the pointer rests on a cell whose
// text does not fit (option popout, on HALs that show a pointer).
#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_Grid_Win32.h"

void GridPopOut::ShowAt(int32_t row, int32_t col, const plat::Rect& screen) {
  if (m_row == row && m_col == col && IsVisible(false))
    return;
  m_row = row;
  m_col = col;
  if (!(GetElementFlags() & ElementCreated)) {
    SetStyle(WindowStylePopup, 0);
    SetWindowFlags(0x8200, 0);
    SetVisibleBit(false);
    CreateWithHAL(m_grid ? m_grid->GetHAL().Get() : nullptr);
  }
  SetRect(plat::Rect{screen.left - 1, screen.top - 1, screen.right + 1, screen.bottom + 1});
  SetVisible(true);
  // Raised over the form without taking the activation (a bring-to-front
  // with mode 0 would minimise it: shown nowhere on a real display).
  if (m_hwnd)
    plat::SetWindowPos(m_hwnd, plat::HWND_TOP, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
  Invalidate();
}

void GridPopOut::Hide() {
  if (!IsVisible(false))
    return;
  m_row = m_col = -1;
  SetVisible(false);
}

void GridPopOut::Paint(DC* dc, const plat::Rect&) {
  plat::Rect client;
  GetClientRect(client);
  plat::DC* p = dc->GetPlatformDC();
  p->FillRect(client, plat::Color(SchemeColor(FindColorName(String(u"Tooltip")))));
  if (m_grid && m_grid->Row(m_row) && m_grid->Col(m_col)) {
    GridCellLayout l;
    const plat::Rect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    m_grid->LayoutCell(l, m_row, m_col, inner, m_grid->TreeColumn(), false);
    m_grid->PaintCell(dc, l);
  }
  dc->FrameRectColor(client, 0x000000);
}

bool GridPopOut::HasPointer() {
  if (!IsVisible(false))
    return false;
  // Where the pointer was at the leave or move being handled.
  const plat::POINT p = plat::GetMessagePointerPos();
  plat::Rect mine;
  GetScreenRect(mine);
  return p.x >= mine.left && p.x < mine.right && p.y >= mine.top && p.y < mine.bottom;
}

// The pop-out opens under a resting pointer: a leave reported before the
// pointer has moved over it (the window system has not seen it enter yet) is
// no leave, or the pop-out would close as soon as it opened.
void GridPopOut::MouseLeave(const MouseInput&) {
  if (!HasPointer())
    Hide();
}

// Clicks on the pop-out are the grid's, at the same place.
bool GridPopOut::Forward(const MouseInput& mouse, int kind) {
  if (!m_grid)
    return true;
  Ref<Grid> grid(m_grid);
  plat::Rect mine, its;
  GetScreenRect(mine);
  grid->GetScreenRect(its);
  MouseInput m = mouse;
  m.x += mine.left - its.left;
  m.y += mine.top - its.top;
  Hide();
  if (kind == 0)
    grid->ButtonDown(false, m.x, m.y, m.keys);
  else if (kind == 1)
    grid->RButtonDown(m);
  else
    grid->DoubleClick(m);
  return true;
}

void Grid::HidePopOut(bool force) {
  if (m_popOut && (force || IsEditing()))
    m_popOut->Hide();
}

// A grid hidden under the pointer (its page left, its panel closed, its
// form hidden) hears no leave while the pointer rests on the pop-out, which
// would stay over whatever takes the grid's place.
void Grid::OnShowChanged(bool visible) {
  if (!visible)
    HidePopOut(true);
}

void Grid::UpdatePopOut(plat::Point point, bool hide) {
  Ref<HAL> hal = GetHAL();
  if (!(m_options & GridPopout) || !hal || !hal->ShowsPointerCursor()) {
    if (m_popOut) {
      m_popOut->Hide();
      m_popOut->ForgetGrid();
      m_popOut->Destroy();
      m_popOut = nullptr;
    }
    return;
  }
  if (!m_popOut)
    m_popOut = DT_NEW GridPopOut(this);
  if (hide || IsEditing()) {
    m_popOut->Hide();
    return;
  }
  GridHitInfo hit;
  CellAtPoint(point.x, point.y, hit);
  if (hit.row == -1 || hit.col == -1) {
    m_popOut->Hide();
    return;
  }
  if (m_popOut->ShowsCell(hit.row, hit.col))
    return;
  GridCellLayout l;
  LayoutCell(l, hit.row, hit.col, hit.cellRect, TreeColumn(), false);
  const plat::Rect text = MeasureText(&l.text_, l.font, 0, false, false);
  const int32_t need = (l.text.left - hit.cellRect.left) + (l.text_.IsEmpty() ? 0 : text.Width()) + 2 +
                       (hit.cellRect.right - l.text.right - 2);
  if (need <= hit.cellRect.Width()) {
    m_popOut->Hide();
    return;
  }
  plat::Rect mine;
  GetScreenRect(mine);
  plat::Rect r{mine.left + hit.cellRect.left, mine.top + hit.cellRect.top, mine.left + hit.cellRect.left + need,
               mine.top + hit.cellRect.bottom};
  const plat::Rect screen = hal->GetScreenRect();
  if (r.left < screen.left || r.Width() > screen.Width())
    r = plat::Rect{screen.left, r.top, screen.left + r.Width(), r.bottom};
  else if (r.right > screen.right)
    r = plat::Rect{screen.right - r.Width(), r.top, screen.right, r.bottom};
  if (r.bottom > screen.bottom)
    r = plat::Rect{r.left, screen.bottom - r.Height(), r.right, screen.bottom};
  m_popOut->ShowAt(hit.row, hit.col, r);
}
