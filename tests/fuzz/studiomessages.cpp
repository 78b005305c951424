// libFuzzer target: decoded values handed to the studio as the messages of
// other processes ("IPC") and of the debug-session server ("DataReceived"),
// with one application open. Requests for applications that are not open
// are refused (the request dialog is not there); nothing is compiled.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "StudioFuzz.h"
#include "core/DT_Status.h"
#include "host/DT_IPCQueue.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

namespace {

// The controller with the swatches example open.
StudioApp& StudioWithApp() {
  static StudioApp& studio = [] () -> StudioApp& {
    StudioApp& made = studiofuzz::Studio();
    Ref<NodeId> root = Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml"), 7,
                                                   nullptr, nullptr);
    made.OpenApplication(root.Get(), false);
    return made;
  }();
  return studio;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StudioApp& studio = StudioWithApp();
  Var value;
  if (!studiofuzz::DecodeOutsideValue(data, size, value))
    return 0;
  // A file request only names files that exist here when they are the
  // fuzzer's: anything else is refused by the load.
  Var ipc;
  ipc[u"sourceProcessId"].SetInt32(int32_t(getpid()));
  ipc[u"data"] = value;
  EventRecord record(nullptr, u"IPC", ipc, 0);
  studio.OnIpcMessage(record);
  Var received;
  received[u"Data"] = value;
  studio.OnDebugSessionData(received);
  Status::ClearError(true);
  if (studio.GetOpenApps().empty())
    __builtin_trap();  // the open application is never lost
  return 0;
}
