// The check box's geometry and painting. The box keeps at least 13 pixels
// while the client height leaves a margin to take from: with a height of 18
// the margin n = 3 and side 12 become n = 2 and side 14.
#include "widgets/DT_UI_CheckBox_Win32.h"

#include <algorithm>

#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

plat::Rect CheckBox::GetBoxRect(plat::Rect* caption) {
  plat::Rect c;
  GetClientRect(c);
  const int32_t H = c.bottom - c.top;
  int32_t n = MulDiv(H, 1, 6);
  int32_t i = H - 2 * n;
  while (i < 13 && n > 0) {
    i += 2;
    n -= 1;
  }
  if (m_options & CheckAtLeft) {
    if (caption)
      caption->left += i + 4;
    return plat::Rect{0, n, i, n + i};
  }
  if (caption)
    caption->right -= H + 4;
  return plat::Rect{c.right - i, n, c.right, n + i};
}

// The natural size: the font's height both ways without a caption, else
// the box (at least 13) beside the caption.
namespace {

plat::Point NaturalSize(CheckBox* box) {
  Ref<Font> font = box->GetFont();
  const int32_t h = font ? font->GetTextMetrics().height : 0;
  const String& caption = box->GetCaptionText();
  if (caption.IsEmpty())
    return plat::Point{h, h};
  const plat::Rect t = box->MeasureText(&caption, font.Get(), -1, false, false);
  const int32_t th = t.bottom - t.top, k = MulDiv(th, 2, 6);
  const int32_t side = std::max(th - k, 13);
  return plat::Point{side + (t.right - t.left) + 8, side + k};
}

}  // namespace

bool CheckBox::GetNaturalWidth(double& out, double) {
  out = NaturalSize(this).x;
  return true;
}

bool CheckBox::GetNaturalHeight(double& out, double) {
  out = NaturalSize(this).y;
  return true;
}

void CheckBox::Paint(DC* dc, const plat::Rect&) {
  plat::DC* p = dc->GetPlatformDC();
  if (!p)
    return;
  plat::Rect c;
  GetClientRect(c);
  const bool enabled = IsEnabled();
  const String& caption = GetCaptionText();
  Ref<Font> font = GetFont();
  const plat::Rect measured = MeasureText(&caption, font.Get(), -1, false, false);
  const int32_t th = measured.bottom - measured.top;
  plat::Rect text = c.Offset(0, c.top + (c.bottom - c.top - th) / 2);
  text.bottom = std::min(text.bottom, c.bottom);
  const plat::Rect box = GetBoxRect(&text);
  uint32_t flags = CheckSquare;
  if (m_options & CheckChecked)
    flags |= CheckMark;
  if (m_options & CheckPressed)
    flags |= CheckInnerFrame;
  if (IsMouseOver())
    flags |= CheckHot;
  if (enabled && !(m_options & CheckReadOnly))
    flags |= CheckEnabled;
  DrawCheckBox(*dc, box, flags);
  if (caption.IsEmpty()) {
    if (HasFocus())
      p->DrawFocusRect(c);
    return;
  }
  const plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  p->SetTextColor(SchemeColorNamed(this, enabled ? u"CheckboxText" : u"CheckboxTextDisabled"));
  p->SetBkMode(plat::BkMode::Transparent);
  uint32_t format = plat::DtNoPrefix | plat::DtVCenter;
  if (!(m_options & CheckAtLeft))
    format |= plat::DtRight;
  dc->DrawText(caption, text, format);
  if (HasFocus())
    p->DrawFocusRect(text);
  p->SelectFont(previous);
}
