// Entry of the build-time hive tool.
#include <cstdio>

#include "HiveBuild.h"

// Passes the arguments to RunHiveBuild and exits with its code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string message;
  int code = RunHiveBuild(args, &message);
  // Nonzero codes send the message to stderr, keeping stdout for success.
  if (!message.empty())
    std::fprintf(code == 0 ? stdout : stderr, "hivebuild: %s\n", message.c_str());
  return code;
}
