// Brushes: how areas are filled. A brush is a small value: a solid colour,
// a hatch pattern over the background, or nothing (the null brush).
#pragma once

#include <cstdint>

#include "platform/gfx/Color.h"

namespace plat {

enum class BrushStyle : uint8_t { Solid, Null, Hatched };

enum class HatchStyle : uint8_t { Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

struct Brush {
  BrushStyle style = BrushStyle::Solid;
  Color color = ColorWhite;
  HatchStyle hatch = HatchStyle::Horizontal;  // only for Hatched

  constexpr Brush() = default;
  constexpr Brush(BrushStyle s, Color c, HatchStyle h = HatchStyle::Horizontal) : style(s), color(c), hatch(h) {}
  static constexpr Brush Solid(Color c) { return {BrushStyle::Solid, c}; }
  static constexpr Brush None() { return {BrushStyle::Null, ColorBlack}; }
  static constexpr Brush Hatched(HatchStyle h, Color c) { return {BrushStyle::Hatched, c, h}; }
  constexpr bool IsNull() const { return style == BrushStyle::Null; }
  constexpr bool operator==(const Brush&) const = default;
};

// Stock brushes.
constexpr Brush WhiteBrush{BrushStyle::Solid, ColorWhite};
constexpr Brush BlackBrush{BrushStyle::Solid, ColorBlack};
constexpr Brush GrayBrush{BrushStyle::Solid, 0x808080};
constexpr Brush LtGrayBrush{BrushStyle::Solid, 0xC0C0C0};
constexpr Brush DkGrayBrush{BrushStyle::Solid, 0x404040};
constexpr Brush NullBrush{BrushStyle::Null, ColorBlack};

}  // namespace plat
