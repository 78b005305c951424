#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include "../Shell.h"
#include "../TestWait.h"

extern char** environ;

namespace uitest {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
  const char* old = std::getenv(name);
  m_had = old != nullptr;
  if (old) m_old = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (m_had) setenv(m_name, m_old.c_str(), 1);
  else unsetenv(m_name);
}

XServer::~XServer() { Stop(); }

bool XServer::Have(const char* program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    std::string candidate = p.substr(i, j - i) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

bool XServer::Start(int width, int height) {
  if (!Have("Xvfb")) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  // Xvfb writes the display number it chose to -displayfd once it is ready.
  // -noreset: the server otherwise resets each time its last client leaves
  // (every xdotool run while no program of the test is connected), and a
  // client that connects while it resets is refused or never answered; what a
  // test set up on the server (its keyboard mapping) would go with it.
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                   "-noreset"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // What the server says of itself is kept, to be shown when it ends
  // before it was asked to.
  char log[] = "/tmp/morvane-xvfb-XXXXXX";
  int logFd = mkstemp(log);
  if (logFd >= 0) m_log = log;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  if (logFd >= 0) posix_spawn_file_actions_adddup2(&fa, logFd, 2);
  else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&m_pid, "Xvfb", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (logFd >= 0) close(logFd);
  if (rc != 0) {
    close(fds[0]);
    m_pid = -1;
    Stop();
    return false;
  }
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto now = std::chrono::steady_clock::now(); now < end && number.find('\n') == std::string::npos;
       now = std::chrono::steady_clock::now()) {
    pollfd p{fds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    if (poll(&p, 1, static_cast<int>(left) + 1) > 0) {
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    std::fprintf(stderr, "Xvfb did not give its display number in 10 s\n");
    ReportLog();
    Stop();
    return false;
  }
  m_name = ":" + number.substr(0, number.find('\n'));
  setenv("DISPLAY", m_name.c_str(), 1);
  return true;
}

std::string XServer::Log() const {
  if (m_log.empty()) return std::string();
  std::ifstream in(m_log);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void XServer::ReportLog() const { std::fprintf(stderr, "Xvfb %s said:\n%s\n", m_name.c_str(), Log().c_str()); }

void XServer::Stop() {
  if (m_pid > 0) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // Nothing asked it to end: the programs of the test lost their display.
      std::fprintf(stderr, "Xvfb %s ended on its own (status %d)\n", m_name.c_str(), status);
      ReportLog();
    } else {
      // A server killed outright leaves its socket file behind; a loaded
      // machine can take a few seconds to let it end as asked.
      kill(m_pid, SIGTERM);
      // Ten seconds' grace, then it is killed.
      if (!testwait::Until([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10, 20)) {
        kill(m_pid, SIGKILL);
        testshell::EndChild(m_pid, &status);
      }
    }
    m_pid = -1;
  }
  if (!m_log.empty()) unlink(m_log.c_str());
  m_log.clear();
}

// A program run against the server gets this long: on a loaded machine
// Xvfb now and then leaves a new connection unanswered, and the client then
// waits for it for ever.
static constexpr double kToolSeconds = 20;

// The characters put on the keyboard's spare keys so far (PutOnKeyboard).
static std::u32string g_onKeyboard;

// The first character an xdotool run would type that the keyboard lacks
// and no call put on it (0 when none): xdotool would map it onto a key for
// the one press, and a busy program reading the press after the key is
// mapped back loses it. Everything after "type" is typed text.
static char32_t CharacterOffTheKeyboard(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "xdotool") return 0;
  bool typed = false;
  for (const std::string& a : args) {
    if (a == "type") typed = true;
    if (!typed) continue;
    for (size_t i = 0; i < a.size();) {
      unsigned char b = static_cast<unsigned char>(a[i]);
      if (b < 0x80) {
        ++i;
        continue;
      }
      int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      char32_t c = b & (0xFF >> (n + 1));
      for (int k = 1; k < n && i + size_t(k) < a.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(a[i + size_t(k)]) & 0x3F);
      i += size_t(n);
      if (g_onKeyboard.find(c) == std::u32string::npos) return c;
    }
  }
  return 0;
}

std::string XServer::Output(const std::string& commandLine) {
  return testshell::RunShell(commandLine, kToolSeconds).output;
}

int XServer::Run(const std::vector<std::string>& args) {
  if (char32_t c = CharacterOffTheKeyboard(args)) {
    std::fprintf(stderr, "xdotool would type U+%04X, which is not on the keyboard: put it there first "
                 "(XServer::PutOnKeyboard)\n", unsigned(c));
    return -1;
  }
  // A run that hung is tried once more: a client left waiting for its
  // connection has sent nothing yet.
  testshell::ShellResult result = testshell::RunProgram(args, kToolSeconds, false);
  if (result.timedOut) result = testshell::RunProgram(args, kToolSeconds, false);
  return result.code;
}

static uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool XServer::Screenshot(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  return Dump({"-root"}, pixels, width, height);
}

bool XServer::FindColor(uint32_t rgb, int* left, int* top) {
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  if (!Screenshot(&px, &w, &h))
    return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == rgb) {
        *left = x;
        *top = y;
        return true;
      }
  return false;
}

