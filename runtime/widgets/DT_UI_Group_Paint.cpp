// A group's painting. One painter per family of edge types turns the client
// rectangle into the interior (inside the frame, below the caption bar):
// plain (none), edges (etched, raised, sunken, rounded, roundedsmall,
// roundedsmallshaded, solid), shaded (one bar) and shadebox (shadow, caption
// bar, corner image, close button, tabs). The interior then gets the
// background colour or image. Lines leave out their end points. An image of
// zero width or height is not tiled (it would tile without end).
#include "widgets/DT_UI_Group_Win32.h"

#include <algorithm>
#include <cmath>

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_Widget.h"

#include "platform/gfx/DC.h"

namespace {

// Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11.
int32_t Pixels(const Unit& u) { return int32_t(std::lround(u.GetNumber())); }

// Each channel scaled by percent.
ColorRef Scaled(ColorRef c, int32_t percent) {
  // Takes one 8-bit channel out, scales it and puts it back in place. 0xF0 at 90 percent is 240 *
  // 90 / 100 = 216, or 0xD8.
  auto ch = [&](int shift) { return uint32_t(MulDiv(int32_t((c >> shift) & 0xFF), percent, 100)) << shift; };
  return ch(0) | ch(8) | ch(16);
}

}  // namespace

// Takes the caption rectangle by value, so moving it past the toggle does not reach the caller.
// The toggle is drawn even when there is no title; background is used for the toggle only.
void Group::PaintToggleAndCaption(DC* dc, plat::Rect caption, ColorRef background, ColorRef text) {
  const String& title = GetCaptionText();
  if (m_options & GroupCollapsable) {
    const plat::Rect toggle = GetToggleRect();
    DrawExpandBox(*dc, toggle, !IsCollapsed(), background);
    // Moves the caption only if it would touch the toggle, and then to two pixels right of it.
    // With toggle.right 14 and caption.left 3 the shift is 13, so the text starts at 16.
    if (!title.IsEmpty() && caption.left <= toggle.right)
      caption = caption.Offset(toggle.right - caption.left + 2, 0);
  }
  if (title.IsEmpty())
    return;
  plat::DC* p = dc->GetPlatformDC();
  Ref<Font> font = GetFont();
  const plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  p->SetTextColor(text);
  p->SetBkMode(plat::BkMode::Transparent);
  dc->DrawText(title, caption, plat::DtNoPrefix);
  // Puts the earlier font back, so the group's font does not stay selected in a DC that the caller
  // goes on using.
  p->SelectFont(previous);
}

// Leaves rect untouched: with no frame and no bar, the whole client area is the interior.
void Group::PaintPlain(DC* dc, plat::Rect& rect) {
  const String& title = GetCaptionText();
  const plat::Rect caption = title.IsEmpty() ? plat::Rect{} : MeasureText(&title, nullptr, -1, false, false);
  PaintToggleAndCaption(dc, caption, GetBkColor(), GetCaptionColor());
  (void)rect;
}

