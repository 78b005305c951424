// The group's model: edge types and sides, the insets and natural height it
// gives the layout, the collapse toggle, the close button and plain presses,
// the accordion of radio groups, the persisted size and collapsed state, and
// the flash.
#include "widgets/DT_UI_Group_Win32.h"

#include <algorithm>

#include "core/DT_KeepAlive.h"
#include "core/DT_OptionWords.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_Widget.h"

#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace {

// Keeps a group box's edge style, option bits and stored state, and answers the layout and the
// mouse from them. Sides, collapse, close button and radio membership share one word, m_options. A
// toggle press, a loaded setting or an accordion change alters the collapsed bit first and then
// calls ApplyCollapsed, which shows or hides the child windows and requests a layout. That layout
// reads the bit back through GetNaturalHeight, and takes edge type, caption and font height from
// the inset methods. Presses and the flash dispatch events while they wait, so both hold a
// KeepAlive on the group.
struct EdgeName {
  int32_t type;
  const char16_t* name;
};
// GroupEdgeNone has no row. EdgeTypeFromName reaches it by falling through the loop, and
// EdgeTypeName gives an empty string for it, so an empty name and type none convert into each
// other.
constexpr EdgeName kEdgeNames[] = {
    {GroupEdgeEtched, u"etched"},       {GroupEdgeRaised, u"raised"},
    {GroupEdgeSunken, u"sunken"},       {GroupEdgeRounded, u"rounded"},
    {GroupEdgeRoundedSmall, u"roundedsmall"}, {GroupEdgeShaded, u"shaded"},
    {GroupEdgeShadeBox, u"shadebox"},   {GroupEdgeRoundedSmallShaded, u"roundedsmallshaded"},
    {GroupEdgeSolid, u"solid"},
};

// "all" stands for the four sides.
constexpr OptionWord kSideWords[] = {
    {u"all", GroupSides},           {u"top", GroupTop},             {u"left", GroupLeft},
    {u"right", GroupRight},         {u"bottom", GroupBottom},       {u"collapsable", GroupCollapsable},
    {u"collapsed", GroupCollapsed}, {u"closeButton", GroupCloseButton},
};

// Points on all four borders count as inside. A rectangle whose right is less than its left
// contains no point.
bool Inside(const plat::Rect& r, plat::Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

}  // namespace

int32_t EdgeTypeFromName(const String& name) {
  for (const EdgeName& e : kEdgeNames)
    if (name.EqualsNoCase(e.name))
      return e.type;
  return GroupEdgeNone;
}

String EdgeTypeName(int32_t type) {
  for (const EdgeName& e : kEdgeNames)
    if (e.type == type)
      return String(e.name);
  return String();
}

// Empty text means a plain frame on four sides, 0xF, and not "no sides". "top|collapsed" gives 0x2
// + 0x20 = 0x22.
uint32_t ParseEdgeSides(const String& text) {
  if (text.IsEmpty())
    return GroupSides;
  return OptionWordTable(kSideWords).Bits(text);
}

Group::~Group() = default;

void Group::Create() {
  // The flags are set before the base class creates the window. GroupAllowFocus is read just here,
  // so it has to be in the options before Create runs for the group to become a tab stop.
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagSizeFromCaption | WindowFlagLayoutOnFont | WindowFlagNoBackground |
                     ((m_options & GroupAllowFocus) ? WindowFlagTabStop : 0),
                 0);
  ParentWindow::Create();
}

void Group::SetEdgeType(int32_t type) {
  m_edgeType = type;
  const uint32_t mode = GetBkColorMode();
  // A colour or gradient background chosen for the group survives a change of edge type. Any other
  // mode is reset to suit the new edge: the two shade box types get the default background, the
  // rest get none.
  if (mode != BkModeColor && mode != BkModeGradient)
    SetBkColorMode((type == GroupEdgeShadeBox || type == GroupEdgeRoundedSmallShaded) ? BkModeDefault : BkModeNone);
  Invalidate();
  RequestLayout();
}

// 0x3F covers the four sides, collapsable and collapsed. With options 0x4F and bits 0x12 the
// result is 0x40 | 0x12 = 0x52. Only the bits change here: child visibility follows once
// ApplyCollapsed is called.
void Group::SetSides(uint32_t bits) { m_options = (m_options & ~0x3Fu) | bits; }

void Group::SetRadioGroup(const String& group) {
  m_radioGroup = group;
  // The bit follows the name, so the code that tests GroupInRadioGroup never meets a member with
  // an empty group name.
  m_options = group.IsEmpty() ? (m_options & ~GroupInRadioGroup) : (m_options | GroupInRadioGroup);
}

