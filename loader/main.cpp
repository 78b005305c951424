// The desktop loader: runs the application named on the command line
// (_file=<document>, _hive=<hive>, or a bare path to either) and exits with
// the application's exit code.
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A bare path stands for _file= (an XML document) or _hive= (anything else
  // that is not an argument): "morvane orders.xml" runs orders.xml.
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 0 && arg.find('=') == std::string::npos && !arg.empty() && arg[0] != '_')
      arg = (EndsWith(arg, ".xml") ? "_file=" : "_hive=") + arg;
    args.push_back(arg);
  }
  std::vector<const char*> pointers;
  for (const std::string& a : args)
    pointers.push_back(a.c_str());
  SetCommandLineArguments(int(pointers.size()), pointers.data());
  // The application's folder is its document's (or _appdir's), not the
  // loader's: this loader runs documents and hives named on its command line.
  Entrypoint(nullptr, nullptr, false, nullptr);
  // The runtime's heap is shut down by now: static destructors that still
  // hold runtime texts must not run, so the process ends here.
  int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}
