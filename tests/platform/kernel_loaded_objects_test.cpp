// The relocation tables of the loaded objects given back: the pages leave the
// process, and every byte the objects' read-only parts hold (the relocated
// ones above all) reads as before.
#include "platform/kernel/LoadedObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace {

struct Range {
  uintptr_t from;
  uintptr_t to;
};

// The parts of every loaded object that nothing writes once it is loaded:
// its read-only load segments and its RELRO part (relocated, then made
// read-only).
std::vector<Range> ReadOnlyParts() {
  std::vector<Range> parts;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        auto& list = *static_cast<std::vector<Range>*>(out);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          bool readOnlyLoad = ph.p_type == PT_LOAD && !(ph.p_flags & PF_W);
          if ((readOnlyLoad || ph.p_type == PT_GNU_RELRO) && ph.p_memsz > 0 && (ph.p_flags & PF_R))
            list.push_back({info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz});
        }
        return 0;
      },
      &parts);
  return parts;
}

// How many of the parts' pages this process has resident, by its page map.
size_t ResidentPages(const std::vector<Range>& parts) {
  FILE* map = fopen("/proc/self/pagemap", "rb");
  if (!map)
    return 0;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  size_t resident = 0;
  for (const Range& r : parts) {
    for (uintptr_t p = r.from & ~(page - 1); p < r.to; p += page) {
      uint64_t entry = 0;
      if (fseek(map, long(p / page * sizeof entry), SEEK_SET) == 0 && fread(&entry, sizeof entry, 1, map) == 1 &&
          (entry >> 63))
        ++resident;
    }
  }
  fclose(map);
  return resident;
}

std::vector<uint8_t> Snapshot(const std::vector<Range>& parts) {
  std::vector<uint8_t> bytes;
  for (const Range& r : parts)
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(r.from), reinterpret_cast<const uint8_t*>(r.to));
  return bytes;
}

}  // namespace

TEST(LoadedObjects, RelocationTablesLeaveTheProcessAndEveryReadOnlyByteStays) {
  const std::vector<Range> parts = ReadOnlyParts();
  ASSERT_FALSE(parts.empty());
  const std::vector<uint8_t> before = Snapshot(parts);
  const size_t residentBefore = ResidentPages(parts);

  const size_t released = plat::ReleaseRelocationTables();
  const size_t residentAfter = ResidentPages(parts);

  // The C++ library's table alone spans many pages, and the loader read all
  // of them when it placed the library.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  EXPECT_GE(released, 4 * page);
  EXPECT_LT(residentAfter, residentBefore);
  EXPECT_LE((residentBefore - residentAfter) * page, released);
  // What comes back when touched is what was there: the tables from the
  // file, the relocated parts untouched.
  EXPECT_TRUE(Snapshot(parts) == before);
}
