#include "platform/shell/ShellRun.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/kernel/Process.h"

namespace plat {

int ShellOpen(const std::string& file, const std::string& cmdLine, const std::string& dir) {
  struct stat st;
  bool program = stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
  SpawnSpec spec;
  if (program) {
    // A relative name is the file in our current folder (not one found in
    // PATH, nor one in the child's folder).
    spec.program = file;
    if (file[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd))
        spec.program = std::string(cwd) + "/" + file;
    }
    spec.argv.push_back(file);
    for (std::string& argument : SplitCommandLine(cmdLine))
      spec.argv.push_back(std::move(argument));
  } else {
    // A relative name that begins with "-" would read as an option.
    spec.program = "xdg-open";
    spec.argv = {spec.program, !file.empty() && file[0] == '-' ? "./" + file : file};
  }
  spec.dir = dir;
  auto child = std::make_shared<ChildProcess>();
  if (!child->Start(spec))
    return errno ? errno : ENOENT;
  std::thread([child] {
    while (child->ExitCode() == StillActive)
      child->Wait(60000);
  }).detach();
  return 0;
}

}  // namespace plat
