// The parent window: the client window that holds the children, the insets
// from margins, padding, bars and buttons, the overflow step after every
// layout pass, scroll bar and scroll button handling, scroll-into-view and the
// script members of ui-ParentWindow.
#include "ui/DT_UI_ParentWindow.h"

#include <cmath>

#include "core/DT_KeepAlive.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Utility.h"
#include "platform/ui/Input.h"

// --- ClientWindow ---------------------------------------------------------------------------

double ClientWindow::GetChildPadding() {
  // ParentWindow's destructor clears the owner, so a client window kept alive by another reference
  // answers 0 here instead of asking a destroyed parent.
  if (!m_owner)
    return 0;
  return m_owner->UnitPixels(m_owner->MarginUnit(ParentWindow::Padding));
}

// Raised bars are 8 pixels thick and flat bars 5; without a style the thickness is 0.
// ApplySplitterStyle clears both style bits before it sets one, so the order of the two tests
// matters only if other code sets both.
int32_t ClientWindow::GetSplitterThickness() {
  if (!m_owner)
    return 0;
  uint32_t f = m_owner->GetParentFlags();
  return (f & ParentSplitterRaised) ? 8 : (f & ParentSplitterFlat) ? 5 : 0;
}

// The focus moves before the bar test, so a press anywhere in the client area focuses it when the
// owner can take focus. The result is that of SplitDrag, so a press that starts no drag is
// reported as SplitDrag reports it.
bool ClientWindow::LButtonDown(const MouseInput& mouse) {
  if (m_owner && m_owner->CanTakeFocus())
    SetFocus();
  plat::Rect client;
  GetClientRect(client);
  return SplitDrag(plat::Point{mouse.x, mouse.y}, client);
}

// Over a bar the pointer shows the size cursor; off the bars it goes back to
// the arrow (only when a bar put the size cursor there).
bool ClientWindow::MouseMove(const MouseInput& mouse) {
  plat::Rect client;
  GetClientRect(client);
  if (SplitSetCursor(plat::Point{mouse.x, mouse.y}, client))
    return false;
  // The cursor is reset only if it is one of the two size cursors, so that a different cursor set
  // by other code survives the pointer moving over the client.
  const uint32_t kind = GetCursorKind();
  if (kind == plat::CursorSizeWE || kind == plat::CursorSizeNS)
    SetCursorKind(plat::CursorArrow, true);
  return false;
}

void ClientWindow::Paint(DC* dc, const plat::Rect& r) {
  plat::Rect client;
  GetClientRect(client);
  // The damaged area is cut to the client area first, and nothing is drawn when the two do not
  // overlap.
  const plat::Rect clipped = r.Intersect(client);
  if (!clipped.IsEmpty())
    PaintExtra(dc, clipped);
}

// Only raised splitters need drawing here; flat ones take up their 5 pixels but get no paint from
// this method.
void ClientWindow::PaintExtra(DC* dc, const plat::Rect&) {
  if (m_owner && (m_owner->GetParentFlags() & ParentSplitterRaised))
    PaintRaisedSplitters(dc);
}

// --- MinScrollButton ------------------------------------------------------------------------

