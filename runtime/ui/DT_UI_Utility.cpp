// Drawing utilities, to the pixel.
#include "ui/DT_UI_Utility.h"

#include <algorithm>

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Unit.h"

namespace {

// Paints the shared widget parts pixel by pixel and answers a few screen metrics. Drawing goes to
// the platform DC inside the DC passed in, and nothing is drawn when there is none. Scheme and
// Shading ask the DC's HAL first and the UI HAL second. Larger parts are built from smaller ones:
// DrawExpandBox uses DrawButtonFace, which uses DrawDoubleFrame and DrawButtonArrow. The four
// variables here are the metric caches, with -1 meaning not read yet.
int32_t g_dpiY = -1, g_dpiX = -1, g_vArrow = -1, g_hArrow = -1;

int32_t ScreenCaps(plat::DeviceCap cap) {
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  return dc ? dc->DeviceCaps(cap) : 96;
}

// With no HAL at all the colour comes from the built-in lookup, so drawing still works before a UI
// HAL exists.
ColorRef Scheme(DC& dc, int32_t index) {
  Ref<HAL> hal = dc.GetHAL();
  if (!hal)
    hal = GetUIHAL();
  return hal ? hal->GetSchemeColor(index) : GetColorSchemeColor(1, index);
}

bool Shading(DC& dc) {
  Ref<HAL> hal = dc.GetHAL();
  if (!hal)
    hal = GetUIHAL();
  return hal && hal->UsesShading();
}

// A one-pixel solid line from a to b, b left out. A level or upright line is
// the one-pixel-thick rectangle it covers, filled directly (faces and frames
// draw many of them; a pen's path costs far more).
void Line(plat::DC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef c) {
  if (y0 == y1 && x0 != x1) {
    // A line drawn backwards still includes its start and leaves out its end: from x 10 to 6 it
    // covers 7 to 10, which is the rectangle from 7 to 11.
    dc.FillRect(x0 < x1 ? plat::Rect{x0, y0, x1, y0 + 1} : plat::Rect{x1 + 1, y0, x0 + 1, y0 + 1}, plat::Color(c));
    return;
  }
  if (x0 == x1 && y0 != y1) {
    dc.FillRect(y0 < y1 ? plat::Rect{x0, y0, x0 + 1, y1} : plat::Rect{x0, y1 + 1, x0 + 1, y0 + 1}, plat::Color(c));
    return;
  }
  // Only slanted lines, and lines whose two ends are the same point, get this far.
  plat::DCSaver save(dc);
  dc.SelectPen(plat::Pen::Solid(c));
  dc.MoveTo({x0, y0});
  dc.LineTo({x1, y1});
}

void Frame(plat::DC& dc, const plat::Rect& r, ColorRef c) { dc.FrameRect(r, plat::Brush::Solid(c)); }

void Fill(plat::DC& dc, const plat::Rect& r, ColorRef c) { dc.FillRect(r, c); }

void RectangleShape(plat::DC& dc, const plat::Rect& r, ColorRef pen, ColorRef brush) {
  plat::DCSaver save(dc);
  dc.SelectPen(plat::Pen::Solid(pen));
  dc.SelectBrush(plat::Brush::Solid(brush));
  dc.Rectangle(r);
}

// Does not stop the sides from crossing: a width of 3 deflated by 2 ends with right one below
// left. Callers with small rectangles have to check the size first.
plat::Rect Deflate(const plat::Rect& r, int32_t d) { return plat::Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

}  // namespace

void DrawSolidLine(DC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef color) {
  if (plat::DC* p = dc.GetPlatformDC())
    Line(*p, x0, y0, x1, y1, color);
}

int32_t GetScreenDpiY() {
  if (g_dpiY == -1) {
    int32_t dpi = plat::GetScreenDpi();
    // The fallback keeps the value positive, which the unit conversions need because they divide
    // by it.
    g_dpiY = dpi > 0 ? dpi : 96;
  }
  return g_dpiY;
}
int32_t GetScreenDpiX() {
  if (g_dpiX == -1)
    g_dpiX = ScreenCaps(plat::DeviceCap::LogPixelsX);
  return g_dpiX;
}
int32_t GetVScrollArrowHeight() {
  if (g_vArrow == -1)
    g_vArrow = plat::GetSystemMetrics(plat::SM_CYVSCROLL);
  return g_vArrow;
}
int32_t GetHScrollArrowWidth() {
  if (g_hArrow == -1)
    g_hArrow = plat::GetSystemMetrics(plat::SM_CXHSCROLL);
  return g_hArrow;
}
int32_t GetHThumbWidth() { return plat::GetSystemMetrics(plat::SM_CXHTHUMB); }
int32_t GetVThumbHeight() { return plat::GetSystemMetrics(plat::SM_CYVTHUMB); }
plat::Rect GetDesktopScreenRect() {
  return plat::Rect{0, 0, plat::GetSystemMetrics(plat::SM_CXSCREEN), plat::GetSystemMetrics(plat::SM_CYSCREEN)};
}

void DrawSoftFrame(DC& dc, const plat::Rect& r, ColorRef color, ColorRef blendTo) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  Frame(*p, r, color);
  // Without a colour to blend towards, the corners stay square in the frame colour.
  if (blendTo == NoBlend)
    return;
  // The gradients below treat 0 as the first colour and 100 as the second, so 90 brings the corner
  // pixels close to blendTo and makes the frame look rounded. Right and bottom lie outside the
  // rectangle, hence the - 1 on the last column and row.
  ColorRef corner = BlendColors(color, blendTo, 90);
  p->SetPixel({r.left, r.top}, corner);
  p->SetPixel({r.left, r.bottom - 1}, corner);
  p->SetPixel({r.right - 1, r.top}, corner);
  p->SetPixel({r.right - 1, r.bottom - 1}, corner);
}

