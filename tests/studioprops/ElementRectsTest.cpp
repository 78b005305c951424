// The studio under a private X server with MORVANE_ELEMENT_RECTS set: the
// file names the main form where the X server has its window, and follows
// the layout when the window changes size.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Child.h"
#include "StudioHome.h"
#include "XServer.h"

namespace {

struct Rect {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The rectangle of one line of the file ("<form> <name> x y w h"), or an
// empty rectangle when the file or the line is not there.
Rect Line(const std::string& file, const std::string& form, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string f, n;
    Rect r;
    if (fields >> f >> n >> r.x >> r.y >> r.width >> r.height && f == form && n == name)
      return r;
  }
  return Rect{};
}

// Waits (generously) until the line reads as the predicate wants.
template <class Test>
Rect Await(const std::string& file, const std::string& form, const std::string& name, Test test) {
  Rect r;
  for (int i = 0; i < 600; ++i) {
    r = Line(file, form, name);
    if (test(r))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return r;
}

// x, y, width and height of the window as the X server has it.
Rect Geometry(const std::string& window) {
  std::string out = uitest::XServer::Output("xdotool getwindowgeometry --shell " + window);
  Rect r;
  auto value = [&](const char* key) {
    size_t at = out.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::string(key).size() + 1);
  };
  r.x = value("X");
  r.y = value("Y");
  r.width = value("WIDTH");
  r.height = value("HEIGHT");
  return r;
}

}  // namespace

TEST(ElementRects, TheFileNamesTheMainFormWhereTheWindowIsAndFollowsItsSize) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  studiotest::Home home("rects");
  std::string file = home.root + "/rects.txt";
  uitest::ScopedEnv display("MORVANE_DISPLAY", "x11");
  uitest::ScopedEnv rects("MORVANE_ELEMENT_RECTS", file);
  debugtest::Child studio = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);

  Rect form = Await(file, "frmMain", "frmMain", [](const Rect& r) { return r.width > 0; });
  ASSERT_GT(form.width, 0) << studio.output;
  std::string window = uitest::XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio$' | head -1");
  window.erase(window.find_last_not_of("\n") + 1);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(form, Geometry(window));
  // Every element lies inside its form.
  Rect button = Line(file, "frmMain", "btnGetStarted");
  ASSERT_GT(button.width, 0);
  EXPECT_GE(button.x, form.x);
  EXPECT_LE(button.x + button.width, form.x + form.width);

  // A wider window: the line follows once the layout has.
  Rect middle = Line(file, "frmMain", "grpMiddle");
  uitest::XServer::Run({"xdotool", "windowsize", window, std::to_string(form.width + 200), std::to_string(form.height)});
  Rect wider = Await(file, "frmMain", "frmMain", [&](const Rect& r) { return r.width == form.width + 200; });
  EXPECT_EQ(wider.width, form.width + 200);
  Rect moved = Await(file, "frmMain", "grpMiddle", [&](const Rect& r) { return r.width == middle.width + 200; });
  EXPECT_EQ(moved.width, middle.width + 200);

  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}