bool Group::FindImage(const String& name, Ref<Image>& out) {
  Ref<NodeId> node = GetNode();
  Ref<NodeId> root = node ? node->FindRoot(String(u"app-Application")) : nullptr;
  if (!root)
    return false;
  // The return value tells whether the application root was found, not whether the image was. The
  // error state is cleared after the lookup, so a failed one leaves no error behind for the
  // caller.
  out = CreateImageFromResource(root.Get(), name, Unit(), Unit());
  Status::ClearError();
  return true;
}

int32_t Group::FontHeight() {
  Ref<Font> font = GetFont();
  return font ? font->GetTextMetrics().height : 0;
}

// The toggle is sized by the font: height 13 gives 2,1 to 13,12, moved down to start at 3 for a
// shade box. Without a font the height is 0 and the right side falls left of the left side, so no
// press can hit it.
plat::Rect Group::GetToggleRect() {
  const int32_t h = FontHeight();
  return plat::Rect{2, m_edgeType == GroupEdgeShadeBox ? 3 : 1, h, h - 1};
}

plat::Rect Group::GetCloseButtonRect() {
  plat::Rect c;
  GetClientRect(c);
  // The side is odd and the result is a square at the top right. With side 15 and a client area
  // 200 wide starting at 0,0, the rectangle runs from 183,2 to 196,15.
  const int32_t s = RoundDownToOdd(FontHeight());
  return plat::Rect{c.right - s - 2, c.top + 2, c.right - 4, c.top + s};
}

ColorRef Group::GetDefaultBkColor() {
  return SchemeColorNamed(this, (m_edgeType == GroupEdgeShadeBox || m_edgeType == GroupEdgeRoundedSmallShaded)
                                    ? u"GroupShadeBoxBackground"
                                    : u"GroupBackground");
}

ColorRef Group::GetCaptionColor() {
  Ref<Font> font = GetFont();
  const ColorRef text = SchemeColorNamed(this, u"GroupText");
  return font ? font->GetColor(text) : text;
}

// --- what the layout asks ------------------------------------------------------------------

bool Group::GetExtraLeftInset(double& out) {
  switch (m_edgeType) {
  case GroupEdgeNone: return false;
  case GroupEdgeShaded: out = 0; return true;
  default: out = 1; return true;
  }
}

bool Group::GetExtraRightInset(double& out) {
  switch (m_edgeType) {
  case GroupEdgeNone: return false;
  case GroupEdgeShaded: out = 0; return true;
  case GroupEdgeShadeBox:
  // GetExtraBottomInset passes this method's answer on, so a changed number here moves the bottom
  // inset too.
  case GroupEdgeRoundedSmallShaded: out = 3; return true;
  default: out = 1; return true;
  }
}

// The caption line sits inside this inset. With font height 13, a captioned group of type none
// asks for 14, a shade box for 15 with or without a caption, and an etched group without a caption
// for 1.
bool Group::GetExtraTopInset(double& out) {
  const int32_t h = FontHeight();
  switch (m_edgeType) {
  case GroupEdgeNone:
    if (!HasCaption())
      return false;
    out = h + 1;
    return true;
  case GroupEdgeShaded:
  case GroupEdgeShadeBox: out = h + 2; return true;
  default: out = HasCaption() ? h + 1 : 1; return true;
  }
}

// The bottom inset is the right one for every edge type.
bool Group::GetExtraBottomInset(double& out) { return GetExtraRightInset(out); }

// Collapsed, the group is its caption line. A collapsed group of edge type
// none is its caption's height when it has one, else nothing.
bool Group::GetNaturalHeight(double& out, double) {
  // False leaves out untouched, as an expanded group has no height of its own to report here.
  if (!IsCollapsed())
    return false;
  const int32_t h = FontHeight();
  if (m_edgeType == GroupEdgeNone)
    out = HasCaption() ? h : 0;
  else
    out = m_edgeType == GroupEdgeShadeBox ? h + 4 : h;
  return true;
}

// Works from the collapsed bit, so callers set the bit first. Only direct children that are
// windows are switched; GroupTab children are not windows and are passed over.
void Group::ApplyCollapsed() {
  const bool show = !IsCollapsed();
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* c = GetChild(i);
    if (c->IsKindOf(u"Window"))
      static_cast<Window*>(c)->SetVisible(show);
  }
  RequestLayout();
}

// --- tabs as children ------------------------------------------------------------------------

void Group::ChildInserted(Element* child, Element* before) {
  ParentWindow::ChildInserted(child, before);
  if (child->IsKindOf(u"GroupTab")) {
    LayoutTabs();
    Invalidate();
  }
}

