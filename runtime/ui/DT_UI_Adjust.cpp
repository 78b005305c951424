// The layout adjust engine.
//
// A pass: seed (depth first, parent before children: thirteen variables per
// element in a fixed creation order, side by side; units and natural sizes
// solve some at once), then try every unsolved variable, the sizes from the
// leaves up first and then the rest in creation order: its rule runs when
// every variable it reads is solved; a rule that reads an unsolved variable
// makes its variable wait on that one, and solving a variable tries its
// waiters again. Each variable is thus computed once, from solved values
// only, as soon as they are all there. Variables still waiting at the end
// mean a cycle or a size nobody reports: the pass is abandoned and the old
// rectangles stay. Then the rectangles are applied.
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
const int32_t CreationOrder[AdjustVarTypeMax] = {AdjustX,     AdjustY,      AdjustW,      AdjustH,     AdjustMinH,
                                                 AdjustMinW,  AdjustPercW,  AdjustPercH,  AdjustWrapC, AdjustAvailW,
                                                 AdjustAvailH, AdjustNatW, AdjustNatH};

// Where each type sits among an element's variables (the inverse of the
// creation order).
constexpr uint32_t SlotOf[AdjustVarTypeMax] = {0, 1, 2, 3, 4, 5, 9, 10, 6, 7, 8, 11, 12};

constexpr uint32_t NoVar = 0xFFFFFFFFu;

inline int32_t TypeAt(uint32_t v) { return CreationOrder[v % AdjustVarTypeMax]; }
inline Element* ElementAt(const AdjustContext& ctx, uint32_t v) { return ctx.elements[v / AdjustVarTypeMax]; }

struct Axis {
  int32_t pos, size, min, avail, perc, nat;
  uint32_t flowMask;
  uint32_t startBit, centreBit, endBit;
  uint32_t naturalFlag;
  bool horizontal;
};

const Axis Axes[2] = {
    {AdjustX, AdjustW, AdjustMinW, AdjustAvailW, AdjustPercW, AdjustNatW, 0x07, 0x08, 0x10, 0x20, 0x400, true},
    {AdjustY, AdjustH, AdjustMinH, AdjustAvailH, AdjustPercH, AdjustNatH, 0x38, 0x01, 0x02, 0x04, 0x200, false},
};

uint32_t g_passStamp = 0;

bool Has(const Element* e, uint32_t flag) { return (e->GetFlags() & flag) != 0; }

bool IsFlowChild(Element* c) {
  return !Has(c, ElementOutOfLayout | ElementCustomAdjust | ElementTopLevel) && !c->X().IsSet() && !c->Y().IsSet();
}
bool IsExplicitChild(Element* c) {
  return !Has(c, ElementOutOfLayout | ElementCustomAdjust | ElementTopLevel) && (c->X().IsSet() || c->Y().IsSet());
}
bool IsIndependent(Element* e) {
  return Has(e, ElementTopLevel | ElementIndependent) || !e->GetParent();
}
bool Wraps(Element* e) { return Has(e, ElementWrap) && !Has(e, ElementTopLevel | ElementCustomAdjust); }
bool Forward(Element* e) { return Has(e, ElementLayoutForward); }
bool FlowsAlong(Element* e, const Axis& a) { return (e->GetFlags() & a.flowMask) != 0; }

Unit& PosUnit(Element* e, const Axis& a) { return a.horizontal ? e->X() : e->Y(); }
Unit& SizeUnit(Element* e, const Axis& a) { return a.horizontal ? e->Width() : e->Height(); }

// The gap between two neighbours of container p, from p's answers.
double Gap(Element* p, const Element::AdjustAnswers& q, Element* before) {
  if ((p->GetFlags() & ElementSplittable) && !(p->GetFlags() & ElementWrap) && p->IsSizedAlongFlow(before))
    return q.padding + q.splitter + q.padding;
  return q.padding;
}

