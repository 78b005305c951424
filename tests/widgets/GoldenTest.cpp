// The controls' faces, pixel for pixel: each case paints one control into a
// white bitmap on a desktop HAL (the UI HAL) with the project's fonts and is
// compared with its golden PNG (tests/widgets/golden; MORVANE_UPDATE_GOLDEN=1
// writes them again). Some cases also check the pixels a rule fixes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "../uifw/Canvas.h"
#include "platform/gfx/Image.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_CheckBox_Win32.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_ProgressBar_Win32.h"
#include "widgets/DT_UI_PushButton_Win32.h"
#include "widgets/DT_UI_RadioButton_Win32.h"
#include "widgets/DT_UI_Separator_Win32.h"
#include "widgets/DT_UI_Static_Win32.h"

namespace {


// Wraps true in a Var, the form in which the check box and the radio button below take their
// value.
Var True() {
  Var v;
  v.SetBool(true);
  return v;
}

// Paints a control of the case's size into the canvas.
template <class T>
void PaintInto(Canvas& c, T* control, int w, int h) {
  // The control fills the canvas from its origin, so the pixel positions in the checks are also
  // positions within the control. The rectangle is set first because painting relies on it.
  control->SetRect(plat::Rect{0, 0, w, h});
  control->Paint(c.dc.Get(), plat::Rect{0, 0, w, h});
}

// The sides argument carries more than edges: 0x0F is combined with flags such as GroupCollapsable
// in one of the cases. A null caption skips SetCaption altogether. The returned Ref keeps the
// group alive, and a temporary one lasts until the PaintInto call it is passed to has returned.
Ref<Group> MakeGroup(int32_t type, const char16_t* caption, uint32_t sides) {
  Ref<Group> g(DT_NEW Group());
  g->SetEdgeType(type);
  g->SetSides(sides);
  if (caption)
    g->SetCaption(String(caption));
  return g;
}

// The size serves both the canvas and the control. The name labels failures and picks the golden
// image, so it must be unique. paint must be set, while check may be null when the golden
// comparison is enough.
struct Case {
  const char* name;
  int w, h;
  std::function<void(Canvas&, int, int)> paint;
  std::function<void(Canvas&)> check;
};

}  // namespace

