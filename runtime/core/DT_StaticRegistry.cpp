#include "core/DT_StaticRegistry.h"

#include <cstdio>
#include <cstdlib>

// Registrars run while static objects are initialised, before the trace file
// or a message box can report anything: the message goes to standard error.
void StaticRegistryNameTaken(const char* registry, const char16_t* name) {
  std::fprintf(stderr, "%s: \"%s\" is registered twice\n", registry, String(name).ToUtf8().GetChars());
  std::abort();
}