// Works in order: place the caption, lower the frame's top for it, draw the frame, hand the
// interior back in rect, then draw the caption over the result.
void Group::PaintEdges(DC* dc, plat::Rect& rect) {
  plat::DC* p = dc->GetPlatformDC();
  int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  const String& title = GetCaptionText();
  const bool hasCaption = !title.IsEmpty();
  const ColorRef bk = GetBkColor();
  const bool hasBk = bk != NoColor;
  // These three are drawn by the platform's DrawEdge; the other types are built below from lines
  // and single pixels.
  const bool system = m_edgeType == GroupEdgeEtched || m_edgeType == GroupEdgeRaised || m_edgeType == GroupEdgeSunken;
  // An inline caption sits in a gap of the top line. With a background colour or a system edge the
  // frame starts below the caption instead.
  const bool inlineCaption = hasCaption && !hasBk && !system;
  const int32_t h = FontHeight(), i30 = MulDiv(h, 30, 100), i20 = MulDiv(h, 20, 100);
  plat::Rect c{}, g{};
  if (hasCaption) {
    c = MeasureText(&title, nullptr, -1, false, false);
    int32_t cH = c.bottom - c.top;
    if (inlineCaption)
      g = c;
    // With a left side the caption is indented. For h = 20, i30 is 6 and i20 is 4: text measured
    // at 0..50 moves to 10..60 and the gap g to 6..56. Widening g by 2 * i20 makes it 6..64, four
    // pixels clear on each side of the text.
    if (m_options & GroupLeft) {
      if (inlineCaption)
        g = g.Offset(i30, 0);
      c = c.Offset(i20 + i30, 0);
    }
    if (inlineCaption) {
      // Half the caption height puts the top line through the middle of the text; the full height
      // puts it underneath.
      cH /= 2;
      g.right += 2 * i20;
    }
    T += cH;
  }
  const uint32_t sides = m_options & GroupSides;
  if (system) {
    const uint32_t edge = m_edgeType == GroupEdgeEtched ? plat::EdgeEtched
                          : m_edgeType == GroupEdgeRaised ? plat::EdgeRaised
                                                          : plat::EdgeSunken;
    plat::Rect r{L, T, R, B};
    // BfAdjust makes DrawEdge shrink r to the inside of the edge, which becomes the interior. The
    // side bits are passed on as they are, so the GroupSides values must match the platform's side
    // flags.
    p->DrawEdge(r, edge, plat::BfAdjust | sides);
    rect = r;
  } else {
    ColorRef line = m_edgeColor;
    if (line == NoColor)
      line = m_edgeType == GroupEdgeRoundedSmallShaded ? 0x000000 : SchemeColorNamed(this, u"GroupLine");
    // 85 percent background and 15 percent line colour; without a background it is just the line
    // colour.
    const ColorRef soft = hasBk ? BlendColors(line, bk, 85) : line;
    // R and B lie one past the rectangle, while r and b are the last column and row inside it.
    int32_t l = L, t = T, r = R - 1, b = B - 1;
    // The shadow takes the two outermost columns and rows, and the frame moves in to make room.
    // With R = 100 the shadow is in columns 98 and 99 and the right line in column 97. The pixel
    // at the new r, b is given the shadow colour as well.
    if (m_edgeType == GroupEdgeRoundedSmallShaded) {
      const ColorRef sc = Scaled(SchemeColorNamed(this, u"FormBackground"), 90);
      DrawSolidLine(*dc, r - 1, t + 2, r - 1, b, sc);
      DrawSolidLine(*dc, r, t + 3, r, b, sc);
      DrawSolidLine(*dc, l + 2, B - 2, r - 1, B - 2, sc);
      DrawSolidLine(*dc, l + 3, b, r, b, sc);
      r = R - 3;
      b = B - 3;
      p->SetPixel({r, b}, sc);
    }
    plat::Rect I{l, t, r, b};
    const bool left = sides & GroupLeft, top = sides & GroupTop, right = sides & GroupRight, bottom = sides & GroupBottom;
    if (left) I.left = l + 1;
    if (top) I.top = t + 1;
    if (right) I.right = r - 1;
    if (bottom) I.bottom = b - 1;
    const bool tl = top && left, tr = top && right, bl = left && bottom, br = right && bottom;
    if (m_edgeType == GroupEdgeRounded) {
      // A round corner needs a second pixel on both sides that meet there. The lines then start
      // two pixels from the corner, and a single diagonal pixel joins them.
      if (tl || bl) ++I.left;
      if (tl || tr) ++I.top;
      if (tr || br) --I.right;
      if (bl || br) --I.bottom;
      if (tl) p->SetPixel({l + 1, t + 1}, line);
      if (tr) p->SetPixel({r - 1, t + 1}, line);
      if (bl) p->SetPixel({l + 1, b - 1}, line);
      if (br) p->SetPixel({r - 1, b - 1}, line);
    } else if ((m_edgeType == GroupEdgeRoundedSmall || m_edgeType == GroupEdgeRoundedSmallShaded) && hasBk) {
      if (tl) p->SetPixel({l + 1, t + 1}, soft);
      if (tr) p->SetPixel({r - 1, t + 1}, soft);
      if (bl) p->SetPixel({l + 1, b - 1}, soft);
      if (br) p->SetPixel({r - 1, b - 1}, soft);
    } else if (m_edgeType == GroupEdgeSolid) {
      // The lines below stop short of a corner where two sides meet, so the corner pixels are set
      // here. One side is enough to set both of its ends.
      if (left || top) p->SetPixel({l, t}, line);
      if (top || right) p->SetPixel({r, t}, line);
      if (right || bottom) p->SetPixel({r, b}, line);
      if (left || bottom) p->SetPixel({l, b}, line);
    }
    if (left)
      DrawSolidLine(*dc, l, I.top, l, I.bottom + 1, line);
    if (top) {
      // Draws the top line in two pieces and leaves out g, where the caption goes.
      if (inlineCaption) {
        DrawSolidLine(*dc, I.left, t, g.left, t, line);
        DrawSolidLine(*dc, g.right, t, I.right + 1, t, line);
      } else {
        DrawSolidLine(*dc, I.left, t, I.right + 1, t, line);
      }
    }
    if (right)
      DrawSolidLine(*dc, r, I.top, r, I.bottom + 1, line);
    if (bottom)
      DrawSolidLine(*dc, I.left, b, I.right + 1, b, line);
    // The interior was moved in by two pixels for the corners, so the later background fill does
    // not reach the ring next to the line. It is painted here.
    if (m_edgeType == GroupEdgeRounded && hasBk) {
      if (left) DrawSolidLine(*dc, l + 1, I.top, l + 1, I.bottom + 1, bk);
      if (right) DrawSolidLine(*dc, r - 1, I.top, r - 1, I.bottom + 1, bk);
      if (top) DrawSolidLine(*dc, I.left, t + 1, I.right + 1, t + 1, bk);
      if (bottom) DrawSolidLine(*dc, I.left, b - 1, I.right + 1, b - 1, bk);
    }
    rect = I;
  }
  PaintToggleAndCaption(dc, c, bk, GetCaptionColor());
}

