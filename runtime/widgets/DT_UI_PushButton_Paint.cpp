// The push button's layout and painting. One routine places the arrow, the
// image (or the slot reserved for it), the sub-caption and the caption in a
// working box inside the face's insets: in measure mode from (0, 0) to give
// the natural size, in paint mode in the client rectangle (one pixel right
// and down while the button is down). Divisions by 2 truncate toward zero.
#include "widgets/DT_UI_PushButton_Win32.h"

#include <algorithm>
#include <cmath>

#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

namespace {

int32_t RectW(const plat::Rect& r) { return r.right - r.left; }
int32_t RectH(const plat::Rect& r) { return r.bottom - r.top; }

plat::Rect Sized(int32_t left, int32_t top, int32_t w, int32_t h) { return plat::Rect{left, top, left + w, top + h}; }

// Rounds to the nearest whole pixel, with halves going away from zero: 16.5 becomes 17.
int32_t ImagePixels(const Unit& u) { return int32_t(std::lround(u.GetNumber())); }

}  // namespace

// The element font's face, weight, style and colour at one point less.
Font* PushButton::SubCaptionFont() {
  // Built on first use and then kept. Measuring and painting both come through here, so the
  // rectangle and the drawn text use the same font.
  if (m_subCaptionFont)
    return m_subCaptionFont.Get();
  FontValue value;
  const double points = FontValueInPoints(GetFont().Get(), value);
  char text[32];
  // The floor of 1 keeps the size positive: 8.25 points give "7.25pt", and 1.5 points give "1pt",
  // not "0.5pt".
  snprintf(text, sizeof text, "%gpt", std::max(1.0, points - 1));
  value.size = String(text);
  m_subCaptionFont = Ref<Font>(DT_NEW Font());
  m_subCaptionFont->Assign(value);
  return m_subCaptionFont.Get();
}

