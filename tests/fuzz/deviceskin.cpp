// libFuzzer target: the number attributes of device emulator skins and the
// flags of device definitions. Any text is read without reading past it;
// every coordinate stays within the limit and a rectangle is never backward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_DeviceEmulator_Skin.h"

namespace {

bool Within(int32_t v) { return v >= -kSkinCoordinateLimit && v <= kSkinCoordinateLimit; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 12))
    return 0;
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  String text(units.data(), int(units.size()));
  plat::Rect r = ReadSkinRect(text);
  if (!Within(r.left) || !Within(r.top) || !Within(r.right) || !Within(r.bottom))
    abort();
  if (r.right < r.left || r.bottom < r.top)
    abort();
  plat::Point p = ReadSkinPoint(text);
  if (!Within(p.x) || !Within(p.y))
    abort();
  (void)ParseBool(text);
  return 0;
}
