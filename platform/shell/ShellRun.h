// Opening a file the way the desktop does: a program is started, anything
// else is handed to the desktop's opener (xdg-open), never through a shell.
#pragma once

#include <string>

namespace plat {

// A regular file that may be executed starts as a process with the command
// line split by the Windows rules as its arguments, in the folder `dir`
// (the current one when empty). Any other file, folder or address goes to
// xdg-open as its one argument. The started process is reaped in the
// background; its outcome is not examined. 0 or errno of the start.
int ShellOpen(const std::string& file, const std::string& cmdLine, const std::string& dir);

}  // namespace plat
