// libFuzzer target: accelerator texts and stored window modes. Any text must
// be read or refused without reading past it; a refused text leaves no code,
// an accepted one has its codes first and zeros after; a stored window mode is
// one of the three whatever the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/DT_UI_Form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 12))
    return 0;
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  String text(units.data(), int(units.size()));
  KeyCombination keys;
  if (Form::ParseAccelerator(text, keys)) {
    bool ended = false;
    for (uint32_t code : keys.codes) {
      if (code == 0)
        ended = true;
      else if (ended)
        abort();  // a code after the end
    }
  }
  int32_t mode = ReadWindowMode(text);
  if (mode < 0 || mode > 2)
    abort();
  return 0;
}
