#include "X11App.h"

#include "Await.h"

#include "Shell.h"
#include <cstdlib>
#include <fstream>
#include <vector>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace formtest {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string clean;
  for (char c : text.str())
    if (c != '\r')
      clean += c;
  return clean;
}

AppOutcome RunAppHeadless(const std::string& document, const char* program) {
  char tmpl[] = "/tmp/mrv_headless_app_XXXXXX";
  const std::string home = mkdtemp(tmpl);
  AppOutcome r;
  if (testshell::System(("mkdir -m 700 '" + home + "/run' '" + home + "/config'").c_str()) != 0)
    return r;
  const std::string command = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + home + "/run' XDG_CONFIG_HOME='" +
                              home + "/config' MORVANE_DISPLAY=headless timeout -s KILL 120 " + program + " _file=" +
                              document + " >'" + home + "/out' 2>'" + home + "/err' </dev/null";
  const int status = testshell::System(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(home + "/out");
  r.err = Slurp(home + "/err");
  testshell::System(("rm -rf '" + home + "'").c_str());
  return r;
}

X11App::~X11App() {
  if (m_app.joinable())
    m_app.join();
  if (!m_home.empty())
    testshell::System(("rm -rf '" + m_home + "'").c_str());
}

bool X11App::Prepare(std::string* why) {
  if (!uitest::XServer::Have("Xvfb") || !uitest::XServer::Have("xdotool") || !uitest::XServer::Have("xwd")) {
    *why = "Xvfb, xdotool or xwd missing";
    return false;
  }
  if (!m_server.Start()) {
    *why = "no Xvfb could be started";
    return false;
  }
  char tmpl[] = "/tmp/mrv_x11app_XXXXXX";
  m_home = mkdtemp(tmpl);
  return testshell::System(("mkdir -m 700 '" + m_home + "/run' '" + m_home + "/config'").c_str()) == 0;
}

void X11App::Start(const std::string& document, const char* program, int seconds) {
  m_app = std::thread([this, document, program, seconds] {
    std::string command = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + m_home + "/run' XDG_CONFIG_HOME='" +
                          m_home + "/config' MORVANE_DISPLAY=x11 DISPLAY='" + m_server.Name() +
                          "' timeout -s KILL " + std::to_string(seconds) + " " + program + " _file=" + document +
                          " >'" + m_home + "/out' 2>'" +
                          m_home + "/err' </dev/null";
    // The program's own bound is the life above: the shell's wait must not
    // end it sooner (a long walk outlives the wait's shorter default).
    int status = testshell::System(command.c_str(), seconds + 30);
    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
}

int X11App::Join() {
  if (m_app.joinable())
    m_app.join();
  return m_code;
}

std::string X11App::Out() const { return Slurp(m_home + "/out"); }
std::string X11App::Err() const { return Slurp(m_home + "/err"); }

bool X11App::WaitForCaption(const std::string& caption) {
  // Looked for again and again, bounded by the test's time for waits (not by
  // a fixed time that a loaded machine runs past).
  return uitest::Await(
      [&] { return uitest::XServer::Run({"xdotool", "search", "--name", "^" + caption + "$"}) == 0; },
      uitest::kTestWaitSeconds);
}

void X11App::Move(int x, int y) { uitest::XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }

void X11App::Drag(int x, int y, int dx, int dy) {
  // One xdotool run: the application gets the press, each move and the
  // release in order, as its own mouse messages, each carrying its point,
  // however late it handles them.
  std::vector<std::string> steps{"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
  for (int s = 1; s <= 3; ++s)
    steps.insert(steps.end(), {"mousemove", std::to_string(x + dx * s / 3), std::to_string(y + dy * s / 3)});
  steps.insert(steps.end(), {"mouseup", "1"});
  uitest::XServer::Run(steps);
}

}  // namespace formtest
