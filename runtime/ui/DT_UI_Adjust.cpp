// The layout adjust engine.
//
// A pass: seed (depth first, parent before children: thirteen variables per
// element in a fixed creation order, side by side; units and natural sizes
// solve some at once), then try every unsolved variable: its rule runs when
// every variable it reads is solved; a rule that reads an unsolved variable
// makes its variable wait on that one, and solving a variable tries its
// waiters again. Each variable is thus computed once, from solved values
// only, as soon as they are all there, whatever the order the variables are
// tried in: the order only saves waiting. Variables still waiting at the end
// mean a cycle or a size nobody reports: the pass is abandoned and the old
// rectangles stay. Then the rectangles are applied.
//
// What the rules read of an element (flags, units, its kids and flow
// neighbours) is taken once when it is seeded, into the context's nodes.
#include "ui/DT_UI_Adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DT_OutStreams.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Font.h"

namespace {

const char16_t* const VarNames[AdjustVarTypeMax] = {u"X",    u"Y",    u"W",     u"H",     u"MinH",  u"MinW", u"AvailW",
                                                    u"AvailH", u"PercW", u"PercH", u"WrapC", u"NatW", u"NatH"};

// Creation order of an element's variables.
constexpr int32_t CreationOrder[AdjustVarTypeMax] = {AdjustX,      AdjustY,      AdjustW,     AdjustH,    AdjustMinH,
                                                     AdjustMinW,   AdjustPercW,  AdjustPercH, AdjustWrapC, AdjustAvailW,
                                                     AdjustAvailH, AdjustNatW,  AdjustNatH};

// Where each type sits among an element's variables (the inverse of the
// creation order).
constexpr uint32_t SlotOf[AdjustVarTypeMax] = {0, 1, 2, 3, 4, 5, 9, 10, 6, 7, 8, 11, 12};

constexpr uint32_t NoVar = 0xFFFFFFFFu;
constexpr uint32_t NoNode = NoAdjustNode;

constexpr uint32_t SlotBit(int32_t type) { return 1u << SlotOf[type]; }
constexpr uint32_t AllSlots = (1u << AdjustVarTypeMax) - 1;

inline int32_t TypeAt(uint32_t v) { return CreationOrder[v % AdjustVarTypeMax]; }
inline uint32_t NodeAt(uint32_t v) { return v / AdjustVarTypeMax; }
constexpr uint32_t VarOf(uint32_t node, int32_t type) { return node * AdjustVarTypeMax + SlotOf[type]; }

struct Axis {
  int32_t pos, size, min, avail, perc, nat;
  uint32_t flowMask;
  uint32_t startBit, centreBit, endBit;
  uint32_t naturalFlag;
  int32_t index;  // into the answers and the units kept per node
};

constexpr Axis Axes[2] = {
    {AdjustX, AdjustW, AdjustMinW, AdjustAvailW, AdjustPercW, AdjustNatW, 0x07, 0x08, 0x10, 0x20, 0x400, 0},
    {AdjustY, AdjustH, AdjustMinH, AdjustAvailH, AdjustPercH, AdjustNatH, 0x38, 0x01, 0x02, 0x04, 0x200, 1},
};

uint32_t g_passStamp = 0;

bool Has(const Element* e, uint32_t flag) { return (e->GetElementFlags() & flag) != 0; }

bool IsFlowChild(Element* c) { return c->IsFlowChild(); }
constexpr bool Wraps(uint32_t flags) {
  return (flags & ElementWrap) && !(flags & (ElementTopLevel | ElementCustomAdjust));
}
constexpr bool FlowsAlong(uint32_t flags, const Axis& a) { return (flags & a.flowMask) != 0; }
// The axis children flow along: horizontal in a row.
constexpr int32_t FlowAxis(uint32_t flags) { return (flags & 0x07) ? 0 : 1; }

Unit& PosUnit(Element* e, int32_t axis) { return axis == 0 ? e->X() : e->Y(); }
Unit& SizeUnit(Element* e, int32_t axis) { return axis == 0 ? e->Width() : e->Height(); }

// The gap after `before` among the children of container p (flags pFlags),
// from p's answers.
double Gap(Element* p, uint32_t pFlags, const AdjustAnswers& q, Element* before) {
  if ((pFlags & ElementSplittable) && !(pFlags & ElementWrap) && p->IsSizedAlongFlow(before))
    return q.padding + q.splitter + q.padding;
  return q.padding;
}

void Ask(Element* e, AdjustAnswers& q) {
  const uint32_t flags = e->GetElementFlags();
  q.padding = int32_t(e->GetChildPadding());
  q.splitter = (flags & ElementSplittable) ? e->GetSplitterThickness() : 0;
  const bool forward = (flags & ElementLayoutForward) != 0;
  const double left = e->GetInsetLeft(), right = e->GetInsetRight();
  const double top = e->GetInsetTop(), bottom = e->GetInsetBottom();
  q.lead[0] = forward ? left : right;
  q.trail[0] = forward ? right : left;
  q.lead[1] = forward ? top : bottom;
  q.trail[1] = forward ? bottom : top;
}

// The spacing of a container outside the pass, from its children.
void AddOutsideSpacing(Element* e, AdjustAnswers& q) {
  const uint32_t flags = e->GetElementFlags();
  // Spacing runs along the flow only.
  const int32_t flowAxis = FlowAxis(flags);
  double sum = 0;
  Element* prev = nullptr;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    if (!IsFlowChild(c))
      continue;
    if (prev)
      sum += Gap(e, flags, q, prev);
    prev = c;
  }
  q.spacing[flowAxis] = sum;
  q.spacing[1 - flowAxis] = 0;
}