// Fills one bar, h pixels thick, and takes it off rect. The first side set wins, in the order top,
// left, right, bottom, so a group with all sides gets a top bar.
void Group::PaintShaded(DC* dc, plat::Rect& rect) {
  plat::DC* p = dc->GetPlatformDC();
  const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom, r = R - 1, b = B - 1;
  const int32_t h = FontHeight();
  const ColorRef bar = SchemeColorNamed(this, u"GroupShadeInactive");
  // The bar colour moved 80 percent towards the form's background, used to soften corner pixels.
  const ColorRef cc = BlendColors(bar, SchemeColorNamed(this, u"FormBackground"), 80);
  const String& title = GetCaptionText();
  plat::Rect caption{};
  if (!title.IsEmpty())
    caption = MeasureText(&title, nullptr, -1, false, false).Offset(MulDiv(h, 30, 100), 0);
  const uint32_t s = m_options & GroupSides;
  const bool top = s & GroupTop, left = s & GroupLeft, right = s & GroupRight, bottom = s & GroupBottom;
  if (top) {
    p->FillRect(plat::Rect{L, T, R, T + h}, bar);
    rect.top = T + h;
  } else if (left) {
    p->FillRect(plat::Rect{L, T, L + h, B}, bar);
    rect.left = L + h;
  } else if (right) {
    p->FillRect(plat::Rect{R - h, T, R, B}, bar);
    rect.right = R - h;
  } else if (bottom) {
    p->FillRect(plat::Rect{L, B - h, R, B}, bar);
    rect.bottom = B - h;
  }
  // Each row is a condition and the pixel it softens, tested independently of the others. With
  // only the top side set, the first four rows apply and give the four corners of the top bar.
  const struct {
    bool when;
    int32_t x, y;
  } corners[] = {
      {top || left, L, T},           {top && !left, L, T + h - 1},  {top || right, r, T},
      {top && !right, r, T + h - 1}, {left && !top, L + h, T},      {left && !bottom, L + h, b},
      {left || bottom, L, b},        {right && !top, r - h, T},     {right && !bottom, r - h, b - h},
      {right || bottom, r, b},       {bottom && !left, L, b - h},   {bottom && !right, r, b - h},
  };
  for (const auto& k : corners)
    if (k.when)
      p->SetPixel({k.x, k.y}, cc);
  PaintToggleAndCaption(dc, caption, bar, SchemeColorNamed(this, u"GroupShadeInactiveText"));
}

