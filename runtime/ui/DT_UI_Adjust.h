// The layout adjust engine: a one-shot dependency solver over thirteen
// variables per element (position, size, minimum, available space,
// percentage totals, wrap placement and natural size on each axis). Each
// variable is seeded from the element's units and natural size or computed
// by a fixed rule as soon as every variable it depends on is solved; then the
// rectangles are applied.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_String.h"

class Element;

enum AdjustVarType : int32_t {
  AdjustX = 0,
  AdjustY,
  AdjustW,
  AdjustH,
  AdjustMinH,
  AdjustMinW,
  AdjustAvailW,
  AdjustAvailH,
  AdjustPercW,
  AdjustPercH,
  AdjustWrapC,
  AdjustNatW,
  AdjustNatH,
};

const char16_t* AdjustVarName(int32_t type);

// A variable of the pass. An unsolved variable whose rule read an unsolved
// variable waits on that one (waitsOn) and is tried again when it is solved;
// the variables waiting on one source form a list through nextWaiter.
struct AdjustVar {
  double value;
  Element* element;
  uint32_t waitsOn;
  uint32_t firstWaiter;
  uint32_t nextWaiter;
  int16_t type;
  bool solved;
};

// One per pass; a caller may keep its own to read the values after the pass.
// Records are reused from pass to pass (the vectors keep their capacity).
// Indices are 32-bit, so no tree is too large for the pool.
struct AdjustContext {
  Element* root = nullptr;
  std::vector<AdjustVar> variables;
  std::vector<Element*> customElements;
  std::vector<Element*> afterLayoutElements;
  uint32_t pass = 0;
  // Working storage of the propagation, kept for the next pass.
  std::vector<uint32_t> work;
  // Passes run for the latest call (more than one when an element asks).
  int32_t passCount = 0;

  // The solved value of an element's variable; 0 when it has none.
  double Value(Element* element, int32_t type) const;
  bool IsSolved(Element* element, int32_t type) const;
};

// Passes one adjust call runs at most: an element that asks for another pass
// every time cannot keep the main thread spinning.
constexpr int32_t MaxAdjustPasses = 32;

// The diagnostic dump of a context, as written to the debug stream when a
// variable is missing.
String DumpAdjustContext(const AdjustContext& context);