void MinScrollButton::Paint(DC* dc, const plat::Rect&) {
  plat::Rect client;
  GetClientRect(client);
  // The arrow sits one pixel inside the button on every side. The face is drawn only under the
  // pointer, while the arrow is drawn each time, so an idle button still shows its direction.
  plat::Rect content{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  if (IsMouseOver())
    DrawButtonFace(*dc, client, 1u | (m_pressed ? 4u : 0u), NoColor, &content);
  DrawButtonArrow(*dc, content, true, m_direction);
}

void MinScrollButton::Step() {
  if (m_owner)
    m_owner->StepButton(m_direction);
}

bool MinScrollButton::LButtonDown(const MouseInput&) {
  // The press waits for the release while events are dispatched; their handlers may remove the button.
  KeepAlive<MinScrollButton> keep(this);
  // The press is handled in a loop of its own: capture and timer are set up here, and all of it is
  // undone below before the method returns.
  PushCapture(false, true, false);
  m_pressed = true;
  Invalidate();
  int32_t timer = AddTimer(200, 100, nullptr, 0);
  // The first step comes before the wait, so a short click scrolls once even if the timer never
  // fires.
  Step();
  Ref<PlatformApp> app = GetPlatformApp();
  while (app) {
    int r = app->Wait(plat::Infinite, timer, nullptr);
    // The loop ends when the button is released, the capture is lost or the wait itself ends.
    // Other results are ignored, apart from the timer, which repeats the step while the button
    // stays down.
    if (r == WaitEnd || r == WaitCaptureCancelled || r == WaitLButtonUp)
      break;
    if (r == WaitTimerFired)
      Step();
  }
  // Each way out of the loop arrives here, including the case without an application object, so
  // the timer and the capture are released exactly once.
  RemoveTimer(timer);
  m_pressed = false;
  Invalidate();
  PopCapture();
  // The steps have moved the content, so a layout pass is needed for OverflowStep to decide again
  // which buttons show; at the end of the range, for example, the pressed button goes away.
  RequestLayout();
  if (m_owner && m_owner->GetClient())
    m_owner->GetClient()->Invalidate();
  return true;
}

// --- ParentWindow ---------------------------------------------------------------------------

ParentWindow::ParentWindow() { m_flags |= ElementWantsAfterLayout; }

// The client window is reference counted and may outlive its parent. Its pointer back is a plain
// one that its methods test for null, so it has to be cleared here.
ParentWindow::~ParentWindow() {
  if (m_client)
    m_client->SetOwner(nullptr);
}

// Children belong in the client window; the parent window stands in for it only until
// InitFromAttributes has made one.
Element* ParentWindow::GetChildContainer() { return m_client ? static_cast<Element*>(m_client.Get()) : this; }

// An unset unit comes back as 0, the same as a unit set to zero. A caller that must tell the two
// apart has to test IsSet first, as Inset does.
double ParentWindow::UnitPixels(Unit& u) {
  if (!u.IsSet())
    return 0;
  Ref<Font> font = GetFont();
  return u.ToPixels(0, 0, font.Get());
}

// Sides are numbered 0 left, 1 top, 2 right, 3 bottom. The inset is the sum of margin, extra inset
// and the room for a bar or button now shown: a bottom margin of 5 pixels with the bottom button
// showing gives 5 + 0 + 10 = 15.
double ParentWindow::Inset(int32_t side) {
  static const uint32_t buttonBits[4] = {ParentLeftButton, ParentTopButton, ParentRightButton, ParentBottomButton};
  static const int32_t marginIndex[4] = {MarginLeft, MarginTop, MarginRight, MarginBottom};
  // The 10 pixels must match the button rectangles built in OverflowStep, or the buttons would
  // cover content or leave a gap.
  double base = (m_parentFlags & buttonBits[side]) ? 10 : 0;
  if (side == 2 && (m_parentFlags & ParentVScroll))
    base += GetHScrollArrowWidth();
  if (side == 3 && (m_parentFlags & ParentHScroll))
    base += GetHScrollArrowWidth();
  double extra = 0;
  bool hasExtra = side == 0 ? GetExtraLeftInset(extra) : side == 1 ? GetExtraTopInset(extra)
                  : side == 2 ? GetExtraRightInset(extra) : GetExtraBottomInset(extra);
  if (!hasExtra)
    extra = 0;
  double margin = 0;
  // The side's own margin wins over the common one, even when it is set to zero. The padding is
  // used only if neither is set and the side has an extra inset, to keep the children off whatever
  // fills that inset.
  if (m_units[marginIndex[side]].IsSet())
    margin = UnitPixels(m_units[marginIndex[side]]);
  else if (m_units[MarginAll].IsSet())
    margin = UnitPixels(m_units[MarginAll]);
  else if (hasExtra)
    margin = UnitPixels(m_units[Padding]);
  return margin + extra + base;
}

// The client window must exist before this runs, because alignment, direction, wrapping and
// splitting are stored as flags on it. When both are present, splitterStyle wins and canSplit is
// not looked at.
void ParentWindow::ApplyAttributes(AttributeSet* a) {
  if (a->Has(String(u"splitterStyle")))
    ApplySplitterStyle(a->GetString(String(u"splitterStyle"), String()));
  else if (a->Has(String(u"canSplit")))
    ApplySplitterStyle(String(a->GetBool(String(u"canSplit"), false) ? u"raised" : u"none"));
  if (a->Has(String(u"ChildAlign")))
    ApplyChildAlign(a->GetString(String(u"ChildAlign"), String()));
  if (a->Has(String(u"ChildDirection")))
    ApplyChildDirection(a->GetString(String(u"ChildDirection"), String()));
  // The position in this table is the index into m_units, so the order must agree with the margin
  // constants used by MarginUnit and Inset.
  static const char16_t* names[6] = {u"ChildMargin", u"ChildTopMargin", u"ChildLeftMargin", u"ChildRightMargin",
                                     u"ChildBottomMargin", u"ChildPadding"};
  for (int32_t i = 0; i < 6; ++i)
    if (a->Has(String(names[i])))
      m_units[i].Parse(a->GetString(String(names[i]), String()));
  // Unlike the attributes above, the overflow mode is written even when the attribute is missing:
  // a missing or unknown value selects allow.
  String overflow = a->GetString(String(u"Overflow"), String());
  uint32_t mode = overflow.EqualsNoCase(u"Scroll") ? OverflowScroll : overflow.EqualsNoCase(u"ScrollMin") ? OverflowScrollMin
                  : overflow.EqualsNoCase(u"fixed") ? OverflowFixed : OverflowAllow;
  m_parentFlags = (m_parentFlags & ~(7u << ParentOverflowShift)) | (mode << ParentOverflowShift);
  if (a->GetBool(String(u"wrap"), false)) {
    // The mask 0x07 covers the top, middle and bottom bits, which ApplyChildAlign has set above,
    // so ChildAlign must be applied first. With one of them the wrap needs a definite width,
    // otherwise a definite height. A size given in the document is kept.
    if (m_client->GetElementFlags() & 0x07) {
      if (!Width().IsSet())
        Width().Parse(String(u"100%"));
    } else if (!Height().IsSet()) {
      Height().Parse(String(u"100%"));
    }
    m_client->SetElementFlags(ElementWrap, 0);
  }
}

bool ParentWindow::InitFromAttributes(AttributeSet* a, NodeId*) {
  // The client is made through the type system first, so that it is a full ui-ClientWindow object.
  // If that yields nothing or an object of another class, a plain ClientWindow takes its place, so
  // the code below can rely on m_client.
  Ref<Object> made = CreateInstanceByType(nullptr, String(u"ui-ClientWindow"), Var(), nullptr);
  if (made && made->IsKindOf(u"ClientWindow"))
    m_client = Ref<ClientWindow>(static_cast<ClientWindow*>(made.Get()));
  if (!m_client)
    m_client = Ref<ClientWindow>(DT_NEW ClientWindow());
  m_client->SetElementFlags(ElementUnbound | ElementInternalClient, 0);
  m_client->SetOwner(this);
  // The client window joins the tree at once, so that the children built
  // from the document find their form (and the script scope) above them.
  ChildInsert(m_client.Get(), GetFirstChild(), false);
  // Attributes come after the insertion and before the size tests below, since wrap may set the
  // width or height that those tests look at.
  if (a)
    ApplyAttributes(a);
  // The client fills the parent only along an axis where the parent has a size or is top level. On
  // other axes the client's size stays unset. PutWidth and PutHeight update the client in the same
  // way when a script changes the size.
  if (Width().IsSet() || (m_flags & ElementTopLevel))
    m_client->Width().Parse(String(u"100%"));
  if (Height().IsSet() || (m_flags & ElementTopLevel))
    m_client->Height().Parse(String(u"100%"));
  return true;
}

bool ParentWindow::PostInit() {
  // This puts the client back if it has lost its place under this window since InitFromAttributes.
  if (m_client && m_client->GetParent() != this)
    ChildInsert(m_client.Get(), GetFirstChild(), false);
  // If this window has already been created, the client must be created now; otherwise it is left
  // for later.
  if (m_client && (m_flags & ElementCreated) && !(m_client->GetElementFlags() & ElementCreated))
    m_client->CreateWithHAL(GetHAL().Get());
  return true;
}

// Returns true only if the node was changed, that is, when it carried canSplit.
bool ParentWindow::ValidateNode(NodeId* node, bool, OutputStream* out) {
  Ref<AttributeSet> a = node ? node->GetAttributes() : nullptr;
  if (!a || !a->Has(String(u"canSplit")))
    return false;
  // The value has to be read before the attribute is removed on the next line.
  bool split = a->GetBool(String(u"canSplit"), false);
  a->Remove(String(u"canSplit"));
  const char16_t* style = split ? u"raised" : u"none";
  a->SetString(String(u"splitterStyle"), String(style));
  if (out) {
    String line;
    line.Format(u"Deprecated attribute 'canSplit' replaced with 'splitterStyle' set to '%s'", style);
    out->PrintLine(line.GetWChars());
  }
  return true;
}

// Both style bits are cleared first, so any text other than raised or flat means none. The
// client's splittable flag is kept in step with the style; the first argument of SetElementFlags
// is what to set, the second what to clear.
void ParentWindow::ApplySplitterStyle(const String& text) {
  m_parentFlags &= ~(ParentSplitterFlat | ParentSplitterRaised);
  bool on = false;
  if (text.EqualsNoCase(u"raised")) {
    m_parentFlags |= ParentSplitterRaised;
    on = true;
  } else if (text.EqualsNoCase(u"flat")) {
    m_parentFlags |= ParentSplitterFlat;
    on = true;
  }
  if (m_client)
    m_client->SetElementFlags(on ? ElementSplittable : 0, on ? 0 : ElementSplittable);
}

String ParentWindow::GetSplitterStyleText() const {
  if (m_parentFlags & ParentSplitterRaised)
    return String(u"raised");
  if (m_parentFlags & ParentSplitterFlat)
    return String(u"flat");
  return String(u"none");
}

// The six alignments exclude each other: the whole 0x3F group is cleared and at most one bit set,
// so an unknown name leaves no alignment. The cleared mask contains the bit being set, which works
// because clearing comes before setting.
void ParentWindow::ApplyChildAlign(const String& text) {
  static const struct {
    const char16_t* name;
    uint32_t bit;
  } table[] = {{u"left", 0x08}, {u"center", 0x10}, {u"right", 0x20}, {u"top", 0x01}, {u"middle", 0x02}, {u"bottom", 0x04}};
  uint32_t set = 0;
  for (const auto& row : table)
    if (text.EqualsNoCase(row.name))
      set = row.bit;
  if (m_client)
    m_client->SetElementFlags(set, 0x3F);
}

void ParentWindow::ApplyChildDirection(const String& text) {
  if (!m_client)
    return;
  // Bit 0x40 stands for forward and 0x80 for backward. Each call sets its bit on a match and
  // clears it otherwise, so the two are never left set together and an unknown name clears both.
  m_client->SetElementFlags(text.EqualsNoCase(u"forward") ? 0x40 : 0, text.EqualsNoCase(u"forward") ? 0 : 0x40);
  m_client->SetElementFlags(text.EqualsNoCase(u"backward") ? 0x80 : 0, text.EqualsNoCase(u"backward") ? 0 : 0x80);
}

void ParentWindow::SetOverflowMode(uint32_t mode) {
  m_parentFlags = (m_parentFlags & ~(7u << ParentOverflowShift)) | ((mode & 7) << ParentOverflowShift);
  // Allow mode shows no bars or buttons to scroll back with, so the content returns to its origin:
  // an offset of (0, -45) is scrolled by (0, 45). In the other modes the offset is left alone
  // here.
  if (mode == OverflowAllow && m_client) {
    const plat::Point& o = m_client->GetContentOffset();
    m_client->ScrollContentBy(-o.x, -o.y);
  }
}

// Returns true when the set of bars and buttons has changed. Inset reads those flags, so the
// layout just done used outdated insets and is no longer right.
bool ParentWindow::AfterLayout() {
  Window::AfterLayout();
  uint32_t before = m_parentFlags & 0x1FFFFFFF;
  OverflowStep();
  return (m_parentFlags & 0x1FFFFFFF) != before;
}

// Each of the two side slots holds either a scroll bar or a scroll button. A bar already there is
// reused; anything else is replaced. The slot's reference keeps the old window alive until it has
// been removed from the tree.
Scrollbar* ParentWindow::TakeScrollbar(Ref<Window>& side, bool horizontal) {
  if (side && side->IsKindOf(u"Scrollbar"))
    return static_cast<Scrollbar*>(side.Get());
  Ref<Scrollbar> bar(DT_NEW Scrollbar());
  bar->SetElementFlags(ElementOutOfLayout, 0);
  bar->SetStyle(WindowStyleFixed, 0);
  bar->Create(this, horizontal);
  // Listening to the bar is what brings its position changes to OnEvent.
  bar->AddListener(this, u"", false);
  if (side)
    ChildRemove(side.Get(), false);
  ChildInsert(bar.Get(), nullptr, false);
  side = bar;
  return bar.Get();
}

MinScrollButton* ParentWindow::GetMinScrollButton(int32_t direction) {
  // Directions are 0 up, 1 down, 2 left, 3 right. Up and left share the first slot, down and right
  // the second. That is enough because buttons are shown for one axis at a time, and an existing
  // button is simply turned.
  Ref<Window>& side = (direction == 0 || direction == 2) ? m_firstSide : m_secondSide;
  if (side && side->IsKindOf(u"MinScrollButton")) {
    static_cast<MinScrollButton*>(side.Get())->SetDirection(direction);
    return static_cast<MinScrollButton*>(side.Get());
  }
  Ref<MinScrollButton> button(DT_NEW MinScrollButton(this, direction));
  button->SetElementFlags(ElementOutOfLayout, 0);
  button->SetStyle(WindowStyleFixed, 0);
  button->SetWindowFlags(WindowFlagHoverRepaint, 0);
  button->CreateWindow(nullptr, this, 0, 0, GetHAL().Get());
  if (side)
    ChildRemove(side.Get(), false);
  ChildInsert(button.Get(), nullptr, false);
  side = button;
  return button.Get();
}

// Content offsets are zero or negative, so the step works on the distance scrolled and converts
// back. With an offset of -30, an overflow of 40 and direction 1, 30 + 15 is limited to 40, and
// the content scrolls by -40 + 30 = -10 to reach -40.
void ParentWindow::StepButton(int32_t direction) {
  if (!m_client)
    return;
  bool vertical = direction == 0 || direction == 1;
  int32_t step = (direction == 0 || direction == 2) ? -15 : 15;
  const plat::Point& o = m_client->GetContentOffset();
  int32_t offset = vertical ? o.y : o.x;
  int32_t overflow = vertical ? m_vOverflow : m_hOverflow;
  int32_t distance = std::clamp(std::abs(offset) + step, 0, std::max(overflow, 0));
  if (vertical)
    m_client->ScrollContentBy(0, -distance - offset);
  else
    m_client->ScrollContentBy(-distance - offset, 0);
}

// Measures how far the children exceed the visible area, corrects the scroll offset, then decides
// which bars and buttons show and places them. It needs the children's rectangles from the
// finished layout, so AfterLayout calls it.
void ParentWindow::OverflowStep() {
  if (!m_client)
    return;
  uint32_t mode = GetOverflowMode();
  plat::Rect client;
  GetClientRect(client);
  uint32_t shown = 0;
  // Fixed mode measures nothing and shows nothing; with no overflow recorded, the steps below only
  // hide what was visible before.
  if (mode == OverflowFixed) {
    m_vOverflow = m_hOverflow = 0;
  } else {
    plat::Rect content{};
    bool any = false;
    for (int32_t i = 0; i < m_client->GetChildCount(); ++i) {
      Element* c = m_client->GetChild(i);
      if (c->GetElementFlags() & ElementOutOfLayout)
        continue;
      plat::Rect r;
      c->GetRect(r);
      // An empty child is left out, since its position alone could stretch the union of the
      // rectangles.
      if (r.IsEmpty())
        continue;
      content = any ? plat::Rect{std::min(content.left, r.left), std::min(content.top, r.top),
                                 std::max(content.right, r.right), std::max(content.bottom, r.bottom)}
                    : r;
      any = true;
    }
    // The insets still reflect the bars and buttons of the previous pass, because m_parentFlags is
    // not updated until further down. A change there is reported by AfterLayout.
    int32_t visibleW = client.Width() - int32_t(GetInsetLeft()) - int32_t(GetInsetRight());
    int32_t visibleH = client.Height() - int32_t(GetInsetTop()) - int32_t(GetInsetBottom());
    m_vOverflow = std::max(0, content.Height() - visibleH);
    m_hOverflow = std::max(0, content.Width() - visibleW);
    // Bars and buttons are placed inside the extra insets, but margins do not move them. The
    // overflow has been computed by now, so changing the rectangle does not affect it.
    if (m_vOverflow > 0 || m_hOverflow > 0) {
      double e = 0;
      if (GetExtraLeftInset(e)) client.left += int32_t(e);
      if (GetExtraRightInset(e)) client.right -= int32_t(e);
      if (GetExtraTopInset(e)) client.top += int32_t(e);
      if (GetExtraBottomInset(e)) client.bottom -= int32_t(e);
    }
    const plat::Point o = m_client->GetContentOffset();
    // If the content has shrunk or the window has grown, the old offset may reach past the end.
    // With an offset of -80 and an overflow of only 50, the content scrolls by +30 to -50; with no
    // overflow it returns to 0.
    int32_t ny = std::max(o.y, -m_vOverflow), nx = std::max(o.x, -m_hOverflow);
    if (nx != o.x || ny != o.y)
      m_client->ScrollContentBy(nx - o.x, ny - o.y);
    const plat::Point& off = m_client->GetContentOffset();
    // Scroll mode shows a bar for each axis that overflows. ScrollMin uses bars only if both axes
    // overflow, and buttons otherwise. Allow mode matches no branch, so it records the overflow
    // but shows nothing.
    if (mode == OverflowScroll || (mode == OverflowScrollMin && m_vOverflow > 0 && m_hOverflow > 0)) {
      if (m_vOverflow > 0) shown |= ParentVScroll;
      if (m_hOverflow > 0) shown |= ParentHScroll;
    } else if (mode == OverflowScrollMin && m_vOverflow > 0) {
      // A button shows only if there is something left in its direction. With an overflow of 100,
      // offset 0 shows just the bottom button, -40 both, and -100 just the top one.
      if (off.y < 0) shown |= ParentTopButton;
      if (-off.y < m_vOverflow) shown |= ParentBottomButton;
    } else if (mode == OverflowScrollMin && m_hOverflow > 0) {
      if (off.x < 0) shown |= ParentLeftButton;
      if (-off.x < m_hOverflow) shown |= ParentRightButton;
    }
  }
  // Only the top three bits and 0xC0 survive; all others are rebuilt from this pass. A new flag
  // that must outlast a layout has to be placed among the bits kept.
  m_parentFlags = (m_parentFlags & ~(0x1FFFFFFFu & ~0xC0u)) | shown;
  const plat::Point& off = m_client->GetContentOffset();
  if (shown & ParentVScroll) {
    Scrollbar* bar = TakeScrollbar(m_firstSide, false);
    plat::Rect r{client.right - GetHScrollArrowWidth(), client.top, client.right, client.bottom};
    // When both bars show, each stops short of the other, so they do not overlap in the corner.
    if (shown & ParentHScroll)
      r.bottom -= GetVScrollArrowHeight();
    bar->SetRect(r);
    // Bars count in steps of 15 pixels, rounded up so that the end stays reachable: an overflow of
    // 100 gives (100 + 14) / 15 = 7 steps. OnEvent limits 7 * 15 = 105 back to 100.
    bar->SetRange(0, (m_vOverflow + 14) / 15);
    bar->SetPosition(-off.y / 15);
  }
  if (shown & ParentHScroll) {
    Scrollbar* bar = TakeScrollbar(m_secondSide, true);
    plat::Rect r{client.left, client.bottom - GetVScrollArrowHeight(), client.right, client.bottom};
    if (shown & ParentVScroll)
      r.right -= GetHScrollArrowWidth();
    bar->SetRect(r);
    bar->SetRange(0, (m_hOverflow + 14) / 15);
    bar->SetPosition(-off.x / 15);
  }
  if (shown & ParentLeftButton)
    GetMinScrollButton(2)->SetRect(plat::Rect{client.left, client.top, client.left + 10, client.bottom});
  if (shown & ParentTopButton)
    GetMinScrollButton(0)->SetRect(plat::Rect{client.left, client.top, client.right, client.top + 10});
  if (shown & ParentRightButton)
    GetMinScrollButton(3)->SetRect(plat::Rect{client.right - 10, client.top, client.right, client.bottom});
  if (shown & ParentBottomButton)
    GetMinScrollButton(1)->SetRect(plat::Rect{client.left, client.bottom - 10, client.right, client.bottom});
  // Bars and buttons not needed now are hidden and stay in their slots, ready for reuse by
  // TakeScrollbar or GetMinScrollButton.
  if (m_firstSide)
    m_firstSide->SetVisible((shown & (ParentVScroll | ParentLeftButton | ParentTopButton)) != 0);
  if (m_secondSide)
    m_secondSide->SetVisible((shown & (ParentHScroll | ParentRightButton | ParentBottomButton)) != 0);
}

void ParentWindow::OnEvent(EventRecord& record) {
  EventSource* src = record.GetSource();
  bool fromFirst = m_firstSide && src == static_cast<EventSource*>(m_firstSide.Get());
  bool fromSecond = m_secondSide && src == static_cast<EventSource*>(m_secondSide.Get());
  // Events from anything but the two side windows go to the base class; those of the side windows
  // end here.
  if (!fromFirst && !fromSecond) {
    Window::OnEvent(record);
    return;
  }
  Var args = record.GetArgs();
  // Only moves made by the user scroll the content. Without this test, a position set by
  // OverflowStep or ScrollIntoView could come back as a scroll request, rounded to a multiple of
  // 15.
  bool byUser = args.HasElement(u"ByUser") && args[u"ByUser"].GetBool();
  if (!byUser || !m_client)
    return;
  const plat::Point o = m_client->GetContentOffset();
  if (fromFirst && record.GetName().EqualsNoCase(u"VPositionChange") && m_firstSide->IsKindOf(u"Scrollbar")) {
    // The target is a distance, the offset its negative. With an offset of -45, position 7 and an
    // overflow of 100, the target is 100 and the content scrolls by 45 - 100 = -55, to -100.
    int32_t target = std::min(m_vOverflow, static_cast<Scrollbar*>(m_firstSide.Get())->GetPosition() * 15);
    m_client->ScrollContentBy(0, -o.y - target);
  } else if (fromSecond && record.GetName().EqualsNoCase(u"HPositionChange") && m_secondSide->IsKindOf(u"Scrollbar")) {
    int32_t target = std::min(m_hOverflow, static_cast<Scrollbar*>(m_secondSide.Get())->GetPosition() * 15);
    m_client->ScrollContentBy(-o.x - target, 0);
  }
}

// Returns false only if the element lies outside the visible area and the overflow mode is fixed,
// which forbids scrolling. A missing client or element counts as done.
bool ParentWindow::ScrollIntoView(Element* element) {
  if (!m_client || !element)
    return true;
  // A window is shown whole, with what its native control draws around it.
  plat::Rect r;
  if (element->IsWindow())
    static_cast<Window*>(element)->GetOuterRect(r);
  else
    element->GetRect(r);
  Element* wp = element->GetParent();
  // The rectangle is relative to the element's parent, so for a deeper element it must be mapped
  // to the client window before it can be compared.
  if (wp != m_client.Get())
    r = MapRectBetween(r, wp, m_client.Get());
  plat::Rect visible;
  m_client->GetClientRect(visible);
  const plat::Point o = m_client->GetContentOffset();
  // The visible area is moved into the coordinates of the unscrolled content: with an offset of
  // (0, -40), a visible range of 0 to 200 becomes 40 to 240.
  visible = visible.Offset(-o.x, -o.y);
  auto inside = [&](const plat::Rect& x) {
    return x.left >= visible.left && x.top >= visible.top && x.right <= visible.right && x.bottom <= visible.bottom;
  };
  if (inside(r))
    return true;
  if (GetOverflowMode() == OverflowFixed)
    return false;
  // An element too large to fit is narrowed to the part it names as its scroll target. That
  // rectangle is relative to the element, so it is shifted by the element's position before being
  // mapped like the first one.
  if (r.Width() > visible.Width() || r.Height() > visible.Height()) {
    if (element->IsWindow()) {
      plat::Rect t;
      static_cast<Window*>(element)->GetScrollTargetRect(t);
      plat::Rect er;
      element->GetRect(er);
      t = t.Offset(er.left, er.top);
      if (wp != m_client.Get())
        t = MapRectBetween(t, wp, m_client.Get());
      if (inside(t))
        return true;
      r = t;
    }
  }
  int32_t dx = 0, dy = 0;
  // The content moves just far enough. An element that starts too early or is too large is aligned
  // at its left or top edge, so its beginning shows; one that ends too late is aligned at the far
  // edge. With 40 to 240 visible, an element from 260 to 290 gives dy = 240 - 290 = -50.
  if (r.left < visible.left || r.Width() > visible.Width())
    dx = visible.left - r.left;
  else if (r.right > visible.right)
    dx = visible.right - r.right;
  if (r.top < visible.top || r.Height() > visible.Height())
    dy = visible.top - r.top;
  else if (r.bottom > visible.bottom)
    dy = visible.bottom - r.bottom;
  String line;
  line.Format(u"Scrolling %s by %d, %d", GetName().GetWChars(), dx, dy);
  DebugStream().PrintLine(line.GetWChars());
  m_client->ScrollContentBy(dx, dy);
  const plat::Point& n = m_client->GetContentOffset();
  // No layout pass runs here, so the bars are moved to the new offset by hand. The class is
  // checked because the same slot may hold a scroll button.
  if ((m_parentFlags & ParentHScroll) && m_secondSide && m_secondSide->IsKindOf(u"Scrollbar"))
    static_cast<Scrollbar*>(m_secondSide.Get())->SetPosition(n.x / -15);
  if ((m_parentFlags & ParentVScroll) && m_firstSide && m_firstSide->IsKindOf(u"Scrollbar"))
    static_cast<Scrollbar*>(m_firstSide.Get())->SetPosition(n.y / -15);
  return true;
}

// --- ui-ParentWindow ------------------------------------------------------------------------

namespace {

// The pointer handed to native members is that of the Object base, so it must be cast back to
// Object first; a direct cast to ParentWindow could give a wrong address.
ParentWindow* PW(void* self) { return static_cast<ParentWindow*>(static_cast<Object*>(self)); }

bool PWInit(void* self, AttributeSet* a, NodeId* node) { return PW(self)->InitFromAttributes(a, node); }
bool PWPInit(void* self) { return PW(self)->PostInit(); }
bool PWValidate(NodeId* node, int32_t fix, OutputStream* out) { return ParentWindow::ValidateNode(node, fix != 0, out); }

// Documents nest plain parent windows as containers of their own.
Object* ParentCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ParentWindow(); }
// InitFromAttributes reaches this constructor when it asks for an instance of ui-ClientWindow.
Object* ClientCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ClientWindow(); }

