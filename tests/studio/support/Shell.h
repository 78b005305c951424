// A command run through the shell: its output, then "[exit N]".
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace studio52 {

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
      out.append(buffer, n);
    int status = pclose(pipe);
    out += "[exit " + std::to_string(WEXITSTATUS(status)) + "]";
  }
  return out;
}

}  // namespace studio52
