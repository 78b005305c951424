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
// the variables waiting on one source form a list of waiter records. Its
// element and type follow from its index: every element seeded has its
// thirteen variables side by side, in creation order.
constexpr uint32_t AdjustOpen = 0xFFFFFFFFu;    // neither solved nor waiting
constexpr uint32_t AdjustSolved = 0xFFFFFFFEu;

struct AdjustVar {
  double value;  // once solved
  // AdjustOpen, AdjustSolved or the variable it waits on.
  uint32_t waitsOn;
  // The first record of the variables waiting on this one; AdjustOpen ends
  // the list.
  uint32_t firstWaiter;
  bool Solved() const { return waitsOn == AdjustSolved; }
};

struct AdjustWaiter {
  uint32_t variable;
  uint32_t next;
};

// What a container answers the engine (padding, splitter thickness, insets
// and the spacing between its flow children); a pass asks once. Index 0 is
// the horizontal axis, 1 the vertical.
struct AdjustAnswers {
  int32_t padding, splitter;
  double lead[2], trail[2], spacing[2];
};

// An element seeded in the pass, with what the rules read of it, taken when
// it is seeded (the flags and units do not change while the pass runs).
// Node n owns variables 13n to 13n + 12. Links are node indices; NoAdjustNode
// ends a list. Kids are the children in the layout (seeded and not top-level)
// in child order; the flow ones (neither X nor Y set) are the flow.
constexpr uint32_t NoAdjustNode = 0xFFFFFFFFu;

struct AdjustNode {
  Element* element;
  uint32_t flags;
  // The parent's node; none for the root of the pass, whatever its parent.
  uint32_t parent;
  uint32_t firstKid, nextKid;
  // The nearest flow kids of the parent before and after this one.
  uint32_t prevFlow, nextFlow;
  // Variables (bit per slot) left to their rules when seeded: neither solved
  // then nor idle (nothing reads a leaf's available space and percentage
  // total, or the placement of an element that does not wrap).
  uint16_t open;
  bool hasParent;
  bool flow;
  bool asked;  // answers below are valid
  uint8_t posKind[2], sizeKind[2];
  double sizeNumber[2];
  AdjustAnswers answers;
};

// One per pass; a caller may keep its own to read the values after the pass.
// Records are reused from pass to pass: the pass's nodes are the first
// nodeCount ones, its variables the first 13 * nodeCount; the vectors only
// grow and a pass writes over what the last one left. Indices are 32-bit, so
// no tree is too large for the pool.
struct AdjustContext {
  Element* root = nullptr;
  std::vector<AdjustNode> nodes;
  std::vector<AdjustVar> variables;
  uint32_t nodeCount = 0;
  std::vector<Element*> customElements;
  std::vector<Element*> afterLayoutElements;
  uint32_t pass = 0;
  // Working storage of the propagation: solved variables whose waiters are
  // to be tried, and the waiter records.
  std::vector<uint32_t> work;
  std::vector<AdjustWaiter> waiters;
  // Passes run for the latest call (more than one when an element asks).
  int32_t passCount = 0;

  uint32_t VariableCount() const { return nodeCount * 13; }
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