void DrawDoubleFrame(DC& dc, const plat::Rect& r, ColorRef outer, ColorRef inner, ColorRef bg) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  DrawSoftFrame(dc, r, outer, bg);
  // Below 3 pixels there is no room for a second ring inside the outer one.
  if (r.right - r.left < 3 || r.bottom - r.top < 3)
    return;
  if (inner != NoColor)
    Frame(*p, Deflate(r, 1), inner);
  // The inner corners are set even when no inner frame is drawn; they then blend towards the
  // background instead.
  ColorRef corner = BlendColors(outer, inner == NoColor ? bg : inner, 80);
  p->SetPixel({r.left + 1, r.top + 1}, corner);
  p->SetPixel({r.left + 1, r.bottom - 2}, corner);
  p->SetPixel({r.right - 2, r.top + 1}, corner);
  p->SetPixel({r.right - 2, r.bottom - 2}, corner);
}

// Works in layers, each painting over the one before: the face, the double frame, the drop-down
// part and the focus rectangle. The content rectangle is the area inside the border, cut at the
// drop-down part and shifted by a press. It is not written when there is no platform DC, so a
// caller that reads it needs a starting value of its own.
void DrawButtonFace(DC& dc, const plat::Rect& r, uint32_t flags, ColorRef bg, plat::Rect* contentOut) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  const bool enabled = flags & FaceEnabled, pressed = flags & FacePressed, flat = flags & FaceFlat;
  const bool hot = flags & FaceHot, dropDown = flags & FaceDropDown;
  ColorRef face = Scheme(dc, ColorIdPushbutton);
  if (hot)
    face = pressed ? BlendColors(Scheme(dc, ColorIdPushbuttonRollover), 0, 3) : Scheme(dc, ColorIdPushbuttonRollover);
  const ColorRef light = pressed ? BlendColors(face, 0, 20) : BlendColors(face, 0xFFFFFF, 80);
  const ColorRef flatHot = Scheme(dc, ColorIdPushbuttonRolloverFlat);
  const ColorRef shade = BlendColors(face, 0, 15);

  plat::Rect inner = Deflate(r, 1);
  plat::Rect content = inner;
  plat::Rect part{};
  if (dropDown) {
    // Made odd so that the chevron has a true middle column: a height of 24 gives 20 | 1 = 21.
    int32_t w = (r.bottom - r.top - 4) | 1;
    Fill(*p, inner, pressed ? shade : BlendColors(0xFFFFFF, face, 5));
    part = plat::Rect{r.right - 2 - w, 0, r.right - 2, r.bottom - 1};
    // The shading loops run over inner, so for a drop-down they colour the arrow part alone, while
    // content keeps the whole interior.
    inner = part;
  }
  if (!enabled && !flat) {
    ColorRef c = Scheme(dc, ColorIdControlBackgroundDisabled);
    for (int32_t y = r.top + 1; y <= r.bottom - 2; ++y) {
      // The first and last rows are one pixel shorter at each end. In a face from 0 to 20 they
      // cover 2 to 17 and the others 1 to 18, which spares the corner pixels that DrawDoubleFrame
      // softens.
      bool edge = y == r.top + 1 || y == r.bottom - 2;
      Line(*p, edge ? r.left + 2 : r.left + 1, y, edge ? r.right - 2 : r.right - 1, y, c);
    }
  } else if (enabled && !flat) {
    const bool shaded = Shading(dc) && r.right - r.left >= 6 && r.bottom - r.top >= 6;
    if (shaded) {
      const int32_t iw = inner.right - inner.left, ih = inner.bottom - inner.top;
      // A face taller than wide is shaded from left to right, any other from top to bottom. The
      // first quarter stays plain light and the rest runs towards shade.
      if (r.right - r.left < r.bottom - r.top) {
        int32_t band = MulDiv(iw, 2, 8);
        Fill(*p, plat::Rect{inner.left, inner.top, inner.left + band, inner.bottom}, light);
        int32_t x0 = inner.left + band;
        for (int32_t x = x0; x <= inner.right - 1; ++x) {
          // With 30 columns left after the band, the 15th step gives 50 percent. The divisor is at
          // least 1 whenever the loop body runs.
          int32_t pc = MulDiv(100, x - x0, inner.right - x0);
          ColorRef c = pc <= 0 ? light : pc >= 100 ? shade : BlendColors(light, shade, uint32_t(pc));
          Line(*p, x, inner.top, x, inner.bottom, c);
        }
      } else {
        int32_t band = MulDiv(ih, 2, 8);
        Fill(*p, plat::Rect{inner.left, inner.top, inner.right, inner.top + band}, light);
        int32_t y0 = inner.top + band;
        for (int32_t y = y0; y <= inner.bottom - 1; ++y) {
          int32_t pc = MulDiv(100, y - y0, inner.bottom - y0);
          ColorRef c = pc <= 0 ? light : pc >= 100 ? shade : BlendColors(light, shade, uint32_t(pc));
          Line(*p, inner.left, y, inner.right, y, c);
        }
      }
    } else {
      RectangleShape(*p, plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, face, pressed ? shade : light);
    }
  } else if (enabled && flat && (hot || pressed)) {
    const ColorRef base = pressed ? shade : flatHot;
    const ColorRef bright = BlendColors(base, 0xFFFFFF, 50);
    if (Shading(dc)) {
      const ColorRef from = pressed ? bright : base, to = pressed ? base : bright;
      const int32_t ih = inner.bottom - inner.top;
      for (int32_t y = inner.top; y < inner.bottom; ++y) {
        // The percentage starts at 100 on the top row and falls, so the top shows the colour named
        // to: bright while hovering, base while pressed. Swapping the two ends is what makes the
        // press look sunken.
        int32_t pc = MulDiv(100, inner.bottom - y, ih);
        ColorRef c = pc >= 100 ? to : pc == 0 ? from : BlendColors(from, to, uint32_t(pc));
        Line(*p, inner.left, y, inner.right, y, c);
      }
    } else {
      Fill(*p, inner, base);
    }
  }
  if (bg == NoColor)
    bg = Scheme(dc, ColorIdFormBackground);
  // The order of the tests is the precedence: disabled wins over default, and default wins over
  // flat.
  ColorRef border = !enabled ? Scheme(dc, ColorIdPushbuttonBorderDisabled)
                    : (flags & FaceDefault) ? 0x000000
                    : flat ? Scheme(dc, ColorIdPushbuttonRolloverFlatBorder)
                           : Scheme(dc, ColorIdPushbuttonBorder);
  ColorRef innerFrame = flat ? (pressed ? shade : flatHot)
                        : !enabled ? Scheme(dc, ColorIdControlBackgroundDisabled)
                        : pressed ? shade
                                  : Scheme(dc, ColorIdPushbuttonBackground);
  if (!(flat && !hot && !pressed))
    DrawDoubleFrame(dc, r, border, innerFrame, bg);
  if (dropDown) {
    // The arrow moves one pixel right and down with the press. The separator lines and the content
    // edge below are derived from part, so they follow it.
    if (pressed)
      part = plat::Rect{part.left + 1, part.top + 1, part.right + 1, part.bottom + 1};
    DrawButtonArrow(dc, part, enabled, ArrowDown);
    Line(*p, part.left - 2, r.top, part.left - 2, r.bottom, border);
    if (!pressed)
      Line(*p, part.left - 1, r.top + 1, part.left - 1, r.bottom - 1, 0xFFFFFF);
    content.right = part.left;
  }
  if (pressed) {
    // Only the left and top sides move, so the shifted content does not reach past the right or
    // bottom edge.
    content.left += 1;
    content.top += 1;
  }
  // The regular face has two frame rings to clear, the flat one is inset by a single pixel.
  if (flags & FaceFocused)
    p->DrawFocusRect(Deflate(r, flat ? 1 : 2));
  if (contentOut)
    *contentOut = content;
}

