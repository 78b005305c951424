// Pens: how lines and outlines are drawn. A pen is a small value.
#pragma once

#include <cstdint>

#include "platform/gfx/Color.h"

namespace plat {

enum class PenStyle : uint8_t {
  Solid,
  Dash,        // 18 on, 6 off
  Dot,         // 3 on, 3 off
  DashDot,
  DashDotDot,
  Null,        // draws nothing
  InsideFrame, // solid; a wide outline of a shape stays inside its rectangle
  Alternate,   // every other pixel (one on, one off), as focus rectangles
};

// Pens wider than this draw at this width.
constexpr int32_t kMaxPenWidth = 1024;

struct Pen {
  PenStyle style = PenStyle::Solid;
  int32_t width = 1;  // pixels; 0 counts as 1
  Color color = ColorBlack;

  constexpr Pen() = default;
  constexpr Pen(PenStyle s, int32_t w, Color c) : style(s), width(w), color(c) {}
  static constexpr Pen Solid(Color c, int32_t w = 1) { return {PenStyle::Solid, w, c}; }
  static constexpr Pen None() { return {PenStyle::Null, 1, ColorBlack}; }
  constexpr bool IsNull() const { return style == PenStyle::Null; }
  constexpr bool operator==(const Pen&) const = default;
};

// Stock pens.
constexpr Pen BlackPen{PenStyle::Solid, 1, ColorBlack};
constexpr Pen WhitePen{PenStyle::Solid, 1, ColorWhite};
constexpr Pen NullPen{PenStyle::Null, 1, ColorBlack};

}  // namespace plat
