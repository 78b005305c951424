// Splitter bars as a user meets them: the splitter application (apps/) runs
// in the morvane program on a private X server; xdotool moves the pointer
// over a bar and drags bars; the X server's own cursor image, the screen's
// pixels and what the scripts print are checked.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <iterator>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Await.h"
#include "X11App.h"
#include "XServer.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Image.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"

using uitest::XServer;

namespace {

// The cursor the X server shows now: its size, hot spot and pixels.
struct CursorImage {
  int w = 0, h = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const CursorImage& o) const {
    return w == o.w && h == o.h && xhot == o.xhot && yhot == o.yhot && pixels == o.pixels;
  }
};

CursorImage CurrentCursor(Display* dpy) {
  CursorImage out;
  XSync(dpy, False);
  if (XFixesCursorImage* img = XFixesGetCursorImage(dpy)) {
    out.w = img->width;
    out.h = img->height;
    out.xhot = img->xhot;
    out.yhot = img->yhot;
    out.pixels.assign(img->pixels, img->pixels + size_t(img->width) * img->height);
    XFree(img);
  }
  return out;
}

class SplitterX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!m_run.Prepare(&why))
      GTEST_SKIP() << why;
  }
  void Start() { m_run.Start("splitter.xml"); }
  std::string Out() { return m_run.Out(); }
  static bool WaitForCaption(const std::string& caption) { return formtest::X11App::WaitForCaption(caption); }
  static void Move(int x, int y) { formtest::X11App::Move(x, y); }
  static void DragBy(int x, int y, int dx) { formtest::X11App::Drag(x, y, dx, 0); }

  formtest::X11App m_run;
  XServer& m_server = m_run.Server();
};

}  // namespace

