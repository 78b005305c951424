// Fuzzes the icon-file reader: any bytes are refused or give a group of 6 +
// 14 bytes per image, each image inside the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/deploy/Package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  plat::deploy::MemorySource source(file.data(), file.size());
  plat::deploy::IconGroup icon;
  const char* why = nullptr;
  if (!plat::deploy::ReadIconFile(source, &icon, &why))
    return 0;
  if (icon.group.size() != 6 + 14 * icon.images.size())
    __builtin_trap();
  for (const plat::deploy::IconImage& image : icon.images) {
    std::vector<uint8_t> bytes(image.size);
    if (!bytes.empty() && !source.ReadAt(image.offset, bytes.data(), bytes.size()))
      __builtin_trap();
  }
  return 0;
}
