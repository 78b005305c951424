// Giving back what the dynamic loader no longer reads.
//
// A loaded object's dynamic section names its relocation tables (DT_RELA,
// DT_REL, DT_RELR with their sizes). The C library adjusts those entries to
// the load address in place for most objects, not for every one: a value at
// or above the object's base is taken as adjusted, anything else as relative
// to the base. Either way the range is used only when it lies wholly inside
// one of the object's read-only load segments and outside its RELRO part,
// whose pages were written while the loader relocated the object and hold the
// only copy of what it wrote. The pages of such a range are clean copies of
// the file: MADV_DONTNEED drops them from the process, and a later touch reads
// them back from the file, so the call never changes what the process sees.
#include "platform/kernel/LoadedObjects.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef DT_RELRSZ
#define DT_RELRSZ 35
#define DT_RELR 36
#endif

namespace {

struct Walk {
  uintptr_t page = 0;
  size_t released = 0;
};

// Whether [start, end) lies inside one read-only load segment of the object
// and outside its RELRO part.
bool InsideReadOnlySegment(const dl_phdr_info* info, uintptr_t start, uintptr_t end) {
  bool inside = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    uintptr_t from = info->dlpi_addr + ph.p_vaddr;
    uintptr_t to = from + ph.p_memsz;
    if (ph.p_type == PT_GNU_RELRO && start < to && from < end)
      return false;
    if (ph.p_type == PT_LOAD && !(ph.p_flags & PF_W) && from <= start && end <= to)
      inside = true;
  }
  return inside;
}

void Release(const dl_phdr_info* info, uintptr_t value, size_t size, Walk& walk) {
  if (!value || !size)
    return;
  uintptr_t start = value >= info->dlpi_addr && info->dlpi_addr ? value : info->dlpi_addr + value;
  if (start + size < start || !InsideReadOnlySegment(info, start, start + size))
    return;
  uintptr_t first = (start + walk.page - 1) & ~(walk.page - 1);
  uintptr_t last = (start + size) & ~(walk.page - 1);
  if (last <= first)
    return;
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0)
    walk.released += last - first;
}

int ReleaseObject(dl_phdr_info* info, size_t, void* context) {
  Walk& walk = *static_cast<Walk*>(context);
  const ElfW(Dyn)* dyn = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  if (!dyn)
    return 0;
  uintptr_t rela = 0, rel = 0, relr = 0;
  size_t relaSize = 0, relSize = 0, relrSize = 0;
  for (; dyn->d_tag != DT_NULL; ++dyn) {
    switch (dyn->d_tag) {
      case DT_RELA: rela = dyn->d_un.d_ptr; break;
      case DT_RELASZ: relaSize = dyn->d_un.d_val; break;
      case DT_REL: rel = dyn->d_un.d_ptr; break;
      case DT_RELSZ: relSize = dyn->d_un.d_val; break;
      case DT_RELR: relr = dyn->d_un.d_ptr; break;
      case DT_RELRSZ: relrSize = dyn->d_un.d_val; break;
      default: break;
    }
  }
  Release(info, rela, relaSize, walk);
  Release(info, rel, relSize, walk);
  Release(info, relr, relrSize, walk);
  return 0;
}

}  // namespace

namespace plat {

size_t ReleaseRelocationTables() {
  Walk walk;
  walk.page = uintptr_t(sysconf(_SC_PAGESIZE));
  dl_iterate_phdr(&ReleaseObject, &walk);
  return walk.released;
}

}  // namespace plat