Element* PrevFlow(Element* e) { return e->GetPrevFlowSibling(true); }
Element* NextFlow(Element* e) { return e->GetNextFlowSibling(true); }

bool AskNatural(Element* e, int32_t axis, double other, double& out) {
  return axis == 0 ? e->GetNaturalWidth(out, other) : e->GetNaturalHeight(out, other);
}

// A unit in pixels; plain pixels need no conversion.
double Pixels(const Unit& u, Font* font) {
  return u.GetKind() == UnitPx ? std::trunc(u.GetNumber()) : u.ToPixels(0, 0, font);
}

// A flow sibling: a node of the pass, or, beside a pass root whose parent
// lies outside the pass, an element that was not seeded.
struct Sibling {
  uint32_t node;
  Element* outside;
  explicit operator bool() const { return node != NoNode || outside; }
};

class Solver {
public:
  explicit Solver(AdjustContext& c) : ctx(c), m_work(c.work) {
    m_work.clear();
    Refresh();
  }
  // A solver over a pass in progress (or ended), to inspect it: it leaves the
  // pass's working storage alone.
  struct Inspecting {};
  Solver(AdjustContext& c, Inspecting) : ctx(c), m_work(c.work) { Refresh(); }

  uint32_t Seed(Element* e, uint32_t parent);
  void Solve();
  // Every unsolved variable the rule of v reads (not only the first): the
  // diagnostic dump lists them. Runs the rule without side effects.
  void Blockers(uint32_t v, std::vector<uint32_t>& out);
  bool Waiting() const { return m_waiting > 0; }
  void Apply();

private:
  // The helpers the rules call are inlined into them; each rule is a
  // function of its own.
  [[gnu::always_inline]] double Read(uint32_t node, int32_t type) {
    const uint32_t v = VarOf(node, type);
    if (m_nodes[node].solved & SlotBit(type))
      return m_values[v];
    if (m_collect)
      Collect(v);
    else if (m_blocked == NoVar)
      m_blocked = v;
    return 0;
  }
  double Read(Element* e, int32_t type);
  [[gnu::always_inline]] double ReadParent(uint32_t n, int32_t type) {
    const AdjustNode& node = m_nodes[n];
    return node.parent != NoNode ? Read(node.parent, type) : Read(node.element->GetParent(), type);
  }
  [[gnu::always_inline]] double Read(Sibling s, int32_t type) { return s.node != NoNode ? Read(s.node, type) : Read(s.outside, type); }

  // The rule of each variable type. A read of an unsolved variable records
  // the first such as the blocker. Each answers whether the variable has a
  // value.
  bool Rule(uint32_t n, uint32_t slot, double& out);
  template <int A> [[gnu::noinline]] bool PositionRule(uint32_t n, double& out);
  template <int A> [[gnu::noinline]] bool SizeRule(uint32_t n, double& out);
  template <int A, int Type> [[gnu::noinline]] bool ExtentRule(uint32_t n, double& out);
  template <int A> [[gnu::noinline]] bool AvailableRule(uint32_t n, double& out);
  template <int A> [[gnu::noinline]] bool PercentRule(uint32_t n, double& out);
  [[gnu::noinline]] bool WrapRule(uint32_t n);
  bool Expression(const Unit& u, double& out);
  template <int A, int Type> [[gnu::always_inline]] double ChildExtent(uint32_t n);
  template <int A> double WrapExtent(uint32_t n);
  double PercentTotal(uint32_t n, const Axis& a);
  void ComputeWrap(uint32_t n);

  [[gnu::always_inline]] void Solve(uint32_t n, uint32_t slot, double value);
  [[gnu::always_inline]] void Try(uint32_t n, uint32_t slot);
  [[gnu::always_inline]] void Start(uint32_t n, uint32_t slot);
  void TryWaiters();
  void Grow();
  void Refresh() {
    m_nodes = ctx.nodes.data();
    m_answers = ctx.answers.data();
    m_values = ctx.values.data();
    m_links = ctx.links.data();
  }
  void StartAll(bool reverse, uint32_t slots);
  void Missing(Element* e, int32_t type);
  uint32_t SeedAligned(uint32_t n, double* values);
  uint32_t SeedConstants(uint32_t n, double* values, uint32_t seeded);

