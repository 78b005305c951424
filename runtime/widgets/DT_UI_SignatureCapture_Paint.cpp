// The signature pad's painting: the signing area on its background, the
// border, the baseline, the ink, the reset button and the focus. A stroke
// that drew nothing (a tap) leaves a two-pixel dot.
#include "widgets/DT_UI_SignatureCapture_Win32.h"

#include "platform/gfx/DC.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include <vector>

// Paints the pad from back to front: background, border, baseline, strokes, reset button and
// focus. A disabled pad gets at most its border. The entries are replayed in order into one point
// array with a count for each polyline, since an offset has meaning only from the position before
// it. SigningArea and ResetRect supply the geometry here and in the mouse handlers, so the drawn
// places and the places that react agree.
void SignatureCapture::Paint(DC* dc, const plat::Rect&) {
  plat::DC* p = dc->GetPlatformDC();
  const plat::Rect area = SigningArea();
  const bool enabled = IsEnabled();
  ColorRef bg = SchemeColor(FindColorName(String(u"SignatureBackground")));
  if (enabled) {
    if (m_flags & SigReadOnly)
      bg = BlendColors(bg, 0x000000, 2);  // darkened towards black
    p->FillRect(area, bg);
  }
  plat::Rect client;
  GetClientRect(client);
  // The border frames the client rectangle, not the signing area, which keeps its fixed size and
  // can be smaller or larger after a resize.
  if (m_flags & SigBorder) {
    const int32_t border = !enabled ? int32_t(ColorIdPushbuttonBorderDisabled)
                           : HasFocus() ? FindColorName(String(u"EntryfieldBorderFocus"))
                                        : FindColorName(String(u"EntryfieldBorder"));
    dc->FrameRectColor(client, SchemeColor(border));
  }
  if (!enabled)
    return;
  const int32_t w = area.right - area.left;
  const int32_t h = area.bottom - area.top;
  if (m_flags & SigBaseline) {
    // The position is measured up from the bottom: with h = 200 and a position of 30, l is 60 and
    // the line lies at bottom - 60. The minimum of 3 keeps the thick line off the edges of a very
    // small pad.
    const int32_t l = std::max(3, MulDiv(h, m_baselinePosition, 100));
    const int32_t m = std::max(3, MulDiv(w, 10, 100));
    plat::Pen old = p->SelectPen(plat::Pen::Solid(SchemeColor(FindColorName(String(u"SignatureLine"))), 3));
    p->MoveTo(plat::Point{area.left + m, area.bottom - l});
    p->LineTo(plat::Point{area.right - m, area.bottom - l});
    p->SelectPen(old);
  }

  // The strokes as polylines, painted in one call: a signature of many
  // thousand entries costs what its pixels cost, not a fill per line.
  plat::Pen old = p->SelectPen(plat::Pen::Solid(SchemeColor(FindColorName(String(u"SignaturePen"))), m_pen));
  std::vector<plat::Point> points;
  std::vector<uint32_t> counts;
  points.reserve(m_entries.size() + 1);
  uint32_t current = 0;  // points of the open stroke so far
  // Ends the current polyline. A single point makes no line, so it is taken out of points again;
  // left there without a count, it would shift every later stroke onto the wrong points.
  auto close = [&] {
    if (current >= 2) {
      counts.push_back(current);
    } else {
      points.resize(points.size() - current);
    }
    current = 0;
  };
  int32_t X = 0, Y = 0;
  bool open = false, drawn = false;
  // The call to close removes the lone start point and sets current to 0. The dot then adds its
  // own two points and count, and the close that follows it finds nothing more to do.
  auto dot = [&] {
    close();
    points.push_back(plat::Point{X, Y});
    points.push_back(plat::Point{X, Y - 2});
    counts.push_back(2);
  };
  for (const SignatureEntry& e : m_entries) {
    switch (e.type) {
    case SigStrokeStart:
      // A stroke still open at this point had no end entry; its points are closed off so that the
      // two strokes are not joined.
      close();
      X = area.left + e.x;
      Y = area.top + e.y;
      points.push_back(plat::Point{X, Y});
      current = 1;
      open = true;
      drawn = false;
      break;
    case SigPoint:
    case SigOffset:
      if (e.type == SigPoint) {
        X = area.left + e.x;
        Y = area.top + e.y;
      } else {
        X += e.x;
        Y += e.y;
      }
      // Outside a stroke the position still moves, so that later offsets start from the right
      // place, but no point is added.
      if (open) {
        points.push_back(plat::Point{X, Y});
        ++current;
      }
      drawn = true;
      break;
    case SigStrokeEnd:
      if (open && !drawn)
        dot();
      close();
      open = false;
      break;
    default:
      break;
    }
  }
  // A stroke in progress has no end entry yet, so a press that has not moved shows its dot while
  // the button is still down.
  if (open && !drawn)
    dot();
  close();
  p->PolyPolyline(points.data(), counts.data(), counts.size());
  p->SelectPen(old);

  const plat::Rect reset = ResetRect(area);
  if (!reset.IsEmpty()) {
    const bool pressed = (m_flags & SigResetPressed) != 0;
    const bool hot = (m_flags & SigResetHot) != 0;
    if (pressed || hot)
      DrawButtonFace(*dc, reset, FaceEnabled | FaceFlat | (hot ? FaceHot : 0) | (pressed ? FacePressed : 0), bg,
                     nullptr);
    ColorRef glyph = 0x80;
    if (m_hal)
      glyph = m_hal->MapColor(glyph);
    DrawGlyph(*dc, reset, glyph);
  }
  // With a border, the focus shows in the border's colour, so the rectangle is drawn only for a
  // pad without one.
  if (!(m_flags & SigBorder) && HasFocus())
    p->DrawFocusRect(plat::Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1});
}
