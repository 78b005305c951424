// libFuzzer target: the TCP frame reader. The input arrives in pieces whose
// sizes the first byte chooses; frames are read one after the other, their
// payloads turned into values, until the input ends or a header is refused.
// Nothing may crash, hold more than the bytes that arrived (plus the first
// piece of a payload buffer), or leave function text in a value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

namespace {
bool HasFunction(const Var& v, int depth) {
  if (v.GetType() == VarTypeJSFunction)
    return true;
  if (!v.IsArray() || depth > 600)
    return false;
  Ref<VarArray> a = v.AsArray();
  for (int32_t i = 0; a && i < a->GetValueCount(); ++i)
    if (HasFunction(a->GetValue(i), depth + 1))
      return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20))
    return 0;
  const size_t piece = size_t(data[0] % 17) + 1;
  ++data;
  --size;
  sockwire::FrameReader reader;
  size_t at = 0;
  while (at < size) {
    int32_t room = 0;
    uint8_t* space = reader.Space(&room);
    if (!space || room <= 0)
      abort();  // every state but the refused one has room
    const size_t n = std::min({size_t(room), piece, size - at});
    std::memcpy(space, data + at, n);
    at += n;
    const sockwire::FrameReader::Step step = reader.Advance(int32_t(n));
    if (step == sockwire::FrameReader::BadHeader)
      return 0;
    if (reader.GetState() == sockwire::FrameReader::StatePayload && reader.PayloadRead() > at)
      abort();
    if (reader.GetState() == sockwire::FrameReader::StateComplete) {
      Var value;
      if (reader.TakeValue(value) && HasFunction(value, 0))
        abort();
      Status::ClearError();
      reader.Reset();
    }
  }
  return 0;
}