// Works by shrinking a box: the arrow takes its strip first, then the image, then the sub-caption,
// and the caption gets what is left. The measure branch adds up the same parts without placing
// them, so a change to a gap or padding must be made in both halves.
void PushButton::Layout(ButtonLayout& out, bool measure) {
  out = ButtonLayout{};
  Ref<Font> font = GetFont();
  // Arrow height, gap and the non-flat padding derive from this font height; without a font it is
  // 0. For H = 16 the arrow is 15 x 12, the gap G is 4 and the padding is 21 by 5.
  const int32_t H = font ? font->GetTextMetrics().height : 0;
  const String& caption = GetCaptionText();
  plat::Rect c{}, s{};
  // Empty texts are not measured; their rectangles stay zero, so they add no width, height or gap
  // below.
  if (!caption.IsEmpty())
    c = MeasureText(&caption, font.Get(), -1, false, false);
  if (!m_subCaption.IsEmpty())
    s = MeasureText(&m_subCaption, SubCaptionFont(), -1, false, false);
  const int32_t Cw = RectW(c), Ch = RectH(c), Sw = RectW(s), Sh = RectH(s);
  int32_t Iw = 0, Ih = 0;
  if (m_image) {
    Iw = ImagePixels(m_image->GetWidth());
    Ih = ImagePixels(m_image->GetHeight());
  }
  const uint32_t direction = m_style & ButtonArrowMask;
  const int32_t Aw = direction ? 15 : 0, Ah = direction ? MulDiv(H, 3, 4) : 0;

  const int32_t G = H / 4;
  // The gap counts only when both texts have a width: 40 and 20 with G = 4 make 64, while 40 alone
  // stays 40.
  const int32_t textW = Cw + Sw + ((Cw && Sw) ? G : 0);
  const int32_t textH = std::max(Ch, Sh);
  // The pad is a minimum width that holds even without an image, so captions can line up across
  // buttons: an image 16 wide with a pad of 24 takes 24.
  const int32_t slotW = m_image ? std::max(Iw, m_imageWidthPad) : m_imageWidthPad;

  // The arrow's side: its placement when both are set, else its direction.
  uint32_t side = 0;
  // Side and direction are separate: ButtonArrowDown with ButtonArrowAtRight puts a downward arrow
  // at the right edge. Here only the side matters; Paint reads the direction from the style again.
  if (direction) {
    const uint32_t at = m_style & ButtonArrowAtMask;
    if (at)
      side = at == ButtonArrowAtTop ? ButtonArrowUp : at == ButtonArrowAtBottom ? ButtonArrowDown
           : at == ButtonArrowAtLeft ? ButtonArrowLeft : ButtonArrowRight;
    else
      side = direction;
  }
  const bool horizontal = side == ButtonArrowLeft || side == ButtonArrowRight;
  const bool vertical = side == ButtonArrowUp || side == ButtonArrowDown;

  int32_t padX, padY;
  if (m_style & ButtonFlat) {
    padX = padY = 3;
  } else {
    // On the axis where the arrow sits at the edge the padding drops to 4; the other axis keeps
    // its font-based padding.
    padX = horizontal ? 4 : MulDiv(H, 4, 3);
    padY = vertical ? 4 : H / 3;
  }

  const uint32_t imageAlign = m_style & ButtonImageMask;
  const bool imageSide = imageAlign == ButtonImageLeft || imageAlign == ButtonImageRight;
  if (measure) {
    int32_t w = horizontal ? Aw : 0;
    if (textW > 0 || slotW > 0) {
      if (w > 0)
        w += G;
      // Beside the text the widths add up, otherwise the wider one counts. With H = 16, a 40 x 16
      // caption and a 16 x 16 image at the left, w is 16 + 40 + 4 = 60, and the result is 60 + 2 *
      // 21 = 102 wide and 16 + 2 * 5 = 26 high.
      w += (slotW > 0 && imageSide) ? slotW + textW + G : std::max(slotW, textW);
    }
    // An arrow above or below has not been counted in w yet; this makes the button at least as
    // wide as the arrow.
    w = std::max(w, Aw);
    int32_t h = vertical ? Ah : 0;
    if (textH > 0 || Ih > 0) {
      if (h > 0)
        h += G;
      // An image without an alignment bit counts as stacked, because painting puts it above the
      // text.
      const bool stacked = imageAlign == ButtonImageTop || imageAlign == ButtonImageBottom || imageAlign == 0;
      h += (Ih > 0 && stacked) ? Ih + textH + G : std::max(Ih, textH);
    }
    h = std::max(h, Ah);
    out.content = plat::Rect{0, 0, w + 2 * padX, h + 2 * padY};
    return;
  }

  GetClientRect(out.content);
  // Only left and top move, so the box gets one pixel smaller each way; what is placed from Wr or
  // Wb keeps its position on that axis.
  if (m_style & (ButtonDown | ButtonPressed)) {
    out.content.left += 1;
    out.content.top += 1;
  }
  int32_t Wl = out.content.left + padX, Wt = out.content.top + padY;
  int32_t Wr = out.content.right - padX, Wb = out.content.bottom - padY;

  // The arrow must come first: it cuts its size plus G off one edge, and the image and texts are
  // then aligned in the remainder.
  if (direction) {
    if (horizontal) {
      const int32_t top = Wt + (Wb - Wt - Ah) / 2;
      if (side == ButtonArrowLeft) {
        out.arrow = Sized(Wl, top, Aw, Ah);
        Wl += Aw + G;
      } else {
        out.arrow = Sized(Wr - Aw, top, Aw, Ah);
        Wr -= Aw + G;
      }
    } else {
      const int32_t left = Wl + (Wr - Wl - Aw) / 2;
      if (side == ButtonArrowUp) {
        out.arrow = Sized(left, Wt, Aw, Ah);
        Wt += Ah + G;
      } else {
        out.arrow = Sized(left, Wb - Ah, Aw, Ah);
        Wb -= Ah + G;
      }
    }
  }

  if (imageSide) {
    const int32_t top = Wt + (Wb - Wt - Ih) / 2;
    if (imageAlign == ButtonImageLeft) {
      out.image = Sized(Wl, top, Iw, Ih);
      Wl += slotW + G;
    } else {
      // The slot's width, not the image's, is taken from the right edge; an image narrower than
      // its slot sits at the slot's left end, as it does on the left side.
      out.image = Sized(Wr - slotW, top, Iw, Ih);
      Wr -= slotW + G;
    }
  } else if (imageAlign == ButtonImageTop || imageAlign == ButtonImageBottom) {
    const int32_t left = Wl + (Wr - Wl - Iw) / 2;
    if (imageAlign == ButtonImageTop) {
      out.image = Sized(left, Wt, Iw, Ih);
      Wt += Ih + G;
    } else {
      out.image = Sized(left, Wb - Ih, Iw, Ih);
      Wb -= Ih + G;
    }
  } else if (m_image) {
    // The unaligned image is centred in the space above the text. With Wt = 5, Wb = 61, textH =
    // 16, G = 4 and Ih = 16, bottom is 41 and the image runs from 15 to 31; Wt becomes 35 and a
    // caption 16 high starts at 40.
    const int32_t bottom = textH ? Wb - textH - G : Wb;
    out.image = Sized(Wl + (Wr - Wl - Iw) / 2, Wt + (bottom - Wt - Ih) / 2, Iw, Ih);
    Wt = out.image.bottom + G;
  }
  // Clears the zero-size rectangle the branches above may have positioned; the space reserved for
  // the slot stays taken.
  if (!m_image)
    out.image = plat::Rect{};

  // Goes into the bottom right corner and gives up its width before the caption is placed, so a
  // centred or right-aligned caption keeps clear of it.
  if (!m_subCaption.IsEmpty()) {
    out.subCaption = plat::Rect{Wr - Sw, Wb - Sh, Wr, Wb};
    Wr -= Sw + G;
  }
  if (!caption.IsEmpty()) {
    const int32_t top = Wt + (Wb - Wt - Ch) / 2;
    int32_t left;
    if (m_style & ButtonTextLeft)
      left = Wl;
    else if (m_style & ButtonTextRight)
      left = Wr - Cw;
    else
      left = Wl + (Wr - Wl - Cw) / 2;
    out.caption = Sized(left, top, Cw, Ch);
  }
}