  // A container's padding, splitter thickness and insets.
  [[gnu::always_inline]] const AdjustAnswers& Answers(uint32_t n) {
    AdjustNode& node = m_nodes[n];
    if (!node.asked) {
      Ask(node.element, m_answers[n]);
      node.asked = true;
    }
    return m_answers[n];
  }
  // With the spacing between its flow kids too: not while seeding.
  [[gnu::always_inline]] const AdjustAnswers& SpacedAnswers(uint32_t n) {
    if (!m_nodes[n].spaced)
      AddSpacing(n);
    return m_answers[n];
  }
  void AddSpacing(uint32_t n);
  [[gnu::always_inline]] const AdjustAnswers& ParentAnswers(uint32_t n) {
    const AdjustNode& node = m_nodes[n];
    if (node.parent != NoNode)
      return Answers(node.parent);
    if (!m_outsideAsked) {
      Ask(node.element->GetParent(), m_outside);
      AddOutsideSpacing(node.element->GetParent(), m_outside);
      m_outsideAsked = true;
    }
    return m_outside;
  }
  uint32_t ParentFlags(uint32_t n) const {
    const AdjustNode& node = m_nodes[n];
    return node.parent != NoNode ? m_nodes[node.parent].flags : node.element->GetParent()->GetElementFlags();
  }
  static bool Independent(const AdjustNode& node) {
    return (node.flags & (ElementTopLevel | ElementIndependent)) || !node.hasParent;
  }
  Sibling PrevFlowOf(uint32_t n) const {
    const AdjustNode& node = m_nodes[n];
    if (node.parent != NoNode)
      return Sibling{node.prevFlow, nullptr};
    return Sibling{NoNode, PrevFlow(node.element)};
  }
  Sibling NextFlowOf(uint32_t n) const {
    const AdjustNode& node = m_nodes[n];
    if (node.parent != NoNode)
      return Sibling{node.nextFlow, nullptr};
    return Sibling{NoNode, NextFlow(node.element)};
  }
  // The gap after `before` in its container (that of node n).
  [[gnu::always_inline]] double Spacing(uint32_t n, Sibling before) {
    const AdjustNode& node = m_nodes[n];
    if (before.node != NoNode) {
      const AdjustNode& p = m_nodes[node.parent];
      return Gap(p.element, p.flags, Answers(node.parent), m_nodes[before.node].element);
    }
    Element* p = node.element->GetParent();
    return Gap(p, p->GetElementFlags(), ParentAnswers(n), before.outside);
  }
  bool Blocked() const { return m_blocked != NoVar; }
  void Collect(uint32_t v) {
    if (std::find(m_collect->begin(), m_collect->end(), v) == m_collect->end())
      m_collect->push_back(v);
  }
  // Variables left to rules and neither solved nor waiting yet.
  uint32_t Unsolved(uint32_t n) const {
    const AdjustNode& node = m_nodes[n];
    return node.open & ~(node.solved | node.waiting);
  }

  AdjustContext& ctx;
  // The context's records, set again whenever they grow.
  AdjustNode* m_nodes = nullptr;
  AdjustAnswers* m_answers = nullptr;
  double* m_values = nullptr;
  AdjustLink* m_links = nullptr;
  // The first unsolved variable the rule being tried read; the rule's side
  // effects (the wrap placement) wait until nothing blocks.
  uint32_t m_blocked = NoVar;
  // Variables waiting on an unsolved one.
  uint32_t m_waiting = 0;
  // While listing a rule's blockers: where they go.
  std::vector<uint32_t>* m_collect = nullptr;
  std::vector<uint32_t>& m_work;
  // The answers of the root's parent when it lies outside the pass.
  AdjustAnswers m_outside{};
  bool m_outsideAsked = false;
  // Whether the pass may choose its order and solve constant rules when
  // seeding (see SeedAligned).
  bool m_shortcuts = false;
};

void Solver::Missing(Element* e, int32_t type) {
  String text = DumpAdjustContext(ctx);
  String name = e->GetName();
  text += u"Warning!! Could not locate ";
  text += name;
  text += u".";
  text += VarNames[type];
  text += u" adjust var\n";
  DebugStream().Print(text.GetWChars(), text.Length());
}

// The spacing along the flow: the gaps between the flow kids.
void Solver::AddSpacing(uint32_t n) {
  const AdjustAnswers& q = Answers(n);
  const AdjustNode& node = m_nodes[n];
  const int32_t flowAxis = FlowAxis(node.flags);
  double sum = 0;
  Element* prev = nullptr;
  for (uint32_t k = node.firstKid; k != NoNode; k = m_nodes[k].nextKid) {
    if (!m_nodes[k].flow)
      continue;
    if (prev)
      sum += Gap(node.element, node.flags, q, prev);
    prev = m_nodes[k].element;
  }
  m_answers[n].spacing[flowAxis] = sum;
  m_answers[n].spacing[1 - flowAxis] = 0;
  m_nodes[n].spaced = true;
}

// An element named by an expression, or the parent of the pass root: it may
// lie outside the pass.
double Solver::Read(Element* e, int32_t type) {
  if (!e || Has(e, ElementOutOfLayout))
    return 0;
  if (e->m_adjustPass != ctx.pass) {
    if (!m_collect)
      Missing(e, type);
    return 0;
  }
  return Read(NodeAt(e->m_adjustBase), type);
}

bool Solver::Expression(const Unit& u, double& out) {
  String text = u.GetExpression();
  text.Trim();
  int dot = -1;
  text.FindChar(u'.', 0, &dot);
  out = 0;
  if (dot < 0)
    return true;
  String name = text.Left(dot);
  String attr = text.Mid(dot + 1);
  int32_t wanted = attr.EqualsNoCase(u"x") ? AdjustX
                   : attr.EqualsNoCase(u"y") ? AdjustY
                   : attr.EqualsNoCase(u"width") ? AdjustW
                   : attr.EqualsNoCase(u"height") ? AdjustH
                                                   : -1;
  if (wanted < 0)
    return true;
  for (uint32_t n = 0; n < ctx.nodeCount; ++n) {
    const AdjustNode& node = m_nodes[n];
    if (node.element->GetName().EqualsNoCase(name)) {
      out = Read(node.element, wanted);
      return true;
    }
  }
  return true;
}

