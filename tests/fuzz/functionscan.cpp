// Fuzzes the function declaration scanner: any UTF-16 text (the bytes taken
// two at a time, cut at the first NUL) gives records whose names are the
// text at their offsets, in text order, on lines the text has.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "studio/script/AP_FunctionScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  std::memcpy(text.data(), data, size / 2 * 2);
  size_t length = 0;
  int32_t lines = 0;
  while (text[length]) {
    lines += text[length] == '\n';
    ++length;
  }
  std::vector<FunctionDeclaration> found;
  ScanFunctionDeclarations(text.data(), found);
  int32_t after = 0;
  for (const FunctionDeclaration& d : found) {
    if (d.start < after || d.end < d.start || size_t(d.end) >= length || d.line < 0 || d.line > lines)
      __builtin_trap();
    if (d.name.Length() != d.end - d.start + 1 ||
        std::memcmp(d.name.GetWChars(), text.data() + d.start, size_t(d.name.Length()) * 2) != 0)
      __builtin_trap();
    after = d.end + 1;
  }
  return 0;
}
