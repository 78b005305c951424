// Colours of the user interface: "#rrggbb" texts, the three built-in colour
// schemes of 103 named colours, and gradient backgrounds.
//
// A colour value is a COLORREF (red in the low byte); 1 means no colour and
// reads back as the empty text. Scheme colours are computed lazily from one
// rule table (literals, system colours, references, mixes), can be fixed one
// by one by the application (the override set) and are rebuilt after an
// invalidation. Main thread only: nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DT_String.h"
#include "platform/gfx/Geometry.h"

class DC;

using ColorRef = uint32_t;
constexpr ColorRef NoColor = 1;
constexpr ColorRef NoBlend = 2;
constexpr int32_t ColorSchemeCount = 3;
constexpr int32_t ColorNameCount = 103;

// Named colour indices used by the painters of this layer.
enum SchemeColor : int32_t {
  ColorIdNone = 0,
  ColorIdBlack = 1,
  ColorIdWhite = 2,
  ColorIdHighlight = 4,
  ColorIdControlBackgroundDisabled = 7,
  ColorIdFormBackground = 8,
  ColorIdEntryfieldBorderHot = 14,
  ColorIdPushbutton = 20,
  ColorIdPushbuttonHilite = 21,
  ColorIdPushbuttonRollover = 22,
  ColorIdPushbuttonBorder = 23,
  ColorIdPushbuttonBorderDisabled = 24,
  ColorIdPushbuttonText = 26,
  ColorIdPushbuttonTextDisabled = 27,
  ColorIdPushbuttonBackground = 28,
  ColorIdPushbuttonRolloverFlat = 29,
  ColorIdPushbuttonRolloverFlatBorder = 30,
  ColorIdComboboxBackgroundSel = 45,
  ColorIdCheckboxBackground = 51,
  ColorIdCheckboxBackgroundDisabled = 52,
  ColorIdCheckboxBorder = 53,
  ColorIdCheckboxBorderHot = 54,
  ColorIdCheckboxBorderDisabled = 55,
  ColorIdCheckboxCheck = 56,
  ColorIdSplitterbarBorder = 88,
};

// a moved percent % toward b, channel by channel (percent 0: a; 100 or more: b).
ColorRef BlendColors(ColorRef a, ColorRef b, uint32_t percent);
// The luminance grey of a colour in all three channels.
ColorRef GrayOf(ColorRef c);

ColorRef ParseColor(const String& text);
String FormatColor(ColorRef color);
// 0-102, or 103 when no name matches (case ignored).
int32_t FindColorName(const String& name);
String GetColorName(int32_t index);

void InitColorSchemes();
void BuildColorScheme(int32_t scheme);
ColorRef GetColorSchemeColor(int32_t scheme, int32_t index);
ColorRef MapColorToScheme(int32_t scheme, ColorRef color);
void StoreSchemeColor(int32_t scheme, int32_t index, ColorRef color);
void ClearColorSchemeOverrides(int32_t scheme);
void InvalidateColorScheme(int32_t scheme);
// The forms layer installs what repaints every open form after a scheme
// change; without it a change only takes effect at the next paint.
void SetColorSchemeRepaintHook(void (*repaint)());

// The rule lists, for tests that walk them.
struct ColorRule {
  int32_t index;
  uint32_t value;
  int32_t kind;  // 0 literal, 1 system colour, 2 reference, 3 mix, 5 inverse
};
const std::vector<ColorRule>& GetColorSchemeRules(int32_t scheme);

struct GradientStop {
  int32_t position = 0;
  bool pixels = false;
  ColorRef start = NoColor;
  ColorRef end = NoColor;
};

struct Gradient {
  int32_t angle = 0;
  std::vector<GradientStop> stops;
};

bool IsGradientSpec(const String& text);
// A new gradient owned by the caller, or null when the text is not one.
Gradient* ParseGradient(const String& text);
void FreeGradient(Gradient* gradient);
String FormatGradient(const Gradient* gradient);
// Paints the gradient into r; smooth when the DC's HAL uses shading, else in
// flat bands. The part after the last stop gets fill unless fill is 1 or 2.
void PaintGradient(DC& dc, const plat::Rect& r, const Gradient& gradient, ColorRef fill);
