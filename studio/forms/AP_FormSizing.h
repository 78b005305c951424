// One dimension of an element resized with the design surface's handles:
// the new attribute text from the old one and the pointer's movement, kept
// in the unit the document uses.
#pragma once

#include <cstdint>

#include "core/DT_String.h"

class Font;

// What the size rules need of the element and its parent window.
struct SizeMeasure {
  double current = 0;      // the element's size now, in pixels
  double layout = 0;       // its size as the last layout pass gave it
  double parentPerc = 0;   // the parent's percentage basis
  double parentAvail = 0;  // the parent's available size
  Font* font = nullptr;    // for character units; none converts 1:1
};

// The new text of a width (or height) attribute. No unit or an expression
// starts from the present size in character widths (heights); a percentage
// grows by the share of the parent the increment covers, limited to
// 1..100; other units add the total change in pixels (at least 1 pixel)
// and come back in their own unit as a multiple of 0.5. The result is
// always a finite size of at least one pixel.
String SizeOneDimension(const String& text, int32_t increment, int32_t total, const SizeMeasure& measure,
                        bool width);
