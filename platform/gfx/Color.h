// Colours of the drawing layer: 32-bit values 0x00BBGGRR (red in the low
// byte), the form the documents and scripts store.
#pragma once

#include <cstdint>

namespace plat {

using Color = uint32_t;

constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t RedOf(Color c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GreenOf(Color c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(Color c) { return uint8_t((c >> 16) & 0xFF); }

// Sentinels the user interface gives small values: "no colour" (nothing is
// painted) and "no corner blending" in the frame routines. They are valid
// colours for the drawing layer (near-black); callers test for them.
constexpr Color ColorNone = 1;
constexpr Color ColorNoBlend = 2;
// Answer of calls that have no colour to give (a pixel outside the bitmap).
constexpr Color ColorInvalid = 0xFFFFFFFFu;

constexpr Color ColorBlack = 0x000000;
constexpr Color ColorWhite = 0xFFFFFF;

// A pixel of a 32-bit bitmap: 0xAARRGGBB in memory order B, G, R, A, with
// the colour premultiplied by alpha.
using Pixel = uint32_t;

constexpr Pixel PixelFromColor(Color c) {
  return 0xFF000000u | (uint32_t(RedOf(c)) << 16) | (uint32_t(GreenOf(c)) << 8) | BlueOf(c);
}
// The colour of an opaque pixel (alpha is dropped; see Bitmap::GetColor for
// un-premultiplying translucent pixels).
constexpr Color ColorFromPixel(Pixel p) {
  return Rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

// System colours by the indices the documents use (button face 15, active
// caption 2, caption text 9, info background 24, info text 23, ...). The
// values are those of the classic desktop theme; an unknown index gives 0.
enum SysColorIndex : int {
  SysColorScrollbar = 0,
  SysColorBackground = 1,
  SysColorActiveCaption = 2,
  SysColorInactiveCaption = 3,
  SysColorMenu = 4,
  SysColorWindow = 5,
  SysColorWindowFrame = 6,
  SysColorMenuText = 7,
  SysColorWindowText = 8,
  SysColorCaptionText = 9,
  SysColorActiveBorder = 10,
  SysColorInactiveBorder = 11,
  SysColorAppWorkspace = 12,
  SysColorHighlight = 13,
  SysColorHighlightText = 14,
  SysColorBtnFace = 15,
  SysColorBtnShadow = 16,
  SysColorGrayText = 17,
  SysColorBtnText = 18,
  SysColorInactiveCaptionText = 19,
  SysColorBtnHighlight = 20,
  SysColor3DDkShadow = 21,
  SysColor3DLight = 22,
  SysColorInfoText = 23,
  SysColorInfoBk = 24,
  SysColorHotLight = 26,
  SysColorGradientActiveCaption = 27,
  SysColorGradientInactiveCaption = 28,
  SysColorMenuHilight = 29,
  SysColorMenuBar = 30,
  SysColorCount = 31,
};
Color SysColor(int index);
// Replaces one system colour for the process (tests, themes); false for an
// unknown index.
bool SetSysColor(int index, Color c);

}  // namespace plat