void DrawArrow(DC& dc, const plat::Rect& r, ColorRef color, int32_t direction) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p || direction == ArrowNone)
    return;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  const int32_t n = std::min(width, height);
  // For a 24 pixel square the size is 10 and the stroke 3 thick. Areas of 12 pixels or less get
  // the smallest chevron, size 5 with thickness 3.
  const int32_t size = std::max(MulDiv(n, 5, 12), 5);
  const int32_t thick = std::max(MulDiv(size, 1, 3) | 1, 3);
  const bool vertical = direction == ArrowUp || direction == ArrowDown;
  // Along: the axis from the tip to the open side; across: the other one.
  // seg(a, c0, c1) draws along-coordinate a from across c0 to c1.
  auto seg = [&](int32_t along, int32_t c0, int32_t c1) {
    if (vertical)
      Line(*p, c0, along, c1, along, color);
    else
      Line(*p, along, c0, along, c1, color);
  };
  int32_t c, a0, e;
  if (vertical) {
    c = r.left + width / 2;
    // Down and right arrows start at the far end and step backwards through e, so the same loops
    // serve all four directions. With a height of 24 and a size of 10, a down arrow has its tip at
    // top + 7 + 10.
    a0 = r.top + (height - size) / 2 + (direction == ArrowDown ? size : 0);
    e = direction == ArrowUp ? 1 : -1;
  } else {
    c = r.top + height / 2;
    a0 = r.left + (width - size) / 2 + (direction == ArrowRight ? size : 0);
    e = direction == ArrowLeft ? 1 : -1;
  }
  // The tip stroke runs along the axis.
  if (vertical)
    Line(*p, c, a0, c, a0 + thick * e, color);
  else
    Line(*p, a0, c, a0 + thick * e, c, color);
  int32_t i = 0;
  for (; i < size; ++i) {
    // The stroke length grows with i up to thick, which keeps both limbs off the centre line that
    // the tip stroke has drawn. At i = 5 and a thickness of 3 the limbs cover c - 5 to c - 3 and c
    // + 3 to c + 5.
    int32_t m = std::min(thick, i);
    seg(a0 + i * e, c - i, c - i + m);
    seg(a0 + i * e, c + i, c + i - m);
  }
  // Tapers the open ends, going on from the last i: each row is 2 shorter and one pixel closer to
  // the centre. A thickness of 3 adds one row of single pixels.
  for (int32_t j = size - 2, k = thick - 2; k > 0; --j, k -= 2, ++i) {
    seg(a0 + i * e, c - j, c - j + k);
    seg(a0 + i * e, c + j, c + j - k);
  }
}

