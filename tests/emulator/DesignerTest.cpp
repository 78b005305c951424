// The form designer's surface as its user sees it: a form on a device
// emulator in design mode (opened by emulator_designer, which stands in for
// the studio's designer and answers selection and size requests as it
// does), driven with xdotool on a private X server. The host form's script
// writes the emulator's requests; the designed form raises no events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Await.h"
#include "WidgetX11.h"
#include "platform/gfx/Image.h"
#include "X11App.h"
#include "XServer.h"

#include "Shell.h"
using formtest::X11App;
using uitest::XServer;
using widgettest::N;
using widgettest::Xdo;

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kYellow = 0xFFFF00, kCyan = 0x00FFFF;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kMagenta = 0xFF00FF, kGrey = 0x808080;

struct Shot {
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h)
      return 0xFFFFFFFFu;
    return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
  }
  // The first pixel of a colour, row by row.
  bool Find(uint32_t colour, int& fx, int& fy) const {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) == colour) {
          fx = x;
          fy = y;
          return true;
        }
    return false;
  }
};

class Designer : public widgettest::WidgetX11 {
protected:
  void TearDown() override {
    if (!m_started)
      return;
    // The host form is the main form: closing it ends the run.
    int place[4] = {};
    if (Place("Designer", place))
      Xdo({"mousemove", N(place[0] + place[2] - 11), N(place[1] + 10), "click", "1"});
    EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
    EXPECT_EQ(m_run.Out().find("designed form event"), std::string::npos) << m_run.Out();
  }

  // Runs the designer on the document and waits for the designed form.
  // Its origin (m_x, m_y) is the top-left of the green element "a" at 0,0;
  // (m_right, m_bottom) its client's far edges, measured on its red.
  void Start(bool absolute = false, const std::string& document = "design.xml") {
    m_run.Start(absolute ? document + " absolute" : document, EMULATOR_DESIGNER);
    m_started = true;
    ASSERT_TRUE(X11App::WaitForCaption("Designer"));
    ASSERT_TRUE(WaitForOut("design 7A1C3E5F70914B2D8E6F1A3C5E7B9D02\n")) << m_run.Out() << m_run.Err();
    Shot s;
    ASSERT_TRUE(WaitForScreen(s, [&] { return s.Find(kGreen, m_x, m_y) && s.At(m_x, m_y + 61) == kCyan; }));
    for (m_right = 100; s.At(m_x + m_right, m_y + 50) == kRed;)
      ++m_right;
    for (m_bottom = 600; s.At(m_x + 300, m_y + m_bottom) == kRed;)
      ++m_bottom;
  }

  // Waits (generously) until a screenshot satisfies the condition.
  template <class Condition>
  bool WaitForScreen(Shot& s, Condition holds) {
    return uitest::Await([&] { return m_run.Server().Screenshot(&s.px, &s.w, &s.h) && holds(); });
  }

  // Checks that every screenshot taken over the next three blinks of the
  // insertion bar (1.5 s) satisfies the condition. What is checked here is
  // that something does not show, so there is no event to wait for: the bar
  // blinks on the designer's own timer, and the check must span its blinks.
  template <class Condition>
  void HoldsWhileTheBarBlinks(Shot& s, Condition holds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    do {
      ASSERT_TRUE(m_run.Server().Screenshot(&s.px, &s.w, &s.h));
      holds();
    } while (std::chrono::steady_clock::now() < end);
  }

  // Waits (generously) until the output holds the text.
  bool WaitForOut(const std::string& text) {
    return uitest::Await([&] { return m_run.Out().find(text) != std::string::npos; });
  }

  bool Place(const std::string& caption, int place[4]) {
    const std::string where = widgettest::Sh("DISPLAY='" + m_run.Server().Name() +
                                             "' xdotool search --onlyvisible --name '^" + caption +
                                             "$' getwindowgeometry --shell");
    return std::sscanf(where.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &place[0], &place[1],
                       &place[2], &place[3]) == 4;
  }