// Without shading, a flashing bar is the flat bar lightened by flashLevel
// percent, as the shaded bar's end colour is.
void Group::PaintShadeBox(DC* dc, plat::Rect& rect) {
  plat::DC* p = dc->GetPlatformDC();
  const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  const int32_t h = FontHeight();
  const ColorRef bar = BlendColors(SchemeColorNamed(this, u"GroupShadeActive"), 0xFFFFFF, 50);
  const ColorRef form = SchemeColorNamed(this, u"FormBackground");
  const ColorRef sc = Scaled(form, 90), pc = Scaled(form, 80);
  // A two-pixel shadow on the right and bottom, starting a little below and right of the corners.
  // The black frame then ends at R - 3 and B - 3.
  DrawSolidLine(*dc, R - 1, T + 2, R - 1, B, sc);
  DrawSolidLine(*dc, R - 2, T + 1, R - 2, B, sc);
  DrawSolidLine(*dc, L + 2, B - 1, R - 2, B - 1, sc);
  DrawSolidLine(*dc, L + 1, B - 2, R - 2, B - 2, sc);
  const int32_t r = R - 3, b = B - 3;
  dc->FrameRectColor(plat::Rect{L, T, r + 1, b + 1}, 0x000000);
  p->SetPixel({L, T}, pc);
  p->SetPixel({r, T}, pc);
  // The inclusive area just inside the black frame.
  const int32_t il = L + 1, it = T + 1, ir = r - 1, ib = b - 1;
  // The group's own HAL comes first, then the UI's. With neither, the bar is painted flat.
  Ref<HAL> hal = GetHAL();
  if (!hal)
    hal = GetUIHAL();
  // A level of 0 or less leaves the colour alone, 100 or more gives white, and values between give
  // that share of white.
  const auto lighten = [&](ColorRef c) {
    return m_flashLevel >= 100 ? 0xFFFFFFu : m_flashLevel > 0 ? BlendColors(c, 0xFFFFFF, uint32_t(m_flashLevel)) : c;
  };
  if (hal && hal->UsesShading()) {
    const ColorRef end = lighten(BlendColors(bar, 0x000000, 30));
    for (int32_t y = it; y < it + h; ++y) {
      // One line per row, from bar at the top towards end. With h = 20 the first row is 0 percent
      // and the last 100 * 19 / 20 = 95.
      const int32_t pct = MulDiv(100, y - it, h);
      DrawSolidLine(*dc, il, y, ir + 1, y, pct == 0 ? bar : pct >= 100 ? end : BlendColors(bar, end, uint32_t(pct)));
    }
  } else {
    p->FillRect(plat::Rect{il, it, ir + 1, it + h}, lighten(bar));
  }
  DrawSolidLine(*dc, il, it + h, ir + 1, it + h, 0x000000);
  // Skips the bar and the black line below it. With T = 0 and h = 20 the bar is rows 1..20, the
  // line row 21, and the interior starts at 22.
  rect = plat::Rect{il, it + h + 1, ir, ib};

  const String& title = GetCaptionText();
  plat::Rect caption = title.IsEmpty() ? plat::Rect{} : MeasureText(&title, nullptr, -1, false, false).Offset(1, 0);
  // Repeats the toggle step of PaintToggleAndCaption because here the corner image comes between
  // toggle and text. Each part moves caption right for the next, so the order fixes the layout.
  if (m_options & GroupCollapsable) {
    const plat::Rect toggle = GetToggleRect();
    DrawExpandBox(*dc, toggle, !IsCollapsed(), bar);
    if (!title.IsEmpty() && caption.left <= toggle.right)
      caption = caption.Offset(toggle.right - caption.left + 2, 0);
  }
  if (m_cornerImage) {
    m_cornerImage->Draw(*dc, caption.left, caption.top, IsEnabled(), -1, -1);
    caption = caption.Offset(Pixels(m_cornerImage->GetWidth()), 0);
  }
  if (m_options & GroupCloseButton) {
    uint32_t flags = FaceEnabled | FaceFlat;
    // Pressed wins over hot when both bits are set.
    if (m_options & GroupClosePressed)
      flags |= FacePressed;
    else if (m_options & GroupCloseHot)
      flags |= FaceHot;
    plat::Rect content;
    DrawButtonFace(*dc, GetCloseButtonRect(), flags, NoBlend, &content);
    content = plat::Rect{content.left - 1, content.top - 1, content.right + 1, content.bottom + 1};
    DrawGlyph(*dc, content, 0x0000C8);
  }
  if (!title.IsEmpty()) {
    caption = caption.Offset(MulDiv(h, 30, 100), 0);
    Ref<Font> font = GetFont();
    const plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
    p->SetBkMode(plat::BkMode::Transparent);
    // The dark copy is drawn first, one pixel down and right, so that the white text lies over it.
    plat::Rect shadow = caption.Offset(1, 1);
    p->SetTextColor(BlendColors(bar, 0x000000, 90));
    dc->DrawText(title, shadow, plat::DtNoPrefix);
    p->SetTextColor(0xFFFFFF);
    dc->DrawText(title, caption, plat::DtNoPrefix);
    p->SelectFont(previous);
  }
  // Without a current tab no tabs are drawn.
  if (m_currentTab)
    PaintTabs(dc, bar);
}