void GetChildDirection(void* self, Var& out) {
  ClientWindow* c = PW(self)->GetClient();
  out.SetInt32(c ? int32_t(c->GetElementFlags() & 0xC0) : 0);
}
void PutChildDirection(void* self, const Var& in) {
  ClientWindow* c = PW(self)->GetClient();
  if (!c)
    return;
  // A number is taken as the raw flag bits, 0x40 forward or 0x80 backward, in the form the getter
  // returns; anything else is read as a name.
  if (VarIsNumber(in))
    c->SetElementFlags(uint32_t(in.GetInt32()) & 0xC0, 0xC0);
  else
    PW(self)->ApplyChildDirection(in.GetStringW());
  PW(self)->RequestLayout();
}
void GetWrap(void* self, Var& out) {
  ClientWindow* c = PW(self)->GetClient();
  out.SetBool(c && (c->GetElementFlags() & ElementWrap));
}
void PutWrap(void* self, const Var& in) {
  // Only the flag changes here. The wrap attribute also gives an unset width or height a value of
  // 100%, which this setter does not do.
  if (ClientWindow* c = PW(self)->GetClient())
    c->SetElementFlags(in.GetBool() ? ElementWrap : 0, in.GetBool() ? 0 : ElementWrap);
  PW(self)->RequestLayout();
}

