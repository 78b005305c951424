// Splitter bars: the records a drag of a bar between two children of a
// container works with. The operations are Window's (DT_UI_Window.h); the
// container is the window whose children are split.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Geometry.h"
#include "ui/DT_UI_Adjust.h"

class Element;

// A bar and the children on its two sides. Plain pointers: the container
// holds the children for as long as the bar is looked at.
struct SplitHit {
  plat::Rect bar{};
  Element* before = nullptr;
  Element* after = nullptr;
};

// One split-sizable child of a container and its size along the
// container's flow while a resize is worked out.
struct SplitSizeEntry {
  Element* element;
  double size;
  uint8_t isPercent;
  uint8_t changed;
};

// A drag in progress: the bar as it follows the pointer, kept inside the
// limits, and the layout context whose values the resize reads.
struct SplitDragState {
  double delta = 0;
  Element* before = nullptr;
  Element* after = nullptr;
  AdjustContext context;
  plat::Rect bar{};
  plat::Rect limits{};
  plat::Point half{};
};