void Group::PaintBackgroundImage(DC* dc, const plat::Rect& update, const plat::Rect& I) {
  const int32_t iw = Pixels(m_bkImage->GetWidth()), ih = Pixels(m_bkImage->GetHeight());
  const bool enabled = IsEnabled();
  if (m_options & GroupImageStretch) {
    m_bkImage->Draw(*dc, I.left, I.top, enabled, I.right, I.bottom);
    return;
  }
  if (m_options & GroupImageTile) {
    if (iw <= 0 || ih <= 0)
      return;
    const int32_t x0 = std::max(I.left, update.left), y0 = std::max(I.top, update.top);
    const int32_t xEnd = std::min(update.right, I.right), yEnd = std::min(update.bottom, I.bottom);
    // Tiles start at multiples of the image size counted from the client origin, so partial
    // repaints line up with what is already there. With ih = 16 and y0 = 35 the first row starts
    // at 32.
    for (int32_t y = ih * (y0 / ih); y < yEnd; y += ih)
      for (int32_t x = iw * (x0 / iw); x < xEnd; x += iw)
        m_bkImage->Draw(*dc, x, y, enabled, -1, -1);
    return;
  }
  // Half the spare room goes on each side. For I.left 10, I.right 110 and iw 40, x is 10 + 60 / 2
  // = 40. An image larger than the interior starts before its edge.
  m_bkImage->Draw(*dc, I.left + (I.right - iw - I.left) / 2, I.top + (I.bottom - ih - I.top) / 2, enabled, -1, -1);
}

// A plain group with a background colour fills its interior first, so its
// toggle and caption stay visible.
void Group::Paint(DC* dc, const plat::Rect& update) {
  if (!dc->GetPlatformDC())
    return;
  plat::Rect rect;
  GetClientRect(rect);
  if (m_edgeType == GroupEdgeNone && !m_bkImage)
    PaintBackground(dc, plat::Rect{rect.left, rect.top, rect.right + 1, rect.bottom + 1});
  // Each painter draws its frame and caption and may shrink rect, which the steps after the switch
  // use as the interior.
  switch (m_edgeType) {
  case GroupEdgeNone: PaintPlain(dc, rect); break;
  case GroupEdgeShaded: PaintShaded(dc, rect); break;
  case GroupEdgeShadeBox: PaintShadeBox(dc, rect); break;
  default: PaintEdges(dc, rect); break;
  }
  // An image takes the place of the background fill, so the method returns before it.
  if (m_bkImage) {
    PaintBackgroundImage(dc, update, rect);
    return;
  }
  // Has to wait for the painter, which sets the interior. The + 1 turns the inclusive right and
  // bottom into the exclusive ones a fill needs.
  if (m_edgeType != GroupEdgeNone)
    PaintBackground(dc, plat::Rect{rect.left, rect.top, rect.right + 1, rect.bottom + 1});
}