// The container's answers for this pass, asked on first use.
const Element::AdjustAnswers& Answers(Element* e, uint32_t pass) {
  Element::AdjustAnswers& q = e->m_adjustAnswers;
  if (q.pass == pass)
    return q;
  q.pass = pass;
  q.padding = int32_t(e->GetChildPadding());
  q.splitter = (e->GetFlags() & ElementSplittable) ? e->GetSplitterThickness() : 0;
  const bool forward = (e->GetFlags() & ElementLayoutForward) != 0;
  const double left = e->GetInsetLeft(), right = e->GetInsetRight();
  const double top = e->GetInsetTop(), bottom = e->GetInsetBottom();
  q.lead[0] = forward ? left : right;
  q.trail[0] = forward ? right : left;
  q.lead[1] = forward ? top : bottom;
  q.trail[1] = forward ? bottom : top;
  // Spacing runs along the flow only.
  const int32_t flowAxis = (e->GetFlags() & 0x07) ? 0 : 1;
  double sum = 0;
  Element* prev = nullptr;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    if (!IsFlowChild(c))
      continue;
    if (prev)
      sum += Gap(e, q, prev);
    prev = c;
  }
  q.spacing[flowAxis] = sum;
  q.spacing[1 - flowAxis] = 0;
  return q;
}

bool HasFlowChild(Element* e) {
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    if (IsFlowChild(e->GetChild(i)))
      return true;
  return false;
}

Element* PrevFlow(Element* e) {
  for (Element* s = e->GetPrevSibling(); s; s = s->GetPrevSibling())
    if (IsFlowChild(s))
      return s;
  return nullptr;
}
Element* NextFlow(Element* e) {
  for (Element* s = e->GetNextSibling(); s; s = s->GetNextSibling())
    if (IsFlowChild(s))
      return s;
  return nullptr;
}

double PercentTotal(Element* e, const Axis& a) {
  const bool sum = FlowsAlong(e, a);
  double total = 0;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    if (!IsFlowChild(c))
      continue;
    const Unit& u = SizeUnit(c, a);
    double part = 0;
    if (!u.IsSet())
      part = Has(c, ElementIndependent) ? 0 : PercentTotal(c, a);
    else if (u.GetKind() == UnitPercent)
      part = u.GetNumber();
    total = sum ? total + part : std::max(total, part);
  }
  return total;
}

bool AskNatural(Element* e, const Axis& a, double other, double& out) {
  return a.horizontal ? e->GetNaturalWidth(out, other) : e->GetNaturalHeight(out, other);
}

class Solver {
public:
  explicit Solver(AdjustContext& c) : ctx(c), m_work(c.work) { m_work.clear(); }

  void Seed(Element* e);
  void Solve();
  bool Waiting() const;
  void Apply(Element* e);

private:
  uint32_t Lookup(Element* e, int32_t type, bool warn);
  double Read(Element* e, int32_t type);
  // Runs the rule of variable v. In the trying mode a read of an unsolved
  // variable records it as the blocker. Answers whether the variable has a
  // value.
  bool Rule(uint32_t v, double& out);
  bool Expression(const Unit& u, int32_t type, double& out);
  double ChildExtent(Element* e, const Axis& a, int32_t type);
  double WrapExtent(Element* e, const Axis& a);
  void ComputeWrap(Element* e);
  void Solve(uint32_t v, double value);
  void Try(uint32_t v);
  void Start(uint32_t v);
  void Missing(Element* e, int32_t type);

  double Lead(Element* e, const Axis& a) { return Answers(e, ctx.pass).lead[a.horizontal ? 0 : 1]; }
  double Trail(Element* e, const Axis& a) { return Answers(e, ctx.pass).trail[a.horizontal ? 0 : 1]; }
  double SpacingTotal(Element* e, const Axis& a) { return Answers(e, ctx.pass).spacing[a.horizontal ? 0 : 1]; }
  // The gap after `before` in its container.
  double Spacing(Element* before) { return Gap(before->GetParent(), Answers(before->GetParent(), ctx.pass), before); }
  bool Blocked() const { return m_blocked != NoVar; }

  AdjustContext& ctx;
  // Trying: reads note the first unsolved variable and the rule's side
  // effects (the wrap placement) wait until nothing blocks.
  bool m_trying = false;
  uint32_t m_blocked = NoVar;
  // Variables waiting on an unsolved one.
  uint32_t m_waiting = 0;
  std::vector<uint32_t>& m_work;
};

