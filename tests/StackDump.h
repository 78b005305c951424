// What a program that outlived its test's bound was doing: every thread's
// stack, printed by gdb attached to it, written to the test's log before the
// program is killed. Nothing when gdb is missing or cannot attach.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Shell.h"

namespace testwait {

inline void PrintStacksOf(pid_t pid, const char* why) {
  if (pid <= 0 || access("/usr/bin/gdb", X_OK) != 0)
    return;
  const std::string command = "timeout 60 /usr/bin/gdb -batch -nx -p " + std::to_string(pid) +
                              " -ex 'thread apply all bt' </dev/null 2>&1";
  const std::string text = testshell::ShellOutput(command);
  std::fprintf(stderr, "=== %s: the stacks of process %d ===\n%s=== end of the stacks ===\n", why, int(pid),
               text.c_str());
}

}  // namespace testwait
