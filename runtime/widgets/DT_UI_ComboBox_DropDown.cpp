// The combo box's drop-down list: a top-level pop-up of the owner's HAL that
// opens below the combo box when the whole list fits there (or when it fits
// above even less), else above it, always in whole rows inside the work area;
// a scroll bar appears when rows are left out. While open it holds the
// mouse capture and runs the application's wait steps: a press on an item
// selects it and closes the list, a press anywhere else closes it unchanged.
#include "widgets/DT_UI_ComboBox_Win32.h"

#include <algorithm>

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"
#include "platform/gfx/DC.h"
#include "host/DT_EntryPoint.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_DropDown.h"

namespace {

// Sizes, places and runs the list window of a combo box. Run creates the window once, lays it out
// afresh at each opening and hands m_open to RunDropDown; the mouse handlers end the list by
// clearing that flag. m_top, the first row shown, and m_hot, the highlighted row, tie hit testing,
// scrolling and painting together, and both are set again at each opening.
int32_t VScrollWidth() { return plat::GetSystemMetrics(plat::SM_CXVSCROLL); }

}  // namespace

// Height of the window for whole rows plus a one-pixel border above and below; a limit of -1 means
// no limit. Ten rows of 16 need 162; a limit of 100 leaves (100 - 2) / 16 = 6 rows, so 98. A limit
// too small for one row gives 2, the bare border. The row height must not be zero.
int32_t DropDownHeight(int32_t items, int32_t rowHeight, int32_t limit) {
  const int32_t full = items * rowHeight + 2;
  if (limit == -1 || limit >= full)
    return full;
  const int32_t rows = (limit - 2) / rowHeight;
  return (rows > 0 ? rows : 0) * rowHeight + 2;
}

// The list overlaps the combo box's edge by one pixel. It goes up only when the full list does not
// fit below but does fit above, so a list that opens upwards is never shortened. With the owner
// from 680 to 700, a work area from 0 to 768 and a full height of 162, only 69 pixels remain
// below, so the list runs from 519 to 681.
DropDownPlacement PlaceDropDown(const plat::Rect& owner, const plat::Rect& workArea, int32_t items,
                                int32_t rowHeight, int32_t width) {
  DropDownPlacement out;
  const int32_t bottom = owner.bottom - 1;
  const int32_t full = DropDownHeight(items, rowHeight, -1);
  out.down = full < workArea.bottom - bottom || owner.top - workArea.top < full;
  int32_t height;
  if (out.down) {
    height = DropDownHeight(items, rowHeight, workArea.bottom - bottom);
    out.rect = plat::Rect{owner.left, bottom, owner.left + width, bottom + height};
  } else {
    height = DropDownHeight(items, rowHeight, owner.top - workArea.top);
    out.rect = plat::Rect{owner.left, owner.top - height + 1, owner.left + width, owner.top + 1};
  }
  out.scrollBar = height != full;
  return out;
}

// The result is above zero with or without an owner, as FontHeight has its own fallback; callers
// divide by it.
int32_t ComboDropDown::RowHeight() { return m_owner ? m_owner->FontHeight() : 16; }

// Rows are counted from m_top: with m_top 3 and rows of 16, item 5 starts at (5 - 3) * 16 + 1 =
// 33. Items scrolled out get a rectangle outside the client area.
plat::Rect ComboDropDown::ItemRect(int32_t index) {
  plat::Rect client;
  GetClientRect(client);
  const int32_t h = RowHeight();
  const int32_t top = (index - m_top) * h + 1;
  return plat::Rect{1, top, client.right - 1, top + h};
}

int32_t ComboDropDown::ItemAtPointer(plat::Point p) {
  plat::Rect client;
  GetClientRect(client);
  // The bounds are tested before the division, which rounds towards zero: a pointer 5 pixels above
  // the list would otherwise count as the first row.
  if (!m_owner || p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom)
    return -1;
  const int32_t index = (p.y - client.top) / RowHeight() + m_top;
  return index >= 0 && index < m_owner->GetItemCount() ? index : -1;
}

