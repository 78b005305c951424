// Popups and scrolling as a user meets them: documents of apps/ run by the
// morvane program on a private X server, driven with xdotool; the screen
// (xwd) and what the scripts print are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Await.h"
#include "X11App.h"
#include "XServer.h"
#include "ui/DT_UI_Utility.h"

using formtest::X11App;
using uitest::XServer;

namespace {

struct Screen {
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; }
  // The smallest rectangle holding every pixel of the colour (0xRRGGBB);
  // empty when none has it.
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left; }
  };
  Box Find(uint32_t rgb) const {
    Box b{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) == rgb) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x + 1);
          b.bottom = std::max(b.bottom, y + 1);
        }
    return b.right == 0 ? Box{} : b;
  }
};

Screen Shot(XServer& server) {
  Screen s;
  EXPECT_TRUE(server.Screenshot(&s.px, &s.w, &s.h));
  return s;
}

void Click(int x, int y, int button) {
  XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                std::to_string(button)});
}

class FormsX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!m_run.Prepare(&why))
      GTEST_SKIP() << why;
  }
  X11App m_run;
};

}  // namespace

// The popup is 120 x 200 and magenta inside a one-pixel black frame. Its
// anchor lies near the top of the screen, so the popup, right-aligned with
// it and above it, would stick out: it is pushed back inside the work area
// (without a window manager, the whole screen).
TEST_F(FormsX11, APopupAtTopOpensAboveItsElementPushedInsideTheWorkAreaAndAClickOutsideEndsIt) {
  m_run.Start("popup.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Popups ready"));
  Screen::Box anchor;
  ASSERT_TRUE(uitest::Await([&] { return !(anchor = Shot(m_run.Server()).Find(0xFF0000)).Empty(); }));
  ASSERT_LT(anchor.top - 200, 0) << "the anchor is not near enough to the top";
  Click((anchor.left + anchor.right) / 2, (anchor.top + anchor.bottom) / 2, 3);
  ASSERT_TRUE(X11App::WaitForCaption("Popup shown"));
  // The popup once it is painted whole.
  Screen s = Shot(m_run.Server());
  Screen::Box inside;
  uitest::Await([&] {
    s = Shot(m_run.Server());
    inside = s.Find(0xFF00FF);
    return !inside.Empty() && inside.right - inside.left == 118 && inside.bottom - inside.top == 198;
  });
  ASSERT_FALSE(inside.Empty()) << "no popup on the screen";
  // The window is the magenta area and its frame.
  const int left = inside.left - 1, top = inside.top - 1, right = inside.right + 1, bottom = inside.bottom + 1;
  EXPECT_EQ(right - left, 120);
  EXPECT_EQ(bottom - top, 200);
  EXPECT_EQ(s.At(left, top), 0u);
  EXPECT_EQ(right, anchor.right) << "right-aligned with its element";
  EXPECT_EQ(top, 0) << "pushed inside the work area";
  // A click outside every window of the application ends the popup.
  Click(s.w - 20, s.h - 20, 1);
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "popup close true\nended anchor  false\nclose\n");
}

// The pane is 200 x 100 with ten children of 25 px stacked (250 px): 150 px
// too tall, a bar of range 0..10 whose steps are 15 px each. A right click
// names the child under the pointer.
TEST_F(FormsX11, ContentTooTallShowsABarAndDraggingItsThumbToFourScrollsSixtyPixels) {
  const uint32_t colours[10] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                                0xFF00FF, 0x800000, 0x008000, 0x000080, 0x808000};
  m_run.Start("scroll.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Scroll ready"));
  Screen::Box first;
  ASSERT_TRUE(uitest::Await([&] { return !(first = Shot(m_run.Server()).Find(colours[0])).Empty(); }));
  const int ox = first.left, oy = first.top;
  // The pane's first rows: child k covers rows 25k - scrolled onwards.
  // Waits until the pane shows the rows scrolled, then compares them.
  auto expectScrolled = [&](int scrolled) {
    uitest::Await([&] {
      Screen now = Shot(m_run.Server());
      if (now.px.empty())
        return false;
      for (int row : {0, 14, 15, 39, 40, 99})
        if (now.At(ox + 10, oy + row) != colours[(row + scrolled) / 25])
          return false;
      return true;
    });
    Screen now = Shot(m_run.Server());
    for (int row : {0, 14, 15, 39, 40, 99}) {
      int child = (row + scrolled) / 25;
      EXPECT_EQ(now.At(ox + 10, oy + row), colours[child]) << "row " << row << " scrolled " << scrolled;
    }
  };
  expectScrolled(0);
  Click(ox + 10, oy + 20, 3);
  ASSERT_TRUE(X11App::WaitForCaption("Scroll context 1"));

  // The bar's geometry: arrows as tall as the bar is wide, the thumb the
  // larger of its minimum and the track less 4 px per step, at most 4/5 of
  // the track.
  const int a = GetHScrollArrowWidth(), track = 100 - 2 * a;
  const int thumb = std::min(track * 4 / 5, std::max(std::max(30, GetVThumbHeight()), track - 40));
  const int barX = ox + 200 - a / 2;
  const int dy = (4 * (track - thumb) + 5) / 10;  // four steps of the range
  X11App::Drag(barX, oy + a + thumb / 2, 0, dy);
  expectScrolled(60);
  Click(ox + 10, oy + 20, 3);
  ASSERT_TRUE(X11App::WaitForCaption("Scroll context 2"));

  // Dragged past the end of the track: the last step shows the content's
  // bottom, 150 px down.
  X11App::Drag(barX, oy + a + dy + thumb / 2, 0, 100);
  expectScrolled(150);
  Click(ox + 10, oy + 20, 3);
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "ready\ncontext c0\ncontext c3\ncontext c6\n");
}

// Two open forms without fields: a form activated again by a click takes the
// keyboard itself, so Escape closes the form clicked last; each activation
// fires "Activate" once.
TEST_F(FormsX11, EscapeClosesTheFormActivatedLastByAClick) {
  m_run.Start("escape.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Escape ready"));
  Click(100, 75, 1);
  ASSERT_TRUE(X11App::WaitForCaption("Main active 2"));
  Click(400, 75, 1);
  ASSERT_TRUE(X11App::WaitForCaption("Two active 2"));
  XServer::Run({"xdotool", "key", "Escape"});
  // Two's window goes: the main form is activated in its place.
  ASSERT_TRUE(X11App::WaitForCaption("Main active 3"));
  XServer::Run({"xdotool", "key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "main activated 1\n"
            "two activated 1\n"
            "main activated 2\n"
            "two activated 2\n"
            "two close\n"
            "main activated 3\n"
            "main close\n");
}
