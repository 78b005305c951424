// Fuzzes the code editor's XPM reader: any text either gives an image
// within the size limits or fails with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codeedit/Xpm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto image = plat::codeedit::ReadXpm(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (image) {
    if (image->Width() > plat::codeedit::MaxXpmSide || image->Height() > plat::codeedit::MaxXpmSide) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