void ComboDropDown::SetHotItem(int32_t index) {
  // Leaving the items keeps the last highlight, so a row stays marked while the pointer is
  // elsewhere.
  if (index == -1 || index == m_hot)
    return;
  const int32_t old = m_hot;
  m_hot = index;
  if (old != -1)
    InvalidateRect(ItemRect(old));
  InvalidateRect(ItemRect(index));
}

void ComboDropDown::Run() {
  if (!m_owner)
    return;
  // The drop-down's loop dispatches events; their handlers may remove the combo box and its drop-down.
  KeepAlive<ComboDropDown> keep(this);
  Ref<ComboBox> owner(m_owner);
  Ref<HAL> hal = owner->GetHAL();
  if (!m_realised) {
    SetStyle(WindowStyleToolWindow, 0);
    SetWindowFlags(WindowFlagTabStop, 0);
    CreateWithHAL(hal.Get());
    SetCursorKind(plat::CursorHand, true);
    m_realised = true;
  }
  // The highlight starts at the selected item, while the list itself starts at its first row.
  m_hot = owner->GetSelectedIndex();
  m_top = 0;

  plat::Rect ownerRect;
  owner->GetScreenRect(ownerRect);
  const plat::Rect work = hal ? hal->GetWorkArea(true) : GetDesktopScreenRect();
  const int32_t h = RowHeight();
  const int32_t count = owner->GetItemCount();
  // Width 0 is a placeholder: the width depends on whether a scroll bar is needed, which only the
  // height decides. The right edge is filled in below.
  DropDownPlacement place = PlaceDropDown(ownerRect, work, count, h, 0);
  const int32_t maximum = work.right - ownerRect.left;
  int32_t width = owner->WidestCaption(maximum) + 4;
  if (place.scrollBar)
    width += VScrollWidth();
  // The captions may widen the list up to the work area's right edge, but it never gets narrower
  // than the combo box, even if that reaches past the edge.
  width = std::max(std::min(width, maximum), ownerRect.right - ownerRect.left);
  place.rect.right = place.rect.left + width;
  const int32_t height = place.rect.bottom - place.rect.top;

  if (!place.scrollBar) {
    if (m_scrollBar)
      m_scrollBar->SetVisible(false);
  } else {
    // The scroll bar is made the first time rows are left out, then kept and only hidden or shown.
    if (!m_scrollBar) {
      m_scrollBar = DT_NEW Scrollbar();
      m_scrollBar->SetElementFlags(ElementOutOfLayout, 0);
      m_scrollBar->SetStyle(WindowStyleFixed, 0);
      m_scrollBar->Create(this, false);
      m_scrollBar->AddListener(this, u"", false);
      ChildInsert(m_scrollBar.Get(), nullptr, false);
    }
    // The last position is the one that shows the final page: 10 items in a height of 98 with rows
    // of 16 show 6, so the range is 0 to 4.
    m_scrollBar->SetRange(0, count - (height - 2) / h);
    m_scrollBar->SetPosition(0);
    const int32_t w = VScrollWidth();
    m_scrollBar->SetRect(plat::Rect{width - w - 1, 1, width - 1, height - 1});
    m_scrollBar->SetVisible(true);
  }

  SetRect(place.rect);
  // Redirected, so that the scroll bar inside gets its presses.
  RunDropDown(*this, true, m_open);
}

void ComboDropDown::ScrollTo(int32_t top) {
  if (!m_owner)
    return;
  const int32_t count = m_owner->GetItemCount();
  // For an empty list the inner limit is -1 and the outer one brings it back to 0.
  top = std::max(0, std::min(top, count - 1));
  if (top == m_top)
    return;
  m_top = top;
  Invalidate();
}

