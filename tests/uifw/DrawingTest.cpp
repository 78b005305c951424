// Drawing utilities and gradients, pixel for pixel: each case draws into a
// white bitmap on a desktop HAL and is compared with its golden PNG
// (tests/uifw/golden; MORVANE_UPDATE_GOLDEN=1 writes them again), and the
// edge cases are checked pixel by pixel as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/gfx/DC.h"
#include "platform/gfx/Image.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Utility.h"
#include "Canvas.h"

namespace {


// One row of the table. The test loop passes the same canvas first to draw and then to check, so
// check sees just what draw painted.
struct Case {
  // Serves as the trace label and as the name of the golden, so renaming a case means renaming its
  // golden too.
  const char* name;
  int w, h;
  bool shading;
  std::function<void(Canvas&)> draw;
  std::function<void(Canvas&)> check;
};

TEST(Drawing, EveryUtilityMatchesItsGoldenAndItsEdgeCases) {
  // Colour values hold red in the low byte and blue in the high one, the reverse of the "#rrggbb"
  // texts given to the gradients below.
  const ColorRef red = 0x0000FF, blue = 0xFF0000;
  const Case cases[] = {
      {"soft_frame_no_blend", 10, 8, true, [&](Canvas& c) { DrawSoftFrame(*c.dc, {1, 1, 9, 7}, red, NoBlend); },
       [&](Canvas& c) {
         EXPECT_EQ(c.At(1, 1), red);
         // Right and bottom are exclusive: {1, 1, 9, 7} ends at pixel (8, 6).
         EXPECT_EQ(c.At(8, 6), red);
         EXPECT_EQ(c.At(2, 2), 0xFFFFFFu);
       }},
      {"soft_frame_blended", 10, 8, true, [&](Canvas& c) { DrawSoftFrame(*c.dc, {1, 1, 9, 7}, red, 0xFFFFFF); },
       [&](Canvas& c) {
         // With a blend colour the corner pixel is softened, while its neighbour on the same edge
         // keeps the full frame colour.
         EXPECT_EQ(c.At(1, 1), BlendColors(red, 0xFFFFFF, 90));
         EXPECT_EQ(c.At(2, 1), red);
       }},
      {"double_frame_narrow", 6, 8, true, [&](Canvas& c) { DrawDoubleFrame(*c.dc, {1, 1, 3, 7}, red, blue, 0xFFFFFF); },
       [&](Canvas& c) {
         EXPECT_EQ(c.Painted(), 12);  // the outer frame alone: 2 x 6
         EXPECT_EQ(c.At(1, 1), BlendColors(red, 0xFFFFFF, 90));
       }},
      {"double_frame", 12, 10, true, [&](Canvas& c) { DrawDoubleFrame(*c.dc, {1, 1, 11, 9}, red, blue, 0xFFFFFF); },
       [&](Canvas& c) {
         // The outer frame occupies column and row 1, so the inner one starts at (2, 2). Its
         // corner blends towards the outer colour, and the next pixel is plain blue.
         EXPECT_EQ(c.At(2, 2), BlendColors(red, blue, 80));
         EXPECT_EQ(c.At(3, 2), blue);
       }},
      {"button_flat_idle", 30, 16, true, [&](Canvas& c) { DrawButtonFace(*c.dc, {0, 0, 30, 16}, FaceFlat, NoColor, nullptr); },
       [&](Canvas& c) { EXPECT_EQ(c.Painted(), 0); }},
      {"button_flat_hot", 30, 16, true,
       [&](Canvas& c) { DrawButtonFace(*c.dc, {0, 0, 30, 16}, FaceFlat | FaceEnabled | FaceHot, NoColor, nullptr); },
       [&](Canvas& c) {
         EXPECT_EQ(c.At(5, 0), c.Scheme(ColorIdPushbuttonRolloverFlatBorder));
         EXPECT_EQ(c.At(5, 1), c.Scheme(ColorIdPushbuttonRolloverFlat));
       }},
      {"button_shaded", 40, 20, true, [&](Canvas& c) { DrawButtonFace(*c.dc, {0, 0, 40, 20}, FaceEnabled, NoColor, nullptr); },
       [&](Canvas& c) {
         ColorRef face = c.Scheme(ColorIdPushbutton);
         EXPECT_EQ(c.At(10, 2), BlendColors(face, 0xFFFFFF, 80));  // the light top band
         EXPECT_EQ(c.At(5, 0), c.Scheme(ColorIdPushbuttonBorder));
       }},
      {"button_narrow_never_shades", 5, 40, true,
       [&](Canvas& c) { DrawButtonFace(*c.dc, {0, 0, 5, 40}, FaceEnabled, NoColor, nullptr); },
       [&](Canvas& c) {
         ColorRef face = c.Scheme(ColorIdPushbutton);
         // A button only 5 pixels wide keeps the light top colour at rows 20 and 30 as well, so
         // the lower part has no second tone.
         EXPECT_EQ(c.At(2, 20), BlendColors(face, 0xFFFFFF, 80));
         EXPECT_EQ(c.At(2, 30), BlendColors(face, 0xFFFFFF, 80));
       }},
      {"button_pressed_dropdown", 60, 20, false,
       [&](Canvas& c) {
         // The content rectangle is known only while drawing, so this case makes its checks in
         // draw and leaves check empty.
         plat::Rect content;
         DrawButtonFace(*c.dc, {0, 0, 60, 20}, FaceEnabled | FacePressed | FaceDropDown | FaceFocused, NoColor, &content);
         // Setting the lowest bit makes the width odd: 20 - 4 = 16 becomes 17. The content then
         // ends at 60 - 2 - 17 + 1 = 42.
         int32_t w = (20 - 4) | 1;
         EXPECT_EQ(content.left, 2);
         EXPECT_EQ(content.top, 2);
         EXPECT_EQ(content.right, 60 - 2 - w + 1);  // the part, moved one right
       },
       [&](Canvas&) {}},
      {"button_disabled", 30, 16, true, [&](Canvas& c) { DrawButtonFace(*c.dc, {0, 0, 30, 16}, 0, NoColor, nullptr); },
       [&](Canvas& c) {
         EXPECT_EQ(c.At(1, 1), BlendColors(c.Scheme(ColorIdPushbuttonBorderDisabled), c.Scheme(ColorIdControlBackgroundDisabled), 80));
         EXPECT_EQ(c.At(10, 8), c.Scheme(ColorIdControlBackgroundDisabled));
       }},
      {"arrow_tiny", 12, 12, true, [&](Canvas& c) { DrawArrow(*c.dc, {4, 4, 8, 8}, 0, ArrowDown); },
       [&](Canvas& c) {
         // Counts the rows that hold at least one black pixel. The rectangle is only 4 high, so 5
         // rows mean that a tiny arrow keeps a minimum size and reaches beyond its rectangle.
         int rows = 0;
         for (int y = 0; y < 12; ++y) {
           bool any = false;
           for (int x = 0; x < 12; ++x) any = any || c.At(x, y) == 0;
           rows += any;
         }
         EXPECT_GE(rows, 5);
       }},
      {"arrows", 64, 16, true,
       [&](Canvas& c) {
         // Each direction gets its own 16-pixel cell, which fills the 64-pixel canvas. ArrowNone
         // then goes over the first cell in red, so anything it drew would stand out in the
         // picture.
         for (int d = 0; d < 4; ++d) DrawArrow(*c.dc, {d * 16, 0, d * 16 + 16, 16}, 0, d);
         DrawArrow(*c.dc, {0, 0, 16, 16}, red, ArrowNone);
       },
       [&](Canvas& c) { EXPECT_GT(c.Painted(), 20); }},
      {"glyph", 16, 16, true, [&](Canvas& c) { DrawGlyph(*c.dc, {0, 0, 16, 16}, 0); },
       [&](Canvas& c) {
         EXPECT_EQ(c.At(8, 8), 0u);
         EXPECT_EQ(c.At(0, 0), 0xFFFFFFu);
       }},
      {"checkbox_mark_no_grey", 13, 13, true,
       [&](Canvas& c) { DrawCheckBox(*c.dc, {0, 0, 13, 13}, CheckMark | CheckThirdState | CheckEnabled); },
       [&](Canvas& c) {
         // 0xC8C8C8 is the fill that the third-state case below expects. With both flags set the
         // mark wins, so not one such pixel may appear.
         int grey = 0;
         for (int y = 0; y < 13; ++y)
           for (int x = 0; x < 13; ++x) grey += c.At(x, y) == 0xC8C8C8;
         EXPECT_EQ(grey, 0);
         EXPECT_GT(c.Painted(), 10);
       }},
      {"checkbox_box_shaded", 13, 13, true, [&](Canvas& c) { DrawCheckBox(*c.dc, {0, 0, 13, 13}, CheckSquare | CheckEnabled | CheckInnerFrame); },
       [&](Canvas& c) { EXPECT_EQ(c.At(0, 0), c.Scheme(ColorIdCheckboxBorder)); }},
      {"checkbox_third_state", 13, 13, true, [&](Canvas& c) { DrawCheckBox(*c.dc, {0, 0, 13, 13}, CheckThirdState); },
       [&](Canvas& c) {
         // The grey starts 2 pixels in; the ring at 1 stays white.
         EXPECT_EQ(c.At(2, 2), 0xC8C8C8u);
         EXPECT_EQ(c.At(1, 1), 0xFFFFFFu);
       }},
      {"grip_lines", 40, 40, true,
       [&](Canvas& c) {
         DrawGripLines(*c.dc, {0, 0, 20, 40}, true, 3);
         DrawGripLines(*c.dc, {20, 0, 40, 40}, false, 2);
       },
       [&](Canvas& c) { EXPECT_EQ(c.At(7, 20), c.Scheme(ColorIdPushbuttonBackground)); }},
      {"expand_box", 12, 12, false, [&](Canvas& c) { DrawExpandBox(*c.dc, {0, 0, 12, 10}, false, 0xFFFFFF); },
       [&](Canvas& c) {
         EXPECT_EQ(c.At(2, 4), 0u);   // the bar starts 2 pixels in
         EXPECT_EQ(c.At(1, 4), c.Scheme(ColorIdPushbuttonBackground));  // the inner frame
         EXPECT_EQ(c.At(2, 2), BlendColors(c.Scheme(ColorIdPushbutton), 0xFFFFFF, 80));
         // The box covers columns 0 to 8, so its middle is column 4. An odd size is what lets the
         // bar sit exactly in the centre.
         EXPECT_EQ(c.At(4, 2), 0u);   // the plus sign's vertical bar
         EXPECT_NE(c.At(8, 8), 0xFFFFFFu);
         EXPECT_EQ(c.At(9, 4), 0xFFFFFFu);  // the box is 9 wide
       }},
      {"gradient_half_fill", 200, 20, true,
       [&](Canvas& c) {
         // The text gives the angle, then the extent and the two colours of each part. Here the
         // part covers 50 percent of 200 pixels, so x = 150 lies beyond it and shows the fill
         // colour. The caller owns the parsed gradient and has to free it.
         Gradient* g = ParseGradient(u"@90;50,#000000,#ffffff");
         PaintGradient(*c.dc, {0, 0, 200, 20}, *g, 0x00FF00);
         FreeGradient(g);
       },
       [&](Canvas& c) { EXPECT_EQ(c.At(150, 5), 0x00FF00u); }},
      {"gradient_half_no_fill", 200, 20, true,
       [&](Canvas& c) {
         Gradient* g = ParseGradient(u"@90;50,#000000,#ffffff");
         // Without a fill colour the area beyond the gradient is not painted, so the white canvas
         // remains at x = 150.
         PaintGradient(*c.dc, {0, 0, 200, 20}, *g, NoColor);
         FreeGradient(g);
       },
       [&](Canvas& c) { EXPECT_EQ(c.At(150, 5), 0xFFFFFFu); }},
      {"gradient_pixels_then_percent", 20, 60, true,
       [&](Canvas& c) {
         // Mixes units: the first part is 20 pixels long, the second is given in percent. At angle
         // 0 the gradient runs downwards, so row 0 has the first start colour, "#ff0000", which is
         // 0x0000FF as a value.
         Gradient* g = ParseGradient(u"@0;20px,#ff0000,#0000ff;100,#00ff00,#000000");
         PaintGradient(*c.dc, {0, 0, 20, 60}, *g, 0xFFFF00);
         FreeGradient(g);
       },
       [&](Canvas& c) { EXPECT_EQ(c.At(3, 0), 0x0000FFu); }},
      {"gradient_banded", 40, 10, false,
       [&](Canvas& c) {
         Gradient* g = ParseGradient(u"@90;100,#aa6010,#cf7514");
         PaintGradient(*c.dc, {0, 0, 40, 10}, *g, NoColor);
         // With shading off, the last pixel is the halfway blend of the two colours and not the
         // end colour "#cf7514".
         FreeGradient(g);
       },
       [&](Canvas& c) { EXPECT_EQ(c.At(39, 9), BlendColors(ParseColor(u"#aa6010"), ParseColor(u"#cf7514"), 50)); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new canvas for every case keeps one drawing out of the next. The checks do not abort the
    // loop, so one failing case still lets the others run, and the trace tells which it was.
    Canvas c(k.w, k.h, k.shading);
    k.draw(c);
    k.check(c);
    ExpectGolden(c, "uifw", k.name);
  }
}

TEST(Drawing, MetricsAndSmallNumbers) {
  // An even number drops by one, 10 to 9, and an odd one stays as it is.
  EXPECT_EQ(RoundDownToOdd(10), 9);
  EXPECT_EQ(RoundDownToOdd(9), 9);
  // These and the numbers below are fixed expectations, so they hold only while the platform layer
  // reports a 96 dpi desktop that is 1024 wide.
  EXPECT_EQ(GetScreenDpiY(), 96);
  EXPECT_EQ(GetScreenDpiX(), 96);
  EXPECT_EQ(GetVScrollArrowHeight(), 17);
  EXPECT_EQ(GetDesktopScreenRect().right, 1024);
}

}  // namespace
