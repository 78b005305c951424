// The runtime as a shared library: the whole runtime, with two exports that
// the package loaders call. Every other symbol is local to the library (the
// version script), so the library's own built-in hive, error texts and type
// information are the ones it uses, whatever the loading program defines.
#include <cstdint>
#include <dlfcn.h>

#include "host/DT_EntryPoint.h"

#include "platform/deploy/LaunchRecord.h"
#include "platform/kernel/ByteReader.h"

namespace {

// The library's own module: where it was loaded and from which file,
// recorded when the library is loaded.
Dl_info g_module;

__attribute__((constructor)) void LibraryLoaded() { dladdr(reinterpret_cast<void*>(&LibraryLoaded), &g_module); }

}  // namespace

// The loader hands over the plain hive, no hive file, the flag that makes
// the package's folder the application's folder, and its launch record,
// whose application size bounds the hive image.
extern "C" __attribute__((visibility("default"))) int32_t LibraryEntrypoint(const void* hive, const char* hiveFile,
                                                                            bool exeDirIsAppDir,
                                                                            const void* record) __asm__("Entrypoint");
extern "C" __attribute__((visibility("default"))) int32_t LibraryGetReturnCode() __asm__("GetReturnCode");

int32_t LibraryEntrypoint(const void* hive, const char* hiveFile, bool exeDirIsAppDir, const void* record) {
  if (hive && record)
    SetApplicationHiveImageSize(plat::LoadLe32(static_cast<const uint8_t*>(record) + plat::deploy::kRecAppSize));
  return Entrypoint(hive, hiveFile, exeDirIsAppDir, record);
}

int32_t LibraryGetReturnCode() { return GetReturnCode(); }