void DrawButtonArrow(DC& dc, const plat::Rect& r, bool enabled, int32_t direction) {
  DrawArrow(dc, r, Scheme(dc, enabled ? ColorIdPushbuttonText : ColorIdPushbuttonTextDisabled), direction);
}

void DrawGlyph(DC& dc, const plat::Rect& r, ColorRef color) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  int32_t n = std::min(width, height);
  // Small areas are drawn as if 9 pixels wide, so the cross keeps an arm length of 3 and may reach
  // past r.
  if (n <= 8)
    n = 9;
  const int32_t s = n * 5 / 12;
  const int32_t t = std::max((s * 3 / 7) | 1, 3);
  const int32_t yc = r.top + height / 2;
  // x1 and x2 are the outer columns of the waist, t wide around the middle. For a 24 pixel square
  // s is 10 and t is 5, giving left + 10 and left + 14.
  int32_t x1 = r.left + s + (width - 2 * s) / 2 - t / 2;
  int32_t x2 = x1 + t - 1;
  Line(*p, x1, yc, x1 + t, yc, color);
  // The columns pass each other: x1 moves right and draws both right arms, x2 moves left and draws
  // both left arms. Each step goes one pixel further from yc, which gives the diagonals.
  for (int32_t i = 0; i < s; ++i) {
    int32_t m = std::min(i, t);
    Line(*p, x1, yc - i, x1, yc - i + m, color);
    Line(*p, x1, yc + i, x1, yc + i - m, color);
    Line(*p, x2, yc - i, x2, yc - i + m, color);
    Line(*p, x2, yc + i, x2, yc + i - m, color);
    ++x1;
    --x2;
  }
  // Narrows the four arm ends by 2 pixels per column, as DrawArrow does with its limbs.
  for (int32_t j = s - 2, k = t - 2; k > 0; --j, k -= 2) {
    Line(*p, x1, yc - j, x1, yc - j + k, color);
    Line(*p, x1, yc + j, x1, yc + j - k, color);
    Line(*p, x2, yc - j, x2, yc - j + k, color);
    Line(*p, x2, yc + j, x2, yc + j - k, color);
    ++x1;
    --x2;
  }
}

