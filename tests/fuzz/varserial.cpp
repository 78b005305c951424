// libFuzzer target: the binary value reader. Every input must decode or fail
// cleanly; what decodes must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  Ref<Buffer> in = DT_NEW Buffer(0);
  if (size)
    in->Write(0, data, int32_t(size));
  Var v;
  if (!v.Deserialize(*in))
    return 0;
  Ref<Buffer> once = DT_NEW Buffer(0);
  if (!v.Serialize(*once))
    abort();
  once->Seek(0, SeekFromStart);
  Var again;
  if (!again.Deserialize(*once))
    abort();
  Ref<Buffer> twice = DT_NEW Buffer(0);
  again.Serialize(*twice);
  if (once->GetUsedSize() != twice->GetUsedSize() ||
      memcmp(once->GetData(), twice->GetData(), size_t(once->GetUsedSize())) != 0)
    abort();
  return 0;
}
