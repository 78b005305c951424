// The device emulator's painting: a double frame, the title strip (model,
// screen size, mode and scanner state, right-aligned over a shadow), and the
// device area (the skin picture, pressed scan buttons, the taskbar) in the
// colours of the emulator's own HAL, not the emulated device's.
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

namespace {

constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kBlack = 0x000000;

// Each channel at 90 %.
ColorRef Darkened(ColorRef c) {
  // Works on one byte at a time, at shifts 0, 8 and 16, so the top byte of the result stays zero.
  // A channel of 200 becomes 200 * 90 / 100 = 180.
  ColorRef out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= ColorRef(MulDiv(int32_t((c >> shift) & 0xFF), 90, 100)) << shift;
  return out;
}

// Leaves the text colour and background mode changed on the DC; the Restore at the end of Paint
// puts them back.
void CentredText(DC* dc, const String& text, plat::Rect r, ColorRef color) {
  plat::DC* p = dc->GetPlatformDC();
  p->SetTextColor(color);
  p->SetBkMode(plat::BkMode::Transparent);
  dc->DrawText(text, r, plat::DtCenter | plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix);
}

}  // namespace

// One pixel inside the client edge, so the outer frame line stays visible. With a client of
// 0,0,300,400 and a character height of 16 the strip is 1,1,299,17; Paint draws the separator in
// row 17, just below it.
plat::Rect DeviceEmulator::TitleStrip() {
  plat::Rect client;
  GetClientRect(client);
  return plat::Rect{client.left + 1, client.top + 1, client.right - 1, client.top + 1 + CharHeight()};
}

String DeviceEmulator::TitleText() {
  if (!m_hal)
    return String(u"(Unable to display requested device screen)");
  static const char16_t* const states[3] = {u"Off", u"Stby", u"On"};
  // Without a scanner the title reads as state 1, "Stby"; a state outside 0 to 2 gives an empty
  // word instead of indexing past the table.
  int32_t state = m_scanner ? m_scanner->GetState() : 1;
  String model = m_hal->GetModel();
  String text;
  // The height counts the taskbar as part of the screen: a screen rectangle 294 high and a taskbar
  // of 26 read as 320h.
  text.Format(u"%s - %dw x %dh - %s - Scan %s ", model.GetWChars(), m_screenRect.Width(), m_screenRect.Height() + m_taskbarRect.Height(),
              m_hal->IsDesignMode() ? u"Design" : u"Run", state >= 0 && state <= 2 ? states[state] : u"");
  return text;
}

void DeviceEmulator::Paint(DC* dc, const plat::Rect& update) {
  plat::DC* p = dc->GetPlatformDC();
  const ColorRef border = SchemeColor(FindColorName(String(u"GridBorder")));
  const ColorRef nonCell = SchemeColor(FindColorName(String(u"GridNonCell")));
  const ColorRef label = SchemeColor(FindColorName(String(u"GridLabel")));
  plat::Rect client;
  GetClientRect(client);
  DrawDoubleFrame(*dc, client, border, nonCell, SchemeColor(ColorIdFormBackground));
  int saved = p->Save();
  p->IntersectClipRect(plat::Rect{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
  plat::Rect strip = TitleStrip();
  // The extra row is the separator, so the strip is also redrawn when only that line needs
  // painting.
  if (p->RectVisible(plat::Rect{strip.left, strip.top, strip.right, strip.bottom + 1})) {
    dc->FillRect(strip, plat::Brush::Solid(label));
    Ref<Font> font = GetFont();
    plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
    p->SetBkMode(plat::BkMode::Transparent);
    const String text = TitleText();
    const uint32_t format = plat::DtRight | plat::DtSingleLine | plat::DtNoPrefix;
    // The shadow lies one pixel right and down and is drawn first, so that the black text covers
    // it.
    plat::Rect shadow{strip.left + 1, strip.top + 1, strip.right + 1, strip.bottom + 1};
    p->SetTextColor(Darkened(label));
    dc->DrawText(text, shadow, format);
    p->SetTextColor(kBlack);
    plat::Rect place = strip;
    dc->DrawText(text, place, format);
    p->SelectFont(previous);
    dc->FillRect(plat::Rect{strip.left, strip.bottom, strip.right, strip.bottom + 1}, plat::Brush::Solid(border));
  }
  // Keeps the fills of PaintDevice off the finished strip and its separator.
  p->ExcludeClipRect(plat::Rect{strip.left, strip.top, strip.right, strip.bottom + 1});
  PaintDevice(dc);
  // Also undoes the skin exclusion that PaintDevice leaves in the clip region.
  p->Restore(saved);
  (void)update;
}

void DeviceEmulator::PaintDevice(DC* dc) {
  plat::DC* p = dc->GetPlatformDC();
  const ColorRef nonCell = SchemeColor(FindColorName(String(u"GridNonCell")));
  Ref<Font> font = GetFont();
  plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  if (m_background) {
    m_background->Draw(*dc, m_skinRect.left, m_skinRect.top, true, -1, -1);
    static const uint32_t pressed[3] = {EmulatorScan1Pressed, EmulatorScan2Pressed, EmulatorScan3Pressed};
    // Drawn after the background, which would otherwise cover the pressed images.
    for (int i = 0; i < 3; ++i)
      if ((m_state & pressed[i]) && m_scanImages[i])
        m_scanImages[i]->Draw(*dc, m_scanRects[i].left, m_scanRects[i].top, true, -1, -1);
  } else {
    dc->FillRect(m_client, plat::Brush::Solid(nonCell));
    CentredText(dc, String(u"(Unable to load skin)"), m_skinRect, kRed);
  }
  // An empty taskbar rectangle draws nothing at all; the message appears only when there is room
  // for a taskbar but no picture.
  if (m_taskbar && !m_taskbarRect.IsEmpty()) {
    m_taskbar->Draw(*dc, m_taskbarRect.left, m_taskbarRect.top, true, -1, -1);
  } else if (!m_taskbarRect.IsEmpty()) {
    dc->FrameRectColor(m_taskbarRect, kBlack);
    CentredText(dc, String(u"(Unable to load taskbar skin)"), m_taskbarRect, kRed);
  }
  p->SelectFont(previous);
  // Filling around the skin last avoids painting over it. Whatever was drawn outside the skin
  // rectangle but inside the device area is covered by this fill.
  p->ExcludeClipRect(m_skinRect);
  dc->FillRect(m_client, plat::Brush::Solid(nonCell));
}
