// Fuzzes the inter-process queue's message reader: the first four bytes are
// the message count, the rest the queue's message bytes, as a sender of the
// same user could leave them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_IPCQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  Status::ClearError();
  uint32_t count;
  std::memcpy(&count, data, 4);
  std::vector<uint8_t> bytes(data + 4, data + size);
  std::vector<IPCMessage> messages;
  ReadIPCMessages(bytes.data(), bytes.size(), count, messages);
  for (const IPCMessage& m : messages)
    if (m.value.GetType() == VarTypeJSFunction)
      __builtin_trap();  // function text must never survive as code
  Status::ClearError();
  return 0;
}
