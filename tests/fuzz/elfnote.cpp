// Fuzzes the version-note reader: any bytes give a version or none, and a
// note it finds lies inside the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/deploy/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  plat::deploy::MemorySource source(file.data(), file.size());
  uint64_t at = 0;
  if (plat::deploy::FindVersionNote(source, &at) && (at > size || size - at < 8))
    __builtin_trap();
  plat::deploy::ReadVersionNote(source);
  return 0;
}
