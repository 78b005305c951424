// The form's painting: its default background, the designer's grid and a
// popup's frame.
#include "ui/DT_UI_Form.h"

#include "ui/DT_UI_HAL.h"

#include "platform/gfx/DC.h"

// Picks the form's default background colour and draws the design grid and the popup frame. The
// colour comes from the form's HAL or else the UI HAL, and is NoColor when neither exists or the
// colour name is not found. The setters pack the grid's state into m_designGrid, which Paint
// unpacks.
ColorRef Form::GetDefaultBkColor() {
  Ref<HAL> hal = GetHAL();
  if (!hal)
    hal = GetUIHAL();
  if (!hal)
    return NoColor;
  int32_t index = m_style == 1 ? FindColorName(String(u"GroupShadeBoxBackground")) : int32_t(ColorIdFormBackground);
  return index >= 0 ? hal->GetSchemeColor(index) : NoColor;
}

// Bits 0-7 hold x, bits 8-15 hold y, and bit 16, the on switch, is kept: 8 by 4 gives 0x0408.
void Form::SetGridSpacing(uint32_t& grid, int32_t x, int32_t y) {
  grid = (grid & 0x10000) | (uint32_t(x) & 0xFF) | ((uint32_t(y) & 0xFF) << 8);
}

void Form::SetDesignGrid(int32_t x, int32_t y) {
  SetGridSpacing(m_designGrid, x, y);
  Invalidate();
}

void Form::ShowDesignGrid(bool on) {
  m_designGrid = on ? (m_designGrid | 0x10000) : (m_designGrid & ~0x10000u);
  Invalidate();
}

void Form::Paint(DC* dc, const plat::Rect& r) {
  plat::DC* pdc = dc->GetPlatformDC();
  int32_t sx = int32_t(m_designGrid & 0xFF), sy = int32_t((m_designGrid >> 8) & 0xFF);
  // A spacing of 0 draws no grid (there would be no second point).
  if ((m_designGrid & 0x10000) && sx > 0 && sy > 0) {
    plat::Rect c;
    GetClientRect(c);
    plat::Rect inner{c.left + int32_t(GetInsetLeft()), c.top + int32_t(GetInsetTop()), c.right - int32_t(GetInsetRight()),
                     c.bottom - int32_t(GetInsetBottom())};
    plat::Rect area = inner.Intersect(r);
    for (int32_t y = area.top; y < area.bottom; ++y) {
      // Measured from inner, not from the repainted area, so a partial repaint hits the same
      // points.
      if ((y - inner.top) % sy)
        continue;
      for (int32_t x = area.left; x < area.right; ++x)
        if ((x - inner.left) % sx == 0)
          pdc->SetPixel(plat::Point{x, y}, 0);
    }
  }
  if (m_style == 1) {
    plat::Rect c;
    GetClientRect(c);
    dc->FrameRectColor(c, 0);
  }
}
