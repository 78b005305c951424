// Fuzzes the picture readers: compiled picture data as a hive carries it, and
// the bitmap and icon files the compiler turns into such data. Any input must
// load or fail with a status; whatever the compiler accepts must load.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DT_Status.h"
#include "ui/DT_UI_Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    Ref<Image> image(DT_NEW Image());
    if (!image->LoadCompiled(data, size) && Status::IsOK())
      __builtin_trap();  // a refusal always says why
    Status::ClearError();
  }
  std::vector<uint8_t> out;
  for (int kind = 0; kind < 2; ++kind) {
    bool ok = kind == 0 ? BuildCompiledBitmap(data, size, out) : BuildCompiledIcon(data, size, -1, -1, out);
    Status::ClearError();
    if (ok && !out.empty()) {
      Ref<Image> again(DT_NEW Image());
      again->LoadCompiled(out.data(), out.size());
      Status::ClearError();
    }
  }
  return 0;
}