bool XServer::PutOnKeyboard(const std::u32string& chars) {
  std::string syms;
  for (char32_t c : chars)
    syms += std::to_string(c < 0x100 ? c : 0x1000000 + c) + ",";
  const std::string script =
      "from Xlib import display\n"
      "d = display.Display()\n"
      "low, high = d.display.info.min_keycode, d.display.info.max_keycode\n"
      "rows = d.get_keyboard_mapping(low, high - low + 1)\n"
      "free = [low + i for i, row in enumerate(rows) if not any(row)]\n"
      "for code, sym in zip(reversed(free), [" + syms + "]):\n"
      "    d.change_keyboard_mapping(code, [(sym, sym)])\n"
      "d.sync()\n";
  // The system interpreter: the X protocol module is a distribution package.
  if (Run({"/usr/bin/python3", "-c", script}) != 0) return false;
  g_onKeyboard += chars;
  return true;
}

bool XServer::WindowShot(const std::string& id, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  return Dump({"-id", id}, pixels, width, height);
}

bool XServer::Dump(const std::vector<std::string>& which, std::vector<uint32_t>* pixels, int32_t* width,
                   int32_t* height) {
  char path[] = "/tmp/morvane-xwd-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> args = {"xwd"};
  args.insert(args.end(), which.begin(), which.end());
  args.insert(args.end(), {"-silent", "-out", path});
  if (Run(args) != 0) {
    unlink(path);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  // The header: 25 big-endian 32-bit fields, the window name, then the
  // colour map entries (12 bytes each), then the pixels.
  if (d.size() < 100) return false;
  uint32_t headerSize = Be32(&d[0]), w = Be32(&d[16]), h = Be32(&d[20]), byteOrder = Be32(&d[28]);
  uint32_t bpp = Be32(&d[44]), bytesPerLine = Be32(&d[48]), ncolors = Be32(&d[76]);
  size_t offset = size_t(headerSize) + size_t(ncolors) * 12;
  // Depth-24 screens keep each pixel in a 32-bit unit.
  if ((bpp != 32 && bpp != 24) || w == 0 || h == 0 || w > 16384 || h > 16384 || bytesPerLine < w * (bpp / 8)) return false;
  if (d.size() < offset + size_t(bytesPerLine) * h) return false;
  pixels->resize(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      size_t step = bpp / 8;
      const unsigned char* p = &d[offset + size_t(y) * bytesPerLine + size_t(x) * step];
      uint32_t v = 0;
      for (size_t k = 0; k < step; ++k) {
        v |= uint32_t(p[k]) << (8 * (byteOrder == 0 ? k : step - 1 - k));  // LSB first or MSB first
      }
      (*pixels)[size_t(y) * w + x] = 0xFF000000u | (v & 0xFFFFFF);
    }
  }
  *width = int32_t(w);
  *height = int32_t(h);
  return true;
}

namespace {

// The state letter of a process (R, S, T, ...), '?' when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

}  // namespace

bool XServer::WhileStopped(pid_t pid, const std::vector<std::string>& steps) {
  if (pid <= 0 || kill(pid, SIGSTOP) != 0)
    return false;
  const bool stopped = testwait::Until([&] { return ProcessState(pid) == 'T'; }, testwait::kEventSeconds, 10);
  if (stopped) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), steps.begin(), steps.end());
    Run(command);
  }
  kill(pid, SIGCONT);
  return stopped;
}

}  // namespace uitest
