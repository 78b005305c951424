// The studio program (morvane-studio): runs the studio's own application from
// its built-in image. Unlike the loader it turns no bare path into "_file=":
// a path on its command line stays a token, the file the studio opens, and
// without _file, _hive or _appid the command line finds the studio's
// application in the built-in store.
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "types/DT_TypeLookup.h"

#include "platform/deploy/Locator.h"
#include "platform/kernel/ReplaceFile.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  plat::IgnoreFileSizeSignal();
  // Started from the build tree with nothing installed, the studio builds
  // and runs applications with the build's own runtime.
  plat::deploy::UseBuildTreeHome();
  SetCommandLineArguments(argc, argv);
  // An application named on the command line that is not found ends the run;
  // the runtime's empty default application would wait for ever.
  SetDefaultApplicationAllowed(false);
  // The studio's image carries the type library as a tree, which holds the
  // descriptions and design rules the studio reads.
  SetStartupTypeInfo(kStudioTypeInfoGuid);
  // Its boxes are captioned with the product's name as its main window
  // spells it, not with its application's internal name.
  SetCaptionAppName(u"Morvane Studio");
  Entrypoint(nullptr, nullptr, false, nullptr);
  int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}
