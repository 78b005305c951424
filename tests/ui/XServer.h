// A private X server (Xvfb) for tests and benchmarks: started on a display
// number it picks itself, stopped (killed and reaped) when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

// Sets an environment variable for the object's life and puts back what
// was there (the programs a test starts inherit it).
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

class XServer {
public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts Xvfb with a screen of that size (24 bits) and sets DISPLAY;
  // false when it cannot be started (no Xvfb, or it did not come up in time).
  bool Start(int width = 1024, int height = 768);
  // Ends the server; one that had already ended on its own is reported on
  // standard error with what it said.
  void Stop();
  const std::string& Name() const { return m_name; }
  // What the server has written to its standard error so far (a refused
  // client is named there).
  std::string Log() const;

  // Runs a program (found on PATH) against this server; its exit status.
  // Each run is bounded in time: one that hangs (Xvfb under load now and
  // then leaves a new client's connection unanswered) is killed and run
  // again once; -1 when it could not run or hung twice.
  static int Run(const std::vector<std::string>& argv);
  static bool Have(const char* program);
  // Runs a shell command line against this server; its standard output
  // (what it wrote before its time ran out, when it hung).
  static std::string Output(const std::string& commandLine);
  // Runs xdotool with the steps while a process the test started is
  // stopped, then lets it go on: it reads the whole gesture in one go, as a
  // busy application would. False when the process could not be stopped.
  static bool WhileStopped(pid_t pid, const std::vector<std::string>& steps);

  // Puts the characters on spare keys of the keyboard. xdotool types a
  // character the keyboard lacks by mapping it onto a spare key for the one
  // press and mapping the key back after; a busy program that reads the
  // press only after both mapping changes sees the key without its
  // character. False when the mapping could not be changed.
  static bool PutOnKeyboard(const std::u32string& chars);

  // The root window as 0xAARRGGBB pixels read from an xwd dump.
  bool Screenshot(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
  // The top-left pixel of the colour (0xRRGGBB) on the screen, scanning
  // rows from the top; false when there is none.
  bool FindColor(uint32_t rgb, int* left, int* top);
  // One window's picture (its id as xdotool prints it), read the same way.
  static bool WindowShot(const std::string& id, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

private:
  static bool Dump(const std::vector<std::string>& which, std::vector<uint32_t>* pixels, int32_t* width,
                   int32_t* height);
  // Prints what the server wrote to its standard error.
  void ReportLog() const;
  pid_t m_pid = -1;
  std::string m_name;
  std::string m_log;
};

}  // namespace uitest