void ComboDropDown::OnListenerEvent(EventRecord& record) {
  if (!m_scrollBar || record.GetSource() != static_cast<EventSource*>(m_scrollBar.Get()))
    return;
  plat::Rect client;
  GetClientRect(client);
  // A page is the number of rows that fit. The page events only move the scroll bar; m_top changes
  // in the VPositionChange branch.
  const int32_t page = (client.bottom - client.top) / RowHeight();
  if (record.GetName().EqualsNoCase(u"VPositionChange"))
    ScrollTo(m_scrollBar->GetPosition());
  else if (record.GetName().EqualsNoCase(u"PageUp"))
    m_scrollBar->SetPositionEx(m_scrollBar->GetPosition() - page, true);
  else if (record.GetName().EqualsNoCase(u"PageDown"))
    m_scrollBar->SetPositionEx(m_scrollBar->GetPosition() + page, true);
}

bool ComboDropDown::MouseMove(const MouseInput& mouse) {
  SetHotItem(ItemAtPointer(plat::Point{mouse.x, mouse.y}));
  return true;
}

bool ComboDropDown::LButtonDown(const MouseInput& mouse) {
  // Choosing an item fires the combo box's events; their handlers may remove the drop-down.
  KeepAlive<ComboDropDown> keep(this);
  const int32_t index = ItemAtPointer(plat::Point{mouse.x, mouse.y});
  SetHotItem(index);
  // Shows the new highlight at once, before the selection's handlers run.
  UpdateNow();
  if (index != -1 && m_owner)
    m_owner->ChangeSelection(index, true);
  // Cleared for a press outside the items as well, which closes the list with the selection
  // unchanged.
  m_open = false;
  return true;
}

// A release over an item closes the list but selects nothing; a release elsewhere, such as the end
// of the press that opened it, leaves it open.
bool ComboDropDown::LButtonUp(const MouseInput& mouse) {
  if (ItemAtPointer(plat::Point{mouse.x, mouse.y}) != -1)
    m_open = false;
  return true;
}

void ComboDropDown::Paint(DC* dc, const plat::Rect& update) {
  if (!m_owner)
    return;
  plat::Rect client;
  GetClientRect(client);
  plat::DC* p = dc->GetPlatformDC();
  plat::Pen oldPen = p->SelectPen(plat::Pen::Solid(ComboSchemeColor(this, u"ComboboxPopupBorder")));
  plat::Brush oldBrush = p->SelectBrush(plat::Brush::Solid(ComboSchemeColor(this, u"ComboboxPopupBackground")));
  p->Rectangle(client);
  p->SelectPen(oldPen);
  p->SelectBrush(oldBrush);
  plat::Rect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  if (m_scrollBar && m_scrollBar->IsVisible(false))
    inner.right -= VScrollWidth();
  Ref<Font> font = m_owner->GetFont();
  plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  p->SetBkMode(plat::BkMode::Transparent);
  const int32_t h = RowHeight();
  const int32_t count = m_owner->GetItemCount();
  // The clip keeps a row that is cut off at the bottom from painting over the border or the scroll
  // bar.
  p->Save();
  p->IntersectClipRect(inner);
  // Rows above the update area are skipped: with update.top 40, rows of 16 and m_top 3, painting
  // starts at item 2 + 3 = 5.
  for (int32_t i = std::max(0, update.top / h + m_top); i < count; ++i) {
    const int32_t y = (i - m_top) * h + 1;
    if (y >= update.bottom || y >= inner.bottom)
      break;
    const bool hot = i == m_hot;
    p->FillRect(plat::Rect{inner.left, y, inner.right, y + h},
                ComboSchemeColor(this, (hot ? u"ComboboxBackgroundSel" : u"ComboboxBackground")));
    p->SetTextColor(ComboSchemeColor(this, (hot ? u"ComboboxTextSel" : u"ComboboxText")));
    plat::Rect text{2, y, inner.right - 2, y + h};
    dc->DrawText(m_owner->GetItemCaption(i), text, plat::DtNoPrefix);
  }
  p->Restore();
  p->SelectFont(previous);
}
