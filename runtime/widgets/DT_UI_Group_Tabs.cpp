// A group's tabs: GroupTab elements in the caption bar, right of the
// caption. Exactly one is current; making another current swaps its page
// for the previous one's in the form's active pages (Form::SwapPage) and
// fires "TabClicked" on the group. The tab font is the group's, one point
// smaller. Only the shadebox painter draws the tabs; in other groups they
// still take clicks.
#include "widgets/DT_UI_Group_Win32.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DT_KeepAlive.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_Widget.h"

#include "platform/gfx/DC.h"

// --- GroupTab --------------------------------------------------------------------------------

GroupTab::GroupTab() { SetElementFlags(ElementOutOfLayout, 0); }

// Null for a tab without a parent or inside some other kind of element, so callers must test the
// result.
Group* GroupTab::GetGroup() const {
  Element* p = GetParent();
  return p && p->IsKindOf(u"Group") ? static_cast<Group*>(p) : nullptr;
}

// A caption's width moves every tab to its right, so the whole strip is laid out again. The text
// is stored first because LayoutTabs measures it.
void GroupTab::SetCaption(const String& caption) {
  m_caption = caption;
  if (Group* g = GetGroup()) {
    g->LayoutTabs();
    g->Invalidate();
  }
}

void GroupTab::SetPageFilter(const String& filter) {
  m_pageFilter = filter;
  // Only the current tab's page is active in the form. Any other tab just keeps the filter until
  // it becomes current.
  if (!current)
    return;
  Ref<Element> form = GetForm(false);
  if (form && form->IsKindOf(u"Form"))
    static_cast<Form*>(form.Get())->SwapPage(filter, String());
}

// The page is swapped first, then the flags change, and the event comes last, so its handlers see
// the new tab as current. Handlers run by the swap still see the old flags. The caller must keep
// previous alive throughout.
void GroupTab::TabClicked(GroupTab* previous, bool byUser) {
  // Swapping the page and the tab's events run handlers that may remove the tab.
  KeepAlive<GroupTab> keep(this);
  Ref<Element> form = GetForm(false);
  if (form && form->IsKindOf(u"Form"))
    static_cast<Form*>(form.Get())->SwapPage(m_pageFilter, previous ? previous->GetPageFilter() : String());
  // Cleared before this tab's flag is set, so a tab that is its own predecessor still ends up
  // current.
  if (previous)
    previous->current = false;
  current = true;
  if (Group* g = GetGroup()) {
    Var args;
    args[u"ByUser"].SetBool(byUser);
    g->FireEvent(String(u"TabClicked"), args, false, false);
  }
}

// Fills the fields directly, with no layout or page swap.
bool GroupTab::InitGroupTab(AttributeSet* a) {
  if (!a)
    return true;
  m_caption = a->GetString(String(u"caption"), String());
  m_pageFilter = a->GetString(String(u"pageFilter"), String());
  return true;
}

// --- the group's side ------------------------------------------------------------------------

Font* Group::GetTabFont() {
  // Built once and then reused until m_tabFont is cleared.
  if (m_tabFont)
    return m_tabFont.Get();
  FontValue value;
  const double points = FontValueInPoints(GetFont().Get(), value);
  char text[32];
  // Taking off half a point and cutting the fraction gives the next smaller whole size: 9 becomes
  // 8, and 9.75 becomes 9.
  snprintf(text, sizeof text, ";%dpt", int(points - 0.5));
  m_tabFont = Font::FromSpec(value.face + String(text));
  return m_tabFont.Get();
}

void Group::LayoutTabs() {
  plat::Rect c;
  GetClientRect(c);
  const int32_t h = FontHeight();
  Font* tabFont = GetTabFont();
  const int32_t tabH = tabFont ? tabFont->GetTextMetrics().height : 0;
  const int32_t half = tabH / 2;
  // W adds up what stands left of the tabs: a margin, the caption, the toggle and the corner
  // image. It must follow what PaintShadeBox draws there, or tabs and caption would overlap.
  int32_t W = MulDiv(h, 30, 100);
  const String& caption = GetCaptionText();
  if (!caption.IsEmpty()) {
    const plat::Rect m = MeasureText(&caption, nullptr, -1, false, false);
    W += m.right - m.left;
  }
  if (m_options & GroupCollapsable) {
    const plat::Rect t = GetToggleRect();
    W += t.right - t.left;
  }
  if (m_cornerImage)
    W += int32_t(std::lround(m_cornerImage->GetWidth().GetNumber()));
  const int32_t stripTop = c.top + h - tabH;
  m_tabStrip = plat::Rect{c.left + h + W, stripTop, c.right - 1, c.top + h + 2};
  int32_t x = m_tabStrip.left;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* e = GetChild(i);
    if (!e->IsKindOf(u"GroupTab"))
      continue;
    GroupTab* tab = static_cast<GroupTab*>(e);
    const bool isCurrent = tab == m_currentTab.Get();
    // With no current tab, the first one found is adopted, so a layout can swap pages and fire an
    // event. m_currentTab is set before TabClicked so that a layout started by a handler does not
    // adopt again.
    if (!m_currentTab) {
      m_currentTab = tab;
      tab->TabClicked(nullptr, false);
    }
    const String& text = tab->GetCaption();
    const plat::Rect m = MeasureText(&text, tabFont, -1, false, false);
    // The current tab stands one pixel higher. With x = 100, text width 40 and tabH = 12, rect
    // spans 100..146 and the slant ends at 159. The next tab starts at 153, half a text height
    // under that slant.
    tab->rect = plat::Rect{x, stripTop + (isCurrent ? 0 : 1), x + (m.right - m.left) + half, c.top + h};
    const int32_t slantEnd = tab->rect.right + tabH + 1;
    m_tabStrip.right = slantEnd;
    x = slantEnd - half;
  }
}

