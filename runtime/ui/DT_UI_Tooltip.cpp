// The tooltip window: measuring, placing and painting the three texts.
#include "ui/DT_UI_Tooltip.h"

#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

namespace {

// Looks the colour up by name; an unknown name or a missing HAL gives 0.
ColorRef SchemeColorOf(Window* w, const char16_t* name) {
  Ref<HAL> hal = w->GetHAL();
  if (!hal)
    hal = GetUIHAL();
  int32_t index = FindColorName(String(name));
  return hal && index >= 0 ? hal->GetSchemeColor(index) : ColorRef(0);
}

}  // namespace

Tooltip::~Tooltip() = default;

// Creates the window once and leaves it hidden; Show and Update do nothing until this has
// succeeded. WS_EX_NOACTIVATE keeps the tooltip from becoming the active window when clicked.
void Tooltip::CreateTooltip() {
  if (m_hwnd)
    return;
  SetWindowFlags(0x1, 0);
  SetStyle(WindowStyleToolWindow, WindowStyleMask);
  m_state &= ~WindowStateVisible;
  CreateWindow(nullptr, nullptr, 0, plat::WS_EX_NOACTIVATE, nullptr);
  ColorRef t = SchemeColorOf(this, u"Tooltip");
  ColorRef dark = BlendColors(t, 0, 10);
  String gradient;
  gradient.Format(u"@0;100,%s,%s", FormatColor(t).GetWChars(), FormatColor(dark).GetWChars());
  PutBkColorText(gradient, false);
  m_titleFont = Font::FromSpec(String(u"Verdana;7pt"));
  m_textFont = Font::FromSpec(String(u"Verdana;7pt"));
}

// Ignored while a tooltip is showing: new texts for a visible window have to go through Update.
void Tooltip::Show(Element*, const String& title, const String& text, const String& accelerator) {
  if (!m_hwnd || m_shown)
    return;
  m_shown = true;
  m_title = title;
  m_text = text;
  m_accelerator = accelerator;
  Layout();
}

void Tooltip::Update(Element* element, const String& title, const String& text, const String& accelerator) {
  if (!m_hwnd)
    return;
  if (!m_shown) {
    Show(element, title, text, accelerator);
    return;
  }
  // Unchanged texts, compared without regard to case, must return before Layout, which would move
  // the window to the current cursor position.
  if (title.EqualsNoCase(m_title) && text.EqualsNoCase(m_text) && accelerator.EqualsNoCase(m_accelerator))
    return;
  m_title = title;
  m_text = text;
  m_accelerator = accelerator;
  Invalidate();
  Layout();
}

// Clearing m_shown is what lets the next Show take new texts and lay the window out again.
void Tooltip::Hide() {
  if (!m_shown)
    return;
  m_state &= ~WindowStateVisible;
  if (m_hwnd)
    plat::ShowWindow(m_hwnd, plat::SW_HIDE);
  m_shown = false;
}

void Tooltip::Layout() {
  plat::POINT p;
  plat::GetCursorPos(&p);
  m_titleRect = MeasureText(&m_title, m_titleFont.Get(), 200, true, true);
  m_textRect = MeasureText(&m_text, m_textFont.Get(), 200, true, false);
  m_accelRect = MeasureText(&m_accelerator, m_titleFont.Get(), -1, false, false);
  // Measured rectangles of empty texts are reset so that they add nothing to the size.
  if (m_text.IsEmpty())
    m_textRect = plat::Rect{};
  if (m_title.IsEmpty())
    m_titleRect = plat::Rect{};
  int32_t titleWidth = m_titleRect.Width();
  // Paint puts the accelerator in brackets on the title's line; the extra 15 pixels make room for
  // the space and the brackets.
  if (!m_accelerator.IsEmpty() && m_accelRect.Width() > 0)
    titleWidth += m_accelRect.Width() + 15;
  else
    m_accelRect = plat::Rect{};
  // For a title of 80 by 12, an accelerator of 30 by 12 and a text of 120 by 24, the title line
  // needs 80 + 30 + 15 = 125, so the window is 131 wide and 12 + 4 + 25 = 41 high.
  int32_t width = std::max(titleWidth, m_textRect.Width()) + 6;
  int32_t height = std::max(m_titleRect.Height(), m_accelRect.Height()) + 4;
  if (!m_text.IsEmpty())
    height += m_textRect.Height() + 1;
  plat::Rect r{p.x + 10, p.y + 24, p.x + 10 + width, p.y + 24 + height};
  r = KeepInside(r, GetDesktopScreenRect());
  m_placed = r;
  m_state |= WindowStateVisible;
  SetRect(r);
  // SetRect has already placed the window, so this call only raises and shows it, without taking
  // the activation from the user's window.
  plat::SetWindowPos(m_hwnd, plat::HWND_TOPMOST, 0, 0, 0, 0,
                     plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
}

void Tooltip::Paint(DC* dc, const plat::Rect&) {
  plat::DC* pdc = dc->GetPlatformDC();
  plat::Rect client;
  GetClientRect(client);
  int32_t w = client.Width(), h = client.Height();
  ColorRef border = SchemeColorOf(this, u"TooltipBorder");
  ColorRef light = BlendColors(border, 0xFFFFFF, 30);
  ColorRef dark = BlendColors(border, 0, 30);
  // The previous pen is kept and selected again after the border, so the DC is handed on with the
  // pen it came with.
  plat::Pen old = pdc->SelectPen(plat::Pen(plat::PenStyle::Solid, 1, light));
  pdc->MoveTo(plat::Point{0, h});
  pdc->LineTo(plat::Point{0, 0});
  pdc->LineTo(plat::Point{w, 0});
  pdc->SelectPen(plat::Pen(plat::PenStyle::Solid, 1, dark));
  pdc->MoveTo(plat::Point{w - 1, 0});
  pdc->LineTo(plat::Point{w - 1, h - 1});
  pdc->LineTo(plat::Point{0, h - 1});
  pdc->SelectPen(old);
  pdc->SetBkMode(plat::BkMode::Transparent);
  pdc->SetTextColor(SchemeColorOf(this, u"TooltipText"));
  int32_t y = 1;
  if (!m_title.IsEmpty() || !m_accelerator.IsEmpty()) {
    String line = m_title;
    if (!m_accelerator.IsEmpty())
      line = line + u" (" + m_accelerator + u")";
    plat::Rect r{2, 1, w - 2, h - 2};
    pdc->SelectFont(m_titleFont->GetPlatformFont());
    dc->DrawText(line, r, plat::DtWordBreak | plat::DtNoPrefix);
    // Must agree with the height computed in Layout: with lines of 12, y is 14 and the text starts
    // at 15, so its 24 pixels end at 39, the bottom h - 2 of a window 41 high. Without a title
    // line y stays 1.
    y = std::max(m_titleRect.Height(), m_accelRect.Height()) + 2;
  }
  if (!m_text.IsEmpty()) {
    plat::Rect r{2, y + 1, w - 2, h - 2};
    pdc->SelectFont(m_textFont->GetPlatformFont());
    dc->DrawText(m_text, r, plat::DtWordBreak | plat::DtEditControl | plat::DtNoPrefix);
  }
}
