// libFuzzer target: the reliable-UDP packet reader. Every packet is dropped
// or turned into a value without function text; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  Var value;
  if (sockwire::DecodeUdpPacket(data, size, value) && value.GetType() == VarTypeJSFunction)
    abort();
  Status::ClearError();
  return 0;
}
