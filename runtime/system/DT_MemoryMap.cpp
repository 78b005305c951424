// File mappings on mmap.
//
// There is no mapping object apart from the view here: the view stands for
// it, so the Handle part holds no descriptor and Close unmaps.
#include "system/DT_MemoryMap.h"

#include "core/DT_Status.h"
#include "system/DT_SysError.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MemoryMap::MemoryMap() {
  // The embedded file belongs to this object and is never counted.
  m_file.AddRef();
}

MemoryMap::~MemoryMap() {
  Unmap();
}

uint32_t MemoryMap::AllocationGranularity() {
  static const uint32_t granularity = uint32_t(sysconf(_SC_PAGESIZE));
  return granularity;
}

void* MemoryMap::Map(const String& path, uint32_t offset, bool readOnly) {
  Unmap();
  m_file.Open(path, SYSFILE_READ | (readOnly ? 0u : SYSFILE_WRITE));
  if (!Status::IsOK())
    return nullptr;

  struct stat st;
  if (fstat(m_file.GetHandle(), &st) != 0) {
    ReportErrorCode(u"CreateFileMappingW", ErrnoToSystemCode(errno));
    return nullptr;
  }
  // An empty file has nothing to map.
  if (st.st_size <= 0) {
    ReportErrorCode(u"CreateFileMappingW", SYSERR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t fileSize = uint64_t(st.st_size);
  if (offset % AllocationGranularity() != 0 || offset >= fileSize) {
    ReportErrorCode(u"MapViewOfFile", SYSERR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t size = size_t(fileSize - offset);
  int prot = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  void* view = mmap(nullptr, size, prot, MAP_SHARED, m_file.GetHandle(), off_t(offset));
  if (view == MAP_FAILED) {
    ReportErrorCode(u"MapViewOfFile", ErrnoToSystemCode(errno));
    return nullptr;
  }
  m_view = view;
  m_size = size;
  return view;
}

void MemoryMap::Unmap() {
  if (m_view)
    munmap(m_view, m_size);
  m_view = nullptr;
  m_size = 0;
  m_file.Close();
}

void MemoryMap::Close() {
  Unmap();
}