template <int A, int Type>
double Solver::ChildExtent(uint32_t n) {
  constexpr Axis a = Axes[A];
  const bool sum = FlowsAlong(m_nodes[n].flags, a);
  double result = 0, explicitFar = 0;
  bool anyFlow = false;
  for (uint32_t k = m_nodes[n].firstKid; k != NoNode; k = m_nodes[k].nextKid) {
    if (m_nodes[k].flow) {
      anyFlow = true;
      double v = Read(k, Type);
      result = sum ? result + v : std::max(result, v);
    } else {
      const double pos = Read(k, a.pos);
      explicitFar = std::max(explicitFar, pos + Read(k, a.size));
    }
    // A rule that waits is run again once its blocker is solved.
    if (Blocked())
      return 0;
  }
  result = std::max(result, explicitFar);
  if (anyFlow) {
    const AdjustAnswers& q = SpacedAnswers(n);
    result += q.spacing[A] + q.trail[A] + q.lead[A];
  }
  return result;
}

template <int A>
double Solver::WrapExtent(uint32_t n) {
  constexpr Axis a = Axes[A];
  double result = 0;
  for (uint32_t k = m_nodes[n].firstKid; k != NoNode; k = m_nodes[k].nextKid) {
    if (!m_nodes[k].flow)
      continue;
    const double pos = Read(k, a.pos);
    result = std::max(result, pos + Read(k, a.size));
    if (Blocked())
      return 0;
  }
  return result + Answers(n).trail[A];
}

double Solver::PercentTotal(uint32_t n, const Axis& a) {
  const bool sum = FlowsAlong(m_nodes[n].flags, a);
  double total = 0;
  for (uint32_t k = m_nodes[n].firstKid; k != NoNode; k = m_nodes[k].nextKid) {
    const AdjustNode& kid = m_nodes[k];
    if (!kid.flow)
      continue;
    double part = 0;
    if (kid.sizeKind[a.index] == UnitNone)
      part = (kid.flags & ElementIndependent) ? 0 : PercentTotal(k, a);
    else if (kid.sizeKind[a.index] == UnitPercent)
      part = kid.sizeNumber[a.index];
    total = sum ? total + part : std::max(total, part);
  }
  return total;
}

void Solver::ComputeWrap(uint32_t n) {
  const uint32_t flags = m_nodes[n].flags;
  const Axis& m = Axes[FlowAxis(flags)];
  const Axis& c = Axes[1 - FlowAxis(flags)];
  const AdjustAnswers& q = Answers(n);
  double pm = q.lead[m.index], pc = q.lead[c.index], lineMax = 0;
  const double pad = m_nodes[n].element->GetChildPadding();
  const double limit = Read(n, m.size);
  int count = 0;
  for (uint32_t k = m_nodes[n].firstKid; k != NoNode; k = m_nodes[k].nextKid) {
    if (!m_nodes[k].flow)
      continue;
    double sM = Read(k, m.min), sC = Read(k, c.min);
    if (sM + pm > limit && count > 0) {
      pc = pad + pc + lineMax;
      pm = q.lead[m.index];
      lineMax = 0;
      count = 0;
    }
    if (!(m_nodes[k].solved & SlotBit(m.pos)))
      Solve(k, SlotOf[m.pos], pm);
    if (!(m_nodes[k].solved & SlotBit(c.pos)))
      Solve(k, SlotOf[c.pos], pc);
    lineMax = std::max(lineMax, sC);
    pm = sM + pm + pad;
    ++count;
  }
}

bool Solver::WrapRule(uint32_t n) {
  const AdjustNode& node = m_nodes[n];
  if (!Wraps(node.flags))
    return false;  // never solved; nothing depends on it
  for (uint32_t k = node.firstKid; k != NoNode; k = m_nodes[k].nextKid) {
    if (m_nodes[k].flow) {
      Read(k, AdjustMinW);
      Read(k, AdjustMinH);
    }
  }
  Read(n, Axes[FlowAxis(node.flags)].size);
  return true;
}

template <int A>
bool Solver::PositionRule(uint32_t n, double& out) {
  constexpr Axis a = Axes[A];
  const AdjustNode& node = m_nodes[n];
  if (node.posKind[A] == UnitExpression)
    return Expression(PosUnit(node.element, A), out);
  if ((node.flags & ElementTopLevel) || !node.hasParent)
    return true;
  const uint32_t pFlags = ParentFlags(n);
  if (Wraps(pFlags)) {
    ReadParent(n, AdjustWrapC);
    return true;  // the parent's wrap placement sets the value
  }
  const uint32_t f = pFlags & 0xFF;
  if (f & a.startBit) {
    out = ParentAnswers(n).lead[A];
  } else if (f & a.endBit) {
    const double room = ReadParent(n, a.size);
    out = room - (Read(n, a.size) + ParentAnswers(n).trail[A]);
  } else if (f & a.centreBit) {
    const double room = ReadParent(n, a.size);
    out = (room - Read(n, a.size)) * 0.5;
  } else if (f & ElementLayoutForward) {
    if (Sibling prev = PrevFlowOf(n)) {
      const double pos = Read(prev, a.pos);
      const double size = Read(prev, a.size);
      out = pos + size + Spacing(n, prev);
    } else {
      out = ParentAnswers(n).lead[A];
    }
  } else {
    if (Sibling next = NextFlowOf(n)) {
      const double pos = Read(next, a.pos);
      out = pos - Read(n, a.size) - Spacing(n, next);
    } else {
      const double room = ReadParent(n, a.size);
      out = room - (Read(n, a.size) + ParentAnswers(n).trail[A]);
    }
  }
  return true;
}

