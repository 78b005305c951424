// Gestures that reach an application faster than it handles them: the
// application of apps/quick_x11.xml is kept busy while xdotool sends a whole
// gesture (press, moves, release and the next click) with no pause, so the
// pointer has long gone on when the widgets handle the press. They act where
// each message says the pointer was, as they do for a slow gesture.
#include "WidgetX11.h"

#include <fstream>

using formtest::X11App;
using namespace widgettest;

namespace {

class QuickGesturesX11 : public WidgetX11 {
protected:
  // The first and last screen row of a colour's band at column x; false
  // when the colour is not there.
  bool Band(uint32_t rgb, int x, int& top, int& bottom) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h) || x < 0 || x >= w)
      return false;
    top = bottom = -1;
    for (int y = 0; y < h; ++y) {
      if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) != rgb)
        continue;
      if (top < 0)
        top = y;
      bottom = y;
    }
    return top >= 0;
  }
  // Clicks "Hold" and waits until the application is busy (it has printed
  // the hold's line: the caption would reach the server only once the
  // application flushes its output again).
  bool Hold() {
    Xdo({"mousemove", N(m_cx + 365), N(m_cy + 215), "click", "1"});
    const std::string line = "hold " + N(++m_holds) + " ";
    return uitest::Await([&] { return m_run.Out().find(line) != std::string::npos; });
  }
  void Touch(const char* name) { std::ofstream(m_folder.Path(name)) << name; }

  Scratch m_folder{"quick_x11.xml"};
  int m_cx = 0, m_cy = 0, m_holds = 0;
};

}  // namespace

// Each gesture is sent whole while the application holds; the next hold
// prints the first column's width the gesture left. Column 1 starts at 21
// (the row labels, 20 wide, and their line); its border pressed at 118 and
// released at 158 leaves it 137 wide.
TEST_F(QuickGesturesX11, AGestureSentWhileTheApplicationIsBusyActsWhereThePointerWas) {
  m_run.Start(m_folder.Path("quick_x11.xml"));
  ASSERT_TRUE(X11App::WaitForCaption("Quick ready")) << m_run.Err();
  ASSERT_TRUE(FindClient(m_cx, m_cy));
  auto gx = [&](int x) { return N(m_cx + 10 + x); };  // the grid sits at 10, 10
  int greenTop = 0, greenBottom = 0, blueTop = 0, blueBottom = 0;
  ASSERT_TRUE(uitest::Await([&] {
    return Band(0x00FF00, m_cx + 80, greenTop, greenBottom) && Band(0x0000FF, m_cx + 80, blueTop, blueBottom);
  })) << "rows 2 and 4 never showed their colours";
  const std::string row2 = N((greenTop + greenBottom) / 2), row4 = N((blueTop + blueBottom) / 2);
  const std::string labels = N(greenTop - (greenBottom - greenTop + 1) - 5);  // above row 1
  const std::string redX = N(m_cx + 250), redY = N(m_cy + 180);
  const std::string tapX = N(m_cx + 55), checkX = N(m_cx + 140), buttonY = N(m_cy + 215);

  struct Case {
    const char* what;
    std::vector<std::string> gesture;
  };
  const Case cases[] = {
      {"a cell clicked, then another",
       {"mousemove", gx(70), row2, "click", "1", "mousemove", gx(170), row4, "click", "1"}},
      {"a column border dragged, then a cell clicked",
       {"mousemove", gx(118), labels, "mousedown", "1", "mousemove", gx(138), labels, "mousemove", gx(158), labels,
        "mouseup", "1", "mousemove", gx(200), row4, "click", "1"}},
      {"a button clicked, then the form",
       {"mousemove", tapX, buttonY, "click", "1", "mousemove", redX, redY, "click", "1"}},
      {"a button released outside, the pointer back over it",
       {"mousemove", tapX, buttonY, "mousedown", "1", "mousemove", redX, redY, "mouseup", "1", "mousemove", tapX,
        buttonY}},
      {"a check box clicked, then the form",
       {"mousemove", checkX, buttonY, "click", "1", "mousemove", redX, redY, "click", "1"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Hold()) << c.what << "\n" << m_run.Out() << m_run.Err();
    Xdo(c.gesture);
    Touch("go");
  }
  Touch("quit");
  Xdo({"mousemove", N(m_cx + 365), N(m_cy + 215), "click", "1"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "hold 1 100\n"
            "cell 2 1\n"
            "cell 4 2\n"
            "hold 2 100\n"
            "cell 4 2\n"
            "hold 3 137\n"
            "tap clicked\n"
            "hold 4 137\n"
            "hold 5 137\n"
            "check true\n"
            "hold 6 137\n");
}
