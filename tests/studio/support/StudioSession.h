// The studio program on a document under a private X server, driven with
// xdotool as a user drives it and clicking by the names the element
// rectangle file gives. A test fixture calls Open() from its SetUp with the
// document to copy into its home; the studio (`studio`) and one other
// program the test runs (`other`: an application, a second studio) are
// ended at teardown. The studio writes the message boxes it
// shows to its output; a box whose caption the test did not name in
// expectedBoxes ends the wait it shows during and fails the test with its
// text.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "ElementRectFile.h"
#include "StudioHome.h"
#include "XServer.h"

namespace studiotest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A short pause between two checks of a condition.
inline void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The ids of the studio's visible windows (a tooltip or a drop-down is one
// more).
inline std::set<std::string> VisibleWindows() {
  std::istringstream lines(uitest::XServer::Output("xdotool search --onlyvisible --class Morvane 2>/dev/null"));
  std::set<std::string> ids;
  for (std::string line; std::getline(lines, line);)
    ids.insert(line);
  return ids;
}
// Waits for a studio window that was not among `before` (a tooltip, a
// drop-down): its id, or "" when none showed.
inline std::string AwaitNewWindow(const std::set<std::string>& before) {
  std::string added;
  uitest::Await([&] {
    for (const std::string& id : VisibleWindows())
      if (!before.count(id))
        added = id;
    return !added.empty();
  });
  return added;
}

class UserSession : public testing::Test {
protected:
  using Rect = uitest::Rect;
  using XServer = uitest::XServer;

  explicit UserSession(const std::string& tag) : home(tag) {}

  // Starts the X server (the test is skipped without Xvfb or xdotool); the
  // studio will write its element rectangles into `rects`.
  void StartX() {
    if (!x.Start(1280, 1024) || !XServer::Have("xdotool"))
      GTEST_SKIP() << "no Xvfb or xdotool";
    root = home.root;
    rects = root + "/rects.txt";
    env.emplace_back(new uitest::ScopedEnv("MORVANE_DISPLAY", "x11"));
    env.emplace_back(new uitest::ScopedEnv("MORVANE_ELEMENT_RECTS", rects));
    env.emplace_back(new uitest::ScopedEnv("MORVANE_LOG_MESSAGE_BOXES", "1"));
  }
  // StartX, and the document copied into the home as `name`, for the studio
  // to open.
  void Open(const std::string& source, const std::string& name) {
    StartX();
    if (IsSkipped())
      return;
    document = root + "/" + name;
    std::filesystem::copy_file(source, document);
  }
  // Puts a window manager (openbox) on the screen StartX started; the test
  // is skipped without openbox or xprop.
  void StartWindowManager() {
    if (!XServer::Have("openbox") || !XServer::Have("xprop"))
      GTEST_SKIP() << "openbox or xprop missing";
    std::string openbox = XServer::Output("command -v openbox");
    openbox.erase(openbox.find_last_not_of('\n') + 1);
    wm = debugtest::Spawn({openbox, "--sm-disable"});
    // It has taken the screen once it names itself on the root window.
    ASSERT_TRUE(uitest::Await([] {
      return XServer::Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
             std::string::npos;
    })) << "openbox never took the screen";
  }
  void TearDown() override {
    End(other);
    End(studio);
    End(wm);
    env.clear();
    if (HasFailure())
      std::fprintf(stderr, "Xvfb %s said:\n%s\n", x.Name().c_str(), x.Log().c_str());
  }

  // True (once reported as a failure) when the studio showed a message box
  // whose caption is not in expectedBoxes.
  bool UnexpectedBox() {
    if (studio.pid <= 0)
      return false;
    debugtest::Collect(studio);
    std::istringstream lines(studio.output);
    for (std::string line; std::getline(lines, line);) {
      const std::string mark = "message box: ";
      if (line.compare(0, mark.size(), mark) != 0)
        continue;
      std::string box = line.substr(mark.size());
      std::string caption = box.substr(0, box.find(": "));
      if (std::find(expectedBoxes.begin(), expectedBoxes.end(), caption) != expectedBoxes.end())
        continue;
      if (!m_boxReported)
        ADD_FAILURE() << "an unexpected message box: " << box;
      m_boxReported = true;
      return true;
    }
    return false;
  }

  // Starts a studio. The rectangles an earlier studio of the test wrote
  // describe windows that are gone: they are removed first, so that what
  // the test reads next is this studio's.
  debugtest::Child SpawnStudio(const std::vector<std::string>& argv) {
    if (!rects.empty())
      std::filesystem::remove(rects);
    return debugtest::Spawn(argv);
  }

  // Ends a program the test started (a minute for it to go) and forgets it;
  // nothing when none runs.
  static void End(debugtest::Child& child) {
    if (child.pid > 0) {
      kill(child.pid, SIGTERM);
      debugtest::Finish(child, 60);
    }
    child = debugtest::Child();
  }

