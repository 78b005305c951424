// Fuzzes the package resource table reader: any bytes are refused or give
// entries that all lie between the start of the file and the table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/deploy/Package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  plat::deploy::MemorySource source(file.data(), file.size());
  std::vector<plat::deploy::ResourceEntry> entries;
  uint64_t program = 0;
  const char* why = nullptr;
  if (plat::deploy::ReadResourceTable(source, &entries, &program, &why) != plat::deploy::TableResult::Ok)
    return 0;
  for (const plat::deploy::ResourceEntry& entry : entries) {
    if (entry.offset < program || entry.offset + entry.size > size)
      __builtin_trap();
    std::vector<uint8_t> bytes(entry.size);
    if (!bytes.empty() && !source.ReadAt(entry.offset, bytes.data(), bytes.size()))
      __builtin_trap();
  }
  return 0;
}
