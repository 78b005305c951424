// A file mapped into memory (the hive reader reads compiled applications
// through it).
//
// Map opens the file through an embedded SysFile and maps the whole rest of
// it from an offset, read-only or read-write (a read-write view writes through
// to the file). The view and its size stay valid until Unmap, a new Map or
// destruction.
#pragma once

#include "core/DT_Handle.h"
#include "system/DT_SysFile.h"

#include <cstddef>
#include <cstdint>

class MemoryMap : public Handle {
  DT_OBJECT(MemoryMap, Handle)

public:
  MemoryMap();
  ~MemoryMap() override;

  // Unmaps what was mapped, then maps path from offset to its end. The file
  // is opened for reading (and writing unless readOnly) and created when it
  // does not exist. Answers the view, or null with the status holding the
  // error: the open's own, or DT_ERR_WIN32_GENERAL with func
  // "CreateFileMappingW" (the file is empty) or "MapViewOfFile" (the offset is
  // not a multiple of the allocation granularity, or lies at or past the end).
  void* Map(const String& path, uint32_t offset, bool readOnly);
  // Unmaps the view and closes the file.
  void Unmap();

  void* GetView() const { return m_view; }
  // Bytes of the view: the file's size less the offset.
  size_t GetSize() const { return m_size; }
  // The granularity a mapping offset must be a multiple of.
  static uint32_t AllocationGranularity();

  void Close() override;

private:
  SysFile m_file;
  void* m_view = nullptr;
  size_t m_size = 0;
};