template <int A>
bool Solver::SizeRule(uint32_t n, double& out) {
  constexpr Axis a = Axes[A];
  const AdjustNode& node = m_nodes[n];
  const uint8_t kind = node.sizeKind[A];
  if (kind == UnitExpression)
    return Expression(SizeUnit(node.element, A), out);
  if (kind == UnitPercent) {
    if (!node.hasParent)
      return AskNatural(node.element, A, 0, out);
    const double avail = ReadParent(n, a.avail);
    double s = avail + (FlowsAlong(ParentFlags(n), a) ? Read(n, a.min) : 0);
    double perc = ReadParent(n, a.perc);
    out = s <= 0 || perc <= 0 ? 0 : s * node.sizeNumber[A] / perc;
    return true;
  }
  if (node.flags & a.naturalFlag) {
    double o = Read(n, Axes[1 - A].size);
    return AskNatural(node.element, A, o, out);
  }
  if (Wraps(node.flags)) {
    Read(n, AdjustWrapC);
    out = WrapExtent<A>(n);
    return true;
  }
  if (!Independent(node)) {
    out = ChildExtent<A, a.size>(n);
    return true;
  }
  out = Read(n, a.nat);
  return true;
}

// The minimum and the natural size: what the kids hold.
template <int A, int Type>
bool Solver::ExtentRule(uint32_t n, double& out) {
  constexpr Axis a = Axes[A];
  const AdjustNode& node = m_nodes[n];
  const uint8_t kind = node.sizeKind[A];
  if (kind == UnitExpression)
    return Expression(SizeUnit(node.element, A), out);
  if (node.flags & a.naturalFlag) {
    out = Read(n, a.size);
    return true;
  }
  if (Type == a.min && kind == UnitPercent)
    return true;
  if (Wraps(node.flags)) {
    Read(n, AdjustWrapC);
    out = WrapExtent<A>(n);
    return true;
  }
  out = ChildExtent<A, Type>(n);
  return true;
}

template <int A>
bool Solver::AvailableRule(uint32_t n, double& out) {
  constexpr Axis a = Axes[A];
  const AdjustNode& node = m_nodes[n];
  double base;
  if (node.sizeKind[A] != UnitNone) {
    base = Read(n, a.size);
  } else if (Independent(node)) {
    base = Read(n, a.nat);
  } else {
    const double avail = ReadParent(n, a.avail);
    base = avail + (FlowsAlong(ParentFlags(n), a) ? Read(n, a.min) : 0);
  }
  const AdjustAnswers& q = Answers(n);
  out = base - q.lead[A] - q.trail[A];
  if (FlowsAlong(node.flags, a) && ((node.flags & ElementTopLevel) || !(node.flags & ElementWrap))) {
    out -= SpacedAnswers(n).spacing[A];
    for (uint32_t k = node.firstKid; k != NoNode; k = m_nodes[k].nextKid) {
      if (m_nodes[k].flow)
        out -= Read(k, a.min);
      if (Blocked())
        return true;
    }
  }
  return true;
}

template <int A>
bool Solver::PercentRule(uint32_t n, double& out) {
  const AdjustNode& node = m_nodes[n];
  if (node.sizeKind[A] == UnitNone && !Independent(node)) {
    out = ReadParent(n, Axes[A].perc);
    return true;
  }
  out = std::max(100.0, PercentTotal(n, Axes[A]));
  return true;
}

bool Solver::Rule(uint32_t n, uint32_t slot, double& out) {
  out = 0;
  switch (CreationOrder[slot]) {
    case AdjustX: return PositionRule<0>(n, out);
    case AdjustY: return PositionRule<1>(n, out);
    case AdjustW: return SizeRule<0>(n, out);
    case AdjustH: return SizeRule<1>(n, out);
    case AdjustMinW: return ExtentRule<0, AdjustMinW>(n, out);
    case AdjustMinH: return ExtentRule<1, AdjustMinH>(n, out);
    case AdjustNatW: return ExtentRule<0, AdjustNatW>(n, out);
    case AdjustNatH: return ExtentRule<1, AdjustNatH>(n, out);
    case AdjustAvailW: return AvailableRule<0>(n, out);
    case AdjustAvailH: return AvailableRule<1>(n, out);
    case AdjustPercW: return PercentRule<0>(n, out);
    case AdjustPercH: return PercentRule<1>(n, out);
    default: return WrapRule(n);
  }
}

void Solver::Solve(uint32_t n, uint32_t slot, double value) {
  const uint32_t v = n * AdjustVarTypeMax + slot;
  m_values[v] = value;
  m_nodes[n].solved |= uint16_t(1u << slot);
  if (m_nodes[n].waited & (1u << slot))
    m_work.push_back(v);
}

// Runs the rule; blocked, the variable waits on its blocker.
void Solver::Try(uint32_t n, uint32_t slot) {
  const uint32_t v = n * AdjustVarTypeMax + slot;
  const uint16_t bit = uint16_t(1u << slot);
  if (m_nodes[n].solved & bit)
    return;
  m_blocked = NoVar;
  double value = 0;
  bool has = Rule(n, slot, value);
  if (m_blocked != NoVar) {
    m_nodes[n].waiting |= bit;
    m_links[v].waitsOn = m_blocked;
    AdjustNode& source = m_nodes[NodeAt(m_blocked)];
    const uint16_t sourceBit = uint16_t(1u << (m_blocked % AdjustVarTypeMax));
    const uint32_t next = (source.waited & sourceBit) ? m_links[m_blocked].firstWaiter : AdjustNone;
    ctx.waiters.push_back(AdjustWaiter{v, next});
    m_links[m_blocked].firstWaiter = uint32_t(ctx.waiters.size() - 1);
    source.waited |= sourceBit;
    ++m_waiting;
    return;
  }
  // Nothing blocks: the wrap placement runs now, then the value is kept.
  if (has && slot == SlotOf[AdjustWrapC]) {
    ComputeWrap(n);
    m_blocked = NoVar;  // it reads only what the rule read: all solved
  }
  if (has && !(m_nodes[n].solved & bit))
    Solve(n, slot, value);
}

