// libFuzzer target: the XML Schema date parser. Any text must parse to a
// value (valid or not) without reading past it; a valid value must format
// and parse back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/DT_String.h"
#include "values/DT_XsdDateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256)
    return 0;
  String text(reinterpret_cast<const char*>(data), int(size));
  DateTime value = ParseXsdDateTime(text);
  if (value.IsValid() && !ParseXsdDateTime(FormatXsdDateTime(value, false)).Equals(value))
    abort();
  return 0;
}