uint32_t Solver::Lookup(Element* e, int32_t type, bool warn) {
  if (e->m_adjustPass != ctx.pass) {
    if (warn)
      Missing(e, type);
    return NoVar;
  }
  return e->m_adjustBase + SlotOf[type];
}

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

double Solver::Read(Element* e, int32_t type) {
  if (!e || Has(e, ElementOutOfLayout))
    return 0;
  uint32_t v = Lookup(e, type, true);
  if (v == NoVar)
    return 0;
  const AdjustVar& var = ctx.variables[v];
  if (var.solved)
    return var.value;
  if (m_trying && m_blocked == NoVar)
    m_blocked = v;
  return 0;
}

bool Solver::Expression(const Unit& u, int32_t type, double& out) {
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
  (void)type;
  for (Element* e : ctx.elements) {
    if (e->GetName().EqualsNoCase(name)) {
      out = Read(e, wanted);
      return true;
    }
  }
  return true;
}

double Solver::ChildExtent(Element* e, const Axis& a, int32_t type) {
  const bool sum = FlowsAlong(e, a);
  double result = 0, explicitFar = 0;
  bool anyFlow = false;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    if (Has(c, ElementOutOfLayout | ElementCustomAdjust | ElementTopLevel))
      continue;
    if (!c->X().IsSet() && !c->Y().IsSet()) {
      anyFlow = true;
      double v = Read(c, type);
      result = sum ? result + v : std::max(result, v);
    } else {
      explicitFar = std::max(explicitFar, Read(c, a.pos) + Read(c, a.size));
    }
    // A rule that waits is run again once its blocker is solved.
    if (Blocked())
      return 0;
  }
  result = std::max(result, explicitFar);
  if (anyFlow)
    result += SpacingTotal(e, a) + Trail(e, a) + Lead(e, a);
  return result;
}

double Solver::WrapExtent(Element* e, const Axis& a) {
  double result = 0;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    if (IsFlowChild(c))
      result = std::max(result, Read(c, a.pos) + Read(c, a.size));
    if (Blocked())
      return 0;
  }
  return result + Trail(e, a);
}

void Solver::ComputeWrap(Element* e) {
  const Axis& m = Axes[(e->GetFlags() & 0x07) ? 0 : 1];
  const Axis& c = Axes[(e->GetFlags() & 0x07) ? 1 : 0];
  double pm = Lead(e, m), pc = Lead(e, c), lineMax = 0;
  const double pad = e->GetChildPadding();
  const double limit = Read(e, m.size);
  int count = 0;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* k = e->GetChild(i);
    if (!IsFlowChild(k))
      continue;
    double sM = Read(k, m.min), sC = Read(k, c.min);
    if (sM + pm > limit && count > 0) {
      pc = pad + pc + lineMax;
      pm = Lead(e, m);
      lineMax = 0;
      count = 0;
    }
    uint32_t vm = Lookup(k, m.pos, true), vc = Lookup(k, c.pos, true);
    if (vm != NoVar && !ctx.variables[vm].solved) Solve(vm, pm);
    if (vc != NoVar && !ctx.variables[vc].solved) Solve(vc, pc);
    lineMax = std::max(lineMax, sC);
    pm = sM + pm + pad;
    ++count;
  }
}