  // Points of the designed form on the screen.
  std::string X(int x) const { return N(m_x + x); }
  std::string Y(int y) const { return N(m_y + y); }
  void Click(int x, int y) { Xdo({"mousemove", X(x), Y(y), "click", "1"}); }
  // Presses at a point of the form, moves through the others and releases,
  // as fast as xdotool sends it: each step is read where it was made.
  void Gesture(const std::vector<std::pair<int, int>>& points) {
    std::vector<std::string> steps{"mousemove", X(points[0].first), Y(points[0].second), "mousedown", "1"};
    for (size_t i = 1; i < points.size(); ++i)
      steps.insert(steps.end(), {"mousemove", X(points[i].first), Y(points[i].second)});
    steps.insert(steps.end(), {"mouseup", "1"});
    Xdo(steps);
  }
  // Clicks and waits for the line the click makes.
  void Select(int x, int y, const std::string& line) {
    const size_t before = Count(line);
    Click(x, y);
    ASSERT_TRUE(WaitForCount(line, before + 1)) << m_run.Out();
  }
  // Counted on complete lines only: the program's output may have been read
  // up to the middle of a line, and a caller reads the whole line next.
  size_t Count(const std::string& line) {
    const std::string out = m_run.Out();
    const size_t end = out.rfind('\n');
    if (end == std::string::npos)
      return 0;
    size_t n = 0;
    for (size_t at = out.find(line); at != std::string::npos && at + line.size() <= end + 1; at = out.find(line, at + 1))
      ++n;
    return n;
  }
  bool WaitForCount(const std::string& line, size_t n) {
    return uitest::Await([&] { return Count(line) >= n; });
  }
  // The black run down from a point of the form (the insertion bar while it
  // shows; it blinks every 500 ms), waiting for it to show.
  int BlackRun(int x, int y) {
    Shot s;
    if (!WaitForScreen(s, [&] { return s.At(m_x + x, m_y + y) == kBlack; }))
      return 0;
    int n = 0;
    while (s.At(m_x + x, m_y + y + n) == kBlack)
      ++n;
    return n;
  }

  bool m_started = false;
  int m_x = 0, m_y = 0, m_right = 0, m_bottom = 0;
};

// A colour darkened by 80 percent, channel by channel, rounded as the
// drawing layer rounds.
uint32_t Dark(uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = int((c >> shift) & 0xFF);
    out |= uint32_t(v - (v * 80 + 50) / 100) << shift;
  }
  return out;
}

}  // namespace

// Handles are 7 x 7 around the selection: positions 0-7 are top-left, top,
// top-right, bottom-left, bottom, bottom-right, left and right; their
// centres lie on the selection's edges (the far edges one pixel in).
struct HandleCentre {
  int x, y;
};
std::vector<HandleCentre> HandleCentres(int l, int t, int r, int b) {
  const int mx = l + (r - l) / 2, my = t + (b - t) / 2;
  return {{l, t}, {mx, t}, {r - 1, t}, {l, b - 1}, {mx, b - 1}, {r - 1, b - 1}, {l, my}, {r - 1, my}};
}

// The selection a (primary) and b on a picture whose designed form lies at
// (x0, y0): magenta outlines (2 px around a), the dotted group outline 7 px
// outside their union with the form showing through, handles by the AND of
// both flags.
void ExpectTwoOutlined(const Shot& s, int x0, int y0) {
  EXPECT_EQ(s.At(x0 + 20, y0 + 1), kMagenta);
  EXPECT_EQ(s.At(x0 + 70, y0), kMagenta);
  EXPECT_EQ(s.At(x0 + 20, y0), kMagenta);
  EXPECT_EQ(s.At(x0 + 20, y0 + 2), kGreen) << "the element shows inside its outline";
  EXPECT_EQ(s.At(x0 + 70, y0 + 1), kYellow);
  EXPECT_EQ(s.At(x0 + 45, y0 + 20), kBlue) << "the row between them is not outlined";
  // The group outline, 7 px outside the union (0,0)-(90,40): green and grey.
  int green = 0, grey = 0;
  for (int x = 0; x < 90; ++x) {
    const uint32_t c = s.At(x0 + x, y0 + 40 + 6);
    green += c == kGreen;
    grey += c == kGrey;
  }
  EXPECT_GT(green, 10);
  EXPECT_GT(grey, 10);
  EXPECT_EQ(s.At(x0 + 30, y0 + 40 + 5), kRed) << "the form shows inside the group outline";
  EXPECT_EQ(s.At(x0 + 30, y0 + 40 + 7), kRed) << "and outside it";
  // Handles of the group rectangle, active by the AND of both flags (0xB0).
  const std::vector<HandleCentre> centres = HandleCentres(-7, -7, 97, 47);
  EXPECT_EQ(s.At(x0 + centres[1].x, y0 + centres[1].y), kWhite);
  EXPECT_NE(s.At(x0 + centres[7].x, y0 + centres[7].y), kWhite);
}