void Group::ChildRemoved(Element* child) {
  ParentWindow::ChildRemoved(child);
  if (!child->IsKindOf(u"GroupTab"))
    return;
  // The current tab is dropped before LayoutTabs runs, so the layout does not start from a tab
  // that has left the group.
  if (child == m_currentTab.Get())
    m_currentTab = nullptr;
  LayoutTabs();
  Invalidate();
}

void Group::OnAddedToForm() {
  if (!m_currentTab)
    return;
  Ref<Element> form = GetForm(false);
  // The empty second filter says there is no previous tab whose page would have to give way.
  if (form && form->IsKindOf(u"Form"))
    static_cast<Form*>(form.Get())->SwapPage(m_currentTab->GetPageFilter(), String());
}

void Group::OnFontChanged() {
  // The tab font is let go before the tabs are laid out again, so the old one is not held past the
  // change.
  m_tabFont = nullptr;
  // A group has a current tab as long as it has tabs.
  if (m_currentTab)
    LayoutTabs();
}

void Group::RefreshTabs() {
  if (m_edgeType != GroupEdgeShadeBox)
    return;
  LayoutTabs();
  Invalidate();
}

// --- the mouse -------------------------------------------------------------------------------

void Group::UpdateHotState(plat::Point p) {
  const bool visible = IsVisible(false);
  if (m_options & GroupCloseButton) {
    const plat::Rect close = GetCloseButtonRect();
    const bool inside = visible && Inside(close, p);
    // Acts only when the pointer crosses the button's border. The XOR then flips the bit to the
    // new state, and the button is not repainted on every mouse move.
    if (inside != ((m_options & GroupCloseHot) != 0)) {
      m_options ^= GroupCloseHot;
      InvalidateRect(close);
    }
    // Returns early because the toggle test below would otherwise set the cursor back to the
    // arrow.
    if (inside) {
      SetCursorKind(plat::CursorHand, true);
      return;
    }
  }
  const bool over = (m_options & GroupCollapsable) && visible && Inside(GetToggleRect(), p);
  SetCursorKind(over ? plat::CursorHand : plat::CursorArrow, true);
}

bool Group::MouseMove(const MouseInput& mouse) {
  UpdateHotState(plat::Point{mouse.x, mouse.y});
  if (m_currentTab)
    HitTestTabs();
  return false;
}

void Group::MouseLeave(const MouseInput& mouse) {
  if (m_currentTab)
    HitTestTabs();
  UpdateHotState(plat::Point{mouse.x, mouse.y});
}

int Group::TrackPress() {
  PressTracker press(this, WaitLButtonUp);
  int code;
  do
    code = press.Step();
  while (!press.Ends(code));
  return code;
}

// Tries the targets in a fixed order: toggle, close button, tab strip, split drag, and last a
// plain press that fires "Clicked". The first one hit ends the method.
bool Group::LButtonDown(const MouseInput& mouse) {
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<Group> keep(this);
  const plat::Point p{mouse.x, mouse.y};
  if ((m_options & GroupCollapsable) && Inside(GetToggleRect(), p)) {
    TrackPress();
    // A group outside an accordion flips its own bit. In an accordion only a collapsed group
    // reacts, so pressing the expanded one leaves it open and a press never closes the whole set.
    if (!(m_options & GroupInRadioGroup)) {
      m_options ^= GroupCollapsed;
      SaveStateTree(true);
      Invalidate();
      ApplyCollapsed();
    } else if (IsCollapsed()) {
      Ref<Element> form = GetForm(false);
      if (form && form->IsWindow())
        ExpandInRadioGroup(form.Get(), m_radioGroup, this);
    }
    return true;
  }
  if ((m_options & GroupCloseButton) && Inside(GetCloseButtonRect(), p)) {
    const plat::Rect close = GetCloseButtonRect();
    // The pressed bit is set just for the length of the wait, with a repaint on either side.
    // CloseClicked fires only if the pointer is still over the button after the release, so
    // dragging off cancels it.
    m_options |= GroupClosePressed;
    InvalidateRect(close);
    TrackPress();
    m_options &= ~GroupClosePressed;
    InvalidateRect(close);
    if (Inside(close, GetMousePosition(true)))
      FireEvent(String(u"CloseClicked"), Var(), false, false);
    return false;
  }
  if (m_currentTab && Inside(m_tabStrip, p)) {
    GroupTab* hit = HitTestTabs();
    if (!hit)
      return false;
    // The reference keeps the old tab alive after m_currentTab is overwritten, because TabClicked
    // still needs it.
    Ref<GroupTab> previous = m_currentTab;
    m_currentTab = hit;
    LayoutTabs();
    InvalidateRect(m_tabStrip);
    hit->TabClicked(previous.Get(), true);
    return true;
  }
  plat::Rect client;
  GetClientRect(client);
  if (SplitDrag(p, client))
    return true;
  // Ctrl counts as it was when the button went down, so it is read before the wait.
  const bool ctrl = (mouse.keys & plat::MK_CONTROL) != 0;
  TrackPress();
  if (InsideInclusive(this, GetMousePosition(true))) {
    Var args;
    args[u"ctrl"].SetBool(ctrl);
    FireEvent(String(u"Clicked"), args, false, false);
  }
  return false;
}

