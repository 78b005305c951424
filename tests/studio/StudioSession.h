// The studio program on a document under a private X server, driven with
// xdotool as a user drives it and clicking by the names the element
// rectangle file gives. A test fixture calls Open() from its SetUp with the
// document to copy into its home.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// One step of the tests' waits, each bounded by a number of steps.
inline void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

class UserSession : public testing::Test {
protected:
  using Rect = uitest::Rect;
  using XServer = uitest::XServer;

  explicit UserSession(const std::string& tag) : home(tag) {}

  // Starts the X server (the test is skipped without Xvfb or xdotool) and
  // copies the document into the home as `name`, which the studio opens.
  void Open(const std::string& source, const std::string& name) {
    if (!x.Start(1280, 1024) || !XServer::Have("xdotool"))
      GTEST_SKIP() << "no Xvfb or xdotool";
    root = home.root;
    rects = root + "/rects.txt";
    document = root + "/" + name;
    std::filesystem::copy_file(source, document);
    env.emplace_back(new uitest::ScopedEnv("MORVANE_DISPLAY", "x11"));
    env.emplace_back(new uitest::ScopedEnv("MORVANE_ELEMENT_RECTS", rects));
  }
  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
    env.clear();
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
  Rect AwaitThat(const std::string& form, const std::string& name, Test test, int tries = 400) {
    Rect last;
    for (int i = 0; i < tries; ++i) {
      Rect now = Line(form, name);
      if (!now.Empty() && now == last && test(now))
        return now;
      last = now;
      Pause();
    }
    return last;
  }
  // Waits (generously) for the line, then until it holds still; empty when
  // it never did.
  Rect Await(const std::string& form, const std::string& name, int tries = 400) {
    Rect last;
    for (int i = 0; i < tries; ++i) {
      Rect now = Line(form, name);
      if (!now.Empty() && now == last)
        return now;
      last = now;
      Pause();
    }
    return Rect{};
  }
  Rect Await(const std::string& name, int tries = 400) { return Await("", name, tries); }
  // Waits (generously) until the line is gone.
  bool Gone(const std::string& form, const std::string& name) {
    for (int i = 0; i < 400; ++i) {
      if (Line(form, name).Empty())
        return true;
      Pause();
    }
    return false;
  }
  bool Gone(const std::string& name) { return Gone("", name); }
  // Waits (generously) until a visible window's name matches the pattern
  // (or, not shown, none does).
  static bool AwaitWindow(const std::string& pattern, bool shown = true) {
    for (int i = 0; i < 400; ++i) {
      bool there = !XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty();
      if (there == shown)
        return true;
      Pause();
    }
    return false;
  }
  static void Xdo(const std::vector<std::string>& steps) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), steps.begin(), steps.end());
    XServer::Run(command);
  }

  Home home;
  XServer x;
  std::string root, rects, document;
  std::vector<std::unique_ptr<uitest::ScopedEnv>> env;
  debugtest::Child studio;
};

}  // namespace studiotest