// Refreshes the hot flag of each tab and returns the tab under the mouse, or null if that is the
// current one, so it is not chosen again. The slanted part lies outside rect and does not count.
GroupTab* Group::HitTestTabs() {
  const plat::Point p = GetMousePosition(true);
  GroupTab* result = nullptr;
  bool changed = false;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* e = GetChild(i);
    if (!e->IsKindOf(u"GroupTab"))
      continue;
    GroupTab* tab = static_cast<GroupTab*>(e);
    const plat::Rect& r = tab->rect;
    const bool inside = p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
    if (tab->hot != inside) {
      tab->hot = inside;
      changed = true;
    }
    if (inside && tab != m_currentTab.Get())
      result = tab;
  }
  // One repaint of the strip covers both the tab left and the tab entered.
  if (changed)
    InvalidateRect(m_tabStrip);
  return result;
}

void Group::SetCurrentTab(GroupTab* tab) {
  if (!tab || tab->GetParent() != this)
    return;
  // The reference keeps the old tab alive while TabClicked runs handlers. m_currentTab must change
  // before LayoutTabs, which raises the current tab and would adopt one if there were none.
  Ref<GroupTab> previous = m_currentTab;
  m_currentTab = tab;
  LayoutTabs();
  InvalidateRect(m_tabStrip);
  tab->TabClicked(previous.Get(), false);
}

String Group::GetCurrentTabName() const { return m_currentTab ? m_currentTab->GetName() : String(); }

// Ignores case and takes the first match. It returns right after the change, since handlers may
// have altered the children the loop walks.
void Group::SelectTabByName(const String& name) {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* e = GetChild(i);
    if (e->IsKindOf(u"GroupTab") && e->GetName().EqualsNoCase(name)) {
      SetCurrentTab(static_cast<GroupTab*>(e));
      return;
    }
  }
}

void Group::PaintTabs(DC* dc, ColorRef bar) {
  plat::DC* p = dc->GetPlatformDC();
  auto channel = [](ColorRef c, int shift) { return uint32_t(MulDiv(int32_t((c >> shift) & 0xFF), 80, 100)) << shift; };
  // The bar colour at 80 percent, for the pixel at a tab's top left corner.
  const ColorRef dark = channel(bar, 0) | channel(bar, 8) | channel(bar, 16);
  const ColorRef bk = GetBkColor();
  const ColorRef dim = BlendColors(bk, 0x000000, 5);
  const ColorRef hi = SchemeColorNamed(this, u"Highlight");
  Font* tabFont = GetTabFont();
  const plat::Font previous = p->SelectFont(tabFont ? tabFont->GetPlatformFont() : plat::Font());
  p->SetBkMode(plat::BkMode::Transparent);
  const int32_t tabH = tabFont ? tabFont->GetTextMetrics().height : 0;
  const int32_t half = tabH / 2;
  // The first pass draws the other tabs and the second the current one, so that it lies on top
  // where neighbours overlap.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      Element* e = GetChild(i);
      if (!e->IsKindOf(u"GroupTab"))
        continue;
      GroupTab* tab = static_cast<GroupTab*>(e);
      const bool current = tab == m_currentTab.Get();
      if (current != (pass == 1))
        continue;
      const plat::Rect r = tab->rect;
      // The slant runs at 45 degrees: the outline goes right by the tab's height plus one and down
      // by the same amount.
      const int32_t slantEnd = r.right + (r.bottom - r.top) + 1;
      const plat::Point outline[] = {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}, {slantEnd, r.bottom + 1}};
      {
        plat::DCSaver save(*p);
        p->SelectPen(plat::Pen::Solid(0x000000));
        p->Polyline(outline, 4);
      }
      p->SetPixel({r.left, r.top}, dark);
      // The current tab's body reaches one row lower, over the black line under the bar, and so
      // joins the interior of the same colour.
      const int32_t bottom = current ? r.bottom + 1 : r.bottom;
      const ColorRef fill = current ? bk : dim;
      const plat::Point body[] = {{r.left + 1, bottom}, {r.left + 1, r.top + 1}, {r.right, r.top + 1},
                                  {slantEnd - (current ? 1 : 2), bottom}};
      {
        plat::DCSaver save(*p);
        p->SelectPen(plat::Pen::Solid(fill));
        p->SelectBrush(plat::Brush::Solid(fill));
        p->Polygon(body, 4);
      }
      // A hot tab fades from the highlight colour at the top to its fill. Each line's end moves
      // right with y to follow the slant: five rows below r.top it is r.right + 5.
      if (tab->hot)
        for (int32_t y = r.top + 1; y < bottom; ++y) {
          const int32_t pct = MulDiv(100, y - r.top - 1, bottom - r.top);
          const ColorRef c = pct == 0 ? hi : pct >= 100 ? fill : BlendColors(hi, fill, uint32_t(pct));
          DrawSolidLine(*dc, r.left + 1, y, r.right - r.top + y, y, c);
        }
      // The caption is drawn twice, first a faint copy one pixel down and right, then the black
      // text over it.
      plat::Rect text{r.left + half + 1, r.top + 1, r.right + 1, r.bottom + 1};
      p->SetTextColor(BlendColors(fill, 0x000000, 10));
      dc->DrawText(tab->GetCaption(), text, plat::DtNoPrefix);
      text = text.Offset(-1, -1);
      p->SetTextColor(SchemeColorNamed(this, u"Black"));
      dc->DrawText(tab->GetCaption(), text, plat::DtNoPrefix);
    }
  p->SelectFont(previous);
}