  // The rectangle of an element of the file (of that form, or of any with
  // one argument); empty when it is not there.
  Rect Line(const std::string& form, const std::string& name) {
    return uitest::FindElementRect(ReadAll(rects), name, form);
  }
  Rect Line(const std::string& name) { return Line("", name); }
  // Waits (generously) until the line is there, holds still and reads as
  // the test wants; the last reading.
  template <class Test>
  Rect AwaitThat(const std::string& form, const std::string& name, Test test, double seconds = 30) {
    Rect last;
    uitest::Await(
        [&] {
          if (UnexpectedBox())
            return true;
          Rect now = Line(form, name);
          bool still = !now.Empty() && now == last;
          last = now;
          return still && test(now);
        },
        seconds);
    return last;
  }
  // Waits (generously) for the line, then until it holds still; empty when
  // it never did.
  Rect Await(const std::string& form, const std::string& name, double seconds = 30) {
    Rect last;
    bool still = uitest::Await(
        [&] {
          if (UnexpectedBox())
            return true;
          Rect now = Line(form, name);
          bool same = !now.Empty() && now == last;
          last = now;
          return same;
        },
        seconds);
    return still && !m_boxReported ? last : Rect{};
  }
  Rect Await(const std::string& name, double seconds = 30) { return Await("", name, seconds); }
  // Waits (generously) for an element of a form shown on its design page:
  // its rectangle from the form's top-left, which is where the form shows
  // it in its own window when a program runs it; empty when it never
  // showed.
  Rect AwaitInForm(const std::string& form, const std::string& name) {
    Rect at = Await(form, name), whole = Await(form, form);
    if (at.Empty() || whole.Empty())
      return Rect{};
    return Rect{at.x - whole.x, at.y - whole.y, at.width, at.height};
  }
  // Waits (generously) until the line is gone.
  bool Gone(const std::string& form, const std::string& name) {
    return uitest::Await([&] { return UnexpectedBox() || Line(form, name).Empty(); }) && !m_boxReported;
  }
  bool Gone(const std::string& name) { return Gone("", name); }
  // Waits (generously) until a visible window's name matches the pattern
  // (or, not shown, none does).
  bool AwaitWindow(const std::string& pattern, bool shown = true) {
    return uitest::Await([&] {
      return UnexpectedBox() ||
             XServer::Output("timeout 20 xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty() != shown;
    }) && !m_boxReported;
  }
  // Waits (generously: a minute) for a visible window whose name matches
  // the pattern; the first one's id, or "" when none came.
  static std::string VisibleWindowId(const std::string& pattern) {
    std::string id;
    uitest::Await([&] {
      id = XServer::Output("timeout 20 xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
      return !id.empty();
    }, 60);
    return id.substr(0, id.find('\n'));
  }
  // Waits (generously) until the studio's output holds the text so many
  // times.
  bool AwaitOutput(const std::string& text, int count = 1) {
    return uitest::Await([&] {
      debugtest::Collect(studio);
      int n = 0;
      for (size_t at = studio.output.find(text); at != std::string::npos; at = studio.output.find(text, at + 1))
        ++n;
      return n >= count;
    }, 90);
  }
  // Clicks the +/- box of a project tree row (at that depth below the
  // root); false when the row never showed.
  [[nodiscard]] bool Expand(const std::string& row, int depth) {
    Rect r = Await("frmMain", row);
    if (r.Empty())
      return false;
    Xdo({"mousemove", std::to_string(r.x + 12 + 20 * depth), std::to_string(r.y + r.height / 2)});
    Xdo({"click", "1"});
    return true;
  }
  // The studio's visible windows and the wait for a new one (below).
  static std::set<std::string> VisibleWindows() { return studiotest::VisibleWindows(); }
  static std::string AwaitNewWindow(const std::set<std::string>& before) { return studiotest::AwaitNewWindow(before); }
  // Clicks the middle of the element of the form ("" for any form) once it
  // shows, as a user does: the pointer moves there, then the button is
  // pressed. False when the element never showed.
  [[nodiscard]] bool Click(const std::string& form, const std::string& name) {
    Rect r = Await(form, name);
    if (r.Empty())
      return false;
    Xdo({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)});
    Xdo({"click", "1"});
    return true;
  }
  // The screen as it is now, kept (as a binary PPM picture, with the
  // element rectangles beside it) under that name in the test's home for a
  // look when a step fails, and in MORVANE_TEST_SHOTS when that names a
  // folder.
  void KeepScreen(const std::string& name) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!x.Screenshot(&pixels, &width, &height))
      return;
    const char* keep = std::getenv("MORVANE_TEST_SHOTS");
    const std::string folder = keep && *keep ? keep : root;
    if (folder != root)
      std::ofstream(folder + "/" + name + ".rects") << ReadAll(rects);
    std::ofstream out(folder + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
      const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
      out.write(rgb, 3);
    }
  }
  // Runs xdotool (given a minute: an X server that stops answering fails
  // the step instead of holding the test).
  static void Xdo(const std::vector<std::string>& steps) {
    std::vector<std::string> command{"timeout", "60", "xdotool"};
    command.insert(command.end(), steps.begin(), steps.end());
    XServer::Run(command);
  }

  std::vector<std::string> expectedBoxes;  // captions
  Home home;
  XServer x;
  std::string root, rects, document;
  std::vector<std::unique_ptr<uitest::ScopedEnv>> env;
  debugtest::Child studio, other, wm;  // wm: the window manager, when one was started

private:
  bool m_boxReported = false;
};

}  // namespace studiotest
