// Drawing utilities the owner-drawn widgets share: cached screen metrics,
// one-pixel frames with softened corners, the button face, chevron arrows,
// the close cross, the check box, grip ridges and the tree's plus/minus box.
// Every named colour comes from the scheme of the HAL the DC carries (the UI
// HAL when it carries none). Lines are drawn from point to point with the
// end point left out; every pen and brush lives for one call.
#pragma once

#include <cstdint>

#include "platform/gfx/Geometry.h"
#include "ui/DT_UI_Color.h"

class DC;

// Cached for the process on first use and never refreshed.
int32_t GetScreenDpiY();
int32_t GetScreenDpiX();
int32_t GetVScrollArrowHeight();
int32_t GetHScrollArrowWidth();
// Not cached.
int32_t GetHThumbWidth();
int32_t GetVThumbHeight();
plat::Rect GetDesktopScreenRect();
// Moves r (keeping its size) so that it lies inside area: a rectangle left of
// the area or wider than it starts at its left edge, else one past its right
// edge ends there; the same vertically.
plat::Rect KeepInside(const plat::Rect& r, const plat::Rect& area);

// The largest odd number not above n.
inline int32_t RoundDownToOdd(int32_t n) { return (n - 1) | 1; }

enum ButtonFaceFlags : uint32_t {
  FaceEnabled = 0x01,
  FaceFocused = 0x02,
  FacePressed = 0x04,
  FaceFlat = 0x08,
  FaceDefault = 0x10,
  FaceHot = 0x20,
  FaceDropDown = 0x40,
};

enum CheckBoxFlags : uint32_t {
  CheckSquare = 0x01,
  CheckMark = 0x02,
  CheckThirdState = 0x04,
  CheckInnerFrame = 0x08,
  CheckHot = 0x10,
  CheckEnabled = 0x20,
  CheckNoShading = 0x40,
};

enum ArrowDirection : int32_t { ArrowUp = 0, ArrowDown = 1, ArrowLeft = 2, ArrowRight = 3, ArrowNone = 4 };

void DrawSoftFrame(DC& dc, const plat::Rect& r, ColorRef color, ColorRef blendTo);
void DrawDoubleFrame(DC& dc, const plat::Rect& r, ColorRef outer, ColorRef inner, ColorRef background);
void DrawButtonFace(DC& dc, const plat::Rect& r, uint32_t flags, ColorRef background, plat::Rect* content);
void DrawArrow(DC& dc, const plat::Rect& r, ColorRef color, int32_t direction);
void DrawButtonArrow(DC& dc, const plat::Rect& r, bool enabled, int32_t direction);
void DrawGlyph(DC& dc, const plat::Rect& r, ColorRef color);
// A one-pixel solid line from (x0, y0) to (x1, y1), the end point left out.
void DrawSolidLine(DC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef color);
void DrawCheckBox(DC& dc, const plat::Rect& r, uint32_t flags);
void DrawGripLines(DC& dc, const plat::Rect& r, bool vertical, int32_t count);
void DrawExpandBox(DC& dc, const plat::Rect& r, bool expanded, ColorRef background);