// The index is a template argument, so each margin property gets a plain function of its own for
// the table at the end.
template <int Index>
void GetMargin(void* self, Var& out) {
  Unit& u = PW(self)->MarginUnit(Index);
  // A percentage is returned as its bare number, not as pixels; every other kind is converted with
  // the window's font.
  if (u.GetKind() == UnitPercent) {
    out.SetDouble(u.GetNumber());
    return;
  }
  Ref<Font> f = PW(self)->GetFont();
  out.SetDouble(u.GetPixels(true, f.Get()));
}
template <int Index>
void PutMargin(void* self, const Var& in) {
  Unit& u = PW(self)->MarginUnit(Index);
  if (VarIsNumber(in))
    u = Unit::FromValue(in.GetDouble());
  else
    u.Parse(in.GetStringW());
  PW(self)->RequestLayout();
}

void GetCanSplit(void* self, Var& out) {
  ClientWindow* c = PW(self)->GetClient();
  out.SetBool(c && (c->GetElementFlags() & ElementSplittable));
}
void PutCanSplit(void* self, const Var& in) {
  ClientWindow* c = PW(self)->GetClient();
  // Putting the value already in force returns early and so costs no layout pass.
  if (!c || in.GetBool() == ((c->GetElementFlags() & ElementSplittable) != 0))
    return;
  c->SetElementFlags(in.GetBool() ? ElementSplittable : 0, in.GetBool() ? 0 : ElementSplittable);
  PW(self)->RequestLayout();
}
void GetChildAlign(void* self, Var& out) {
  ClientWindow* c = PW(self)->GetClient();
  // The low eight bits hold the direction as well as the alignment: top with forward reads as 0x01
  // + 0x40 = 0x41. A number put back replaces all eight, whereas a name changes only the six
  // alignment bits.
  out.SetInt32(c ? int32_t(c->GetElementFlags() & 0xFF) : 0);
}
void PutChildAlign(void* self, const Var& in) {
  ClientWindow* c = PW(self)->GetClient();
  if (!c)
    return;
  if (VarIsNumber(in))
    c->SetElementFlags(uint32_t(in.GetInt32()) & 0xFF, 0xFF);
  else
    PW(self)->ApplyChildAlign(in.GetStringW());
  PW(self)->RequestLayout();
}
void PutWidth(void* self, const Var& in) {
  ParentWindow* p = PW(self);
  p->Width().Parse(in.GetStringW());
  if (ClientWindow* c = p->GetClient()) {
    // The client follows the parent: 100% while a width is set, unset again when the text leaves
    // the parent without one.
    if (p->Width().IsSet())
      c->Width().Parse(String(u"100%"));
    else
      c->Width().Clear();
  }
  p->RequestLayout();
}
void PutHeight(void* self, const Var& in) {
  ParentWindow* p = PW(self);
  p->Height().Parse(in.GetStringW());
  if (ClientWindow* c = p->GetClient()) {
    if (p->Height().IsSet())
      c->Height().Parse(String(u"100%"));
    else
      c->Height().Clear();
  }
  p->RequestLayout();
}
void GetOverflow(void* self, Var& out) {
  static const char16_t* names[4] = {u"allow", u"scroll", u"scrollmin", u"fixed"};
  // The table is indexed by the overflow mode, so its order must match the mode constants; the
  // mask keeps the three-bit field within the four names.
  out.SetStringW(String(names[PW(self)->GetOverflowMode() & 3]));
}
void PutOverflow(void* self, const Var& in) {
  String t = in.GetStringW();
  // An unknown name selects allow, which also scrolls the content back to its origin.
  PW(self)->SetOverflowMode(t.EqualsNoCase(u"scroll") ? OverflowScroll : t.EqualsNoCase(u"scrollmin") ? OverflowScrollMin
                            : t.EqualsNoCase(u"fixed") ? OverflowFixed : OverflowAllow);
  PW(self)->RequestLayout();
}
void GetSplitterStyle(void* self, Var& out) { out.SetStringW(PW(self)->GetSplitterStyleText()); }
void PutSplitterStyle(void* self, const Var& in) {
  PW(self)->ApplySplitterStyle(in.GetStringW());
  PW(self)->RequestLayout();
}