void ExpandInRadioGroup(Element* element, const String& name, Group* target) {
  if (element->IsKindOf(u"Group")) {
    Group* g = static_cast<Group*>(element);
    if ((g->GetOptions() & GroupInRadioGroup) && g->GetRadioGroup().EqualsNoCase(name)) {
      // SetOptions clears before it sets. The target therefore ends with the bit off and the
      // others with it on, whatever they had before. A null target collapses every matching group
      // found.
      g->SetOptions(g == target ? 0 : GroupCollapsed, GroupCollapsed);
      g->SaveStateTree(true);
      g->Invalidate();
      g->ApplyCollapsed();
      return;
    }
  }
  // A window may keep its children in a separate container window, so the walk continues from
  // there. Groups of another name are searched like any other window.
  Element* container = element;
  if (element->IsWindow())
    container = static_cast<Window*>(element)->GetChildContainerWindow();
  for (int32_t i = 0; i < container->GetChildCount(); ++i) {
    Element* c = container->GetChild(i);
    if (c->IsKindOf(u"Window"))
      ExpandInRadioGroup(c, name, target);
  }
}

// --- persisted state --------------------------------------------------------------------------

void Group::SaveState() {
  Ref<NodeId> node = GetNode();
  Var w, h;
  w.SetStringW(Width().Format(true));
  h.SetStringW(Height().Format(true));
  Settings::Save(node.Get(), String(u"_w"), w);
  Settings::Save(node.Get(), String(u"_h"), h);
  if (m_options & GroupCollapsable) {
    Var c;
    c.SetStringW(String(IsCollapsed() ? u"1" : u"0"));
    Settings::Save(node.Get(), String(u"_collapsed"), c);
  }
}

void Group::LoadState() {
  Ref<NodeId> node = GetNode();
  Var w, h;
  w.SetStringW(Width().Format(true));
  h.SetStringW(Height().Format(true));
  Width().Parse(Settings::Load(node.Get(), String(u"_w"), w).GetStringW());
  Height().Parse(Settings::Load(node.Get(), String(u"_h"), h).GetStringW());
  if (!(m_options & GroupCollapsable))
    return;
  Var current;
  current.SetBool(IsCollapsed());
  const bool v = Settings::Load(node.Get(), String(u"_collapsed"), current).GetBool();
  // Stops when the stored state is already in force. This also makes the XOR below right, since it
  // is reached only when the two differ.
  if (v == IsCollapsed())
    return;
  m_options ^= GroupCollapsed;
  Invalidate();
  ApplyCollapsed();
}

// --- the flash --------------------------------------------------------------------------------

// A shadebox group's caption bar fades from white back to its colour in 50
// steps 15 ms apart on the host's timers; a quit ends it.
void Group::Flash() {
  if (m_edgeType != GroupEdgeShadeBox)
    return;
  // The flash's animation dispatches events; their handlers may remove the group.
  KeepAlive<Group> keep(this);
  m_flashLevel = 100;
  PushCapture(false, true, false);
  RunAnimation(15, 0, -1);
  m_flashLevel = 0;
  // Handlers that ran during the animation may already have ended the capture, so it is popped
  // only if the group still has it. The level is put back to 0 first, because the animation can
  // end early.
  if (GetState() & WindowStateCaptured)
    PopCapture();
  Invalidate();
}

bool Group::AnimationStep(intptr_t) {
  plat::Rect bar;
  GetClientRect(bar);
  bar.bottom = bar.top + FontHeight() + 2;
  // Goes 100, 98, 96 and so on; the fiftieth step reaches 0 and returns false, which ends the
  // animation. Only the caption bar, font height plus 2, is repainted.
  m_flashLevel = std::max(0, m_flashLevel - 2);
  InvalidateRect(bar);
  return m_flashLevel > 0;
}