// Draws the square first and the mark on top. Without CheckSquare only the mark is painted, over
// whatever is there.
void DrawCheckBox(DC& dc, const plat::Rect& r, uint32_t flags) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  const bool enabled = flags & CheckEnabled;
  if (flags & CheckSquare) {
    if (!enabled) {
      RectangleShape(*p, r, Scheme(dc, ColorIdCheckboxBorderDisabled), Scheme(dc, ColorIdCheckboxBackgroundDisabled));
    } else {
      Frame(*p, r, Scheme(dc, (flags & CheckHot) ? ColorIdCheckboxBorderHot : ColorIdCheckboxBorder));
      const ColorRef face = Scheme(dc, ColorIdCheckboxBackground);
      if (Shading(dc) && !(flags & CheckNoShading)) {
        const int32_t h = (r.bottom - 1) - (r.top + 1);
        for (int32_t y = r.top + 1, k = 0; y <= r.bottom - 2; ++y, ++k) {
          // Starts at 100 percent face colour in the top row and fades towards white: with 12
          // inner rows the last one still has 8 percent.
          int32_t pc = MulDiv(100, h - k, h);
          ColorRef c = pc == 0 ? 0xFFFFFF : pc >= 100 ? face : BlendColors(0xFFFFFF, face, uint32_t(pc));
          Line(*p, r.left + 1, y, r.right - 1, y, c);
        }
      } else {
        Fill(*p, Deflate(r, 1), face);
      }
    }
    if (flags & CheckInnerFrame)
      Frame(*p, Deflate(r, 1), Scheme(dc, ColorIdCheckboxBorder));
  }
  if (flags & CheckMark) {
    plat::Rect box = Deflate(r, 1);
    int32_t n = std::min(box.right - box.left, box.bottom - box.top);
    if (n < 9)
      n = 9;
    // The stroke height is odd and at least 3: n = 12 gives 3, n = 28 gives 5.
    const int32_t t = std::max(n / 7, 3) | 1;
    if (n > 10) {
      box.left += 1;
      box.right -= 1;
      box.bottom -= 1;
    }
    // The column of the elbow, where the two arms meet. A 14 pixel box at 0 has n = 12 and
    // box.left = 2 after the inset, so the elbow is at 2 - 1 + 4 = 5.
    const int32_t xv = box.left - 1 + MulDiv(n, 1, 3);
    const ColorRef pen = Scheme(dc, enabled ? ColorIdCheckboxCheck : ColorIdCheckboxBorderDisabled);
    // The short arm climbs to the left from the elbow, one pixel per column, each stroke t high.
    int32_t y = box.bottom - t;
    for (int32_t x = xv; x >= box.left; --x, --y)
      Line(*p, x, y, x, y + t, pen);
    // The long arm starts one column to the right and one pixel higher, so the elbow alone touches
    // the bottom of the box.
    y = box.bottom - t - 1;
    for (int32_t x = xv + 1; x <= box.right - 1; ++x, --y)
      Line(*p, x, y, x, y + t, pen);
  } else if (flags & CheckThirdState) {
    // Reached only without CheckMark: when both flags are set, the check is what shows.
    Fill(*p, Deflate(r, 2), 0xC8C8C8);
  }
}

