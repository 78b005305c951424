// A command run through the shell, for the tests that run a tool or one of our
// programs and read what it wrote: its standard output to the end, then its
// exit status. (The X harness, tests/ui/XServer.cpp, bounds its commands in
// time; this waits for the command's own end, which the caller bounds, with
// timeout(1) say, where the command may hang.)
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testshell {

struct ShellResult {
  int code = -1;       // the exit status; -1 when it did not start or a signal ended it
  std::string output;  // what it wrote to its standard output
};

inline ShellResult RunShell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The output alone, for a command whose exit status tells nothing more.
inline std::string ShellOutput(const std::string& command) { return RunShell(command).output; }

// The output, then "[exit N]": one string that a test compares whole.
inline std::string ShellTranscript(const std::string& command) {
  const ShellResult result = RunShell(command);
  return result.output + "[exit " + std::to_string(result.code) + "]";
}

}  // namespace testshell