bool Solver::Rule(uint32_t v, double& out) {
  const int32_t type = TypeAt(v);
  Element* e = ElementAt(ctx, v);
  Element* p = e->GetParent();
  out = 0;
  if (type == AdjustWrapC) {
    if (!Wraps(e))
      return false;  // never solved; nothing depends on it
    const Axis& m = Axes[(e->GetFlags() & 0x07) ? 0 : 1];
    for (int32_t i = 0; i < e->GetChildCount(); ++i) {
      Element* k = e->GetChild(i);
      if (IsFlowChild(k)) {
        Read(k, AdjustMinW);
        Read(k, AdjustMinH);
      }
    }
    Read(e, m.size);
    return true;
  }
  // The axis of each variable type: 0 horizontal, 1 vertical.
  static constexpr uint8_t AxisOf[AdjustVarTypeMax] = {0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  const Axis& a = Axes[AxisOf[type]];
  const Axis& other = &a == &Axes[0] ? Axes[1] : Axes[0];
  const Unit& sizeUnit = SizeUnit(e, a);

  if (type == a.pos) {
    const Unit& pu = PosUnit(e, a);
    if (pu.IsExpression())
      return Expression(pu, type, out);
    if (Has(e, ElementTopLevel) || !p)
      return true;
    if (Wraps(p)) {
      Read(p, AdjustWrapC);
      return true;  // the parent's wrap placement sets the value
    }
    const uint32_t f = p->GetLayoutFlags();
    if (f & a.startBit) {
      out = Lead(p, a);
    } else if (f & a.endBit) {
      out = Read(p, a.size) - (Read(e, a.size) + Trail(p, a));
    } else if (f & a.centreBit) {
      out = (Read(p, a.size) - Read(e, a.size)) * 0.5;
    } else if (Forward(p)) {
      if (Element* prev = PrevFlow(e))
        out = Read(prev, a.pos) + Read(prev, a.size) + Spacing(prev);
      else
        out = Lead(p, a);
    } else {
      if (Element* next = NextFlow(e))
        out = Read(next, a.pos) - Read(e, a.size) - Spacing(next);
      else
        out = Read(p, a.size) - (Read(e, a.size) + Trail(p, a));
    }
    return true;
  }

  if (type == a.size) {
    if (sizeUnit.IsExpression())
      return Expression(sizeUnit, type, out);
    if (sizeUnit.GetKind() == UnitPercent) {
      if (!p) {
        return AskNatural(e, a, 0, out);
      }
      double s = Read(p, a.avail) + (FlowsAlong(p, a) ? Read(e, a.min) : 0);
      double perc = Read(p, a.perc);
      out = s <= 0 || perc <= 0 ? 0 : s * sizeUnit.GetNumber() / perc;
      return true;
    }
    if (Has(e, a.naturalFlag)) {
      double o = Read(e, other.size);
      return AskNatural(e, a, o, out);
    }
    if (Wraps(e)) {
      Read(e, AdjustWrapC);
      out = WrapExtent(e, a);
      return true;
    }
    if (!IsIndependent(e)) {
      out = ChildExtent(e, a, a.size);
      return true;
    }
    out = Read(e, a.nat);
    return true;
  }

  if (type == a.min) {
    if (sizeUnit.IsExpression())
      return Expression(sizeUnit, type, out);
    if (Has(e, a.naturalFlag)) {
      out = Read(e, a.size);
      return true;
    }
    if (sizeUnit.GetKind() == UnitPercent)
      return true;
    if (Wraps(e)) {
      Read(e, AdjustWrapC);
      out = WrapExtent(e, a);
      return true;
    }
    out = ChildExtent(e, a, a.min);
    return true;
  }

  if (type == a.nat) {
    if (sizeUnit.IsExpression())
      return Expression(sizeUnit, type, out);
    if (Has(e, a.naturalFlag)) {
      out = Read(e, a.size);
      return true;
    }
    if (Wraps(e)) {
      Read(e, AdjustWrapC);
      out = WrapExtent(e, a);
      return true;
    }
    out = ChildExtent(e, a, a.nat);
    return true;
  }

  if (type == a.avail) {
    double base;
    if (sizeUnit.IsSet())
      base = Read(e, a.size);
    else if (IsIndependent(e))
      base = Read(e, a.nat);
    else
      base = Read(p, a.avail) + (FlowsAlong(p, a) ? Read(e, a.min) : 0);
    out = base - Lead(e, a) - Trail(e, a);
    if (FlowsAlong(e, a) && (Has(e, ElementTopLevel) || !Has(e, ElementWrap))) {
      out -= SpacingTotal(e, a);
      for (int32_t i = 0; i < e->GetChildCount(); ++i) {
        Element* c = e->GetChild(i);
        if (IsFlowChild(c))
          out -= Read(c, a.min);
        if (Blocked())
          return true;
      }
    }
    return true;
  }

  // perc
  if (!sizeUnit.IsSet() && !IsIndependent(e)) {
    out = Read(p, a.perc);
    return true;
  }
  out = std::max(100.0, PercentTotal(e, a));
  return true;
}

void Solver::Solve(uint32_t v, double value) {
  AdjustVar& var = ctx.variables[v];
  var.value = value;
  var.solved = true;
  var.waitsOn = NoVar;
  if (var.firstWaiter != NoVar)
    m_work.push_back(v);
}

// Runs the rule; blocked, the variable waits on its blocker.
void Solver::Try(uint32_t v) {
  AdjustVar& var = ctx.variables[v];
  if (var.solved)
    return;
  m_trying = true;
  m_blocked = NoVar;
  double value = 0;
  bool has = Rule(v, value);
  m_trying = false;
  if (m_blocked != NoVar) {
    AdjustVar& source = ctx.variables[m_blocked];
    var.waitsOn = m_blocked;
    var.nextWaiter = source.firstWaiter;
    source.firstWaiter = v;
    ++m_waiting;
    return;
  }
  // Nothing blocks: the wrap placement runs now, then the value is kept.
  if (has && TypeAt(v) == AdjustWrapC)
    ComputeWrap(ElementAt(ctx, v));
  if (has && !ctx.variables[v].solved)
    Solve(v, value);
}

// A unit in pixels; plain pixels need no conversion.
double Pixels(const Unit& u, Font* font) {
  return u.GetKind() == UnitPx ? std::trunc(u.GetNumber()) : u.ToPixels(0, 0, font);
}

void Solver::Seed(Element* e) {
  if (Has(e, ElementOutOfLayout))
    return;
  if (Has(e, ElementWantsAfterLayout))
    ctx.afterLayoutElements.push_back(e);
  if (Has(e, ElementCustomAdjust)) {
    ctx.customElements.push_back(e);
    return;
  }
  e->m_adjustPass = ctx.pass;
  const uint32_t base = uint32_t(ctx.variables.size());
  e->m_adjustBase = base;
  ctx.elements.push_back(e);
  static const AdjustVar blank = AdjustVar{0, NoVar, NoVar, NoVar, false, false};
  ctx.variables.resize(base + AdjustVarTypeMax, blank);
  AdjustVar* vars = &ctx.variables[base];
  // Only an element's children read its available space and percentage
  // total, and only a wrapping element has a placement to compute.
  if (e->GetChildCount() == 0)
    for (int32_t type : {AdjustAvailW, AdjustAvailH, AdjustPercW, AdjustPercH})
      vars[SlotOf[type]].idle = true;
  vars[SlotOf[AdjustWrapC]].idle = !Wraps(e);
  // Only character units need the element's font.
  Ref<Font> font;
  for (const Unit* u : {&e->X(), &e->Y(), &e->Width(), &e->Height()})
    if (u->GetKind() == UnitCw || u->GetKind() == UnitCh)
      font = e->GetFont();
  // Seeded values are set directly: nothing waits on anything yet.
  auto seed = [&](int32_t type, double value) {
    AdjustVar& var = vars[SlotOf[type]];
    var.value = value;
    var.solved = true;
  };
  for (const Axis& a : Axes) {
    const Unit& pu = PosUnit(e, a);
    if (pu.IsSet() && !pu.IsExpression())
      seed(a.pos, Pixels(pu, font.Get()));
    const Unit& su = SizeUnit(e, a);
    double size = 0;
    bool seeded = false;
    if (!su.IsSet()) {
      seeded = !Has(e, a.naturalFlag) && AskNatural(e, a, 0, size);
    } else if (su.GetKind() == UnitPercent) {
      if (Has(e, ElementTopLevel)) {
        if (!AskNatural(e, a, 0, size))
          size = 300;
        seeded = true;
      }
    } else if (!su.IsExpression()) {
      size = Pixels(su, font.Get());
      seeded = true;
    }
    if (seeded) {
      seed(a.size, size);
      seed(a.min, size);
      seed(a.nat, size);
    }
  }
  // What is left goes to its rule: the sizes first (see Solve).
  constexpr uint32_t sizes = (1u << AdjustW) | (1u << AdjustH) | (1u << AdjustMinH) | (1u << AdjustMinW) |
                             (1u << AdjustNatW) | (1u << AdjustNatH);
  for (int32_t i = 0; i < AdjustVarTypeMax; ++i) {
    if (vars[i].solved || vars[i].idle)
      continue;
    ctx.toTry.push_back(base + uint32_t(i));
    if (sizes & (1u << CreationOrder[i]))
      ctx.sizesToTry.push_back(base + uint32_t(i));
  }
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    Seed(e->GetChild(i));
}

// Tries a variable that is neither solved nor waiting, then tries again
// every variable that waited on one solved meanwhile.
void Solver::Start(uint32_t v) {
  const AdjustVar& var = ctx.variables[v];
  if (var.solved || var.idle || var.waitsOn != NoVar)
    return;
  Try(v);
  while (!m_work.empty()) {
    uint32_t s = m_work.back();
    m_work.pop_back();
    uint32_t w = ctx.variables[s].firstWaiter;
    ctx.variables[s].firstWaiter = NoVar;
    while (w != NoVar) {
      uint32_t next = ctx.variables[w].nextWaiter;
      ctx.variables[w].nextWaiter = NoVar;
      ctx.variables[w].waitsOn = NoVar;
      --m_waiting;
      Try(w);
      w = next;
    }
  }
}

void Solver::Solve() {
  // Sizes first, last created first: they grow from the leaves up, so what
  // they read is mostly solved when they are tried. Then the rest in
  // creation order: positions and available space flow down from the root.
  // The order only saves waiting; every variable gets the same value.
  for (size_t i = ctx.sizesToTry.size(); i-- > 0;)
    Start(ctx.sizesToTry[i]);
  for (uint32_t v : ctx.toTry)
    Start(v);
}

bool Solver::Waiting() const { return m_waiting > 0; }

void Solver::Apply(Element* e) {
  if (Has(e, ElementOutOfLayout | ElementCustomAdjust))
    return;
  auto value = [&](int32_t type) {
    const AdjustVar& var = ctx.variables[e->m_adjustBase + SlotOf[type]];
    return e->m_adjustPass == ctx.pass && var.solved ? var.value : 0.0;
  };
  int32_t x = int32_t(value(AdjustX)), y = int32_t(value(AdjustY));
  int32_t w = int32_t(value(AdjustW)), h = int32_t(value(AdjustH));
  if (Has(e, ElementTopLevel))
    e->SetSize(w, h);
  else
    e->SetRect(plat::Rect{x, y, x + w, y + h});
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    Apply(e->GetChild(i));
}

}  // namespace