TEST_F(Designer, AClickOnTheFormSelectsItWithThreeActiveAndFiveWhiteHandles) {
  Start();
  Select(300, 600, "SelectionRequest frmDesign\n");
  const std::vector<HandleCentre> centres = HandleCentres(0, 0, m_right, m_bottom);
  // Bottom, bottom-right and right (0xB0) are active: the scheme's highlight.
  auto isActive = [](int i) { return i == 4 || i == 5 || i == 7; };
  Shot s;
  // The handles are windows of their own, shown one after another: wait
  // until all eight show, the five others white and the three active ones
  // in one colour.
  ASSERT_TRUE(WaitForScreen(s, [&] {
    const uint32_t first = s.At(m_x + centres[4].x, m_y + centres[4].y);
    for (int i = 0; i < 8; ++i) {
      const uint32_t c = s.At(m_x + centres[i].x, m_y + centres[i].y);
      if (isActive(i) ? (c != first || c == kWhite) : c != kWhite)
        return false;
    }
    return true;
  }));
  const uint32_t active = s.At(m_x + centres[4].x, m_y + centres[4].y);
  EXPECT_NE(active, kWhite);
  EXPECT_NE(active, kRed);
  for (int i = 0; i < 8; ++i) {
    const uint32_t fill = isActive(i) ? active : kWhite;
    EXPECT_EQ(s.At(m_x + centres[i].x, m_y + centres[i].y), fill) << "handle " << i;
    // The frame, the fill darkened by 80 % (its bottom-right corner; the
    // top-left one may lie off the screen).
    EXPECT_EQ(s.At(m_x + centres[i].x + 3, m_y + centres[i].y + 3), Dark(fill)) << "handle " << i;
  }
  // No magenta outline: the form's red shows inside its edge.
  EXPECT_EQ(s.At(m_x + 300, m_y + 2), kRed);
  // Under the pointer a handle turns a brighter blue: red and green 60 %
  // towards 0, blue 60 % towards 255.
  Xdo({"mousemove", X(centres[5].x), Y(centres[5].y)});
  const uint32_t r = (active >> 16) & 0xFF, g = (active >> 8) & 0xFF, b = active & 0xFF;
  const uint32_t hover = ((r - r * 60 / 100) << 16) | ((g - g * 60 / 100) << 8) | (b + (255 - b) * 60 / 100);
  EXPECT_TRUE(WaitForScreen(s, [&] { return s.At(m_x + centres[5].x, m_y + centres[5].y) == hover; }))
      << std::hex << s.At(m_x + centres[5].x, m_y + centres[5].y) << " " << hover;
}