void DrawGripLines(DC& dc, const plat::Rect& r, bool vertical, int32_t count) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  const ColorRef light = Scheme(dc, ColorIdPushbuttonBackground), dark = Scheme(dc, ColorIdSplitterbarBorder);
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (vertical) {
    // A third of the height but at most 80: a height of 150 gives 50, a height of 300 gives 80.
    const int32_t length = std::min(80, height / 3);
    const int32_t y0 = r.top + (height - length) / 2;
    // Each ridge is 2 pixels wide, so stepping back by count centres the group: a width of 10 with
    // 3 ridges covers columns 2 to 7.
    int32_t x = r.left + width / 2 - count;
    for (int32_t i = 0; i < count; ++i, x += 2) {
      Line(*p, x, y0, x, y0 + length, light);
      // The dark line sits one pixel right of and below the light one, which makes the ridge look
      // raised.
      Line(*p, x + 1, y0 + 1, x + 1, y0 + length + 1, dark);
    }
  } else {
    const int32_t length = std::min(80, width / 3);
    const int32_t x0 = r.left + (width - length) / 2;
    int32_t y = r.top + height / 2 - count;
    for (int32_t i = 0; i < count; ++i, y += 2) {
      Line(*p, x0, y, x0 + length, y, light);
      Line(*p, x0 + 1, y + 1, x0 + length + 1, y + 1, dark);
    }
  }
}

void DrawExpandBox(DC& dc, const plat::Rect& r, bool expanded, ColorRef bg) {
  plat::DC* p = dc.GetPlatformDC();
  if (!p)
    return;
  // The box is square and sized by the height alone. An odd size gives both strokes an exact
  // middle: 12 becomes 11.
  const int32_t size = RoundDownToOdd(r.bottom - r.top);
  const int32_t q = MulDiv(size, 1, 4);
  DrawButtonFace(dc, plat::Rect{r.left, r.top, r.left + size, r.top + size}, FaceEnabled, bg, nullptr);
  Line(*p, r.left + q, r.top + size / 2, r.left + size - q, r.top + size / 2, 0x000000);
  // The upright stroke turns the minus into a plus for a collapsed node.
  if (!expanded)
    Line(*p, r.left + size / 2, r.top + q, r.left + size / 2, r.top + size - q, 0x000000);
}

plat::Rect KeepInside(const plat::Rect& r, const plat::Rect& area) {
  plat::Rect n = r;
  // The left edge has priority, so the start of an oversized rectangle stays visible. In an area
  // from 0 to 100, a rectangle from 90 to 130 moves by -30 to 60 to 100.
  if (n.left < area.left || n.Width() > area.Width())
    n = n.Offset(area.left - n.left, 0);
  else if (n.right > area.right)
    n = n.Offset(area.right - n.right, 0);
  if (n.top < area.top || n.Height() > area.Height())
    n = n.Offset(0, area.top - n.top);
  else if (n.bottom > area.bottom)
    n = n.Offset(0, area.bottom - n.bottom);
  return n;
}
