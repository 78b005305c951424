// The radio button's geometry and painting: a diamond of side s (the font's
// height made even) outlined in the border colour and filled row by row
// with a gradient between the background and the fill colour, a rim pixel
// at each end of a row; the caption wraps beside it. A right-aligned button
// draws its caption right-aligned, ending s + 4 pixels before the right edge.
#include "widgets/DT_UI_RadioButton_Win32.h"

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

namespace {

int32_t MarkerSide(Window* w) {
  Ref<Font> font = w->GetFont();
  // Clearing the lowest bit makes 17 into 16, so half the side is a whole number and the diamond
  // is symmetric. Without a font the side is 0.
  return (font ? font->GetTextMetrics().height : 0) & ~1;
}

}  // namespace

// Narrows the caller's rectangle in place, so it must already hold the area to share out; null
// asks for the box alone. With s = 16 and the marker at the left, the caption starts 20 pixels in.
plat::Rect RadioButton::GetBoxRect(plat::Rect* caption) {
  const int32_t s = MarkerSide(this);
  if (m_options & RadioAtLeft) {
    if (caption)
      caption->left += s + 4;
    return plat::Rect{0, 0, s, s};
  }
  plat::Rect c;
  GetClientRect(c);
  if (caption)
    caption->right -= s + 4;
  return plat::Rect{c.right - s, 0, c.right, s};
}

bool RadioButton::GetNaturalWidth(double& out, double) {
  const String& caption = GetCaptionText();
  const plat::Rect t = MeasureText(&caption, GetFont().Get(), -1, false, false);
  // The text height stands in for the marker's side, plus 5 for the gap of 4 and one spare pixel:
  // a 60 x 16 text gives 81.
  out = (t.right - t.left) + (t.bottom - t.top) + 5;
  return true;
}

bool RadioButton::GetNaturalHeight(double& out, double) {
  const String& caption = GetCaptionText();
  const plat::Rect t = MeasureText(&caption, GetFont().Get(), -1, false, false);
  out = (t.bottom - t.top) + 1;
  return true;
}

void RadioButton::Paint(DC* dc, const plat::Rect&) {
  plat::DC* p = dc->GetPlatformDC();
  if (!p)
    return;
  plat::Rect c;
  GetClientRect(c);
  const bool enabled = IsEnabled();
  const bool checked = (m_options & RadioChecked) != 0;
  plat::Rect text = c;
  const plat::Rect box = GetBoxRect(&text);
  const ColorRef border = SchemeColorNamed(this, u"RadiobuttonBorder");
  const ColorRef background = SchemeColorNamed(this, u"RadiobuttonBackground");
  const ColorRef outline = enabled ? border : SchemeColorNamed(this, u"RadiobuttonBorderDisabled");
  const int32_t d = (box.right - box.left) / 2, x = box.left + d;
  // The fifth point repeats the first because Polyline does not close the figure.
  const plat::Point diamond[] = {{x, box.top}, {box.right, box.top + d}, {x, box.bottom}, {box.left, box.top + d},
                                 {x, box.top}};
  {
    plat::DCSaver save(*p);
    p->SelectPen(plat::Pen::Solid(outline));
    p->Polyline(diamond, 5);
  }
  const ColorRef fill = checked ? SchemeColorNamed(this, u"RadiobuttonCheck") : BlendColors(background, border, 15);
  const ColorRef rim = (m_options & RadioPressed) ? border : BlendColors(background, border, 30);
  // The rows lie strictly inside the outline. For s = 16 they are 1 to 15, with span 14 and mid 8.
  const int32_t span = (box.bottom - 1) - (box.top + 1);
  const int32_t mid = box.top + 1 + span / 2;
  // xl and xe are the row's two rim pixels, and xr stays one past xe as the line's end. For s = 16
  // the row grows from pixel 8 alone to 1 through 15 at mid, then shrinks back to 8.
  int32_t xl = x, xe = x, xr = x + 1;
  // The span test also keeps MulDiv from dividing by zero when the marker is tiny or there is no
  // font.
  for (int32_t y = box.top + 1, k = 0; y <= box.bottom - 1 && span > 0; ++y, ++k) {
    // Checked, the colour runs from near the background at the top to the fill at the bottom;
    // unchecked, it runs the other way. Using y directly relies on GetBoxRect returning a top of
    // 0.
    const int32_t t = checked ? y : span - k;
    const int32_t percent = MulDiv(100, t, span);
    // The limits matter: in a checked marker with s = 16 the last row has y = 15, which gives 107
    // percent and is drawn as plain fill.
    const ColorRef row = percent <= 0 ? background : percent >= 100 ? fill : BlendColors(background, fill, uint32_t(percent));
    DrawSolidLine(*dc, xl, y, xr, y, row);
    // The rim goes on after the row's line, which would otherwise paint over it.
    p->SetPixel({xl, y}, rim);
    p->SetPixel({xe, y}, rim);
    if (y < mid) {
      --xl;
      ++xr;
      ++xe;
    } else {
      ++xl;
      --xr;
      --xe;
    }
  }
  const String& caption = GetCaptionText();
  if (!caption.IsEmpty()) {
    Ref<Font> font = GetFont();
    const plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
    p->SetTextColor(SchemeColorNamed(this, enabled ? u"RadiobuttonText" : u"RadiobuttonTextDisabled"));
    p->SetBkMode(plat::BkMode::Transparent);
    uint32_t format = plat::DtNoPrefix | plat::DtWordBreak;
    if (!(m_options & RadioAtLeft))
      format |= plat::DtRight;
    dc->DrawText(caption, text, format);
    p->SelectFont(previous);
  }
  // The focus rectangle surrounds the caption's area, without the marker, and is drawn even when
  // the caption is empty.
  if (HasFocus())
    p->DrawFocusRect(text);
}
