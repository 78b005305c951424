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
// the variables waiting on one source form a list through nextWaiter. Its
// element and type follow from its index: every element seeded has its
// thirteen variables side by side, in creation order.
struct AdjustVar {
  double value;
  uint32_t waitsOn;
  uint32_t firstWaiter;
  uint32_t nextWaiter;
  bool solved;
  // Nothing reads it this pass (a leaf's available space and percentage
  // total, the placement of an element that does not wrap): never tried.
  bool idle;
};

// One per pass; a caller may keep its own to read the values after the pass.
// Records are reused from pass to pass (the vectors keep their capacity).
// Indices are 32-bit, so no tree is too large for the pool.
struct AdjustContext {
  Element* root = nullptr;
  std::vector<AdjustVar> variables;
  // The element of each run of thirteen variables.
  std::vector<Element*> elements;
  std::vector<Element*> customElements;
  std::vector<Element*> afterLayoutElements;
  uint32_t pass = 0;
  // Working storage of the propagation, kept for the next pass: solved
  // variables whose waiters are to be tried, and the variables that seeding
  // left to their rules (all of them, and the sizes among them).
  std::vector<uint32_t> work;
  std::vector<uint32_t> toTry, sizesToTry;
  // Passes run for the latest call (more than one when an element asks).
  int32_t passCount = 0;

  Element* ElementOf(uint32_t v) const;
  int32_t TypeOf(uint32_t v) const;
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
