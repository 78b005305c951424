// The label's painting: an optional double frame, the caption placed in
// nine positions, a shadow of the caption blended towards the background,
// and a link drawn underlined and highlighted under the pointer.
#include "widgets/DT_UI_Static_Win32.h"

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

// The order of drawing matters: the frame comes first, then the shadow, then the caption, each
// over the one before. The update rectangle is not used, so every call draws the whole label.
void StaticText::Paint(DC* dc, const plat::Rect&) {
  plat::DC* p = dc->GetPlatformDC();
  if (!p)
    return;
  const bool enabled = IsEnabled();
  const String& caption = GetCaptionText();
  plat::Rect rc;
  GetClientRect(rc);
  Ref<Font> font = GetFont();
  p->SetBkMode(plat::BkMode::Transparent);
  const ColorRef background = SchemeColorNamed(this, u"FormBackground");
  if (m_textFlags & TextBorder) {
    DrawDoubleFrame(*dc, rc, SchemeColorNamed(this, enabled ? u"StaticBorder" : u"StaticBorderDisabled"), GetBkColor(),
                    background);
    // The frame takes 3 pixels on the left and 1 on each other side. A 50 pixel caption asks for a
    // width of 55 in GetNaturalWidth, which leaves 51 here, so it fits.
    rc = plat::Rect{rc.left + 3, rc.top + 1, rc.right - 1, rc.bottom - 1};
  }
  const bool multi = (m_textFlags & TextMultiLine) != 0;
  const plat::Rect measured = MeasureText(&caption, font.Get(), rc.right - rc.left, multi, false);
  const int32_t tw = measured.right - measured.left, th = measured.bottom - measured.top;
  uint32_t format = multi ? (plat::DtWordBreak | plat::DtEditControl) : plat::DtSingleLine;
  plat::Rect tr{0, 0, tw, th};
  if (m_align == AlignRight) {
    format |= plat::DtRight;
    tr = plat::Rect{rc.right - tw, 0, rc.right, th};
  } else if (m_align == AlignCenter) {
    format |= plat::DtCenter;
    // With an area from 0 to 100 and a caption 40 wide, left is 30 and the text ends at 70. A
    // caption wider than the area gives a negative difference and sticks out on both sides.
    const int32_t left = rc.left + (rc.right - rc.left - tw) / 2;
    tr = plat::Rect{left, 0, left + tw, th};
  } else {
    tr = plat::Rect{rc.left, 0, rc.left + tw, th};
  }
  int32_t top = rc.top;
  if (m_valign == VAlignMiddle)
    top = rc.top + (rc.bottom - rc.top - th) / 2;
  else if (m_valign == VAlignBottom)
    top = rc.bottom - th;
  tr.top = top;
  tr.bottom = top + th;

  Ref<Font> drawn = font;
  if ((m_textFlags & TextLink) && font) {
    // The underlined font is made by writing the current one out as face, size, weight, style and
    // colour, separated by semicolons, with underline added to the style.
    String style = font->GetStyle();
    style += u"|underline";
    String spec = font->GetFace();
    spec += u";";
    spec += font->GetSize();
    spec += u";";
    spec += font->GetWeight();
    spec += u";";
    spec += style;
    spec += u";";
    spec += font->GetColorText();
    drawn = Font::FromSpec(spec);
  }
  const plat::Font previous = p->SelectFont(drawn ? drawn->GetPlatformFont() : plat::Font());
  const ColorRef textColor = SchemeColorNamed(this, u"StaticText");
  if (m_textFlags & TextShadow) {
    p->SetTextColor(BlendColors(textColor, background, 80));
    // A font height of 20 still gives an offset of 1; from 21 on it is 2.
    const int32_t offset = (drawn && drawn->GetTextMetrics().height > 20) ? 2 : 1;
    plat::Rect shadow = tr.Offset(offset, offset);
    dc->DrawText(caption, shadow, format | plat::DtNoPrefix);
  }
  // Later rules win: the highlight is blended into the font's colour, and the disabled colour
  // replaces both, so a disabled link shows no highlight.
  ColorRef color = drawn ? drawn->GetColor(textColor) : textColor;
  if ((m_textFlags & TextLink) && IsMouseOver())
    color = BlendColors(color, SchemeColorNamed(this, u"Highlight"), 70);
  if (!enabled)
    color = SchemeColorNamed(this, u"StaticTextDisabled");
  p->SetTextColor(color);
  dc->DrawText(caption, tr, format | plat::DtNoPrefix);
  // The earlier font goes back before drawn releases the one selected here.
  p->SelectFont(previous);
}