// An element still in a tree is taken out of it first: inserting it
// elsewhere while it has a parent would break the tree.
void AddElementM(void* self, Var& named, Var&, Var&) {
  Ref<Object> obj = named.HasElement(u"element") ? named[u"element"].GetObject() : Ref<Object>();
  Ref<Object> before = named.HasElement(u"insertBefore") ? named[u"insertBefore"].GetObject() : Ref<Object>();
  if (!obj || !obj->IsKindOf(u"Element")) {
    Status::SetError(u"DT_ERR_INVALID_ARG", FormatErrorMessage(u"DT_ERR_INVALID_ARG"), 1);
    return;
  }
  // This reference keeps the element alive between its removal from the old parent and its
  // insertion here, when no tree may be holding it.
  Ref<Element> e(static_cast<Element*>(obj.Get()));
  if (e.Get() == PW(self)) {
    Status::SetError(u"DT_ERR_INVALID_ARG", FormatErrorMessage(u"DT_ERR_INVALID_ARG"), 1);
    return;
  }
  if (Element* parent = e->GetParent())
    parent->ChildRemove(e.Get(), false);
  // An insertBefore value that is missing or not an element is passed on as null and raises no
  // error.
  Element* b = before && before->IsKindOf(u"Element") ? static_cast<Element*>(before.Get()) : nullptr;
  PW(self)->ChildInsert(e.Get(), b, true);
  // If this window has already been created, the new child must be created at once; otherwise that
  // waits until the window itself is created.
  if (PW(self)->GetElementFlags() & ElementCreated)
    e->EnsureCreated();
  PW(self)->RequestLayout();
}
void RemoveAllElementsM(void* self, Var&, Var&, Var&) {
  PW(self)->RemoveAllChildren(true);
  PW(self)->RequestLayout();
}

}  // namespace