TEST_F(SplitterX11, BarsShowTheSizeCursorAreRaisedAndDragTheChildrenTheScriptReadsBack) {
  Start();
  ASSERT_TRUE(WaitForCaption("Splitter ready"));

  // The client area's origin: the first child of the first pane is pure red
  // and sits at (0, 0); the screen is read once the form is painted.
  std::vector<uint32_t> screen;
  int32_t sw = 0, sh = 0;
  int ox = -1, oy = -1;
  uitest::Await([&] {
    if (!m_server.Screenshot(&screen, &sw, &sh))
      return false;
    for (int y = 0; y < sh && ox < 0; ++y)
      for (int x = 0; x < sw; ++x)
        if (screen[size_t(y) * sw + x] == 0xFFFF0000u) {
          ox = x;
          oy = y;
          break;
        }
    // Painted once the bar beside the red child is drawn too.
    return ox >= 0 && ox + 107 < sw && screen[size_t(oy + 16) * sw + size_t(ox + 102)] == 0xFFFFFFFFu;
  });
  ASSERT_GE(ox, 0) << "the red child is not on the screen";

  // The raised bar of the first pane: columns 100..107 of rows 0..49, drawn
  // from the form background's shades, with its grip dots in the middle.
  InitColorSchemes();
  Ref<HAL> hal(DT_NEW DesktopHAL());
  const ColorRef base = hal->GetSchemeColor(ColorIdFormBackground);
  auto shade = [&](int percent, bool lighter) {
    uint32_t argb = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      int c = int((base >> shift) & 0xFF);
      int v = lighter ? c + MulDiv(255 - c, percent, 100) : c + MulDiv(-c, percent, 100);
      argb |= uint32_t(v) << (16 - shift);  // 0x00BBGGRR into 0xAARRGGBB
    }
    return argb;
  };
  auto at = [&](int x, int y) { return screen[size_t(oy + y) * sw + size_t(ox + x)]; };
  EXPECT_EQ(at(100, 10), shade(10, false)) << std::hex << at(100, 10);
  EXPECT_EQ(at(104, 0), shade(10, false));
  EXPECT_EQ(at(101, 10), shade(60, true));
  EXPECT_EQ(at(107, 10), shade(30, false));
  EXPECT_EQ(at(104, 49), shade(30, false));
  // The grip: the band is 20 pixels centred on 50 (rows 15..34); dots every
  // 4 rows at the bar's middle column 103: white at (102..103, 16..17), the
  // dark one at (103..104, 17..18) drawn first.
  EXPECT_EQ(at(102, 16), 0xFFFFFFFFu);
  EXPECT_EQ(at(104, 18), shade(30, false));
  // The whole bar against its golden picture.
  const std::string golden = std::string(MORVANE_TEST_DATA) + "/forms/golden/splitter_raised_bar.png";
  std::shared_ptr<plat::Bitmap> crop = plat::Bitmap::Create(12, 50);
  ASSERT_TRUE(crop);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 12; ++x)
      crop->SetPixel(x, y, at(98 + x, y));
  if (std::getenv("MORVANE_UPDATE_GOLDEN")) {
    ASSERT_TRUE(plat::SaveBitmap(*crop, golden, plat::SaveFormat::Png));
  } else {
    std::shared_ptr<plat::Bitmap> want = plat::LoadImageFile(golden);
    ASSERT_TRUE(want) << "missing golden " << golden;
    int differing = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 12; ++x)
        differing += want->GetColor(x, y) != crop->GetColor(x, y);
    EXPECT_EQ(differing, 0);
  }

  // The size cursor over a bar, the same the X server shows for its own
  // west-east size cursor; the arrow again over a child.
  Display* dpy = XOpenDisplay(m_server.Name().c_str());
  ASSERT_TRUE(dpy);
  ::Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), sw - 60, sh - 60, 50, 50, 0, 0, 0);
  XDefineCursor(dpy, probe, XCreateFontCursor(dpy, XC_sb_h_double_arrow));
  XMapWindow(dpy, probe);
  XSync(dpy, False);
  // Each cursor is read once it has changed from the one before.
  const CursorImage before = CurrentCursor(dpy);
  Move(sw - 35, sh - 35);
  CursorImage sizeWE;
  uitest::Await([&] { return !((sizeWE = CurrentCursor(dpy)) == before); });
  XDestroyWindow(dpy, probe);
  XSync(dpy, False);
  Move(ox + 50, oy + 25);
  CursorImage overChild;
  uitest::Await([&] { return !((overChild = CurrentCursor(dpy)) == sizeWE); });
  Move(ox + 103, oy + 25);
  CursorImage overBar;
  uitest::Await([&] { return !((overBar = CurrentCursor(dpy)) == overChild); });
  Move(ox + 50, oy + 25);
  CursorImage backOnChild;
  uitest::Await([&] { return !((backOnChild = CurrentCursor(dpy)) == overBar); });
  XCloseDisplay(dpy);
  EXPECT_GT(sizeWE.w, 0);
  EXPECT_TRUE(overBar == sizeWE);
  EXPECT_FALSE(overChild == sizeWE);
  EXPECT_TRUE(backOnChild == overChild);

  // Drags: each pane's bar, pressed at its middle (left + half its width).
  struct Drag {
    const char* pane;
    int x, y, dx;
    const char* line;
  } drags[] = {
      {"paneA", 103, 25, 30, "stop paneA a1=130px/130 a2=170px/170"},
      {"paneB", 102, 70, 50, "stop paneB b1=150px/150 b2=0px/0 b3=170px/170"},
      {"paneC", 120, 110, 30, "stop paneC c1=37.65%/147 c2=62.35%/244"},
      {"paneD", 103, 150, 30, "stop paneD d1=130px/130 d2=100%/262"},
      {"paneE", 103, 190, 30, "stop paneE e1=130px/130 e2=170px/170 e2a=50px/50 e2b=120px/120"},
      {"paneF", 103, 230, 30, "stop paneF f1=130px/130 f2=170px/170 f2a=170px/170 f2b=120px/120"},
  };
  int stops = 0;
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.pane);
    DragBy(ox + d.x, oy + d.y, d.dx);
    // After the last drag the form closes at once.
    if (++stops < int(std::size(drags)))
      EXPECT_TRUE(WaitForCaption("Splitter stop " + std::to_string(stops)));
  }
  // The script closes the form after the last drag.
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  std::string expected = "ready\n";
  for (const Drag& d : drags)
    expected += std::string("start ") + d.pane + "\n" + d.line + "\n";
  EXPECT_EQ(Out(), expected + "close\n");
}
