// libFuzzer target: arbitrary bytes opened as an application file in the
// studio, repairs and all (boxes and the fix report answered). Every input
// either opens one application whose root is an application, or leaves the
// repository as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "StudioFuzz.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"

using studiofuzz::Studio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StudioApp& studio = Studio();
  static const std::string path = "/tmp/mrv-fuzz-studioload-" + std::to_string(getpid()) + ".xml";
  FILE* file = fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  fwrite(data, 1, size, file);
  fclose(file);
  size_t before = studio.GetOpenApps().size();
  studio.LoadApplicationFile(String::FromUtf8(path.c_str()));
  Status::ClearError(true);
  size_t after = studio.GetOpenApps().size();
  if (after > before + 1)
    __builtin_trap();
  if (after == before + 1) {
    Ref<NodeId> root = studio.GetOpenApps().back().root;
    if (!root->GetType().EqualsNoCase(u"app-Application") || !studio.GetOpenApps().back().appNode)
      __builtin_trap();
    studio.RemoveApplication(root.Get());
  }
  if (Repository::FindRoot(u"app-Application"))
    __builtin_trap();  // a refused or closed application leaves nothing behind
  return 0;
}
