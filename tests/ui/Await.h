// Waiting in the X tests for the event itself: a condition checked again and
// again until it holds, bounded by wall-clock time. A bound counted in checks
// grows without limit on a loaded machine, where each check (often a program
// run against the X server) takes far longer than the pause between checks.
#pragma once

#include <gtest/gtest.h>

#include "ElementRectFile.h"
#include "XServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace uitest {

// How long a test's waits may run in all, counted from the test's start:
// inside ctest's time limit for a test (300 s), with room left to stop the
// programs it started, so that an event that never comes fails the test with
// its message instead of having ctest kill it. The bound is for an event that
// never comes: a walk that takes a minute and a half at a load of 20 must not
// reach it.
constexpr double kTestWaitSeconds = 270;

// Checks the condition until it holds; false once `seconds` have passed or
// the test has used up its time for waits (the condition is checked at least
// once).
inline bool Await(const std::function<bool()>& condition, double seconds = 30) {
  using namespace std::chrono;
  auto now = steady_clock::now();
  auto end = now + duration_cast<steady_clock::duration>(duration<double>(seconds));
  if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
    auto started = system_clock::time_point(milliseconds(test->result()->start_timestamp()));
    auto left = started + duration_cast<system_clock::duration>(duration<double>(kTestWaitSeconds)) -
                system_clock::now();
    end = std::min(end, now + duration_cast<steady_clock::duration>(left));
  }
  for (;;) {
    if (condition())
      return true;
    if (steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
}

// The colour (0xRRGGBB) the screen shows at the point (root coordinates);
// 0xFF000000 when it cannot be read.
inline uint32_t ScreenPixel(XServer& server, int x, int y) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!server.Screenshot(&pixels, &w, &h) || x < 0 || y < 0 || x >= w || y >= h)
    return 0xFF000000u;
  return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
}

// Waits until the screen shows the colour at the point (a window mapped or
// painted over it), or, with `shown` false, anything but that colour.
inline bool AwaitPixel(XServer& server, int x, int y, uint32_t rgb, bool shown = true, double seconds = 30) {
  return Await(
      [&] {
        uint32_t at = ScreenPixel(server, x, y);
        return at != 0xFF000000u && (at == rgb) == shown;
      },
      seconds);
}

// The id (as xdotool prints it) of the first visible window whose name
// matches the pattern; empty when there is none.
inline std::string WindowNamed(const std::string& pattern) {
  std::string id = XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
  return id.substr(0, id.find('\n'));
}

// The window's place on the screen (root coordinates) and size, as xwininfo
// reads them from the server; empty when there is no such window.
inline Rect WindowPlace(const std::string& id) {
  const std::string info = XServer::Output("xwininfo -id " + id + " 2>/dev/null");
  auto field = [&](const std::string& name) {
    size_t at = info.find(name);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size());
  };
  return Rect{field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}

// Waits until the X input focus is on the window (its id as xdotool prints
// it). A program moves the focus to a window it shows once it has activated
// it; keys sent before then go to the window it left.
inline bool AwaitFocus(const std::string& window, double seconds = 30) {
  std::string id = window.substr(0, window.find('\n'));
  return !id.empty() && Await(
                            [&] {
                              std::string focus = XServer::Output("xdotool getwindowfocus 2>/dev/null");
                              return focus.substr(0, focus.find('\n')) == id;
                            },
                            seconds);
}

}  // namespace uitest