void Solver::Blockers(uint32_t v, std::vector<uint32_t>& out) {
  m_collect = &out;
  m_blocked = NoVar;
  double value = 0;
  (void)Rule(NodeAt(v), v % AdjustVarTypeMax, value);
  m_collect = nullptr;
}

// Seeds e and its subtree under node `parent`; answers e's node, none when
// e is left out of the pass.
uint32_t Solver::Seed(Element* e, uint32_t parent) {
  const uint32_t flags = e->GetElementFlags();
  if (flags & ElementOutOfLayout)
    return NoNode;
  if (flags & ElementWantsAfterLayout)
    ctx.afterLayoutElements.push_back(e);
  if (flags & ElementCustomAdjust) {
    ctx.customElements.push_back(e);
    return NoNode;
  }
  const uint32_t n = ctx.nodeCount++;
  const uint32_t base = n * AdjustVarTypeMax;
  if (n == ctx.nodes.size())
    Grow();
  if (n == 0)
    m_shortcuts = !e->GetParent();
  e->m_adjustPass = ctx.pass;
  e->m_adjustBase = base;
  const Unit* units[4] = {&e->X(), &e->Y(), &e->Width(), &e->Height()};
  const int32_t kinds[4] = {units[0]->GetKind(), units[1]->GetKind(), units[2]->GetKind(),
                            e->IsFolded() ? int32_t(UnitNone) : units[3]->GetKind()};
  AdjustNode& node = m_nodes[n];
  node.element = e;
  node.flags = flags;
  node.parent = parent;
  node.firstKid = node.nextKid = node.prevFlow = node.nextFlow = NoNode;
  node.hasParent = parent != NoNode || e->GetParent();
  node.asked = node.spaced = false;
  for (int32_t i = 0; i < 2; ++i) {
    node.posKind[i] = uint8_t(kinds[i]);
    node.sizeKind[i] = uint8_t(kinds[2 + i]);
    node.sizeNumber[i] = units[2 + i]->GetNumber();
  }
  node.flow = kinds[0] == UnitNone && kinds[1] == UnitNone;

  node.waiting = node.waited = 0;
  double* values = &m_values[base];
  // Only an element's children read its available space and percentage
  // total, and only a wrapping element has a placement to compute.
  uint32_t idle = 0;
  const int32_t childCount = e->GetChildCount();
  if (childCount == 0)
    idle |= SlotBit(AdjustAvailW) | SlotBit(AdjustAvailH) | SlotBit(AdjustPercW) | SlotBit(AdjustPercH);
  if (!Wraps(flags))
    idle |= SlotBit(AdjustWrapC);
  // Only character units need the element's font.
  Ref<Font> font;
  constexpr uint32_t characterUnits = (1u << UnitCw) | (1u << UnitCh);
  if (((1u << kinds[0]) | (1u << kinds[1]) | (1u << kinds[2]) | (1u << kinds[3])) & characterUnits)
    font = e->GetFont();
  // Seeded values are set directly: nothing waits on anything yet.
  uint32_t solved = 0;
  auto seed = [&](int32_t type, double value) {
    values[SlotOf[type]] = value;
    solved |= SlotBit(type);
  };
  for (const Axis& a : Axes) {
    const int32_t posKind = kinds[a.index], sizeKind = kinds[2 + a.index];
    if (posKind != UnitNone && posKind != UnitExpression)
      seed(a.pos, Pixels(*units[a.index], font.Get()));
    double size = 0;
    bool seeded = false;
    if (sizeKind == UnitNone) {
      seeded = !(flags & a.naturalFlag) && AskNatural(e, a.index, 0, size);
    } else if (sizeKind == UnitPercent) {
      if (flags & ElementTopLevel) {
        if (!AskNatural(e, a.index, 0, size))
          size = 300;
        seeded = true;
      }
    } else if (sizeKind != UnitExpression) {
      size = Pixels(*units[2 + a.index], font.Get());
      seeded = true;
    }
    if (seeded) {
      seed(a.size, size);
      seed(a.min, size);
      seed(a.nat, size);
    }
  }
  if (m_shortcuts)
    solved |= SeedAligned(n, values);

  // The kids in child order, each with its nearest flow kids. `pending` is
  // the first kid whose next flow kid is not known yet.
  uint32_t lastKid = NoNode, lastFlow = NoNode, pending = NoNode;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    const uint32_t k = Seed(e->GetChild(i), n);
    if (k == NoNode)
      continue;
    AdjustNode* nodes = m_nodes;  // seeding the child may have moved them
    if (nodes[k].flags & ElementTopLevel)
      continue;
    if (lastKid == NoNode)
      nodes[n].firstKid = k;
    else
      nodes[lastKid].nextKid = k;
    lastKid = k;
    nodes[k].prevFlow = lastFlow;
    if (pending == NoNode)
      pending = k;
    if (nodes[k].flow) {
      for (uint32_t j = pending; j != k; j = nodes[j].nextKid)
        nodes[j].nextFlow = k;
      pending = k;
      lastFlow = k;
    }
  }
  if (m_shortcuts)
    solved |= SeedConstants(n, &m_values[base], solved);  // seeding the kids may have moved them
  // What is left goes to its rule.
  m_nodes[n].solved = uint16_t(solved);
  m_nodes[n].open = uint16_t(AllSlots & ~(solved | idle));
  return n;
}