TEST_F(Designer, TwoSelectedElementsShowMagentaOutlinesAndTheDottedGroupOutlineOverTheForm) {
  Start();
  Select(20, 20, "SelectionRequest a\n");
  // Ctrl+click adds b; the designer makes the first of the request (b) primary.
  Xdo({"keydown", "ctrl"});
  Select(70, 20, "SelectionRequest b,a\n");
  // Ctrl+click on a selected element keeps the selection and adds nothing.
  Select(20, 20, "SelectionRequest a,b\n");
  Xdo({"keyup", "ctrl"});
  Shot s;
  // Now a is primary (2 px outline), b not (1 px). The outlines, the group
  // outline and its handles are windows of their own, painted one after
  // another: wait for each (the group's top handle stands for its handles).
  const HandleCentre top = HandleCentres(-7, -7, 97, 47)[1];
  ASSERT_TRUE(WaitForScreen(s, [&] {
    int grey = 0;
    for (int x = 0; x < 90; ++x)
      grey += s.At(m_x + x, m_y + 46) == kGrey;
    return s.At(m_x + 20, m_y + 1) == kMagenta && s.At(m_x + 70, m_y) == kMagenta && grey > 10 &&
           s.At(m_x + top.x, m_y + top.y) == kWhite;
  }));
  ExpectTwoOutlined(s, m_x, m_y);
}

TEST_F(Designer, TheInsertionBarIsFortyPixelsInAFortyPixelRowAndSeventyFiveInAFiveHundredPixelOne) {
  Start();
  // A selected container takes insertions at its start.
  Select(150, 20, "SelectionRequest row\n");
  EXPECT_EQ(BlackRun(1, 0), 40);
  Select(150, 300, "SelectionRequest tall\n");
  EXPECT_EQ(BlackRun(1, 60), 75);
}

TEST_F(Designer, AbsoluteLayoutShowsNoInsertionBar) {
  Start(true);
  Select(150, 20, "SelectionRequest row\n");
  // The bar never shows.
  Shot s;
  HoldsWhileTheBarBlinks(s, [&] { EXPECT_EQ(s.At(m_x + 1, m_y + 30), kGreen) << "a shows where the bar would"; });
}

TEST_F(Designer, TenPixelsStillClickElevenStartARubberBandOverTheForms) {
  Start();
  // From the red gap between the row and "tall": 10 px up is a click
  // (made away from the next press, or that would be a double click).
  Gesture({{115, 55}, {115, 45}});
  ASSERT_TRUE(WaitForCount("SelectionRequest frmDesign\n", 1)) << m_run.Out();
  // 11 px up starts a band there; to the form's corner it holds a and b
  // (the row is wider than the band).
  Xdo({"mousemove", X(100), Y(55), "mousedown", "1", "mousemove", X(100), Y(44), "mousemove", X(0), Y(0)});
  Shot s;
  // The band, (0,0)-(100,44), shows over the forms: its dotted frame
  // inverts the form's red below the row and the row's blue right of b.
  EXPECT_TRUE(WaitForScreen(s, [&] {
    int onRed = 0, onBlue = 0;
    for (int i = 10; i < 38; ++i) {
      onRed += s.At(m_x + i, m_y + 43) == (~kRed & 0xFFFFFF);
      onBlue += s.At(m_x + 99, m_y + i) == (~kBlue & 0xFFFFFF);
    }
    return onRed > 5 && onBlue > 5;
  }));
  Xdo({"mouseup", "1"});
  ASSERT_TRUE(WaitForCount("SelectionRequest a,b\n", 1)) << m_run.Out();
  // Gone once released (the pixels clear of the selection's new handles).
  EXPECT_TRUE(WaitForScreen(s, [&] {
    for (int i = 26; i < 38; ++i)
      if (s.At(m_x + i, m_y + 43) != kRed || s.At(m_x + 99, m_y + i) != kBlue)
        return false;
    return true;
  }));
}

TEST_F(Designer, ABandFiveByAHundredIsABandFiveByFiveAClick) {
  Start();
  // Starts 11 px below the press; 5 x 100 in the form's red holds nothing.
  Gesture({{300, 100}, {300, 111}, {305, 211}});
  // Starts likewise (away from the first press, or it would make a double
  // click); 5 x 5 selects what is under the press: the form.
  Gesture({{320, 100}, {320, 111}, {325, 116}});
  ASSERT_TRUE(WaitForCount("SelectionRequest frmDesign\n", 1)) << m_run.Out();
  EXPECT_EQ(m_run.Out(), "design 7A1C3E5F70914B2D8E6F1A3C5E7B9D02\nSelectionRequest frmDesign\n");
}

