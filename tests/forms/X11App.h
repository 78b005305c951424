// A document of apps/ run by the morvane program on a private X server, in a
// thread of the test: the test drives the server (xdotool, xwd) meanwhile
// and reads what the scripts printed and the exit code once it has ended.
#pragma once

#include <string>
#include <thread>

#include "XServer.h"

namespace formtest {

// A file's text without carriage returns.
std::string Slurp(const std::string& path);

// A document of apps/ run headless by the morvane program (or another
// program given by path) in a scratch home: its exit code and what it wrote.
struct AppOutcome {
  int code = -1;
  std::string out, err;
};
AppOutcome RunAppHeadless(const std::string& document, const char* program = MORVANE_LOADER);

class X11App {
public:
  X11App() = default;
  ~X11App();
  X11App(const X11App&) = delete;
  X11App& operator=(const X11App&) = delete;

  // A scratch home and the server; false (with the reason) when either is
  // missing.
  bool Prepare(std::string* why);
  // Runs the document with the morvane program, or another given by path;
  // a program still running after `seconds` is killed.
  void Start(const std::string& document, const char* program = MORVANE_LOADER, int seconds = kAppSeconds);
  // Waits for the program to end; its exit code.
  int Join();
  std::string Out() const;
  std::string Err() const;
  uitest::XServer& Server() { return m_server; }
  // The scratch home: its config/ holds the application's settings file.
  const std::string& Home() const { return m_home; }

  // How long the program may run in all: past the test's time for waits
  // (uitest::kTestWaitSeconds), within ctest's bound of 300 s.
  static constexpr int kAppSeconds = 285;

  // The application shows how far it got in a window name.
  static bool WaitForCaption(const std::string& caption);
  static void Move(int x, int y);
  // Presses the left button at (x, y), moves by (dx, dy) in three steps and
  // releases it.
  static void Drag(int x, int y, int dx, int dy);

private:
  uitest::XServer m_server;
  std::string m_home;
  std::thread m_app;
  int m_code = -1;
};

}  // namespace formtest