// Shortcuts. Variables whose rule gives a constant here are solved when
// seeded, and the variables are tried in the order that waits least. Rules
// read solved values only, so every variable still ends with the value (or
// the blocker) its rule gives; only the progress shown mid-pass by a
// warning's dump would differ, and warnings come from reads outside the pass,
// which a pass whose root has no parent never makes.

// A position along an axis where the parent aligns its children to the
// start: the parent's leading inset.
uint32_t Solver::SeedAligned(uint32_t n, double* values) {
  const AdjustNode& node = m_nodes[n];
  if ((node.flags & ElementTopLevel) || node.parent == NoNode)
    return 0;
  const uint32_t pFlags = m_nodes[node.parent].flags;
  if (Wraps(pFlags))
    return 0;
  uint32_t solved = 0;
  for (const Axis& a : Axes) {
    if (node.posKind[a.index] != UnitNone || !(pFlags & a.startBit))
      continue;
    values[SlotOf[a.pos]] = Answers(node.parent).lead[a.index];
    solved |= SlotBit(a.pos);
  }
  return solved;
}

// Sizes nothing can hold: the minimum of a share of the parent, and the
// sizes of an element with no kids in the layout unless a unit, a natural
// size or wrapping decides them.
uint32_t Solver::SeedConstants(uint32_t n, double* values, uint32_t seeded) {
  const AdjustNode& node = m_nodes[n];
  // Nothing to hold: no kids, and no wrap placement that adds insets.
  const bool empty = node.firstKid == NoNode && !Wraps(node.flags);
  uint32_t zero = 0;
  for (const Axis& a : Axes) {
    const uint8_t kind = node.sizeKind[a.index];
    if (kind == UnitExpression || (node.flags & a.naturalFlag))
      continue;
    if (kind == UnitPercent)
      zero |= SlotBit(a.min) | (empty ? SlotBit(a.nat) : 0);
    else if (empty)
      zero |= SlotBit(a.min) | SlotBit(a.nat) | SlotBit(a.size);
  }
  zero &= ~seeded;
  for (uint32_t open = zero; open; open &= open - 1)
    values[__builtin_ctz(open)] = 0;
  return zero;
}

void Solver::Grow() {
  const size_t size = std::max<size_t>(64, 2 * ctx.nodes.size());
  ctx.nodes.resize(size);
  ctx.answers.resize(size);
  ctx.values.resize(size * AdjustVarTypeMax);
  ctx.links.resize(size * AdjustVarTypeMax);
  Refresh();
}

// Tries a variable that is neither solved nor waiting, then tries again
// every variable that waited on one solved meanwhile.
void Solver::Start(uint32_t n, uint32_t slot) {
  if ((m_nodes[n].solved | m_nodes[n].waiting) & (1u << slot))
    return;
  Try(n, slot);
  if (!m_work.empty())
    TryWaiters();
}

void Solver::TryWaiters() {
  while (!m_work.empty()) {
    const uint32_t s = m_work.back();
    m_work.pop_back();
    uint32_t record = m_links[s].firstWaiter;
    m_nodes[NodeAt(s)].waited &= uint16_t(~(1u << (s % AdjustVarTypeMax)));
    while (record != AdjustNone) {
      const AdjustWaiter waiter = ctx.waiters[record];  // trying may add records
      const uint32_t n = NodeAt(waiter.variable), slot = waiter.variable % AdjustVarTypeMax;
      m_nodes[n].waiting &= uint16_t(~(1u << slot));
      --m_waiting;
      Try(n, slot);
      record = waiter.next;
    }
  }
}

// Starts the open variables among `slots` of every node: in creation order,
// or from the last created variable back.
void Solver::StartAll(bool reverse, uint32_t slots) {
  const uint32_t count = ctx.nodeCount;
  if (reverse) {
    for (uint32_t n = count; n-- > 0;) {
      for (uint32_t open = Unsolved(n) & slots; open;) {
        const uint32_t slot = 31 - uint32_t(__builtin_clz(open));
        open &= ~(1u << slot);
        Start(n, slot);
      }
    }
    return;
  }
  for (uint32_t n = 0; n < count; ++n)
    for (uint32_t open = Unsolved(n) & slots; open; open &= open - 1)
      Start(n, uint32_t(__builtin_ctz(open)));
}

void Solver::Solve() {
  constexpr uint32_t sizes = SlotBit(AdjustW) | SlotBit(AdjustH) | SlotBit(AdjustMinH) | SlotBit(AdjustMinW) |
                             SlotBit(AdjustNatW) | SlotBit(AdjustNatH);
  if (!m_shortcuts) {
    // Sizes first, last created first: they grow from the leaves up, so
    // what they read is mostly solved when they are tried. Then the rest in
    // creation order: positions and available space flow down from the root.
    StartAll(true, sizes);
    StartAll(false, AllSlots);
    return;
  }
  // Minimum and natural sizes grow from the leaves up; available space and
  // percentage totals flow down from the root, and a share of the parent
  // follows them; then the other sizes grow from the leaves up and the
  // positions flow down.
  StartAll(true, SlotBit(AdjustMinW) | SlotBit(AdjustMinH) | SlotBit(AdjustNatW) | SlotBit(AdjustNatH));
  const uint32_t count = ctx.nodeCount;
  constexpr uint32_t down = SlotBit(AdjustPercW) | SlotBit(AdjustPercH) | SlotBit(AdjustAvailW) | SlotBit(AdjustAvailH);
  for (uint32_t n = 0; n < count; ++n) {
    const AdjustNode& node = m_nodes[n];
    const uint32_t shares = (node.sizeKind[0] == UnitPercent ? SlotBit(AdjustW) : 0) |
                            (node.sizeKind[1] == UnitPercent ? SlotBit(AdjustH) : 0);
    const uint32_t todo = Unsolved(n) & (down | shares);
    if (!todo)
      continue;
    static constexpr uint32_t order[] = {SlotOf[AdjustPercW], SlotOf[AdjustPercH],  SlotOf[AdjustW],
                                         SlotOf[AdjustH],     SlotOf[AdjustAvailW], SlotOf[AdjustAvailH]};
    for (uint32_t slot : order) {
      if (todo & (1u << slot))
        Start(n, slot);
    }
  }
  StartAll(true, SlotBit(AdjustWrapC) | SlotBit(AdjustW) | SlotBit(AdjustH));
  StartAll(false, AllSlots);
}