const char16_t* AdjustVarName(int32_t type) {
  return type >= 0 && type < AdjustVarTypeMax ? VarNames[type] : u"?";
}

Element* AdjustContext::ElementOf(uint32_t v) const { return ElementAt(*this, v); }
int32_t AdjustContext::TypeOf(uint32_t v) const { return TypeAt(v); }

double AdjustContext::Value(Element* e, int32_t type) const {
  if (!e || e->m_adjustPass != pass)
    return 0;
  const AdjustVar& v = variables[e->m_adjustBase + SlotOf[type]];
  return v.solved ? v.value : 0;
}

bool AdjustContext::IsSolved(Element* e, int32_t type) const {
  return e && e->m_adjustPass == pass && variables[e->m_adjustBase + SlotOf[type]].solved;
}

String DumpAdjustContext(const AdjustContext& ctx) {
  String out;
  for (uint32_t v = 0; v < ctx.variables.size(); ++v) {
    const AdjustVar& var = ctx.variables[v];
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
    if (var.solved) {
      char buf[64];
      snprintf(buf, sizeof buf, "(%f)", var.value);
      line += String(buf);
    }
    if (Has(element, ElementOutOfLayout))
      line += u"!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    if (!var.solved && var.waitsOn != NoVar) {
      String srcName = ctx.ElementOf(var.waitsOn)->GetName();
      line += u" ";
      line += srcName.IsEmpty() ? String(u"<unnamed>") : srcName;
      line += u".";
      line += VarNames[ctx.TypeOf(var.waitsOn)];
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
  ctx.variables.reserve(200);
  ctx.passCount = 0;
  for (;;) {
    ctx.variables.clear();
    ctx.elements.clear();
    ctx.toTry.clear();
    ctx.sizesToTry.clear();
    ctx.customElements.clear();
    ctx.afterLayoutElements.clear();
    ctx.pass = ++g_passStamp;
    ++ctx.passCount;
    Solver solver(ctx);
    solver.Seed(this);
    solver.Solve();
    if (solver.Waiting()) {
      m_flags &= ~ElementLayoutRunning;
      return;
    }
    solver.Apply(this);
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
