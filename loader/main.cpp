// The desktop loader (morvane, and the studio's program morvane-studio):
// runs the application named on the command line (_file=<document>,
// _hive=<hive>, or a bare path to either) and exits with the application's
// exit code.
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_HiveImage.h"

#include "platform/kernel/ReplaceFile.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

enum class Content { Other, Document, Hive };

// What a file holds, told by its first bytes: a hive starts with the hive
// magic, an XML document (after an optional byte-order mark and blanks)
// with "<". Anything else, and anything that is not a readable regular file,
// is no application.
Content ContentOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Content::Other;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file)
    return Content::Other;
  unsigned char head[64];
  size_t n = fread(head, 1, sizeof head, file);
  fclose(file);
  if (n >= 4 && HiveReadU32(head) == kHiveMagic)
    return Content::Hive;
  size_t i = n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
  while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
    ++i;
  return i < n && head[i] == '<' ? Content::Document : Content::Other;
}

bool NamesApplication(const std::string& arg) {
  return arg.rfind("_file", 0) == 0 || arg.rfind("_hive", 0) == 0;
}

// "_file=" or "_hive=" with nothing after it names no file.
bool NamesEmptyApplication(const std::string& arg) { return arg == "_file=" || arg == "_hive="; }

#ifndef MORVANE_PROGRAM
#define MORVANE_PROGRAM "morvane"
#endif

int Usage() {
  fputs("usage: " MORVANE_PROGRAM " <document-or-hive> [argument ...]\n"
        "       " MORVANE_PROGRAM " _file=<document> | _hive=<hive> [_appid=<id>] [argument ...]\n",
        stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit fails with an error instead of ending
  // the process, from the first write on.
  plat::IgnoreFileSizeSignal();
  // The first bare argument that names an existing document or hive is the
  // application ("morvane orders.mvx"), unless one is named with _file= or
  // _hive=; every other token (an application's own switches: verbose, -v,
  // /debug) stays on the command line for the scripts, as written.
  bool named = false;
  for (int i = 1; i < argc; ++i)
    named = named || NamesApplication(argv[i]);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 0 && !named && arg.find('=') == std::string::npos) {
      Content content = ContentOf(arg);
      if (content != Content::Other) {
        arg = (content == Content::Document ? "_file=" : "_hive=") + arg;
        named = true;
      }
    }
    args.push_back(arg);
  }
  if (!named)
    _exit(Usage());
  for (const std::string& a : args) {
    if (NamesEmptyApplication(a)) {
      fprintf(stderr, MORVANE_PROGRAM ": %s names no file\n", a.c_str());
      _exit(Usage());
    }
  }
  std::vector<const char*> pointers;
  for (const std::string& a : args)
    pointers.push_back(a.c_str());
  SetCommandLineArguments(int(pointers.size()), pointers.data());
  // An application that is not found ends the run with the files tried; the
  // runtime's empty default application would wait for ever.
  SetDefaultApplicationAllowed(false);
  // The application's folder is its document's (or _appdir's), not the
  // loader's: this loader runs documents and hives named on its command line.
  Entrypoint(nullptr, nullptr, false, nullptr);
  // The runtime's heap is shut down by now: static destructors that still
  // hold runtime texts must not run, so the process ends here.
  int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}
