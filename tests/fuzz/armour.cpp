// libFuzzer target: the buffer text form reader. Every text must decode or
// record an error; what decodes must armour and decode again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/DT_Status.h"
#include "values/DT_Buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  Ref<Buffer> b = DT_NEW Buffer(0);
  b->FromArmouredText(reinterpret_cast<const char*>(data), int32_t(size));
  if (!Status::IsOK()) {
    if (b->GetUsedSize() != 0)
      abort();
    Status::ClearError();
    return 0;
  }
  StringA text;
  b->ToArmouredText(text);
  Ref<Buffer> back = DT_NEW Buffer(0);
  back->FromArmouredText(text);
  if (!Status::IsOK() || back->GetUsedSize() != b->GetUsedSize() ||
      (b->GetUsedSize() && memcmp(back->GetData(), b->GetData(), size_t(b->GetUsedSize())) != 0))
    abort();
  return 0;
}
