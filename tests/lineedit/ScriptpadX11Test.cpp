// The scriptpad example run by the studio's program on a private X server
// and driven with xdotool: its colours on the screen, the completion list
// its code-hint handler fills, and a fold margin click that hides a block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Await.h"
#include "X11App.h"
#include "XServer.h"

using formtest::X11App;
using uitest::XServer;

namespace {

std::string N(int v) { return std::to_string(v); }

void Press(const std::vector<std::string>& steps) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), steps.begin(), steps.end());
  XServer::Run(command);
}

// Pixels of a screenshot, with the rows and columns where a colour shows.
struct Shot {
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  bool Take(XServer& server) { return server.Screenshot(&px, &w, &h); }
  // Takes screenshots until one shows what is asked (a repaint may come a
  // while after the caption on a loaded machine), within the test's time.
  bool TakeWhen(XServer& server, const std::function<bool(const Shot&)>& shows) {
    return uitest::Await([&] { return Take(server) && shows(*this); });
  }
  // Within 12 steps of the colour in each channel (text is smoothed).
  bool Near(int x, int y, uint32_t rgb) const {
    const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
    for (int shift : {0, 8, 16}) {
      const int a = int((p >> shift) & 0xFF), b = int((rgb >> shift) & 0xFF);
      if (a - b > 12 || b - a > 12)
        return false;
    }
    return true;
  }
  // The box of the pixels of a colour inside a rectangle; false when none.
  bool Box(uint32_t rgb, int left, int top, int right, int bottom, int& x0, int& y0, int& x1, int& y1) const {
    x0 = y0 = 1 << 30;
    x1 = y1 = -1;
    for (int y = std::max(0, top); y < std::min(h, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(w, right); ++x)
        if (Near(x, y, rgb)) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return x1 >= 0;
  }
};

constexpr uint32_t kFormBlue = 0x336699;  // the form's background
constexpr uint32_t kKeyword = 0x008000;   // LanguageKeyword
constexpr uint32_t kComment = 0x808080;   // Comment, CommentLine (and the fold boxes)

TEST(ScriptpadX11, ColoursCompletionAndFoldingAsAUserSeesThem) {
  X11App run;
  std::string why;
  if (!run.Prepare(&why))
    GTEST_SKIP() << why;
  run.Start(MORVANE_EXAMPLES "/scriptpad/scriptpad.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Scriptpad ready")) << run.Err();
  // The form's client area starts at the first pixel of its blue; the
  // editor stands at (10, 10) in it, 440 x 340.
  int cx = -1, cy = -1, ignore = 0;
  Shot shot;
  ASSERT_TRUE(shot.TakeWhen(run.Server(), [&](const Shot& s) {
    int x0, y0, x1, y1;
    return s.Box(kFormBlue, 0, 0, s.w, s.h, cx, cy, ignore, ignore) &&
           s.Box(kKeyword, cx + 10, cy + 10, cx + 450, cy + 350, x0, y0, x1, y1) && y1 - y0 > 20;
  }));
  const int left = cx + 10, top = cy + 10, right = left + 440, bottom = top + 340;
  // Line 2 starts with the keyword "function" in green, below the comment
  // of line 1 in grey; the text starts where the keyword does.
  int kx0, ky0, kx1, ky1, gx0, gy0, gx1, gy1;
  ASSERT_TRUE(shot.Box(kKeyword, left, top, right, bottom, kx0, ky0, kx1, ky1));
  ASSERT_TRUE(shot.Box(kComment, kx0, top, right - 20, ky0, gx0, gy0, gx1, gy1));
  EXPECT_LT(gy1, ky0);
  EXPECT_GE(gx0, kx0);
  // The green of line 2 and of "var" on line 3: two lines.
  const int lineHeight = ky0 - gy0;
  ASSERT_GT(lineHeight, 6);
  EXPECT_GT(ky1 - ky0, lineHeight);

  // "app." asks the handler, which shows what app holds; Down and Return
  // insert the second entry.
  Press({"type", "--delay", "60", "app."});
  ASSERT_TRUE(X11App::WaitForCaption("Scriptpad hint 1"));
  Press({"sleep", "0.3", "key", "Down", "sleep", "0.2", "key", "Return", "sleep", "0.3"});

  // The fold box beside line 2 (grey, left of the text in the keyword's
  // band) folds the block: the green of line 3 goes.
  int bx0, by0, bx1, by1;
  ASSERT_TRUE(shot.Box(kComment, left, ky0, kx0, ky0 + lineHeight, bx0, by0, bx1, by1));
  Press({"mousemove", N((bx0 + bx1) / 2), N((by0 + by1) / 2), "click", "1"});
  // Waits for the repaint (a loaded machine may take a while).
  int fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 1 << 20;
  uitest::Await([&] {
    Shot folded;
    return folded.Take(run.Server()) && folded.Box(kKeyword, left, top, right, bottom, fx0, fy0, fx1, fy1) &&
           fy1 - fy0 < lineHeight;
  });
  EXPECT_EQ(fy0, ky0);
  EXPECT_LT(fy1 - fy0, lineHeight);

  // Done writes the script out and ends the application.
  Press({"mousemove", N(cx + 505), N(cy + 25), "click", "1"});
  EXPECT_EQ(run.Join(), 0) << run.Err();
  EXPECT_EQ(run.Out(),
            "// Scriptpad: type app. to see what the application holds.\n"
            "function greet(name) {\n"
            "  var text = \"Hello, \" + name;\n"
            "  return text;\n"
            "}\n"
            "app.forms\n");
}

}  // namespace

namespace {

// The same document with the studio's program and with morvane: with the
// code editor the frame holds the editor's white page; without it the
// frame shows alone over the form's red, and the members still answer.
TEST(LineEditFrameX11, TheFrameShowsWithAndWithoutTheEditor) {
  const struct {
    const char* program;
    bool editor;
  } programs[] = {{MORVANE_LOADER, true}, {MORVANE_PLAIN_LOADER, false}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    X11App run;
    std::string why;
    if (!run.Prepare(&why))
      GTEST_SKIP() << why;
    run.Start("frame.xml", p.program);
    ASSERT_TRUE(X11App::WaitForCaption("Frame ready")) << run.Err();
    int cx = -1, cy = -1, ignore = 0;
    Shot shot;
    ASSERT_TRUE(shot.TakeWhen(run.Server(), [&](const Shot& s) {
      return s.Box(0xFF0000, 0, 0, s.w, s.h, cx, cy, ignore, ignore) && !s.Near(cx + 20, cy + 80, 0xFF0000) &&
             s.Near(cx + 120, cy + 100, p.editor ? 0xFFFFFF : 0xFF0000);
    }));
    // The editor stands at (20, 20), 200 x 120: its left edge is its frame.
    for (int y : {40, 80, 120})
      EXPECT_FALSE(shot.Near(cx + 20, cy + y, 0xFF0000)) << y;
    EXPECT_EQ(shot.Near(cx + 120, cy + 100, 0xFFFFFF), p.editor);
    EXPECT_EQ(shot.Near(cx + 120, cy + 100, 0xFF0000), !p.editor);
    Press({"mousemove", N(cx + 260), N(cy + 35), "click", "1"});
    EXPECT_EQ(run.Join(), 0) << run.Err();
    EXPECT_EQ(run.Out(), std::string("caption var shown = true; line 0\n"));
  }
}

}  // namespace
