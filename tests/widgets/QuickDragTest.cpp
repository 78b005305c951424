// Gestures that reach an application all at once, as on a loaded machine:
// the application's process is stopped, the whole gesture is queued on the
// X server, and the process goes on. What the gesture gives must not depend
// on how late the application reads it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "WidgetX11.h"

using uitest::XServer;
using widgettest::N;
using widgettest::Xdo;

namespace {

// The process id the document shows in its caption ("<prefix> pid <n>"),
// once the window is up; 0 when it does not show.
pid_t ShownPid(const std::string& prefix) {
  if (XServer::Run({"timeout", "20", "xdotool", "search", "--sync", "--name", "^" + prefix + " pid [0-9]+$"}) != 0)
    return 0;
  const std::string name =
      XServer::Output("xdotool search --name '^" + prefix + " pid [0-9]+$' getwindowname 2>/dev/null | head -1");
  std::smatch m;
  if (!std::regex_search(name, m, std::regex("pid ([0-9]+)")))
    return 0;
  return pid_t(std::stol(m[1]));
}

class QuickDragX11 : public widgettest::WidgetX11 {
protected:
  // Runs the document and waits for its caption to show the process id;
  // the form's client area is then at (m_cx, m_cy).
  bool Launch(const std::string& document, const std::string& prefix) {
    m_run.Start(document);
    m_pid = ShownPid(prefix);
    return m_pid != 0 && FindClient(m_cx, m_cy);
  }
  // Points the mouse at (x, y), then queues a press there, a move to
  // (toX, toY) and the release while the application is stopped.
  bool QuickGesture(int x, int y, int toX, int toY) {
    Xdo({"mousemove", N(x), N(y)});
    return XServer::WhileStopped(m_pid, {"mousedown", "1", "mousemove", N(toX), N(toY), "mouseup", "1"});
  }
  pid_t m_pid = 0;
  int m_cx = 0, m_cy = 0;
};

}  // namespace

// A press on a push button, a move and a release that the application gets
// together: a move past the drag threshold fires "DragRequest" (measured
// from where the press happened, not from where the pointer is when the
// press is handled) and does not click; a move within the threshold clicks.
TEST_F(QuickDragX11, AWholeGestureQueuedAtOnceStillDragsOrClicksAPushButton) {
  ASSERT_TRUE(Launch("quickdrag.xml", "QuickDrag"));
  const int tx = m_cx + 50, ty = m_cy + 25;  // the middle of "tap"
  const struct {
    int dx, dy;
    const char* gives;
  } cases[] = {{200, 140, "drag"}, {3, 2, "click"}, {0, 120, "drag"}};
  int step = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(QuickGesture(tx, ty, tx + c.dx, ty + c.dy));
    ASSERT_TRUE(formtest::X11App::WaitForCaption("QuickDrag " + std::to_string(++step) + " " + c.gives))
        << c.dx << "," << c.dy << " should give a " << c.gives;
  }
  Xdo({"key", "alt+F4"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "tap DragRequest\ntap Clicked true\ntap DragRequest\n");
}

// The same for a row of a tree (a grid): the press, the move past the
// threshold and the release, read together, still request the drag.
TEST_F(QuickDragX11, AWholeGestureQueuedAtOnceStillDragsATreeRow) {
  ASSERT_TRUE(Launch("quickdrag_tree.xml", "QuickTree"));
  // From "Alpha", the tree's first row, to the form right of the tree.
  ASSERT_TRUE(QuickGesture(m_cx + 40, m_cy + 18, m_cx + 250, m_cy + 170));
  ASSERT_TRUE(formtest::X11App::WaitForCaption("QuickTree 1 drag"));
  Xdo({"key", "alt+F4"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "tree DragRequest\n");
}
