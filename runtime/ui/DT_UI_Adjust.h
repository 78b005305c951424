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

// What a container answers the engine (padding, splitter thickness, insets
// and the spacing between its flow children); a pass asks once. Index 0 is
// the horizontal axis, 1 the vertical.
struct AdjustAnswers {
  int32_t padding, splitter;
  double lead[2], trail[2], spacing[2];
};

// An element seeded in the pass, with what the rules read of it, taken when
// it is seeded (the flags and units do not change while the pass runs).
// Node n owns variables 13n to 13n + 12, one per slot: its element and type
// follow from a variable's index. Links are node indices; NoAdjustNode ends a
// list. Kids are the children in the layout (seeded and not top-level) in
// child order; the flow ones (neither X nor Y set) are the flow.
//
// The state of each variable is a bit in its node's masks. An unsolved
// variable whose rule read an unsolved variable waits on that one (its
// link's waitsOn) and is tried again when that one is solved; the variables
// waiting on one source form a list of waiter records from the source's
// link. A link is valid only while its bit says so.
constexpr uint32_t NoAdjustNode = 0xFFFFFFFFu;
constexpr uint32_t AdjustNone = 0xFFFFFFFFu;  // ends a list of waiter records

struct AdjustNode {
  Element* element;
  uint32_t flags;
  // The parent's node; none for the root of the pass, whatever its parent.
  uint32_t parent;
  uint32_t firstKid, nextKid;
  // The nearest flow kids of the parent before and after this one.
  uint32_t prevFlow, nextFlow;
  // Variables left to their rules when seeded: neither solved then nor idle
  // (nothing reads a leaf's available space and percentage total, or the
  // placement of an element that does not wrap).
  uint16_t open;
  uint16_t solved;
  uint16_t waiting;  // on another variable
  uint16_t waited;   // other variables wait on it
  uint8_t posKind[2], sizeKind[2];
  bool hasParent;
  bool flow;
  bool asked;   // its answers are valid
  bool spaced;  // with the spacing
  double sizeNumber[2];
};

struct AdjustLink {
  uint32_t waitsOn;
  uint32_t firstWaiter;  // a waiter record
};

struct AdjustWaiter {
  uint32_t variable;
  uint32_t next;
};

// One per pass; a caller may keep its own to read the values after the pass.
// Records are reused from pass to pass: the pass's nodes are the first
// nodeCount ones, its variables the first 13 * nodeCount; the vectors only
// grow and a pass writes over what the last one left. Indices are 32-bit, so
// no tree is too large for the pool.
struct AdjustContext {
  Element* root = nullptr;
  uint32_t nodeCount = 0;
  std::vector<AdjustNode> nodes;
  std::vector<AdjustAnswers> answers;
  std::vector<double> values;
  std::vector<AdjustLink> links;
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
  bool IsSolved(uint32_t v) const { return (nodes[v / 13].solved >> (v % 13)) & 1; }
  // Variable v waits on another; its link says which.
  bool IsWaiting(uint32_t v) const { return (nodes[v / 13].waiting >> (v % 13)) & 1; }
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