TEST_F(Designer, AHandlePressAsksForASizeDragAndAStillReleaseEndsItWithZeroIncrements) {
  Start();
  Select(70, 20, "SelectionRequest b\n");
  // b spans 50-90: its right handle (0x80) is centred at 89, 20.
  Shot s;
  ASSERT_TRUE(WaitForScreen(s, [&] { return s.At(m_x + 89, m_y + 20) != kYellow; }));
  Xdo({"mousemove", X(89), Y(20), "mousedown", "1", "mouseup", "1"});
  ASSERT_TRUE(WaitForCount("SizeDrag", 1)) << m_run.Out();
  EXPECT_NE(m_run.Out().find("SizeRequested 128\nSizeDrag true 128 0 0 0 0\n"), std::string::npos) << m_run.Out();
  // A move while held: one event per move, then the finishing one. The press
  // is on the handle's right part (86-92), 3 px from the first one: far
  // enough that, however soon it follows, it is not a double click.
  Xdo({"mousemove", X(92), Y(20), "mousedown", "1", "mousemove", X(102), Y(25), "mouseup", "1"});
  ASSERT_TRUE(WaitForCount("SizeDrag true", 2)) << m_run.Out();
  EXPECT_NE(m_run.Out().find("SizeRequested 128\nSizeDrag false 128 10 5 10 5\nSizeDrag true 128 0 0 10 5\n"),
            std::string::npos)
      << m_run.Out();
}