// The other dimension is ignored: the width does not depend on the height offered, nor the height
// on the width.
bool PushButton::GetNaturalWidth(double& out, double) {
  ButtonLayout layout;
  Layout(layout, true);
  out = RectW(layout.content);
  return true;
}

bool PushButton::GetNaturalHeight(double& out, double) {
  ButtonLayout layout;
  Layout(layout, true);
  out = RectH(layout.content);
  return true;
}

void PushButton::Paint(DC* dc, const plat::Rect&) {
  const bool enabled = IsEnabled();
  // A button that is latched down looks the same as one being held.
  const bool pressed = (m_style & (ButtonDown | ButtonPressed)) != 0;
  const bool hot = enabled && (m_style & ButtonRollover) && IsMouseOver();
  ButtonLayout layout;
  Layout(layout, false);
  plat::Rect client;
  GetClientRect(client);
  uint32_t face = (enabled ? FaceEnabled : 0) | (HasFocus() ? FaceFocused : 0) | (pressed ? FacePressed : 0) |
                  ((m_style & ButtonFlat) ? FaceFlat : 0) | ((m_style & ButtonDefault) ? FaceDefault : 0) |
                  (hot ? FaceHot : 0);
  // The face covers the whole client rectangle and must be drawn first, since arrow, image and
  // texts go on top of it.
  DrawButtonFace(*dc, client, face, SchemeColor(ColorIdFormBackground), nullptr);
  if (!layout.arrow.IsEmpty()) {
    // The final ArrowDown needs no test: without a direction bit the arrow rectangle is empty and
    // this block is skipped.
    const int32_t direction = (m_style & ButtonArrowLeft) ? ArrowLeft : (m_style & ButtonArrowRight) ? ArrowRight
                              : (m_style & ButtonArrowUp) ? ArrowUp : ArrowDown;
    DrawButtonArrow(*dc, layout.arrow, enabled, direction);
  }
  plat::DC* p = dc->GetPlatformDC();
  if (m_image) {
    // The frame lies one pixel outside the image on each side, so the image does not cover it.
    if (m_style & ButtonImageBorder)
      dc->FrameRectColor(plat::Rect{layout.image.left - 1, layout.image.top - 1, layout.image.right + 1,
                                    layout.image.bottom + 1},
                         0x000000);
    m_image->Draw(*dc, layout.image.left, layout.image.top, enabled, -1, -1);
  }
  auto text = [&](const String& s, plat::Rect r, Font* font) {
    const ColorRef fallback = SchemeColor(ColorIdPushbuttonText);
    // A colour set on the font wins over the scheme's, but only while enabled; the disabled colour
    // overrides both.
    const ColorRef color = enabled ? (font ? font->GetColor(fallback) : fallback) : SchemeColor(ColorIdPushbuttonTextDisabled);
    plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
    p->SetTextColor(color);
    p->SetBkMode(plat::BkMode::Transparent);
    dc->DrawText(s, r, plat::DtSingleLine | plat::DtNoPrefix);
    // Puts the earlier font back, so the element's font does not stay selected in the device
    // context.
    p->SelectFont(previous);
  };
  if (!layout.subCaption.IsEmpty())
    text(m_subCaption, layout.subCaption, SubCaptionFont());
  if (!layout.caption.IsEmpty())
    text(GetCaptionText(), layout.caption, GetFont().Get());
}