DT_NATIVE_BEGIN(UiParentWindow)
  DT_NATIVE(u"ui-ParentWindow", u"~ctor", ParentCtor);
  DT_NATIVE(u"ui-ParentWindow", u"~init", PWInit);
  DT_NATIVE(u"ui-ParentWindow", u"~pinit", PWPInit);
  DT_NATIVE(u"ui-ParentWindow", u"~val", PWValidate);
  // Properties are registered in pairs, the name followed by -~get or -~put. Width and height have
  // only a put entry here, because only setting them needs the extra step for the client window.
  DT_NATIVE(u"ui-ParentWindow", u"childDirection-~get", GetChildDirection);
  DT_NATIVE(u"ui-ParentWindow", u"childDirection-~put", PutChildDirection);
  DT_NATIVE(u"ui-ParentWindow", u"wrap-~get", GetWrap);
  DT_NATIVE(u"ui-ParentWindow", u"wrap-~put", PutWrap);
  DT_NATIVE(u"ui-ParentWindow", u"childMargin-~get", GetMargin<ParentWindow::MarginAll>);
  DT_NATIVE(u"ui-ParentWindow", u"childMargin-~put", PutMargin<ParentWindow::MarginAll>);
  DT_NATIVE(u"ui-ParentWindow", u"childTopMargin-~get", GetMargin<ParentWindow::MarginTop>);
  DT_NATIVE(u"ui-ParentWindow", u"childTopMargin-~put", PutMargin<ParentWindow::MarginTop>);
  DT_NATIVE(u"ui-ParentWindow", u"childLeftMargin-~get", GetMargin<ParentWindow::MarginLeft>);
  DT_NATIVE(u"ui-ParentWindow", u"childLeftMargin-~put", PutMargin<ParentWindow::MarginLeft>);
  DT_NATIVE(u"ui-ParentWindow", u"childRightMargin-~get", GetMargin<ParentWindow::MarginRight>);
  DT_NATIVE(u"ui-ParentWindow", u"childRightMargin-~put", PutMargin<ParentWindow::MarginRight>);
  DT_NATIVE(u"ui-ParentWindow", u"childBottomMargin-~get", GetMargin<ParentWindow::MarginBottom>);
  DT_NATIVE(u"ui-ParentWindow", u"childBottomMargin-~put", PutMargin<ParentWindow::MarginBottom>);
  DT_NATIVE(u"ui-ParentWindow", u"childPadding-~get", GetMargin<ParentWindow::Padding>);
  DT_NATIVE(u"ui-ParentWindow", u"childPadding-~put", PutMargin<ParentWindow::Padding>);
  DT_NATIVE(u"ui-ParentWindow", u"canSplit-~get", GetCanSplit);
  DT_NATIVE(u"ui-ParentWindow", u"canSplit-~put", PutCanSplit);
  DT_NATIVE(u"ui-ParentWindow", u"childAlign-~get", GetChildAlign);
  DT_NATIVE(u"ui-ParentWindow", u"childAlign-~put", PutChildAlign);
  DT_NATIVE(u"ui-ParentWindow", u"width-~put", PutWidth);
  DT_NATIVE(u"ui-ParentWindow", u"height-~put", PutHeight);
  DT_NATIVE(u"ui-ParentWindow", u"overflow-~get", GetOverflow);
  DT_NATIVE(u"ui-ParentWindow", u"overflow-~put", PutOverflow);
  DT_NATIVE(u"ui-ParentWindow", u"splitterStyle-~get", GetSplitterStyle);
  DT_NATIVE(u"ui-ParentWindow", u"splitterStyle-~put", PutSplitterStyle);
  DT_NATIVE(u"ui-ParentWindow", u"addElement", AddElementM);
  DT_NATIVE(u"ui-ParentWindow", u"removeAllElements", RemoveAllElementsM);
  DT_NATIVE(u"ui-ClientWindow", u"~ctor", ClientCtor);
DT_NATIVE_END(UiParentWindow)
