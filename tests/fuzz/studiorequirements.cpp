// libFuzzer target: "Requirements" texts of menu items (the bytes taken two
// at a time as UTF-16). Every text gives a mask within the table's bits,
// and the explanation of a mask is empty exactly when the mask is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "studio/commands/AP_State.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  int32_t mask = ParseRequirements(String(units.data(), int(units.size())));
  if (mask & ~0xFFFFFF)
    __builtin_trap();
  if (GetDisabledExplanation(mask).IsEmpty() != (mask == 0))
    __builtin_trap();
  return 0;
}