// Depth first, parent before children: the order the nodes were seeded in.
void Solver::Apply() {
  for (uint32_t n = 0; n < ctx.nodeCount; ++n) {
    const double* values = &m_values[n * AdjustVarTypeMax];
    const uint32_t solved = m_nodes[n].solved;
    auto value = [&](int32_t type) { return (solved & SlotBit(type)) ? values[SlotOf[type]] : 0.0; };
    int32_t x = int32_t(value(AdjustX)), y = int32_t(value(AdjustY));
    int32_t w = int32_t(value(AdjustW)), h = int32_t(value(AdjustH));
    Element* e = m_nodes[n].element;
    if (m_nodes[n].flags & ElementTopLevel)
      e->SetSize(w, h);
    else
      e->SetRect(plat::Rect{x, y, x + w, y + h});
  }
}

}  // namespace

const char16_t* AdjustVarName(int32_t type) {
  return type >= 0 && type < AdjustVarTypeMax ? VarNames[type] : u"?";
}

Element* AdjustContext::ElementOf(uint32_t v) const { return nodes[NodeAt(v)].element; }
int32_t AdjustContext::TypeOf(uint32_t v) const { return TypeAt(v); }

double AdjustContext::Value(Element* e, int32_t type) const {
  if (!e || e->m_adjustPass != pass)
    return 0;
  const uint32_t v = e->m_adjustBase + SlotOf[type];
  return IsSolved(v) ? values[v] : 0;
}

bool AdjustContext::IsSolved(Element* e, int32_t type) const {
  return e && e->m_adjustPass == pass && IsSolved(e->m_adjustBase + SlotOf[type]);
}

// A waiting variable lists every unsolved variable its rule reads, found by
// running the rule again (the solver itself keeps only the first).
String DumpAdjustContext(const AdjustContext& ctx) {
  String out;
  Solver inspect(const_cast<AdjustContext&>(ctx), Solver::Inspecting{});
  std::vector<uint32_t> blockers;
  for (uint32_t v = 0; v < ctx.VariableCount(); ++v) {
    Element* element = ctx.ElementOf(v);
    String name = element->GetName();
    if (name.IsEmpty())
      name = u"<unnamed>";
    String line;
    line += element->GetClassName();
    line += u" ";
    line += name;
    line += u".";
    line += VarNames[ctx.TypeOf(v)];
    if (ctx.IsSolved(v)) {
      char buf[64];
      snprintf(buf, sizeof buf, "(%f)", ctx.values[v]);
      line += String(buf);
    }
    if (Has(element, ElementOutOfLayout))
      line += u"!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    if (!ctx.IsSolved(v) && ctx.IsWaiting(v)) {
      blockers.clear();
      inspect.Blockers(v, blockers);
      for (uint32_t waitsOn : blockers) {
        String srcName = ctx.ElementOf(waitsOn)->GetName();
        line += u" ";
        line += srcName.IsEmpty() ? String(u"<unnamed>") : srcName;
        line += u".";
        line += VarNames[ctx.TypeOf(waitsOn)];
      }
    }
    line += u"\n";
    out += line;
  }
  return out;
}

void Element::Adjust(AdjustContext* given) {
  if (m_flags & ElementLayoutRunning)
    return;
  m_flags |= ElementLayoutRunning;
  AdjustContext local;
  AdjustContext& ctx = given ? *given : local;
  ctx.root = this;
  ctx.passCount = 0;
  for (;;) {
    ctx.nodeCount = 0;
    ctx.waiters.clear();
    ctx.customElements.clear();
    ctx.afterLayoutElements.clear();
    ctx.pass = ++g_passStamp;
    ++ctx.passCount;
    Solver solver(ctx);
    solver.Seed(this, NoNode);
    solver.Solve();
    if (solver.Waiting()) {
      m_flags &= ~ElementLayoutRunning;
      return;
    }
    solver.Apply();
    for (Element* e : ctx.customElements)
      e->OnLayoutMoved();
    bool again = false;
    for (Element* e : ctx.afterLayoutElements)
      again = e->AfterLayout() || again;
    if (!again)
      break;
    if (ctx.passCount >= MaxAdjustPasses) {
      String text(u"Layout of ");
      text += GetName().IsEmpty() ? String(u"<unnamed>") : GetName();
      text += u" stopped: an element asked for another pass every time\n";
      DebugStream().Print(text.GetWChars(), text.Length());
      break;
    }
  }
  m_flags &= ~ElementLayoutRunning;
  OnLayoutComplete();
}