TEST(WidgetFaces, EveryControlFaceMatchesItsGolden) {
  const Case cases[] = {
      {"group_rounded_inline_caption", 120, 50,
       [](Canvas& c, int w, int h) { PaintInto(c, MakeGroup(GroupEdgeRounded, u"Caption", 0x0F).Get(), w, h); }, nullptr},
      {"group_rounded_background_caption_above", 120, 50,
       [](Canvas& c, int w, int h) {
         Ref<Group> g = MakeGroup(GroupEdgeRounded, u"Caption", 0x0F);
         // The only difference from the case before, so the two images separate what the
         // background colour changes.
         g->SetBkColor(0xE0E0E0);
         PaintInto(c, g.Get(), w, h);
       }, nullptr},
      {"group_etched", 120, 50,
       [](Canvas& c, int w, int h) { PaintInto(c, MakeGroup(GroupEdgeEtched, u"Etched", 0x0F).Get(), w, h); }, nullptr},
      {"group_solid_corners", 60, 30,
       [](Canvas& c, int w, int h) { PaintInto(c, MakeGroup(GroupEdgeSolid, nullptr, 0x0F).Get(), w, h); },
       [](Canvas& c) { EXPECT_NE(c.At(0, 0), 0xFFFFFFu); EXPECT_NE(c.At(59, 29), 0xFFFFFFu); }},
      {"group_shaded_top", 100, 40,
       [](Canvas& c, int w, int h) { PaintInto(c, MakeGroup(GroupEdgeShaded, u"Shaded", 0x03).Get(), w, h); }, nullptr},
      {"group_roundedsmallshaded", 100, 40,
       [](Canvas& c, int w, int h) { PaintInto(c, MakeGroup(GroupEdgeRoundedSmallShaded, nullptr, 0x0F).Get(), w, h); },
       nullptr},
      {"group_shadebox_close_collapsable", 160, 60,
       [](Canvas& c, int w, int h) {
         PaintInto(c, MakeGroup(GroupEdgeShadeBox, u"Box", 0x0F | GroupCollapsable | GroupCloseButton).Get(), w, h);
       }, nullptr},
      {"group_shadebox_tabs", 200, 60,
       [](Canvas& c, int w, int h) {
         Ref<Group> g = MakeGroup(GroupEdgeShadeBox, u"Tabs", 0x0F);
         // PaintInto sets the same rectangle again, but LayoutTabs runs before it and needs the
         // width of 200 by then.
         g->SetRect(plat::Rect{0, 0, w, h});
         for (const char16_t* t : {u"One", u"Two"}) {
           Ref<GroupTab> tab(DT_NEW GroupTab());
           tab->SetCaption(String(t));
           g->ChildInsert(tab.Get(), nullptr, false);
         }
         // Runs once both tabs are in, so that the layout covers the two of them.
         g->LayoutTabs();
         PaintInto(c, g.Get(), w, h);
       }, nullptr},
      {"checkbox_checked_18", 80, 18,
       [](Canvas& c, int w, int h) {
         Ref<CheckBox> b(DT_NEW CheckBox());
         b->SetCaption(String(u"Check"));
         b->SetValue(True());
         PaintInto(c, b.Get(), w, h);
       },
       // Height 18: a box of 14 pixels at y 2.
       [](Canvas& c) {
         // The 14 pixels are centred, (18 - 14) / 2 = 2, so the box covers x 0 to 13 and y 2 to
         // 15. The white points lie just above its first row and diagonally past its last corner.
         EXPECT_EQ(c.At(0, 1), 0xFFFFFFu);
         EXPECT_NE(c.At(0, 2), 0xFFFFFFu);
         EXPECT_NE(c.At(13, 15), 0xFFFFFFu);
         EXPECT_EQ(c.At(14, 16), 0xFFFFFFu);
       }},
      {"radio_checked_and_right", 90, 20,
       [](Canvas& c, int w, int h) {
         Ref<RadioButton> r(DT_NEW RadioButton());
         r->SetCaption(String(u"Radio"));
         r->SetValue(True());
         // Adds no option and takes RadioAtLeft away.
         r->SetOptions(0, RadioAtLeft);
         PaintInto(c, r.Get(), w, h);
       }, nullptr},
      {"pushbutton_arrow_subcaption", 120, 30,
       [](Canvas& c, int w, int h) {
         Ref<PushButton> b(DT_NEW PushButton());
         b->SetCaption(String(u"Push"));
         b->SetSubCaption(String(u"sub"));
         b->SetStyleInMask(ButtonArrowMask, ButtonArrowDown);
         PaintInto(c, b.Get(), w, h);
       }, nullptr},
      {"statictext_shadow_link", 100, 20,
       [](Canvas& c, int w, int h) {
         Ref<StaticText> t(DT_NEW StaticText());
         t->SetCaption(String(u"Link text"));
         t->SetTextFlags(TextShadow | TextLink, 0);
         PaintInto(c, t.Get(), w, h);
       }, nullptr},
      {"progress_half", 104, 18,
       [](Canvas& c, int w, int h) {
         Ref<ProgressBar> p(DT_NEW ProgressBar());
         // No range is set here, so 50 is half only by the bar's default range.
         p->SetPosition(50);
         PaintInto(c, p.Get(), w, h);
       }, nullptr},
      {"separator_margin_10", 100, 5,
       [](Canvas& c, int w, int h) {
         Ref<Separator> s(DT_NEW Separator());
         s->SetMarginPercent(10);
         PaintInto(c, s.Get(), w, h);
       },
       // 10 % of 100 at each end: x 10 to 89 on the middle row.
       [](Canvas& c) {
         // Each end is tested on both sides of its edge, so a line one pixel too long or too short
         // fails.
         EXPECT_EQ(c.At(9, 2), 0xFFFFFFu);
         EXPECT_NE(c.At(10, 2), 0xFFFFFFu);
         EXPECT_NE(c.At(89, 2), 0xFFFFFFu);
         EXPECT_EQ(c.At(90, 2), 0xFFFFFFu);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(k.w, k.h, true);
    // Set before paint, because the controls are created and painted inside that call.
    SetUIHAL(c.hal.Get());
    k.paint(c, k.w, k.h);
    // An empty std::function would throw when called. A failed EXPECT in a check does not end the
    // case, so the golden comparison still runs.
    if (k.check)
      k.check(c);
    ExpectGolden(c, "widgets", k.name);
    // The canvas goes at the end of this pass, so the global HAL pointer must be cleared first or
    // it would outlive what it points to.
    SetUIHAL(nullptr);
  }
}
