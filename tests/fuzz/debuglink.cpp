// libFuzzer target: the debugger link's batch handling. The input is read as
// a value by the bounded reader, made an outside value as the transports do,
// and handed to the link: any batch must be handled without a crash, a hang
// or an exit that no "DebugAbort" asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/DT_Status.h"
#include "host/DT_DebugHandler.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_IPCQueue.h"
#include "system/DT_Event.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    InitEvents();
    SetMainThreadId();
    return true;
  }();
  (void)started;
  if (size > (1u << 16))
    return 0;
  Ref<Buffer> in = DT_NEW Buffer(0);
  if (size)
    in->Write(0, data, int32_t(size));
  Var batch;
  if (!batch.Deserialize(*in))
    return 0;
  MakeOutsideValue(batch);
  Ref<DebugHandler> link(DT_NEW DebugHandler(nullptr));
  link->HandleIncoming(batch);
  link->HandleIncoming(batch);
  link->Flush();
  bool aborted = link->GetState() == DebugHandler::StateAborted;
  link->Detach(true);
  link = nullptr;
  DispatchQueuedEvents();
  if (IsExitRequested() && !aborted)
    abort();  // an exit nobody asked for
  ClearExitRequest();
  Status::ClearError();
  return 0;
}
