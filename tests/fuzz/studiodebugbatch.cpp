// libFuzzer target: decoded values handed to an application node's debugger
// client as the batches of its attached application (over the queue), while
// it runs and while it is paused. Nothing may crash, and the node stays
// usable: a Stop always ends the session.
#include <cstddef>
#include <cstdint>

#include "StudioFuzz.h"
#include "core/DT_Status.h"
#include "host/DT_IPCQueue.h"
#include "studio/tree/AP_AppNode.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  studiofuzz::Studio();
  Var value;
  if (!studiofuzz::DecodeOutsideValue(data, size, value))
    return 0;
  constexpr uint32_t kAttached = 4242;
  Ref<AppNode> node(DT_NEW AppNode());
  node->Go(nullptr, false, int32_t(kAttached));
  node->OnIpcBatch(kAttached, value);
  // The same batch again after a break, with a line to evaluate.
  Var stop;
  stop[u"DebugBreak"];
  node->OnIpcBatch(kAttached, stop);
  node->OnIpcBatch(kAttached, value);
  node->EvalImmediate(u"x");
  node->Continue(2);
  node->Stop();
  node->Stop();
  if (node->GetSessionState() != AppNode::kSessionIdle)
    __builtin_trap();
  Status::ClearError(true);
  return 0;
}