TEST_F(Designer, DeleteDoubleAndRightClicksBecomeRequests) {
  Start();
  Select(20, 20, "SelectionRequest a\n");
  Xdo({"key", "Delete"});
  ASSERT_TRUE(WaitForCount("DeleteRequested\n", 1)) << m_run.Out();
  Xdo({"mousemove", X(70), Y(20), "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(WaitForCount("WindowDblClicked b\n", 1)) << m_run.Out();
  Xdo({"mousemove", X(150), Y(300), "click", "3"});
  ASSERT_TRUE(WaitForCount("ContextMenu\n", 1)) << m_run.Out();
  EXPECT_EQ(m_run.Out(), "design 7A1C3E5F70914B2D8E6F1A3C5E7B9D02\nSelectionRequest a\nDeleteRequested\n"
                         "SelectionRequest b\nWindowDblClicked b\nContextMenu\n");
}



// Text dragged from another Morvane process (dnd_probe) onto the designed
// form: the drop target is the row container under the pointer, and the
// element it goes before follows the middle of each child (a at 0-40,
// b at 50-90). The drop format takes text as a move.
class DesignerDrops : public Designer {
protected:
  // Drags the probe's text onto a point of the designed form, holding it
  // there while `hovering` looks at the screen, then drops it.
  template <class Hovering>
  void DragTextTo(int x, int y, Hovering hovering) {
    std::unique_ptr<widgettest::Scratch> out = std::make_unique<widgettest::Scratch>("design.xml");
    const std::string log = out->Path("probe.out");
    const std::string command = "DISPLAY='" + m_run.Server().Name() + "' MORVANE_DISPLAY=x11 timeout -s KILL 120 '" +
                                DND_PROBE "' source text 600 100 >'" + log + "' 2>&1 &";
    ASSERT_EQ(testshell::System(command.c_str()), 0);
    ASSERT_TRUE(X11App::WaitForCaption("DndSource"));
    ASSERT_TRUE(uitest::Await([&] { return formtest::Slurp(log).find("ready") != std::string::npos; }));
    int place[4] = {};
    ASSERT_TRUE(Place("DndSource", place));
    Xdo({"mousemove", N(place[0] + place[2] / 2), N(place[1] + place[3] / 2), "mousedown", "1", "mousemove",
         N(place[0] + place[2] / 2 - 50), N(place[1] + place[3] / 2), "mousemove", X(x + 5), Y(y + 5), "mousemove",
         X(x), Y(y)});
    hovering();
    Xdo({"mouseup", "1"});
    uitest::Await([&] { return formtest::Slurp(log).find("drag ") != std::string::npos; });
    EXPECT_NE(formtest::Slurp(log).find("drag "), std::string::npos) << formtest::Slurp(log);
  }
};

TEST_F(DesignerDrops, ADropInARowGoesBeforeTheChildWhoseMiddleIsRightOfThePoint) {
  Start();
  Shot s;
  // Over b (60 is left of its middle, 70): the mark stands after a, at 40-43,
  // drawn as a 3 px line inverting the row's blue between a and b.
  DragTextTo(60, 20, [&] {
    EXPECT_TRUE(WaitForScreen(s, [&] { return s.At(m_x + 41, m_y + 20) == (~kBlue & 0xFFFFFF); }));
  });
  ASSERT_TRUE(WaitForCount("DropRequest", 1)) << m_run.Out();
  EXPECT_NE(m_run.Out().find("DropRequest move Gr\xC3\xBC\xC3\x9F" "e from Morvane 60 20 row b\n"), std::string::npos)
      << m_run.Out();
  // The feedback is gone with the drop.
  EXPECT_TRUE(WaitForScreen(s, [&] { return s.At(m_x + 41, m_y + 20) == kBlue; }));
  // Over a (10 is left of its middle): before the first child.
  DragTextTo(10, 20, [] {});
  ASSERT_TRUE(WaitForCount("DropRequest", 2)) << m_run.Out();
  EXPECT_NE(m_run.Out().find("DropRequest move Gr\xC3\xBC\xC3\x9F" "e from Morvane 10 20 row a\n"), std::string::npos)
      << m_run.Out();
}

TEST_F(DesignerDrops, AContainerMovedOverItsOwnChildShowsNoFeedbackAndDropsNothing) {
  Start();
  Select(150, 20, "SelectionRequest row\n");
  Shot s;
  DragTextTo(60, 20, [&] {
    // The row's insertion bar is put away for the drag and no mark shows:
    // once the drag has reached the form (the bar gone), while the bar
    // would blink.
    Shot first;
    EXPECT_TRUE(WaitForScreen(first, [&] { return first.At(m_x + 1, m_y + 30) == kGreen; }));
    HoldsWhileTheBarBlinks(s, [&] {
      EXPECT_EQ(s.At(m_x + 41, m_y + 20), kBlue);
      EXPECT_EQ(s.At(m_x + 1, m_y + 30), kGreen);
    });
  });
  // Into another container it goes; it alone is requested.
  DragTextTo(100, 300, [] {});
  ASSERT_TRUE(WaitForCount("DropRequest", 1)) << m_run.Out();
  EXPECT_EQ(m_run.Out(), "design 7A1C3E5F70914B2D8E6F1A3C5E7B9D02\nSelectionRequest row\n"
                         "DropRequest move Gr\xC3\xBC\xC3\x9F" "e from Morvane 100 300 tall null\n");
}

namespace {

// A PNG written by the designer's headless run, as screen pixels.
bool LoadShot(const std::string& path, Shot& s) {
  std::shared_ptr<plat::Bitmap> b = plat::LoadImageFile(path);
  if (!b)
    return false;
  s.w = b->Width();
  s.h = b->Height();
  s.px.resize(size_t(s.w) * size_t(s.h));
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const uint32_t c = b->GetColor(x, y);  // 0x00BBGGRR
      s.px[size_t(y) * size_t(s.w) + size_t(x)] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
  return true;
}

// The designer run headless with a and b selected, its screen written to a
// PNG; false when it did not end well.
bool HeadlessSelection(Shot& s, std::string* why) {
  widgettest::Scratch scratch("design.xml");
  const std::string png = scratch.Path("shot.png");
  const formtest::AppOutcome r = formtest::RunAppHeadless("design.xml select=a,b shot=" + png, EMULATOR_DESIGNER);
  *why = r.out + r.err;
  return r.code == 0 && r.out.find("shown\n") != std::string::npos && LoadShot(png, s);
}

}  // namespace

TEST(DesignerHeadless, TwoSelectedElementsShowTheirOutlinesOverTheFormOnTheHeadlessDisplay) {
  Shot s;
  std::string why;
  ASSERT_TRUE(HeadlessSelection(s, &why)) << why;
  // The designed form's origin: "tall" (cyan) starts 60 px below it.
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(s.Find(kCyan, x0, y0));
  y0 -= 60;
  ExpectTwoOutlined(s, x0, y0);
}

// What the X server shows of the designer's frame and overlays is what the
// headless display composes for the same selection.
TEST_F(Designer, TheScreenUnderXvfbEqualsTheHeadlessPicture) {
  Shot headless;
  std::string why;
  ASSERT_TRUE(HeadlessSelection(headless, &why)) << why;
  m_run.Start("design.xml select=a,b", EMULATOR_DESIGNER);
  m_started = true;
  ASSERT_TRUE(X11App::WaitForCaption("Designer"));
  ASSERT_TRUE(WaitForOut("shown\n")) << m_run.Out() << m_run.Err();
  int place[4] = {};
  ASSERT_TRUE(Place("Designer", place));
  Shot x11;
  int differing = 0, firstX = -1, firstY = -1;
  // The frame at 0,0 (its document places it there) with everything over it.
  const bool same = WaitForScreen(x11, [&] {
    differing = 0;
    for (int y = 0; y < place[3]; ++y)
      for (int x = 0; x < place[2]; ++x)
        if (x11.At(place[0] + x, place[1] + y) != headless.At(place[0] + x, place[1] + y) && differing++ == 0) {
          firstX = x;
          firstY = y;
        }
    return differing == 0;
  });
  EXPECT_TRUE(same) << differing << " pixels differ, the first at " << firstX << "," << firstY << ": "
                    << std::hex << x11.At(place[0] + firstX, place[1] + firstY) << " on the server, "
                    << headless.At(place[0] + firstX, place[1] + firstY) << " headless";
}

TEST_F(DesignerDrops, InAbsoluteLayoutADropNamesOnlyItsPointInTheForm) {
  Start(true);
  DragTextTo(100, 300, [] {});
  ASSERT_TRUE(WaitForCount("DropRequest", 1)) << m_run.Out();
  EXPECT_EQ(m_run.Out(), "design 7A1C3E5F70914B2D8E6F1A3C5E7B9D02\n"
                         "DropRequest move Gr\xC3\xBC\xC3\x9F" "e from Morvane 100 300 null null\n");
}

// A press on a selected movable element that moves more than 10 px asks for
// a drag of the selection; on the form (not movable) it draws a band.
TEST_F(Designer, MovingAPressedSelectedElementAsksToDragTheSelection) {
  Start();
  Select(20, 20, "SelectionRequest a\n");
  Xdo({"keydown", "ctrl"});
  Select(70, 20, "SelectionRequest b,a\n");
  Xdo({"keyup", "ctrl"});
  // Pressed away from the last click (not a double click).
  Gesture({{82, 32}, {82, 20}});
  ASSERT_TRUE(WaitForCount("DragRequest", 1)) << m_run.Out();
  EXPECT_EQ(m_run.Out(), "design 7A1C3E5F70914B2D8E6F1A3C5E7B9D02\nSelectionRequest a\nSelectionRequest b,a\n"
                         "DragRequest b,a\n");
}

// A designed form with a caption (a child window's frame on the device's
// screen): a press on its caption selects it, and the screen around it shows
// its own colour.
TEST_F(Designer, APressOnTheDesignedFormsCaptionSelectsTheForm) {
  Start(false, "design_caption.xml");
  Select(150, -10, "SelectionRequest frmDesign\n");
  Shot s;
  ASSERT_TRUE(WaitForScreen(s, [&] { return s.At(m_x + 350, m_y + 300) == 0x6CADE7; }));
}
